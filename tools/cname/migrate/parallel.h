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
#include <functional>
#include <map>
#include <memory>
#include <string>

#include "migrate/protocol.h"
#include "migrate/worker_pool.h"

namespace cname {

// Receives the results in submission order; index counts from 0.
using ResultSink = std::function<void(std::uint64_t index, JobResult &result)>;

// The number of processors, at least 1.
unsigned processorCount();

class OrderedWorkers {
public:
    // Starts workers processes (0: processorCount()), none for 1 or where
    // processes cannot be forked: the jobs then run in this process.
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

    // Ends the workers at once, results undelivered (a run that fails).
    void abandon();

private:
    void deliverReady();

    JobFunction function_;
    ResultSink sink_;
    std::unique_ptr<WorkerPool> pool_;
    std::size_t limit_;
    std::uint64_t nextIndex_ = 0;
    std::uint64_t nextDelivery_ = 0;
    std::map<std::uint64_t, JobResult> ready_;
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
