// Worker processes on POSIX: one socket pair each, jobs and results as
// frames of protocol.h, the parent waiting in poll().
#include "migrate/worker_pool.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <deque>
#include <stdexcept>
#include <string>
#include <vector>

#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

namespace cname {
namespace {

// MSG_NOSIGNAL turns a closed peer into a failed send instead of a SIGPIPE; a partial send
// continues from where it stopped.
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

// False on end of file as well as on error, so a closed parent reads as failure.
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
// parent closes its end. A frame it cannot read ends it, which the parent
// sees as a worker that died.
[[noreturn]] void serve(int channel, const JobFunction &function) {
    std::string head, tail, body;
    Job job;
    for (;;) {
        char length[8];
        // End of file here, between frames, is the parent closing its end: a normal exit. Losing
        // the parent mid-frame is exit 1.
        if (!receiveAll(channel, length, 8)) _exit(0);
        // The first 8 bytes give the length of the body that follows.
        body.resize(static_cast<std::size_t>(frameLength(length)));
        if (!receiveAll(channel, &body[0], body.size())) _exit(1);
        std::uint64_t index;
        try {
            readJobFrame(body, index, job);
        } catch (const ProtocolError &) {
            _exit(1);
        }
        JobResult result = runGuarded(function, job);
        // The result goes out as head, output and tail in three sends, so the output is never
        // copied into one frame string.
        resultFrame(index, result, head, tail);
        if (!sendAll(channel, head.data(), head.size()) ||
            !sendAll(channel, result.output.data(), result.output.size()) ||
            !sendAll(channel, tail.data(), tail.size()))
            _exit(1);
    }
}

void widenBuffers(int channel) {
    // Asks for 1 MiB send and receive buffers on each end; the kernel may set another size.
    int size = 1 << 20;
    setsockopt(channel, SOL_SOCKET, SO_SNDBUF, &size, sizeof size);
    setsockopt(channel, SOL_SOCKET, SO_RCVBUF, &size, sizeof size);
}

class ProcessPool : public WorkerPool {
public:
    ProcessPool(unsigned workers, const JobFunction &function) {
        // Buffered output would be written twice if a worker ever flushed it.
        std::fflush(nullptr);
        for (unsigned i = 0; i < workers; ++i) {
            int ends[2];
            // fail() stops the workers already forked before it throws.
            if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0) fail();
            widenBuffers(ends[0]);
            widenBuffers(ends[1]);
            pid_t pid = fork();
            if (pid < 0) {
                close(ends[0]);
                close(ends[1]);
                fail();
            }
            if (pid == 0) {
                // The other workers' channels stay with the parent, or they
                // would never see their end.
                for (const Worker &other : workers_) close(other.channel);
                close(ends[0]);
                serve(ends[1], function);
            }
            // With the child's end closed here, a worker that exits shows as end of file on the
            // parent's end.
            close(ends[1]);
            Worker worker;
            worker.pid = pid;
            worker.channel = ends[0];
            workers_.push_back(std::move(worker));
        }
    }

    ~ProcessPool() override { stop(false); }

    void send(std::uint64_t index, Job job) override {
        // Ties go to the earliest worker; the frame's head and its data queue as two pieces so
        // that data is moved, not copied.
        Worker *chosen = &workers_[0];
        for (Worker &worker : workers_)
            if (worker.outstanding < chosen->outstanding) chosen = &worker;
        chosen->outgoing.push_back(jobFrameHead(index, job));
        chosen->outgoing.push_back(std::move(job.data));
        ++chosen->outstanding;
        // Start sending at once, so the worker is busy while the next job is read.
        sendSome(*chosen);
    }

    void wait(std::map<std::uint64_t, JobResult> &ready) override {
        std::vector<pollfd> watched;
        for (Worker &worker : workers_) {
            short events = 0;
            // A worker owed nothing and sent nothing is still watched, since poll reports POLLHUP
            // and POLLERR whatever events asks for.
            if (!worker.outgoing.empty()) events |= POLLOUT;
            if (worker.outstanding > 0) events |= POLLIN;
            watched.push_back({worker.channel, events, 0});
        }
        if (poll(watched.data(), watched.size(), -1) < 0) {
            // An interrupted wait returns with nothing ready; the caller waits again.
            if (errno == EINTR) return;
            throw std::runtime_error(std::string("waiting for workers: ") + std::strerror(errno));
        }
        for (std::size_t i = 0; i < workers_.size(); ++i) {
            Worker &worker = workers_[i];
            short events = watched[i].revents;
            if (events & POLLOUT) sendSome(worker);
            // A hangup goes to receive() too, which reads the end of file and treats it as a death
            // only while results are owed.
            if (events & (POLLIN | POLLHUP | POLLERR)) {
                receive(worker);
                readFrames(worker, ready);
            }
        }
    }

