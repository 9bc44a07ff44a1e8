// The input lines of a subcommand: its operands, or the lines of the files
// given with --file ("-" is standard input), or standard input when neither
// is given. Files are read in blocks, so memory stays bounded by the
// longest line whatever the size of the input.
#ifndef CNAME_LINE_INPUT_H
#define CNAME_LINE_INPUT_H

#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

namespace cname {

class LineReader {
public:
    // Checks that every named file can be opened (a UsageError otherwise),
    // so that no output is written before a missing file is reported.
    LineReader(std::vector<std::string> operands, std::vector<std::string> files);
    ~LineReader();
    LineReader(const LineReader &) = delete;
    LineReader &operator=(const LineReader &) = delete;

    // The next line without its "\n" or "\r\n"; false after the last one.
    // Stops the tool with a UsageError when a file cannot be read.
    bool next(std::string &line);

    // Where the line that next() gave comes from: "<stdin>", "<arguments>"
    // or the file name as given, and its number there, from 1.
    const std::string &origin() const { return origin_; }
    long long lineNumber() const { return lineNumber_; }
    bool fromArguments() const { return fromArguments_; }

    // Writes "cname: <origin>:<line>: <message>" to standard error, after
    // taking the progress line away.
    void report(const std::string &message);

    // Takes the progress line away once the input is done.
    void finish() { clearProgress(); }

private:
    bool openNextFile();
    bool readLine(std::string &line);

    std::vector<std::string> operands_;
    std::vector<std::string> files_;
    std::size_t nextOperand_ = 0;
    std::size_t nextFile_ = 0;
    bool fromArguments_;
    std::FILE *file_ = nullptr;
    std::string origin_;
    long long lineNumber_ = 0;
    std::vector<char> block_;
    std::size_t blockBegin_ = 0;
    std::size_t blockEnd_ = 0;
    bool progress_;
    long long linesDone_ = 0;
    std::chrono::steady_clock::time_point started_;
    std::chrono::steady_clock::time_point lastShown_;
    bool progressShown_ = false;

    void tick();
    void clearProgress();
};

}  // namespace cname

#endif
