// Where no process can be forked, there are no workers.
#include "migrate/worker_pool.h"

namespace cname {

std::unique_ptr<WorkerPool> WorkerPool::start(unsigned, const JobFunction &) {
    return nullptr;
}

}  // namespace cname
