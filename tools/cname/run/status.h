// cname's exit statuses and the errors that end a run early.
#ifndef CNAME_STATUS_H
#define CNAME_STATUS_H

#include <stdexcept>
#include <string>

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

// The text with line breaks and other control bytes written as escapes (a
// line feed as \n, a carriage return as \r, an escape byte as \x1b), so
// that it stays on one line of standard error whatever bytes a file name or
// an argument brought into it.
inline std::string oneLineText(const std::string &text) {
    static const char hex[] = "0123456789abcdef";
    std::string result;
    for (char c : text) {
        auto byte = static_cast<unsigned char>(c);
        if (c == '\n') result += "\\n";
        else if (c == '\r') result += "\\r";
        else if (byte < 0x20 || byte == 0x7f) result += std::string("\\x") + hex[byte >> 4] + hex[byte & 15];
        else result += c;
    }
    return result;
}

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
