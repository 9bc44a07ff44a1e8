// Helpers that several test programs share: owning a state, showing
// arbitrary bytes readably, and comparing the levels a state holds.
#ifndef NORVANE_TESTS_TEST_SUPPORT_H
#define NORVANE_TESTS_TEST_SUPPORT_H

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "norvane.h"
#include "state/parse_state.h"

namespace norvane_test {

// Owns a state and releases it through dsStopParseCname.
struct StateRelease {
    void operator()(ParseState *state) const { dsStopParseCname(state); }
};
using StatePtr = std::unique_ptr<ParseState, StateRelease>;

// Arbitrary bytes as printable text: backslash and double quote escaped,
// every byte outside printable ASCII as \xNN. Distinct byte strings stay
// distinct, so comparing the escaped forms compares the bytes.
inline std::string escaped(const std::string &bytes) {
    std::string out;
    for (unsigned char c : bytes) {
        if (c == '\\' || c == '"') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c >= 0x20 && c < 0x7F) {
            out += static_cast<char>(c);
        } else {
            char hex[8];
            std::snprintf(hex, sizeof hex, "\\x%02X", c);
            out += hex;
        }
    }
    return out;
}

// A name as the tests compare it: null is kept apart from every text.
inline std::string shown(const char *text) { return text == nullptr ? "(null)" : "\"" + escaped(text) + "\""; }

// The fields of one level as a state stores them; a null pointer is a field
// not given.
struct Level {
    const char *lib;
    const char *cell;
    const char *view;
    const char *ident;
    std::int32_t index;
    bool cellSet;
};

inline Level top(const char *lib, const char *cell, const char *view) { return {lib, cell, view, nullptr, -1, true}; }
inline Level step(const char *ident, std::int32_t index = -1) {
    return {nullptr, nullptr, nullptr, ident, index, false};
}
inline Level bound(const char *ident, std::int32_t index, const char *lib, const char *cell, const char *view) {
    return {lib, cell, view, ident, index, true};
}

// The state holds exactly these levels, in all six sequences.
inline void expectLevels(const ParseState &state, const std::vector<Level> &expected) {
    ASSERT_EQ(state.depth, static_cast<std::int32_t>(expected.size()) - 1);
    for (const auto *seqSize : {&state.libs.size, &state.cells.size, &state.views.size, &state.idents.size,
                                &state.indices.size, &state.cellSet.size})
        ASSERT_EQ(*seqSize, state.depth + 1);
    for (std::size_t k = 0; k < expected.size(); ++k) {
        SCOPED_TRACE("level " + std::to_string(k));
        const Level &want = expected[k];
        EXPECT_EQ(shown(state.libs.items[k]), shown(want.lib));
        EXPECT_EQ(shown(state.cells.items[k]), shown(want.cell));
        EXPECT_EQ(shown(state.views.items[k]), shown(want.view));
        EXPECT_EQ(shown(state.idents.items[k]), shown(want.ident));
        EXPECT_EQ(state.indices.items[k], want.index);
        EXPECT_EQ(state.cellSet.items[k], want.cellSet);
    }
}

}  // namespace norvane_test

#endif
