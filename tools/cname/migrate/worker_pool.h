// Worker processes that run a job function, forked from the parent once it
// has set the library up, each inheriting that state. POSIX only: where a
// process cannot be forked (Windows) start() gives none, and the caller
// runs the jobs itself.
#ifndef CNAME_WORKER_POOL_H
#define CNAME_WORKER_POOL_H

#include <cstdint>
#include <functional>
#include <map>
#include <memory>

#include "migrate/protocol.h"

namespace cname {

using JobFunction = std::function<JobResult(const Job &)>;

// Runs function on a job; an exception it throws becomes the result's
// failure (status 2).
JobResult runGuarded(const JobFunction &function, const Job &job);

class WorkerPool {
public:
    // workers processes (at least 2), or null where there are none.
    static std::unique_ptr<WorkerPool> start(unsigned workers, const JobFunction &function);
    virtual ~WorkerPool() = default;

    // Sends the job to the least busy worker (without waiting for it to
    // take all of it).
    virtual void send(std::uint64_t index, Job job) = 0;
    // Waits until something happens; the results that came in are put into
    // ready by index. A worker that dies is a std::runtime_error.
    virtual void wait(std::map<std::uint64_t, JobResult> &ready) = 0;
    // Ends the workers: after their last job (finish), or at once.
    virtual void stop(bool finish) = 0;
};

}  // namespace cname

#endif
