// The one printer of states. Every exported call that prints a state goes
// through it: the classic calls into a buffer the caller made large enough,
// the sized calls into a buffer of a given size with snprintf's truncation.
#ifndef NORVANE_COMPOSE_PRINT_H
#define NORVANE_COMPOSE_PRINT_H

#include <cstddef>
#include <cstdint>

#include "compose/print_options.h"
#include "state/parse_state.h"

namespace norvane {

// Which levels a printer writes and which bindings it gives them.
enum class PrintForm : unsigned char {
    parent,     // levels 0 to top; the bindings between as the cname gave
                // them, hidden "chips" views hidden; top's only with keepLast
    subDesign,  // top to depth: each identifier with the binding of the
                // level above it where the cname gave one
    full,       // every level with the binding its text gave, never the
                // host's answers, whatever the chips switch says
};

struct PrintRequest {
    PrintForm form = PrintForm::parent;
    std::int32_t top = 0;     // parent: the last printed level; subDesign: the first
    bool keepLast = false;    // parent: print the last printed level's binding too
};

// Prints into `buffer`, which has room for the whole text and its NUL.
// Returns the length written. The state must be complete where the form
// reads it: the callers check level 0 (or `top`) first.
std::size_t printUnbounded(const ParseState &state, const PrintRequest &request, char *buffer);

// Prints at most size - 1 bytes and a NUL into `buffer` (nothing when size is
// 0, when `buffer` may be null) and returns the whole text's length.
std::size_t printBounded(const ParseState &state, const PrintRequest &request, char *buffer,
                         std::size_t size);

// How a sized call settles a request: noText when `buffer` is null while
// `size` is not 0, else the whole text's length, with at most size bytes
// written. Resolves through the host first as the classic printers do and
// gives noMemory when that pass could not store an answer, with nothing
// written. Covers every check of the classic printers (null state, level out
// of range, an incomplete binding where one is printed).
std::ptrdiff_t printSized(ParseState *state, const PrintRequest &request, char *buffer, std::size_t size);

}  // namespace norvane

#endif
