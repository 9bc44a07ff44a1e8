// Benchmarks of the library as hosts get it: the shared library, called
// through its exported functions. Each workload reports its time per
// operation and, from the process-wide allocation counter, its allocations
// per operation.
//
//   norvane_bench [benchmark flags]     the suite
//   norvane_bench --loop=NAME:COUNT     NAME's operation COUNT times, untimed,
//                                       inside runMeasured (for callgrind's
//                                       --toggle-collect or perf)
#include <benchmark/benchmark.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <map>
#include <string>
#include <vector>

#include "alloc_counter.h"
#include "cnames.h"
#include "floors.h"
#include "norvane.h"
#include "state_path_reference.h"

namespace {

using benchmark::Counter;
using benchmark::State;

constexpr int renameCells = 10000;
constexpr int renameTextCount = 1000;
constexpr int registerCount = 100000;
// The deep workloads that hold states keep this many levels alive at once,
// whatever the depth, so that every depth meets the same heap.
constexpr long heldLevels = 100000;

// ---- counting -------------------------------------------------------------

// The allocations of one timed loop, reported per operation, with the
// operations per iteration: ns/op is the time per iteration over ops_per_iter
// (time_per_op shows it directly).
struct AllocationCount {
    unsigned long long start = benchAllocations;
    unsigned long long excluded = 0;  // made while the timer was paused

    void report(State &state, double opsPerIteration) const {
        if (state.iterations() == 0) return;
        double ops = static_cast<double>(state.iterations()) * opsPerIteration;
        state.counters["allocs_per_op"] = static_cast<double>(benchAllocations - start - excluded) / ops;
        state.counters["ops_per_iter"] = opsPerIteration;
        state.counters["time_per_op"] =
            Counter(opsPerIteration, Counter::kIsIterationInvariantRate | Counter::kInvert);
    }
};

// Heap bytes, allocator bookkeeping included, that a parsed state of `text`
// holds: the record, the sequences and the name copies.
double stateBytes(const char *text) {
    benchTrackBytes = 1;
    long long before = benchLiveBytes;
    ParseState *state = dsStartParseCname(text, 0);
    long long held = benchLiveBytes - before;
    dsStopParseCname(state);
    benchTrackBytes = 0;
    return static_cast<double>(held);
}

void releaseAll(std::vector<ParseState *> &states) {
    for (ParseState *state : states) dsStopParseCname(state);
    states.clear();
}

// ---- the workloads on R ---------------------------------------------------

struct ParseRelease {
    static constexpr double opsPerIteration = 1;
    void once() {
        ParseState *state = dsStartParseCname(bench::cnameR, 0);
        benchmark::DoNotOptimize(state);
        dsStopParseCname(state);
    }
};

struct ParseQuery {
    static constexpr double opsPerIteration = 1;
    void once() {
        ParseState *state = dsStartParseCname(bench::cnameR, 0);
        int depth = dsCnameDepth(state);
        for (int level = 0; level <= depth; ++level) {
            benchmark::DoNotOptimize(dsCnameLib(state, level));
            benchmark::DoNotOptimize(dsCnameCell(state, level));
            benchmark::DoNotOptimize(dsCnameView(state, level));
            benchmark::DoNotOptimize(dsCnameIdent(state, level));
            benchmark::DoNotOptimize(dsCnameIndex(state, level));
        }
        dsStopParseCname(state);
    }
};

struct FloorParse {
    static constexpr double opsPerIteration = 1;
    void once() { bench::floorParseRelease(bench::cnameR, bench::levelsOfR); }
};

struct Print {
    static constexpr double opsPerIteration = 1;
    ParseState *state = dsStartParseCname(bench::cnameR, 0);
    char cname[256], parent[256], subDesign[256];

    Print() = default;
    Print(const Print &) = delete;
    Print &operator=(const Print &) = delete;
    ~Print() { dsStopParseCname(state); }

    void once() {
        benchmark::DoNotOptimize(dsGetCname(state, cname));
        benchmark::DoNotOptimize(dsGetParent(state, 1, parent));
        benchmark::DoNotOptimize(dsGetSubDesign(state, 1, subDesign));
        benchmark::ClobberMemory();
    }
};

struct FloorPrint {
    static constexpr double opsPerIteration = 1;
    bench::FloorPrinter printer{{bench::cnameOfR, bench::parentOfR, bench::subDesignOfR}};
    char cname[256], parent[256], subDesign[256];
    char *const buffers[3] = {cname, parent, subDesign};

