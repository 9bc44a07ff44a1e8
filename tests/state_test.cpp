// The parse state: building and release, the level queries, host resolution
// and the internal level operations.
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

using norvane_test::shown;
using norvane_test::StatePtr;

StatePtr parse(const char *text, int resolve = 0) {
    return StatePtr(dsStartParseCname(text, resolve));
}

std::string printed(ParseState *state) {
    std::vector<char> buffer(4096, '#');
    if (dsGetCname(state, buffer.data()) != 0) return "(not printed)";
    return buffer.data();
}

// Every field of one level as the queries return it.
struct Level {
    const char *lib;
    const char *cell;
    const char *view;
    const char *ident;
    int index;
};

void expectLevel(ParseState *state, int level, const Level &expected) {
    SCOPED_TRACE("level " + std::to_string(level));
    EXPECT_EQ(shown(dsCnameLib(state, level)), shown(expected.lib));
    EXPECT_EQ(shown(dsCnameCell(state, level)), shown(expected.cell));
    EXPECT_EQ(shown(dsCnameView(state, level)), shown(expected.view));
    EXPECT_EQ(shown(dsCnameIdent(state, level)), shown(expected.ident));
    EXPECT_EQ(dsCnameIndex(state, level), expected.index);
}

// The six sequences have depth + 1 elements each, all within their storage.
void expectConsistent(const ParseState &state) {
    std::int32_t levels = state.depth + 1;
    EXPECT_EQ(state.libs.size, levels);
    EXPECT_EQ(state.cells.size, levels);
    EXPECT_EQ(state.views.size, levels);
    EXPECT_EQ(state.idents.size, levels);
    EXPECT_EQ(state.indices.size, levels);
    EXPECT_EQ(state.cellSet.size, levels);
    EXPECT_LE(state.libs.size, state.libs.capacity);
    EXPECT_LE(state.cells.size, state.cells.capacity);
    EXPECT_LE(state.views.size, state.views.capacity);
    EXPECT_LE(state.idents.size, state.idents.capacity);
    EXPECT_LE(state.indices.size, state.indices.capacity);
    EXPECT_LE(state.cellSet.size, state.cellSet.capacity);
}

std::vector<bool> cellSetOf(const ParseState &state) {
    return std::vector<bool>(state.cellSet.items, state.cellSet.items + state.cellSet.size);
}

const char *const kS = "@work.top(sch):I1@cells.mid(sym):I2(3)";

// ---- the recording host ----

// Leaves the buffer it stands for unwritten.
const char *const kUnwritten = nullptr;
// Fills the buffer with 1024 bytes 'x' and no NUL.
const char kOverfill[] = "<1024 x>";

struct Answer {
    const char *lib;
    const char *cell;
    const char *view;
    int result;
};

struct Call {
    std::string parentCell;
    std::string ident;
    // What the three buffers held when the call began.
    std::string libOnEntry;
    std::string cellOnEntry;
    std::string viewOnEntry;

    bool operator==(const Call &other) const {
        return parentCell == other.parentCell && ident == other.ident && libOnEntry == other.libOnEntry &&
               cellOnEntry == other.cellOnEntry && viewOnEntry == other.viewOnEntry;
    }
};

void PrintTo(const Call &call, std::ostream *out) {
    *out << "{" << call.parentCell << ", " << call.ident << ", entry " << call.libOnEntry << "/"
         << call.cellOnEntry << "/" << call.viewOnEntry << "}";
}

// Call k (from 1) is answered with answers[k - 1]; a call beyond the table
// fails, so a test sees every call it did not expect.
struct RecordingHost {
    static std::vector<Answer> answers;
    static std::vector<Call> calls;

    static std::string onEntry(const char *buffer) {
        return std::string(buffer, std::find(buffer, buffer + 1024, '\0'));
    }

    static void write(char *buffer, const char *text) {
        if (text == kUnwritten) return;
        if (text == kOverfill) {
            std::memset(buffer, 'x', 1024);
            return;
        }
        std::strcpy(buffer, text);
    }

    static int NORVANE_CALLBACK answer(const char *parentCell, const char *ident, char *outLib, char *outCell,
                                       char *outView) {
        calls.push_back({shown(parentCell), shown(ident), onEntry(outLib), onEntry(outCell), onEntry(outView)});
        if (calls.size() > answers.size()) return 1;
        const Answer &given = answers[calls.size() - 1];
        write(outLib, given.lib);
        write(outCell, given.cell);
        write(outView, given.view);
        return given.result;
    }
};

