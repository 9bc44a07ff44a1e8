// Every allocation of every call fails once (transient) and from there on
// (persistent), k = 1, 2, 3, ... until a call gets through without meeting
// a failure. Each time the call must give either the result of a run that
// had all the memory it wanted or the failure its documentation names, leave
// every state it touched sound and usable, and leak nothing. At the end the
// program prints, per call, how many allocations a successful run makes and
// how many runs met a failure.
#include <gtest/gtest.h>
#include <malloc.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "alloc_injector.h"
#include "norvane.h"
#include "registry/cell_registry.h"
#include "state/parse_state.h"
#include "test_support.h"

namespace {

// Ten levels: more than a state's first room when the parse cannot reserve
// the room for all of them at once, names that are quoted or numbers, an
// index 0 and a chips view.
constexpr const char *deepText =
    "@work.top(sch):I1@cells.mid(sym):I2(3):\\x.y\\(7)@007.leaf(v):I4:I5@l.c(chips):I6(0)"
    ":I7:I8(12)@a.b(c):I9";
constexpr const char *shortText = "@work.top(sch):I1@cells.mid(sym):I2(3)";

constexpr std::size_t bufferSize = 4096;

using norvane_test::SentinelBuffer;

// The host's resolver: answers every level with names made from what it is
// asked, "hl" "h_..." "hv", without allocating.
int NORVANE_CALLBACK answerLevel(const char *parentCell, const char *ident, char *outLib, char *outCell,
                                 char *outView) {
    norvane_test::nameAnswer('h', parentCell, ident, outLib, outCell, outView);
    return 0;
}

std::string nameOrDash(const char *name) {
    return name == nullptr ? std::string("~") : "'" + std::string(name) + "'";
}

// Everything a state holds, read from the fields without asking the host.
std::string describe(const ParseState *state) {
    if (state == nullptr) return "no state";
    std::string text = "depth " + std::to_string(state->depth) + " resolve " +
                       std::to_string(state->resolveThroughHost) + ":";
    for (std::int32_t level = 0; level <= state->depth; ++level) {
        text += " [" + nameOrDash(state->libs.items[level]) + " " + nameOrDash(state->cells.items[level]) + " " +
                nameOrDash(state->views.items[level]) + " " + nameOrDash(state->idents.items[level]) + " " +
                std::to_string(state->indices.items[level]) + (state->cellSet.items[level] ? " set]" : "]");
    }
    return text;
}

// What a resolution pass that stopped before level `resolved` leaves: the
// levels above it carry answerLevel's answers, the others what they held.
std::string describeResolvedAbove(const ParseState *state, std::int32_t resolved) {
    std::string text = "depth " + std::to_string(state->depth) + " resolve " +
                       std::to_string(state->resolveThroughHost) + ":";
    for (std::int32_t level = 0; level <= state->depth; ++level) {
        bool answered = level < resolved;
        const char *asked = level == 0 ? state->cells.items[0] : state->idents.items[level];
        text += " [" + (answered ? std::string("'hl'") : nameOrDash(state->libs.items[level])) + " " +
                (answered ? "'h_" + std::string(asked != nullptr ? asked : "none") + "'"
                          : nameOrDash(state->cells.items[level])) +
                " " + (answered ? std::string("'hv'") : nameOrDash(state->views.items[level])) + " " +
                nameOrDash(state->idents.items[level]) + " " + std::to_string(state->indices.items[level]) +
                (state->cellSet.items[level] ? " set]" : "]");
    }
    return text;
}

// The outcomes a call that resolves the state may leave when it runs out of
// memory: the pass stops at some level, as when the host fails there.
std::vector<std::string> stoppedPassOutcomes(const std::string &result, const ParseState *state) {
    std::vector<std::string> outcomes;
    for (std::int32_t resolved = 0; resolved <= state->depth + 1; ++resolved)
        outcomes.push_back(result + " | " + describeResolvedAbove(state, resolved));
    return outcomes;
}

template <typename T>
void expectSoundSequence(const norvane::Seq<T> &seq, std::int32_t levels, std::int32_t room, const char *name) {
    EXPECT_EQ(seq.size, levels) << name;
    EXPECT_EQ(seq.capacity, room) << name << ": the six sequences share one room";
    if (room > 0) {
        EXPECT_NE(seq.items, nullptr) << name;
    }
}

void expectSoundShape(const ParseState *state) {
    ASSERT_NE(state, nullptr);
    ASSERT_GE(state->depth, -1);
    std::int32_t levels = state->depth + 1;
    std::int32_t room = state->libs.capacity;
    ASSERT_GE(room, levels);
    expectSoundSequence(state->libs, levels, room, "libs");
    expectSoundSequence(state->cells, levels, room, "cells");
    expectSoundSequence(state->views, levels, room, "views");
    expectSoundSequence(state->idents, levels, room, "idents");
    expectSoundSequence(state->indices, levels, room, "indices");
    expectSoundSequence(state->cellSet, levels, room, "cellSet");
    if (room > 0) {
        // One block, starting with libs, holds all six at their claimed room.
        std::size_t bytes = static_cast<std::size_t>(room) *
                            (4 * sizeof(char *) + sizeof(std::int32_t) + sizeof(bool));
        EXPECT_GE(malloc_usable_size(state->libs.items), bytes)
            << "the storage is smaller than the room it claims";
        const char *block = reinterpret_cast<const char *>(state->libs.items);
        EXPECT_EQ(reinterpret_cast<const char *>(state->cellSet.items + room), block + bytes);
    }
}

// A state that a call has touched, failed or not: its shape holds, the
// queries read it, it grows further and prints. (The caller releases it.)
void expectUsable(ParseState *state) {
    expectSoundShape(state);
    if (testing::Test::HasFatalFailure()) return;
    EXPECT_EQ(dsCnameDepth(state), state->depth);
    for (int level = 0; level <= state->depth; ++level) {
        EXPECT_EQ(dsCnameIdent(state, level), state->idents.items[level]);
        EXPECT_EQ(dsCnameIndex(state, level), state->indices.items[level]);
    }
    int depth = state->depth;
    for (int added = 0; added < 9; ++added) {
        bool bound = added % 2 == 0;
        dsCnameAddNode(state, bound ? "gl" : nullptr, bound ? "gc" : nullptr, bound ? "gv" : nullptr, "G", added);
    }
    EXPECT_EQ(dsCnameDepth(state), depth + 9);
    expectSoundShape(state);
    std::vector<char> out(bufferSize);
    int result = dsGetCname(state, out.data());
    EXPECT_TRUE(result == 0 || result == 1);
    if (result == 0) {
        EXPECT_NE(std::strstr(out.data(), ":G(8)"), nullptr) << out.data();
    }
}

// One call under test. setUp prepares what it needs, unarmed; call makes the
// call, armed; outcome says what it left; failedOutcomes, asked between
// setUp and the call, what a call that ran out of memory may leave; tearDown
// releases everything, so that any block still live afterwards has leaked.
class Scenario {
public:
    virtual ~Scenario() = default;
    virtual void setUp() {}
    virtual void call() = 0;
    virtual std::string outcome() = 0;
    virtual std::string failedOutcome() = 0;
    virtual std::vector<std::string> failedOutcomes() { return {failedOutcome()}; }
    virtual std::vector<ParseState *> statesHeld() { return {}; }
    virtual void tearDown() {}
};

// ---- parse entry and building ----

class ParseScenario : public Scenario {
public:
    ParseScenario(const char *text, int resolve) : text_(text), resolve_(resolve) {}
    void call() override { state_ = dsStartParseCname(text_, resolve_); }
    std::string outcome() override { return describe(state_); }
    std::string failedOutcome() override { return describe(nullptr); }
    std::vector<ParseState *> statesHeld() override {
        return state_ ? std::vector<ParseState *>{state_} : std::vector<ParseState *>{};
    }
    void tearDown() override { dsStopParseCname(state_); }

private:
    const char *text_;
    int resolve_;
    ParseState *state_ = nullptr;
};

class CreateScenario : public Scenario {
public:
    void call() override { state_ = dsCreateState("lib", "top", "schematic"); }
    std::string outcome() override { return describe(state_); }
    std::string failedOutcome() override { return describe(nullptr); }
    std::vector<ParseState *> statesHeld() override {
        return state_ ? std::vector<ParseState *>{state_} : std::vector<ParseState *>{};
    }
    void tearDown() override { dsStopParseCname(state_); }

private:
    ParseState *state_ = nullptr;
};

// A scenario over one state held from setUp to tearDown; a failed call
// leaves it exactly as it was.
class StateScenario : public Scenario {
public:
    std::string failedOutcome() override { return describe(state_); }
    std::vector<ParseState *> statesHeld() override { return {state_}; }
    void tearDown() override {
        dsStopParseCname(state_);
        registerLibCellViewCB(nullptr);
    }

protected:
    ParseState *state_ = nullptr;
};

enum class Start { created, fromNothing, parsed };

class AddNodeScenario : public StateScenario {
public:
    AddNodeScenario(Start start, bool bound) : start_(start), bound_(bound) {}
    void setUp() override {
        if (start_ == Start::created) {
            // Eight levels: as many as the sequences hold before they first grow.
            state_ = dsCreateState("lib", "top", "sch");
            for (int level = 1; level < 8; ++level) {
                bool bound = level % 2 == 1;
                dsCnameAddNode(state_, bound ? "l" : nullptr, bound ? "c" : nullptr, bound ? "v" : nullptr, "I", level);
            }
        } else {
            state_ = dsStartParseCname(start_ == Start::parsed ? shortText : nullptr, 0);
        }
    }
    void call() override {
        dsCnameAddNode(state_, bound_ ? "nl" : nullptr, bound_ ? "nc" : nullptr, bound_ ? "nv" : nullptr, "New", 5);
    }
    std::string outcome() override { return describe(state_); }

private:
    Start start_;
    bool bound_;
};

class UpdateIdentScenario : public StateScenario {
public:
    explicit UpdateIdentScenario(bool ownText) : ownText_(ownText) {}
    void setUp() override { state_ = dsStartParseCname(shortText, 0); }
    void call() override { dsUpdateIdent(state_, 2, ownText_ ? dsCnameIdent(state_, 2) : "Renamed"); }
    std::string outcome() override { return describe(state_); }

private:
    bool ownText_;
};

// ---- queries and printing, with and without the host ----

enum class Query { lib, cell, view, ident, index, depth };

class QueryScenario : public StateScenario {
public:
    QueryScenario(Query query, int level, int resolve) : query_(query), level_(level), resolve_(resolve) {}
    void setUp() override {
        registerLibCellViewCB(resolve_ ? answerLevel : nullptr);
        state_ = dsStartParseCname(deepText, resolve_);
    }
    // Only keeps the result: a text made here would be allocated armed.
    void call() override {
        switch (query_) {
            case Query::lib: name_ = dsCnameLib(state_, level_); break;
            case Query::cell: name_ = dsCnameCell(state_, level_); break;
            case Query::view: name_ = dsCnameView(state_, level_); break;
            case Query::ident: name_ = dsCnameIdent(state_, level_); break;
            case Query::index: number_ = dsCnameIndex(state_, level_); break;
            case Query::depth: number_ = dsCnameDepth(state_); break;
        }
    }
    std::string outcome() override {
        bool isName = query_ != Query::index && query_ != Query::depth;
        return (isName ? nameOrDash(name_) : std::to_string(number_)) + " | " + describe(state_);
    }
    // A query whose resolution runs out of memory finds the field absent.
    std::string failedOutcome() override { return "~ | " + describe(state_); }
    std::vector<std::string> failedOutcomes() override { return stoppedPassOutcomes("~", state_); }

private:
    Query query_;
    int level_;
    int resolve_;
    const char *name_ = nullptr;
    int number_ = 0;
};

enum class Print { cname, parent, subDesign };

// Whether the host callback is registered while the state prints; the
// state's own resolve flag is the scenario's `resolve`.
enum class Host { none, registered };

class PrintScenario : public StateScenario {
public:
    PrintScenario(Print print, int level, int resolve, Host host = Host::registered)
        : print_(print), level_(level), resolve_(resolve), host_(host) {}
    void setUp() override {
        registerLibCellViewCB(host_ == Host::registered ? answerLevel : nullptr);
        state_ = dsStartParseCname(deepText, resolve_);
        out_ = SentinelBuffer();
    }
    void call() override {
        switch (print_) {
            case Print::cname: result_ = dsGetCname(state_, out_.data()); break;
            case Print::parent: result_ = dsGetParent(state_, level_, out_.data()); break;
            case Print::subDesign: result_ = dsGetSubDesign(state_, level_, out_.data()); break;
        }
    }
    std::string outcome() override {
        return std::to_string(result_) + " " + out_.describe() + " | " + describe(state_);
    }
    std::string failedOutcome() override { return "1 untouched | " + describe(state_); }
    std::vector<std::string> failedOutcomes() override { return stoppedPassOutcomes("1 untouched", state_); }

private:
    Print print_;
    int level_;
    int resolve_;
    Host host_;
    int result_ = -1;
    SentinelBuffer out_;
};

class StopScenario : public Scenario {
public:
    void setUp() override { state_ = dsStartParseCname(deepText, 1); }
    void call() override { dsStopParseCname(state_); }
    std::string outcome() override { return "released"; }
    std::string failedOutcome() override { return "released"; }

private:
    ParseState *state_ = nullptr;
};

// ---- one-step rewrites ----

class ReplaceScenario : public Scenario {
public:
    void setUp() override { out_ = SentinelBuffer(); }
    void call() override { dsReplaceCellView(deepText, "mid", "sym", "mid3", "sch3", out_.data()); }
    std::string outcome() override { return out_.describe(); }
    std::string failedOutcome() override { return "untouched"; }

private:
    SentinelBuffer out_;
};

// Registered once for the whole program (the registry cannot be emptied):
// top keeps its cell and gets a new library and view, mid becomes mid2 whose
// own registration brings the view, leaf is renamed without a view.
void registerRenames() {
    static bool registered = false;
    if (registered) return;
    registered = true;
    dsRegisterCell("top", "lib9", "top", "view9");
    dsRegisterCell("mid", "newlib", "mid2", "sym2");
    dsRegisterCell("mid2", "lib2", "mid2", "sym3");
    dsRegisterCell("leaf", "leaflib", "leaf2", "ignored");
}

class UpdatedPathScenario : public Scenario {
public:
    void setUp() override {
        registerRenames();
        out_ = SentinelBuffer();
    }
    void call() override { result_ = dsGetUpdatedCPath(deepText, out_.data()); }
    std::string outcome() override {
        return std::to_string(result_) + " " + out_.describe() + " rename mode " +
               std::to_string(norvane::renameMode.active);
    }
    std::string failedOutcome() override { return "0 untouched rename mode 0"; }

private:
    int result_ = -1;
    SentinelBuffer out_;
};

// ---- cell registry ----

// Releases nothing, but takes what the registry owns out of the injector's
// count of live blocks: it is meant to stay until the library is unloaded.
void forgetRegistryStorage() {
    const norvane::CellRegistry &registry = norvane::cellRegistry;
    for (std::uint32_t i = 0; i < registry.slotCount; ++i) injectorForget(registry.slots[i].rename);
    injectorForget(registry.slots);
    injectorForget(registry.slotOfId);
}

std::string lookup(const std::string &name, const char *shownAs) {
    std::int32_t id = norvane::findCellId(name.data(), name.size());
    if (id == 0) return std::string(shownAs) + " unregistered";
    return std::string(shownAs) + " -> " + nameOrDash(norvane::newLibOf(id)) + "." + nameOrDash(norvane::newCellOf(id)) + "(" +
           nameOrDash(norvane::newViewOf(id)) + ")" + (id == norvane::cellRegistry.lastCellId ? " latest" : "");
}

enum class Registration { freshName, knownName, tablesFull };

// Registers new names until one more grows the name and id tables.
void fillTables(const norvane::CellRegistry &registry) {
    static int filler = 0;
    while (registry.slotCount == 0 || (registry.nameCount + 1) * 2 <= registry.slotCount)
        dsRegisterCell(("filler_" + std::to_string(++filler)).c_str(), "f", "f", "f");
}

class RegisterScenario : public Scenario {
public:
    explicit RegisterScenario(Registration kind) : kind_(kind) {}
    void setUp() override {
        static int serial = 0;
        name_ = "cell_" + std::to_string(++serial);
        norvane::CellRegistry &registry = norvane::cellRegistry;
        dsRegisterCell("kept", "keptlib", "keptcell", "keptview");
        if (kind_ == Registration::knownName) dsRegisterCell(name_.c_str(), "oldlib", "oldcell", "oldview");
        if (kind_ == Registration::tablesFull) fillTables(registry);
        lastIdBefore_ = registry.lastCellId;
        namesBefore_ = registry.nameCount;
    }
    void call() override { dsRegisterCell(name_.c_str(), "newlib", "newcell", "newview"); }
    std::string outcome() override {
        const norvane::CellRegistry &registry = norvane::cellRegistry;
        return "ids +" + std::to_string(registry.lastCellId - lastIdBefore_) + " names +" +
               std::to_string(registry.nameCount - namesBefore_) + "; " + lookup(name_, "the name") + "; " + lookup("kept", "kept");
    }
    std::string failedOutcome() override {
        return "ids +0 names +0; " + lookup(name_, "the name") + "; " + lookup("kept", "kept");
    }
    void tearDown() override { forgetRegistryStorage(); }

private:
    Registration kind_;
    std::string name_;
    std::int32_t lastIdBefore_ = 0;
    std::uint32_t namesBefore_ = 0;
};

// A host that registers its cells again each time it opens a design: every
// registration releases the one it supersedes, so the live blocks stay
// those of the latest, and the names keep leading to their latest.
TEST(RegisteringAgain, KeepsTheRegistryFlat) {
    dsRegisterCell("bystander", "blib", "bcell", "bview");
    injectorArm(0, injectTransient);
    dsRegisterCell("again", "lib", "cell0", "view");
    const long baseline = injectorLiveBlocks();
    long most = baseline;
    long wrongAnswers = 0;
    char cell[32];
    char answer[32];
    for (int pass = 1; pass <= 100000; ++pass) {
        std::snprintf(cell, sizeof cell, "cell%d", pass);
        dsRegisterCell("again", "lib", cell, "view");
        most = std::max(most, injectorLiveBlocks());
        if (dsGetNewCellName("again", answer) != 1 || std::strcmp(answer, cell) != 0) ++wrongAnswers;
    }
    injectorDisarm();
    EXPECT_FALSE(injectorSetOverflowed());
    EXPECT_EQ(most, baseline) << "live blocks grew with the registrations";
    EXPECT_EQ(wrongAnswers, 0) << "a name did not lead to its latest registration";
    EXPECT_EQ(dsGetNewCellName("bystander", answer), 1);
    EXPECT_STREQ(answer, "bcell");
    forgetRegistryStorage();
}

class NewCellNameScenario : public Scenario {
public:
    void setUp() override {
        registerRenames();
        out_ = SentinelBuffer();
    }
    void call() override { result_ = dsGetNewCellName("mid", out_.data()); }
    std::string outcome() override { return std::to_string(result_) + " " + out_.describe(); }
    std::string failedOutcome() override { return "no failure possible"; }

private:
    int result_ = -1;
    SentinelBuffer out_;
};

// ---- the sized calls ----

enum class SizedPrint { cname, parent, subDesign, full };

// A sized printer into a buffer with room to spare: running out of memory
// while the host's answers are stored gives -2 and writes nothing.
class SizedPrintScenario : public StateScenario {
public:
    SizedPrintScenario(SizedPrint print, int level, int resolve) : print_(print), level_(level), resolve_(resolve) {}
    void setUp() override {
        registerLibCellViewCB(answerLevel);
        state_ = dsStartParseCname(deepText, resolve_);
        out_ = SentinelBuffer();
    }
    void call() override {
        char *buf = out_.data();
        switch (print_) {
            case SizedPrint::cname: result_ = nvGetCname(state_, buf, bufferSize); break;
            case SizedPrint::parent: result_ = nvGetParent(state_, level_, buf, bufferSize); break;
            case SizedPrint::subDesign: result_ = nvGetSubDesign(state_, level_, buf, bufferSize); break;
            case SizedPrint::full: result_ = nvGetFullCname(state_, buf, bufferSize); break;
        }
    }
    std::string outcome() override {
        return std::to_string(result_) + " " + out_.describe() + " | " + describe(state_);
    }
    std::string failedOutcome() override { return "-2 untouched | " + describe(state_); }
    std::vector<std::string> failedOutcomes() override { return stoppedPassOutcomes("-2 untouched", state_); }

private:
    SizedPrint print_;
    int level_;
    int resolve_;
    std::ptrdiff_t result_ = 0;
    SentinelBuffer out_;
};

// The sized rewrites keep the last binding; a failure is -2 with the buffer
// and the count untouched.
class SizedRewriteScenario : public Scenario {
public:
    explicit SizedRewriteScenario(bool renames) : renames_(renames) {}
    void setUp() override {
        registerRenames();
        out_ = SentinelBuffer();
    }
    void call() override {
        result_ = renames_ ? nvGetUpdatedCPath(deepText, NV_KEEP_LAST_BINDING, out_.data(), bufferSize, &count_)
                           : nvReplaceCellView(deepText, "b", "c", "x", "y", NV_KEEP_LAST_BINDING, out_.data(),
                                               bufferSize, &count_);
    }
    std::string outcome() override {
        return std::to_string(result_) + " " + out_.describe() + " count " + std::to_string(count_) +
               " rename mode " + std::to_string(norvane::renameMode.active);
    }
    std::string failedOutcome() override { return "-2 untouched count -7 rename mode 0"; }

private:
    bool renames_;
    std::ptrdiff_t result_ = 0;
    int count_ = -7;
    SentinelBuffer out_;
};

class CheckScenario : public Scenario {
public:
    explicit CheckScenario(const char *text) : text_(text) {}
    void call() override { result_ = nvCheckCname(text_, &column_, reason_, sizeof reason_); }
    std::string outcome() override {
        return std::to_string(result_) + " column " + std::to_string(column_) + " '" + reason_ + "'";
    }
    std::string failedOutcome() override { return "-2 column -7 'untouched'"; }

private:
    const char *text_;
    int result_ = 0;
    int column_ = -7;
    char reason_[NV_REASON_SIZE] = "untouched";
};

// ---- the table ----

struct Case {
    const char *name;
    const char *exported;
    std::function<std::unique_ptr<Scenario>()> make;
    const char *expected;  // part of the outcome of a run with all the memory it wants
};

void PrintTo(const Case &testCase, std::ostream *out) {
    *out << testCase.name;
}

template <typename S, typename... Args>
std::function<std::unique_ptr<Scenario>()> make(Args... args) {
    return [=] { return std::unique_ptr<Scenario>(new S(args...)); };
}

const Case cases[] = {
    {"ParseDeep", "dsStartParseCname", make<ParseScenario>(deepText, 1),
     "depth 9 resolve 1: ['work' 'top' 'sch' ~ -1 set] ['cells' 'mid' 'sym' 'I1' -1 set] [~ ~ ~ 'I2' 3] "
     "['7' 'leaf' 'v' '\\x.y\\' 7 set] [~ ~ ~ 'I4' -1] ['l' 'c' 'chips' 'I5' -1 set] [~ ~ ~ 'I6' 0] "
     "[~ ~ ~ 'I7' -1] ['a' 'b' 'c' 'I8' 12 set] [~ ~ ~ 'I9' -1]"},
    {"ParseNull", "dsStartParseCname", make<ParseScenario>(nullptr, 0), "depth -1 resolve 0:"},
    {"ParseRejected", "dsStartParseCname", make<ParseScenario>("@l.c(v):a(1)@m.d(w):b(x)", 0), "no state"},
    {"CreateState", "dsCreateState", make<CreateScenario>(), "['lib' 'top' 'schematic' ~ -1 set]"},
    {"AddNodeBound", "dsCnameAddNode", make<AddNodeScenario>(Start::created, true), "['nl' 'nc' 'nv' 'New' 5 set]"},
    {"AddNodeUnbound", "dsCnameAddNode", make<AddNodeScenario>(Start::created, false), "[~ ~ ~ 'New' 5]"},
    {"AddNodeAfterParse", "dsCnameAddNode", make<AddNodeScenario>(Start::parsed, true),
     "'I2' 3] ['nl' 'nc' 'nv' 'New' 5 set]"},
    {"AddNodeToNothing", "dsCnameAddNode", make<AddNodeScenario>(Start::fromNothing, false),
     "depth 0 resolve 0: [~ ~ ~ 'New' 5]"},
    {"UpdateIdent", "dsUpdateIdent", make<UpdateIdentScenario>(false), "'Renamed' 3]"},
    {"UpdateIdentOwnText", "dsUpdateIdent", make<UpdateIdentScenario>(true), "'I2' 3]"},
    {"LibResolved", "dsCnameLib", make<QueryScenario>(Query::lib, 4, 1), "'hl' | "},
    {"CellResolved", "dsCnameCell", make<QueryScenario>(Query::cell, 9, 1), "'h_I9' | "},
    {"ViewResolved", "dsCnameView", make<QueryScenario>(Query::view, 7, 1), "'hv' | "},
    {"LibPresent", "dsCnameLib", make<QueryScenario>(Query::lib, 1, 1), "'cells' | "},
    {"Ident", "dsCnameIdent", make<QueryScenario>(Query::ident, 3, 1), "'\\x.y\\' | "},
    {"Index", "dsCnameIndex", make<QueryScenario>(Query::index, 8, 1), "12 | "},
    {"Depth", "dsCnameDepth", make<QueryScenario>(Query::depth, 0, 1), "9 | "},
    {"CnameResolved", "dsGetCname", make<PrintScenario>(Print::cname, 0, 1),
     "0 '@hl.h_top(hv):I1@hl.h_I1(hv):I2(3):\\x.y\\(7)@hl.h_\\x.y\\(hv):I4:I5@hl.h_I5(hv):I6(0):I7:I8(12)"
     "@hl.h_I8(hv):I9'"},
    {"CnameUnresolved", "dsGetCname", make<PrintScenario>(Print::cname, 0, 0),
     "0 '@work.top(sch):I1@cells.mid(sym):I2(3):\\x.y\\(7)@7.leaf(v):I4:I5@l.c(chips):I6(0):I7:I8(12)"
     "@a.b(c):I9'"},
    {"CnameNoHost", "dsGetCname", make<PrintScenario>(Print::cname, 0, 1, Host::none),
     "0 '@work.top(sch):I1@cells.mid(sym):I2(3):\\x.y\\(7)@7.leaf(v):I4:I5@l.c(chips):I6(0):I7:I8(12)"
     "@a.b(c):I9'"},
    {"ParentResolved", "dsGetParent", make<PrintScenario>(Print::parent, 6, 1),
     "0 '@hl.h_top(hv):I1@hl.h_I1(hv):I2(3):\\x.y\\(7)'"},
    {"SubDesignResolved", "dsGetSubDesign", make<PrintScenario>(Print::subDesign, 1, 1),
     "0 '@hl.h_I1(hv):I2(3):\\x.y\\(7)@7.leaf(v):I4:I5@l.c(chips):I6(0):I7:I8(12)@a.b(c):I9'"},
    {"SubDesignUnresolved", "dsGetSubDesign", make<PrintScenario>(Print::subDesign, 3, 0),
     "0 '@7.leaf(v):I4:I5@l.c(chips):I6(0):I7:I8(12)@a.b(c):I9'"},
    {"StopParse", "dsStopParseCname", make<StopScenario>(), "released"},
    {"ReplaceCellView", "dsReplaceCellView", make<ReplaceScenario>(),
     "'@work.top(sch):I1@cells.mid3(sch3):I2(3):\\x.y\\(7)@7.leaf(v):I4"},
    {"UpdatedPath", "dsGetUpdatedCPath", make<UpdatedPathScenario>(),
     "1 '@lib9.top(view9):I1@newlib.mid2(sym3):I2(3):\\x.y\\(7)@leaflib.leaf2(v):I4:I5@l.c(chips)"},
    {"RegisterFreshName", "dsRegisterCell", make<RegisterScenario>(Registration::freshName),
     "ids +1 names +1; the name -> 'newlib'.'newcell'('newview') latest"},
    {"RegisterKnownName", "dsRegisterCell", make<RegisterScenario>(Registration::knownName),
     "ids +1 names +0; the name -> 'newlib'.'newcell'('newview') latest"},
    {"RegisterGrowingTables", "dsRegisterCell", make<RegisterScenario>(Registration::tablesFull),
     "ids +1 names +1; the name -> 'newlib'.'newcell'('newview') latest"},
    {"NewCellName", "dsGetNewCellName", make<NewCellNameScenario>(), "1 'mid2'"},
    {"SizedCnameResolved", "nvGetCname", make<SizedPrintScenario>(SizedPrint::cname, 0, 1),
     "107 '@hl.h_top(hv):I1@hl.h_I1(hv):I2(3)"},
    {"SizedParentResolved", "nvGetParent", make<SizedPrintScenario>(SizedPrint::parent, 6, 1),
     "43 '@hl.h_top(hv):I1@hl.h_I1(hv):I2(3):\\x.y\\(7)'"},
    {"SizedSubDesignResolved", "nvGetSubDesign", make<SizedPrintScenario>(SizedPrint::subDesign, 1, 1),
     "'@hl.h_I1(hv):I2(3):\\x.y\\(7)@7.leaf(v)"},
    // Never asks the host: the text's own bindings, whatever resolution did.
    {"FullCname", "nvGetFullCname", make<SizedPrintScenario>(SizedPrint::full, 0, 1),
     "'@work.top(sch):I1@cells.mid(sym):I2(3):\\x.y\\(7)@7.leaf(v):I4:I5@l.c(chips):I6(0):I7:I8(12)"
     "@a.b(c):I9'"},
    {"SizedUpdatedPath", "nvGetUpdatedCPath", make<SizedRewriteScenario>(true),
     "'@lib9.top(view9):I1@newlib.mid2(sym3):I2(3):\\x.y\\(7)@leaflib.leaf2(v):I4:I5@l.c(chips)"},
    {"SizedReplaceCellView", "nvReplaceCellView", make<SizedRewriteScenario>(false),
     ":I8(12)@a.x(y):I9' count 1"},
    {"CheckValid", "nvCheckCname", make<CheckScenario>(deepText), "0 column 0 ''"},
    {"CheckInvalid", "nvCheckCname", make<CheckScenario>("@l.c(v):a(1)@m.d(w):b(x)"),
     "1 column 23 'expected an index number after '(''"},
};

// ---- the runs ----

struct Tally {
    const char *exported = "";
    long allocations = 0;  // in a run that had all the memory it wanted
    long runs[2] = {0, 0};  // runs with a failure, by mode
};

std::map<std::string, Tally> &tallies() {
    static std::map<std::string, Tally> all;
    return all;
}

class SummaryPrinter : public testing::Environment {
public:
    void TearDown() override {
        if (tallies().empty()) return;
        std::printf("allocation points per call (runs with a failure: transient / persistent):\n");
        for (const auto &[name, tally] : tallies()) {
            std::printf("  %-20s %-22s %3ld points  (%ld / %ld)\n", tally.exported, name.c_str(),
                        tally.allocations, tally.runs[injectTransient], tally.runs[injectPersistent]);
        }
    }
};

[[maybe_unused]] const testing::Environment *const summary = testing::AddGlobalTestEnvironment(new SummaryPrinter);

struct RunResult {
    std::string outcome;
    std::vector<std::string> failedOutcomes;
    long allocations = 0;
    bool failureInjected = false;
    long leakedBlocks = 0;
};

// One call with allocation failAt failing (0: none), checked for soundness
// of the states it leaves; everything released again afterwards.
RunResult runOnce(const Case &testCase, long failAt, InjectMode mode) {
    std::unique_ptr<Scenario> scenario = testCase.make();
    scenario->setUp();
    RunResult run;
    run.failedOutcomes = scenario->failedOutcomes();
    injectorArm(failAt, mode);
    scenario->call();
    injectorDisarm();
    run.allocations = injectorAllocations();
    run.failureInjected = injectorFailureInjected() != 0;
    run.outcome = scenario->outcome();
    for (ParseState *state : scenario->statesHeld()) expectUsable(state);
    EXPECT_FALSE(norvane::renameMode.active);
    scenario->tearDown();
    run.leakedBlocks = injectorLiveBlocks();
    return run;
}

class AllocationFailure : public testing::TestWithParam<std::tuple<Case, InjectMode>> {};

TEST_P(AllocationFailure, EveryAllocationFailsCleanly) {
    const Case &testCase = std::get<0>(GetParam());
    InjectMode mode = std::get<1>(GetParam());

    RunResult reference = runOnce(testCase, 0, mode);
    ASSERT_FALSE(reference.failureInjected);
    ASSERT_EQ(reference.leakedBlocks, 0) << "blocks leaked with all the memory wanted";
    ASSERT_NE(reference.outcome.find(testCase.expected), std::string::npos) << reference.outcome;

    Tally &tally = tallies()[testCase.name];
    tally.exported = testCase.exported;
    tally.allocations = reference.allocations;

    long failAt = 1;
    for (;; ++failAt) {
        ASSERT_LT(failAt, 100000) << "the call never gets through";
        RunResult run = runOnce(testCase, failAt, mode);
        ASSERT_FALSE(HasFailure()) << "failing allocation " << failAt;
        if (!run.failureInjected) {
            EXPECT_EQ(run.outcome, reference.outcome) << "nothing failed, yet the result differs";
            EXPECT_EQ(run.leakedBlocks, 0);
            break;
        }
        bool failedCleanly = std::find(run.failedOutcomes.begin(), run.failedOutcomes.end(), run.outcome) !=
                             run.failedOutcomes.end();
        ASSERT_TRUE(run.outcome == reference.outcome || failedCleanly)
            << "failing allocation " << failAt << "\n  outcome:   " << run.outcome
            << "\n  succeeded: " << reference.outcome << "\n  failed:    " << run.failedOutcomes.front();
        ASSERT_EQ(run.leakedBlocks, 0) << "failing allocation " << failAt << " leaks";
    }
    ASSERT_FALSE(injectorSetOverflowed());
    tally.runs[mode] = failAt - 1;
    RecordProperty("allocation_points", static_cast<int>(reference.allocations));
    RecordProperty("runs_with_a_failure", static_cast<int>(failAt - 1));
}

std::string caseName(const testing::TestParamInfo<AllocationFailure::ParamType> &info) {
    return std::string(std::get<0>(info.param).name) +
           (std::get<1>(info.param) == injectTransient ? "_Transient" : "_Persistent");
}

INSTANTIATE_TEST_SUITE_P(EveryCall, AllocationFailure,
                         testing::Combine(testing::ValuesIn(cases),
                                          testing::Values(injectTransient, injectPersistent)),
                         caseName);

}  // namespace
