// The parse state: building and release, the level queries and the
// internal level operations. Host resolution has resolve_test.cpp.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "norvane.h"
#include "state/parse_state.h"
#include "test_support.h"

namespace {

using namespace norvane;

using norvane_test::cellSetOf;
using norvane_test::expectConsistent;
using norvane_test::expectQueried;
using norvane_test::Fields;
using norvane_test::parse;
using norvane_test::shown;
using norvane_test::StatePtr;

// Fills a 4096-byte buffer with '#' and returns the text up to its NUL, or "(not printed)" when
// dsGetCname reports a nonzero result.
std::string printed(ParseState *state) {
    std::vector<char> buffer(4096, '#');
    if (dsGetCname(state, buffer.data()) != 0) return "(not printed)";
    return buffer.data();
}

// Three levels: level 0 is bound to work.top(sch), level 1 is I1 bound to cells.mid(sym), and
// level 2 is I2 with index 3 and no binding of its own.
const char *const kS = "@work.top(sch):I1@cells.mid(sym):I2(3)";

// ---- building and release ----

struct NullNameCase {
    const char *lib;
    const char *cell;
    const char *view;
};

TEST(StateBuilding, CreateStateRefusesAnyNullName) {
    // Each case leaves at least one of the three names null, and each must yield no state at all.
    const NullNameCase cases[] = {
        {nullptr, "top", "sch"}, {"lib", nullptr, "sch"}, {"lib", "top", nullptr}, {nullptr, nullptr, nullptr}};
    for (const NullNameCase &c : cases) {
        SCOPED_TRACE(shown(c.lib) + " " + shown(c.cell) + " " + shown(c.view));
        EXPECT_EQ(dsCreateState(c.lib, c.cell, c.view), nullptr);
    }
}

// After creation the caller's arrays are overwritten, yet the queries still return the first
// names, so the state reads from storage of its own. Level 0 starts with a null identifier and
// index -1.
TEST(StateBuilding, CreateStateHoldsCopiesOfTheTopBinding) {
    char lib[] = "lib", cell[] = "top", view[] = "schematic";
    StatePtr state(dsCreateState(lib, cell, view));
    ASSERT_NE(state, nullptr);
    // Each replacement is exactly as long as the text it overwrites, so strcpy stays inside each
    // array; "ZZZZZZZZZ" has the nine letters of "schematic".
    std::strcpy(lib, "XXX");
    std::strcpy(cell, "YYY");
    std::strcpy(view, "ZZZZZZZZZ");

    EXPECT_EQ(dsCnameDepth(state.get()), 0);
    expectQueried(state.get(), 0, {"lib", "top", "schematic", nullptr, -1});
    EXPECT_EQ(state->resolveThroughHost, 0);
    expectConsistent(*state);

    // Fields 0 carries its binding as a parsed one does: the sub-design path
    // from level 0 starts with it rather than with ":".
    dsCnameAddNode(state.get(), nullptr, nullptr, nullptr, "I1", -1);
    // The 64 bytes start as '#', so a result without its NUL would run into the filler.
    std::vector<char> buffer(64, '#');
    ASSERT_EQ(dsGetSubDesign(state.get(), 0, buffer.data()), 0);
    EXPECT_STREQ(buffer.data(), "@lib.top(schematic):I1");
}

// added: the call appends a level. bound: the level keeps lib, cell and view. The table shows that
// a binding is kept only when all three names are non-null. Empty names still count as given.
struct AddNodeCase {
    const char *name;
    const char *lib;
    const char *cell;
    const char *view;
    const char *ident;
    int index;
    bool added;
    bool bound;
    // dsGetCname once a further level "leaf" is added below: a level between
    // others is printed with its binding exactly when it carries one.
    const char *cname;
};

// A null identifier adds no level, even with a full binding. An index is printed in parentheses
// unless it is -1, so 0, -2, INT_MIN and INT_MAX all appear. A partial binding is dropped as a
// whole.
const AddNodeCase kAddNodeCases[] = {
    {"Binding", "cells", "mid", "sym", "I1", -1, true, true, "@work.top(sch):I1@cells.mid(sym):leaf"},
    {"NoBinding", nullptr, nullptr, nullptr, "I1", -1, true, false, "@work.top(sch):I1:leaf"},
    {"NullLib", nullptr, "mid", "sym", "I1", -1, true, false, "@work.top(sch):I1:leaf"},
    {"NullCell", "cells", nullptr, "sym", "I1", -1, true, false, "@work.top(sch):I1:leaf"},
    {"NullView", "cells", "mid", nullptr, "I1", -1, true, false, "@work.top(sch):I1:leaf"},
    {"EmptyNames", "", "", "", "", -1, true, true, "@work.top(sch):@.():leaf"},
    {"NullIdentWithBinding", "cells", "mid", "sym", nullptr, 3, false, false, "@work.top(sch):leaf"},
    {"NullIdentAlone", nullptr, nullptr, nullptr, nullptr, -1, false, false, "@work.top(sch):leaf"},
    {"Index3", nullptr, nullptr, nullptr, "I1", 3, true, false, "@work.top(sch):I1(3):leaf"},
    {"Index0", nullptr, nullptr, nullptr, "I1", 0, true, false, "@work.top(sch):I1(0):leaf"},
    {"IndexMinus2", nullptr, nullptr, nullptr, "I1", -2, true, false, "@work.top(sch):I1(-2):leaf"},
    {"IndexMinus5WithBinding", "cells", "mid", "sym", "I1", -5, true, true,
     "@work.top(sch):I1(-5)@cells.mid(sym):leaf"},
    {"IndexMin", nullptr, nullptr, nullptr, "I1", INT_MIN, true, false, "@work.top(sch):I1(-2147483648):leaf"},
    {"IndexMax", nullptr, nullptr, nullptr, "I1", INT_MAX, true, false, "@work.top(sch):I1(2147483647):leaf"},
};

class AddNode : public testing::TestWithParam<AddNodeCase> {};

// A second level "leaf" is added after the case's level, so that level is printed between others,
// where it shows its binding only when it keeps one.
TEST_P(AddNode, AppendsOneLevelOrNone) {
    const AddNodeCase &c = GetParam();
    StatePtr state(dsCreateState("work", "top", "sch"));
    ASSERT_NE(state, nullptr);
    dsCnameAddNode(state.get(), c.lib, c.cell, c.view, c.ident, c.index);

    // Depth 1 means the case's level was appended below the top. Depth 0 means the call changed
    // nothing.
    ASSERT_EQ(dsCnameDepth(state.get()), c.added ? 1 : 0);
    expectConsistent(*state);
    expectQueried(state.get(), 0, {"work", "top", "sch", nullptr, -1});
    if (c.added) {
        if (c.bound) {
            expectQueried(state.get(), 1, {c.lib, c.cell, c.view, c.ident, c.index});
        } else {
            expectQueried(state.get(), 1, {nullptr, nullptr, nullptr, c.ident, c.index});
        }
        // Level 0 is always marked, since dsCreateState gives it a full binding; level 1 is marked
        // exactly when the case's binding was kept.
        EXPECT_EQ(cellSetOf(*state), (std::vector<bool>{true, c.bound}));
    }

    dsCnameAddNode(state.get(), nullptr, nullptr, nullptr, "leaf", -1);
    EXPECT_EQ(printed(state.get()), c.cname);
}

// The case name becomes the test name's suffix, so each name in kAddNodeCases must be unique and a
// valid identifier.
INSTANTIATE_TEST_SUITE_P(StateBuilding, AddNode, testing::ValuesIn(kAddNodeCases),
                         [](const testing::TestParamInfo<AddNodeCase> &caseInfo) { return caseInfo.param.name; });

TEST(StateBuilding, AddNodeCopiesTheCallersTexts) {
    StatePtr state(dsCreateState("work", "top", "sch"));
    char lib[] = "cells", cell[] = "mid", view[] = "sym", ident[] = "I1";
    dsCnameAddNode(state.get(), lib, cell, view, ident, 7);
    // Each text is overwritten over its own length only, which keeps its NUL, so the query below
    // can only pass if the state made copies.
    for (char *text : {lib, cell, view, ident}) std::memset(text, '?', std::strlen(text));
    expectQueried(state.get(), 1, {"cells", "mid", "sym", "I1", 7});
}

// Added levels go below the parsed ones, and dsGetCname prints both kinds in one chain.
TEST(StateBuilding, AddNodeAfterAParseAppendsBelow) {
    StatePtr state = parse("@lib.top(sch):I1(2)");
    ASSERT_NE(state, nullptr);
    dsCnameAddNode(state.get(), "cells", "mid", "sym", "I2", -1);
    dsCnameAddNode(state.get(), nullptr, nullptr, nullptr, "I3", 0);

    ASSERT_EQ(dsCnameDepth(state.get()), 3);
    expectConsistent(*state);
    expectQueried(state.get(), 0, {"lib", "top", "sch", nullptr, -1});
    expectQueried(state.get(), 1, {nullptr, nullptr, nullptr, "I1", 2});
    expectQueried(state.get(), 2, {"cells", "mid", "sym", "I2", -1});
    expectQueried(state.get(), 3, {nullptr, nullptr, nullptr, "I3", 0});
    EXPECT_EQ(printed(state.get()), "@lib.top(sch):I1(2):I2@cells.mid(sym):I3(0)");
}

TEST(StateBuilding, AddNodeFillsAStateStartedWithoutText) {
    // Any nonzero resolve argument, including -1 and 2, is stored as 1 in resolveThroughHost.
    for (int resolve : {0, 1, 2, -1}) {
        SCOPED_TRACE("resolve " + std::to_string(resolve));
        StatePtr state = parse(nullptr, resolve);
        ASSERT_NE(state, nullptr);
        // With no text the state has no level at all, so its depth is -1 rather than 0.
        EXPECT_EQ(dsCnameDepth(state.get()), -1);
        EXPECT_EQ(state->resolveThroughHost, resolve != 0 ? 1 : 0);
        expectConsistent(*state);

        // The first level added is level 0, identifier and all.
        dsCnameAddNode(state.get(), "work", "top", "sch", "T", 4);
        dsCnameAddNode(state.get(), nullptr, nullptr, nullptr, "I1", -1);
        ASSERT_EQ(dsCnameDepth(state.get()), 1);
        expectConsistent(*state);
        expectQueried(state.get(), 0, {"work", "top", "sch", "T", 4});
        expectQueried(state.get(), 1, {nullptr, nullptr, nullptr, "I1", -1});
        EXPECT_EQ(printed(state.get()), "@work.top(sch):I1");
    }
}

// Each entry point takes a null state as a no-op, and the depth of a null state is -1, the same as
// a state with no levels.
TEST(StateBuilding, NullStatesAreIgnored) {
    dsCnameAddNode(nullptr, "cells", "mid", "sym", "I1", 3);
    dsStopParseCname(nullptr);
    dsUpdateIdent(nullptr, 0, "J");
    EXPECT_EQ(dsCnameDepth(nullptr), -1);
}

TEST(StateBuilding, RegisteredCellsAreStoredAsGiven) {
    // Outside a rewrite the registry plays no part in building.
    dsRegisterCell("top", "newlib", "newtop", "newview");
    dsRegisterCell("mid", "newlib", "newmid", "newview");
    StatePtr state(dsCreateState("work", "top", "sch"));
    dsCnameAddNode(state.get(), "cells", "mid", "sym", "I1", -1);
    expectQueried(state.get(), 0, {"work", "top", "sch", nullptr, -1});
    expectQueried(state.get(), 1, {"cells", "mid", "sym", "I1", -1});
}

// ---- level queries ----

struct QueryCase {
    // May name a level that does not exist, to check what the queries return out of range.
    int level;
    Fields fields;
};

// S = @work.top(sch):I1@cells.mid(sym):I2(3), and levels that do not exist.
const QueryCase kQueriesOfS[] = {
    {0, {"work", "top", "sch", nullptr, -1}},
    {1, {"cells", "mid", "sym", "I1", -1}},
    {2, {nullptr, nullptr, nullptr, "I2", 3}},
    {3, {nullptr, nullptr, nullptr, nullptr, -1}},
    {-1, {nullptr, nullptr, nullptr, nullptr, -1}},
    {INT_MIN, {nullptr, nullptr, nullptr, nullptr, -1}},
    {INT_MAX, {nullptr, nullptr, nullptr, nullptr, -1}},
};

TEST(LevelQueries, EveryFieldOfEveryLevel) {
    StatePtr state = parse(kS);
    ASSERT_NE(state, nullptr);
    EXPECT_EQ(dsCnameDepth(state.get()), 2);
    for (const QueryCase &c : kQueriesOfS) expectQueried(state.get(), c.level, c.fields);
}

TEST(LevelQueries, DepthCountsTheLevels) {
    // A top binding alone has depth 0, and the state parsed from no text has depth -1.
    StatePtr top = parse("@work.top(sch)");
    StatePtr none = parse(nullptr);
    EXPECT_EQ(dsCnameDepth(top.get()), 0);
    EXPECT_EQ(dsCnameDepth(none.get()), -1);
}


// ---- dsUpdateIdent ----

struct UpdateCase {
    int level;
    const char *newIdent;
    // The identifier that dsCnameIdent should return for levels 0, 1 and 2 after the update.
    const char *idents[3];
    const char *cname;
};

// An out-of-range level or a null identifier leaves the state as parsed. An empty identifier is
// accepted and prints as nothing before the binding.
const UpdateCase kUpdates[] = {
    {2, "J", {nullptr, "I1", "J"}, "@work.top(sch):I1@cells.mid(sym):J(3)"},
    {1, "a longer identifier", {nullptr, "a longer identifier", "I2"},
     "@work.top(sch):a longer identifier@cells.mid(sym):I2(3)"},
    {1, "", {nullptr, "", "I2"}, "@work.top(sch):@cells.mid(sym):I2(3)"},
    // Fields 0 takes an identifier that only dsCnameIdent shows.
    {0, "T", {"T", "I1", "I2"}, kS},
    {3, "J", {nullptr, "I1", "I2"}, kS},
    {-1, "J", {nullptr, "I1", "I2"}, kS},
    {INT_MIN, "J", {nullptr, "I1", "I2"}, kS},
    {INT_MAX, "J", {nullptr, "I1", "I2"}, kS},
    {2, nullptr, {nullptr, "I1", "I2"}, kS},
};

TEST(UpdateIdent, ReplacesTheIdentifierOfExistingLevelsOnly) {
    for (const UpdateCase &c : kUpdates) {
        SCOPED_TRACE("level " + std::to_string(c.level) + " " + shown(c.newIdent));
        StatePtr state = parse(kS);
        ASSERT_NE(state, nullptr);
        // The new text is held in a string so that it can be overwritten after the call; a null
        // case is still passed as null.
        std::string newIdent = c.newIdent == nullptr ? "" : c.newIdent;
        dsUpdateIdent(state.get(), c.level, c.newIdent == nullptr ? nullptr : &newIdent[0]);
        newIdent.assign(newIdent.size(), '?');  // the call kept no pointer to it

        EXPECT_EQ(dsCnameDepth(state.get()), 2);
        for (int level = 0; level < 3; ++level) {
            EXPECT_EQ(shown(dsCnameIdent(state.get(), level)), shown(c.idents[level])) << "level " << level;
        }
        // The update changes only the identifier, so level 2 keeps its index 3.
        EXPECT_EQ(dsCnameIndex(state.get(), 2), 3);
        EXPECT_EQ(printed(state.get()), c.cname);
    }
}

TEST(UpdateIdent, AcceptsTheTextItReplaces) {
    // Under the sanitizers this proves the old text is read before release.
    StatePtr state = parse(kS);
    // Level 0 first gets an identifier, because the loop below builds a std::string from each
    // level's identifier, which must not be null.
    dsUpdateIdent(state.get(), 0, "T");
    for (int level = 0; level < 3; ++level) {
        std::string before = dsCnameIdent(state.get(), level);
        // The pointer passed in is the one the state itself holds for that level.
        dsUpdateIdent(state.get(), level, dsCnameIdent(state.get(), level));
        EXPECT_EQ(shown(dsCnameIdent(state.get(), level)), shown(before.c_str())) << "level " << level;
    }
    EXPECT_EQ(printed(state.get()), kS);
}


// ---- the internal level operations ----

struct OwnedState {
    // Holds a state made by the internal createState and hands it to releaseState when the test
    // ends, without going through the exported entry points. The tests below start from its empty
    // state at depth -1.
    ParseState *state = createState(false);
    ~OwnedState() { releaseState(state); }
};

TEST(LevelOperations, BeginLevelAppendsAnEmptyLevel) {
    OwnedState owned;
    ParseState &state = *owned.state;
    EXPECT_EQ(state.depth, -1);
    expectConsistent(state);

    // A new level has null names, index -1 and an unset cellSet bit in every sequence.
    ASSERT_TRUE(beginLevel(state));
    EXPECT_EQ(state.depth, 0);
    expectConsistent(state);
    EXPECT_EQ(state.libs.items[0], nullptr);
    EXPECT_EQ(state.cells.items[0], nullptr);
    EXPECT_EQ(state.views.items[0], nullptr);
    EXPECT_EQ(state.idents.items[0], nullptr);
    EXPECT_EQ(state.indices.items[0], -1);
    EXPECT_FALSE(state.cellSet.items[0]);
}

TEST(LevelOperations, SettersFillTheLastLevelOnly) {
    OwnedState owned;
    ParseState &state = *owned.state;
    // Each setter fills only the newest level, so the names set before the second beginLevel stay
    // on level 0.
    ASSERT_TRUE(beginLevel(state));
    ASSERT_TRUE(setLevelLib(state, "work", 4));
    ASSERT_TRUE(setLevelCell(state, "top", 3));
    ASSERT_TRUE(setLevelView(state, "sch", 3));
    ASSERT_TRUE(beginLevel(state));
    ASSERT_TRUE(setLevelIdent(state, "I1", 2));
    // setLevelIndex returns nothing to check, unlike the text setters.
    setLevelIndex(state, 0);

    expectConsistent(state);
    expectQueried(owned.state, 0, {"work", "top", "sch", nullptr, -1});
    expectQueried(owned.state, 1, {nullptr, nullptr, nullptr, "I1", 0});
    // Only setLevelCell marks a level as bound.
    EXPECT_EQ(cellSetOf(state), (std::vector<bool>{true, false}));
}

TEST(LevelOperations, SettersCopyTheGivenBytesOnly) {
    using Setter = bool (*)(ParseState &, const char *, std::size_t);
    // names points to the member sequence that the setter writes, so each setter's result can be
    // read back through one path.
    struct SetterCase {
        Setter set;
        Seq<char *> ParseState::*names;
    };
    const SetterCase setters[] = {{setLevelLib, &ParseState::libs},
                                  {setLevelCell, &ParseState::cells},
                                  {setLevelView, &ParseState::views},
                                  {setLevelIdent, &ParseState::idents}};
    for (const SetterCase &c : setters) {
        OwnedState owned;
        // A slice of a longer text, as the scanner hands names over.
        char text[] = "name:rest";
        ASSERT_TRUE(beginLevel(*owned.state));
        // Only the first four bytes are copied, and the copy gets its own terminator; the ':' and
        // the rest of the text are not included.
        ASSERT_TRUE(c.set(*owned.state, text, 4));
        ASSERT_TRUE(beginLevel(*owned.state));
        // A length of zero stores an empty string, not a null pointer.
        ASSERT_TRUE(c.set(*owned.state, text, 0));
        // Every byte except the final NUL becomes '?', so the stored names can only match if they
        // are copies.
        std::memset(text, '?', sizeof text - 1);
        EXPECT_STREQ((owned.state->*c.names).items[0], "name");
        EXPECT_STREQ((owned.state->*c.names).items[1], "");
        expectConsistent(*owned.state);
    }
}

// 1000 levels force the storage to grow again and again. Cells are set on every third level and
// identifiers on every second, so the sequences hold a mix of set and null entries.
TEST(LevelOperations, SequencesKeepOneLengthWhileTheyGrow) {
    OwnedState owned;
    ParseState &state = *owned.state;
    for (int level = 0; level < 1000; ++level) {
        ASSERT_TRUE(beginLevel(state));
        if (level % 3 == 0) {
            ASSERT_TRUE(setLevelCell(state, "c", 1));
        }
        if (level % 2 == 0) {
            ASSERT_TRUE(setLevelIdent(state, "i", 1));
        }
        ASSERT_EQ(state.depth, level);
        expectConsistent(state);
        // Stops at the first inconsistency instead of repeating it for the remaining levels.
        if (HasFailure()) return;
    }
    // Dropping level 999 leaves depth 998, with all six sequences shrunk together.
    dropLastLevel(state);
    EXPECT_EQ(state.depth, 998);
    expectConsistent(state);
    ASSERT_TRUE(reserveLevels(state, 5000));
    ASSERT_TRUE(beginLevel(state));
    expectConsistent(state);
}

TEST(LevelOperations, GrowingTheRoomKeepsEveryLevelAndTheSequencesTogether) {
    // The six sequences share one block: every growth moves all of them, and
    // no sequence may end up with less room than another.
    OwnedState owned;
    ParseState &state = *owned.state;
    for (int level = 0; level < 100; ++level) {
        ASSERT_TRUE(beginLevel(state));
        std::string ident = "i" + std::to_string(level);
        ASSERT_TRUE(setLevelIdent(state, ident.data(), ident.size()));
        if (level % 3 == 0) {
            ASSERT_TRUE(setLevelLib(state, "l", 1));
            ASSERT_TRUE(setLevelCell(state, "c", 1));
            ASSERT_TRUE(setLevelView(state, "v", 1));
        }
        // Gives negative indices on the first levels: level 0 gets -50, level 7 gets exactly -1
        // (the same as the default) and level 8 gets 6.
        setLevelIndex(state, level * 7 - 50);
        if (level == 40) {
            // A reservation made partway through the fill must keep the 41 levels already stored.
            // Since 100 levels never exceed 1000, the capacity stays at exactly 1000 afterwards.
            ASSERT_TRUE(reserveLevels(state, 1000));
        }
        // Checked after every level, so any single growth that left one sequence with a different
        // capacity is caught where it happens.
        const std::int32_t room = state.libs.capacity;
        for (std::int32_t capacity : {state.cells.capacity, state.views.capacity, state.idents.capacity,
                                      state.indices.capacity, state.cellSet.capacity})
            ASSERT_EQ(capacity, room);
    }
    expectConsistent(state);
    EXPECT_EQ(state.libs.capacity, 1000);
    for (int level = 0; level < 100; ++level) {
        EXPECT_STREQ(state.idents.items[level], ("i" + std::to_string(level)).c_str());
        EXPECT_EQ(state.indices.items[level], level * 7 - 50);
        EXPECT_EQ(state.cellSet.items[level], level % 3 == 0);
        // EXPECT_STREQ treats two null pointers as equal, so the levels without a lib are checked
        // the same way.
        EXPECT_STREQ(state.libs.items[level], level % 3 == 0 ? "l" : nullptr);
        EXPECT_STREQ(state.views.items[level], level % 3 == 0 ? "v" : nullptr);
    }
    // A smaller reservation keeps the room as it is.
    EXPECT_TRUE(reserveLevels(state, 10));
    EXPECT_EQ(state.libs.capacity, 1000);
}

TEST(LevelOperations, ARoomBeyondTheAddressSpaceIsRefused) {
    // On a 64-bit build the byte count does not wrap, so there is nothing to show.
    if (sizeof(std::size_t) > 4) GTEST_SKIP() << "only a 32-bit address space is small enough to prove this";
    // 2^30 + 1 pointers take 2^32 + 4 bytes: a byte count that wraps to 4.
    OwnedState owned;
    ParseState &state = *owned.state;
    // After the refusal, every sequence's capacity must still have a byte count that fits in
    // size_t, and the state must still accept a new level.
    EXPECT_FALSE(reserveLevels(state, (1 << 30) + 1));
    EXPECT_LE(static_cast<std::size_t>(state.libs.capacity), SIZE_MAX / sizeof(char *));
    EXPECT_LE(static_cast<std::size_t>(state.cells.capacity), SIZE_MAX / sizeof(char *));
    EXPECT_LE(static_cast<std::size_t>(state.views.capacity), SIZE_MAX / sizeof(char *));
    EXPECT_LE(static_cast<std::size_t>(state.idents.capacity), SIZE_MAX / sizeof(char *));
    EXPECT_LE(static_cast<std::size_t>(state.indices.capacity), SIZE_MAX / sizeof(std::int32_t));
    ASSERT_TRUE(beginLevel(state));
    expectConsistent(state);
}

TEST(LevelOperations, ClearLevelsEmptiesEverySequence) {
    OwnedState owned;
    ParseState &state = *owned.state;
    // Level 0 has no identifier, and only the even levels have a binding, so clearing must cope
    // with null entries in each name sequence.
    for (int level = 0; level < 10; ++level) {
        ASSERT_TRUE(beginLevel(state));
        if (level % 2 == 0) {
            ASSERT_TRUE(setLevelLib(state, "l", 1));
            ASSERT_TRUE(setLevelCell(state, "c", 1));
            ASSERT_TRUE(setLevelView(state, "v", 1));
        }
        if (level > 0) {
            ASSERT_TRUE(setLevelIdent(state, "i", 1));
        }
    }
    clearLevels(state);
    EXPECT_EQ(state.libs.size, 0);
    EXPECT_EQ(state.cells.size, 0);
    EXPECT_EQ(state.views.size, 0);
    EXPECT_EQ(state.idents.size, 0);
    EXPECT_EQ(state.indices.size, 0);
    EXPECT_EQ(state.cellSet.size, 0);
    // Releasing the cleared state frees nothing twice (the sanitizers check
    // this, and that every name was released once).
}

}  // namespace
