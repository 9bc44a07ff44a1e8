/* A host as MSVC builds one: the MSVC ABI, no C runtime, norvane.h as
   installed with NORVANE_API defined as __declspec(dllimport) on the command
   line, linked against the installed norvane.lib. It runs a few calls and
   ends with exit status 0 when every answer was right, else with the number
   of the first check that failed. */
#include <norvane.h>

__declspec(dllimport) void __stdcall ExitProcess(unsigned int exitCode);

#define CNAME "@work.top(sch):I1@cells.mid(sym):I2(3)"

static int same(const char *text, const char *expected) {
    if (text == 0) return 0;
    while (*text != '\0' && *text == *expected) {
        ++text;
        ++expected;
    }
    return *text == *expected;
}

static void copy(char *to, const char *from) {
    while ((*to++ = *from++) != '\0') {
    }
}

static int hostCalls;

/* Answers every level with library "hlib", the identifier (or "root") as
   cell, and the parent cell it was given as view. */
static int NORVANE_CALLBACK resolveLevel(const char *parentCell, const char *ident, char *outLib,
                                         char *outCell, char *outView) {
    ++hostCalls;
    copy(outLib, "hlib");
    copy(outCell, ident != 0 ? ident : "root");
    copy(outView, parentCell != 0 ? parentCell : "-");
    return 0;
}

static unsigned int run(void) {
    char buffer[128];
    ParseState *state = dsStartParseCname(CNAME, 0);
    if (state == 0) return 1;
    if (dsCnameDepth(state) != 2) return 2;
    if (!same(dsCnameCell(state, 1), "mid") || !same(dsCnameIdent(state, 2), "I2")) return 3;
    if (dsCnameIndex(state, 2) != 3 || dsCnameLib(state, 2) != 0) return 4;
    if (dsGetParent(state, 1, buffer) != 0 || !same(buffer, "@work.top(sch):I1")) return 5;
    if (dsGetSubDesign(state, 1, buffer) != 0 || !same(buffer, "@cells.mid(sym):I2(3)")) return 6;
    dsStopParseCname(state);

    state = dsCreateState("work", "top", "sch");
    if (state == 0) return 7;
    dsCnameAddNode(state, "cells", "mid", "sym", "I1", -1);
    dsCnameAddNode(state, 0, 0, 0, "I2", 3);
    if (dsGetCname(state, buffer) != 0 || !same(buffer, CNAME)) return 8;
    dsStopParseCname(state);

    dsReplaceCellView(CNAME, "mid", "sym", "mid2", "layout", buffer);
    if (!same(buffer, "@work.top(sch):I1@cells.mid2(layout):I2(3)")) return 9;
    dsRegisterCell("mid", "newcells", "mid", "layout");
    if (dsGetUpdatedCPath(CNAME, buffer) != 1 || !same(buffer, "@work.top(sch):I1@newcells.mid(layout):I2(3)"))
        return 10;
    if (dsGetNewCellName("mid", buffer) != 1 || dsGetNewCellName("top", buffer) != 0) return 11;

    /* The library calls back into this program through the callback type. */
    registerLibCellViewCB(resolveLevel);
    state = dsStartParseCname("@work.top(sch):I1:I2", 1);
    if (state == 0) return 12;
    if (!same(dsCnameLib(state, 2), "hlib") || hostCalls != 3) return 13;
    if (!same(dsCnameCell(state, 2), "I2") || !same(dsCnameView(state, 2), "I1")) return 14;
    if (!same(dsCnameView(state, 0), "top")) return 15;
    dsStopParseCname(state);
    registerLibCellViewCB(0);
    return 0;
}

void __cdecl hostMain(void) {
    ExitProcess(run());
}
