/*
 * Turns operands and files into InputLine values: the constructor fixes an ordered list of
 * sources, next() walks them, and readLine() cuts the open file into lines from one reused 64 KiB
 * block that fill() refills. openFile() resets the per-file state that origin() and lineNumber()
 * report after each line. The other two constructors hand readLine() bytes in memory or a caller's
 * stream, with no sources behind them.
 */
#include "io/line_input.h"

#include <cerrno>
#include <cstring>
#include <utility>

#include "io/platform.h"
#include "run/status.h"

namespace cname {
namespace {

constexpr std::size_t blockSize = 1 << 16;

std::string openError(const std::string &name, int error) {
    return "cannot open " + name + ": " + systemError(error);
}

}  // namespace

LineReader::LineReader(std::vector<std::string> operands, std::vector<std::string> files)
    : fromArguments_(!operands.empty()) {
    for (std::string &operand : operands) {
        // An operand "-" becomes a file source naming standard input; every other operand is a
        // line in itself.
        bool standardInput = operand == "-";
        sources_.push_back({std::move(operand), standardInput});
    }
    // Standard input is read by default only when neither operands nor files were given.
    if (!fromArguments_ && files.empty()) files.push_back("-");
    for (std::string &name : files) {
        if (name != "-") {
            // Any stat failure counts as missing, and its errno names the reason; other kinds,
            // such as a pipe, are accepted.
            switch (fileKind(name)) {
                case FileKind::missing: throw UsageError(openError(name, errno));
                case FileKind::directory: throw UsageError(name + " is a directory, not a file of lines");
                default: break;
            }
        }
        sources_.push_back({std::move(name), true});
    }
}

// lineNumber_ starts one below firstLine because readLine() counts a line before returning it;
// fill() returns false here, so only these bytes are read.
LineReader::LineReader(const char *bytes, std::size_t length, std::string origin, long long firstLine,
                       bool startsFile)
    : fromArguments_(false), atFileStart_(startsFile), origin_(std::move(origin)), lineNumber_(firstLine - 1),
      blockData_(bytes), inMemory_(true), blockEnd_(length) {
    // A file of its own that is never opened or closed.
    file_ = stdin;
}

LineReader::LineReader(Borrowed file, std::string origin)
    : fromArguments_(false), file_(file.stream), atFileStart_(true), origin_(std::move(origin)), borrowed_(true) {}

LineReader::~LineReader() {
    closeFile();
}

void LineReader::closeFile() {
    if (file_ != nullptr && file_ != stdin && !inMemory_ && !borrowed_) std::fclose(file_);
    file_ = nullptr;
}

bool LineReader::openFile(const std::string &name) {
    if (name == "-") {
        file_ = stdin;
        origin_ = "<stdin>";
    } else {
        file_ = cname::openFile(name, "rb");
        // Opening can still fail after the constructor's check, for example without read
        // permission.
        if (file_ == nullptr) throw UsageError(openError(name, errno));
        origin_ = name;
    }
    // Line numbers restart at 1 for each file, and the UTF-16 and byte-order-mark checks run again
    // on its first block.
    lineNumber_ = 0;
    blockBegin_ = blockEnd_ = 0;
    atFileStart_ = true;
    return true;
}

// Reads the next block; false at the end of the file.
bool LineReader::fill() {
    if (inMemory_) return false;
    block_.resize(blockSize);
    blockData_ = block_.data();
    blockBegin_ = 0;
    blockEnd_ = std::fread(block_.data(), 1, blockSize, file_);
    // A zero count without a stream error is the end of the file.
    if (blockEnd_ == 0 && std::ferror(file_)) throw UsageError("cannot read " + origin_ + ": " + systemError(errno));
    return blockEnd_ != 0;
}

// The first bytes of a file: a UTF-16 text is refused whole (PowerShell's
// '>' writes one), with or without its byte-order mark.
void LineReader::checkFileStart() {
    atFileStart_ = false;
    if (blockEnd_ - blockBegin_ < 2) return;
    auto byte = [this](std::size_t at) { return static_cast<unsigned char>(blockData_[blockBegin_ + at]); };
    // Besides either UTF-16 byte-order mark, a zero byte in exactly one of the first two places
    // counts as UTF-16 text without a mark.
    bool utf16 = (byte(0) == 0xFF && byte(1) == 0xFE) || (byte(0) == 0xFE && byte(1) == 0xFF) ||
                 (byte(0) != 0 && byte(1) == 0) || (byte(0) == 0 && byte(1) != 0);
    if (utf16) throw UsageError(origin_ + " holds UTF-16 text; cname reads UTF-8 (save the file as UTF-8)");
}

// One line of the current file. A last line without "\n" still counts; an
// empty file has no line.
bool LineReader::readLine(InputLine &line) {
    line.text.clear();
    line.byteOrderMark = false;
    bool any = false;
    for (;;) {
        // A line longer than the block is built up across fills, since line.text is cleared only
        // on entry.
        if (blockBegin_ == blockEnd_ && !fill()) break;
        if (atFileStart_) {
            // A byte-order mark may straddle the first block only when the
            // block is shorter than three bytes, which read() of a file
            // does not give short of its end.
            checkFileStart();
            if (blockEnd_ - blockBegin_ >= utf8ByteOrderMarkLength &&
                std::memcmp(blockData_ + blockBegin_, utf8ByteOrderMark, utf8ByteOrderMarkLength) == 0) {
                blockBegin_ += utf8ByteOrderMarkLength;
                line.byteOrderMark = true;
                if (blockBegin_ == blockEnd_) continue;
            }
        }
        any = true;
        const char *start = blockData_ + blockBegin_;
        const void *newline = std::memchr(start, '\n', blockEnd_ - blockBegin_);
        if (newline == nullptr) {
            line.text.append(start, blockEnd_ - blockBegin_);
            blockBegin_ = blockEnd_;
            continue;
        }
        std::size_t length = static_cast<std::size_t>(static_cast<const char *>(newline) - start);
        line.text.append(start, length);
        // Steps past the "\n" as well, so the next call starts just after it.
        blockBegin_ += length + 1;
        if (!line.text.empty() && line.text.back() == '\r') {
            line.text.pop_back();
            line.ending = "\r\n";
            line.endingLength = 2;
        } else {
            line.ending = "\n";
            line.endingLength = 1;
        }
        line.inputEndingLength = line.endingLength;
        ++lineNumber_;
        return true;
    }
    // A file ending in "\n" gives no empty line after it: nothing was read, so false.
    if (!any) return false;
    // The last line of the file, without "\n".
    if (!line.text.empty() && line.text.back() == '\r') {
        // "cd\r" at the end of a file gives text "cd", ending "\r\n" and inputEndingLength 1, the
        // lone "\r" being a prefix of that ending.
        line.text.pop_back();
        line.ending = "\r\n";
        line.endingLength = 2;
        line.inputEndingLength = 1;
    } else {
        line.ending = "\n";
        line.endingLength = 1;
        line.inputEndingLength = 0;
    }
    ++lineNumber_;
    return true;
}

bool LineReader::next(InputLine &line) {
    for (;;) {
        if (file_ != nullptr) {
            if (readLine(line)) return true;
            closeFile();
        }
        if (nextSource_ == sources_.size()) return false;
        const Source &source = sources_[nextSource_++];
        // Every source counts once operands were given, so a "-" operand takes a number too and
        // the operands after it keep their places.
        if (fromArguments_) ++operandNumber_;
        if (source.isFile) {
            openFile(source.text);
            continue;
        }
        line.text = source.text;
        line.ending = "\n";
        line.endingLength = 1;
        line.inputEndingLength = 1;
        line.byteOrderMark = false;
        origin_ = "<arguments>";
        lineNumber_ = operandNumber_;
        return true;
    }
}

}  // namespace cname
