// Two builds of the library side by side in one run: each is loaded with
// dlopen under its own handle (their internals stay apart), and the parse,
// print and rename workloads of the suite run on both, their repetitions
// interleaved in random order, so that the machine's load falls on both
// alike. bench/ab.sh builds an earlier commit's library and runs this.
//
//   ab_bench LIBRARY_A LIBRARY_B [benchmark flags]
//   ab_bench LIBRARY_A LIBRARY_B --loop=NAME/A:COUNT   untimed, for callgrind
#include <benchmark/benchmark.h>
#include <dlfcn.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "alloc_counter.h"
#include "cnames.h"
#include "norvane.h"

namespace {

// The rename workload registers this many cells in each build and cycles through this many texts
// whose bindings name them; both numbers are passed on to the generators in cnames.
constexpr int renameCells = 10000;
constexpr int renameTextCount = 1000;

// The calls the workloads make, from one build.
struct Library {
    std::string name;
    // Each pointer stays null until load binds it; load stops at the first symbol it cannot find,
    // so a failed load can leave the later pointers null.
    PFN_dsStartParseCname startParse = nullptr;
    PFN_dsStopParseCname stopParse = nullptr;
    PFN_dsGetParent getParent = nullptr;
    PFN_dsGetCname getCname = nullptr;
    PFN_dsGetSubDesign getSubDesign = nullptr;
    PFN_dsRegisterCell registerCell = nullptr;
    PFN_dsGetUpdatedCPath updatedPath = nullptr;
};

template <typename Pointer>
bool bind(void *handle, const char *symbol, Pointer &pointer) {
    // On failure dlerror gives the loader's reason, which is printed with the symbol's name.
    void *address = dlsym(handle, symbol);
    if (address == nullptr) {
        std::fprintf(stderr, "ab_bench: %s not found: %s\n", symbol, dlerror());
        return false;
    }
    pointer = reinterpret_cast<Pointer>(reinterpret_cast<void (*)(void)>(address));
    return true;
}

bool load(const char *path, const char *name, Library &library) {
    // RTLD_LOCAL keeps each build's symbols out of the global scope, so the second build's own
    // references still bind inside itself rather than to the first build's definitions of the same
    // names; RTLD_NOW resolves every symbol at load, so an unresolved one fails here and not in
    // the middle of a run.
    void *handle = dlopen(path, RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) {
        std::fprintf(stderr, "ab_bench: %s\n", dlerror());
        return false;
    }
    library.name = name;
    // The && chain stops at the first symbol that fails to bind, after bind has printed why.
    return bind(handle, "dsStartParseCname", library.startParse) && bind(handle, "dsStopParseCname", library.stopParse) &&
           bind(handle, "dsGetParent", library.getParent) && bind(handle, "dsGetCname", library.getCname) &&
           bind(handle, "dsGetSubDesign", library.getSubDesign) &&
           bind(handle, "dsRegisterCell", library.registerCell) &&
           bind(handle, "dsGetUpdatedCPath", library.updatedPath);
}

// Index 0 holds build A and index 1 holds build B. main fills both before any workload runs, and
// the workloads keep pointers or references into this array.
Library libraries[2];

void parseRelease(const Library &library) {
    ParseState *state = library.startParse(bench::cnameR, 0);
    benchmark::DoNotOptimize(state);
    library.stopParse(state);
}

// Parses R once at construction and releases it at destruction, so only the three prints repeat.
// Copying is deleted because two copies would release the same state twice.
struct Printing {
    const Library &library;
    ParseState *state;
    char cname[256], parent[256], subDesign[256];

    explicit Printing(const Library &of) : library(of), state(of.startParse(bench::cnameR, 0)) {}
    Printing(const Printing &) = delete;
    Printing &operator=(const Printing &) = delete;
    ~Printing() { library.stopParse(state); }

    void once() {
        benchmark::DoNotOptimize(library.getCname(state, cname));
        benchmark::DoNotOptimize(library.getParent(state, 1, parent));
        benchmark::DoNotOptimize(library.getSubDesign(state, 1, subDesign));
        benchmark::ClobberMemory();
    }
};

const std::vector<std::string> &renameTexts() {
    // The initializer runs once, on the first call. It registers every cell in both builds, not
    // just the one measured, so both meet the same registry whichever runs first. Later calls
    // return the same texts.
    static const std::vector<std::string> texts = [] {
        for (const bench::Registration &r : bench::renameRegistrations(renameCells)) {
            for (const Library &library : libraries)
                library.registerCell(r.cell.c_str(), r.newLib.c_str(), r.newCell.c_str(), r.newView.c_str());
        }
        return bench::renameTexts(renameTextCount, renameCells);
    }();
    return texts;
}

struct Renaming {
    const Library &library;
    // This initializer calls renameTexts, so the registration happens while the first Renaming is
    // built, before its loop's allocation count starts.
    const std::vector<std::string> &texts = renameTexts();
    std::vector<char> out = std::vector<char>(8192);
    std::size_t next = 0;

