#include "migrate/parallel.h"

#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <thread>
#include <utility>

#ifndef _WIN32
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

namespace cname {

void putNumber(std::string &out, std::uint64_t value) {
    char bytes[8];
    std::memcpy(bytes, &value, 8);
    out.append(bytes, 8);
}

void putText(std::string &out, const std::string &text) {
    putNumber(out, text.size());
    out += text;
}

namespace {

JobResult runGuarded(const JobFunction &function, const Job &job) {
    try {
        return function(job);
    } catch (const std::exception &error) {
        JobResult result;
        result.failure = error.what();
        result.status = 2;
        return result;
    }
}

#ifndef _WIN32
// Reads frames written by putNumber and putText; false when they run out.
struct FrameReader {
    const char *at;
    const char *end;
    bool number(std::uint64_t &value) {
        if (end - at < 8) return false;
        std::memcpy(&value, at, 8);
        at += 8;
        return true;
    }
    bool text(std::string &value) {
        std::uint64_t length;
        if (!number(length) || static_cast<std::uint64_t>(end - at) < length) return false;
        value.assign(at, static_cast<std::size_t>(length));
        at += length;
        return true;
    }
};

// A result frame's fields before the output, and after it; the output is
// sent from where it lies.
void encodeResult(std::uint64_t index, const JobResult &result, std::string &head, std::string &tail) {
    tail.clear();
    putText(tail, result.messages);
    putText(tail, result.failure);
    putNumber(tail, result.counts.size());
    for (long long count : result.counts) putNumber(tail, static_cast<std::uint64_t>(count));
    head.clear();
    putNumber(head, 8 + 8 + 8 + result.output.size() + tail.size());
    putNumber(head, index);
    putNumber(head, static_cast<std::uint64_t>(static_cast<std::int64_t>(result.status)));
    putNumber(head, result.output.size());
}

bool sendAll(int channel, const char *bytes, std::size_t length) {
    while (length > 0) {
        ssize_t put = send(channel, bytes, length, MSG_NOSIGNAL);
        if (put < 0 && errno == EINTR) continue;
        if (put <= 0) return false;
        bytes += put;
        length -= static_cast<std::size_t>(put);
    }
    return true;
}

bool receiveAll(int channel, char *bytes, std::size_t length) {
    while (length > 0) {
        ssize_t got = recv(channel, bytes, length, 0);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) return false;
        bytes += got;
        length -= static_cast<std::size_t>(got);
    }
    return true;
}

// The life of a worker: a job frame in, a result frame out, until the
// parent closes its end.
[[noreturn]] void serve(int channel, const JobFunction &function) {
    std::string head, tail;
    Job job;
    for (;;) {
        std::uint64_t fields[5];  // frame length, index, first line, origin length, data length
        if (!receiveAll(channel, reinterpret_cast<char *>(fields), 8)) _exit(0);
        if (!receiveAll(channel, reinterpret_cast<char *>(fields + 1), 32)) _exit(1);
        job.firstLine = static_cast<long long>(fields[2]);
        job.origin.resize(static_cast<std::size_t>(fields[3]));
        job.data.resize(static_cast<std::size_t>(fields[4]));
        if (!receiveAll(channel, &job.origin[0], job.origin.size()) ||
            !receiveAll(channel, &job.data[0], job.data.size()))
            _exit(1);
        JobResult result = runGuarded(function, job);
        encodeResult(fields[1], result, head, tail);
        if (!sendAll(channel, head.data(), head.size()) ||
            !sendAll(channel, result.output.data(), result.output.size()) ||
            !sendAll(channel, tail.data(), tail.size()))
            _exit(1);
    }
}

void widenBuffers(int channel) {
    int size = 1 << 20;
    setsockopt(channel, SOL_SOCKET, SO_SNDBUF, &size, sizeof size);
    setsockopt(channel, SOL_SOCKET, SO_RCVBUF, &size, sizeof size);
}
#endif

}  // namespace

unsigned processorCount() {
    unsigned count = std::thread::hardware_concurrency();
    return count == 0 ? 1 : count;
}

OrderedWorkers::OrderedWorkers(unsigned workers, JobFunction function, ResultSink sink, unsigned jobsPerWorker)
    : function_(std::move(function)), sink_(std::move(sink)) {
    if (workers == 0) workers = processorCount();
    if (jobsPerWorker == 0) jobsPerWorker = 1;
    limit_ = static_cast<std::size_t>(workers) * jobsPerWorker;
#ifndef _WIN32
    if (workers <= 1) return;
    // Buffered output would be written twice if a worker ever flushed it.
    std::fflush(nullptr);
    for (unsigned i = 0; i < workers; ++i) {
        int ends[2];
        if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0) {
            stopWorkers(false);
            throw std::runtime_error(std::string("cannot start workers: ") + std::strerror(errno));
        }
        widenBuffers(ends[0]);
        widenBuffers(ends[1]);
        pid_t pid = fork();
        if (pid < 0) {
            close(ends[0]);
            close(ends[1]);
            stopWorkers(false);
            throw std::runtime_error(std::string("cannot start workers: ") + std::strerror(errno));
        }
        if (pid == 0) {
            // The other workers' channels stay with the parent, or they
            // would never see their end.
            for (const Worker &other : workers_) close(other.channel);
            close(ends[0]);
            serve(ends[1], function_);
        }
        close(ends[1]);
        Worker worker;
        worker.pid = pid;
        worker.channel = ends[0];
        workers_.push_back(std::move(worker));
    }
#endif
}

OrderedWorkers::~OrderedWorkers() {
    stopWorkers(false);
}

