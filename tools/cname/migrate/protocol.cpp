/*
 * Encodes and decodes the frames that carry jobs to worker processes and results back. FrameWriter
 * appends 8-byte numbers and length-prefixed texts to a string, and FrameReader walks a body
 * between two pointers, throwing ProtocolError when a field would run past the end or bytes are
 * left over. Each writing function lays out its fields in exactly the order its reading partner
 * takes them, and the Counts members pass through one shared list, so both sides stay in step. Job
 * data and result output are not copied into the built strings: the caller sends them between the
 * parts.
 */
#include "migrate/protocol.h"

#include <cstring>

namespace cname {
namespace {

class FrameWriter {
public:
    explicit FrameWriter(std::string &out) : out_(out) {}
    // Copies the value's bytes as they lie in memory, so 1 becomes 01 00 00 00 00 00 00 00 on a
    // little-endian machine; both ends must share a byte order.
    FrameWriter &number(std::uint64_t value) {
        char bytes[8];
        std::memcpy(bytes, &value, 8);
        out_.append(bytes, 8);
        return *this;
    }
    // A negative value is sent as its two's-complement bit pattern and cast back by
    // FrameReader::signedNumber.
    FrameWriter &signedNumber(long long value) { return number(static_cast<std::uint64_t>(value)); }
    // A text is its byte count followed by its bytes, with no terminator; an empty text is eight
    // zero bytes.
    FrameWriter &text(const std::string &value) {
        number(value.size());
        out_ += value;
        return *this;
    }

private:
    std::string &out_;
};

class FrameReader {
public:
    FrameReader(const char *at, std::size_t length) : at_(at), end_(at + length) {}
    std::uint64_t number() {
        // Checked before the copy, so a cut-off number is an error rather than a read past the
        // end.
        if (end_ - at_ < 8) throw ProtocolError();
        std::uint64_t value;
        std::memcpy(&value, at_, 8);
        at_ += 8;
        return value;
    }
    long long signedNumber() { return static_cast<long long>(number()); }
    std::string text() {
        std::uint64_t length = number();
        // Compared with the bytes left before the string is built, so a damaged length, however
        // large, throws instead of reading beyond the body.
        if (static_cast<std::uint64_t>(end_ - at_) < length) throw ProtocolError();
        std::string value(at_, static_cast<std::size_t>(length));
        at_ += length;
        return value;
    }
    void counts(Counts &counts) {
        // Reads in the order fields gives, the same order resultFrame writes.
        for (long long *field : fields(counts)) *field = signedNumber();
    }
    void end() const {
        // Bytes left after the last field mean the two sides disagree on the layout, so they are
        // an error too.
        if (at_ != end_) throw ProtocolError();
    }

    // The one list of Counts members and their order on the wire; a member left out here is
    // neither written nor read.
    static std::vector<long long *> fields(Counts &counts) {
        return {&counts.lines, &counts.ok, &counts.changed, &counts.unmatched, &counts.invalid, &counts.missing,
                &counts.quoted};
    }

private:
    const char *at_;
    const char *end_;
};

}  // namespace

// The caller must have 8 bytes at bytes; the value is not checked and counts the bytes after it,
// not itself.
std::uint64_t frameLength(const char *bytes) {
    std::uint64_t value;
    std::memcpy(&value, bytes, 8);
    return value;
}

// Example: index 3, origin "a" and 5 bytes of data give a body of 8+8+(8+1)+8 = 33 bytes and a
// length of 33+5 = 38, so 41 bytes are returned and the 5 data bytes must follow them.
std::string jobFrameHead(std::uint64_t index, const Job &job) {
    std::string body;
    // The last number is the data's length, so the data sent after the head reads back as one text
    // in readJobFrame.
    FrameWriter(body).number(index).signedNumber(job.firstLine).text(job.origin).number(job.data.size());
    std::string head;
    FrameWriter(head).number(body.size() + job.data.size());
    return head + body;
}

void readJobFrame(const std::string &body, std::uint64_t &index, Job &job) {
    FrameReader reader(body.data(), body.size());
    index = reader.number();
    job.firstLine = reader.signedNumber();
    job.origin = reader.text();
    job.data = reader.text();
    reader.end();
}

// head holds the frame length, index and output length; tail holds all after the output. The
// length counts head's two numbers after itself, the output and the tail: 3 bytes of output and a
// 100-byte tail give 111.
void resultFrame(std::uint64_t index, const JobResult &result, std::string &head, std::string &tail) {
    tail.clear();
    FrameWriter after(tail);
    after.number(result.messages.size());
    for (const JobMessage &message : result.messages)
        after.number(message.kind).number(message.place).signedNumber(message.line).number(message.column)
            .text(message.origin).text(message.text);
    // A copy, because fields needs a mutable Counts and result is const.
    Counts counts = result.counts;
    for (long long *field : FrameReader::fields(counts)) after.signedNumber(*field);
    after.number(result.rowCounts.size());
    for (long long count : result.rowCounts) after.signedNumber(count);
    after.signedNumber(result.status).text(result.failure).number(result.differs ? 1 : 0).text(result.temporary);
    after.number(result.identity.device).number(result.identity.inode).number(result.identity.size)
        .signedNumber(result.identity.modified).number(result.readOnly ? 1 : 0).text(result.refusal);
    head.clear();
    FrameWriter(head).number(8 + 8 + result.output.size() + tail.size()).number(index).number(result.output.size());
}

void readResultFrame(const char *body, std::size_t length, std::uint64_t &index, JobResult &result) {
    FrameReader reader(body, length);
    index = reader.number();
    result.output = reader.text();
    std::uint64_t messages = reader.number();
    // No body of length bytes can hold more messages than it has bytes, so a larger count is
    // refused before the loop.
    if (messages > length) throw ProtocolError();
    for (std::uint64_t i = 0; i < messages; ++i) {
        JobMessage message;
        std::uint64_t kind = reader.number();
        // Only the three known kinds pass, so the cast below always yields a named enumerator.
        if (kind != JobMessage::problem && kind != JobMessage::invalid && kind != JobMessage::note)
            throw ProtocolError();
        message.kind = static_cast<JobMessage::Kind>(kind);
        message.place = reader.number();
        message.line = reader.signedNumber();
        message.column = reader.number();
        message.origin = reader.text();
        message.text = reader.text();
        // A place beyond the end of the output is refused; a place equal to its size means after
        // the last byte.
        if (message.place > result.output.size()) throw ProtocolError();
        result.messages.push_back(std::move(message));
    }
    reader.counts(result.counts);
    std::uint64_t rows = reader.number();
    // The same bound as for messages, applied to the row counts.
    if (rows > length) throw ProtocolError();
    for (std::uint64_t i = 0; i < rows; ++i) result.rowCounts.push_back(reader.signedNumber());
    result.status = static_cast<int>(reader.signedNumber());
    result.failure = reader.text();
    result.differs = reader.number() != 0;
    result.temporary = reader.text();
    result.identity.device = reader.number();
    result.identity.inode = reader.number();
    result.identity.size = reader.number();
    result.identity.modified = reader.signedNumber();
    result.readOnly = reader.number() != 0;
    result.refusal = reader.text();
    reader.end();
}

}  // namespace cname
