// The version of the library that is loaded, for hosts that need calls
// newer than the first twenty.
#include "api.h"

const char *NORVANE_CALL nvVersion(void) {
    return NORVANE_VERSION;
}
