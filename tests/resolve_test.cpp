// Host resolution: which queries and printers ask the host callback, for
// which levels and in which order, what its answers replace, and what a
// failing, silent or overlong answer leaves.
#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <iterator>
#include <string>
#include <vector>

#include "norvane.h"
#include "state/parse_state.h"
#include "test_support.h"

namespace {

using norvane_test::Answer;
using norvane_test::Call;
using norvane_test::cellSetOf;
using norvane_test::expectConsistent;
using norvane_test::expectQueried;
using norvane_test::Fields;
using norvane_test::parse;
using norvane_test::shown;
using norvane_test::StatePtr;
using norvane_test::overfill;
using norvane_test::unwritten;

// Adds nothing to HostFixture and gives this file's tests their own suite name; install, calls and
// forgetCalls belong to the fixture.
class HostTest : public norvane_test::HostFixture {};

// Parses into three levels. Level 0 holds work/top/sch, and level 1 holds cells/mid/sym under
// identifier I1. Level 2 has only identifier I2 with index 3, so level 2 is the only level without
// library, cell and view.
const char *const kS = "@work.top(sch):I1@cells.mid(sym):I2(3)";

// Answers go out in call order: kA0 to the first call, kA1 to the second and kA2 to the third. The
// last member is the callback's return, where 0 is success and any other value is failure.
const Answer kA0 = {"hl0", "htop", "hv0", 0};
const Answer kA1 = {"hl1", "hmid", "hv1", 0};
const Answer kA2 = {"hl2", "hleaf", "hv2", 0};

// ---- host resolution ----

TEST_F(HostTest, ResolvesFromTheTopDownToTheAskedLevel) {
    install({kA0, kA1, kA2});
    // The second argument is the state's resolve flag; any nonzero value lets queries ask the
    // host.
    StatePtr state = parse(kS, 1);
    ASSERT_NE(state, nullptr);

    // Level 2 has no library, so the query starts a pass from level 0 down to level 2, with one
    // call per level.
    EXPECT_STREQ(dsCnameLib(state.get(), 2), "hl2");
    // Each call records the parent cell, the identifier (both quoted, or "(null)"), and the
    // library, cell and view buffers as they were on entry. The first call gets level 0's parsed
    // cell and no identifier. Each later call gets the cell the previous call answered and the
    // buffers it left.
    const std::vector<Call> expected = {
        {"\"top\"", "(null)", "", "", ""},
        {"\"htop\"", "\"I1\"", "hl0", "htop", "hv0"},
        {"\"hmid\"", "\"I2\"", "hl1", "hmid", "hv1"},
    };
    EXPECT_EQ(calls(), expected);

    // Every level now holds the host's names, parsed ones included, and the
    // fields are present: no query asks again.
    expectQueried(state.get(), 0, {"hl0", "htop", "hv0", nullptr, -1});
    // Level 1's parsed cells/mid/sym is overwritten by the second call's answer.
    expectQueried(state.get(), 1, {"hl1", "hmid", "hv1", "I1", -1});
    expectQueried(state.get(), 2, {"hl2", "hleaf", "hv2", "I2", 3});
    // Reading every field of every level added no call, so the first pass filled them all.
    EXPECT_EQ(calls().size(), 3u);
    // The per-level flags stay as parsing set them, even though the host gave level 2 a cell.
    EXPECT_EQ(cellSetOf(*state), (std::vector<bool>{true, true, false}));
    expectConsistent(*state);
}

TEST_F(HostTest, PresentFieldsAndOtherQueriesNeverAsk) {
    install({kA0, kA1, kA2});
    StatePtr state = parse(kS, 1);
    // Levels 0 and 1 already hold parsed names, so resolve 1 and an installed callback still bring
    // no call.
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
    // The depth is the index of the deepest level: three levels give 2.
    EXPECT_EQ(dsCnameDepth(state.get()), 2);
    // Nor do levels that do not exist.
    for (int level : {3, -1, INT_MIN, INT_MAX}) {
        EXPECT_EQ(dsCnameLib(state.get(), level), nullptr);
        EXPECT_EQ(dsCnameCell(state.get(), level), nullptr);
        EXPECT_EQ(dsCnameView(state.get(), level), nullptr);
    }
    EXPECT_TRUE(calls().empty());
}

// One combination of the resolve flag given to parse and whether a callback stays registered, with
// whether the host should be asked.
struct SwitchCase {
    int resolve;
    bool callback;
    bool asked;
};

TEST_F(HostTest, ResolvesOnlyWithTheStatesFlagAndACallback) {
    // Only a nonzero flag (1, 2 or -1) together with a callback brings the three calls.
    const SwitchCase cases[] = {
        {0, true, false}, {1, false, false}, {0, false, false}, {1, true, true}, {2, true, true}, {-1, true, true},
    };
    for (const SwitchCase &c : cases) {
        SCOPED_TRACE("resolve " + std::to_string(c.resolve) + (c.callback ? " with" : " without") + " callback");
        // The record accumulates across loop turns, so each case clears it first.
        forgetCalls();
        install({kA0, kA1, kA2});
        // install registers the recording callback, so the case without one removes it afterwards.
        if (!c.callback) registerLibCellViewCB(nullptr);
        StatePtr state = parse(kS, c.resolve);
        // shown makes a possibly null result comparable and printable.
        EXPECT_EQ(shown(dsCnameLib(state.get(), 2)), shown(c.asked ? "hl2" : nullptr));
        EXPECT_EQ(calls().size(), c.asked ? 3u : 0u);
    }
}

TEST_F(HostTest, RemovedOrReplacedCallbacksAreNotAsked) {
    install({kA0, kA1, kA2});
    StatePtr state = parse(kS, 1);
    // The callback is looked up when a query runs, not when the state was parsed, so removing it
    // after parse leaves nothing to ask.
    registerLibCellViewCB(nullptr);
    EXPECT_EQ(dsCnameLib(state.get(), 2), nullptr);
    EXPECT_EQ(dsCnameView(state.get(), 2), nullptr);
    EXPECT_TRUE(calls().empty());

    // Answers with fixed names without recording, so an empty record below shows the fixture's
    // callback was not the one called.
    struct Other {
        static int NORVANE_CALLBACK answer(const char *, const char *, char *outLib, char *outCell, char *outView) {
            std::strcpy(outLib, "ol");
            std::strcpy(outCell, "oc");
            std::strcpy(outView, "ov");
            return 0;
        }
    };
    // Registering Other after install replaces the recording callback.
    install({kA0, kA1, kA2});
    registerLibCellViewCB(&Other::answer);
    EXPECT_STREQ(dsCnameLib(state.get(), 2), "ol");
    EXPECT_TRUE(calls().empty());
}

// failingCall is the 1-based call that returns -1. levels holds each level's fields after that
// failure.
struct FailureCase {
    int failingCall;
    Fields levels[3];
};

class ResolutionFailure : public HostTest, public testing::WithParamInterface<FailureCase> {};

TEST_P(ResolutionFailure, KeepsTheLevelsAboveResolved) {
    const FailureCase &c = GetParam();
    std::vector<Answer> answers = {kA0, kA1, kA2};
    // A 1-based call number maps to answers index failingCall - 1.
    answers[c.failingCall - 1].result = -1;
    install(answers);
    StatePtr state = parse(kS, 1);

    // Fields 2 is never reached, so it still has no view.
    EXPECT_EQ(dsCnameView(state.get(), 2), nullptr);
    // The pass stops at the failing call, so no later level is asked.
    EXPECT_EQ(calls().size(), static_cast<std::size_t>(c.failingCall));
    // Removing the callback first keeps the checks below from starting a new pass that would
    // change the fields.
    registerLibCellViewCB(nullptr);
    for (int level = 0; level < 3; ++level) expectQueried(state.get(), level, c.levels[level]);
    EXPECT_EQ(cellSetOf(*state), (std::vector<bool>{true, true, false}));
}

const Fields kLevel0OfS = {"work", "top", "sch", nullptr, -1};
const Fields kLevel1OfS = {"cells", "mid", "sym", "I1", -1};
const Fields kLevel2OfS = {nullptr, nullptr, nullptr, "I2", 3};

// A failure leaves the answers of earlier calls in place and the failing call's level as parsed.
// For example, failing call 2 keeps level 0's hl0/htop/hv0 while level 1 keeps cells/mid/sym.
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
    // The second answer returns 1, so this pass stops at level 1 and the third call never happens.
    install({kA0, {"hl1", "hmid", "hv1", 1}});
    StatePtr state = parse(kS, 1);
    EXPECT_EQ(dsCnameView(state.get(), 2), nullptr);

