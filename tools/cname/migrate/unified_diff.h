// The unified diff of a file rewritten line for line (--dry-run), written as
// the lines arrive: "--- a/PATH", "+++ b/PATH", then "@@ -L,N +L,N @@"
// hunks with three lines of context, which `patch -p1` applies.
//
// Every line is given with its terminator as the file has it ("\n", "\r\n",
// or nothing for a last line without one); the old and the new line of one
// place share it. Memory holds the three lines of context before the next
// change and the hunk being built, never the whole file.
#ifndef CNAME_UNIFIED_DIFF_H
#define CNAME_UNIFIED_DIFF_H

#include <cstddef>
#include <deque>
#include <functional>
#include <string>

namespace cname {

class UnifiedDiff {
public:
    using Sink = std::function<void(const char *bytes, std::size_t length)>;

    // Nothing is written until the first changed line.
    UnifiedDiff(std::string path, Sink sink);

    // The next line of the file, before and after the rewrite.
    void line(const char *oldText, std::size_t oldLength, const char *newText, std::size_t newLength);
    void line(const std::string &oldText, const std::string &newText) {
        line(oldText.data(), oldText.size(), newText.data(), newText.size());
    }

    // Writes the last hunk; true when the file had a change.
    bool finish();

private:
    void openHunk();
    void closeHunk(std::size_t keptAfter);
    void flushChanges();
    void appendLine(std::string &out, char mark, const std::string &text);

    std::string path_;
    Sink sink_;
    long long lineNumber_ = 0;  // lines seen so far
    bool headerWritten_ = false;
    std::deque<std::string> before_;  // unchanged lines since the last change, at most 2*context+1 kept
    bool inHunk_ = false;
    long long hunkStart_ = 0;  // first line of the open hunk, 1-based
    long long hunkLines_ = 0;
    std::string hunk_;
    std::string removed_;  // the run of changed lines being collected
    std::string added_;
    bool changed_ = false;
};

// PATH as a diff header writes it after "a/" or "b/": as it is, or between
// double quotes with C escapes when it holds a control byte, '"' or '\'.
std::string diffPathText(const std::string &prefix, const std::string &path);

}  // namespace cname

#endif