std::vector<Answer> RecordingHost::answers;
std::vector<Call> RecordingHost::calls;

// Where the process-wide callback and chips switch are always put back.
class HostTest : public testing::Test {
protected:
    void SetUp() override {
        RecordingHost::answers.clear();
        RecordingHost::calls.clear();
    }
    void TearDown() override {
        registerLibCellViewCB(nullptr);
        dsIgnoreChipsBinding(0);
    }
    void install(std::vector<Answer> answers) {
        RecordingHost::answers = std::move(answers);
        registerLibCellViewCB(&RecordingHost::answer);
    }
    static const std::vector<Call> &calls() { return RecordingHost::calls; }
};

const Answer kA0 = {"hl0", "htop", "hv0", 0};
const Answer kA1 = {"hl1", "hmid", "hv1", 0};
const Answer kA2 = {"hl2", "hleaf", "hv2", 0};

// ---- building and release ----

struct NullNameCase {
    const char *lib;
    const char *cell;
    const char *view;
};

TEST(StateBuilding, CreateStateRefusesAnyNullName) {
    const NullNameCase cases[] = {
        {nullptr, "top", "sch"}, {"lib", nullptr, "sch"}, {"lib", "top", nullptr}, {nullptr, nullptr, nullptr}};
    for (const NullNameCase &c : cases) {
        SCOPED_TRACE(shown(c.lib) + " " + shown(c.cell) + " " + shown(c.view));
        EXPECT_EQ(dsCreateState(c.lib, c.cell, c.view), nullptr);
    }
}

TEST(StateBuilding, CreateStateHoldsCopiesOfTheTopBinding) {
    char lib[] = "lib", cell[] = "top", view[] = "schematic";
    StatePtr state(dsCreateState(lib, cell, view));
    ASSERT_NE(state, nullptr);
    std::strcpy(lib, "XXX");
    std::strcpy(cell, "YYY");
    std::strcpy(view, "ZZZZZZZZZ");

    EXPECT_EQ(dsCnameDepth(state.get()), 0);
    expectLevel(state.get(), 0, {"lib", "top", "schematic", nullptr, -1});
    EXPECT_EQ(state->resolveThroughHost, 0);
    expectConsistent(*state);

    // Level 0 carries its binding as a parsed one does: the sub-design path
    // from level 0 starts with it rather than with ":".
    dsCnameAddNode(state.get(), nullptr, nullptr, nullptr, "I1", -1);
    std::vector<char> buffer(64, '#');
    ASSERT_EQ(dsGetSubDesign(state.get(), 0, buffer.data()), 0);
    EXPECT_STREQ(buffer.data(), "@lib.top(schematic):I1");
}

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

TEST_P(AddNode, AppendsOneLevelOrNone) {
    const AddNodeCase &c = GetParam();
    StatePtr state(dsCreateState("work", "top", "sch"));
    ASSERT_NE(state, nullptr);
    dsCnameAddNode(state.get(), c.lib, c.cell, c.view, c.ident, c.index);

    ASSERT_EQ(dsCnameDepth(state.get()), c.added ? 1 : 0);
    expectConsistent(*state);
    expectLevel(state.get(), 0, {"work", "top", "sch", nullptr, -1});
    if (c.added) {
        if (c.bound) {
            expectLevel(state.get(), 1, {c.lib, c.cell, c.view, c.ident, c.index});
        } else {
            expectLevel(state.get(), 1, {nullptr, nullptr, nullptr, c.ident, c.index});
        }
        EXPECT_EQ(cellSetOf(*state), (std::vector<bool>{true, c.bound}));
    }

    dsCnameAddNode(state.get(), nullptr, nullptr, nullptr, "leaf", -1);
    EXPECT_EQ(printed(state.get()), c.cname);
}

INSTANTIATE_TEST_SUITE_P(StateBuilding, AddNode, testing::ValuesIn(kAddNodeCases),
                         [](const testing::TestParamInfo<AddNodeCase> &caseInfo) { return caseInfo.param.name; });

TEST(StateBuilding, AddNodeCopiesTheCallersTexts) {
    StatePtr state(dsCreateState("work", "top", "sch"));
    char lib[] = "cells", cell[] = "mid", view[] = "sym", ident[] = "I1";
    dsCnameAddNode(state.get(), lib, cell, view, ident, 7);
    for (char *text : {lib, cell, view, ident}) std::memset(text, '?', std::strlen(text));
    expectLevel(state.get(), 1, {"cells", "mid", "sym", "I1", 7});
}

