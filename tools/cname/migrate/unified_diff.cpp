/*
 * Builds the diff as lines arrive: line() keeps recent unchanged lines in before_, opens a hunk at
 * a changed line with them as leading context, and gathers each run of changed lines in removed_
 * and added_ so that all its '-' lines come before its '+' lines. closeHunk writes the file header
 * once, ahead of the first hunk, then the hunk's head and text to the sink. finish() closes
 * whatever hunk is still open.
 */
#include "migrate/unified_diff.h"

#include <cstring>
#include <filesystem>
#include <utility>

namespace cname {
namespace {

constexpr std::size_t context = 3;

bool endsLine(const std::string &text) {
    return !text.empty() && text.back() == '\n';
}

// A count of 1 is written as the start alone, as unified diffs do: range(12, 1) is "12", range(12,
// 7) is "12,7".
std::string range(long long start, long long count) {
    std::string text = std::to_string(start);
    if (count != 1) text += "," + std::to_string(count);
    return text;
}

// The name a diff header gives path: relative to the current directory,
// normalised and with '/' between its parts; a file outside the current
// directory keeps its absolute path (outside is then true).
std::string headerName(const std::string &path, bool &outside) {
    namespace fs = std::filesystem;
#ifdef _WIN32
    fs::path given = fs::u8path(path);
#else
    fs::path given(path);
#endif
    std::error_code error;
    fs::path full = fs::absolute(given, error).lexically_normal();
    fs::path relative = full.lexically_relative(fs::current_path(error));
    // An empty relative path means none could be formed, for instance on another root; such a
    // file, or one reached through "..", is shown by its absolute path and without a/ and b/.
    outside = relative.empty() || *relative.begin() == "..";
    fs::path shown = outside ? full : relative;
#ifdef _WIN32
    return shown.generic_u8string();
#else
    return shown.generic_string();
#endif
}

}  // namespace

std::string diffPathText(const std::string &prefix, const std::string &path) {
    bool quote = false;
    for (char c : path) {
        unsigned char byte = static_cast<unsigned char>(c);
        // One such byte anywhere makes the whole name quoted, prefix included.
        if (byte < 0x20 || byte == 0x7f || c == '"' || c == '\\') quote = true;
    }
    if (!quote) {
        std::string text = prefix + path;
        // GNU patch takes a name up to a tab; without one, up to a blank.
        if (path.find(' ') != std::string::npos) text += '\t';
        return text;
    }
    std::string text = "\"" + prefix;
    for (char c : path) {
        unsigned char byte = static_cast<unsigned char>(c);
        switch (c) {
        case '"': text += "\\\""; break;
        case '\\': text += "\\\\"; break;
        case '\t': text += "\\t"; break;
        case '\n': text += "\\n"; break;
        case '\r': text += "\\r"; break;
        default:
            if (byte < 0x20 || byte == 0x7f) {
                text += '\\';
                // Three octal digits of the byte: 0x01 becomes \001 and 0x7f becomes \177.
                text += static_cast<char>('0' + (byte >> 6));
                text += static_cast<char>('0' + ((byte >> 3) & 7));
                text += static_cast<char>('0' + (byte & 7));
            } else {
                text += c;
            }
        }
    }
    return text + "\"";
}

UnifiedDiff::UnifiedDiff(std::string path, Sink sink) : path_(std::move(path)), sink_(std::move(sink)) {}

void UnifiedDiff::appendLine(std::string &out, char mark, const std::string &text) {
    out += mark;
    out += text;
    // A line without '\n' can only be the file's last; "\r\n" ends in '\n' and takes no marker.
    if (!endsLine(text)) out += "\n\\ No newline at end of file\n";
}

void UnifiedDiff::flushChanges() {
    hunk_ += removed_;
    hunk_ += added_;
    removed_.clear();
    added_.clear();
}

void UnifiedDiff::openHunk() {
    inHunk_ = true;
    hunkStart_ = lineNumber_ - static_cast<long long>(before_.size());
    hunkLines_ = 0;
    hunk_.clear();
}

void UnifiedDiff::closeHunk(std::size_t keptAfter) {
    flushChanges();
    // At finish() before_ may hold fewer than keptAfter lines; only those are written.
    for (std::size_t i = 0; i < keptAfter && i < before_.size(); ++i) {
        appendLine(hunk_, ' ', before_[i]);
        ++hunkLines_;
    }
    if (!headerWritten_) {
        bool outside = false;
        std::string name = headerName(path_, outside);
        std::string header = "--- " + diffPathText(outside ? "" : "a/", name) + "\n+++ " +
                             diffPathText(outside ? "" : "b/", name) + "\n";
        sink_(header.data(), header.size());
        headerWritten_ = true;
    }
    // Each changed pair adds one line to hunkLines_, so old and new sides have the same start and
    // count.
    std::string head = "@@ -" + range(hunkStart_, hunkLines_) + " +" + range(hunkStart_, hunkLines_) + " @@\n";
    sink_(head.data(), head.size());
    sink_(hunk_.data(), hunk_.size());
    hunk_.clear();
    // Releases the hunk's memory so a large hunk is not held until the next one.
    hunk_.shrink_to_fit();
    inHunk_ = false;
}

void UnifiedDiff::line(const char *oldText, std::size_t oldLength, const char *newText, std::size_t newLength) {
    ++lineNumber_;
    bool same = oldLength == newLength && std::memcmp(oldText, newText, oldLength) == 0;
    if (same) {
        before_.emplace_back(oldText, oldLength);
        if (inHunk_) {
            if (before_.size() > 2 * context) {
                // Too far from the next change to share a hunk with it.
                closeHunk(context);
                while (before_.size() > context) before_.pop_front();
            }
        } else if (before_.size() > context) {
            before_.pop_front();
        }
        return;
    }
    changed_ = true;
    if (!inHunk_) openHunk();
    // The changes gathered so far go into the hunk before these context lines, keeping the order
    // the file has.
    if (!before_.empty()) {
        flushChanges();
        for (const std::string &text : before_) appendLine(hunk_, ' ', text);
        hunkLines_ += static_cast<long long>(before_.size());
        before_.clear();
    }
    appendLine(removed_, '-', std::string(oldText, oldLength));
    appendLine(added_, '+', std::string(newText, newLength));
    ++hunkLines_;
}

bool UnifiedDiff::finish() {
    if (inHunk_) closeHunk(context);
    before_.clear();
    return changed_;
}

}  // namespace cname
