// Ordered work over processes: the same bytes, messages and counts in the
// same order for any number of workers, and bounded work in flight.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <functional>

#include "migrate/parallel.h"
#include "support.h"

#ifndef _WIN32
#include <unistd.h>
#endif

namespace {

using namespace migrate_test;

// Runs function over every line of a job's data, each with its terminator
// and its number.
void forEachLine(const cname::Job &job,
                 const std::function<void(const char *line, std::size_t length, long long number)> &function) {
    const char *at = job.data.data();
    const char *end = at + job.data.size();
    long long number = job.firstLine;
    while (at < end) {
        // memchr finds the next newline; a last line without one runs to the end of the data.
        const void *newline = std::memchr(at, '\n', static_cast<std::size_t>(end - at));
        const char *next = newline == nullptr ? end : static_cast<const char *>(newline) + 1;
        // length includes the newline when there is one, and line numbers count on from the job's
        // firstLine.
        function(at, static_cast<std::size_t>(next - at), number++);
        at = next;
    }
}

// A rename of every line of a block, as the tool's stream job does it, with
// a message per invalid line and counts of changed and invalid lines.
cname::JobResult renameBlock(const cname::Job &job) {
    cname::JobResult result;
    // Slot 0 counts changed lines and slot 1 invalid ones.
    result.rowCounts.assign(2, 0);
    forEachLine(job, [&result](const char *line, std::size_t length, long long number) {
        // Only the final '\n' is held back from renameLine and appended again after the new text,
        // so the line end survives a change.
        std::size_t ending = length > 0 && line[length - 1] == '\n' ? 1 : 0;
        LineVerdict verdict;
        renameLine(line, length - ending, verdict);
        if (verdict.kind == LineVerdict::changed) {
            result.output += verdict.text;
            result.output.append(line + length - ending, ending);
            ++result.rowCounts[0];
        } else {
            result.output.append(line, length);
        }
        if (verdict.kind == LineVerdict::invalid) {
            cname::JobMessage message;
            // place is the output size after this line is appended, so the message is tied to the
            // end of its line in the output.
            message.place = result.output.size();
            message.line = number;
            message.text = verdict.reason;
            result.messages.push_back(message);
            ++result.rowCounts[1];
            // Any invalid line gives the whole block status 1.
            result.status = 1;
        }
    });
    return result;
}

struct StreamRun {
    std::string output, messages;
    std::vector<long long> counts = std::vector<long long>(2, 0);
    std::vector<std::uint64_t> order;
    // The largest number of jobs submitted but not yet delivered, as seen at any delivery.
    std::size_t mostInFlight = 0;
};

// Streams text through the workers in blocks of blockSize bytes.
StreamRun runStream(const std::string &text, unsigned workers, std::size_t blockSize) {
    StreamRun run;
    std::uint64_t submitted = 0;
    cname::OrderedWorkers pool(workers, renameBlock, [&run, &submitted](std::uint64_t index, cname::JobResult &result) {
        run.order.push_back(index);
        // At the delivery of index i, submitted - i jobs are out, this one included: with 5
        // submitted, delivering index 2 counts 3.
        run.mostInFlight = std::max<std::size_t>(run.mostInFlight, static_cast<std::size_t>(submitted - index));
        run.output += result.output;
        for (const cname::JobMessage &message : result.messages)
            run.messages += "<stdin>:" + std::to_string(message.line) + ": " + message.text + "\n";
        for (std::size_t i = 0; i < result.rowCounts.size(); ++i) run.counts[i] += result.rowCounts[i];
    });
    // BlockReader reads from a FILE*, so the text goes through a temporary file that is rewound
    // before reading.
    std::FILE *stream = std::tmpfile();
    std::fwrite(text.data(), 1, text.size(), stream);
    std::rewind(stream);
    cname::BlockReader reader(stream, blockSize);
    cname::Job job;
    while (reader.next(job)) {
        // The job is counted before submit, so a delivery made during submit already sees it as in
        // flight.
        ++submitted;
        pool.submit(job);
    }
    pool.finish();
    std::fclose(stream);
    return run;
}

std::string bulkText() {
    std::string text;
    std::vector<std::string> files = filesUnder(fixtureTree() / "bulk");
    // Keeps the first ten files of the bulk tree, in filesUnder's order.
    files.resize(10);
    for (const std::string &file : files) text += readBytes(fixtureTree() / "bulk" / file);
    // Invalid lines scattered through it, and a last line without newline.
    for (std::size_t at = 1000; at < text.size(); at += 17777) {
        std::size_t lineStart = text.rfind('\n', at) + 1;
        text.insert(lineStart, "not a cname\n");
    }
    // The appended line has no newline, so the last block ends without one.
    return text + "@work.top(sch):I1@cells.mid(sym):L";
}

TEST(BlockReader, CutsAtLineEndsAndNumbersTheLines) {
    // Empty text, no newline, a line longer than a block and only newlines cover the edge cases of
    // cutting.
    const std::string texts[] = {"", "a\n", "no newline", "a\nbb\nccc\n", "a\nlong line beyond one block\nb\nlast",
                                 "\n\n\n\n\n"};
    for (const std::string &text : texts) {
        // A block size of 1 is shorter than any line, so blocks must grow until they reach a line
        // end.
        for (std::size_t blockSize : {std::size_t(1), std::size_t(4), std::size_t(1 << 20)}) {
            std::FILE *stream = std::tmpfile();
            std::fwrite(text.data(), 1, text.size(), stream);
            std::rewind(stream);
            cname::BlockReader reader(stream, blockSize);
            cname::Job job;
            std::string joined;
            long long expectedLine = 1;
            while (reader.next(job)) {
                EXPECT_FALSE(job.data.empty());
                EXPECT_EQ(job.firstLine, expectedLine) << text;
                bool last = joined.size() + job.data.size() == text.size();
                if (!last) {
                    EXPECT_EQ(job.data.back(), '\n') << "a block that is not the last ends a line";
                }
                // Each newline moves the next block's first line on by one.
                for (char c : job.data) expectedLine += c == '\n';
                joined += job.data;
            }
            std::fclose(stream);
            EXPECT_EQ(joined, text) << "block size " << blockSize;
        }
    }
}

TEST(OrderedWorkers, ManyWorkersWriteWhatOneWrites) {
    registerFixtureTable();
    std::string text = bulkText();
    // One worker with one large block gives the reference output.
    StreamRun one = runStream(text, 1, 1 << 20);
    EXPECT_EQ(one.output, renamedText(text));
    // bulkText put invalid lines in, so the invalid count must be above 0.
    EXPECT_GT(one.counts[1], 0);
    for (unsigned workers : {2u, 3u}) {
        for (std::size_t blockSize : {std::size_t(512), std::size_t(8192)}) {
            StreamRun many = runStream(text, workers, blockSize);
            EXPECT_EQ(many.output, one.output) << workers << " workers, blocks of " << blockSize;
            EXPECT_EQ(many.messages, one.messages);
            EXPECT_EQ(many.counts, one.counts);
            // Results are delivered in strictly increasing submission order, whichever worker
            // finished first.
            for (std::size_t i = 0; i < many.order.size(); ++i) ASSERT_EQ(many.order[i], i);
            // At most two jobs per worker wait between submission and delivery.
            EXPECT_LE(many.mostInFlight, 2 * workers + 1);
        }
    }
}

// A job that throws is delivered in its own place, with empty output and the exception text as its
// failure, and later jobs still run.
TEST(OrderedWorkers, AFailingJobIsReportedInItsPlace) {
    std::vector<std::string> seen;
    for (unsigned workers : {1u, 2u}) {
        std::string trace;
        cname::OrderedWorkers pool(
            workers,
            [](const cname::Job &job) -> cname::JobResult {
                if (job.data == "bad") throw std::runtime_error("cannot replace bad: Permission denied");
                cname::JobResult result;
                result.output = job.data;
                return result;
            },
            [&trace](std::uint64_t index, cname::JobResult &result) {
                trace += std::to_string(index) + ":" + result.output + "|" + result.failure + ";";
            });
        for (const char *data : {"a", "bad", "c"}) {
            cname::Job job;
            job.data = data;
            pool.submit(job);
        }
        pool.finish();
        seen.push_back(trace);
    }
    // The trace reads index:output|failure for each job, and it is the same for one worker and for
    // two.
    EXPECT_EQ(seen[0], "0:a|;1:|cannot replace bad: Permission denied;2:c|;");
    EXPECT_EQ(seen[1], seen[0]);
}

#ifndef _WIN32
// A job that ends its worker process with _exit(9) makes submit or finish throw runtime_error;
// here the fourth of eight jobs does it.
TEST(OrderedWorkers, AWorkerThatDiesEndsTheRun) {
    cname::OrderedWorkers pool(
        2, [](const cname::Job &job) -> cname::JobResult {
            if (job.data == "die") _exit(9);
            return cname::JobResult();
        },
        [](std::uint64_t, cname::JobResult &) {});
    EXPECT_THROW(
        {
            for (int i = 0; i < 8; ++i) {
                cname::Job job;
                job.data = i == 3 ? "die" : "live";
                pool.submit(job);
            }
            pool.finish();
        },
        std::runtime_error);
}
#endif

}  // namespace
