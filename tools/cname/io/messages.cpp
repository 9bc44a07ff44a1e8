#include "io/messages.h"

#include <cstdio>

#include "io/output.h"
#include "io/platform.h"
#include "run/status.h"

namespace cname {
namespace {

constexpr int standardError = 2;

}  // namespace

void writeError(const std::string &text) {
    std::string message = "cname: " + text + "\n";
    // Nothing is left to tell when standard error itself fails.
    (void)writeAll(standardError, message.data(), message.size());
}

StderrSink::StderrSink(Output &output, bool showProgress)
    : output_(output), showProgress_(showProgress), started_(std::chrono::steady_clock::now()), lastShown_(started_) {}

StderrSink::~StderrSink() {
    clearProgress();
}

void StderrSink::say(const std::string &text) {
    clearProgress();
    output_.flush();
    (void)writeAll(standardError, text.data(), text.size());
}

void StderrSink::lineProblem(const std::string &origin, long long line, std::size_t column, const std::string &reason) {
    std::string text = origin + ":" + std::to_string(line);
    if (column != 0) text += ":" + std::to_string(column);
    // A file name may hold any byte: the message stays on one line.
    say(oneLineText(text + ": " + reason) + "\n");
}

void StderrSink::line(const std::string &text) {
    say(text + "\n");
}

void StderrSink::note(const std::string &text) {
    say("cname: " + oneLineText(text) + "\n");
}

// The number of lines done and the rate, at most four times a second once
// the run has taken a second.
void StderrSink::progress(long long lines) {
    if (!showProgress_) return;
    auto now = std::chrono::steady_clock::now();
    if (now - started_ < std::chrono::seconds(1) || now - lastShown_ < std::chrono::milliseconds(250)) return;
    lastShown_ = now;
    double seconds = std::chrono::duration<double>(now - started_).count();
    char text[96];
    int length = std::snprintf(text, sizeof text, "\rcname: %lld lines, %.0f lines/s ", lines,
                               static_cast<double>(lines) / seconds);
    if (length > 0) (void)writeAll(standardError, text, static_cast<std::size_t>(length));
    progressShown_ = true;
}

void StderrSink::clearProgress() {
    if (!progressShown_) return;
    progressShown_ = false;
    static const char blank[] = "\r                                                            \r";
    (void)writeAll(standardError, blank, sizeof blank - 1);
}

}  // namespace cname