TEST(StateBuilding, AddNodeAfterAParseAppendsBelow) {
    StatePtr state = parse("@lib.top(sch):I1(2)");
    ASSERT_NE(state, nullptr);
    dsCnameAddNode(state.get(), "cells", "mid", "sym", "I2", -1);
    dsCnameAddNode(state.get(), nullptr, nullptr, nullptr, "I3", 0);

    ASSERT_EQ(dsCnameDepth(state.get()), 3);
    expectConsistent(*state);
    expectLevel(state.get(), 0, {"lib", "top", "sch", nullptr, -1});
    expectLevel(state.get(), 1, {nullptr, nullptr, nullptr, "I1", 2});
    expectLevel(state.get(), 2, {"cells", "mid", "sym", "I2", -1});
    expectLevel(state.get(), 3, {nullptr, nullptr, nullptr, "I3", 0});
    EXPECT_EQ(printed(state.get()), "@lib.top(sch):I1(2):I2@cells.mid(sym):I3(0)");
}

TEST(StateBuilding, AddNodeFillsAStateStartedWithoutText) {
    for (int resolve : {0, 1, 2, -1}) {
        SCOPED_TRACE("resolve " + std::to_string(resolve));
        StatePtr state = parse(nullptr, resolve);
        ASSERT_NE(state, nullptr);
        EXPECT_EQ(dsCnameDepth(state.get()), -1);
        EXPECT_EQ(state->resolveThroughHost, resolve != 0 ? 1 : 0);
        expectConsistent(*state);

        // The first level added is level 0, identifier and all.
        dsCnameAddNode(state.get(), "work", "top", "sch", "T", 4);
        dsCnameAddNode(state.get(), nullptr, nullptr, nullptr, "I1", -1);
        ASSERT_EQ(dsCnameDepth(state.get()), 1);
        expectConsistent(*state);
        expectLevel(state.get(), 0, {"work", "top", "sch", "T", 4});
        expectLevel(state.get(), 1, {nullptr, nullptr, nullptr, "I1", -1});
        EXPECT_EQ(printed(state.get()), "@work.top(sch):I1");
    }
}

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
    expectLevel(state.get(), 0, {"work", "top", "sch", nullptr, -1});
    expectLevel(state.get(), 1, {"cells", "mid", "sym", "I1", -1});
}

// ---- level queries ----

struct QueryCase {
    int level;
    Level fields;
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
    for (const QueryCase &c : kQueriesOfS) expectLevel(state.get(), c.level, c.fields);
}

TEST(LevelQueries, DepthCountsTheLevels) {
    StatePtr top = parse("@work.top(sch)");
    StatePtr none = parse(nullptr);
    EXPECT_EQ(dsCnameDepth(top.get()), 0);
    EXPECT_EQ(dsCnameDepth(none.get()), -1);
}

TEST_F(HostTest, StatesWithoutLevelsAnswerNothing) {
    install({kA0, kA1, kA2});
    StatePtr none = parse(nullptr, 1);
    for (ParseState *state : {none.get(), static_cast<ParseState *>(nullptr)}) {
        SCOPED_TRACE(state == nullptr ? "null state" : "state without levels");
        EXPECT_EQ(dsCnameDepth(state), -1);
        for (int level : {0, 1, -1, INT_MIN, INT_MAX}) {
            expectLevel(state, level, {nullptr, nullptr, nullptr, nullptr, -1});
        }
        dsUpdateIdent(state, 0, "J");
        EXPECT_EQ(dsCnameIdent(state, 0), nullptr);
    }
    EXPECT_TRUE(calls().empty());
}

// ---- dsUpdateIdent ----

struct UpdateCase {
    int level;
    const char *newIdent;
    const char *idents[3];
    const char *cname;
};

