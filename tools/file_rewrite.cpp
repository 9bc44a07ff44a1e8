/*
 * Rewrites one file line by line through a line function and sends each result into a replacement
 * file, a unified diff or an output sink, depending on the mode. LineSource reads the file in 64
 * KiB blocks and yields lines with their terminators. rewriteFile strips a leading byte-order mark
 * and the terminator before calling the function, then puts both back around changed text. In
 * place, the replacement is created only at the first line whose bytes differ, and copyStart then
 * copies everything before that line. fileJob wraps rewriteFile for the workers, packing the
 * counts and row-usage deltas that fileCountsOf and rowCountsOf unpack.
 */
#include "file_rewrite.h"

#include <cstdio>
#include <cstring>
#include <memory>

#include "fields.h"
#include "files.h"
#include "replacement.h"
#include "unified_diff.h"

namespace cname {
namespace {

// The UTF-8 byte-order mark; it is compared only against the start of the first line.
const char bom[] = "\xEF\xBB\xBF";
constexpr std::size_t bomLength = 3;

// Deleter for FileHandle, so the file is closed on every exit from rewriteFile and copyStart,
// including a thrown FileError.
struct FileClose {
    void operator()(std::FILE *file) const { std::fclose(file); }
};
using FileHandle = std::unique_ptr<std::FILE, FileClose>;

// Lines of a file, each with its terminator, in blocks.
class LineSource {
public:
    // path_ is held by reference, so the string passed in must outlive the source; rewriteFile
    // passes its own path parameter.
    LineSource(std::FILE *file, const std::string &path) : file_(file), path_(path) {}

    // Appends across block boundaries until a '\n' is taken, keeping the terminator. A last line
    // without '\n' is returned once, and false comes only when nothing is left: "a\nb" gives
    // "a\n", then "b", then false.
    bool next(std::string &line) {
        line.clear();
        for (;;) {
            if (begin_ == end_ && !refill()) return !line.empty();
            const char *start = block_ + begin_;
            const void *newline = std::memchr(start, '\n', end_ - begin_);
            // Takes up to and including the newline, or the whole rest of the block when it holds
            // none.
            std::size_t take = newline == nullptr ? end_ - begin_
                                                  : static_cast<std::size_t>(static_cast<const char *>(newline) - start) + 1;
            line.append(start, take);
            begin_ += take;
            if (newline != nullptr) return true;
        }
    }

private:
    // A zero-byte read is end of file unless ferror is set, which throws instead.
    bool refill() {
        begin_ = 0;
        end_ = std::fread(block_, 1, sizeof block_, file_);
        if (end_ == 0 && std::ferror(file_)) throw FileError("cannot read " + path_ + ": " + lastErrorText());
        return end_ > 0;
    }