    void once() {
        printer.print(buffers);
        benchmark::ClobberMemory();
    }
};

// ---- rename and register --------------------------------------------------

// Registers the rename workload's cells on first use; they stay registered
// for the rest of the process, as the registry keeps everything.
// The state path's library keeps a registry of its own and gets the same
// registrations.
const std::vector<std::string> &renameWorkloadTexts() {
    static const std::vector<std::string> texts = [] {
        for (const bench::Registration &r : bench::renameRegistrations(renameCells)) {
            dsRegisterCell(r.cell.c_str(), r.newLib.c_str(), r.newCell.c_str(), r.newView.c_str());
            nvrefRegisterCell(r.cell.c_str(), r.newLib.c_str(), r.newCell.c_str(), r.newView.c_str());
        }
        return bench::renameTexts(renameTextCount, renameCells);
    }();
    return texts;
}

struct Rename {
    static constexpr double opsPerIteration = 1;
    const std::vector<std::string> &texts = renameWorkloadTexts();
    std::vector<char> out = std::vector<char>(8192);
    std::size_t next = 0;

    void once() {
        benchmark::DoNotOptimize(dsGetUpdatedCPath(texts[next].c_str(), out.data()));
        if (++next == texts.size()) next = 0;
    }
};

// The reference of rename: the same texts through the state path, as
// dsGetUpdatedCPath rewrote them before its rewrite pass.
struct RenameStatePath {
    static constexpr double opsPerIteration = 1;
    const std::vector<std::string> &texts = renameWorkloadTexts();
    std::vector<char> out = std::vector<char>(8192);
    std::size_t next = 0;

