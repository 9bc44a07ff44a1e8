// What the tool's calls of the library share: a state released when its
// holder goes, and the texts that the library prints with its sized calls
// (nvGetCname and the others of 1.1). For those the caller keeps one
// buffer, prints into it, and grows it and prints again only when the text
// did not fit. The buffer's size is never worked out in advance from the
// names: the library says how long its text is.
#ifndef CNAME_LIBRARY_CALLS_H
#define CNAME_LIBRARY_CALLS_H

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "norvane.h"

namespace cname {

struct StateRelease {
    void operator()(ParseState *state) const { dsStopParseCname(state); }
};

// A parsed or built state, released with the handle. Null when the
// library gave none.
using StateHandle = std::unique_ptr<ParseState, StateRelease>;

// The room a buffer starts with: most cnames fit, so most texts are printed
// by one call.
constexpr std::size_t firstTextRoom = 256;

// Calls print(buffer, size) -- one of the library's sized calls, bound to
// its other arguments -- into buffer, and once more with the buffer grown
// to the whole text when the result says that it was cut short. Returns the
// call's result: the text's length, or negative when there is no text (the
// buffer then holds nothing that counts). Throws std::bad_alloc when the
// buffer cannot grow.
template <class Print>
std::ptrdiff_t printSized(std::vector<char> &buffer, Print &&print) {
    if (buffer.empty()) buffer.resize(firstTextRoom);
    std::ptrdiff_t length = print(buffer.data(), buffer.size());
    if (length >= 0 && static_cast<std::size_t>(length) >= buffer.size()) {
        buffer.resize(static_cast<std::size_t>(length) + 1);
        length = print(buffer.data(), buffer.size());
    }
    return length;
}

// The lossless print of a state (nvGetFullCname) into text, through
// buffer. False, with text empty, when the library has no text for the
// state or memory ran out.
inline bool printFullCname(ParseState *state, std::vector<char> &buffer, std::string &text) {
    std::ptrdiff_t length = printSized(buffer, [state](char *out, std::size_t size) {
        return nvGetFullCname(state, out, size);
    });
    if (length < 0) {
        text.clear();
        return false;
    }
    text.assign(buffer.data(), static_cast<std::size_t>(length));
    return true;
}

}  // namespace cname

#endif
