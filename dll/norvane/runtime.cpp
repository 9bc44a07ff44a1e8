/*
 * Supplies copyName, a malloc copy of a name slice with its NUL, and on non-Windows builds _strdup
 * built on it.
 */
#include "runtime.h"

#ifndef _WIN32
extern "C" char *_strdup(const char *text) {
    return norvane::copyName(text, std::strlen(text));
}
#endif

namespace norvane {

char *copyName(const char *text, std::size_t length) {
    char *copy = static_cast<char *>(std::malloc(length + 1));
    if (copy == nullptr) return nullptr;
    std::memcpy(copy, text, length);
    copy[length] = '\0';
    return copy;
}

}  // namespace norvane
