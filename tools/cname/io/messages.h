// cname's messages on standard error. Standard output is flushed before
// each message, so that both streams joined into one file keep every line
// whole, and a progress line is taken away before anything else is said.
#ifndef CNAME_MESSAGES_H
#define CNAME_MESSAGES_H

#include <chrono>
#include <string>

#include "run/line_loop.h"

namespace cname {

class Output;

class StderrSink : public Sink {
public:
    // showProgress: a progress line for a person watching a long run.
    StderrSink(Output &output, bool showProgress);
    ~StderrSink() override;

    void lineProblem(const std::string &origin, long long line, std::size_t column,
                     const std::string &reason) override;
    void note(const std::string &text) override;
    void progress(long long lines) override;

    // Takes the progress line away.
    void clearProgress();

    // A line of its own, said as it is.
    void line(const std::string &text);

private:
    void say(const std::string &text);

    Output &output_;
    bool showProgress_;
    bool progressShown_ = false;
    std::chrono::steady_clock::time_point started_;
    std::chrono::steady_clock::time_point lastShown_;
};

// Writes "cname: text" and a newline to standard error, unbuffered.
void writeError(const std::string &text);

}  // namespace cname

#endif
