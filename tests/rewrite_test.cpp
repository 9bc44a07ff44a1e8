// The one-step rewrites: dsReplaceCellView and dsGetUpdatedCPath. The cell
// registry is process-wide and never cleared, so the tests of
// dsGetUpdatedCPath register cell names of their own.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "norvane.h"
#include "registry/cell_registry.h"
#include "state/parse_state.h"
#include "test_support.h"

namespace {

using norvane_test::SentinelBuffer;

// Where the chips switch is put back after each test.
class ChipsSwitch : public norvane_test::HostFixture {};

// Shared cname for most rows: level 0 is bound to work.top(sch), level 1 is I1 bound to
// cells.mid(sym), and level 2 is I2 with index 3 and no binding. A row whose expected text is T
// itself means nothing was replaced.
const char *const T = "@work.top(sch):I1@cells.mid(sym):I2(3)";

// ---- dsReplaceCellView ----

struct ReplaceCase {
    // The five pointers go to dsReplaceCellView in this order, and expected is the whole text the
    // buffer must hold afterwards.
    const char *cname;
    const char *oldCell;
    const char *oldView;
    const char *newCell;
    const char *newView;
    const char *expected;
};

// gtest finds this overload by argument-dependent lookup and uses it to name a failing row. Each
// pointer goes through shown(), so the nullptr rows print as null instead of sending a null char
// pointer to the stream. The expected field is left out.
void PrintTo(const ReplaceCase &row, std::ostream *out) {
    auto shown = [](const char *text) { return text == nullptr ? std::string("null") : '"' + std::string(text) + '"'; };
    *out << shown(row.cname) << ", " << shown(row.oldCell) << ' ' << shown(row.oldView) << " -> "
         << shown(row.newCell) << ' ' << shown(row.newView);
}

class ReplaceCellView : public testing::TestWithParam<ReplaceCase> {};

// dsReplaceCellView returns nothing to check here, so the buffer's text is the only result.
TEST_P(ReplaceCellView, WritesTheRewrittenCname) {
    const ReplaceCase &row = GetParam();
    SentinelBuffer out;
    dsReplaceCellView(row.cname, row.oldCell, row.oldView, row.newCell, row.newView, out.data());
    EXPECT_EQ(out.text(), row.expected);
}

// Tracing the first row: only level 1 carries mid(sym), so its binding becomes mid3(sch3), and
// I2(3) is printed unchanged. In the second row the match is on level 0 instead. Matching looks at
// cell and view only, compares them exactly, and rewrites the first level that matches and no
// others.
INSTANTIATE_TEST_SUITE_P(
    Rows, ReplaceCellView,
    testing::Values(
        ReplaceCase{T, "mid", "sym", "mid3", "sch3", "@work.top(sch):I1@cells.mid3(sch3):I2(3)"},
        ReplaceCase{T, "top", "sch", "top2", "sch2", "@work.top2(sch2):I1@cells.mid(sym):I2(3)"},
        // Both names must match, in their case.
        ReplaceCase{T, "mid", "sch", "a", "b", T},
        ReplaceCase{T, "MID", "sym", "a", "b", T},
        ReplaceCase{T, "mid", "SYM", "a", "b", T},
        ReplaceCase{T, "mid ", "sym", "a", "b", T},
        ReplaceCase{"@w.top(sch):I1@c.mid(v1):I2@c.other(sym):I3", "mid", "sym", "x", "y",
                    "@w.top(sch):I1@c.mid(v1):I2@c.other(sym):I3"},
        // The first match only, level 0 included.
        ReplaceCase{"@work.top(sch):I1@cells.mid(sym):I2@cells.mid(sym):I3", "mid", "sym", "x", "y",
                    "@work.top(sch):I1@cells.x(y):I2@cells.mid(sym):I3"},
        ReplaceCase{"@work.mid(sym):I1@cells.mid(sym):I2", "mid", "sym", "x", "y",
                    "@work.x(y):I1@cells.mid(sym):I2"},
        // A level without binding is passed over.
        ReplaceCase{"@work.top(sch):I1:I2@cells.mid(sym):I3", "mid", "sym", "x", "y",
                    "@work.top(sch):I1:I2@cells.x(y):I3"},
        // The last level is neither changed nor printed with its binding.
        ReplaceCase{"@work.top(sch):I1@cells.leaf(sym)", "leaf", "sym", "x", "y", "@work.top(sch):I1"},
        ReplaceCase{"@work.top(sch):I1", "top", "sch", "x", "y", "@work.x(y):I1"},
        ReplaceCase{"@work.top(sch)", "top", "sch", "x", "y", "@work.top(sch)"},
        // The library plays no part and stays.
        ReplaceCase{"@work.top(sch):I1@other.mid(sym):I2", "mid", "sym", "x", "y", "@work.top(sch):I1@other.x(y):I2"},
        // Numbers are matched by the decimal text the parse stored.
        ReplaceCase{"@work.top(sch):I1@cells.007(01):I2", "7", "1", "x", "y", "@work.top(sch):I1@cells.x(y):I2"},
        ReplaceCase{"@work.top(sch):I1@cells.007(01):I2", "007", "01", "x", "y", "@work.top(sch):I1@cells.7(1):I2"},
        // New names are written as given.
        ReplaceCase{T, "mid", "sym", "", "", "@work.top(sch):I1@cells.():I2(3)"},
        ReplaceCase{T, "mid", "sym", "a.b", "(c)", "@work.top(sch):I1@cells.a.b((c)):I2(3)"},
        ReplaceCase{T, "mid", "sym", "mid", "sym", T},
        // A null old or new name replaces nothing, and the cname is still
        // printed.
        ReplaceCase{T, nullptr, "sym", "x", "y", T},
        ReplaceCase{T, "mid", nullptr, "x", "y", T},
        ReplaceCase{T, "mid", "sym", nullptr, "y", T},
        ReplaceCase{T, "mid", "sym", "x", nullptr, T}));

// Each of these texts leaves the buffer exactly as it was, not even holding an empty string: null,
// empty, a trailing colon, an index above the largest 32-bit signed value, and a text without the
// leading @.
TEST(ReplaceCellView, NoTextLeavesTheBufferUntouched) {
    const char *cnames[] = {nullptr, "", "@work.top(sch):", "@work.top(sch):I1(99999999999)", "work.top(sch):I1"};
    for (const char *cname : cnames) {
        SCOPED_TRACE(cname == nullptr ? "null cname" : cname);
        SentinelBuffer out;
        // The old and new names don't matter here, because none of these texts gets as far as
        // matching.
        dsReplaceCellView(cname, "top", "sch", "x", "y", out.data());
        EXPECT_TRUE(out.untouched()) << out.text();
    }
}

// With the chips switch on, a binding whose view is chips is dropped from the print, except on
// level 0. Row 1 rewrites mid(sym) to x(chips), so I1 prints without a binding. Row 2 matches
// pad(chips) by its name and gives it the view sch, so it prints. Row 3 leaves pad(chips) alone,
// and it vanishes while level 0 is still rewritten. Row 4 keeps the chips view on level 0.
TEST_F(ChipsSwitch, ReplaceCellViewObeysIt) {
    dsIgnoreChipsBinding(1);
    const ReplaceCase rows[] = {
        {T, "mid", "sym", "x", "chips", "@work.top(sch):I1:I2(3)"},
        {"@work.top(sch):I1(4)@cells.pad(chips):I2", "pad", "chips", "pad", "sch",
         "@work.top(sch):I1(4)@cells.pad(sch):I2"},
        {"@work.top(sch):I1(4)@cells.pad(chips):I2", "top", "sch", "x", "y", "@work.x(y):I1(4):I2"},
        {"@work.top(sch):I1", "top", "sch", "x", "chips", "@work.x(chips):I1"},
    };
    for (const ReplaceCase &row : rows) {
        // PrintToString picks up the PrintTo overload above, so each failure names its row.
        SCOPED_TRACE(testing::PrintToString(row));
        SentinelBuffer out;
        dsReplaceCellView(row.cname, row.oldCell, row.oldView, row.newCell, row.newView, out.data());
        EXPECT_EQ(out.text(), row.expected);
    }
}

// Expected output: 12 + 10000 + 6 + 10000 + 4 + 10000 = 40022 characters plus the NUL. That fits
// the 50000-byte buffer even though the input also carries a view of 10000 characters.
TEST(ReplaceCellView, TenThousandCharacterNames) {
    const std::string oldCell(10000, 'c'), view(10000, 'v'), newCell(10000, 'n'), ident(10000, 'i');
    const std::string cname = "@w.top(sch):" + ident + "(2)@l." + oldCell + "(" + view + "):" + ident;
    SentinelBuffer out(50000);
    dsReplaceCellView(cname.c_str(), oldCell.c_str(), view.c_str(), newCell.c_str(), "w", out.data());
    EXPECT_EQ(out.text(), "@w.top(sch):" + ident + "(2)@l." + newCell + "(w):" + ident);
}

// ---- dsGetUpdatedCPath ----

struct Registration {
    // These are the four arguments dsRegisterCell takes, in the same order.
    const char *cellName;
    const char *newLib;
    const char *newCell;
    const char *newView;
};

// dsGetUpdatedCPath, checking that rename mode is over when it returns.
int updatedPath(const char *cname, SentinelBuffer &out) {
    // Every call is checked, whatever it returns, so a path that leaves rename mode on fails the
    // test that hit it.
    int result = dsGetUpdatedCPath(cname, out.data());
    EXPECT_FALSE(norvane::renameMode.active) << "rename mode left on";
    return result;
}

// The registrations are made just before the call, and they stay in force for every later row and
// test.
struct UpdateCase {
    std::vector<Registration> registrations;
    const char *cname;
    const char *expected;
};

// Only the cname is printed, and no row has a null one.
void PrintTo(const UpdateCase &row, std::ostream *out) { *out << '"' << row.cname << '"'; }

class UpdatedPath : public testing::TestWithParam<UpdateCase> {};

TEST_P(UpdatedPath, WritesTheRenamedCname) {
    const UpdateCase &row = GetParam();
    // A cell may be registered again by another row. Each row uses its own names, so the order of
    // rows does not change any result.
    for (const Registration &r : row.registrations) dsRegisterCell(r.cellName, r.newLib, r.newCell, r.newView);
    SentinelBuffer out;
    EXPECT_EQ(updatedPath(row.cname, out), 1);
    EXPECT_EQ(out.text(), row.expected);
}

// UpSameMid maps to itself, so lib, cell and view are all taken from its entry. UpDiffMid maps to
// the unregistered UpDiffMid2, so the view sym stays. In the chain row, UpChainMid gives newlib
// and UpChainB, and UpChainB's own entry gives view3, but its new cell UpChainE is not applied.
// Case differs in the UpCaseMid row, so nothing matches there.
INSTANTIATE_TEST_SUITE_P(
    Rows, UpdatedPath,
    testing::Values(
        UpdateCase{{}, "@work.UpNoneTop(sch):I1@cells.UpNoneMid(sym):I2(3)",
                   "@work.UpNoneTop(sch):I1@cells.UpNoneMid(sym):I2(3)"},
        // New cell equal to the registered name: library, cell and view.
        UpdateCase{{{"UpSameMid", "newlib", "UpSameMid", "sym2"}},
                   "@work.UpSameTop(sch):I1@cells.UpSameMid(sym):I2(3)",
                   "@work.UpSameTop(sch):I1@newlib.UpSameMid(sym2):I2(3)"},
        // A new cell that is not registered: the view stays.
        UpdateCase{{{"UpDiffMid", "newlib", "UpDiffMid2", "sym2"}},
                   "@work.UpDiffTop(sch):I1@cells.UpDiffMid(sym):I2(3)",
                   "@work.UpDiffTop(sch):I1@newlib.UpDiffMid2(sym):I2(3)"},
        UpdateCase{{{"UpTopTop", "lib9", "UpTopTop", "view9"}},
                   "@work.UpTopTop(sch):I1@cells.UpTopMid(sym):I2(3)",
                   "@lib9.UpTopTop(view9):I1@cells.UpTopMid(sym):I2(3)"},
        // A registered new cell gives its own view, and no further rename.
        UpdateCase{{{"UpChainMid", "newlib", "UpChainB", "sym2"}, {"UpChainB", "lib3", "UpChainE", "view3"}},
                   "@work.UpChainTop(sch):I1@cells.UpChainMid(sym):I2(3)",
                   "@work.UpChainTop(sch):I1@newlib.UpChainB(view3):I2(3)"},
        // Every level with a registered cell, unlike dsReplaceCellView.
        UpdateCase{{{"UpEvery", "nl", "UpEveryNew", "nv"}},
                   "@work.UpEvery(sch):I1@cells.UpEvery(sym):I2(0)@x.UpEvery(v):I3",
                   "@nl.UpEveryNew(sch):I1@nl.UpEveryNew(sym):I2(0)@nl.UpEveryNew(v):I3"},
        UpdateCase{{{"UpCaseMid", "newlib", "UpCaseMid", "sym2"}},
                   "@work.top(sch):I1@cells.upcasemid(sym):I2@cells.UPCASEMID(sym):I3",
                   "@work.top(sch):I1@cells.upcasemid(sym):I2@cells.UPCASEMID(sym):I3"},
        // The last level's binding is replaced but never printed.
        UpdateCase{{{"UpLeaf", "newlib", "UpLeaf", "sym2"}},
                   "@work.top(sch):I1@cells.mid(sym):I2@cells.UpLeaf(sym)",
                   "@work.top(sch):I1@cells.mid(sym):I2"},
        // A text with the top binding only is written as that binding.
        UpdateCase{{{"UpOnlyTop", "lib9", "UpOnlyTop", "view9"}}, "@work.UpOnlyTop(sch)", "@lib9.UpOnlyTop(view9)"},
        UpdateCase{{}, "@work.UpOnlyNone(sch)", "@work.UpOnlyNone(sch)"}));

// A null cname still returns 1, unlike a text that fails to parse, and it writes nothing.
TEST(UpdatedPath, NullCnameLeavesTheBufferUntouched) {
    SentinelBuffer out;
    EXPECT_EQ(updatedPath(nullptr, out), 1);
    EXPECT_TRUE(out.untouched()) << out.text();
}

// A failed rewrite ends rename mode too: a later plain parse keeps the
// registered cell as written.
TEST(UpdatedPath, TextThatDoesNotParse) {
    // After each failed call, a plain parse (second argument 0) must still report the registered
    // cell as work/UpFail/sch and not as UpFailNew.
    dsRegisterCell("UpFail", "newlib", "UpFailNew", "newview");
    // Every one of these fails: empty, a trailing colon, an index after the last binding, an index
    // one past the largest 32-bit signed value, and a binding without a view.
    const char *cnames[] = {"", "@work.UpFail(sch):", "@work.UpFail(sch):I1@cells.UpFail(sym)(1)",
                            "@work.UpFail(sch):I1(2147483648)", "@work.UpFail"};
    for (const char *cname : cnames) {
        SCOPED_TRACE(cname);
        SentinelBuffer out;
        EXPECT_EQ(updatedPath(cname, out), 0);
        EXPECT_TRUE(out.untouched()) << out.text();

        ParseState *state = dsStartParseCname("@work.UpFail(sch)", 0);
        ASSERT_NE(state, nullptr);
        EXPECT_STREQ(dsCnameLib(state, 0), "work");
        EXPECT_STREQ(dsCnameCell(state, 0), "UpFail");
        EXPECT_STREQ(dsCnameView(state, 0), "sch");
        // Each state from dsStartParseCname is handed back here before the next loop pass.
        dsStopParseCname(state);
    }
}

// Rename mode is cleared on the way out, not set back to what it was.
TEST(UpdatedPath, RenameModeIsClearAfterwardsWhateverItWasBefore) {
    // Before each call the flag is forced on, for each of the three outcomes (1, 0, and null
    // giving 1). updatedPath then checks that it is off again.
    SentinelBuffer out;
    norvane::renameMode.active = true;
    EXPECT_EQ(updatedPath("@work.top(sch):I1", out), 1);
    norvane::renameMode.active = true;
    EXPECT_EQ(updatedPath("@work.top(sch):", out), 0);
    norvane::renameMode.active = true;
    EXPECT_EQ(updatedPath(nullptr, out), 1);
    // Reset so that later tests start with rename mode off, whatever happened above.
    norvane::renameMode.active = false;
}

TEST_F(ChipsSwitch, UpdatedPathObeysIt) {
    dsRegisterCell("UpToChips", "nl", "UpToChips", "chips");
    dsRegisterCell("UpFromChips", "nl", "UpFromChips", "sym");
    const char *toChips = "@work.top(sch):I1(4)@cells.UpToChips(sym):I2";
    const char *fromChips = "@work.top(sch):I1@cells.UpFromChips(chips):I2";
    const char *topChips = "@work.UpToChips(sch):I1";
    SentinelBuffer out;
    // With the switch off, the renamed binding prints with its chips view.
    ASSERT_EQ(updatedPath(toChips, out), 1);
    EXPECT_EQ(out.text(), "@work.top(sch):I1(4)@nl.UpToChips(chips):I2");

    // With the switch on, a binding renamed to the chips view disappears below level 0. One
    // renamed away from chips prints. Level 0 prints its chips view.
    dsIgnoreChipsBinding(1);
    ASSERT_EQ(updatedPath(toChips, out), 1);
    EXPECT_EQ(out.text(), "@work.top(sch):I1(4):I2");
    ASSERT_EQ(updatedPath(fromChips, out), 1);
    EXPECT_EQ(out.text(), "@work.top(sch):I1@nl.UpFromChips(sym):I2");
    ASSERT_EQ(updatedPath(topChips, out), 1);
    EXPECT_EQ(out.text(), "@nl.UpToChips(chips):I1");
}

// The "UpLong" prefix keeps this registration apart from all others. The new cell is unregistered,
// so the view y stays. Output: 12 + 10000 + 1 + 10000 + 1 + 10000 + 4 + 10000 = 40028 characters,
// inside the 80000-byte buffer.
TEST(UpdatedPath, TenThousandCharacterNames) {
    std::string cell(10000, 'c'), lib(10000, 'l'), newCell(10000, 'n'), view(10000, 'v'), ident(10000, 'i');
    cell.replace(0, 6, "UpLong");
    dsRegisterCell(cell.c_str(), lib.c_str(), newCell.c_str(), view.c_str());
    const std::string cname = "@w.top(sch):" + ident + "@x." + cell + "(y):" + ident;
    SentinelBuffer out(80000);
    ASSERT_EQ(updatedPath(cname.c_str(), out), 1);
    EXPECT_EQ(out.text(), "@w.top(sch):" + ident + "@" + lib + "." + newCell + "(y):" + ident);
}

}  // namespace
