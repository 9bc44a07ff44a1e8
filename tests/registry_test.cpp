// The cell registry: registrations, the new-cell-name query, and rename
// mode in the parse. The registry lives as long as the process and is never
// cleared, so every test registers cell names of its own.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "norvane.h"
#include "registry/cell_registry.h"
#include "state/parse_state.h"
#include "test_support.h"

using namespace std::string_literals;

namespace {

using norvane_test::bound;
using norvane_test::expectLevels;
using norvane_test::Level;
using norvane_test::step;
using norvane_test::top;

// What dsGetNewCellName answers: the result and the text in the buffer.
struct Answer {
    // Value dsGetNewCellName returns: 1 for a registered name, 0 otherwise, as the tests below
    // expect.
    int result;
    // Buffer contents up to the first NUL byte; the '#' fill shows if no terminator was written.
    std::string written;
};

// Lets EXPECT_EQ compare whole answers, and operator<< below prints both parts on failure.
bool operator==(const Answer &a, const Answer &b) { return a.result == b.result && a.written == b.written; }

std::ostream &operator<<(std::ostream &out, const Answer &answer) {
    return out << answer.result << " \"" << answer.written << '"';
}

// The buffer starts full of '#', so a missing terminator shows.
Answer newCellName(const std::string &cellName) {
    // 20000 spare bytes leave room for a new name longer than the query; the 10000-byte names
    // below need at most 10000.
    std::vector<char> buffer(cellName.size() + 20000, '#');
    int result = dsGetNewCellName(cellName.c_str(), buffer.data());
    return {result, std::string(buffer.begin(), std::find(buffer.begin(), buffer.end(), '\0'))};
}

struct Registration {
    const char *cellName;
    const char *newLib;
    const char *newCell;
    const char *newView;
};

// What dsGetUpdatedCPath writes for a cname that parses.
std::string updatedPath(const std::string &cname) {
    // Requires a return of 1 for every cname passed in. The null-registration test shows 1 also
    // comes back when nothing was renamed.
    std::vector<char> buffer(cname.size() + 20000, '#');
    EXPECT_EQ(dsGetUpdatedCPath(cname.c_str(), buffer.data()), 1) << cname;
    return std::string(buffer.begin(), std::find(buffer.begin(), buffer.end(), '\0'));
}

// Registers in order, so a later row for the same name replaces an earlier one.
void registerAll(const std::vector<Registration> &registrations) {
    for (const Registration &r : registrations) dsRegisterCell(r.cellName, r.newLib, r.newCell, r.newView);
}

// ---- dsRegisterCell and dsGetNewCellName ----

TEST(NewCellName, UnregisteredNameIsWrittenBackUnchanged) {
    // An unregistered name returns 0 and is copied through unchanged, tab and byte 0x80 included.
    EXPECT_EQ(newCellName("NcNeverRegistered"), (Answer{0, "NcNeverRegistered"}));
    EXPECT_EQ(newCellName("Nc never registered, with\tblanks\x80"),
              (Answer{0, "Nc never registered, with\tblanks\x80"}));
}

// Only the exact bytes of a registered name find it.
TEST(NewCellName, NamesAreComparedWholeAndByteForByte) {
    // Only "NcCase" returns 1. Other case, a blank at either end, a prefix, a longer name, and the
    // new name "NcCaseNew" itself all return 0, so lookup never runs backwards.
    dsRegisterCell("NcCase", "NcLib2", "NcCaseNew", "NcView2");
    const struct {
        const char *query;
        Answer expected;
    } rows[] = {
        {"NcCase", {1, "NcCaseNew"}}, {"nccase", {0, "nccase"}},     {"NCCASE", {0, "NCCASE"}},
        {"NcCase ", {0, "NcCase "}},  {" NcCase", {0, " NcCase"}},   {"NcCas", {0, "NcCas"}},
        {"NcCaseX", {0, "NcCaseX"}},  {"NcCaseNew", {0, "NcCaseNew"}},
    };
    for (const auto &row : rows) EXPECT_EQ(newCellName(row.query), row.expected) << "query \"" << row.query << '"';
}

TEST(NewCellName, ALaterRegistrationReplacesTheEarlierOne) {
    dsRegisterCell("NcTwice", "NcLibB", "NcTwiceB", "NcViewB");
    dsRegisterCell("NcTwice", "NcLibE", "NcTwiceE", "NcViewE");
    EXPECT_EQ(newCellName("NcTwice"), (Answer{1, "NcTwiceE"}));

    // The very same four texts again still answer, in a lookup and in a
    // rewrite.
    dsRegisterCell("NcTwice", "NcLibE", "NcTwiceE", "NcViewE");
    EXPECT_EQ(newCellName("NcTwice"), (Answer{1, "NcTwiceE"}));
    // Library and cell are replaced, but view v stays because NcTwiceE is not itself registered.
    EXPECT_EQ(updatedPath("@l.NcTwice(v)"), "@NcLibE.NcTwiceE(v)");
}

// An empty new cell still returns 1 with empty text, and the empty name can itself be registered
// and found.
TEST(NewCellName, EmptyNamesAreNamesLikeAnyOther) {
    dsRegisterCell("NcEmptyNew", "NcLib", "", "NcView");
    EXPECT_EQ(newCellName("NcEmptyNew"), (Answer{1, ""}));

    dsRegisterCell("", "NcLib", "NcFromEmpty", "NcView");
    EXPECT_EQ(newCellName(""), (Answer{1, "NcFromEmpty"}));
}

// Input and output share one buffer. The answer may be longer, shorter or unchanged, so the lookup
// must finish before writing.
TEST(NewCellName, OneBufferAsBothArguments) {
    dsRegisterCell("NcSame", "NcLib", "NcSameGrownMuchLonger", "NcView");
    dsRegisterCell("NcSameShrinks", "NcLib", "S", "NcView");

    char buffer[64] = "NcSame";
    EXPECT_EQ(dsGetNewCellName(buffer, buffer), 1);
    EXPECT_STREQ(buffer, "NcSameGrownMuchLonger");

    std::strcpy(buffer, "NcSameShrinks");
    EXPECT_EQ(dsGetNewCellName(buffer, buffer), 1);
    EXPECT_STREQ(buffer, "S");

    std::strcpy(buffer, "NcSameUnregistered");
    EXPECT_EQ(dsGetNewCellName(buffer, buffer), 0);
    EXPECT_STREQ(buffer, "NcSameUnregistered");
}

// A null name returns 0 and leaves the buffer as it was. A null buffer still returns the lookup's
// 1 or 0.
TEST(NewCellName, NullArguments) {
    dsRegisterCell("NcNullOut", "NcLib", "NcNullOutNew", "NcView");
    char buffer[32] = "untouched";
    EXPECT_EQ(dsGetNewCellName(nullptr, buffer), 0);
    EXPECT_STREQ(buffer, "untouched");
    // Without a buffer only the answer remains.
    EXPECT_EQ(dsGetNewCellName("NcNullOut", nullptr), 1);
    EXPECT_EQ(dsGetNewCellName("NcNullOutUnregistered", nullptr), 0);
}

// Each row leaves one argument null, so nothing is registered. The lookup echoes the name with 0,
// and the rewrite returns the cname unchanged. The row with no name has nothing to query.
TEST(RegisterCell, AnyNullArgumentRegistersNothing) {
    const Registration rows[] = {
        {nullptr, "NrLib", "NrNew", "NrView"},
        {"NrNullLib", nullptr, "NrNew", "NrView"},
        {"NrNullCell", "NrLib", nullptr, "NrView"},
        {"NrNullView", "NrLib", "NrNew", nullptr},
    };
    for (const Registration &row : rows) {
        SCOPED_TRACE(row.cellName == nullptr ? "null cell name" : row.cellName);
        dsRegisterCell(row.cellName, row.newLib, row.newCell, row.newView);
        if (row.cellName != nullptr) {
            EXPECT_EQ(newCellName(row.cellName), (Answer{0, row.cellName}));
            const std::string cname = "@l."s + row.cellName + "(v)";
            EXPECT_EQ(updatedPath(cname), cname);
        }
    }
}

// A null argument in a re-registration leaves the earlier one in force.
TEST(RegisterCell, ARefusedReRegistrationKeepsTheEarlierOne) {
    // The second call has a null new cell, so the first registration still answers.
    dsRegisterCell("NrKept", "NrLib", "NrKeptNew", "NrView");
    dsRegisterCell("NrKept", "NrLib", nullptr, "NrView");
    EXPECT_EQ(newCellName("NrKept"), (Answer{1, "NrKeptNew"}));
}

// Registers 3000 names, then overwrites every third one. Names with i % 3 == 0 must return the
// later text, the rest their first, and "NrMany3000" stays unknown. ASSERT stops at the first
// wrong name.
TEST(RegisterCell, ManyNamesEachKeepTheirOwnRegistration) {
    const int count = 3000;
    for (int i = 0; i < count; ++i) {
        std::string n = std::to_string(i);
        dsRegisterCell(("NrMany" + n).c_str(), "NrLib", ("NrManyNew" + n).c_str(), "NrView");
    }
    // Every third name again, after the table has grown several times.
    for (int i = 0; i < count; i += 3) {
        std::string n = std::to_string(i);
        dsRegisterCell(("NrMany" + n).c_str(), "NrLib", ("NrManyAgain" + n).c_str(), "NrView");
    }
    for (int i = 0; i < count; ++i) {
        std::string n = std::to_string(i);
        Answer expected{1, (i % 3 == 0 ? "NrManyAgain" : "NrManyNew") + n};
        ASSERT_EQ(newCellName("NrMany" + n), expected);
    }
    EXPECT_EQ(newCellName("NrMany" + std::to_string(count)).result, 0);
}

// The twin differs only in its byte 0xFF, which becomes 0xFE, and is not found. The long name's
// 9999-byte prefix is not found either, so neither bytes nor length are cut short.
TEST(RegisterCell, NamesOfAnyBytesAndLength) {
    const std::string odd = "Nr \t\x01\x7F\x80\xFF:.@()\\";
    const std::string oddTwin = "Nr \t\x01\x7F\x80\xFE:.@()\\";
    std::string longName(10000, 'n');
    std::string longNew(10000, 'N');
    longName.replace(0, 6, "NrLong");
    dsRegisterCell(odd.c_str(), "NrLib", "NrOddNew", "NrView");
    dsRegisterCell(longName.c_str(), "NrLib", longNew.c_str(), "NrView");
    EXPECT_EQ(newCellName(odd), (Answer{1, "NrOddNew"}));
    EXPECT_EQ(newCellName(oddTwin), (Answer{0, oddTwin}));
    EXPECT_EQ(newCellName(longName), (Answer{1, longNew}));
    EXPECT_EQ(newCellName(longName.substr(0, 9999)).result, 0);
}

// The registry keeps copies: the caller's texts may change at once.
TEST(RegisterCell, KeepsNoPartOfTheArguments) {
    // The caller's strings are overwritten right after registering, and the lookup still returns
    // the original new name.
    std::string cell = "NrCopied", lib = "NrLib", newCell = "NrCopiedNew", view = "NrView";
    dsRegisterCell(cell.c_str(), lib.c_str(), newCell.c_str(), view.c_str());
    cell.assign(cell.size(), 'x');
    newCell.assign(newCell.size(), 'y');
    EXPECT_EQ(newCellName("NrCopied"), (Answer{1, "NrCopiedNew"}));
}

// ---- rename mode ----

// Rename mode for the life of the object, as dsGetUpdatedCPath sets it
// around its parse.
struct RenameMode {
    // Sets and clears the process-wide norvane::renameMode flag on scope exit. Copying is deleted
    // so one object alone ends the mode.
    RenameMode() { norvane::renameMode.active = true; }
    ~RenameMode() { norvane::renameMode.active = false; }
    RenameMode(const RenameMode &) = delete;
    RenameMode &operator=(const RenameMode &) = delete;
};

// Rename mode covers only the parse. The caller owns the state and must release it with
// dsStopParseCname.
ParseState *parseRenamed(const char *text) {
    RenameMode renaming;
    return dsStartParseCname(text, 0);
}

// A label, the registrations made before parsing, the text, and the expected levels built with
// top, bound and step.
struct RenameCase {
    const char *what;
    std::vector<Registration> registrations;
    const char *text;
    std::vector<Level> levels;
};

void PrintTo(const RenameCase &row, std::ostream *out) { *out << row.what; }

class RenamedParse : public testing::TestWithParam<RenameCase> {};

// The registry is never cleared, so each row uses names of its own and rows may run in any order.
TEST_P(RenamedParse, StoresTheRegisteredCells) {
    const RenameCase &row = GetParam();
    registerAll(row.registrations);
    ParseState *state = parseRenamed(row.text);
    ASSERT_NE(state, nullptr);
    expectLevels(*state, row.levels);
    dsStopParseCname(state);
}

// In the chain row, RnChainA becomes RnL2.RnChainB and takes view RnV3 from RnChainB's own
// registration, yet the cell stays RnChainB. Level 1's RnChainB becomes RnL3.RnChainE with parsed
// view w, because RnChainE is not registered. In the numeric row, "004242017" is looked up as
// "4242017", while "0004242018" misses and is stored as 4242018.
INSTANTIATE_TEST_SUITE_P(
    Rows, RenamedParse,
    testing::Values(
        RenameCase{"a registration under its own name replaces library, cell and view, in every library",
                   {{"RnSame", "RnL2", "RnSame", "RnV2"}},
                   "@lib.RnSame(v):i@other.RnSame(w):j",
                   {top("RnL2", "RnSame", "RnV2"), bound("i", -1, "RnL2", "RnSame", "RnV2"), step("j")}},
        RenameCase{"a new cell that is not registered keeps the parsed view",
                   {{"RnDiff", "RnL2", "RnDiffNew", "RnV2"}},
                   "@lib.RnDiff(v):i(3)@x.RnDiff(w)",
                   {top("RnL2", "RnDiffNew", "v"), bound("i", 3, "RnL2", "RnDiffNew", "w")}},
        RenameCase{"a registered new cell gives its view, and the chain is not followed",
                   {{"RnChainA", "RnL2", "RnChainB", "RnV2"}, {"RnChainB", "RnL3", "RnChainE", "RnV3"}},
                   "@lib.RnChainA(v):i@lib.RnChainB(w)",
                   {top("RnL2", "RnChainB", "RnV3"), bound("i", -1, "RnL3", "RnChainE", "w")}},
        RenameCase{"unregistered cells keep what the text gave",
                   {},
                   "@lib.RnNobody(v):i@m.RnNobodyElse(w):j(0)",
                   {top("lib", "RnNobody", "v"), bound("i", -1, "m", "RnNobodyElse", "w"), step("j", 0)}},
        RenameCase{"only the cell is looked up, not library, view or identifier",
                   {{"RnField", "RnL2", "RnFieldNew", "RnV2"}},
                   "@RnField.c(RnField):RnField@RnField.d(RnField)",
                   {top("RnField", "c", "RnField"), bound("RnField", -1, "RnField", "d", "RnField")}},
        RenameCase{"case counts",
                   {{"RnCase", "RnL2", "RnCase", "RnV2"}},
                   "@lib.rncase(v):i@lib.RNCASE(v)",
                   {top("lib", "rncase", "v"), bound("i", -1, "lib", "RNCASE", "v")}},
        RenameCase{"a numeric cell is looked up by its decimal text",
                   {{"4242017", "RnL2", "4242017", "RnV2"}, {"0004242018", "RnL3", "RnNumNew", "RnV3"}},
                   "@lib.004242017(v):i@lib.0004242018(v)",
                   {top("RnL2", "4242017", "RnV2"), bound("i", -1, "lib", "4242018", "v")}},
        RenameCase{"a quoted cell is looked up with its backslashes",
                   {{"\\Rn.Quoted\\", "RnL2", "RnQuotedNew", "RnV2"}, {"Rn.Quoted", "RnL3", "RnWrong", "RnV3"}},
                   "@lib.\\Rn.Quoted\\(v)",
                   {top("RnL2", "RnQuotedNew", "v")}},
        RenameCase{"the latest registration of a name is the one applied",
                   {{"RnLatest", "RnL1", "RnLatest", "RnV1"}, {"RnLatest", "RnL2", "RnLatest", "RnV2"}},
                   "@lib.RnLatest(v)",
                   {top("RnL2", "RnLatest", "RnV2")}},
        RenameCase{"empty new names are stored as given",
                   {{"RnEmpty", "", "RnEmpty", ""}},
                   "@lib.RnEmpty(v):i",
                   {top("", "RnEmpty", ""), step("i")}}));

TEST(RenameMode, OutsideItRegisteredCellsStayAsWritten) {
    // The same registrations that rename in rename mode leave this parse as written.
    registerAll({{"RoSame", "RoL2", "RoSame", "RoV2"}, {"RoDiff", "RoL2", "RoDiffNew", "RoV2"}});
    ParseState *state = dsStartParseCname("@lib.RoSame(v):i@m.RoDiff(w):j", 0);
    ASSERT_NE(state, nullptr);
    expectLevels(*state, {top("lib", "RoSame", "v"), bound("i", -1, "m", "RoDiff", "w"), step("j")});
    dsStopParseCname(state);

    // dsGetNewCellName answers the same whatever the mode.
    EXPECT_EQ(newCellName("RoDiff"), (Answer{1, "RoDiffNew"}));
    RenameMode renaming;
    EXPECT_EQ(newCellName("RoDiff"), (Answer{1, "RoDiffNew"}));
}

// The states of rename mode own their names like any other: changing the
// registry afterwards does not reach into them.
TEST(RenameMode, StatesHoldCopiesOfTheRegisteredNames) {
    // The state is parsed, then the name is registered again. The state keeps RcL2 and RcCopyNew,
    // and keeps view v because RcCopyNew is not registered.
    dsRegisterCell("RcCopy", "RcL2", "RcCopyNew", "RcV2");
    ParseState *state = parseRenamed("@lib.RcCopy(v)");
    ASSERT_NE(state, nullptr);
    dsRegisterCell("RcCopy", "RcL3", "RcCopyOther", "RcV3");
    expectLevels(*state, {top("RcL2", "RcCopyNew", "v")});
    dsStopParseCname(state);
}

}  // namespace