    forgetCalls();
    // A fresh pass with answers that succeed at every level.
    install({{"hl0b", "htop2", "hv0b", 0}, kA1, kA2});
    EXPECT_STREQ(dsCnameView(state.get(), 2), "hv2");
    ASSERT_EQ(calls().size(), 3u);
    // The new pass starts at level 0 again, passing the cell the failed pass had stored there
    // rather than the parsed "top".
    EXPECT_EQ(calls()[0].parentCell, "\"htop\"");  // level 0's cell from the failed pass
    EXPECT_EQ(calls()[1].parentCell, "\"htop2\"");
    expectQueried(state.get(), 0, {"hl0b", "htop2", "hv0b", nullptr, -1});
}

// name labels the case. answers are handed out in call order, levels are the expected fields
// afterwards, and calls are the expected record.
struct UnwrittenCase {
    const char *name;
    Answer answers[3];
    Fields levels[3];
    // Parent cell and the three buffers on entry, for each of the three calls.
    Call calls[3];
};

// Without this GoogleTest would print the case as its raw bytes, padding
// included.
void PrintTo(const UnwrittenCase &c, std::ostream *out) { *out << c.name; }

// unwritten leaves a buffer as it was on entry. Within one pass the buffers carry over between
// calls, so a silent level takes the previous answer. For example, in NothingForLevel1, level 1
// ends with hl0/htop/hv0 and the third call's parent cell is "htop". Buffers start empty, so
// NothingEver stores empty strings, not null.
const UnwrittenCase unwrittenCases[] = {
    {"NoViewEver",
     {{"hl0", "htop", unwritten, 0}, {"hl1", "hmid", unwritten, 0}, {"hl2", "hleaf", unwritten, 0}},
     {{"hl0", "htop", "", nullptr, -1}, {"hl1", "hmid", "", "I1", -1}, {"hl2", "hleaf", "", "I2", 3}},
     {{"\"top\"", "(null)", "", "", ""},
      {"\"htop\"", "\"I1\"", "hl0", "htop", ""},
      {"\"hmid\"", "\"I2\"", "hl1", "hmid", ""}}},
    {"ViewOfLevel0Only",
     {{"hl0", "htop", "hv0", 0}, {"hl1", "hmid", unwritten, 0}, {"hl2", "hleaf", unwritten, 0}},
     {{"hl0", "htop", "hv0", nullptr, -1}, {"hl1", "hmid", "hv0", "I1", -1}, {"hl2", "hleaf", "hv0", "I2", 3}},
     {{"\"top\"", "(null)", "", "", ""},
      {"\"htop\"", "\"I1\"", "hl0", "htop", "hv0"},
      {"\"hmid\"", "\"I2\"", "hl1", "hmid", "hv0"}}},
    {"NothingForLevel1",
     {{"hl0", "htop", "hv0", 0}, {unwritten, unwritten, unwritten, 0}, {"hl2", "hleaf", "hv2", 0}},
     {{"hl0", "htop", "hv0", nullptr, -1}, {"hl0", "htop", "hv0", "I1", -1}, {"hl2", "hleaf", "hv2", "I2", 3}},
     {{"\"top\"", "(null)", "", "", ""},
      {"\"htop\"", "\"I1\"", "hl0", "htop", "hv0"},
      {"\"htop\"", "\"I2\"", "hl0", "htop", "hv0"}}},
    {"NothingEver",
     {{unwritten, unwritten, unwritten, 0}, {unwritten, unwritten, unwritten, 0},
      {unwritten, unwritten, unwritten, 0}},
     {{"", "", "", nullptr, -1}, {"", "", "", "I1", -1}, {"", "", "", "I2", 3}},
     {{"\"top\"", "(null)", "", "", ""}, {"\"\"", "\"I1\"", "", "", ""}, {"\"\"", "\"I2\"", "", "", ""}}},
};

