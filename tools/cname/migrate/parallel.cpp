/*
 * Gives jobs to a WorkerPool, or runs them inline, and hands the results to the sink in submission
 * order. OrderedWorkers numbers each job and keeps early results in ready_ until nextDelivery_
 * reaches them. It stalls submission while limit_ jobs are undelivered. finish must be called to
 * deliver the tail, since the destructor abandons. BlockReader carries the partial last line of
 * each read into the next job and counts newlines to number each job's first line.
 */
#include "migrate/parallel.h"

#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <thread>
#include <utility>

namespace cname {

JobResult runGuarded(const JobFunction &function, const Job &job) {
    try {
        return function(job);
    } catch (const std::exception &error) {
        JobResult result;
        result.failure = error.what();
        // A job that throws becomes a result with status 2 and the exception's message instead of
        // unwinding the caller.
        result.status = 2;
        return result;
    }
}

unsigned processorCount() {
    unsigned count = std::thread::hardware_concurrency();
    return count == 0 ? 1 : count;
}

OrderedWorkers::OrderedWorkers(unsigned workers, JobFunction function, ResultSink sink, unsigned jobsPerWorker)
    : function_(std::move(function)), sink_(std::move(sink)) {
    if (workers == 0) workers = processorCount();
    if (jobsPerWorker == 0) jobsPerWorker = 1;
    limit_ = static_cast<std::size_t>(workers) * jobsPerWorker;
    if (workers > 1) pool_ = WorkerPool::start(workers, function_);
}

OrderedWorkers::~OrderedWorkers() {
    abandon();
}

void OrderedWorkers::abandon() {
    if (pool_) pool_->stop(false);
    pool_.reset();
}

void OrderedWorkers::submit(Job job) {
    std::uint64_t index = nextIndex_++;
    if (!pool_) {
        JobResult result = runGuarded(function_, job);
        // Inline, each result is delivered at once, so nextDelivery_ keeps pace with nextIndex_.
        ++nextDelivery_;
        sink_(index, result);
        return;
    }
    // The unsigned difference counts undelivered jobs. With 4 workers at 2 jobs each, job index 8
    // waits until index 0 is delivered.
    while (index - nextDelivery_ >= limit_) {
        pool_->wait(ready_);
        deliverReady();
    }
    pool_->send(index, std::move(job));
}

void OrderedWorkers::deliverReady() {
    for (auto found = ready_.find(nextDelivery_); found != ready_.end(); found = ready_.find(nextDelivery_)) {
        JobResult result = std::move(found->second);
        ready_.erase(found);
        std::uint64_t index = nextDelivery_++;
        sink_(index, result);
    }
}

void OrderedWorkers::finish() {
    if (finished_) return;
    finished_ = true;
    if (!pool_) return;
    while (nextDelivery_ < nextIndex_) {
        pool_->wait(ready_);
        deliverReady();
    }
    pool_->stop(true);
    pool_.reset();
}

BlockReader::BlockReader(std::FILE *stream, std::size_t blockSize) : stream_(stream), blockSize_(blockSize) {}

bool BlockReader::next(Job &job) {
    job.data.clear();
    // The job starts with the bytes after the previous job's last newline.
    job.data.swap(carry_);
    std::size_t searchFrom = job.data.size();
    while (!ended_) {
        std::size_t have = job.data.size();
        // The first read tops the carry up to a block: a 300-byte carry with blocks of 1024 reads
        // 724 more. Later reads add whole blocks until a newline appears beyond what was already
        // searched.
        std::size_t want = have < blockSize_ ? blockSize_ - have : blockSize_;
        job.data.resize(have + want);
        std::size_t got = std::fread(&job.data[have], 1, want, stream_);
        job.data.resize(have + got);
        if (got < want) {
            if (std::ferror(stream_)) throw std::runtime_error(std::string("cannot read: ") + std::strerror(errno));
            ended_ = true;
            break;
        }
        if (job.data.size() >= blockSize_ && std::memchr(job.data.data() + searchFrom, '\n', job.data.size() - searchFrom))
            break;
        searchFrom = job.data.size();
    }
    if (job.data.empty()) return false;
    std::size_t cut = job.data.size();
    // Without end of stream, the loop only stops after finding a newline, so rfind succeeds. At
    // the end, the whole remainder forms the last job.
    if (!ended_) {
        std::size_t lastEnd = job.data.rfind('\n');
        cut = lastEnd + 1;
        carry_.assign(job.data, cut, std::string::npos);
        job.data.resize(cut);
    }
    job.firstLine = nextLine_;
    const char *at = job.data.data();
    const char *end = at + job.data.size();
    while ((at = static_cast<const char *>(std::memchr(at, '\n', static_cast<std::size_t>(end - at)))) != nullptr) {
        ++at;
        ++nextLine_;
    }
    return true;
}

}  // namespace cname
