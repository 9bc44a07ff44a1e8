// What several test programs share: owning a state, showing arbitrary bytes
// readably, comparing the levels a state holds, a caller's output buffer
// that shows what was written, a recording host callback with the fixture
// that installs it, and a small random generator.
#ifndef NORVANE_TESTS_TEST_SUPPORT_H
#define NORVANE_TESTS_TEST_SUPPORT_H

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <ostream>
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

// Parses through the exported entry; null when the text does not parse.
inline StatePtr parse(const char *text, int resolve = 0) { return StatePtr(dsStartParseCname(text, resolve)); }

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

// One level's library, cell, view, identifier and index on one line, the
// form in which every test compares levels.
inline std::string levelLine(const char *lib, const char *cell, const char *view, const char *ident,
                             std::int32_t index) {
    return shown(lib) + " " + shown(cell) + " " + shown(view) + " " + shown(ident) + " (" +
           std::to_string(index) + ")";
}

// A level as the queries return it (which may ask the host).
inline std::string queriedLevel(ParseState *state, int level) {
    return levelLine(dsCnameLib(state, level), dsCnameCell(state, level), dsCnameView(state, level),
                     dsCnameIdent(state, level), dsCnameIndex(state, level));
}

// The fields of one level as the queries return them.
struct Fields {
    const char *lib;
    const char *cell;
    const char *view;
    const char *ident;
    std::int32_t index;
};

// Level `level` of a state reads, through the queries, as these fields.
inline void expectQueried(ParseState *state, int level, const Fields &expected) {
    EXPECT_EQ(queriedLevel(state, level),
              levelLine(expected.lib, expected.cell, expected.view, expected.ident, expected.index))
        << "level " << level;
}

// The six sequences have depth + 1 elements each, all within their storage.
inline void expectConsistent(const ParseState &state) {
    for (const auto *seq : {&state.libs, &state.cells, &state.views, &state.idents}) {
        EXPECT_EQ(seq->size, state.depth + 1);
        EXPECT_LE(seq->size, seq->capacity);
    }
    EXPECT_EQ(state.indices.size, state.depth + 1);
    EXPECT_LE(state.indices.size, state.indices.capacity);
    EXPECT_EQ(state.cellSet.size, state.depth + 1);
    EXPECT_LE(state.cellSet.size, state.cellSet.capacity);
}

// The cellSet bits of every level, top first.
inline std::vector<bool> cellSetOf(const ParseState &state) {
    return std::vector<bool>(state.cellSet.items, state.cellSet.items + state.cellSet.size);
}

// The state holds exactly these levels, in all six sequences.
inline void expectLevels(const ParseState &state, const std::vector<Level> &expected) {
    ASSERT_EQ(state.depth, static_cast<std::int32_t>(expected.size()) - 1);
    for (const auto *seqSize : {&state.libs.size, &state.cells.size, &state.views.size, &state.idents.size,
                                &state.indices.size, &state.cellSet.size})
        ASSERT_EQ(*seqSize, state.depth + 1);
    for (std::size_t k = 0; k < expected.size(); ++k) {
        const Level &want = expected[k];
        EXPECT_EQ(levelLine(state.libs.items[k], state.cells.items[k], state.views.items[k], state.idents.items[k],
                            state.indices.items[k]),
                  levelLine(want.lib, want.cell, want.view, want.ident, want.index))
            << "level " << k;
        EXPECT_EQ(state.cellSet.items[k], want.cellSet) << "level " << k;
    }
}

// ---- a caller's output buffer ----

// Filled with a sentinel byte that no text of the tests holds, so that an
// untouched buffer, a missing terminator and a write past the result all
// show.
class SentinelBuffer {
public:
    static constexpr char sentinel = '#';

    explicit SentinelBuffer(std::size_t size = 4096) : bytes_(size, sentinel) {}
    char *data() { return bytes_.data(); }

    bool untouched() const {
        return std::all_of(bytes_.begin(), bytes_.end(), [](char c) { return c == sentinel; });
    }

    // The text up to its NUL.
    std::string text() const {
        auto end = std::find(bytes_.begin(), bytes_.end(), '\0');
        return end == bytes_.end() ? "(no terminator)" : std::string(bytes_.begin(), end);
    }

    // "untouched", "unterminated" or the text in quotes.
    std::string describe() const {
        if (untouched()) return "untouched";
        if (std::find(bytes_.begin(), bytes_.end(), '\0') == bytes_.end()) return "unterminated";
        return "'" + text() + "'";
    }

