// What the fuzz targets share: a check that ends the run with a message,
// the documented size of a printed cname, and output buffers of exactly that
// size, so that the address sanitizer reports any byte written past it.
#ifndef NORVANE_FUZZ_SUPPORT_H
#define NORVANE_FUZZ_SUPPORT_H

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "norvane.h"
#include "state/parse_state.h"

#define FUZZ_CHECK(condition)                                                                  \
    do {                                                                                       \
        if (!(condition)) {                                                                    \
            std::fprintf(stderr, "%s:%d: check failed: %s\n", __FILE__, __LINE__, #condition); \
            std::abort();                                                                      \
        }                                                                                      \
    } while (0)

namespace fuzz {

inline std::size_t lengthOf(const char *name) {
    return name == nullptr ? 0 : std::strlen(name);
}

// What one printed level may take: its names, plus 4 for a binding, 1 for
// the colon and 13 for an index in parentheses.
inline std::size_t levelRoom(const ParseState &state, std::int32_t level) {
    return lengthOf(state.libs.items[level]) + lengthOf(state.cells.items[level]) +
           lengthOf(state.views.items[level]) + lengthOf(state.idents.items[level]) + 4 + 1 + 13;
}

// Room for the text of levels first to last and its NUL.
inline std::size_t printRoom(const ParseState &state, std::int32_t first, std::int32_t last) {
    std::size_t room = 1;
    for (std::int32_t level = first < 0 ? 0 : first; level <= last && level <= state.depth; ++level)
        room += levelRoom(state, level);
    return room;
}

// dsGetParent prints levels 0 to depth - levelsUp, dsGetSubDesign levels
// fromLevel to depth.
inline std::size_t parentRoom(const ParseState &state, int levelsUp) {
    return printRoom(state, 0, state.depth - levelsUp);
}

inline std::size_t subDesignRoom(const ParseState &state, int fromLevel) {
    return printRoom(state, fromLevel, state.depth);
}

// A heap buffer of exactly `size` bytes, filled with a marker byte.
class ExactBuffer {
public:
    explicit ExactBuffer(std::size_t size)
        : size_(size == 0 ? 1 : size), bytes_(static_cast<char *>(std::malloc(size_))) {
        FUZZ_CHECK(bytes_ != nullptr);
        std::memset(bytes_, marker, size_);
    }
    ~ExactBuffer() { std::free(bytes_); }
    ExactBuffer(const ExactBuffer &) = delete;
    ExactBuffer &operator=(const ExactBuffer &) = delete;

    char *data() { return bytes_; }

    bool untouched() const {
        for (std::size_t i = 0; i < size_; ++i) {
            if (bytes_[i] != marker) return false;
        }
        return true;
    }

    // The text written, which must end inside the buffer.
    std::string text() const {
        const void *end = std::memchr(bytes_, '\0', size_);
        FUZZ_CHECK(end != nullptr);
        return std::string(bytes_, static_cast<std::size_t>(static_cast<const char *>(end) - bytes_));
    }

private:
    static constexpr char marker = '\x5a';
    std::size_t size_;
    char *bytes_;
};

inline bool sameName(const char *a, const char *b) {
    if (a == nullptr || b == nullptr) return a == b;
    return std::strcmp(a, b) == 0;
}

// The six sequences agree with the depth.
inline void checkShape(const ParseState &state) {
    std::int32_t levels = state.depth + 1;
    FUZZ_CHECK(levels >= 0);
    FUZZ_CHECK(state.libs.size == levels && state.cells.size == levels && state.views.size == levels);
    FUZZ_CHECK(state.idents.size == levels && state.indices.size == levels && state.cellSet.size == levels);
}

}  // namespace fuzz

#endif
