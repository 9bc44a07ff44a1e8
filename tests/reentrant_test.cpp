// A host callback that uses the library itself while a resolution pass is
// running: it parses, queries, prints, rewrites and releases other cnames and
// registers cells, and may even start a resolution pass of another state.
// The state under resolution must come out exactly as with a quiet callback.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "norvane.h"
#include "test_support.h"

namespace {

using norvane_test::RecordingHost;
using norvane_test::StatePtr;

constexpr const char *outerText = "@work.top(sch):I1@cells.mid(sym):I2(3):I3";

// What the callback sees and does, kept across the calls of one test.
struct Host {
    ParseState *underResolution = nullptr;
    int nesting = 0;           // callbacks running right now
    int innerPasses = 0;       // resolution passes started from inside a callback
    int registrations = 0;
    int stopAtCall = -1;       // this outermost call removes the callback
    int switchAtCall = -1;     // this outermost call installs the second callback
};

Host host;

// Everything a host may do from inside the callback, each result checked.
void useTheLibrary() {
    char out[512];

    StatePtr inner(dsStartParseCname("@inner.x(y):J1@m.n(o):J2(4)", 0));
    ASSERT_NE(inner, nullptr);
    EXPECT_EQ(dsCnameDepth(inner.get()), 2);
    EXPECT_STREQ(dsCnameCell(inner.get(), 1), "n");
    EXPECT_EQ(dsCnameIndex(inner.get(), 2), 4);
    dsUpdateIdent(inner.get(), 2, "J2b");
    dsCnameAddNode(inner.get(), nullptr, nullptr, nullptr, "J3", 0);
    EXPECT_EQ(dsGetCname(inner.get(), out), 0);
    EXPECT_STREQ(out, "@inner.x(y):J1@m.n(o):J2b(4):J3(0)");
    EXPECT_EQ(dsGetSubDesign(inner.get(), 1, out), 0);
    EXPECT_STREQ(out, "@m.n(o):J2b(4):J3(0)");
    inner.reset();

    StatePtr built(dsCreateState("bl", "bc", "bv"));
    dsCnameAddNode(built.get(), "l1", "c1", "v1", "B1", -1);
    dsCnameAddNode(built.get(), nullptr, nullptr, nullptr, "B2", 7);
    EXPECT_EQ(dsGetParent(built.get(), 0, out), 0);
    EXPECT_STREQ(out, "@bl.bc(bv):B1@l1.c1(v1):B2(7)");
    built.reset();

    std::string cell = "reentrant_" + std::to_string(++host.registrations);
    dsRegisterCell(cell.c_str(), "newlib", "newcell", "newview");
    EXPECT_EQ(dsGetNewCellName(cell.c_str(), out), 1);
    EXPECT_STREQ(out, "newcell");
    std::string renamed = "@l." + cell + "(v):K1@x." + cell + "(w):K2";
    EXPECT_EQ(dsGetUpdatedCPath(renamed.c_str(), out), 1);
    EXPECT_STREQ(out, "@newlib.newcell(v):K1@newlib.newcell(w):K2");
    dsReplaceCellView("@a.b(c):K1@d.e(f):K2", "e", "f", "g", "h", out);
    EXPECT_STREQ(out, "@a.b(c):K1@d.g(h):K2");

    // Reading the state under resolution is allowed; changing it is not.
    EXPECT_EQ(dsCnameDepth(host.underResolution), 3);
    EXPECT_STREQ(dsCnameIdent(host.underResolution, 1), "I1");

    // A resolution pass of another state, inside this one's.
    if (host.nesting == 1) {
        ++host.innerPasses;
        StatePtr nested(dsStartParseCname("@q.qc(qv):Q1@q.qd(qv):Q2", 1));
        EXPECT_EQ(dsGetCname(nested.get(), out), 0);
        EXPECT_STREQ(out, "@rl.r_qc(rv):Q1@rl.r_Q1(rv):Q2");
        EXPECT_STREQ(dsCnameCell(nested.get(), 2), "r_Q2");
    }
}

int NORVANE_CALLBACK secondCallback(const char *parentCell, const char *ident, char *outLib, char *outCell,
                                    char *outView) {
    norvane_test::nameAnswer('s', parentCell, ident, outLib, outCell, outView);
    return 0;
}

int NORVANE_CALLBACK busyCallback(const char *parentCell, const char *ident, char *outLib, char *outCell,
                                  char *outView) {
    ++host.nesting;
    // The answer goes in first, so that whatever the library does below must
    // leave this pass's buffers alone.
    norvane_test::nameAnswer('r', parentCell, ident, outLib, outCell, outView);
    if (host.nesting == 1) {
        int call = static_cast<int>(RecordingHost::calls.size());
        RecordingHost::record(parentCell, ident, outLib, outCell, outView);
        useTheLibrary();
        // Installing or removing a callback takes effect from the next level.
        if (call == host.stopAtCall) registerLibCellViewCB(nullptr);
        if (call == host.switchAtCall) registerLibCellViewCB(secondCallback);
    }
    --host.nesting;
    return 0;
}

enum class Pass { lib, cname, parent, subDesign };

struct Case {
    const char *name;
    Pass pass;
    int level;  // of the query, levels up of dsGetParent, or the level of dsGetSubDesign
    int stopAtCall;
    int switchAtCall;
    const char *result;  // what the call returns or writes
    std::vector<const char *> cells;  // the cells of the state afterwards
    std::vector<const char *> asked;  // what the callback was asked, in order, as "parentCell/ident"
};

void PrintTo(const Case &testCase, std::ostream *out) {
    *out << testCase.name;
}

const Case cases[] = {
    {"QueryLib", Pass::lib, 2, -1, -1, "rl", {"r_top", "r_I1", "r_I2", nullptr},
     {R"("top"/(null))", R"("r_top"/"I1")", R"("r_I1"/"I2")"}},
    {"Cname", Pass::cname, 0, -1, -1, "@rl.r_top(rv):I1@rl.r_I1(rv):I2(3):I3", {"r_top", "r_I1", "r_I2", "r_I3"},
     {R"("top"/(null))", R"("r_top"/"I1")", R"("r_I1"/"I2")", R"("r_I2"/"I3")"}},
    {"Parent", Pass::parent, 1, -1, -1, "@rl.r_top(rv):I1@rl.r_I1(rv):I2(3)", {"r_top", "r_I1", "r_I2", nullptr},
     {R"("top"/(null))", R"("r_top"/"I1")", R"("r_I1"/"I2")"}},
    {"SubDesign", Pass::subDesign, 1, -1, -1, "@rl.r_I1(rv):I2(3):I3", {"r_top", "r_I1", nullptr, nullptr},
     {R"("top"/(null))", R"("r_top"/"I1")"}},
    // The callback removes itself while answering level 1: levels 0 and 1
    // keep the answers, the pass ends there and the rest prints as parsed.
    {"CallbackRemovedMidPass", Pass::cname, 0, 1, -1, "@rl.r_top(rv):I1@rl.r_I1(rv):I2(3):I3",
     {"r_top", "r_I1", nullptr, nullptr}, {R"("top"/(null))", R"("r_top"/"I1")"}},
    // The callback hands over to another one while answering level 0.
    {"CallbackReplacedMidPass", Pass::cname, 0, -1, 0, "@rl.r_top(rv):I1@sl.s_I1(sv):I2(3):I3",
     {"r_top", "s_I1", "s_I2", "s_I3"}, {R"("top"/(null))"}},
};

class ReentrantCallback : public norvane_test::HostFixture, public testing::WithParamInterface<Case> {
protected:
    void SetUp() override {
        HostFixture::SetUp();
        host = Host();
        registerLibCellViewCB(busyCallback);
    }
};

TEST_P(ReentrantCallback, StateUnderResolutionEndsUpRight) {
    const Case &testCase = GetParam();
    host.stopAtCall = testCase.stopAtCall;
    host.switchAtCall = testCase.switchAtCall;
    StatePtr state(dsStartParseCname(outerText, 1));
    ASSERT_NE(state, nullptr);
    host.underResolution = state.get();

    std::vector<char> out(1024, '#');
    switch (testCase.pass) {
        case Pass::lib: EXPECT_STREQ(dsCnameLib(state.get(), testCase.level), testCase.result); break;
        case Pass::cname: EXPECT_EQ(dsGetCname(state.get(), out.data()), 0); break;
        case Pass::parent: EXPECT_EQ(dsGetParent(state.get(), testCase.level, out.data()), 0); break;
        case Pass::subDesign: EXPECT_EQ(dsGetSubDesign(state.get(), testCase.level, out.data()), 0); break;
    }
    if (testCase.pass != Pass::lib) {
        EXPECT_STREQ(out.data(), testCase.result);
    }

    EXPECT_EQ(asked(), std::vector<std::string>(testCase.asked.begin(), testCase.asked.end()));
    EXPECT_EQ(host.innerPasses, static_cast<int>(testCase.asked.size()));
    EXPECT_EQ(host.nesting, 0);

    // The state under resolution: its shape, identifiers and indices as
    // parsed, its bindings the answers of the levels the pass reached.
    ASSERT_EQ(dsCnameDepth(state.get()), 3);
    const char *idents[] = {nullptr, "I1", "I2", "I3"};
    const int indices[] = {-1, -1, 3, -1};
    for (int level = 0; level <= 3; ++level) {
        SCOPED_TRACE("level " + std::to_string(level));
        EXPECT_STREQ(dsCnameIdent(state.get(), level), idents[level]);
        EXPECT_EQ(dsCnameIndex(state.get(), level), indices[level]);
        const char *cell = testCase.cells[static_cast<std::size_t>(level)];
        if (cell == nullptr) continue;  // not reached: the parsed binding or none
        registerLibCellViewCB(nullptr);  // read what is stored, without a new pass
        EXPECT_STREQ(dsCnameCell(state.get(), level), cell);
        EXPECT_STREQ(dsCnameView(state.get(), level), cell[0] == 's' ? "sv" : "rv");
    }
    // Levels the pass did not reach still hold what the text gave them.
    registerLibCellViewCB(nullptr);
    if (testCase.cells[1] == nullptr) {
        EXPECT_STREQ(dsCnameCell(state.get(), 1), "mid");
    }
    if (testCase.cells[2] == nullptr) {
        EXPECT_EQ(dsCnameCell(state.get(), 2), nullptr);
    }
}

std::string caseName(const testing::TestParamInfo<Case> &param) {
    return param.param.name;
}

INSTANTIATE_TEST_SUITE_P(Passes, ReentrantCallback, testing::ValuesIn(cases), caseName);

}  // namespace