const UpdateCase kUpdates[] = {
    {2, "J", {nullptr, "I1", "J"}, "@work.top(sch):I1@cells.mid(sym):J(3)"},
    {1, "a longer identifier", {nullptr, "a longer identifier", "I2"},
     "@work.top(sch):a longer identifier@cells.mid(sym):I2(3)"},
    {1, "", {nullptr, "", "I2"}, "@work.top(sch):@cells.mid(sym):I2(3)"},
    // Level 0 takes an identifier that only dsCnameIdent shows.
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
        std::string newIdent = c.newIdent == nullptr ? "" : c.newIdent;
        dsUpdateIdent(state.get(), c.level, c.newIdent == nullptr ? nullptr : &newIdent[0]);
        newIdent.assign(newIdent.size(), '?');  // the call kept no pointer to it

        EXPECT_EQ(dsCnameDepth(state.get()), 2);
        for (int level = 0; level < 3; ++level) {
            EXPECT_EQ(shown(dsCnameIdent(state.get(), level)), shown(c.idents[level])) << "level " << level;
        }
        EXPECT_EQ(dsCnameIndex(state.get(), 2), 3);
        EXPECT_EQ(printed(state.get()), c.cname);
    }
}

TEST(UpdateIdent, AcceptsTheTextItReplaces) {
    // Under the sanitizers this proves the old text is read before release.
    StatePtr state = parse(kS);
    dsUpdateIdent(state.get(), 0, "T");
    for (int level = 0; level < 3; ++level) {
        std::string before = dsCnameIdent(state.get(), level);
        dsUpdateIdent(state.get(), level, dsCnameIdent(state.get(), level));
        EXPECT_EQ(shown(dsCnameIdent(state.get(), level)), shown(before.c_str())) << "level " << level;
    }
    EXPECT_EQ(printed(state.get()), kS);
}

// ---- host resolution ----

TEST_F(HostTest, ResolvesFromTheTopDownToTheAskedLevel) {
    install({kA0, kA1, kA2});
    StatePtr state = parse(kS, 1);
    ASSERT_NE(state, nullptr);

    EXPECT_STREQ(dsCnameLib(state.get(), 2), "hl2");
    const std::vector<Call> expected = {
        {"\"top\"", "(null)", "", "", ""},
        {"\"htop\"", "\"I1\"", "hl0", "htop", "hv0"},
        {"\"hmid\"", "\"I2\"", "hl1", "hmid", "hv1"},
    };
    EXPECT_EQ(calls(), expected);

    // Every level now holds the host's names, parsed ones included, and the
    // fields are present: no query asks again.
    expectLevel(state.get(), 0, {"hl0", "htop", "hv0", nullptr, -1});
    expectLevel(state.get(), 1, {"hl1", "hmid", "hv1", "I1", -1});
    expectLevel(state.get(), 2, {"hl2", "hleaf", "hv2", "I2", 3});
    EXPECT_EQ(calls().size(), 3u);
    EXPECT_EQ(cellSetOf(*state), (std::vector<bool>{true, true, false}));
    expectConsistent(*state);
}

TEST_F(HostTest, PresentFieldsAndOtherQueriesNeverAsk) {
    install({kA0, kA1, kA2});
    StatePtr state = parse(kS, 1);
    EXPECT_STREQ(dsCnameLib(state.get(), 0), "work");
    EXPECT_STREQ(dsCnameCell(state.get(), 0), "top");
    EXPECT_STREQ(dsCnameView(state.get(), 0), "sch");
    EXPECT_STREQ(dsCnameLib(state.get(), 1), "cells");
    EXPECT_STREQ(dsCnameCell(state.get(), 1), "mid");
    EXPECT_STREQ(dsCnameView(state.get(), 1), "sym");
    // Identifiers and indices never resolve, not even where one is absent.
    EXPECT_EQ(dsCnameIdent(state.get(), 0), nullptr);
    EXPECT_STREQ(dsCnameIdent(state.get(), 2), "I2");
    EXPECT_EQ(dsCnameIndex(state.get(), 1), -1);
    EXPECT_EQ(dsCnameDepth(state.get()), 2);
    // Nor do levels that do not exist.
    for (int level : {3, -1, INT_MIN, INT_MAX}) {
        EXPECT_EQ(dsCnameLib(state.get(), level), nullptr);
        EXPECT_EQ(dsCnameCell(state.get(), level), nullptr);
        EXPECT_EQ(dsCnameView(state.get(), level), nullptr);
    }
    EXPECT_TRUE(calls().empty());
}

struct SwitchCase {
    int resolve;
    bool callback;
    bool asked;
};