    // Holds exactly `expected` and its NUL, nothing written after them; a
    // null `expected`: the buffer is untouched.
    void expect(const char *expected) const {
        if (expected == nullptr) {
            EXPECT_TRUE(untouched()) << "the buffer was written: " << text();
            return;
        }
        std::size_t length = std::strlen(expected);
        ASSERT_LT(length + 1, bytes_.size());
        EXPECT_EQ(std::string(bytes_.data(), length), expected);
        EXPECT_EQ(bytes_[length], '\0');
        EXPECT_EQ(bytes_[length + 1], sentinel) << "written past the end of the result";
    }

private:
    std::vector<char> bytes_;
};

// ---- host callbacks ----

// Answers a level from the names it is asked with: library "<tag>l", cell
// "<tag>_" and the identifier (the parent cell where there is none), view
// "<tag>v". Allocates nothing, so it serves under failing allocations too.
inline void nameAnswer(char tag, const char *parentCell, const char *ident, char *outLib, char *outCell,
                       char *outView) {
    const char *name = ident != nullptr ? ident : parentCell != nullptr ? parentCell : "none";
    std::snprintf(outLib, 1024, "%cl", tag);
    std::snprintf(outCell, 1024, "%c_%s", tag, name);
    std::snprintf(outView, 1024, "%cv", tag);
}

// In an Answer: leaves the buffer it stands for unwritten.
inline const char *const unwritten = nullptr;
// In an Answer: fills the buffer with 1024 bytes 'x' and no NUL.
inline const char overfill[] = "<1024 x>";

struct Answer {
    const char *lib;
    const char *cell;
    const char *view;
    int result;
};

// One call of the host callback: what it was asked, and what the three
// buffers held when it began.
struct Call {
    std::string parentCell;  // as shown(): quoted, or (null)
    std::string ident;
    std::string libOnEntry;
    std::string cellOnEntry;
    std::string viewOnEntry;

    // "parentCell/ident", as shown().
    std::string asked() const { return parentCell + "/" + ident; }

    bool operator==(const Call &other) const {
        return parentCell == other.parentCell && ident == other.ident && libOnEntry == other.libOnEntry &&
               cellOnEntry == other.cellOnEntry && viewOnEntry == other.viewOnEntry;
    }
};

inline void PrintTo(const Call &call, std::ostream *out) {
    *out << "{" << call.parentCell << ", " << call.ident << ", entry " << call.libOnEntry << "/"
         << call.cellOnEntry << "/" << call.viewOnEntry << "}";
}

// A host callback that records every call. Call k (from 1) is answered with
// answers[k - 1]; a call beyond the table fails, so a test sees every call
// it did not expect.
struct RecordingHost {
    static inline std::vector<Answer> answers;
    static inline std::vector<Call> calls;

    static std::string onEntry(const char *buffer) {
        return std::string(buffer, std::find(buffer, buffer + 1024, '\0'));
    }

    static void write(char *buffer, const char *text) {
        if (text == unwritten) return;
        if (text == overfill) {
            std::memset(buffer, 'x', 1024);
            return;
        }
        std::strcpy(buffer, text);
    }

    static void record(const char *parentCell, const char *ident, const char *outLib, const char *outCell,
                       const char *outView) {
        calls.push_back({shown(parentCell), shown(ident), onEntry(outLib), onEntry(outCell), onEntry(outView)});
    }

    static int NORVANE_CALLBACK answer(const char *parentCell, const char *ident, char *outLib, char *outCell,
                                       char *outView) {
        record(parentCell, ident, outLib, outCell, outView);
        if (calls.size() > answers.size()) return 1;
        const Answer &given = answers[calls.size() - 1];
        write(outLib, given.lib);
        write(outCell, given.cell);
        write(outView, given.view);
        return given.result;
    }
};

// For tests that install a host callback or set the chips switch: starts
// with nothing recorded, and puts the process-wide callback and chips
// switch back when the test ends.
class HostFixture : public testing::Test {
protected:
    void SetUp() override {
        RecordingHost::answers.clear();
        RecordingHost::calls.clear();
    }
    void TearDown() override {
        registerLibCellViewCB(nullptr);
        dsIgnoreChipsBinding(0);
    }
    // Installs the recording host with these answers.
    static void install(std::vector<Answer> answers) {
        RecordingHost::answers = std::move(answers);
        registerLibCellViewCB(&RecordingHost::answer);
    }
    static const std::vector<Call> &calls() { return RecordingHost::calls; }
    static void forgetCalls() { RecordingHost::calls.clear(); }
    // What each call was asked, as "parentCell/ident".
    static std::vector<std::string> asked() {
        std::vector<std::string> pairs;
        for (const Call &call : RecordingHost::calls) pairs.push_back(call.asked());
        return pairs;
    }
};

// ---- random ----

// A small generator written out in full, so that a seed gives the same
// values on every platform.
struct SplitMix64 {
    std::uint64_t state;
    std::uint64_t next() {
        std::uint64_t z = (state += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    std::uint32_t below(std::uint32_t bound) { return static_cast<std::uint32_t>(next() % bound); }
};

}  // namespace norvane_test

#endif
