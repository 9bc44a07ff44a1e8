/*
 * Supplies input lines either from operands or from files read in 64 KiB blocks, and keeps the
 * origin and line number that report() prints. next() takes operands in order when there are any.
 * Otherwise it reads the files in turn through openNextFile and readLine, moving on when one runs
 * out. On a terminal it draws a progress line on standard error, which report and the destructor
 * erase first.
 */
#include "line_input.h"

#include <cerrno>
#include <cstring>
#include <utility>

#include "cli.h"

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#else
#include <unistd.h>
#endif

namespace cname {
namespace {

constexpr std::size_t blockSize = 1 << 16;
const char *const stdinName = "<stdin>";

bool stderrIsTerminal() {
#ifdef _WIN32
    return _isatty(_fileno(stderr)) != 0;
#else
    return isatty(fileno(stderr)) != 0;
#endif
}

std::string openError(const std::string &name) {
    return "cannot open " + name + ": " + std::strerror(errno);
}

}  // namespace

LineReader::LineReader(std::vector<std::string> operands, std::vector<std::string> files)
    : operands_(std::move(operands)), files_(std::move(files)), fromArguments_(!operands_.empty()) {
    // With neither operands nor files, standard input is read.
    if (!fromArguments_ && files_.empty()) files_.push_back("-");
    for (const std::string &name : files_) {
        if (name == "-") continue;
        // Each file is only opened and closed here; openNextFile opens it again and can still fail
        // then.
        std::FILE *probe = std::fopen(name.c_str(), "rb");
        if (probe == nullptr) throw UsageError(openError(name));
        std::fclose(probe);
    }
    // The progress line is for a person watching a long run over files.
    bool readsNamedFile = false;
    for (const std::string &name : files_) readsNamedFile = readsNamedFile || name != "-";
    // Progress is shown only for file input with at least one named file and standard error on a
    // terminal.
    progress_ = !fromArguments_ && readsNamedFile && stderrIsTerminal();
    started_ = lastShown_ = std::chrono::steady_clock::now();
    if (fromArguments_) origin_ = "<arguments>";
}

LineReader::~LineReader() {
    // Standard input is never closed.
    if (file_ != nullptr && file_ != stdin) std::fclose(file_);
    clearProgress();
}

bool LineReader::openNextFile() {
    if (file_ != nullptr && file_ != stdin) std::fclose(file_);
    file_ = nullptr;
    if (nextFile_ == files_.size()) return false;
    const std::string &name = files_[nextFile_++];
    if (name == "-") {
#ifdef _WIN32
        // Binary mode keeps "\r\n" intact on Windows, so readLine strips the '\r' itself.
        _setmode(_fileno(stdin), _O_BINARY);
#endif
        file_ = stdin;
        origin_ = stdinName;
    } else {
        file_ = std::fopen(name.c_str(), "rb");
        if (file_ == nullptr) throw UsageError(openError(name));
        origin_ = name;
    }
    // Line numbers restart at each file.
    lineNumber_ = 0;
    blockBegin_ = blockEnd_ = 0;
    return true;
}

// One line of the current file. A last line without "\n" still counts; an
// empty file has no line.
bool LineReader::readLine(std::string &line) {
    line.clear();
    bool any = false;
    for (;;) {
        if (blockBegin_ == blockEnd_) {
            block_.resize(blockSize);
            blockBegin_ = 0;
            blockEnd_ = std::fread(block_.data(), 1, blockSize, file_);
            if (blockEnd_ == 0) {
                // A zero-byte read throws on a stream error; otherwise it is end of file.
                if (std::ferror(file_)) throw UsageError("cannot read " + origin_ + ": " + std::strerror(errno));
                break;
            }
        }
        any = true;
        const char *start = block_.data() + blockBegin_;
        const void *newline = std::memchr(start, '\n', blockEnd_ - blockBegin_);
        if (newline == nullptr) {
            line.append(start, blockEnd_ - blockBegin_);
            blockBegin_ = blockEnd_;
            // No newline in the block: the line continues into the next one.
            continue;
        }
        std::size_t length = static_cast<std::size_t>(static_cast<const char *>(newline) - start);
        line.append(start, length);
        blockBegin_ += length + 1;
        // Only a '\r' just before the '\n' is removed, even when it arrived at the end of an
        // earlier block.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        ++lineNumber_;
        return true;
    }
    // No bytes read in this call means the file is exhausted, so an empty file yields no line.
    if (!any) return false;
    ++lineNumber_;
    return true;
}

bool LineReader::next(std::string &line) {
    if (fromArguments_) {
        if (nextOperand_ == operands_.size()) return false;
        line = operands_[nextOperand_++];
        // An operand's line number is its 1-based position.
        lineNumber_ = static_cast<long long>(nextOperand_);
        return true;
    }
    // Keeps opening files until one yields a line, which skips empty files.
    while (file_ == nullptr || !readLine(line)) {
        if (!openNextFile()) return false;
    }
    tick();
    return true;
}

// Every 4096 lines, the number of lines done and the rate, once the run has
// taken a second.
void LineReader::tick() {
    ++linesDone_;
    // The clock is read only every 4096 lines; the mask works because 4096 is a power of two.
    if (!progress_ || (linesDone_ & 4095) != 0) return;
    auto now = std::chrono::steady_clock::now();
    // No progress in the first second, and no redraw within 250 ms of the last one.
    if (now - started_ < std::chrono::seconds(1) || now - lastShown_ < std::chrono::milliseconds(250)) return;
    lastShown_ = now;
    double seconds = std::chrono::duration<double>(now - started_).count();
    // The leading '\r' returns to the start of the line, so each draw overwrites the last.
    std::fprintf(stderr, "\rcname: %lld lines, %.0f lines/s ", linesDone_, static_cast<double>(linesDone_) / seconds);
    std::fflush(stderr);
    progressShown_ = true;
}

void LineReader::report(const std::string &message) {
    clearProgress();
    std::fprintf(stderr, "cname: %s:%lld: %s\n", origin_.c_str(), lineNumber_, message.c_str());
}

void LineReader::clearProgress() {
    if (!progressShown_) return;
    // Overwrites the progress line with 60 spaces and returns to the line's start.
    std::fprintf(stderr, "\r%60s\r", "");
    std::fflush(stderr);
    progressShown_ = false;
}

}  // namespace cname