class UnwrittenBuffers : public HostTest, public testing::WithParamInterface<UnwrittenCase> {};

TEST_P(UnwrittenBuffers, KeepThePreviousAnswer) {
    const UnwrittenCase &c = GetParam();
    install({c.answers[0], c.answers[1], c.answers[2]});
    StatePtr state = parse(kS, 1);
    // Only the calls and stored fields matter here, so the result is ignored.
    dsCnameLib(state.get(), 2);

    EXPECT_EQ(calls(), std::vector<Call>(std::begin(c.calls), std::end(c.calls)));
    for (int level = 0; level < 3; ++level) expectQueried(state.get(), level, c.levels[level]);

    // The next pass starts with empty buffers again.
    forgetCalls();
    // The other text has level 0 b/c and level 1 identifier I. Its first call shows empty buffers
    // even though the previous pass left names in them.
    install({c.answers[0]});
    StatePtr other = parse("@a.b(c):I", 1);
    dsCnameLib(other.get(), 1);
    ASSERT_FALSE(calls().empty());
    EXPECT_EQ(calls()[0], (Call{"\"b\"", "(null)", "", "", ""}));
}

INSTANTIATE_TEST_SUITE_P(HostResolution, UnwrittenBuffers, testing::ValuesIn(unwrittenCases),
                         [](const testing::TestParamInfo<UnwrittenCase> &caseInfo) { return caseInfo.param.name; });

