// One cname file rewritten line for line: in place (atomically, and only
// when a line changes), as a unified diff (--dry-run), or to an output.
// A line's terminator ("\n" or "\r\n") is not part of the line and is
// written back after it; a UTF-8 byte-order mark at the start of the file
// is kept and is not part of the first line.
#ifndef CNAME_FILE_REWRITE_H
#define CNAME_FILE_REWRITE_H

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include "parallel.h"
#include "report.h"

namespace cname {

// What a line function makes of one line.
struct LineVerdict {
    enum Kind { kept, changed, invalid };
    Kind kind = kept;
    std::string text;        // the new line, when changed
    std::size_t column = 0;  // when invalid: where the line stops being valid, from 1
    std::string reason;      // when invalid: why
};

// Called with a line without its terminator; verdict comes in as kept.
using LineFunction = std::function<void(const char *line, std::size_t length, LineVerdict &verdict)>;
using ByteSink = std::function<void(const char *bytes, std::size_t length)>;

enum class RewriteMode {
    inPlace,  // replace the file when a line changed
    dryRun,   // write the diff of what inPlace would change
    output,   // write every line, changed or not
};

struct RewriteOptions {
    RewriteMode mode = RewriteMode::inPlace;
    std::string backupSuffix;  // inPlace: keep the original as path + suffix
};

// Rewrites the file; the diff or the lines go to output, one
// "PATH:LINE:COLUMN: reason\n" a line that is not valid to messages. The
// counts say how many lines the file has, changed and invalid, and whether
// it was replaced. A file that cannot be read or replaced is a FileError;
// the file is then as it was.
FileCounts rewriteFile(const std::string &path, const LineFunction &function, const RewriteOptions &options,
                       const ByteSink &output, const ByteSink &messages);

// A job function for OrderedWorkers over files: a job's data is a file's
// path; its result holds what rewriteFile writes to output and to messages,
// and as counts the file's lines, changed, invalid and written (0 or 1),
// followed, when usage is given, by what the job added to each of its rows
// (the line function is the one that counts into usage; the job leaves
// usage as it found it, so the caller adds rowCountsOf every result, however
// many workers ran). A FileError becomes the result's failure.
JobFunction fileJob(LineFunction function, RewriteOptions options, RowUsage *usage = nullptr);

// The counts of a file from its job's result, and the row counts that
// follow them.
FileCounts fileCountsOf(const std::string &path, const JobResult &result);
std::vector<long long> rowCountsOf(const JobResult &result);

// A line function that applies inner to field number (1-based) of lines
// split at delimiter, keeping every other byte of the line; a line without
// that field is invalid, and the column of an invalid field is counted
// from the start of the line.
LineFunction fieldFunction(std::size_t number, char delimiter, LineFunction inner);

}  // namespace cname

#endif