TEST_F(HostTest, ResolvesOnlyWithTheStatesFlagAndACallback) {
    const SwitchCase cases[] = {
        {0, true, false}, {1, false, false}, {0, false, false}, {1, true, true}, {2, true, true}, {-1, true, true},
    };
    for (const SwitchCase &c : cases) {
        SCOPED_TRACE("resolve " + std::to_string(c.resolve) + (c.callback ? " with" : " without") + " callback");
        RecordingHost::calls.clear();
        install({kA0, kA1, kA2});
        if (!c.callback) registerLibCellViewCB(nullptr);
        StatePtr state = parse(kS, c.resolve);
        EXPECT_EQ(shown(dsCnameLib(state.get(), 2)), shown(c.asked ? "hl2" : nullptr));
        EXPECT_EQ(calls().size(), c.asked ? 3u : 0u);
    }
}

TEST_F(HostTest, RemovedOrReplacedCallbacksAreNotAsked) {
    install({kA0, kA1, kA2});
    StatePtr state = parse(kS, 1);
    registerLibCellViewCB(nullptr);
    EXPECT_EQ(dsCnameLib(state.get(), 2), nullptr);
    EXPECT_EQ(dsCnameView(state.get(), 2), nullptr);
    EXPECT_TRUE(calls().empty());

    struct Other {
        static int NORVANE_CALLBACK answer(const char *, const char *, char *outLib, char *outCell, char *outView) {
            std::strcpy(outLib, "ol");
            std::strcpy(outCell, "oc");
            std::strcpy(outView, "ov");
            return 0;
        }
    };
    install({kA0, kA1, kA2});
    registerLibCellViewCB(&Other::answer);
    EXPECT_STREQ(dsCnameLib(state.get(), 2), "ol");
    EXPECT_TRUE(calls().empty());
}

struct FailureCase {
    int failingCall;
    Level levels[3];
};

class ResolutionFailure : public HostTest, public testing::WithParamInterface<FailureCase> {};

TEST_P(ResolutionFailure, KeepsTheLevelsAboveResolved) {
    const FailureCase &c = GetParam();
    std::vector<Answer> answers = {kA0, kA1, kA2};
    answers[c.failingCall - 1].result = -1;
    install(answers);
    StatePtr state = parse(kS, 1);

    // Level 2 is never reached, so it still has no view.
    EXPECT_EQ(dsCnameView(state.get(), 2), nullptr);
    EXPECT_EQ(calls().size(), static_cast<std::size_t>(c.failingCall));
    registerLibCellViewCB(nullptr);
    for (int level = 0; level < 3; ++level) expectLevel(state.get(), level, c.levels[level]);
    EXPECT_EQ(cellSetOf(*state), (std::vector<bool>{true, true, false}));
}

const Level kLevel0OfS = {"work", "top", "sch", nullptr, -1};
const Level kLevel1OfS = {"cells", "mid", "sym", "I1", -1};
const Level kLevel2OfS = {nullptr, nullptr, nullptr, "I2", 3};

const FailureCase kFailures[] = {
    {1, {kLevel0OfS, kLevel1OfS, kLevel2OfS}},
    {2, {{"hl0", "htop", "hv0", nullptr, -1}, kLevel1OfS, kLevel2OfS}},
    {3, {{"hl0", "htop", "hv0", nullptr, -1}, {"hl1", "hmid", "hv1", "I1", -1}, kLevel2OfS}},
};

INSTANTIATE_TEST_SUITE_P(HostResolution, ResolutionFailure, testing::ValuesIn(kFailures),
                         [](const testing::TestParamInfo<FailureCase> &caseInfo) {
                             return "FailingCall" + std::to_string(caseInfo.param.failingCall);
                         });

TEST_F(HostTest, APassAfterAFailureStartsAgainAtLevel0) {
    install({kA0, {"hl1", "hmid", "hv1", 1}});
    StatePtr state = parse(kS, 1);
    EXPECT_EQ(dsCnameView(state.get(), 2), nullptr);

    RecordingHost::calls.clear();
    install({{"hl0b", "htop2", "hv0b", 0}, kA1, kA2});
    EXPECT_STREQ(dsCnameView(state.get(), 2), "hv2");
    ASSERT_EQ(calls().size(), 3u);
    EXPECT_EQ(calls()[0].parentCell, "\"htop\"");  // level 0's cell from the failed pass
    EXPECT_EQ(calls()[1].parentCell, "\"htop2\"");
    expectLevel(state.get(), 0, {"hl0b", "htop2", "hv0b", nullptr, -1});
}

