/* A program built against an installed norvane: reads a cname, prints its
   parent, then prints it again after a cell has moved to a new library. */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <norvane.h>

/* Room for any cname printed from the state, when each of its levels may
   gain up to `extra` bytes of new names: per level its names plus 4 bytes
   for a binding, 1 for ':' and 13 for an index, as norvane.h promises. */
static size_t printRoom(ParseState *state, size_t extra) {
    size_t room = 1;
    for (int level = 0; level <= dsCnameDepth(state); ++level) {
        const char *names[4] = {dsCnameLib(state, level), dsCnameCell(state, level), dsCnameView(state, level),
                                dsCnameIdent(state, level)};
        for (int i = 0; i < 4; ++i)
            if (names[i] != NULL) room += strlen(names[i]);
        room += 4 + 1 + 13 + extra;
    }
    return room;
}

int main(int argc, char **argv) {
    const char *cname = argc > 1 ? argv[1] : "@work.top(sch):I1@cells.mid(sym):I2(3)";
    ParseState *state = dsStartParseCname(cname, 0);
    if (state == NULL) {
        fprintf(stderr, "not a valid cname: %s\n", cname);
        return 1;
    }

    /* mid moves to the library newlib, keeping its name, with the view sym2. */
    const char *newLib = "newlib", *newCell = "mid", *newView = "sym2";
    dsRegisterCell("mid", newLib, newCell, newView);

    char *text = malloc(printRoom(state, strlen(newLib) + strlen(newCell) + strlen(newView)));
    if (text == NULL) {
        dsStopParseCname(state);
        return 1;
    }
    printf("depth %d\n", dsCnameDepth(state));
    if (dsGetParent(state, 1, text) == 0) printf("parent %s\n", text);
    if (dsGetUpdatedCPath(cname, text) == 1) printf("renamed %s\n", text);

    free(text);
    dsStopParseCname(state);
    return 0;
}
