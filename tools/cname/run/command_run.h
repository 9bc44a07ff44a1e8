// What every command shares: running its line transform over its input
// with the settings of its command line and the summary at the end.
#ifndef CNAME_COMMAND_RUN_H
#define CNAME_COMMAND_RUN_H

#include <cstddef>
#include <string>
#include <vector>

#include "cli/cli.h"
#include "run/line_loop.h"
#include "migrate/report.h"
#include "migrate/table_checks.h"

namespace cname {

// The words of a command's summary: the line counts worth saying, each with
// its word ("changed"), in the order given.
struct SummaryItem {
    long long Counts::*count;
    const char *word;
};

// What a command that loads rename tables adds to its run: the tables'
// warnings, said before anything else (errors under --strict), and the
// rows whose use --report counts.
struct TableUse {
    std::vector<TableWarning> warnings;
    RowUsage *usage = nullptr;  // counts each cname's rows when a report is asked for
    bool lastLevel = true;      // whether the last level's binding counts
};

// Runs transform over the command's input and returns the exit status.
// The input is the operands, the files of --file (directories walked for
// the names of --include) or standard input; the output is standard
// output, or with --in-place the files themselves, or with --dry-run the
// diff of what --in-place would change. With --field the transform sees
// one field of each line. With -j the lines go to worker processes in
// blocks (a whole file each for --in-place and --dry-run) and their
// output, messages and counts come back in order, as one process writes
// them. Reports on standard error, ends with the one-line summary (unless
// -q) after the output is flushed, and writes --report's document.
int runCommand(const Options &options, LineTransform &transform, const std::vector<SummaryItem> &summary,
               const TableUse &tables = TableUse());

// Fills result for a line that the library refused: column and reason
// from the library's parser, the line itself as output.
void diagnoseInvalid(const std::string &line, LineResult &result, const char *what = "cname");

// Whether the line can be handed to the library at all: a NUL byte would
// cut it short.
inline bool holdsNul(const std::string &line) { return line.find('\0') != std::string::npos; }

// The library's functions the commands share.
void ignoreChipsBinding(bool ignore);

}  // namespace cname

#endif
