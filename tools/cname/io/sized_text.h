// Texts that the library prints with its sized calls (nvGetCname and the
// others of 1.1): the caller keeps one buffer, prints into it, and grows it
// and prints again only when the text did not fit. The buffer's size is
// never worked out in advance from the names: the library says how long its
// text is.
#ifndef CNAME_SIZED_TEXT_H
#define CNAME_SIZED_TEXT_H

#include <cstddef>
#include <vector>

namespace cname {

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

}  // namespace cname

#endif