void OrderedWorkers::stopWorkers(bool wait) {
#ifndef _WIN32
    for (Worker &worker : workers_) {
        if (worker.channel >= 0) close(worker.channel);
        worker.channel = -1;
        if (worker.pid > 0) {
            if (!wait) kill(worker.pid, SIGKILL);
            int status;
            while (waitpid(worker.pid, &status, 0) < 0 && errno == EINTR) {
            }
            worker.pid = -1;
        }
    }
#else
    (void)wait;
#endif
}

void OrderedWorkers::submit(Job job) {
    std::uint64_t index = nextIndex_++;
    if (workers_.empty()) {
        JobResult result = runGuarded(function_, job);
        ++nextDelivery_;
        sink_(index, result);
        return;
    }
#ifndef _WIN32
    while (index - nextDelivery_ >= limit_) pump();
    Worker *chosen = &workers_[0];
    for (Worker &worker : workers_)
        if (worker.outstanding < chosen->outstanding) chosen = &worker;
    std::string head;
    putNumber(head, 8 + 8 + 8 + 8 + job.origin.size() + job.data.size());
    putNumber(head, index);
    putNumber(head, static_cast<std::uint64_t>(job.firstLine));
    putNumber(head, job.origin.size());
    putNumber(head, job.data.size());
    head += job.origin;
    chosen->outgoing.push_back(std::move(head));
    chosen->outgoing.push_back(std::move(job.data));
    ++chosen->outstanding;
    // Start sending at once, so the worker is busy while the next job is read.
    sendSome(*chosen);
#endif
}

void OrderedWorkers::deliverReady() {
    for (auto found = ready_.find(nextDelivery_); found != ready_.end(); found = ready_.find(nextDelivery_)) {
        JobResult result = std::move(found->second);
        ready_.erase(found);
        std::uint64_t index = nextDelivery_++;
        sink_(index, result);
    }
}

void OrderedWorkers::readFrames(Worker &worker) {
#ifndef _WIN32
    std::size_t consumed = 0;
    for (;;) {
        FrameReader reader{worker.incoming.data() + consumed, worker.incoming.data() + worker.incoming.size()};
        std::uint64_t length;
        if (!reader.number(length) || static_cast<std::uint64_t>(reader.end - reader.at) < length) break;
        reader.end = reader.at + length;
        std::uint64_t index, status, countTotal;
        JobResult result;
        if (!reader.number(index) || !reader.number(status) || !reader.text(result.output) ||
            !reader.text(result.messages) || !reader.text(result.failure) || !reader.number(countTotal))
            throw std::runtime_error("a worker sent a malformed result");
        result.status = static_cast<int>(static_cast<std::int64_t>(status));
        for (std::uint64_t i = 0; i < countTotal; ++i) {
            std::uint64_t count;
            if (!reader.number(count)) throw std::runtime_error("a worker sent a malformed result");
            result.counts.push_back(static_cast<long long>(count));
        }
        consumed += 8 + length;
        --worker.outstanding;
        ready_.emplace(index, std::move(result));
    }
    worker.incoming.erase(0, consumed);
#else
    (void)worker;
#endif
}

bool OrderedWorkers::sendSome(Worker &worker) {
#ifndef _WIN32
    while (!worker.outgoing.empty()) {
        const std::string &piece = worker.outgoing.front();
        if (worker.sent < piece.size()) {
            ssize_t put = send(worker.channel, piece.data() + worker.sent, piece.size() - worker.sent,
                               MSG_NOSIGNAL | MSG_DONTWAIT);
            if (put < 0 && errno == EINTR) continue;
            if (put < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return false;
            if (put < 0) throw std::runtime_error("a worker process ended unexpectedly");
            worker.sent += static_cast<std::size_t>(put);
            if (worker.sent < piece.size()) return false;
        }
        worker.outgoing.pop_front();
        worker.sent = 0;
    }
#else
    (void)worker;
#endif
    return true;
}

void OrderedWorkers::pump() {
#ifndef _WIN32
    std::vector<pollfd> watched;
    for (Worker &worker : workers_) {
        short events = 0;
        if (!worker.outgoing.empty()) events |= POLLOUT;
        if (worker.outstanding > 0) events |= POLLIN;
        watched.push_back({worker.channel, events, 0});
    }
    if (poll(watched.data(), watched.size(), -1) < 0) {
        if (errno == EINTR) return;
        throw std::runtime_error(std::string("waiting for workers: ") + std::strerror(errno));
    }
    for (std::size_t i = 0; i < workers_.size(); ++i) {
        Worker &worker = workers_[i];
        short events = watched[i].revents;
        if (events & POLLOUT) sendSome(worker);
        if (events & (POLLIN | POLLHUP | POLLERR)) {
            if (received_.empty()) received_.resize(1 << 20);
            for (;;) {
                ssize_t got = recv(worker.channel, received_.data(), received_.size(), MSG_DONTWAIT);
                if (got < 0 && errno == EINTR) continue;
                if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) break;
                if (got <= 0) {
                    if (worker.outstanding > 0) throw std::runtime_error("a worker process ended unexpectedly");
                    break;
                }
                worker.incoming.append(received_.data(), static_cast<std::size_t>(got));
            }
            readFrames(worker);
        }
    }
    deliverReady();
#endif
}

void OrderedWorkers::finish() {
    if (finished_) return;
    finished_ = true;
#ifndef _WIN32
    while (nextDelivery_ < nextIndex_) pump();
    stopWorkers(true);
#endif
}

BlockReader::BlockReader(std::FILE *stream, std::size_t blockSize) : stream_(stream), blockSize_(blockSize) {}

bool BlockReader::next(Job &job) {
    job.data.clear();
    job.data.swap(carry_);
    std::size_t searchFrom = job.data.size();
    while (!ended_) {
        std::size_t have = job.data.size();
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
