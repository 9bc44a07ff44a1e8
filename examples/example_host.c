/* A small host of the library. It builds one cname level by level and
   prints its fields, then reads cnames one a line (from the file named on
   the command line, or standard input) and prints, for each, its depth, its
   parent and the path inside the design of its first instance. */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "norvane.h"

static void printFields(ParseState *state) {
    for (int level = 0; level <= dsCnameDepth(state); ++level) {
        const char *lib = dsCnameLib(state, level);
        const char *ident = dsCnameIdent(state, level);
        printf("  level %d: identifier %s, index %d, binding %s.%s(%s)\n", level, ident ? ident : "-",
               dsCnameIndex(state, level), lib ? lib : "-", lib ? dsCnameCell(state, level) : "-",
               lib ? dsCnameView(state, level) : "-");
    }
}

/* Without host resolution a printed cname is never longer than the text it
   was parsed from (numbers lose their leading zeros, the last level its
   binding), so the text's length is room enough. */
static void printDerived(const char *cname) {
    ParseState *state = dsStartParseCname(cname, 0);
    if (state == NULL) {
        printf("%s\n  not a valid cname\n", cname);
        return;
    }
    size_t room = strlen(cname) + 1;
    char *out = malloc(room);
    if (out != NULL) {
        printf("%s\n  depth %d\n", cname, dsCnameDepth(state));
        if (dsGetParent(state, 1, out) == 0) printf("  parent     %s\n", out);
        if (dsGetSubDesign(state, 1, out) == 0) printf("  below I1   %s\n", out);
        free(out);
    }
    dsStopParseCname(state);
}

int main(int argc, char **argv) {
    ParseState *built = dsCreateState("work", "top", "sch");
    dsCnameAddNode(built, "cells", "mid", "sym", "I1", -1);
    dsCnameAddNode(built, NULL, NULL, NULL, "I2", 3);
    char text[128];
    if (dsGetCname(built, text) == 0) printf("built %s\n", text);
    printFields(built);
    dsStopParseCname(built);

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
    return 0;
}
