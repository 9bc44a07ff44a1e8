// What every command shares: running its line transform over its input
// with the settings of its command line, the summary at the end, and the
// sizes of the buffers the library prints into.
#ifndef CNAME_COMMAND_RUN_H
#define CNAME_COMMAND_RUN_H

#include <cstddef>
#include <string>
#include <vector>

#include "cli.h"
#include "line_loop.h"

namespace cname {

// The words of a command's summary: the line counts worth saying, each with
// its word ("changed"), in the order given.
struct SummaryItem {
    long long Counts::*count;
    const char *word;
};

// Runs transform over the command's input to standard output, reports on
// standard error, ends with the one-line summary (unless -q) after the
// output is flushed, and returns the exit status.
int runCommand(const Options &options, LineTransform &transform, const std::vector<SummaryItem> &summary);

// Fills result for a line that the library refused: column and reason
// from the library's parser, the line itself as output.
void diagnoseInvalid(const std::string &line, LineResult &result, const char *what = "cname");

// Whether the line can be handed to the library at all: a NUL byte would
// cut it short.
inline bool holdsNul(const std::string &line) { return line.find('\0') != std::string::npos; }

// The buffer, grown to at least size bytes, with an empty text in it.
char *bufferOf(std::vector<char> &buffer, std::size_t size);

// The library's functions the commands share.
void ignoreChipsBinding(bool ignore);

// Suffix appended to a cname so that its last level prints with its
// binding: a throw-away instance level, cut off again after printing.
extern const char *const throwAwayLevel;
constexpr std::size_t throwAwayLength = 2;

}  // namespace cname

#endif
