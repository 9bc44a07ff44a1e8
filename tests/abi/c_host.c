/* Built as strict C99 with every warning an error, so that besides the load
   test's callback it keeps norvane.h a header that C hosts can include. */
#include "c_host.h"

#include <stddef.h>
#include <string.h>

int cHostCalls = 0;

/* Each answer buffer holds 1023 characters and a NUL. */
static int NORVANE_CALLBACK resolveFromC(const char *parentCell, const char *ident, char *outLib,
                                         char *outCell, char *outView) {
    ++cHostCalls;
    strcpy(outLib, "host");
    if (ident == NULL) {
        strcpy(outCell, "root");
    } else {
        strcpy(outCell, "c");
        strncat(outCell, ident, 1022);
    }
    outView[0] = '\0';
    strncat(outView, parentCell != NULL ? parentCell : "-", 1023);
    return 0;
}

/* Assigned here, in C, so that the compiler holds the function to the
   header's callback type, calling convention included. */
const LibCellViewCallback cHostResolver = resolveFromC;
