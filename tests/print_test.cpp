// Printing states back as text: dsGetParent, dsGetCname, dsGetSubDesign and
// the chips switch.
#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <string>
#include <vector>

#include "norvane.h"
#include "test_support.h"

namespace {

using norvane_test::Answer;
using norvane_test::SentinelBuffer;
using norvane_test::StatePtr;

// What a buffer holds after a call that wrote nothing.
const char *const kUntouched = nullptr;


enum class Call { cname, parent, subDesign };

// Routes a row to one printing function. The argument is ignored for dsGetCname. For dsGetParent
// it counts levels up, and for dsGetSubDesign it is the starting level. Every value other than
// cname and parent falls to dsGetSubDesign.
int print(Call call, ParseState *state, int argument, char *out) {
    switch (call) {
        case Call::cname: return dsGetCname(state, out);
        case Call::parent: return dsGetParent(state, argument, out);
        default: return dsGetSubDesign(state, argument, out);
    }
}

// Gives the label each SCOPED_TRACE shows, so a failing row names its call; describe(Call::parent,
// 2) gives "dsGetParent 2".
std::string describe(Call call, int argument) {
    switch (call) {
        case Call::cname: return "dsGetCname";
        case Call::parent: return "dsGetParent " + std::to_string(argument);
        default: return "dsGetSubDesign " + std::to_string(argument);
    }
}

// ---- the recording host ----

// The host of the examples: hl.htop(hv), then hl.hmid(hv), then hl.hleaf(hv).
const std::vector<Answer> kHostAnswers = {{"hl", "htop", "hv", 0}, {"hl", "hmid", "hv", 0}, {"hl", "hleaf", "hv", 0}};

// Empty fixture over HostFixture, which supplies the install, calls, asked and forgetCalls used by
// the host tests below.
class PrintTest : public norvane_test::HostFixture {};

// ---- the tables ----

const char *const kS = "@work.top(sch):I1@cells.mid(sym):I2(3)";
// Level 1 carries index 0 and a binding, and level 2 has no binding. Depth is 3, so dsGetParent
// takes 0 to 3, and 4 is refused. dsGetSubDesign 2 is refused because it needs a binding on its
// level.
const char *const kT = "@work.top(sch):I1(0)@cells.mid(sym):I2:I3";
// The view of level 1's binding is exactly "chips". With the switch on, dsGetCname drops that
// binding and prints "@work.top(sch):I1(4):I2", while dsGetSubDesign 1 still starts from it.
const char *const kChips = "@work.top(sch):I1(4)@cells.pad(chips):I2";

// One row: the text, the chips switch, the call and its argument, the expected return (0 written,
// 1 refused) and the expected buffer.
struct PrintCase {
    const char *text;
    bool ignoreChips;
    Call call;
    int argument;
    int result;
    const char *buffer;  // kUntouched: nothing written
};

// For kS, depth 2, dsGetParent accepts 0 to 2. Cutting k levels drops the last k identifiers and
// the binding that trailed the new last level, so 1 gives "@work.top(sch):I1". dsGetSubDesign n
// prints level n's binding and the levels below it, so it needs a binding at n and a level under
// it.
const PrintCase kPrintCases[] = {
    {kS, false, Call::cname, 0, 0, kS},
    {kS, false, Call::parent, 0, 0, kS},
    {kS, false, Call::parent, 1, 0, "@work.top(sch):I1"},
    // Up to level 0: its binding alone.
    {kS, false, Call::parent, 2, 0, "@work.top(sch)"},
    {kS, false, Call::parent, 3, 1, kUntouched},
    {kS, false, Call::parent, -1, 1, kUntouched},
    {kS, false, Call::parent, INT_MIN, 1, kUntouched},
    {kS, false, Call::parent, INT_MAX, 1, kUntouched},
    {kS, false, Call::subDesign, 0, 0, kS},
    {kS, false, Call::subDesign, 1, 0, "@cells.mid(sym):I2(3)"},
    {kS, false, Call::subDesign, 2, 1, kUntouched},
    {kS, false, Call::subDesign, 3, 1, kUntouched},
    {kS, false, Call::subDesign, -1, 1, kUntouched},
    {kS, false, Call::subDesign, INT_MIN, 1, kUntouched},
    {kS, false, Call::subDesign, INT_MAX, 1, kUntouched},

    {kT, false, Call::cname, 0, 0, kT},
    {kT, false, Call::parent, 1, 0, "@work.top(sch):I1(0)@cells.mid(sym):I2"},
    // Level 1 is now the last printed level: its binding goes.
    {kT, false, Call::parent, 2, 0, "@work.top(sch):I1(0)"},
    {kT, false, Call::parent, 3, 0, "@work.top(sch)"},
    {kT, false, Call::parent, 4, 1, kUntouched},
    {kT, false, Call::subDesign, 0, 0, kT},
    {kT, false, Call::subDesign, 1, 0, "@cells.mid(sym):I2:I3"},
    {kT, false, Call::subDesign, 2, 1, kUntouched},  // level 2 has no binding

    {"@work.top(sch):I1:I2(7)", false, Call::subDesign, 0, 0, "@work.top(sch):I1:I2(7)"},
    {"@work.top(sch):I1:I2(7)", false, Call::subDesign, 1, 1, kUntouched},
    {"@work.top(sch)", false, Call::cname, 0, 0, "@work.top(sch)"},
    {"@work.top(sch)", false, Call::parent, 1, 1, kUntouched},
    {"@work.top(sch)", false, Call::subDesign, 0, 1, kUntouched},

    // The chips switch: exact "chips", instance levels only, dsGetParent only.
    {kChips, false, Call::cname, 0, 0, kChips},
    {kChips, true, Call::cname, 0, 0, "@work.top(sch):I1(4):I2"},
    {kChips, true, Call::subDesign, 0, 0, kChips},
    {kChips, true, Call::subDesign, 1, 0, "@cells.pad(chips):I2"},
    {"@work.top(sch):I1@cells.pad(chips):I2@c.x(chips):I3", true, Call::parent, 1, 0, "@work.top(sch):I1:I2"},
    {"@work.top(sch):I1@cells.pad(chips):I2@c.x(sym):I3", true, Call::cname, 0, 0,
     "@work.top(sch):I1:I2@c.x(sym):I3"},
    {"@work.top(chips):I1", true, Call::cname, 0, 0, "@work.top(chips):I1"},
    {"@work.top(chips):I1@c.p(chips):I2", true, Call::parent, 1, 0, "@work.top(chips):I1"},
    {"@w.t(s):I1@c.p(Chips):I2", true, Call::cname, 0, 0, "@w.t(s):I1@c.p(Chips):I2"},
    {"@w.t(s):I1@c.p(chips2):I2", true, Call::cname, 0, 0, "@w.t(s):I1@c.p(chips2):I2"},
    {"@w.t(s):I1@c.p(chip):I2", true, Call::cname, 0, 0, "@w.t(s):I1@c.p(chip):I2"},
    {"@w.t(s):I1@c.p( chips):I2", true, Call::cname, 0, 0, "@w.t(s):I1@c.p( chips):I2"},
    {"@w.t(s):I1@chips.chips(sch):I2", true, Call::cname, 0, 0, "@w.t(s):I1@chips.chips(sch):I2"},

    // Texts are printed byte for byte; numbers as the decimal of their value.
    {"@\\my.lib\\.c(v):\\x.y\\(2)@\\(l)\\.\\@\\(\\:\\):z", false, Call::cname, 0, 0,
     "@\\my.lib\\.c(v):\\x.y\\(2)@\\(l)\\.\\@\\(\\:\\):z"},
    {"@007.0(00):a(007)@1.2(3):b(0)", false, Call::cname, 0, 0, "@7.0(0):a(7)@1.2(3):b(0)"},
    {"@l.c(v):a(2147483647)", false, Call::cname, 0, 0, "@l.c(v):a(2147483647)"},
    {"@ l . c ( v ):a b@ x . y ( z ):c ", false, Call::cname, 0, 0, "@ l . c ( v ):a b@ x . y ( z ):c "},
};

class PrintTable : public PrintTest, public testing::WithParamInterface<PrintCase> {};

// Each row is parsed with 0 as the second argument and no host installed, so only the text decides
// the output.
TEST_P(PrintTable, WritesTheExpectedText) {
    const PrintCase &c = GetParam();
    SCOPED_TRACE(std::string(c.text) + " " + describe(c.call, c.argument) + (c.ignoreChips ? " ignoring chips" : ""));
    StatePtr state(dsStartParseCname(c.text, 0));
    ASSERT_NE(state, nullptr);
    // The switch is set on every row, both ways, so no row inherits the previous row's setting.
    dsIgnoreChipsBinding(c.ignoreChips ? 1 : 0);
    SentinelBuffer buffer;
    EXPECT_EQ(print(c.call, state.get(), c.argument, buffer.data()), c.result);
    buffer.expect(c.buffer);

    // Printing leaves the state as it was: the same call writes the same.
    SentinelBuffer again;
    EXPECT_EQ(print(c.call, state.get(), c.argument, again.data()), c.result);
    again.expect(c.buffer);
}

INSTANTIATE_TEST_SUITE_P(Printing, PrintTable, testing::ValuesIn(kPrintCases));

// The state is parsed before the switch changes and printed after each change. This shows the
// switch is read when printing, not when parsing; only 0 brings the chips binding back.
TEST_F(PrintTest, TheChipsSwitchTakesAnyNonZeroValue) {
    StatePtr state(dsStartParseCname(kChips, 0));
    for (int ignore : {1, -1, INT_MIN, 2}) {
        dsIgnoreChipsBinding(ignore);
        SentinelBuffer buffer;
        EXPECT_EQ(dsGetCname(state.get(), buffer.data()), 0);
        buffer.expect("@work.top(sch):I1(4):I2");
    }
    dsIgnoreChipsBinding(0);
    SentinelBuffer buffer;
    EXPECT_EQ(dsGetCname(state.get(), buffer.data()), 0);
    buffer.expect(kChips);
}

// ---- built states ----

TEST_F(PrintTest, AStateOfTheTopLevelAlonePrintsItsBinding) {
    // A created state with level 0 alone behaves like the parsed "@work.top(sch)". Cutting one
    // level or starting a subdesign at 0 has nothing to print, so both return 1.
    StatePtr state(dsCreateState("lib", "top", "schematic"));
    SentinelBuffer cname, parent, subDesign;
    EXPECT_EQ(dsGetCname(state.get(), cname.data()), 0);
    cname.expect("@lib.top(schematic)");
    EXPECT_EQ(dsGetParent(state.get(), 1, parent.data()), 1);
    parent.expect(kUntouched);
    EXPECT_EQ(dsGetSubDesign(state.get(), 0, subDesign.data()), 1);
    subDesign.expect(kUntouched);
}

struct IndexCase {
    int index;
    const char *cname;
    const char *subDesign;
};

// Each added node gets the identifier, index and binding passed with it. The last level's binding,
// leaf.cell(view), is never printed. Index -1 prints no parentheses, while other negatives,
// INT_MIN included, print with their sign.
TEST_F(PrintTest, BuiltIndicesPrintInSignedDecimal) {
    const IndexCase cases[] = {
        {-5, "@work.top(sch):I1(-5)@cells.mid(sym):I2(-5)", "@work.top(sch):I1(-5)@cells.mid(sym):I2(-5)"},
        {0, "@work.top(sch):I1(0)@cells.mid(sym):I2(0)", "@work.top(sch):I1(0)@cells.mid(sym):I2(0)"},
        {-2, "@work.top(sch):I1(-2)@cells.mid(sym):I2(-2)", "@work.top(sch):I1(-2)@cells.mid(sym):I2(-2)"},
        {INT_MIN, "@work.top(sch):I1(-2147483648)@cells.mid(sym):I2(-2147483648)",
         "@work.top(sch):I1(-2147483648)@cells.mid(sym):I2(-2147483648)"},
        {INT_MAX, "@work.top(sch):I1(2147483647)@cells.mid(sym):I2(2147483647)",
         "@work.top(sch):I1(2147483647)@cells.mid(sym):I2(2147483647)"},
        {-1, "@work.top(sch):I1@cells.mid(sym):I2", "@work.top(sch):I1@cells.mid(sym):I2"},
    };
    for (const IndexCase &c : cases) {
        SCOPED_TRACE("index " + std::to_string(c.index));
        StatePtr state(dsCreateState("work", "top", "sch"));
        dsCnameAddNode(state.get(), "cells", "mid", "sym", "I1", c.index);
        dsCnameAddNode(state.get(), "leaf", "cell", "view", "I2", c.index);
        SentinelBuffer cname, subDesign;
        EXPECT_EQ(dsGetCname(state.get(), cname.data()), 0);
        cname.expect(c.cname);
        EXPECT_EQ(dsGetSubDesign(state.get(), 0, subDesign.data()), 0);
        subDesign.expect(c.subDesign);
    }
}

// Parsed with 0, so the installed host is never asked, and calls() stays empty. Level 0 gets no
// binding, so every call that starts at level 0 refuses. dsGetSubDesign 1 still works from the
// cells.mid(sym) binding of level 1, followed by the last identifier I3.
TEST_F(PrintTest, ALevel0WithoutBindingHasNoText) {
    install(kHostAnswers);
    StatePtr state(dsStartParseCname(nullptr, 0));
    dsCnameAddNode(state.get(), nullptr, nullptr, nullptr, "I1", -1);
    dsCnameAddNode(state.get(), "cells", "mid", "sym", "I2", 2);
    dsCnameAddNode(state.get(), nullptr, nullptr, nullptr, "I3", -1);
    const std::pair<Call, int> requests[] = {
        {Call::cname, 0}, {Call::parent, 1}, {Call::parent, 2}, {Call::subDesign, 0}};
    for (const auto &call : requests) {
        SCOPED_TRACE(describe(call.first, call.second));
        SentinelBuffer buffer;
        EXPECT_EQ(print(call.first, state.get(), call.second, buffer.data()), 1);
        buffer.expect(kUntouched);
    }
    // The levels below still have their paths.
    SentinelBuffer subDesign;
    EXPECT_EQ(dsGetSubDesign(state.get(), 1, subDesign.data()), 0);
    subDesign.expect("@cells.mid(sym):I3");
    EXPECT_TRUE(calls().empty());
}

// ---- refused arguments ----

TEST_F(PrintTest, RefusedArgumentsAskNothingAndWriteNothing) {
    // Parsed with 1, so printing could ask the host. Each refused case below must still return 1
    // before any question is asked.
    install(kHostAnswers);
    StatePtr state(dsStartParseCname(kS, 1));
    struct Refused {
        ParseState *state;
        Call call;
        int argument;
        bool nullBuffer;
    };
    // The cases are refused in three ways: an argument out of range (3 levels up on depth 2, or a
    // subdesign at level 2, which has no binding), a null state, or a null output buffer.
    const Refused cases[] = {
        {state.get(), Call::parent, -1, false},   {state.get(), Call::parent, INT_MIN, false},
        {state.get(), Call::parent, 3, false},    {state.get(), Call::subDesign, -1, false},
        {state.get(), Call::subDesign, INT_MIN, false}, {state.get(), Call::subDesign, 2, false},
        {nullptr, Call::cname, 0, false},         {nullptr, Call::parent, 0, false},
        {nullptr, Call::subDesign, 0, false},     {state.get(), Call::cname, 0, true},
        {state.get(), Call::parent, 1, true},     {state.get(), Call::subDesign, 0, true},
    };
    for (const Refused &c : cases) {
        SCOPED_TRACE(describe(c.call, c.argument) + (c.state == nullptr ? " null state" : "") +
                     (c.nullBuffer ? " null buffer" : ""));
        SentinelBuffer buffer;
        EXPECT_EQ(print(c.call, c.state, c.argument, c.nullBuffer ? nullptr : buffer.data()), 1);
        buffer.expect(kUntouched);
        EXPECT_TRUE(calls().empty());
    }
    // The state holds its parsed names still.
    registerLibCellViewCB(nullptr);
    // The callback is removed first, so dsCnameCell reads the stored cell without a new pass.
    // "top" shows that no refused call stored a host answer.
    EXPECT_STREQ(dsCnameCell(state.get(), 0), "top");
}

// ---- printing through the host ----

struct HostCase {
    const char *text;
    Call call;
    int argument;
    const char *buffer;
    std::size_t calls;
};

// Calls count the levels resolved. dsGetCname on kS resolves all 3. dsGetParent k resolves depth
// minus k plus one (1 gives 2, 2 gives 1). dsGetSubDesign n resolves n plus one.
const HostCase kHostCases[] = {
    // The answer for the last level is stored, never printed.
    {kS, Call::cname, 0, "@hl.htop(hv):I1@hl.hmid(hv):I2(3)", 3},
    // Resolved bindings are printed only where the text gave one.
    {"@work.top(sch):I1:I2", Call::cname, 0, "@hl.htop(hv):I1:I2", 3},
    {kS, Call::parent, 1, "@hl.htop(hv):I1", 2},
    {kS, Call::parent, 2, "@hl.htop(hv)", 1},
    // Only levels 0 to fromLevel are resolved.
    {kS, Call::subDesign, 0, "@hl.htop(hv):I1@cells.mid(sym):I2(3)", 1},
    {kS, Call::subDesign, 1, "@hl.hmid(hv):I2(3)", 2},
    // The host gave level 1 a binding that the text did not: the path starts
    // below it.
    {"@work.top(sch):I1:I2(7)", Call::subDesign, 1, ":I2(7)", 2},
};

class HostPrinting : public PrintTest, public testing::WithParamInterface<HostCase> {};

// Parsed with 1, so each printing call asks the installed host in order from level 0.
TEST_P(HostPrinting, PrintsTheHostsAnswers) {
    const HostCase &c = GetParam();
    SCOPED_TRACE(std::string(c.text) + " " + describe(c.call, c.argument));
    install(kHostAnswers);
    StatePtr state(dsStartParseCname(c.text, 1));
    ASSERT_NE(state, nullptr);
    SentinelBuffer buffer;
    EXPECT_EQ(print(c.call, state.get(), c.argument, buffer.data()), 0);
    buffer.expect(c.buffer);
    EXPECT_EQ(calls().size(), c.calls);

    // Every printing call resolves again, from level 0.
    forgetCalls();
    SentinelBuffer again;
    EXPECT_EQ(print(c.call, state.get(), c.argument, again.data()), 0);
    again.expect(c.buffer);
    ASSERT_EQ(calls().size(), c.calls);
    // The first pass asked about the parsed cell "top" and stored "htop". The second pass
    // therefore asks with the stored answer, as its first question shows.
    EXPECT_EQ(asked()[0], R"("htop"/(null))");
}

INSTANTIATE_TEST_SUITE_P(Printing, HostPrinting, testing::ValuesIn(kHostCases));

TEST_F(PrintTest, TheLastLevelsAnswerIsStored) {
    install(kHostAnswers);
    StatePtr state(dsStartParseCname(kS, 1));
    SentinelBuffer buffer;
    ASSERT_EQ(dsGetCname(state.get(), buffer.data()), 0);
    // Level 0 is asked with its cell and no identifier. Each later level is asked with the cell
    // the previous level was just given and its own identifier.
    EXPECT_EQ(asked(), (std::vector<std::string>{R"("top"/(null))", R"("htop"/"I1")", R"("hmid"/"I2")"}));
    EXPECT_STREQ(dsCnameCell(state.get(), 2), "hleaf");
    EXPECT_EQ(calls().size(), 3u);
}

TEST_F(PrintTest, AFailingHostLeavesTheStoredNamesPrinted) {
    // The second answer ends in 7 rather than 0, and the test treats that as a failing host. Level
    // 0 keeps "htop", level 1 prints its parsed binding, and dsGetCname still returns 0.
    install({{"hl", "htop", "hv", 0}, {"hl", "hmid", "hv", 7}});
    StatePtr state(dsStartParseCname(kS, 1));
    SentinelBuffer buffer;
    EXPECT_EQ(dsGetCname(state.get(), buffer.data()), 0);
    buffer.expect("@hl.htop(hv):I1@cells.mid(sym):I2(3)");
}

TEST_F(PrintTest, ALevel0ResolvedByTheHostIsPrinted) {
    // A state built without a binding on level 0 gets one from the host.
    install(kHostAnswers);
    // Level 0 has neither cell nor identifier, so the single question for dsGetSubDesign 0 is
    // "(null)/(null)". Its answer is not printed because no binding was given there.
    StatePtr state(dsStartParseCname(nullptr, 1));
    dsCnameAddNode(state.get(), nullptr, nullptr, nullptr, "I0", -1);
    dsCnameAddNode(state.get(), nullptr, nullptr, nullptr, "I1", 1);
    SentinelBuffer subDesign;
    EXPECT_EQ(dsGetSubDesign(state.get(), 0, subDesign.data()), 0);
    subDesign.expect(":I1(1)");
    EXPECT_EQ(asked(), (std::vector<std::string>{"(null)/(null)"}));
}

TEST_F(PrintTest, TheChipsSwitchSeesResolvedViews) {
    // Every answer's view is "chips", so the switch drops level 1's resolved binding from the
    // cname. dsGetSubDesign 1 still prints it, and level 0's chips view stays.
    install({{"hl", "htop", "chips", 0}, {"hl", "hmid", "chips", 0}, {"hl", "hleaf", "chips", 0}});
    StatePtr state(dsStartParseCname(kS, 1));
    dsIgnoreChipsBinding(1);
    SentinelBuffer cname, subDesign;
    EXPECT_EQ(dsGetCname(state.get(), cname.data()), 0);
    cname.expect("@hl.htop(chips):I1:I2(3)");
    EXPECT_EQ(dsGetSubDesign(state.get(), 1, subDesign.data()), 0);
    subDesign.expect("@hl.hmid(chips):I2(3)");
}

}  // namespace