    void once() {
        benchmark::DoNotOptimize(nvrefGetUpdatedCPath(texts[next].c_str(), out.data()));
        if (++next == texts.size()) next = 0;
    }
};

template <typename Workload>
void timed(State &state) {
    Workload workload;
    AllocationCount allocations;
    for (auto _ : state) workload.once();
    allocations.report(state, Workload::opsPerIteration);
}

void parseReleaseWithMemory(State &state) {
    timed<ParseRelease>(state);
    double bytes = stateBytes(bench::cnameR);
    state.counters["state_bytes"] = bytes;
    state.counters["bytes_per_level"] = bytes / bench::levelsOfR;
}

struct ChildReport {
    double seconds;
    unsigned long long allocations;
    int registered;
};

double processSeconds() {
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

bool readAll(int fd, void *data, std::size_t size) {
    auto *at = static_cast<char *>(data);
    while (size > 0) {
        ssize_t got = read(fd, at, size);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) return false;
        at += got;
        size -= static_cast<std::size_t>(got);
    }
    return true;
}

// The registry only ever grows and has no reset, so every iteration
// registers the names in a child process that starts from this process's
// registry (empty while no other workload has registered anything: this
// workload runs before rename) and reports its processor time and
// allocations back.
void registerCells(State &state) {
    static const std::vector<std::string> names = bench::distinctCellNames(registerCount);
    unsigned long long allocations = 0;
    for (auto _ : state) {
        int channel[2];
        if (pipe(channel) != 0) {
            state.SkipWithError("pipe failed");
            break;
        }
        pid_t child = fork();
        if (child == 0) {
            close(channel[0]);
            unsigned long long before = benchAllocations;
            double start = processSeconds();
            for (const std::string &name : names) dsRegisterCell(name.c_str(), "rlib", name.c_str(), "rview");
            ChildReport report{processSeconds() - start, benchAllocations - before, 0};
            char found[64];
            report.registered = dsGetNewCellName(names.back().c_str(), found);
            ssize_t written = write(channel[1], &report, sizeof report);
            _exit(written == static_cast<ssize_t>(sizeof report) ? 0 : 1);
        }
        close(channel[1]);
        ChildReport report{};
        bool received = child > 0 && readAll(channel[0], &report, sizeof report);
        close(channel[0]);
        int status = 0;
        if (child > 0) waitpid(child, &status, 0);
        if (!received || report.registered != 1) {
            state.SkipWithError("the registering child failed");
            break;
        }
        state.SetIterationTime(report.seconds);
        allocations += report.allocations;
    }
    if (state.iterations() == 0) return;
    double ops = static_cast<double>(state.iterations()) * registerCount;
    state.counters["allocs_per_op"] = static_cast<double>(allocations) / ops;
    state.counters["ops_per_iter"] = registerCount;
    state.counters["time_per_op"] = Counter(registerCount, Counter::kIsIterationInvariantRate | Counter::kInvert);
}

// ---- deep cnames, per level -----------------------------------------------

const std::string &deepText(int levels) {
    static std::map<int, std::string> texts;
    auto found = texts.find(levels);
    if (found == texts.end()) found = texts.emplace(levels, bench::deepCname(levels)).first;
    return found->second;
}

// One parse, print and release of a deep cname.
struct Deep {
    const char *text;
    std::vector<char> out;
    explicit Deep(int levels) : text(deepText(levels).c_str()), out(std::strlen(text) + 1) {}
    void once() {
        ParseState *parsed = dsStartParseCname(text, 0);
        benchmark::DoNotOptimize(dsGetCname(parsed, out.data()));
        dsStopParseCname(parsed);
    }
};

// One print of a deep cname parsed beforehand.
struct DeepPrint {
    std::vector<char> out;
    ParseState *parsed;
    explicit DeepPrint(int levels)
        : out(deepText(levels).size() + 1), parsed(dsStartParseCname(deepText(levels).c_str(), 0)) {}
    DeepPrint(const DeepPrint &) = delete;
    DeepPrint &operator=(const DeepPrint &) = delete;
    ~DeepPrint() { dsStopParseCname(parsed); }
    void once() {
        benchmark::DoNotOptimize(dsGetCname(parsed, out.data()));
        benchmark::ClobberMemory();
    }
};

template <typename Workload>
void timedPerLevel(State &state) {
    auto levels = static_cast<int>(state.range(0));
    Workload workload(levels);
    AllocationCount allocations;
    for (auto _ : state) workload.once();
    allocations.report(state, levels);
}

std::size_t heldStates(int levels) {
    return static_cast<std::size_t>(heldLevels / levels > 0 ? heldLevels / levels : 1);
}

// Parses into a batch of held states; the batch is released with the timer
// stopped.
void deepParse(State &state) {
    auto levels = static_cast<int>(state.range(0));
    const char *text = deepText(levels).c_str();
    const std::size_t batch = heldStates(levels);
    std::vector<ParseState *> held;
    held.reserve(batch);
    AllocationCount allocations;
    for (auto _ : state) {
        held.push_back(dsStartParseCname(text, 0));
        if (held.size() == batch) {
            state.PauseTiming();
            releaseAll(held);
            state.ResumeTiming();
        }
    }
    allocations.report(state, levels);
    releaseAll(held);
    state.counters["bytes_per_level"] = stateBytes(text) / levels;
}

// Releases held states one per iteration; a new batch is parsed with the
// timer stopped, and its allocations are not counted.
void deepRelease(State &state) {
    auto levels = static_cast<int>(state.range(0));
    const char *text = deepText(levels).c_str();
    const std::size_t batch = heldStates(levels);
    std::vector<ParseState *> held;
    held.reserve(batch);
    AllocationCount allocations;
    for (auto _ : state) {
        if (held.empty()) {
            state.PauseTiming();
            unsigned long long before = benchAllocations;
            while (held.size() < batch) held.push_back(dsStartParseCname(text, 0));
            allocations.excluded += benchAllocations - before;
            state.ResumeTiming();
        }
        dsStopParseCname(held.back());
        held.pop_back();
    }
    allocations.report(state, levels);
    releaseAll(held);
}

// ---- checks before measuring ----------------------------------------------

bool printed(ParseState *state, int (*print)(ParseState *, int, char *), int argument, const char *expected) {
    char out[512];
    return print(state, argument, out) == 0 && std::strcmp(out, expected) == 0;
}

// Every workload must take the path it means to measure, and the allocation
// counter must see the library's calls.
bool checkSetup() {
    bool ok = true;
    auto fail = [&ok](const char *what) {
        std::fprintf(stderr, "norvane_bench: %s\n", what);
        ok = false;
    };

    unsigned long long allocations = benchAllocations, frees = benchFrees;
    ParseState *state = dsStartParseCname(bench::cnameR, 0);
    if (state == nullptr) {
        fail("R does not parse");
        return false;
    }
    dsStopParseCname(state);
    allocations = benchAllocations - allocations;
    frees = benchFrees - frees;
    if (allocations == 0) fail("the allocation counter does not see the library's allocations");
    if (allocations != frees) fail("one parse and release of R does not free what it allocates");

    state = dsStartParseCname(bench::cnameR, 0);
    if (dsCnameDepth(state) != bench::levelsOfR - 1) fail("R does not have six levels");
    if (!printed(state, dsGetParent, 0, bench::cnameOfR)) fail("dsGetCname of R differs");
    if (!printed(state, dsGetParent, 1, bench::parentOfR)) fail("dsGetParent of R differs");
    if (!printed(state, dsGetSubDesign, 1, bench::subDesignOfR)) fail("dsGetSubDesign of R differs");
    dsStopParseCname(state);

    FloorPrint floor;
    floor.once();
    if (std::strcmp(floor.cname, bench::cnameOfR) != 0 || std::strcmp(floor.parent, bench::parentOfR) != 0 ||
        std::strcmp(floor.subDesign, bench::subDesignOfR) != 0)
        fail("the print floor writes other texts");

    for (int levels : {100, 1000, 10000}) {
        state = dsStartParseCname(deepText(levels).c_str(), 0);
        if (dsCnameDepth(state) != levels - 1) fail("a deep cname does not parse to its levels");
        dsStopParseCname(state);
    }
    for (const std::string &text : bench::renameTexts(renameTextCount, renameCells)) {
        state = dsStartParseCname(text.c_str(), 0);
        if (state == nullptr) fail("a rename text does not parse");
        dsStopParseCname(state);
    }
    char renamed[8192], renamedByState[8192];
    std::size_t changed = 0;
    for (const std::string &text : renameWorkloadTexts()) {
        if (dsGetUpdatedCPath(text.c_str(), renamed) != 1 || nvrefGetUpdatedCPath(text.c_str(), renamedByState) != 1 ||
            std::strcmp(renamed, renamedByState) != 0) {
            fail("the rewrite pass and the state path write other texts");
            break;
        }
        changed += text != renamed;
    }
    if (changed == 0) fail("the rename workload renames nothing");
    return ok;
}

// ---- untimed loops, for instruction counts and profiles -------------------

// Returns the allocations that the operations made.
template <typename Workload>
__attribute__((noinline)) unsigned long long runMeasured(Workload &workload, long count) {
    unsigned long long before = benchAllocations;
    for (long i = 0; i < count; ++i) workload.once();
    return benchAllocations - before;
}

template <typename Workload>
unsigned long long loop(int, long count) {
    Workload workload;
    return runMeasured(workload, count);
}

template <typename Workload>
unsigned long long loopPerLevel(int levels, long count) {
    Workload workload(levels);
    return runMeasured(workload, count);
}

// NAME:COUNT, where NAME may carry a level count (deep/1000).
int runLoop(const char *request) {
    const char *colon = std::strchr(request, ':');
    std::string name = colon ? std::string(request, colon) : std::string(request);
    long count = colon ? std::atol(colon + 1) : 100000;
    int levels = 0;
    std::string family = name;
    std::size_t slash = name.find('/');
    if (slash != std::string::npos) {
        family = name.substr(0, slash);
        levels = std::atoi(name.c_str() + slash + 1);
    }
    static const std::map<std::string, unsigned long long (*)(int, long)> loops = {
        {"parse_release", loop<ParseRelease>}, {"parse_query", loop<ParseQuery>},
        {"floor_parse", loop<FloorParse>},     {"print", loop<Print>},
        {"floor_print", loop<FloorPrint>},     {"rename", loop<Rename>},
        {"rename_state_path", loop<RenameStatePath>},
        {"deep", loopPerLevel<Deep>},          {"deep_print", loopPerLevel<DeepPrint>},
    };
    auto found = loops.find(family);
    bool perLevel = family == "deep" || family == "deep_print";
    if (found == loops.end() || count <= 0 || perLevel != (levels > 0)) {
        std::fprintf(stderr, "norvane_bench: --loop=NAME:COUNT, NAME one of");
        for (const auto &entry : loops) std::fprintf(stderr, " %s", entry.first.c_str());
        std::fprintf(stderr, " (deep and deep_print as deep/LEVELS)\n");
        return 2;
    }
    unsigned long long allocations = found->second(levels, count);
    std::printf("%s: %ld operations, %.2f allocations per operation\n", name.c_str(), count,
                static_cast<double>(allocations) / static_cast<double>(count));
    return 0;
}

void registerAll() {
    using benchmark::RegisterBenchmark;
    RegisterBenchmark("floor_parse", timed<FloorParse>);
    RegisterBenchmark("parse_release", parseReleaseWithMemory);
    RegisterBenchmark("parse_query", timed<ParseQuery>);
    RegisterBenchmark("floor_print", timed<FloorPrint>);
    RegisterBenchmark("print", timed<Print>);
    RegisterBenchmark("register", registerCells)->UseManualTime();  // before rename: see registerCells
    RegisterBenchmark("rename_state_path", timed<RenameStatePath>);
    RegisterBenchmark("rename", timed<Rename>);
    const struct {
        const char *name;
        void (*run)(State &);
    } deepWorkloads[] = {{"deep", timedPerLevel<Deep>},
                        {"deep_parse", deepParse},
                        {"deep_print", timedPerLevel<DeepPrint>},
                        {"deep_release", deepRelease}};
    for (const auto &workload : deepWorkloads) RegisterBenchmark(workload.name, workload.run)->Arg(100)->Arg(1000)->Arg(10000);
}

}  // namespace

int main(int argc, char **argv) {
    if (argc >= 2 && std::strncmp(argv[1], "--loop=", 7) == 0) return runLoop(argv[1] + 7);
    if (!checkSetup()) return 1;
    registerAll();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
