/*
 * Records a job's messages against the point in its output where each arose, and replays output
 * and messages interleaved in that order.
 */
#include "run/job_messages.h"

namespace cname {

void CollectingSink::add(JobMessage::Kind kind, const std::string &origin, long long line, std::size_t column,
                         const std::string &text) {
    JobMessage message;
    message.kind = kind;
    // The output's size at this moment marks where the message falls during replay.
    message.place = result_.output.size();
    message.line = line;
    message.column = column;
    message.origin = origin;
    message.text = text;
    result_.messages.push_back(std::move(message));
}

void replay(const JobResult &result, Output &output, Sink &sink) {
    std::size_t written = 0;
    for (const JobMessage &message : result.messages) {
        std::size_t place = static_cast<std::size_t>(message.place);
        // Writes the output between the previous message and this one.
        output.write(result.output.data() + written, place - written);
        written = place;
        std::size_t column = static_cast<std::size_t>(message.column);
        if (message.kind == JobMessage::problem) sink.lineProblem(message.origin, message.line, column, message.text);
        else if (message.kind == JobMessage::invalid) sink.invalidLine(message.origin, message.line, column, message.text);
        else sink.note(message.text);
    }
    // Writes the rest of the output, or all of it when there are no messages.
    output.write(result.output.data() + written, result.output.size() - written);
}

}  // namespace cname