struct UnwrittenCase {
    const char *name;
    Answer answers[3];
    Level levels[3];
    // Parent cell and the three buffers on entry, for each of the three calls.
    Call calls[3];
};

// Without this GoogleTest would print the case as its raw bytes, padding
// included.
void PrintTo(const UnwrittenCase &c, std::ostream *out) { *out << c.name; }

const UnwrittenCase kUnwrittenCases[] = {
    {"NoViewEver",
     {{"hl0", "htop", kUnwritten, 0}, {"hl1", "hmid", kUnwritten, 0}, {"hl2", "hleaf", kUnwritten, 0}},
     {{"hl0", "htop", "", nullptr, -1}, {"hl1", "hmid", "", "I1", -1}, {"hl2", "hleaf", "", "I2", 3}},
     {{"\"top\"", "(null)", "", "", ""},
      {"\"htop\"", "\"I1\"", "hl0", "htop", ""},
      {"\"hmid\"", "\"I2\"", "hl1", "hmid", ""}}},
    {"ViewOfLevel0Only",
     {{"hl0", "htop", "hv0", 0}, {"hl1", "hmid", kUnwritten, 0}, {"hl2", "hleaf", kUnwritten, 0}},
     {{"hl0", "htop", "hv0", nullptr, -1}, {"hl1", "hmid", "hv0", "I1", -1}, {"hl2", "hleaf", "hv0", "I2", 3}},
     {{"\"top\"", "(null)", "", "", ""},
      {"\"htop\"", "\"I1\"", "hl0", "htop", "hv0"},
      {"\"hmid\"", "\"I2\"", "hl1", "hmid", "hv0"}}},
    {"NothingForLevel1",
     {{"hl0", "htop", "hv0", 0}, {kUnwritten, kUnwritten, kUnwritten, 0}, {"hl2", "hleaf", "hv2", 0}},
     {{"hl0", "htop", "hv0", nullptr, -1}, {"hl0", "htop", "hv0", "I1", -1}, {"hl2", "hleaf", "hv2", "I2", 3}},
     {{"\"top\"", "(null)", "", "", ""},
      {"\"htop\"", "\"I1\"", "hl0", "htop", "hv0"},
      {"\"htop\"", "\"I2\"", "hl0", "htop", "hv0"}}},
    {"NothingEver",
     {{kUnwritten, kUnwritten, kUnwritten, 0}, {kUnwritten, kUnwritten, kUnwritten, 0},
      {kUnwritten, kUnwritten, kUnwritten, 0}},
     {{"", "", "", nullptr, -1}, {"", "", "", "I1", -1}, {"", "", "", "I2", 3}},
     {{"\"top\"", "(null)", "", "", ""}, {"\"\"", "\"I1\"", "", "", ""}, {"\"\"", "\"I2\"", "", "", ""}}},
};

class UnwrittenBuffers : public HostTest, public testing::WithParamInterface<UnwrittenCase> {};

TEST_P(UnwrittenBuffers, KeepThePreviousAnswer) {
    const UnwrittenCase &c = GetParam();
    install({c.answers[0], c.answers[1], c.answers[2]});
    StatePtr state = parse(kS, 1);
    dsCnameLib(state.get(), 2);

    EXPECT_EQ(calls(), std::vector<Call>(std::begin(c.calls), std::end(c.calls)));
    for (int level = 0; level < 3; ++level) expectLevel(state.get(), level, c.levels[level]);

    // The next pass starts with empty buffers again.
    RecordingHost::calls.clear();
    install({c.answers[0]});
    StatePtr other = parse("@a.b(c):I", 1);
    dsCnameLib(other.get(), 1);
    ASSERT_FALSE(calls().empty());
    EXPECT_EQ(calls()[0], (Call{"\"b\"", "(null)", "", "", ""}));
}

INSTANTIATE_TEST_SUITE_P(HostResolution, UnwrittenBuffers, testing::ValuesIn(kUnwrittenCases),
                         [](const testing::TestParamInfo<UnwrittenCase> &caseInfo) { return caseInfo.param.name; });

