// The C runtime pieces the library allocates with, under the same names on
// both legs: the Windows runtime's _strdup, and malloc/realloc/free.
#ifndef NORVANE_RUNTIME_H
#define NORVANE_RUNTIME_H

#include <cstddef>
#include <cstdlib>
#include <cstring>

#ifndef _WIN32
// The Windows runtime's name for strdup. Returns null when memory runs out.
extern "C" char *_strdup(const char *text);
#endif

namespace norvane {

// A NUL-terminated heap copy of the first `length` bytes at `text`, released
// with free(); null when memory runs out. The scanner hands names over as
// slices of the cname text, which this copies without a second pass.
char *copyName(const char *text, std::size_t length);

}  // namespace norvane

#endif
