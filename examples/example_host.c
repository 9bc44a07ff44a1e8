/* A small host of the library that loads it at run time, as a plug-in host
   does: norvane.dll (or libnorvane.so.1) is opened by name and every call is
   looked up by the name norvane.def exports, into a pointer of the header's
   PFN_ types. It builds one cname level by level and prints its fields, then
   reads cnames one a line (from the file named on the command line, or
   standard input) and prints, for each, its depth, its parent and the path
   inside the design of its first instance.

   It prints with the sized calls of norvane 1.1 and says so when the library
   it finds is older. NORVANE_LIBRARY names the file to load instead of the
   library's usual name. */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#ifdef _WIN32
#include <windows.h>
#else
#include <dlfcn.h>
#endif

#include "norvane.h"

typedef void (*Address)(void);

#ifdef _WIN32
#define LIBRARY_NAME "norvane.dll"
#else
#define LIBRARY_NAME "libnorvane.so.1"
#endif

/* The file to load: NORVANE_LIBRARY, or the library's usual name. */
static const char *libraryFile(void) {
    const char *file = getenv("NORVANE_LIBRARY");
    return file != NULL && file[0] != '\0' ? file : LIBRARY_NAME;
}

#ifdef _WIN32
static HMODULE library;

static int openLibrary(void) {
    library = LoadLibraryA(libraryFile());
    if (library == NULL) fprintf(stderr, "example_host: cannot load %s (error %lu)\n", libraryFile(), GetLastError());
    return library != NULL;
}

/* GetProcAddress gives a FARPROC; through void (*)(void) it converts to any
   other function pointer without a cast-function-type warning. */
static Address lookUp(const char *name) {
    return (Address)GetProcAddress(library, name);
}
#else
static void *library;

static int openLibrary(void) {
    library = dlopen(libraryFile(), RTLD_NOW | RTLD_LOCAL);
    if (library == NULL) fprintf(stderr, "example_host: cannot load %s: %s\n", libraryFile(), dlerror());
    return library != NULL;
}

/* dlsym gives an object pointer; ISO C has no cast from it to a function
   pointer, so its bytes are copied. */
static Address lookUp(const char *name) {
    void *symbol = dlsym(library, name);
    Address address = NULL;
    if (symbol != NULL) memcpy(&address, &symbol, sizeof address);
    return address;
}
#endif

static PFN_dsStartParseCname startParse;
static PFN_dsCreateState createState;
static PFN_dsCnameAddNode addNode;
static PFN_dsStopParseCname stopParse;
static PFN_dsCnameDepth depthOf;
static PFN_dsCnameLib libOf;
static PFN_dsCnameCell cellOf;
static PFN_dsCnameView viewOf;
static PFN_dsCnameIdent identOf;
static PFN_dsCnameIndex indexOf;
static PFN_nvGetCname getCname;
static PFN_nvGetParent getParent;
static PFN_nvGetSubDesign getSubDesign;
static PFN_nvVersion version;

/* Looks every call up; 0 with a message when one is missing. */
static int loadCalls(void) {
    if (!openLibrary()) return 0;
    version = (PFN_nvVersion)lookUp("nvVersion");
    if (version == NULL) {
        fprintf(stderr, "example_host: needs norvane 1.1 or later; the %s loaded is older (it has no nvVersion)\n",
                libraryFile());
        return 0;
    }
    startParse = (PFN_dsStartParseCname)lookUp("dsStartParseCname");
    createState = (PFN_dsCreateState)lookUp("dsCreateState");
    addNode = (PFN_dsCnameAddNode)lookUp("dsCnameAddNode");
    stopParse = (PFN_dsStopParseCname)lookUp("dsStopParseCname");
    depthOf = (PFN_dsCnameDepth)lookUp("dsCnameDepth");
    libOf = (PFN_dsCnameLib)lookUp("dsCnameLib");
    cellOf = (PFN_dsCnameCell)lookUp("dsCnameCell");
    viewOf = (PFN_dsCnameView)lookUp("dsCnameView");
    identOf = (PFN_dsCnameIdent)lookUp("dsCnameIdent");
    indexOf = (PFN_dsCnameIndex)lookUp("dsCnameIndex");
    getCname = (PFN_nvGetCname)lookUp("nvGetCname");
    getParent = (PFN_nvGetParent)lookUp("nvGetParent");
    getSubDesign = (PFN_nvGetSubDesign)lookUp("nvGetSubDesign");
    if (!startParse || !createState || !addNode || !stopParse || !depthOf || !libOf || !cellOf || !viewOf ||
        !identOf || !indexOf || !getCname || !getParent || !getSubDesign) {
        fprintf(stderr, "example_host: %s %s lacks a call of norvane 1.1\n", libraryFile(), version());
        return 0;
    }
    return 1;
}

/* The one text buffer: printed into as it is, grown and printed into again
   only when a text did not fit. */
static char *text;
static size_t textSize;

enum Print { wholeCname, parent, subDesign };

static ptrdiff_t printOnce(enum Print print, ParseState *state, int level) {
    switch (print) {
    case wholeCname: return getCname(state, text, textSize);
    case parent: return getParent(state, level, text, textSize);
    default: return getSubDesign(state, level, text, textSize);
    }
}

/* 1 when text holds the whole print, 0 when there is none. */
static int printed(enum Print print, ParseState *state, int level) {
    ptrdiff_t length = printOnce(print, state, level);
    if (length >= 0 && (size_t)length >= textSize) {
        char *grown = realloc(text, (size_t)length + 1);
        if (grown == NULL) return 0;
        text = grown;
        textSize = (size_t)length + 1;
        length = printOnce(print, state, level);
    }
    return length >= 0 && (size_t)length < textSize;
}

static void printFields(ParseState *state) {
    for (int level = 0; level <= depthOf(state); ++level) {
        const char *lib = libOf(state, level);
        const char *ident = identOf(state, level);
        printf("  level %d: identifier %s, index %d, binding %s.%s(%s)\n", level, ident ? ident : "-",
               indexOf(state, level), lib ? lib : "-", lib ? cellOf(state, level) : "-",
               lib ? viewOf(state, level) : "-");
    }
}

static void printDerived(const char *cname) {
    ParseState *state = startParse(cname, 0);
    if (state == NULL) {
        printf("%s\n  not a valid cname\n", cname);
        return;
    }
    printf("%s\n  depth %d\n", cname, depthOf(state));
    if (printed(parent, state, 1)) printf("  parent     %s\n", text);
    if (printed(subDesign, state, 1)) printf("  below I1   %s\n", text);
    stopParse(state);
}

int main(int argc, char **argv) {
    if (!loadCalls()) return 2;
    /* Small, so that longer cnames show the buffer growing. */
    textSize = 16;
    text = malloc(textSize);
    if (text == NULL) return 2;

    ParseState *built = createState("work", "top", "sch");
    addNode(built, "cells", "mid", "sym", "I1", -1);
    addNode(built, NULL, NULL, NULL, "I2", 3);
    if (printed(wholeCname, built, 0)) printf("built %s\n", text);
    printFields(built);
    stopParse(built);

    FILE *input = argc > 1 ? fopen(argv[1], "r") : stdin;
    if (input == NULL) {
        perror(argv[1]);
        return 2;
    }
    char line[4096];
    while (fgets(line, sizeof line, input) != NULL) {
        line[strcspn(line, "\r\n")] = '\0';
        if (line[0] != '\0') printDerived(line);
    }
    if (input != stdin) fclose(input);
    free(text);
    return 0;
}
