/* A small host: builds a state level by level and prints its fields. */
#include <stdio.h>

#include "norvane.h"

int main(void) {
    ParseState *state = dsCreateState("work", "top", "sch");
    dsCnameAddNode(state, "cells", "mid", "sym", "I1", -1);
    dsCnameAddNode(state, NULL, NULL, NULL, "I2", 3);
    for (int level = 0; level <= dsCnameDepth(state); ++level) {
        const char *lib = dsCnameLib(state, level);
        const char *ident = dsCnameIdent(state, level);
        printf("%d\t%s\t%d\t%s.%s(%s)\n", level, ident ? ident : "-", dsCnameIndex(state, level),
               lib ? lib : "-", lib ? dsCnameCell(state, level) : "-", lib ? dsCnameView(state, level) : "-");
    }
    dsStopParseCname(state);
    return 0;
}
