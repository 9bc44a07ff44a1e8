// Standard output of cname: its own buffer, written with raw writes, so
// that a failed write is seen at once and the bytes are exactly the
// library's on every platform.
#ifndef CNAME_OUTPUT_H
#define CNAME_OUTPUT_H

#include <cstddef>
#include <cstring>
#include <string>
#include <vector>

namespace cname {

class Output {
public:
    // lineBuffered: flush at the end of every line (for a terminal).
    explicit Output(bool lineBuffered);
    Output(const Output &) = delete;
    Output &operator=(const Output &) = delete;

    // Appends bytes; a full buffer is written out. Throws WriteFailure.
    void write(const char *bytes, std::size_t length) {
        if (length <= buffer_.size() - used_) {
            std::memcpy(buffer_.data() + used_, bytes, length);
            used_ += length;
            return;
        }
        writeSlow(bytes, length);
    }
    void write(const std::string &text) { write(text.data(), text.size()); }

    // The end of an output line: a line-buffered output is written out.
    void endLine() {
        if (lineBuffered_) flush();
    }

    // Writes out what is buffered. Throws WriteFailure.
    void flush();

    // Drops what is buffered, for a run that ends on a write failure.
    void discard() { used_ = 0; }

private:
    void writeSlow(const char *bytes, std::size_t length);

    std::vector<char> buffer_;
    std::size_t used_ = 0;
    bool lineBuffered_;
};

}  // namespace cname

#endif
