// cname's exit statuses and the errors that end a run early.
#ifndef CNAME_STATUS_H
#define CNAME_STATUS_H

#include <stdexcept>
#include <string>

#include "io/escape.h"

namespace cname {

// Exit statuses. When several apply, the run ends with the first of these
// that happened: a failed write (4) or an unusable command line, table or
// input (2) stops the run at once; otherwise invalid lines (1) come before
// missing levels (3).
constexpr int exitOk = 0;
constexpr int exitInvalidLines = 1;  // some input lines are not cnames
constexpr int exitUsage = 2;         // bad command line, rename table or unreadable input
constexpr int exitMissingLevel = 3;  // the ancestor or sub-design asked for does not exist
constexpr int exitWriteFailed = 4;   // standard output could not be written

// Ends the tool with exitUsage and the message, on one line: control bytes
// in it are escaped.
struct UsageError : std::runtime_error {
    explicit UsageError(const std::string &message) : std::runtime_error(oneLineText(message)) {}
};

// Standard output failed: ends the tool at once. A closed pipe ends it
// quietly; any other error with the system's reason and exitWriteFailed.
struct WriteFailure {
    int error;
};

}  // namespace cname

#endif
