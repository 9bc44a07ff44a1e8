// Included by the sources that define exported calls, instead of norvane.h:
// with the library built for hidden visibility, the exported calls are the
// only symbols given default visibility, and the linker's export list (made
// from norvane.def) decides the rest.
#ifndef NORVANE_API_H
#define NORVANE_API_H

#if !defined(_WIN32) && !defined(NORVANE_API)
#define NORVANE_API __attribute__((visibility("default")))
#endif

#include "norvane.h"

#endif
