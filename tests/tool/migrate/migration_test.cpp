// A whole tree migrated through the ordered workers, as a run with -j does
// it: the files, the diff, the messages and the report are the same for one
// worker and for two.
#include <gtest/gtest.h>

#include "file_rewrite.h"
#include "files.h"
#include "norvane.h"
#include "parallel.h"
#include "report.h"
#include "support.h"

namespace {

using namespace migrate_test;

// Everything a run sends out: the output stream, the messages and the JSON report.
struct Migration {
    std::string output, messages, report;
};

// Migrates the "design" directory under the current directory.
Migration migrate(unsigned workers, cname::RewriteMode mode) {
    // Four table rows, numbered 1 to 4, each with an old and a new cell name; the report lists how
    // often each row was used.
    cname::RowUsage usage;
    usage.addRow(1, "mid", "mid");
    usage.addRow(2, "uart", "uart2");
    usage.addRow(3, "uart2", "uart2");
    usage.addRow(4, "nand2", "nand2x1");
    // Each changed line is also counted against the rows; the std::string copy gives countCname a
    // terminated string of exactly length bytes.
    cname::LineFunction function = [&usage](const char *line, std::size_t length, cname::LineVerdict &verdict) {
        renameLine(line, length, verdict);
        if (verdict.kind == cname::LineVerdict::changed) usage.countCname(std::string(line, length).c_str());
    };
    cname::RewriteOptions options;
    options.mode = mode;

    // The relative "design" makes the report's paths start with "design/", which is why the test
    // first changes into the scratch directory.
    std::vector<std::string> files = cname::selectFiles({"design"}, {"*.cnames"}).files;
    Migration migration;
    std::vector<cname::FileCounts> counts;
    cname::OrderedWorkers pool(workers, cname::fileJob(function, options, &usage),
                               [&](std::uint64_t index, cname::JobResult &result) {
                                   EXPECT_EQ(result.failure, "");
                                   migration.output += result.output;
                                   migration.messages += result.messages;
                                   // index is the submission position, and the files were
                                   // submitted in order, so files[index] is the file this result
                                   // belongs to.
                                   counts.push_back(cname::fileCountsOf(files[index], result));
                                   // Row counts travel back in each result and are added to usage
                                   // here.
                                   usage.addCounts(cname::rowCountsOf(result));
                               });
    for (const std::string &file : files) {
        cname::Job job;
        job.data = file;
        pool.submit(job);
    }
    pool.finish();
    migration.report = cname::reportJson(counts, usage.rows());
    return migration;
}

TEST(Migration, TwoWorkersDoWhatOneDoes) {
    registerFixtureTable();
    fs::path here = fs::current_path();
    for (cname::RewriteMode mode : {cname::RewriteMode::inPlace, cname::RewriteMode::dryRun}) {
        ScratchDir one, two;
        one.copyOf("design");
        two.copyOf("design");
        fs::current_path(one.path());
        Migration single = migrate(1, mode);
        fs::current_path(two.path());
        Migration parallel = migrate(2, mode);
        // Restores the starting directory before the checks and before the next mode.
        fs::current_path(here);

        EXPECT_EQ(parallel.output, single.output);
        EXPECT_EQ(parallel.messages, single.messages);
        EXPECT_EQ(parallel.report, single.report);
        // Both trees must end up byte-identical, file by file.
        for (const std::string &file : filesUnder(one.path()))
            EXPECT_EQ(readBytes(two.path() / file), readBytes(one.path() / file)) << file;

        bool written = mode == cname::RewriteMode::inPlace;
        EXPECT_EQ(single.report,
                  std::string("{\"files\":[\n") +
                      "{\"path\":\"design/crlf.cnames\",\"lines\":3,\"changed\":2,\"invalid\":0,\"written\":" +
                      (written ? "true" : "false") + "},\n" +
                      "{\"path\":\"design/sub/deep/spread.cnames\",\"lines\":40,\"changed\":5,\"invalid\":0,"
                      "\"written\":" + (written ? "true" : "false") + "},\n" +
                      "{\"path\":\"design/sub/invalid.cnames\",\"lines\":4,\"changed\":2,\"invalid\":2,\"written\":" +
                      (written ? "true" : "false") + "},\n" +
                      "{\"path\":\"design/top.cnames\",\"lines\":6,\"changed\":3,\"invalid\":0,\"written\":" +
                      (written ? "true" : "false") + "},\n" +
                      "{\"path\":\"design/unchanged.cnames\",\"lines\":12,\"changed\":0,\"invalid\":0,\"written\":false}],\n"
                      "\"rows\":[\n"
                      "{\"line\":1,\"cell\":\"mid\",\"used\":10},\n"
                      "{\"line\":2,\"cell\":\"uart\",\"used\":3},\n"
                      "{\"line\":3,\"cell\":\"uart2\",\"used\":0},\n"
                      "{\"line\":4,\"cell\":\"nand2\",\"used\":1}],\n"
                      "\"lines\":65,\"changed\":12,\"invalid\":2}\n");
        if (written) {
            EXPECT_EQ(single.output, "");
        } else {
            // A dry run writes a unified diff to the output, checked here by the header for
            // top.cnames.
            EXPECT_NE(single.output.find("--- a/design/top.cnames\n+++ b/design/top.cnames\n"), std::string::npos);
            // A dry run also leaves every file as the fixture has it.
            for (const std::string &file : filesUnder(one.path()))
                EXPECT_EQ(readBytes(one.path() / file), readBytes(fixtureTree() / file)) << "dry run wrote " << file;
        }
    }
}

}  // namespace