    std::FILE *file_;
    const std::string &path_;
    // The 64 KiB block lives inside the object, which rewriteFile allocates on the heap.
    char block_[1 << 16];
    std::size_t begin_ = 0;
    std::size_t end_ = 0;
};

// "\r\n" gives 2, "\n" gives 1, anything else gives 0; a trailing lone '\r' is not a terminator.
std::size_t terminatorLength(const std::string &line) {
    std::size_t size = line.size();
    if (size > 0 && line[size - 1] == '\n') return size > 1 && line[size - 2] == '\r' ? 2 : 1;
    return 0;
}

// Copies the first length bytes of path into the replacement.
void copyStart(const std::string &path, std::size_t length, FileReplacement &replacement) {
    // Opens the path a second time, so the handle being read keeps its position; a file now
    // shorter than what was already read ends in FileError.
    FileHandle again(openFile(path, "rb"));
    if (!again) throw FileError("cannot read " + path + ": " + lastErrorText());
    char block[1 << 16];
    while (length > 0) {
        std::size_t want = length < sizeof block ? length : sizeof block;
        std::size_t got = std::fread(block, 1, want, again.get());
        if (got != want) throw FileError("cannot read " + path + ": the file changed while it was read");
        replacement.write(block, got);
        length -= got;
    }
}

}  // namespace

FileCounts rewriteFile(const std::string &path, const LineFunction &function, const RewriteOptions &options,
                       const ByteSink &output, const ByteSink &messages) {
    FileCounts counts;
    counts.path = path;
    FileHandle file(openFile(path, "rb"));
    if (!file) throw FileError("cannot open " + path + ": " + lastErrorText());
    auto source = std::make_unique<LineSource>(file.get(), path);

    std::unique_ptr<FileReplacement> replacement;
    std::unique_ptr<UnifiedDiff> diff;
    if (options.mode == RewriteMode::dryRun) diff = std::make_unique<UnifiedDiff>(path, output);

    std::string line, newLine;
    // The sum of the sizes of earlier lines, terminators included. For example, "ab\n" and "c\r\n"
    // before the first change give 6, exactly the prefix copyStart copies.
    std::size_t offset = 0;  // of the line at hand in the file
    LineVerdict verdict;
    while (source->next(line)) {
        ++counts.lines;
        std::size_t start = 0;
        // With the mark skipped, the function never sees it, and its columns count from the byte
        // after it.
        if (counts.lines == 1 && line.compare(0, bomLength, bom) == 0) start = bomLength;
        std::size_t ending = terminatorLength(line);
        // The verdict is reused for every line, so it is reset to kept before each call.
        verdict.kind = LineVerdict::kept;
        verdict.text.clear();
        verdict.reason.clear();
        verdict.column = 0;
        function(line.data() + start, line.size() - start - ending, verdict);

        const std::string *result = &line;
        if (verdict.kind == LineVerdict::invalid) {
            ++counts.invalid;
            std::string message = path + ":" + std::to_string(counts.lines) + ":" +
                                  std::to_string(verdict.column == 0 ? 1 : verdict.column) + ": " + verdict.reason + "\n";
            messages(message.data(), message.size());
        } else if (verdict.kind == LineVerdict::changed) {
            // Counted as changed whenever a rename applied; the file is
            // only rewritten when some line's bytes differ.
            ++counts.changed;
            // Rebuilds the line as the kept byte-order mark, the new text and the original
            // terminator.
            newLine.assign(line, 0, start);
            newLine += verdict.text;
            newLine.append(line, line.size() - ending, ending);
            // A change that yields the same bytes leaves result on line, so it neither starts a
            // replacement nor shows in the diff.
            if (newLine != line) result = &newLine;
        }

        switch (options.mode) {
        case RewriteMode::inPlace:
            if (!replacement && result != &line) {
                // The first change: the file will be replaced, starting
                // with the lines that came before unchanged.
                replacement = std::make_unique<FileReplacement>(path);
                copyStart(path, offset, *replacement);
            }
            // Once a replacement exists, every later line is written to it, changed or not.
            if (replacement) replacement->write(*result);
            break;
        case RewriteMode::dryRun:
            diff->line(line, *result);
            break;
        case RewriteMode::output:
            output(result->data(), result->size());
            break;
        }
        // Advances by the original line's size, since offset positions are in the file as read.
        offset += line.size();
    }
    // The input is closed before the diff is finished and the replacement is committed over the
    // path.
    file.reset();
    if (diff) diff->finish();
    if (replacement) {
        replacement->commit(options.backupSuffix);
        counts.written = true;
    }
    return counts;
}

JobFunction fileJob(LineFunction function, RewriteOptions options, RowUsage *usage) {
    return [function, options, usage](const Job &job) {
        JobResult result;
        std::vector<long long> before;
        // Snapshot of usage, so that what this job adds can be computed and then undone.
        if (usage != nullptr) before = usage->counts();
        FileCounts counts;
        try {
            counts = rewriteFile(
                job.data, function, options,
                [&result](const char *bytes, std::size_t length) { result.output.append(bytes, length); },
                [&result](const char *bytes, std::size_t length) { result.messages.append(bytes, length); });
        } catch (...) {
            // A failed job puts usage back as it was before rethrowing.
            if (usage != nullptr) usage->setCounts(before);
            throw;
        }
        // The first four counts are fixed: lines, changed, invalid, written; row deltas follow
        // from index 4.
        result.counts = {counts.lines, counts.changed, counts.invalid, counts.written ? 1 : 0};
        if (usage != nullptr) {
            const std::vector<long long> &after = usage->counts();
            // The delta per row: before {2,0} and after {5,1} append 3 and 1.
            for (std::size_t i = 0; i < after.size(); ++i) result.counts.push_back(after[i] - before[i]);
            // The counts travel in the result, in a worker process and in
            // this one alike.
            usage->setCounts(before);
        }
        // Status is 1 when any line was invalid, even if the file was written.
        result.status = counts.invalid > 0 ? 1 : 0;
        return result;
    };
}

FileCounts fileCountsOf(const std::string &path, const JobResult &result) {
    FileCounts counts;
    counts.path = path;
    // With fewer than four counts, the fields stay as FileCounts constructs them.
    if (result.counts.size() >= 4) {
        counts.lines = result.counts[0];
        counts.changed = result.counts[1];
        counts.invalid = result.counts[2];
        counts.written = result.counts[3] != 0;
    }
    return counts;
}

std::vector<long long> rowCountsOf(const JobResult &result) {
    // Four or fewer counts mean no row deltas.
    if (result.counts.size() <= 4) return {};
    return std::vector<long long>(result.counts.begin() + 4, result.counts.end());
}

LineFunction fieldFunction(std::size_t number, char delimiter, LineFunction inner) {
    return [number, delimiter, inner](const char *line, std::size_t length, LineVerdict &verdict) {
        FieldSplit split = splitField(line, length, number, delimiter);
        if (!split.found) {
            verdict.kind = LineVerdict::invalid;
            // A missing field is reported one past the end of the line.
            verdict.column = length + 1;
            verdict.reason = missingFieldReason(split, number, delimiter);
            return;
        }
        inner(line + split.begin, split.end - split.begin, verdict);
        if (verdict.kind == LineVerdict::invalid) {
            // Inner columns are relative to the field: a field starting at byte 10 with inner
            // column 3 gives 13.
            verdict.column = (verdict.column == 0 ? 1 : verdict.column) + split.begin;
        } else if (verdict.kind == LineVerdict::changed) {
            std::string whole(line, length);
            // The inner text replaces only the field; the result is the whole line with it spliced
            // in.
            verdict.text = withField(whole, split, verdict.text.data(), verdict.text.size());
        }
    };
}

}  // namespace cname
