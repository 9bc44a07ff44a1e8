/* A program built against an installed norvane: reads a cname, prints its
   parent, then prints it again after a cell has moved to a new library. It
   uses the sized calls of norvane 1.1, which say how long their text is:
   it prints into the buffer it has and grows it only when the text did not
   fit. */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <norvane.h>

/* The text buffer of the program, grown as the texts need. */
static char *text;
static size_t textSize;

/* Makes room for a text of length bytes; 0 when memory ran out. */
static int makeRoom(ptrdiff_t length) {
    size_t size = (size_t)length + 1;
    char *grown = realloc(text, size);
    if (grown == NULL) return 0;
    text = grown;
    textSize = size;
    return 1;
}

/* Whether a print left a whole text in the buffer. */
static int whole(ptrdiff_t length) {
    return length >= 0 && (size_t)length < textSize;
}

/* Each print: once into the buffer, again when the text did not fit. */
static int printParent(ParseState *state) {
    ptrdiff_t length = nvGetParent(state, 1, text, textSize);
    if (length >= 0 && !whole(length) && makeRoom(length)) length = nvGetParent(state, 1, text, textSize);
    return whole(length);
}

static int printRenamed(const char *cname) {
    ptrdiff_t length = nvGetUpdatedCPath(cname, 0, text, textSize, NULL);
    if (length >= 0 && !whole(length) && makeRoom(length)) length = nvGetUpdatedCPath(cname, 0, text, textSize, NULL);
    return whole(length);
}

int main(int argc, char **argv) {
    const char *cname = argc > 1 ? argv[1] : "@work.top(sch):I1@cells.mid(sym):I2(3)";
    ParseState *state = dsStartParseCname(cname, 0);
    if (state == NULL) {
        fprintf(stderr, "not a valid cname: %s\n", cname);
        return 1;
    }

    /* mid moves to the library newlib, keeping its name, with the view sym2. */
    dsRegisterCell("mid", "newlib", "mid", "sym2");

    if (!makeRoom(15)) { /* small, so that a longer text shows the growing */
        dsStopParseCname(state);
        return 1;
    }
    printf("depth %d\n", dsCnameDepth(state));
    if (printParent(state)) printf("parent %s\n", text);
    if (printRenamed(cname)) printf("renamed %s\n", text);

    free(text);
    dsStopParseCname(state);
    return 0;
}
