// A job's messages kept in its result, each with its place in the job's
// output, and said again there when the result is written out.
#ifndef CNAME_JOB_MESSAGES_H
#define CNAME_JOB_MESSAGES_H

#include "io/output.h"
#include "migrate/protocol.h"
#include "run/line_loop.h"

namespace cname {

class CollectingSink : public Sink {
public:
    explicit CollectingSink(JobResult &result) : result_(result) {}

    void lineProblem(const std::string &origin, long long line, std::size_t column,
                     const std::string &reason) override {
        add(JobMessage::problem, origin, line, column, reason);
    }
    void invalidLine(const std::string &origin, long long line, std::size_t column,
                     const std::string &reason) override {
        add(JobMessage::invalid, origin, line, column, reason);
    }
    void note(const std::string &text) override { add(JobMessage::note, std::string(), 0, 0, text); }
    void progress(long long) override {}

private:
    void add(JobMessage::Kind kind, const std::string &origin, long long line, std::size_t column,
             const std::string &text);

    JobResult &result_;
};

// Writes a job's output, saying each of its messages where it was said.
void replay(const JobResult &result, Output &output, Sink &sink);

}  // namespace cname

#endif
