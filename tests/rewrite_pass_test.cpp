// The rewrite pass behind dsGetUpdatedCPath, dsReplaceCellView and their
// sized twins, held to the state path it replaces: each row is written by
// both, at every buffer size from 0 to beyond the text. The registry is
// process-wide and never cleared, so every name registered here starts with
// "Rp".
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "compose/rewrite.h"
#include "norvane.h"
#include "test_support.h"

namespace {

using norvane::RewriteResult;
using norvane::RewriteRules;

// The static flag keeps registrations to one per process, since the registry is never cleared.
void registerOnce() {
    static bool done = false;
    if (done) return;
    done = true;
    dsRegisterCell("RpA", "alib", "RpB", "aview");    // renamed to a registered cell
    dsRegisterCell("RpB", "blib", "RpC", "bview");    // ... whose view applies, not its cell
    // A cell renamed to itself: the view from its own registration replaces the text's view.
    dsRegisterCell("RpSelf", "slib", "RpSelf", "sview");
    // RpElse is not registered, so the view "never" is not applied.
    dsRegisterCell("RpNoView", "nlib", "RpElse", "never");
    dsRegisterCell("42", "numlib", "RpNum", "nview");  // a number cell, as its decimal text
    // The name is quoted, so the punctuation inside it is allowed.
    dsRegisterCell("\\Rp.q\\", "qlib", "\\Rp:new\\", "qview");
    dsRegisterCell("RpToChips", "clib", "RpToChips", "chips");
    dsRegisterCell("RpFromChips", "flib", "RpFromChips", "sym");
    // Used where the renamed cell sits in the last binding.
    dsRegisterCell("RpLast", "llib", "RpLast", "lview");
}

enum class Chips { shown, hidden };

// renames picks the rename pass over the cell-view replacement. keepLast prints a last binding
// that has no identifier. chips hides bindings whose view is "chips". count is the number renamed
// or replaced.
struct Row {
    const char *name;
    const char *text;
    bool renames;
    bool keepLast;
    Chips chips;
    const char *replace[4];  // old cell, old view, new cell, new view
    const char *expected;    // null: not a cname
    int count;
};

void PrintTo(const Row &row, std::ostream *out) {
    *out << row.name;
}

RewriteRules rulesOf(const Row &row) {
    RewriteRules rules;
    rules.renames = row.renames;
    rules.keepLast = row.keepLast;
    rules.oldCell = row.replace[0];
    rules.oldView = row.replace[1];
    rules.newCell = row.replace[2];
    rules.newView = row.replace[3];
    return rules;
}

constexpr bool R = true;   // renames
constexpr bool X = false;  // the cell-view replacement
constexpr bool keep = true;
constexpr bool drop = false;

// Each row states its rule in its name. For example, RenamesNeverChain renames RpB to RpC and
// keeps "sch", since RpC is not registered. RpA becomes RpB with RpB's view bview, not RpC, so
// count is 2. LastBindingCountedNotPrinted counts the RpLast rename but drops that binding from
// the text. NumbersWithLeadingZeros matches "0042" against the registration "42" and prints 1 and
// 7.
const Row rows[] = {
    {"RenamedCellBringsLibrary", "@w.top(sch):I1@cells.RpNoView(sym):I2@l.c(v):I3", R, drop, Chips::shown, {},
     "@w.top(sch):I1@nlib.RpElse(sym):I2@l.c(v):I3", 1},
    {"NewCellRegisteredGivesItsView", "@w.top(sch):I1@cells.RpA(sym):I2", R, drop, Chips::shown, {},
     "@w.top(sch):I1@alib.RpB(bview):I2", 1},
    {"SelfRegistrationGivesView", "@w.RpSelf(sch):I1", R, drop, Chips::shown, {}, "@slib.RpSelf(sview):I1", 1},
    {"RenamesNeverChain", "@w.RpB(sch):I1@x.RpA(v):I2", R, drop, Chips::shown, {},
     "@blib.RpC(sch):I1@alib.RpB(bview):I2", 2},
    {"PunctuationOutsideAQuoteIsInvalid", "@w.top(sch):I1@l.\\Rp.q\\(v):I2@l.Rp.q(v):I3", R, drop,
     Chips::shown, {}, nullptr, 0},
    {"QuotedNameRenamed", "@w.top(sch):I1@l.\\Rp.q\\(v):I2@l.\\Rp\\(v):I3", R, drop, Chips::shown, {},
     "@w.top(sch):I1@qlib.\\Rp:new\\(v):I2@l.\\Rp\\(v):I3", 1},
    {"NumbersWithLeadingZeros", "@007.0042(01):I1(007)@lib.00(0):I2(0)", R, drop, Chips::shown, {},
     "@numlib.RpNum(1):I1(7)@lib.0(0):I2(0)", 1},
    {"LargestNumber", "@w.2147483647(v):I1(2147483647)", R, drop, Chips::shown, {},
     "@w.2147483647(v):I1(2147483647)", 0},
    {"LastBindingCountedNotPrinted", "@w.top(sch):I1@l.RpLast(v)", R, drop, Chips::shown, {}, "@w.top(sch):I1", 1},
    {"LastBindingKept", "@w.top(sch):I1@l.RpLast(v)", R, keep, Chips::shown, {},
     "@w.top(sch):I1@llib.RpLast(lview)", 1},
    {"LevelZeroAloneIsPrinted", "@w.RpLast(v)", R, drop, Chips::shown, {}, "@llib.RpLast(lview)", 1},
    {"ChipsShownWhenOff", "@w.top(sch):I1@l.RpToChips(sym):I2", R, drop, Chips::shown, {},
     "@w.top(sch):I1@clib.RpToChips(chips):I2", 1},
    {"ChipsAfterRenameHidden", "@w.top(sch):I1(4)@l.RpToChips(sym):I2", R, drop, Chips::hidden, {},
     "@w.top(sch):I1(4):I2", 1},
    {"ChipsRenamedAwayShown", "@w.top(sch):I1@l.RpFromChips(chips):I2", R, drop, Chips::hidden, {},
     "@w.top(sch):I1@flib.RpFromChips(sym):I2", 1},
    {"ChipsOnLevelZeroShown", "@w.RpToChips(sch):I1", R, drop, Chips::hidden, {}, "@clib.RpToChips(chips):I1", 1},
    {"ChipsOnKeptLastHidden", "@w.top(sch):I1@l.c(chips)", R, keep, Chips::hidden, {}, "@w.top(sch):I1", 0},
    {"ChipsIsExact", "@w.top(sch):I1@l.c(chips ):I2@l.c(Chips):I3", R, drop, Chips::hidden, {},
     "@w.top(sch):I1@l.c(chips ):I2@l.c(Chips):I3", 0},
    {"NothingRegistered", "@work.top(sch):I1@cells.mid(sym):I2(3)", R, keep, Chips::shown, {},
     "@work.top(sch):I1@cells.mid(sym):I2(3)", 0},

    {"ReplaceFirstMatchOnly", "@w.top(sch):I1@c.mid(sym):I2@d.mid(sym):I3", X, drop, Chips::shown,
     {"mid", "sym", "x", "y"}, "@w.top(sch):I1@c.x(y):I2@d.mid(sym):I3", 1},
    {"ReplaceSkipsLastWithoutFlag", "@w.top(sch):I1@c.mid(sym)", X, drop, Chips::shown, {"mid", "sym", "x", "y"},
     "@w.top(sch):I1", 0},
    {"ReplaceLastWithFlag", "@w.top(sch):I1@c.mid(sym)", X, keep, Chips::shown, {"mid", "sym", "x", "y"},
     "@w.top(sch):I1@c.x(y)", 1},
    {"ReplaceLevelZeroAloneWithFlag", "@w.mid(sym)", X, keep, Chips::shown, {"mid", "sym", "x", "y"}, "@w.x(y)", 1},
    {"ReplaceLevelZeroAloneWithoutFlag", "@w.mid(sym)", X, drop, Chips::shown, {"mid", "sym", "x", "y"},
     "@w.mid(sym)", 0},
    {"ReplaceByDecimalText", "@w.top(sch):I1@c.007(01):I2", X, drop, Chips::shown, {"7", "1", "x", "y"},
     "@w.top(sch):I1@c.x(y):I2", 1},
    {"ReplaceIntoChipsHides", "@w.top(sch):I1@c.mid(sym):I2", X, drop, Chips::hidden, {"mid", "sym", "x", "chips"},
     "@w.top(sch):I1:I2", 1},
    {"ReplaceIgnoresRegistry", "@w.top(sch):I1@c.RpA(sym):I2", X, drop, Chips::shown, {"top", "sch", "t", "s"},
     "@w.t(s):I1@c.RpA(sym):I2", 1},
    {"ReplaceNullArgumentReplacesNothing", "@w.top(sch):I1@c.mid(sym):I2", X, drop, Chips::shown,
     {"mid", nullptr, "x", "y"}, "@w.top(sch):I1@c.mid(sym):I2", 0},

    {"InvalidAtTheLastByte", "@w.RpA(sch):I1@l.RpB(v):I2(3)@l.c(v", R, keep, Chips::shown, {}, nullptr, 0},
    {"InvalidNumberLate", "@w.RpA(sch):I1@l.RpB(v):I2(2147483648)", R, keep, Chips::shown, {}, nullptr, 0},
    {"InvalidNumberIdentifier", "@w.top(sch):I1:007", X, drop, Chips::shown, {"top", "sch", "x", "y"}, nullptr, 0},
    {"InvalidAfterBinding", "@w.top(sch):I1@l.c(v)@l.c(v)", X, keep, Chips::shown, {"top", "sch", "x", "y"},
     nullptr, 0},
    {"InvalidColonAtEnd", "@w.top(sch):", R, drop, Chips::shown, {}, nullptr, 0},
    {"InvalidEmpty", "", R, drop, Chips::shown, {}, nullptr, 0},
};

class RewritePass : public norvane_test::HostFixture, public testing::WithParamInterface<Row> {};

// At every size the pass leaves snprintf's bytes, the state path's text cut
// short, and writes nothing past them; a text that is not a cname leaves
// the buffer untouched whatever its size.
TEST_P(RewritePass, WritesWhatTheStatePathWritesAtEverySize) {
    registerOnce();
    const Row &row = GetParam();
    // The chips setting is taken from the row before either path runs.
    dsIgnoreChipsBinding(row.chips == Chips::hidden);
    RewriteRules rules = rulesOf(row);

    // A null buffer of size 0 only measures: the state path's length, or noText for a non-cname.
    RewriteResult reference = norvane::rewriteThroughState(row.text, rules, nullptr, 0);
    if (row.expected == nullptr) {
        EXPECT_EQ(reference.length, norvane::noText);
    } else {
        ASSERT_EQ(reference.length, static_cast<std::ptrdiff_t>(std::strlen(row.expected)));
        EXPECT_EQ(reference.count, row.count) << "the state path's count";
    }

    std::string expected = row.expected == nullptr ? "" : row.expected;
    // Sizes run from 0 to length + 2, covering truncation, an exact fit at length + 1 and spare
    // room. For "@w.x(y)" (7 bytes) that is sizes 0 to 9.
    for (std::size_t size = 0; size <= expected.size() + 2; ++size) {
        // Four extra '#' bytes past the stated size catch any write beyond it.
        std::vector<char> out(size + 4, '#');
        RewriteResult result = norvane::rewriteText(row.text, rules, size == 0 ? nullptr : out.data(), size);
        // Like snprintf, the full length comes back whatever the buffer size.
        ASSERT_EQ(result.length, reference.length) << "size " << size;
        // Only size - 1 bytes fit before the NUL. For example, size 4 keeps 3 bytes and puts the
        // NUL at index 3.
        std::size_t kept = row.expected == nullptr || size == 0 ? 0 : std::min(expected.size(), size - 1);
        if (row.expected != nullptr && size != 0) {
            EXPECT_EQ(std::string(out.data(), kept), expected.substr(0, kept)) << "size " << size;
            EXPECT_EQ(out[kept], '\0') << "size " << size;
            EXPECT_EQ(result.count, row.count) << "size " << size;
            // Steps past the NUL so the check below covers only bytes that must stay '#'.
            ++kept;
        }
        for (std::size_t i = kept; i < out.size(); ++i) ASSERT_EQ(out[i], '#') << "byte " << i << ", size " << size;
    }

    norvane_test::SentinelBuffer out;
    // The unsized call must give the same length and text as the state path.
    RewriteResult classic = norvane::rewriteTextUnbounded(row.text, rules, out.data());
    EXPECT_EQ(classic.length, reference.length);
    out.expect(row.expected);
}

std::string rowName(const testing::TestParamInfo<Row> &row) {
    return row.param.name;
}

INSTANTIATE_TEST_SUITE_P(Rows, RewritePass, testing::ValuesIn(rows), rowName);

// The exported calls take the pass: flags and counts as the sized calls
// document them, the classic calls as they always wrote.
TEST(RewritePassCalls, ExportedCallsAgree) {
    registerOnce();
    // Level 0 has no registration. RpA is renamed at level 1, and RpLast sits in the last binding
    // without an identifier.
    const char *text = "@w.top(sch):I1@x.RpA(v):I2(05)@l.RpLast(v)";
    char buf[128];
    int renamed = -7;
    // 36 bytes: "@w.top(sch):I1" (14) plus "@alib.RpB(bview)" (16) plus ":I2(5)" (6). The count is
    // 2 because the dropped RpLast binding is still counted.
    EXPECT_EQ(nvGetUpdatedCPath(text, 0, buf, sizeof buf, &renamed), 36);
    EXPECT_STREQ(buf, "@w.top(sch):I1@alib.RpB(bview):I2(5)");
    EXPECT_EQ(renamed, 2);
    // Keeping the last binding adds "@llib.RpLast(lview)", 19 bytes: 36 + 19 = 55.
    EXPECT_EQ(nvGetUpdatedCPath(text, NV_KEEP_LAST_BINDING, buf, sizeof buf, &renamed), 55);
    EXPECT_STREQ(buf, "@w.top(sch):I1@alib.RpB(bview):I2(5)@llib.RpLast(lview)");
    norvane_test::SentinelBuffer out;
    EXPECT_EQ(dsGetUpdatedCPath(text, out.data()), 1);
    out.expect("@w.top(sch):I1@alib.RpB(bview):I2(5)");

    int replaced = -7;
    // An 8-byte buffer holds "@w.top(" and the NUL, yet the full length is 36: 29 bytes up to
    // ":I2(5)" plus "@l.n(m)" (7).
    EXPECT_EQ(nvReplaceCellView(text, "RpLast", "v", "n", "m", NV_KEEP_LAST_BINDING, buf, 8, &replaced), 36);
    EXPECT_STREQ(buf, "@w.top(");
    EXPECT_EQ(replaced, 1);
    norvane_test::SentinelBuffer replacedOut;
    // Without the keep flag the RpA binding at level 1 is the first match, and the last binding is
    // dropped.
    dsReplaceCellView(text, "RpA", "v", "n", "m", replacedOut.data());
    replacedOut.expect("@w.top(sch):I1@x.n(m):I2(5)");

    // Not a cname: -1, the buffer and the count untouched.
    renamed = replaced = -7;
    std::memset(buf, '#', sizeof buf);
    // The index 99999999999 overflows, so the whole text is not a cname.
    EXPECT_EQ(nvGetUpdatedCPath("@w.RpA(v):I1@l.c(v):I2(99999999999)", 0, buf, sizeof buf, &renamed), -1);
    // A trailing colon makes the text invalid.
    EXPECT_EQ(nvReplaceCellView("@w.RpA(v):I1@l.c(v):", "RpA", "v", "a", "b", 0, buf, sizeof buf, &replaced), -1);
    EXPECT_EQ(renamed, -7);
    EXPECT_EQ(replaced, -7);
    EXPECT_EQ(std::string(buf, sizeof buf), std::string(sizeof buf, '#'));
}

// A registration made between two calls is the one the next call applies,
// and nothing of the released one is read (the sanitizers would see it).
TEST(RewritePassCalls, ReRegistrationBetweenCallsApplies) {
    const char *text = "@w.RpAgain(sch):I1@l.RpAgainTarget(v):I2";
    char buf[128];
    dsRegisterCell("RpAgain", "lib1", "RpAgainTarget", "v1");
    ASSERT_GT(nvGetUpdatedCPath(text, 0, buf, sizeof buf, nullptr), 0);
    // RpAgainTarget has no registration yet, so level 0 keeps its view "sch" and level 1 is
    // unchanged.
    EXPECT_STREQ(buf, "@lib1.RpAgainTarget(sch):I1@l.RpAgainTarget(v):I2");

    // Self-registering the target gives level 0 its view tview and renames level 1 to tlib.
    dsRegisterCell("RpAgainTarget", "tlib", "RpAgainTarget", "tview");
    ASSERT_GT(nvGetUpdatedCPath(text, 0, buf, sizeof buf, nullptr), 0);
    EXPECT_STREQ(buf, "@lib1.RpAgainTarget(tview):I1@tlib.RpAgainTarget(tview):I2");

    // A second registration of the same name replaces the first.
    dsRegisterCell("RpAgain", "lib2", "RpAgainOther", "v2");
    dsRegisterCell("RpAgainTarget", "tlib3", "RpAgainTarget3", "tview3");
    ASSERT_GT(nvGetUpdatedCPath(text, 0, buf, sizeof buf, nullptr), 0);
    // RpAgainTarget3 is not registered: the text's view stays.
    EXPECT_STREQ(buf, "@lib2.RpAgainOther(sch):I1@tlib3.RpAgainTarget3(v):I2");
    // Many more names: the tables grow and every record moves.
    for (int i = 0; i < 3000; ++i) {
        std::string name = "RpGrow" + std::to_string(i);
        dsRegisterCell(name.c_str(), "g", name.c_str(), "gv");
    }
    // Level 1 was renamed to RpAgainTarget3, so this registration's view applies there. Level 0's
    // RpAgainOther stays unregistered and keeps "sch".
    dsRegisterCell("RpAgainTarget3", "t4", "RpAgainTarget4", "tview4");
    ASSERT_GT(nvGetUpdatedCPath(text, 0, buf, sizeof buf, nullptr), 0);
    EXPECT_STREQ(buf, "@lib2.RpAgainOther(sch):I1@tlib3.RpAgainTarget3(tview4):I2");
}

// A text longer than the pass's scratch room is measured first and written
// by a second pass; one fault at its very end still leaves the buffer
// untouched.
TEST(RewritePassCalls, LongTextsWrittenWholeOrNotAtAll) {
    registerOnce();
    std::string text = "@w.RpA(sch)";
    // Each turn adds an identifier with a leading-zero index and an RpB binding. With RpA at level
    // 0 that makes 201 renames, the last binding included though not printed.
    for (int i = 0; i < 200; ++i) text += ":I" + std::to_string(i) + "(00" + std::to_string(i) + ")@l.RpB(v)";
    RewriteRules rules;
    rules.renames = true;
    RewriteResult reference = norvane::rewriteThroughState(text.c_str(), rules, nullptr, 0);
    // Over 4000 bytes puts the text beyond the scratch room, so the measure-then-write route is
    // taken.
    ASSERT_GT(reference.length, 4000);
    // Room for the whole text and its NUL, so this call writes it all.
    std::vector<char> expected(static_cast<std::size_t>(reference.length) + 1);
    norvane::rewriteThroughState(text.c_str(), rules, expected.data(), expected.size());
    // Sizes on both sides of 1024, plus one byte short of an exact fit and the exact fit itself.
    for (std::size_t size : {std::size_t{1000}, std::size_t{1024}, std::size_t{1025}, expected.size() - 1,
                             expected.size()}) {
        std::vector<char> out(size + 4, '#');
        RewriteResult result = norvane::rewriteText(text.c_str(), rules, out.data(), size);
        EXPECT_EQ(result.length, reference.length);
        EXPECT_EQ(result.count, 201);
        // Each truncated write holds exactly size - 1 bytes of the full text.
        EXPECT_EQ(std::string(out.data()), std::string(expected.data(), size - 1)) << "size " << size;
        EXPECT_EQ(out[size], '#');
    }
    norvane_test::SentinelBuffer out(static_cast<std::size_t>(reference.length) + 16);
    ASSERT_EQ(dsGetUpdatedCPath(text.c_str(), out.data()), 1);
    out.expect(expected.data());

    norvane_test::SentinelBuffer untouched(static_cast<std::size_t>(reference.length) + 16);
    // The trailing colon makes the text invalid only at its final byte.
    std::string invalid = text + ":";
    EXPECT_EQ(dsGetUpdatedCPath(invalid.c_str(), untouched.data()), 0);
    dsReplaceCellView(invalid.c_str(), "RpB", "v", "x", "y", untouched.data());
    EXPECT_EQ(nvGetUpdatedCPath(invalid.c_str(), 0, untouched.data(), 64, nullptr), -1);
    // Neither the classic calls nor the sized call wrote anything for the invalid text.
    EXPECT_TRUE(untouched.untouched());
}

}  // namespace
