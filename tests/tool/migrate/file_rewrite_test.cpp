// Files rewritten in place: only the ones with a change, whole, with their
// line ends and byte-order mark, and never torn by a kill.
#include <gtest/gtest.h>

#include <map>
#include <random>

#include "file_rewrite.h"
#include "files.h"
#include "replacement.h"
#include "support.h"

#ifndef _WIN32
#include <signal.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>
#endif

namespace {

using namespace migrate_test;

struct Collected {
    std::string output, messages;
    // The lambda holds this, so the sink must not be called after this Collected is gone; each
    // call appends exactly length bytes.
    cname::ByteSink outputSink() {
        return [this](const char *bytes, std::size_t length) { output.append(bytes, length); };
    }
    cname::ByteSink messageSink() {
        return [this](const char *bytes, std::size_t length) { messages.append(bytes, length); };
    }
};

TEST(InPlace, RewritesTheTreeAndTouchesOnlyFilesWithAChange) {
    registerFixtureTable();
    ScratchDir scratch;
    fs::path design = scratch.copyOf("design");
    // Modification times before the run, kept so the check below can tell which files were never
    // written.
    std::map<std::string, fs::file_time_type> before;
    for (const std::string &file : filesUnder(design)) before[file] = fs::last_write_time(design / file);

    Collected collected;
    std::map<std::string, cname::FileCounts> counts;
    // Counts are keyed by base name, so the table below names spread.cnames without its sub/deep
    // directory.
    for (const std::string &file : cname::selectFiles({pathText(design)}, {"*.cnames"}).files)
        counts[cname::baseName(file)] =
            cname::rewriteFile(file, renameLine, {}, collected.outputSink(), collected.messageSink());

    EXPECT_EQ(collected.output, "");
    EXPECT_EQ(collected.messages, pathText(design) + "/sub/invalid.cnames:2:1: not a valid cname\n" +
                                      pathText(design) + "/sub/invalid.cnames:3:1: not a valid cname\n");
    // invalid.cnames has 4 lines, of which 2 change and 2 are invalid; unchanged.cnames, with 0
    // changes, is the only file not written.
    const struct {
        const char *file;
        long long lines, changed, invalid;
        bool written;
    } expected[] = {
        {"top.cnames", 6, 3, 0, true},   {"crlf.cnames", 3, 2, 0, true},     {"unchanged.cnames", 12, 0, 0, false},
        {"invalid.cnames", 4, 2, 2, true}, {"spread.cnames", 40, 5, 0, true},
    };
    for (const auto &e : expected) {
        const cname::FileCounts &c = counts[e.file];
        EXPECT_EQ(c.lines, e.lines) << e.file;
        EXPECT_EQ(c.changed, e.changed) << e.file;
        EXPECT_EQ(c.invalid, e.invalid) << e.file;
        EXPECT_EQ(c.written, e.written) << e.file;
    }
    for (const std::string &file : filesUnder(design)) {
        std::string original = readBytes(fixtureTree() / "design" / file);
        // Seven is the length of ".cnames"; the size check keeps compare in range.
        bool selected = file.size() > 7 && file.compare(file.size() - 7, 7, ".cnames") == 0;
        EXPECT_EQ(readBytes(design / file), selected ? renamedText(original) : original) << file;
        // Files outside the pattern, and the one without a change, keep their old time, so they
        // were not written at all.
        if (!selected || file == "unchanged.cnames") {
            EXPECT_EQ(fs::last_write_time(design / file), before[file]) << file;
        }
    }
    EXPECT_EQ(readBytes(design / "top.cnames"),
              "@work.top(sch)\n"
              "@work.top(sch):I1@newlib.mid(sym2):I2(3)\n"
              "@work.top(sch):I1@newlib.mid(sym2):I2@periph.uart2(sch3):U1\n"
              "@work.top(sch):I1@cells.other(sym):I2\n"
              "@work.top(sch):I9\n"
              "@work.top(sch):I1@newlib.mid(sym2):I2@stdcells.nand2x1(sym):N1\n");
    // Invalid lines stay as they were, and so does the missing last newline.
    EXPECT_EQ(readBytes(design / "sub" / "invalid.cnames"),
              "@work.top(sch):I1@newlib.mid(sym2):I2\nnot a cname\n@work.top(sch):I1@cells.mid(sym\n"
              "@work.top(sch):X@periph.uart2(sch3):Y");
}

TEST(InPlace, OneFieldOfATable) {
    registerFixtureTable();
    ScratchDir scratch;
    fs::path design = scratch.copyOf("design");
    Collected collected;
    std::string table = pathText(design / "sub" / "annotations.tsv");
    // fieldFunction hands renameLine only field 2 of each line; the other fields and the tabs
    // around them are kept byte for byte.
    cname::FileCounts counts = cname::rewriteFile(table, cname::fieldFunction(2, '\t', renameLine), {},
                                                  collected.outputSink(), collected.messageSink());
    EXPECT_EQ(readBytes(table),
              "0\t@work.top(sch):I1@newlib.mid(sym2):I2\tnote 0\n1\t@work.top(sch):I3\tnote 1\n"
              "2\t@work.top(sch):I4@periph.uart2(sch3):U\tnote 2\nshort\n");
    // "short" has five bytes and no tab, so the second field was due at column 6, one past its
    // end; the line is kept as it was.
    EXPECT_EQ(collected.messages, table + ":4:6: expected 2 fields separated by tab, found 1\n");
    EXPECT_EQ(counts.invalid, 1);
    EXPECT_EQ(counts.changed, 2);
}

TEST(InPlace, BackupKeepsTheOriginalOfEveryRewrittenFileOnly) {
    registerFixtureTable();
    ScratchDir scratch;
    fs::path design = scratch.copyOf("design");
    cname::RewriteOptions options;
    // With a backup suffix set, the original bytes of a rewritten file are kept under its name
    // plus "~".
    options.backupSuffix = "~";
    Collected collected;
    for (const char *file : {"top.cnames", "unchanged.cnames"})
        cname::rewriteFile(pathText(design / file), renameLine, options, collected.outputSink(),
                           collected.messageSink());
    EXPECT_EQ(readBytes(design / "top.cnames~"), readBytes(fixtureTree() / "design" / "top.cnames"));
    // unchanged.cnames has no change, is not written, and so gets no backup either.
    EXPECT_FALSE(fs::exists(design / "unchanged.cnames~"));
}

TEST(OutputMode, WritesEveryLineWithItsEnding) {
    registerFixtureTable();
    Collected collected;
    cname::RewriteOptions options;
    options.mode = cname::RewriteMode::output;
    std::string file = pathText(fixtureTree() / "design" / "crlf.cnames");
    cname::rewriteFile(file, renameLine, options, collected.outputSink(), collected.messageSink());
    // The output equals the renamed text of the whole file, so every line keeps its own ending.
    EXPECT_EQ(collected.output, renamedText(readBytes(file)));
    // The byte-order mark at the start of the file reaches the output too.
    EXPECT_EQ(collected.output.compare(0, 3, "\xEF\xBB\xBF"), 0);
}

TEST(InPlace, AMissingFileIsAnError) {
    Collected collected;
    EXPECT_THROW(cname::rewriteFile(pathText(fixtureTree() / "absent.cnames"), renameLine, {},
                                    collected.outputSink(), collected.messageSink()),
                 cname::FileError);
}

#ifndef _WIN32
// Rewrites every file of the directory in place, as a run does.
void migrate(const fs::path &directory) {
    cname::FileSelection selection = cname::selectFiles({pathText(directory)}, {"*.cnames"});
    // Clears the temporaries that a killed earlier run left, so that a rerun ends with no stray
    // files.
    cname::removeStaleFiles(selection.stale);
    // Output and messages are thrown away; only the files are looked at afterwards.
    auto ignore = [](const char *, std::size_t) {};
    for (const std::string &file : selection.files) cname::rewriteFile(file, renameLine, {}, ignore, ignore);
}

TEST(Kill, AKilledRunLeavesEveryFileOldOrNewAndARerunCompletesIt) {
    registerFixtureTable();
    ScratchDir scratch;
    std::map<std::string, std::string> oldText, newText;
    for (const std::string &file : filesUnder(fixtureTree() / "bulk")) {
        oldText[file] = readBytes(fixtureTree() / "bulk" / file);
        newText[file] = renamedText(oldText[file]);
        // Every bulk file must change, or old and new text could not be told apart below.
        ASSERT_NE(oldText[file], newText[file]) << file;
    }
    // A fixed seed repeats the same pauses on every run; each pause is under 0.25 seconds.
    std::mt19937 random(20261212);
    for (int round = 0; round < 6; ++round) {
        fs::path bulk = scratch.path() / ("round" + std::to_string(round));
        fs::copy(fixtureTree() / "bulk", bulk);
        // The run is a child process so that SIGKILL can stop it in the middle of a write while
        // the parent survives to look at the files.
        pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            migrate(bulk);
            // _exit skips the atexit handlers and stdio flushes inherited from the test process.
            _exit(0);
        }
        // Somewhere inside the run, or after it: either way the files must
        // be whole.
        struct timespec pause = {0, static_cast<long>(random() % 250000000)};
        nanosleep(&pause, nullptr);
        kill(child, SIGKILL);
        int status;
        ASSERT_EQ(waitpid(child, &status, 0), child);

        std::size_t done = 0;
        for (const auto &entry : oldText) {
            std::string now = readBytes(bulk / entry.first);
            EXPECT_TRUE(now == entry.second || now == newText[entry.first]) << "round " << round << ": " << entry.first;
            // Counts the files already finished before the kill; the bool adds 0 or 1.
            done += now == newText[entry.first];
        }
        // Any file that did not come from the fixture must be a temporary, known by its name
        // alone.
        for (const std::string &file : filesUnder(bulk))
            EXPECT_TRUE(oldText.count(file) != 0 || cname::isTemporaryName(cname::baseName(file))) << file;

        migrate(bulk);
        // The rerun removed the temporaries, so the tree holds exactly the fixture's files again.
        EXPECT_EQ(filesUnder(bulk).size(), oldText.size()) << "round " << round << ": stray files stayed";
        for (const auto &entry : newText) EXPECT_EQ(readBytes(bulk / entry.first), entry.second) << entry.first;
        // Records in the test report how far each kill got; it does not decide the result.
        RecordProperty("round" + std::to_string(round) + "_done_before_kill", static_cast<int>(done));
    }
}
#endif

}  // namespace