TEST_F(HostTest, AnAnswerWithoutNulKeepsItsFirst1023Bytes) {
    install({{kOverfill, kOverfill, "hv0", 0}, {"hl1", kOverfill, kOverfill, 0}, kA2});
    StatePtr state = parse(kS, 1);
    EXPECT_STREQ(dsCnameLib(state.get(), 2), "hl2");

    const std::string x1023(1023, 'x');
    ASSERT_EQ(calls().size(), 3u);
    EXPECT_EQ(calls()[1].parentCell, "\"" + x1023 + "\"");
    EXPECT_EQ(calls()[2].parentCell, "\"" + x1023 + "\"");
    expectLevel(state.get(), 0, {x1023.c_str(), x1023.c_str(), "hv0", nullptr, -1});
    expectLevel(state.get(), 1, {"hl1", x1023.c_str(), x1023.c_str(), "I1", -1});
}

TEST_F(HostTest, TheCallbackMayUseTheLibrary) {
    struct Nested {
        static int NORVANE_CALLBACK answer(const char *, const char *ident, char *outLib, char *outCell,
                                           char *outView) {
            std::string text = std::string("@nl.") + (ident == nullptr ? "root" : ident) + "(nv):x";
            ParseState *other = dsStartParseCname(text.c_str(), 0);
            if (other == nullptr) return 1;
            std::strcpy(outLib, dsCnameLib(other, 0));
            std::strcpy(outCell, dsCnameCell(other, 0));
            std::strcpy(outView, dsCnameView(other, 0));
            dsStopParseCname(other);
            return 0;
        }
    };
    registerLibCellViewCB(&Nested::answer);
    StatePtr state = parse(kS, 1);
    EXPECT_STREQ(dsCnameCell(state.get(), 2), "I2");
    expectLevel(state.get(), 0, {"nl", "root", "nv", nullptr, -1});
    expectLevel(state.get(), 1, {"nl", "I1", "nv", "I1", -1});
}

// ---- the internal level operations ----

struct OwnedState {
    ParseState *state = createState(false);
    ~OwnedState() { releaseState(state); }
};

TEST(LevelOperations, BeginLevelAppendsAnEmptyLevel) {
    OwnedState owned;
    ParseState &state = *owned.state;
    EXPECT_EQ(state.depth, -1);
    expectConsistent(state);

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
    ASSERT_TRUE(beginLevel(state));
    ASSERT_TRUE(setLevelLib(state, "work", 4));
    ASSERT_TRUE(setLevelCell(state, "top", 3));
    ASSERT_TRUE(setLevelView(state, "sch", 3));
    ASSERT_TRUE(beginLevel(state));
    ASSERT_TRUE(setLevelIdent(state, "I1", 2));
    setLevelIndex(state, 0);

    expectConsistent(state);
    expectLevel(owned.state, 0, {"work", "top", "sch", nullptr, -1});
    expectLevel(owned.state, 1, {nullptr, nullptr, nullptr, "I1", 0});
    // Only setLevelCell marks a level as bound.
    EXPECT_EQ(cellSetOf(state), (std::vector<bool>{true, false}));
}

TEST(LevelOperations, SettersCopyTheGivenBytesOnly) {
    using Setter = bool (*)(ParseState &, const char *, std::size_t);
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
        ASSERT_TRUE(c.set(*owned.state, text, 4));
        ASSERT_TRUE(beginLevel(*owned.state));
        ASSERT_TRUE(c.set(*owned.state, text, 0));
        std::memset(text, '?', sizeof text - 1);
        EXPECT_STREQ((owned.state->*c.names).items[0], "name");
        EXPECT_STREQ((owned.state->*c.names).items[1], "");
        expectConsistent(*owned.state);
    }
}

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
        if (HasFailure()) return;
    }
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
        setLevelIndex(state, level * 7 - 50);
        if (level == 40) {
            ASSERT_TRUE(reserveLevels(state, 1000));
        }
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
        EXPECT_STREQ(state.libs.items[level], level % 3 == 0 ? "l" : nullptr);
        EXPECT_STREQ(state.views.items[level], level % 3 == 0 ? "v" : nullptr);
    }
    // A smaller reservation keeps the room as it is.
    EXPECT_TRUE(reserveLevels(state, 10));
    EXPECT_EQ(state.libs.capacity, 1000);
}

TEST(LevelOperations, ARoomBeyondTheAddressSpaceIsRefused) {
    if (sizeof(std::size_t) > 4) GTEST_SKIP() << "only a 32-bit address space is small enough to prove this";
    // 2^30 + 1 pointers take 2^32 + 4 bytes: a byte count that wraps to 4.
    OwnedState owned;
    ParseState &state = *owned.state;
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
