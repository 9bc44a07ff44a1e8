// The nv calls: snprintf's size contract, the cases without a text, the
// last level's binding, the counts the rewrites give, the lossless printer,
// and that each agrees with its classic twin.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "norvane.h"
#include "test_support.h"

namespace {

using norvane_test::parse;
using norvane_test::StatePtr;

// Level 2 is the last level, and it carries leaf(chips). The classic-style printers drop that
// binding, while nvGetFullCname and NV_KEEP_LAST_BINDING keep it.
constexpr const char *text = "@work.top(sch):I1@cells.mid(sym):I2(3)@cells.leaf(chips)";

// A sized call over (buf, size); the text it must give whole.
struct SizedCall {
    // name labels the generated test, call wraps one printer with everything but buffer and size
    // bound in, and whole is the full text it must report.
    const char *name;
    std::function<std::ptrdiff_t(char *, std::size_t)> call;
    std::string whole;
};

void PrintTo(const SizedCall &row, std::ostream *out) { *out << row.name; }

// Registered once for this program: the registry cannot be emptied.
void registerCells() {
    // The static flag lets sizedCalls and every test call this, yet registers each cell only once.
    static bool done = false;
    if (done) return;
    done = true;
    // mid's own view "ignored" never shows. mid2 is registered, so a rename of mid takes newlib
    // and mid2 from this entry and sym3 from mid2's entry, giving newlib.mid2(sym3). lib2 is not
    // used for it.
    dsRegisterCell("mid", "newlib", "mid2", "ignored");
    dsRegisterCell("mid2", "lib2", "mid2", "sym3");
    dsRegisterCell("leaf", "leaflib", "leaf", "chips2");
}

std::vector<SizedCall> sizedCalls() {
    registerCells();
    // Static so that the raw pointer captured by the lambdas stays valid for as long as the
    // parameter rows exist.
    static StatePtr state = parse(text);
    ParseState *s = state.get();
    // Parent with levelsUp 1 ends at I1, sub-design 1 starts at level 1's binding, and full keeps
    // the leaf binding.
    return {
        {"nvGetCname", [s](char *b, std::size_t n) { return nvGetCname(s, b, n); },
         "@work.top(sch):I1@cells.mid(sym):I2(3)"},
        {"nvGetParent", [s](char *b, std::size_t n) { return nvGetParent(s, 1, b, n); }, "@work.top(sch):I1"},
        {"nvGetSubDesign", [s](char *b, std::size_t n) { return nvGetSubDesign(s, 1, b, n); },
         "@cells.mid(sym):I2(3)"},
        {"nvGetFullCname", [s](char *b, std::size_t n) { return nvGetFullCname(s, b, n); }, text},
        {"nvGetUpdatedCPath",
         [](char *b, std::size_t n) { return nvGetUpdatedCPath(text, NV_KEEP_LAST_BINDING, b, n, nullptr); },
         "@work.top(sch):I1@newlib.mid2(sym3):I2(3)@leaflib.leaf(chips2)"},
        {"nvReplaceCellView",
         [](char *b, std::size_t n) {
             // With flags 0, the last level is not a candidate, and its binding is left out of the
             // print.
             return nvReplaceCellView(text, "mid", "sym", "m3", "s3", 0, b, n, nullptr);
         },
         "@work.top(sch):I1@cells.m3(s3):I2(3)"},
        {"nvGetNewCellName", [](char *b, std::size_t n) { return nvGetNewCellName("mid", b, n); }, "mid2"},
    };
}

class SizeContract : public testing::TestWithParam<SizedCall> {};

// The contract checked here: every call returns the whole length whatever the size, writes at most
// size - 1 characters and a NUL, and leaves the rest of the buffer alone.
TEST_P(SizeContract, ResultIsTheWholeLengthAndTheBufferNeverOverflows) {
    const SizedCall &row = GetParam();
    const std::size_t length = row.whole.size();
    EXPECT_EQ(row.call(nullptr, 0), static_cast<std::ptrdiff_t>(length)) << "a length query";

    // size: the whole text and its NUL, exactly the text, one short, 1.
    for (std::size_t size : {length + 1, length + 5, length, length - 1, std::size_t{1}}) {
        // Eight extra '#' bytes past size show any write beyond the end.
        std::vector<char> bytes(size + 8, '#');
        EXPECT_EQ(row.call(bytes.data(), size), static_cast<std::ptrdiff_t>(length)) << "size " << size;
        // kept is min(size - 1, length), the characters that fit ahead of the NUL.
        std::size_t kept = size - 1 < length ? size - 1 : length;
        EXPECT_EQ(std::string(bytes.data()), row.whole.substr(0, kept)) << "size " << size;
        EXPECT_EQ(std::string(bytes.begin() + static_cast<std::ptrdiff_t>(kept + 1), bytes.end()),
                  std::string(size + 8 - kept - 1, '#'))
            << "written beyond the NUL, size " << size;
    }
    // A real pointer with size 0 must still get the length query and no write at all.
    char untouched = '#';
    EXPECT_EQ(row.call(&untouched, 0), static_cast<std::ptrdiff_t>(length));
    EXPECT_EQ(untouched, '#') << "size 0 writes nothing";
}

// Each test takes the name of its row.
INSTANTIATE_TEST_SUITE_P(EveryPrinter, SizeContract, testing::ValuesIn(sizedCalls()),
                         [](const testing::TestParamInfo<SizedCall> &row) { return std::string(row.param.name); });

// Every case without a text, each call's own: -1 and the buffer untouched.
TEST(SizedCalls, NoTextLeavesTheBufferUntouched) {
    registerCells();
    StatePtr state = parse(text);
    StatePtr levelZero = parse("@work.top(sch)");
    StatePtr empty = parse(nullptr);
    // A state from null text plus a node with no binding gives a level 0 that has no binding.
    ParseState *unbound = dsStartParseCname(nullptr, 0);
    dsCnameAddNode(unbound, nullptr, nullptr, nullptr, "I", -1);
    // The owner releases the state at scope end, while the lambdas use the raw pointer.
    StatePtr unboundOwner(unbound);
    char one = '#';

    struct Row {
        const char *what;
        std::function<std::ptrdiff_t(char *, std::size_t)> call;
    };
    ParseState *s = state.get();
    const Row rows[] = {
        {"parent: levelsUp negative", [s](char *b, std::size_t n) { return nvGetParent(s, -1, b, n); }},
        {"parent: levelsUp past the top", [s](char *b, std::size_t n) { return nvGetParent(s, 4, b, n); }},
        {"parent: null state", [](char *b, std::size_t n) { return nvGetParent(nullptr, 0, b, n); }},
        {"parent: level 0 unbound", [&](char *b, std::size_t n) { return nvGetParent(unbound, 0, b, n); }},
        {"cname: null state", [](char *b, std::size_t n) { return nvGetCname(nullptr, b, n); }},
        {"sub-design: the last level", [s](char *b, std::size_t n) { return nvGetSubDesign(s, 3, b, n); }},
        {"sub-design: negative", [s](char *b, std::size_t n) { return nvGetSubDesign(s, -2, b, n); }},
        {"sub-design: level without binding", [s](char *b, std::size_t n) { return nvGetSubDesign(s, 2, b, n); }},
        {"sub-design: one level only",
         [&](char *b, std::size_t n) { return nvGetSubDesign(levelZero.get(), 0, b, n); }},
        {"full: no levels", [&](char *b, std::size_t n) { return nvGetFullCname(empty.get(), b, n); }},
        {"full: level 0 unbound", [&](char *b, std::size_t n) { return nvGetFullCname(unbound, b, n); }},
        {"full: null state", [](char *b, std::size_t n) { return nvGetFullCname(nullptr, b, n); }},
        {"updated: does not parse",
         [](char *b, std::size_t n) { return nvGetUpdatedCPath("@w.t(v):1", 0, b, n, nullptr); }},
        {"updated: null", [](char *b, std::size_t n) { return nvGetUpdatedCPath(nullptr, 0, b, n, nullptr); }},
        {"replace: does not parse",
         [](char *b, std::size_t n) { return nvReplaceCellView("", "a", "b", "c", "d", 0, b, n, nullptr); }},
        {"replace: null",
         [](char *b, std::size_t n) { return nvReplaceCellView(nullptr, "a", "b", "c", "d", 0, b, n, nullptr); }},
        {"new cell name: unregistered", [](char *b, std::size_t n) { return nvGetNewCellName("nope", b, n); }},
        {"new cell name: null", [](char *b, std::size_t n) { return nvGetNewCellName(nullptr, b, n); }},
    };
    // A no-text case returns -1 under every kind of call, including the length query. That keeps
    // it apart from a text of length 0.
    for (const Row &row : rows) {
        norvane_test::SentinelBuffer out(64);
        EXPECT_EQ(row.call(out.data(), 64), -1) << row.what;
        EXPECT_TRUE(out.untouched()) << row.what;
        EXPECT_EQ(row.call(nullptr, 0), -1) << row.what;
        EXPECT_EQ(row.call(&one, 0), -1) << row.what;
    }
    // one was offered to every row with size 0, and none of them may have written it.
    EXPECT_EQ(one, '#');

    // A null buffer with a size is refused before anything else happens.
    EXPECT_EQ(nvGetCname(s, nullptr, 10), -1);
    // These calls are given a cname that parses and a registered cell, so the -1 comes from the
    // null buffer alone.
    EXPECT_EQ(nvGetUpdatedCPath(text, 0, nullptr, 10, nullptr), -1);
    EXPECT_EQ(nvReplaceCellView(text, "a", "b", "c", "d", 0, nullptr, 10, nullptr), -1);
    EXPECT_EQ(nvGetNewCellName("mid", nullptr, 10), -1);
}

// The rewrites without the flag print exactly what the classic calls print;
// with it, what the classic calls print for the text with one more level,
// less that level: the last binding rewritten like the others.
TEST(SizedRewrites, AgreeWithTheClassicCallsAndKeepTheLastBindingWhenAsked) {
    // The classic calls never print the last binding. Appending ":x" adds a level, so the old last
    // binding is rewritten and printed. Cutting the two characters ":x" from that output then
    // gives what NV_KEEP_LAST_BINDING must print.
    registerCells();
    const char *texts[] = {
        "@work.top(sch)",
        "@work.top(sch):I1",
        "@work.top(sch):I1@cells.mid(sym)",
        "@work.top(sch):I1@cells.mid(sym):I2(3)@cells.leaf(chips)",
        "@work.mid(x):I1@a.leaf(v):I2:I3(0)@l.mid(w)",
    };
    for (int chips = 0; chips < 2; ++chips) {
        dsIgnoreChipsBinding(chips);
        for (const char *cname : texts) {
            std::string extended = std::string(cname) + ":x";
            char classic[256], sized[256], longer[256];
            ASSERT_EQ(dsGetUpdatedCPath(cname, classic), 1);
            EXPECT_EQ(nvGetUpdatedCPath(cname, 0, sized, sizeof sized, nullptr),
                      static_cast<std::ptrdiff_t>(std::strlen(classic)));
            EXPECT_STREQ(sized, classic) << cname;

            ASSERT_EQ(dsGetUpdatedCPath(extended.c_str(), longer), 1);
            std::string kept(longer, std::strlen(longer) - 2);
            EXPECT_EQ(nvGetUpdatedCPath(cname, NV_KEEP_LAST_BINDING, sized, sizeof sized, nullptr),
                      static_cast<std::ptrdiff_t>(kept.size()));
            EXPECT_EQ(sized, kept) << cname << " chips " << chips;

            // In the fifth text only level 1 holds leaf(v). mid(w) sits only on its last level, so
            // it is rewritten only through the extended text or the flag.
            dsReplaceCellView(cname, "leaf", "v", "L", "V", classic);
            nvReplaceCellView(cname, "leaf", "v", "L", "V", 0, sized, sizeof sized, nullptr);
            EXPECT_STREQ(sized, classic) << cname;
            dsReplaceCellView(extended.c_str(), "mid", "w", "M", "W", longer);
            nvReplaceCellView(cname, "mid", "w", "M", "W", NV_KEEP_LAST_BINDING, sized, sizeof sized, nullptr);
            EXPECT_EQ(sized, std::string(longer, std::strlen(longer) - 2)) << cname;
        }
    }
    dsIgnoreChipsBinding(0);
}

TEST(SizedRewrites, CountWhatApplied) {
    registerCells();
    struct Row {
        const char *cname;
        // For the third row: mid, mid2 and leaf are registered, top is not, so the count is 3.
        // Both flag values give the same count.
        int renamed;  // levels whose cell is registered, the last included
    } rows[] = {
        {"@work.top(sch):I1", 0},
        {"@work.mid(sch):I1", 1},
        {"@work.top(sch):I1@a.mid(v):I2@b.mid2(w):I3@c.leaf(x)", 3},
        {"@work.top(sch):I1@a.\\mid\\(v)", 0},  // the quoted name is another cell
    };
    char out[256];
    for (const Row &row : rows) {
        for (int flags : {0, NV_KEEP_LAST_BINDING}) {
            // -7 cannot be a real count, so it shows whether the call wrote one.
            int renamed = -7;
            ASSERT_GE(nvGetUpdatedCPath(row.cname, flags, out, sizeof out, &renamed), 0) << row.cname;
            EXPECT_EQ(renamed, row.renamed) << row.cname;
        }
    }
    int renamed = -7;
    EXPECT_EQ(nvGetUpdatedCPath("not a cname", 0, out, sizeof out, &renamed), -1);
    EXPECT_EQ(renamed, -7) << "a failed call writes no count";

    int replaced = -7;
    const char *leaf = "@work.top(sch):I1@a.leaf(v)";
    // A matching name on the last level counts 0 without the flag and 1 with it.
    nvReplaceCellView(leaf, "leaf", "v", "x", "y", 0, out, sizeof out, &replaced);
    EXPECT_EQ(replaced, 0) << "the last level is no candidate without the flag";
    nvReplaceCellView(leaf, "leaf", "v", "x", "y", NV_KEEP_LAST_BINDING, out, sizeof out, &replaced);
    EXPECT_EQ(replaced, 1);
    EXPECT_STREQ(out, "@work.top(sch):I1@a.x(y)");
    // top(sch) matches, but the null new cell means nothing is replaced, and the count is still
    // written as 0.
    nvReplaceCellView(leaf, "top", "sch", nullptr, "y", NV_KEEP_LAST_BINDING, out, sizeof out, &replaced);
    EXPECT_EQ(replaced, 0) << "a null name replaces nothing";
}

// A registration far longer than any buffer a caller would guess: the size
// query tells, and the second call writes it whole.
TEST(SizedRewrites, AMegabyteCellNameThroughASizeQuery) {
    // 1 << 20 gives a new cell name of 1,048,576 characters.
    std::string huge(1 << 20, 'N');
    dsRegisterCell("hugecell", "hugelib", huge.c_str(), "v");
    const char *cname = "@work.top(sch):I1@cells.hugecell(sym):I2";
    char small[64];
    std::ptrdiff_t length = nvGetUpdatedCPath(cname, 0, small, sizeof small, nullptr);
    std::string expected = "@work.top(sch):I1@hugelib." + huge + "(sym):I2";
    ASSERT_EQ(length, static_cast<std::ptrdiff_t>(expected.size()));
    // The 64-byte buffer holds the first 63 characters and a NUL, while the return value gives the
    // whole length.
    EXPECT_EQ(std::string(small), expected.substr(0, sizeof small - 1));
    std::vector<char> whole(static_cast<std::size_t>(length) + 1);
    EXPECT_EQ(nvGetUpdatedCPath(cname, 0, whole.data(), whole.size(), nullptr), length);
    EXPECT_EQ(std::string(whole.data()), expected);
    // The length query on the registry alone reports the same 1,048,576 characters.
    EXPECT_EQ(nvGetNewCellName("hugecell", nullptr, 0), static_cast<std::ptrdiff_t>(huge.size()));
}

// The lossless printer: what parses prints back as it reads, last binding
// and chips views included, and it stays so after the host answered.
int NORVANE_CALLBACK hostAnswers(const char *, const char *, char *lib, char *cell, char *view) {
    // Fixed answers that appear in nothing the parse read, so any leak of them into the full text
    // would show. No size is passed, so the buffers must hold these three short names.
    std::strcpy(lib, "hl");
    std::strcpy(cell, "hc");
    std::strcpy(view, "hv");
    return 0;
}

// The third text mixes quoted names, a number used as a cell, and indexes, and each one must print
// back exactly as written.
TEST(FullCname, PrintsTheTextsOwnBindingsWhateverResolutionAndTheChipsSwitchDid) {
    const char *texts[] = {
        "@work.top(sch)",
        "@work.top(sch):I1@cells.mid(sym):I2(3)@cells.leaf(chips)",
        "@\\a.b\\.7(v):\\x:y\\(0)@l.c(chips):I2(12):I3",
    };
    registerLibCellViewCB(hostAnswers);
    dsIgnoreChipsBinding(1);
    for (const char *cname : texts) {
        std::string expected = cname;
        // Each text is parsed both without and with resolution, with the callback and the chips
        // switch in force both times.
        for (int resolve : {0, 1}) {
            StatePtr state = parse(cname, resolve);
            ASSERT_NE(state, nullptr) << cname;
            char before[256], after[256];
            nvGetFullCname(state.get(), before, sizeof before);
            EXPECT_EQ(std::string(before), expected) << cname;
            dsCnameLib(state.get(), dsCnameDepth(state.get()));  // a resolving state asks for every level
            char resolved[256];
            // dsGetCname prints the state as resolved, between the two full prints that are
            // compared.
            ASSERT_EQ(dsGetCname(state.get(), resolved), 0);
            EXPECT_EQ(nvGetFullCname(state.get(), after, sizeof after),
                      static_cast<std::ptrdiff_t>(expected.size()));
            EXPECT_STREQ(after, before) << "the host's answers leak into the lossless text";
        }
    }
    // Both the switch and the callback are process-wide, so they are reset here for the tests that
    // follow.
    dsIgnoreChipsBinding(0);
    registerLibCellViewCB(nullptr);

    // A built state prints the bindings the building calls gave.
    ParseState *built = dsCreateState("l", "c", "v");
    dsCnameAddNode(built, "a", "b", "chips", "I1", 2);
    dsCnameAddNode(built, nullptr, nullptr, nullptr, "I2", -1);
    dsCnameAddNode(built, "x", "y", "z", "I3", -1);
    char out[64];
    nvGetFullCname(built, out, sizeof out);
    EXPECT_STREQ(out, "@l.c(v):I1(2)@a.b(chips):I2:I3@x.y(z)");
    dsStopParseCname(built);
}

TEST(Version, TheLibraryIsTheHeadersVersion) {
    // The library's string must match the header macro, and the macro must be MAJOR.MINOR.PATCH
    // built from the three number macros.
    EXPECT_STREQ(nvVersion(), NORVANE_VERSION);
    EXPECT_EQ(std::string(NORVANE_VERSION), std::to_string(NORVANE_VERSION_MAJOR) + "." +
                                                 std::to_string(NORVANE_VERSION_MINOR) + "." +
                                                 std::to_string(NORVANE_VERSION_PATCH));
}

}  // namespace
