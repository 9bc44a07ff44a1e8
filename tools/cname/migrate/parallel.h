// Work spread over worker processes, results delivered in order.
//
// The library keeps its registry, its switches and the rename flag that
// each rewrite sets process-wide, so two threads may never call it at once.
// The workers are therefore processes: forked once the parent has set the
// library up (tables registered, switches set), each inherits that state and
// runs the job function on the jobs the parent sends it. The parent hands
// out jobs (blocks of a stream cut at line ends, or whole files), gathers
// the results and delivers them strictly in the order the jobs were
// submitted, so what a run writes is the same for any number of workers.
// At most a few jobs per worker are in flight, so memory does not grow with
// the input.
//
// With one worker, and always on Windows (which has no fork), the jobs run
// in the calling process, one after the other, with the same results.
#ifndef CNAME_PARALLEL_H
#define CNAME_PARALLEL_H

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <deque>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace cname {

struct Job {
    long long firstLine = 1;  // the number of the data's first line in its input
    std::string data;         // lines of a stream, or the name of a file
    std::string origin;       // the name of the stream the lines come from
};

// The frames jobs and results travel in: a number as 8 bytes of the
// machine's order, a text as its length and its bytes.
void putNumber(std::string &out, std::uint64_t value);
void putText(std::string &out, const std::string &text);

struct JobResult {
    std::string output;              // bytes for standard output
    std::string messages;            // bytes for standard error
    std::vector<long long> counts;   // whatever the run counts, added up by the caller
    int status = 0;                  // the job's exit status
    std::string failure;             // the message of an exception the job function threw
};

using JobFunction = std::function<JobResult(const Job &)>;
// Receives the results in submission order; index counts from 0.
using ResultSink = std::function<void(std::uint64_t index, JobResult &result)>;

// The number of processors, at least 1.
unsigned processorCount();

class OrderedWorkers {
public:
    // Starts min(workers, 1 on Windows) workers; 0 means processorCount().
    OrderedWorkers(unsigned workers, JobFunction function, ResultSink sink, unsigned jobsPerWorker = 2);
    // Stops the workers without waiting for their results.
    ~OrderedWorkers();
    OrderedWorkers(const OrderedWorkers &) = delete;
    OrderedWorkers &operator=(const OrderedWorkers &) = delete;

    // Hands a job out; may first deliver earlier results, and waits while
    // too many jobs are in flight.
    void submit(Job job);

    // Delivers every remaining result and ends the workers. A worker that
    // dies is a std::runtime_error.
    void finish();

    unsigned workers() const { return static_cast<unsigned>(workers_.size() > 0 ? workers_.size() : 1); }

private:
    struct Worker {
        int pid = -1;
        int channel = -1;
        std::deque<std::string> outgoing;  // frame pieces still to send
        std::size_t sent = 0;              // of the first piece
        std::string incoming;
        std::size_t outstanding = 0;
    };

    void pump();
    bool sendSome(Worker &worker);
    void deliverReady();
    void readFrames(Worker &worker);
    void stopWorkers(bool wait);

    JobFunction function_;
    ResultSink sink_;
    std::vector<Worker> workers_;
    std::size_t limit_;
    std::uint64_t nextIndex_ = 0;
    std::uint64_t nextDelivery_ = 0;
    std::map<std::uint64_t, JobResult> ready_;
    std::vector<char> received_;
    bool finished_ = false;
};

// Cuts a stream into jobs of about blockSize bytes, each ending at a line
// end (a longer line makes a longer job; the last job may end without one),
// numbered by their first line. On Windows the stream must be in binary
// mode, or "\r\n" would reach the jobs as "\n".
class BlockReader {
public:
    explicit BlockReader(std::FILE *stream, std::size_t blockSize = 1 << 20);
    // False when the stream is done. A read error is a std::runtime_error.
    bool next(Job &job);

private:
    std::FILE *stream_;
    std::size_t blockSize_;
    std::string carry_;
    long long nextLine_ = 1;
    bool ended_ = false;
};

}  // namespace cname

#endif
