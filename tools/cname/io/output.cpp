/*
 * Buffers standard output in 64 KiB and writes it with writeAll, turning a failed write into
 * WriteFailure carrying errno.
 */
#include "io/output.h"

#include <cerrno>

#include "io/platform.h"
#include "run/status.h"

namespace cname {
namespace {

constexpr std::size_t bufferSize = 1 << 16;
constexpr int standardOutput = 1;

}  // namespace

Output::Output(bool lineBuffered) : buffer_(bufferSize), lineBuffered_(lineBuffered) {}

void Output::flush() {
    if (used_ == 0) return;
    std::size_t length = used_;
    // Emptied before the write, so after a failure a later flush does not write these bytes again.
    used_ = 0;
    if (!writeAll(standardOutput, buffer_.data(), length)) throw WriteFailure{errno};
}

void Output::writeSlow(const char *bytes, std::size_t length) {
    flush();
    if (length >= buffer_.size()) {
        if (!writeAll(standardOutput, bytes, length)) throw WriteFailure{errno};
        return;
    }
    std::memcpy(buffer_.data(), bytes, length);
    used_ = length;
}

}  // namespace cname
