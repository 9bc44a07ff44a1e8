// What travels between the parent and its worker processes: a job (a block
// of lines, or the name of a file) and its result, each a typed record,
// and the frames they travel in. Both sides read frames through the same
// checked reader: a frame that is short, long or holds a field that does
// not fit is a ProtocolError, never a read past its end.
//
// A frame is its length (8 bytes) followed by its fields; a number is 8
// bytes in the machine's order (both ends are the same program), a text
// its length and its bytes.
#ifndef CNAME_PROTOCOL_H
#define CNAME_PROTOCOL_H

#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include "migrate/staging.h"
#include "run/line_loop.h"

namespace cname {

struct Job {
    long long firstLine = 1;  // the number of the data's first line in its input
    std::string data;         // lines of a stream, or the name of a file
    std::string origin;       // the name of the stream the lines come from
};

// A message a job said, kept with the place in its output where it was
// said, so that the parent says it there again.
struct JobMessage {
    enum Kind : std::uint8_t { problem = 'p', invalid = 'i', note = 'n' };
    Kind kind = note;
    std::uint64_t place = 0;  // bytes of the job's output before it
    long long line = 0;
    std::uint64_t column = 0;
    std::string origin;
    std::string text;
};

struct JobResult {
    std::string output;                // bytes for standard output
    std::vector<JobMessage> messages;  // for standard error
    Counts counts;                     // the job's lines by outcome
    std::vector<long long> rowCounts;  // what each table row gained, when counted
    int status = 0;                    // the job's exit status
    std::string failure;               // the message of an exception the job threw

    // A file of --in-place or --dry-run.
    bool differs = false;              // some line changed
    std::string temporary;             // --in-place: the staged new text
    FileIdentity identity;             // the original as it was read
    bool readOnly = false;             // Windows: the original's read-only attribute
    std::string refusal;               // why the changed file may not be replaced
};

struct ProtocolError : std::runtime_error {
    ProtocolError() : std::runtime_error("a worker process sent a damaged frame") {}
};

// A job frame up to its data, which is sent from where it lies after it.
std::string jobFrameHead(std::uint64_t index, const Job &job);
// The job of a frame's body (the bytes after its length).
void readJobFrame(const std::string &body, std::uint64_t &index, Job &job);

// A result frame up to its output, and after it; the output is sent from
// where it lies between them.
void resultFrame(std::uint64_t index, const JobResult &result, std::string &head, std::string &tail);
void readResultFrame(const char *body, std::size_t length, std::uint64_t &index, JobResult &result);

// The length a frame starts with, from its first 8 bytes.
std::uint64_t frameLength(const char *bytes);

}  // namespace cname

#endif