    explicit Renaming(const Library &of) : library(of) {}
    void once() {
        benchmark::DoNotOptimize(library.updatedPath(texts[next].c_str(), out.data()));
        // next wraps around: with 1000 texts, the call at index 999 resets it to 0.
        if (++next == texts.size()) next = 0;
    }
};

// benchAllocations counts every allocating call in the process, so the difference covers
// everything allocated during the loop, divided by the iterations.
void report(benchmark::State &state, unsigned long long before) {
    // With zero iterations, the division below would be by zero.
    if (state.iterations() == 0) return;
    state.counters["allocs_per_op"] =
        static_cast<double>(benchAllocations - before) / static_cast<double>(state.iterations());
}

void timedParse(benchmark::State &state, const Library *library) {
    unsigned long long before = benchAllocations;
    for (auto _ : state) parseRelease(*library);
    report(state, before);
}

void timedPrint(benchmark::State &state, const Library *library) {
    // The Printing is built before before is read, so its setup parse is not counted.
    Printing printing(*library);
    unsigned long long before = benchAllocations;
    for (auto _ : state) printing.once();
    report(state, before);
}

void timedRename(benchmark::State &state, const Library *library) {
    Renaming renaming(*library);
    unsigned long long before = benchAllocations;
    for (auto _ : state) renaming.once();
    report(state, before);
}

template <typename Operation>
__attribute__((noinline)) void runMeasured(Operation &operation, long count) {
    for (long i = 0; i < count; ++i) operation();
}

// NAME/A:COUNT or NAME/B:COUNT, NAME one of parse_release, print, rename.
int runLoop(const char *request) {
    char name[64];
    char which = 0;
    long count = 0;
    // %63[a-z_] stops at 63 bytes, leaving room for the terminator in name. For example,
    // print/B:500000 gives print, B and 500000. Fewer than three conversions, a letter other than
    // A or B, or a count below 1 is refused with status 2.
    if (std::sscanf(request, "%63[a-z_]/%c:%ld", name, &which, &count) != 3 || (which != 'A' && which != 'B') ||
        count <= 0) {
        std::fprintf(stderr, "ab_bench: --loop=NAME/A:COUNT or NAME/B:COUNT\n");
        return 2;
    }
    const Library &library = libraries[which == 'A' ? 0 : 1];
    std::string workload = name;
    if (workload == "parse_release") {
        auto operation = [&library] { parseRelease(library); };
        runMeasured(operation, count);
    } else if (workload == "print") {
        Printing printing(library);
        auto operation = [&printing] { printing.once(); };
        runMeasured(operation, count);
    } else if (workload == "rename") {
        Renaming renaming(library);
        auto operation = [&renaming] { renaming.once(); };
        runMeasured(operation, count);
    } else {
        std::fprintf(stderr, "ab_bench: no workload %s\n", name);
        return 2;
    }
    return 0;
}

}  // namespace

int main(int argc, char **argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: ab_bench LIBRARY_A LIBRARY_B [--loop=NAME/A:COUNT | benchmark flags]\n");
        return 2;
    }
    // Both builds are loaded before anything else; if either fails, the program exits with 1.
    if (!load(argv[1], "A", libraries[0]) || !load(argv[2], "B", libraries[1])) return 1;
    // --loop is recognised only as the third argument, right after the two libraries.
    if (argc >= 4 && std::strncmp(argv[3], "--loop=", 7) == 0) return runLoop(argv[3] + 7);
    for (const Library &library : libraries) {
        benchmark::RegisterBenchmark(("parse_release/" + library.name).c_str(), timedParse, &library);
        benchmark::RegisterBenchmark(("print/" + library.name).c_str(), timedPrint, &library);
        benchmark::RegisterBenchmark(("rename/" + library.name).c_str(), timedRename, &library);
    }
    // The benchmark parser expects the program name first. argv[2] is overwritten with it and
    // argv+2 is passed with argc-2, so the parser never sees the library paths. For example,
    // ab_bench a.so b.so --benchmark_repetitions=5 hands it {ab_bench, --benchmark_repetitions=5}
    // with rest 2.
    argv[2] = argv[0];
    int rest = argc - 2;
    benchmark::Initialize(&rest, argv + 2);
    // Any flag the parser leaves unrecognised ends the run with 1.
    if (benchmark::ReportUnrecognizedArguments(rest, argv + 2)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