    void stop(bool finish) override {
        for (Worker &worker : workers_) {
            // A closed channel ends a worker waiting for a job (exit 0); with finish the workers
            // end that way after their current job, without it they are killed.
            if (worker.channel >= 0) close(worker.channel);
            worker.channel = -1;
            if (worker.pid > 0) {
                if (!finish) kill(worker.pid, SIGKILL);
                int status;
                while (waitpid(worker.pid, &status, 0) < 0 && errno == EINTR) {
                }
                // pid and channel at -1 make a second stop(), as from the destructor, do nothing.
                worker.pid = -1;
            }
        }
    }

private:
    struct Worker {
        int pid = -1;
        int channel = -1;
        std::deque<std::string> outgoing;  // frame pieces still to send
        // Bytes of the front piece already written, so a partial send resumes there.
        std::size_t sent = 0;              // of the first piece
        std::string incoming;
        // Jobs sent whose results have not come back; it picks the least busy worker and tells an
        // expected end from a death.
        std::size_t outstanding = 0;
    };

    [[noreturn]] void fail() {
        // errno is read before stop(), whose calls may change it.
        std::string reason = std::strerror(errno);
        stop(false);
        throw std::runtime_error("cannot start workers: " + reason);
    }

    void sendSome(Worker &worker) {
        while (!worker.outgoing.empty()) {
            const std::string &piece = worker.outgoing.front();
            // An empty piece is popped without a send.
            if (worker.sent < piece.size()) {
                ssize_t put = ::send(worker.channel, piece.data() + worker.sent, piece.size() - worker.sent,
                                     MSG_NOSIGNAL | MSG_DONTWAIT);
                if (put < 0 && errno == EINTR) continue;
                // The buffer is full; the rest waits for POLLOUT in wait().
                if (put < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return;
                if (put < 0) throw std::runtime_error("a worker process ended unexpectedly");
                worker.sent += static_cast<std::size_t>(put);
                if (worker.sent < piece.size()) return;
            }
            worker.outgoing.pop_front();
            worker.sent = 0;
        }
    }

    void receive(Worker &worker) {
        // One 1 MiB buffer, allocated on first use, serves every worker; reads go on until the
        // socket is empty.
        if (received_.empty()) received_.resize(1 << 20);
        for (;;) {
            ssize_t got = recv(worker.channel, received_.data(), received_.size(), MSG_DONTWAIT);
            if (got < 0 && errno == EINTR) continue;
            if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return;
            if (got <= 0) {
                if (worker.outstanding > 0) throw std::runtime_error("a worker process ended unexpectedly");
                return;
            }
            worker.incoming.append(received_.data(), static_cast<std::size_t>(got));
        }
    }

    static void readFrames(Worker &worker, std::map<std::uint64_t, JobResult> &ready) {
        std::size_t consumed = 0;
        // Only whole frames are read: with 20 bytes in and a first length of 10, 18 are consumed
        // and 2 kept for the next call.
        while (worker.incoming.size() - consumed >= 8) {
            std::uint64_t length = frameLength(worker.incoming.data() + consumed);
            if (worker.incoming.size() - consumed - 8 < length) break;
            std::uint64_t index;
            JobResult result;
            readResultFrame(worker.incoming.data() + consumed + 8, static_cast<std::size_t>(length), index, result);
            consumed += 8 + static_cast<std::size_t>(length);
            // A result when none is owed is a protocol fault.
            if (worker.outstanding == 0) throw ProtocolError();
            --worker.outstanding;
            ready.emplace(index, std::move(result));
        }
        // Consumed bytes are erased once, after the loop, not frame by frame.
        worker.incoming.erase(0, consumed);
    }

    std::vector<Worker> workers_;
    std::vector<char> received_;
};

}  // namespace

// The count is passed through as given.
std::unique_ptr<WorkerPool> WorkerPool::start(unsigned workers, const JobFunction &function) {
    return std::make_unique<ProcessPool>(workers, function);
}

}  // namespace cname
