// norvane as a host meets it: the shared library loaded at run time, every
// call found by the plain name that norvane.def exports, and called through
// pointers of the header's types. This program does not link the library.
#include <gtest/gtest.h>

#include <string>
#include <type_traits>
#include <vector>

#ifdef _WIN32
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#else
#include <dlfcn.h>
#endif

#include "c_host.h"
#include "norvane.h"
#include "norvane_exports.h"

namespace {

// On 32-bit Windows the calls and the callback are cdecl: a host that
// declares them so must match the header, or every call unbalances the stack.
#if defined(_WIN32) && !defined(_WIN64)
static_assert(std::is_same_v<decltype(&dsGetParent), int(__cdecl *)(ParseState *, int, char *)>);
static_assert(std::is_same_v<decltype(&dsCnameAddNode),
                             void(__cdecl *)(ParseState *, const char *, const char *, const char *,
                                             const char *, int)>);
static_assert(std::is_same_v<LibCellViewCallback,
                             int(__cdecl *)(const char *, const char *, char *, char *, char *)>);
#endif

#ifdef _WIN32
using Handle = HMODULE;
using Address = void (*)();

// norvane.dll, copied alone into a directory beside this program.
std::string libraryPath() {
    char self[MAX_PATH];
    DWORD length = GetModuleFileNameA(nullptr, self, MAX_PATH);
    std::string path(self, length);
    return path.substr(0, path.find_last_of("\\/") + 1) + NORVANE_LIBRARY_DIR "\\norvane.dll";
}

Handle openLibrary() { return LoadLibraryA(libraryPath().c_str()); }
void closeLibrary(Handle library) { FreeLibrary(library); }
bool isLoaded() { return GetModuleHandleA("norvane.dll") != nullptr; }
std::string loadError() { return libraryPath() + ": error " + std::to_string(GetLastError()); }

Address address(Handle library, const char *name) {
    return reinterpret_cast<Address>(GetProcAddress(library, name));
}
#else
using Handle = void *;
using Address = void *;

Handle openLibrary() { return dlopen(NORVANE_LIBRARY_PATH, RTLD_NOW | RTLD_LOCAL); }
void closeLibrary(Handle library) { dlclose(library); }

bool isLoaded() {
    Handle library = dlopen(NORVANE_LIBRARY_PATH, RTLD_NOW | RTLD_NOLOAD);
    if (library != nullptr) dlclose(library);
    return library != nullptr;
}

std::string loadError() {
    const char *error = dlerror();
    return error != nullptr ? error : NORVANE_LIBRARY_PATH;
}

Address address(Handle library, const char *name) { return dlsym(library, name); }
#endif

template <class Function>
Function resolve(Handle library, const char *name) {
    return reinterpret_cast<Function>(address(library, name));
}

#define NORVANE_CALLS(X)                                                                             \
    X(dsStartParseCname) X(dsCreateState) X(dsCnameAddNode) X(dsStopParseCname) X(dsCnameDepth)    \
    X(dsCnameLib) X(dsCnameCell) X(dsCnameView) X(dsCnameIdent) X(dsCnameIndex) X(dsUpdateIdent)    \
    X(registerLibCellViewCB) X(dsGetParent) X(dsGetCname) X(dsIgnoreChipsBinding) X(dsGetSubDesign) \
    X(dsReplaceCellView) X(dsGetUpdatedCPath) X(dsRegisterCell) X(dsGetNewCellName)               \
    X(nvGetParent) X(nvGetCname) X(nvGetSubDesign) X(nvGetFullCname) X(nvGetUpdatedCPath)           \
    X(nvReplaceCellView) X(nvGetNewCellName) X(nvCheckCname) X(nvVersion)

// The header's pointer type of each call is the type of the call itself.
#define NORVANE_SAME_TYPE(name) \
    static_assert(std::is_same_v<PFN_##name, decltype(&::name)>, "PFN_" #name " differs from " #name);
NORVANE_CALLS(NORVANE_SAME_TYPE)
#undef NORVANE_SAME_TYPE

// Every call, each held in the header's pointer type, as a host that
// loads the library holds them.
struct Api {
#define NORVANE_MEMBER(name) PFN_##name name = nullptr;
    NORVANE_CALLS(NORVANE_MEMBER)
#undef NORVANE_MEMBER

    // Resolves every call; returns the names of those that are not exported.
    std::string resolveFrom(Handle library) {
        std::string missing;
#define NORVANE_RESOLVE(name) \
    if ((name = resolve<PFN_##name>(library, #name)) == nullptr) missing += " " #name;
        NORVANE_CALLS(NORVANE_RESOLVE)
#undef NORVANE_RESOLVE
        return missing;
    }
};
#undef NORVANE_CALLS

constexpr const char *kCname = "@work.top(sch):I1@cells.mid(sym):I2(3)";

// Loads the library afresh for each test and unloads it afterwards.
class LoadedLibrary : public ::testing::Test {
protected:
    void SetUp() override {
        library = openLibrary();
        ASSERT_NE(library, nullptr) << loadError();
        std::string missing = api.resolveFrom(library);
        ASSERT_TRUE(missing.empty()) << "declared in norvane.h but not exported:" << missing;
    }

    void TearDown() override {
        if (library != nullptr) closeLibrary(library);
    }

    Handle library = nullptr;
    Api api;
};

TEST_F(LoadedLibrary, ResolvesEveryNameOfTheDefinitionFile) {
    std::string unresolved;
    for (const char *name : norvaneExportNames)
        if (address(library, name) == nullptr) unresolved += std::string(" ") + name;
    EXPECT_TRUE(unresolved.empty()) << "not found by name:" << unresolved;
}

TEST_F(LoadedLibrary, ParsesQueriesPrintsAndReleases) {
    ParseState *state = api.dsStartParseCname(kCname, 0);
    ASSERT_NE(state, nullptr);
    EXPECT_EQ(api.dsCnameDepth(state), 2);
    EXPECT_STREQ(api.dsCnameLib(state, 0), "work");
    EXPECT_STREQ(api.dsCnameView(state, 1), "sym");
    EXPECT_STREQ(api.dsCnameIdent(state, 1), "I1");
    EXPECT_EQ(api.dsCnameIndex(state, 2), 3);
    EXPECT_EQ(api.dsCnameLib(state, 2), nullptr);

    char buffer[128];
    EXPECT_EQ(api.dsGetParent(state, 1, buffer), 0);
    EXPECT_STREQ(buffer, "@work.top(sch):I1");
    EXPECT_EQ(api.dsGetSubDesign(state, 1, buffer), 0);
    EXPECT_STREQ(buffer, "@cells.mid(sym):I2(3)");
    api.dsUpdateIdent(state, 1, "J1");
    EXPECT_EQ(api.dsGetCname(state, buffer), 0);
    EXPECT_STREQ(buffer, "@work.top(sch):J1@cells.mid(sym):I2(3)");
    api.dsStopParseCname(state);
}

TEST_F(LoadedLibrary, BuildsTheSameCnameLevelByLevel) {
    ParseState *state = api.dsCreateState("work", "top", "sch");
    ASSERT_NE(state, nullptr);
    api.dsCnameAddNode(state, "cells", "mid", "sym", "I1", -1);
    api.dsCnameAddNode(state, nullptr, nullptr, nullptr, "I2", 3);
    char buffer[128];
    EXPECT_EQ(api.dsGetCname(state, buffer), 0);
    EXPECT_STREQ(buffer, kCname);
    api.dsStopParseCname(state);
}

TEST_F(LoadedLibrary, RewritesInOneStep) {
    char buffer[128];
    api.dsReplaceCellView(kCname, "mid", "sym", "mid2", "layout", buffer);
    EXPECT_STREQ(buffer, "@work.top(sch):I1@cells.mid2(layout):I2(3)");

    api.dsRegisterCell("mid", "newcells", "mid", "layout");
    EXPECT_EQ(api.dsGetUpdatedCPath(kCname, buffer), 1);
    EXPECT_STREQ(buffer, "@work.top(sch):I1@newcells.mid(layout):I2(3)");
    char name[16] = "";
    EXPECT_EQ(api.dsGetNewCellName("mid", name), 1);
    EXPECT_STREQ(name, "mid");
    EXPECT_EQ(api.dsGetNewCellName("top", name), 0);
    EXPECT_STREQ(name, "top");
}

// The sized calls take and give pointer-sized integers: through their
// pointers, on each leg's calling convention, the arguments arrive whole.
TEST_F(LoadedLibrary, SizedCallsThroughTheirPointers) {
    EXPECT_STREQ(api.nvVersion(), NORVANE_VERSION);
    ParseState *state = api.dsStartParseCname("@work.top(sch):I1@cells.leaf(sym)", 0);
    ASSERT_NE(state, nullptr);
    char buffer[8];
    EXPECT_EQ(api.nvGetFullCname(state, buffer, sizeof buffer), 33);
    EXPECT_STREQ(buffer, "@work.t");
    EXPECT_EQ(api.nvGetCname(state, nullptr, 0), 17);
    EXPECT_EQ(api.nvGetParent(state, 1, buffer, sizeof buffer), 14);
    EXPECT_EQ(api.nvGetSubDesign(state, 1, buffer, sizeof buffer), -1);
    api.dsStopParseCname(state);

    api.dsRegisterCell("leaf", "newlib", "leaf2", "v");
    int renamed = 0;
    char text[64];
    EXPECT_EQ(api.nvGetUpdatedCPath("@work.top(sch):I1@cells.leaf(sym)", NV_KEEP_LAST_BINDING, text, sizeof text,
                                    &renamed),
              35);
    EXPECT_STREQ(text, "@work.top(sch):I1@newlib.leaf2(sym)");
    EXPECT_EQ(renamed, 1);
    int replaced = 0;
    EXPECT_EQ(api.nvReplaceCellView(kCname, "mid", "sym", "m", "s", 0, text, sizeof text, &replaced), 34);
    EXPECT_EQ(replaced, 1);
    EXPECT_EQ(api.nvGetNewCellName("leaf", text, sizeof text), 5);
    int column = 0;
    char reason[NV_REASON_SIZE];
    EXPECT_EQ(api.nvCheckCname("@work.top(sch", &column, reason, sizeof reason), 1);
    EXPECT_EQ(column, 14);
    EXPECT_STREQ(reason, "expected ')' after the view");
}

TEST_F(LoadedLibrary, AsksTheHostCallbackThroughItsPointer) {
    cHostCalls = 0;
    api.registerLibCellViewCB(cHostResolver);
    ParseState *state = api.dsStartParseCname(kCname, 1);
    ASSERT_NE(state, nullptr);

    // Level 2 has no library: one pass asks the host for levels 0 to 2.
    EXPECT_STREQ(api.dsCnameLib(state, 2), "host");
    EXPECT_EQ(cHostCalls, 3);
    // The callback's view echoes the parent cell it was given: the cell of
    // level 0 itself, then the cell it had just answered for the level above.
    struct Expected {
        const char *cell;
        const char *view;
    };
    const Expected expected[] = {{"root", "top"}, {"cI1", "root"}, {"cI2", "cI1"}};
    for (int level = 0; level <= 2; ++level) {
        SCOPED_TRACE(level);
        EXPECT_STREQ(api.dsCnameCell(state, level), expected[level].cell);
        EXPECT_STREQ(api.dsCnameView(state, level), expected[level].view);
    }
    EXPECT_EQ(cHostCalls, 3);
    api.dsStopParseCname(state);
    api.registerLibCellViewCB(nullptr);
}

// The registry lives as long as the loaded library: unloading destroys it,
// and the next load starts empty.
TEST(LibraryLifetime, ReloadingStartsWithAnEmptyRegistry) {
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        Handle library = openLibrary();
        ASSERT_NE(library, nullptr) << loadError();
        Api api;
        ASSERT_TRUE(api.resolveFrom(library).empty());
        char name[16] = "";
        EXPECT_EQ(api.dsGetNewCellName("mid", name), 0);
        api.dsRegisterCell("mid", "newcells", "mid2", "sym");
        EXPECT_EQ(api.dsGetNewCellName("mid", name), 1);
        EXPECT_STREQ(name, "mid2");
        closeLibrary(library);
        EXPECT_FALSE(isLoaded());
    }
}

}  // namespace