TEST_F(HostTest, AnAnswerWithoutNulKeepsItsFirst1023Bytes) {
    // overfill fills a buffer without a terminating NUL.
    install({{overfill, overfill, "hv0", 0}, {"hl1", overfill, overfill, 0}, kA2});
    StatePtr state = parse(kS, 1);
    // The third call still succeeds, so truncating earlier answers does not stop the pass.
    EXPECT_STREQ(dsCnameLib(state.get(), 2), "hl2");

    const std::string x1023(1023, 'x');
    ASSERT_EQ(calls().size(), 3u);
    // The truncated cell is what the next call receives as parent: 1023 'x' bytes, not the full
    // overfill.
    EXPECT_EQ(calls()[1].parentCell, "\"" + x1023 + "\"");
    EXPECT_EQ(calls()[2].parentCell, "\"" + x1023 + "\"");
    expectQueried(state.get(), 0, {x1023.c_str(), x1023.c_str(), "hv0", nullptr, -1});
    expectQueried(state.get(), 1, {"hl1", x1023.c_str(), x1023.c_str(), "I1", -1});
}

TEST_F(HostTest, TheCallbackMayUseTheLibrary) {
    struct Nested {
        static int NORVANE_CALLBACK answer(const char *, const char *ident, char *outLib, char *outCell,
                                           char *outView) {
            // Builds a cname whose level 0 cell is the identifier, or "root" for the first call,
            // which has none.
            std::string text = std::string("@nl.") + (ident == nullptr ? "root" : ident) + "(nv):x";
            // Resolve flag 0 keeps the nested state from calling back into this callback.
            ParseState *other = dsStartParseCname(text.c_str(), 0);
            // A nonzero return fails the outer call.
            if (other == nullptr) return 1;
            std::strcpy(outLib, dsCnameLib(other, 0));
            std::strcpy(outCell, dsCnameCell(other, 0));
            std::strcpy(outView, dsCnameView(other, 0));
            dsStopParseCname(other);
            return 0;
        }
    };
    // Registered without install, so nothing is recorded and answers come only from the nested
    // parse.
    registerLibCellViewCB(&Nested::answer);
    StatePtr state = parse(kS, 1);
    // Level 2's identifier is I2, so the nested parse gives it cell I2.
    EXPECT_STREQ(dsCnameCell(state.get(), 2), "I2");
    expectQueried(state.get(), 0, {"nl", "root", "nv", nullptr, -1});
    expectQueried(state.get(), 1, {"nl", "I1", "nv", "I1", -1});
}

TEST_F(HostTest, StatesWithoutLevelsAnswerNothing) {
    install({kA0, kA1, kA2});
    // A null text still gives a non-null state, but one with no levels.
    StatePtr none = parse(nullptr, 1);
    for (ParseState *state : {none.get(), static_cast<ParseState *>(nullptr)}) {
        SCOPED_TRACE(state == nullptr ? "null state" : "state without levels");
        EXPECT_EQ(dsCnameDepth(state), -1);
        for (int level : {0, 1, -1, INT_MIN, INT_MAX}) {
            expectQueried(state, level, {nullptr, nullptr, nullptr, nullptr, -1});
        }
        // Updating an identifier on a state without levels, or on null, changes nothing that can
        // be read back.
        dsUpdateIdent(state, 0, "J");
        EXPECT_EQ(dsCnameIdent(state, 0), nullptr);
    }
    EXPECT_TRUE(calls().empty());
}

}  // namespace
