// The input lines of a command: its operands, or the lines of the files
// given with --file ("-" is standard input), or standard input when neither
// is given. Files are read in blocks, so memory stays bounded by the
// longest line whatever the size of the input.
#ifndef CNAME_LINE_INPUT_H
#define CNAME_LINE_INPUT_H

#include <cstdio>
#include <string>
#include <vector>

namespace cname {

// One input line. Its ending is not part of the cname: it is taken off
// before the line is read and written back after the output line.
// The UTF-8 byte-order mark that may start a file.
constexpr char utf8ByteOrderMark[] = "\xEF\xBB\xBF";
constexpr std::size_t utf8ByteOrderMarkLength = 3;

struct InputLine {
    std::string text;                // the bytes without the ending
    const char *ending = "\n";       // what ends the output line
    std::size_t endingLength = 1;
    std::size_t inputEndingLength = 1;  // the bytes the ending took in the input: 0 for a
                                        // last line without one, which is a prefix of `ending`
    bool byteOrderMark = false;      // the first line of a file that began with a UTF-8 BOM
};

class LineReader {
public:
    // Operands are lines themselves, except "-", which stands for the lines
    // of standard input. Checks every named file without opening it: a
    // name that does not exist or names a directory is a UsageError, so
    // that nothing is written before it is reported.
    LineReader(std::vector<std::string> operands, std::vector<std::string> files);
    // The lines of bytes that were read from origin, the first of them line
    // number firstLine there; startsFile: the bytes are the start of that
    // file (a byte-order mark and UTF-16 are looked for).
    LineReader(const char *bytes, std::size_t length, std::string origin, long long firstLine, bool startsFile);
    // The lines of a file the caller opened (in binary mode) and keeps: it
    // is read from where it stands and never closed here.
    struct Borrowed {
        explicit Borrowed(std::FILE *file) : stream(file) {}
        std::FILE *stream;
    };
    LineReader(Borrowed file, std::string origin);
    ~LineReader();
    LineReader(const LineReader &) = delete;
    LineReader &operator=(const LineReader &) = delete;

    // The next line; false after the last one. A line ends at "\n" or
    // "\r\n", which the output line gets back; the last line of a file
    // may lack it (its output line then ends in "\n", or "\r\n" when it
    // ended in a lone "\r"). An operand's output line ends in "\n". A
    // UTF-8 BOM at the start of a file is taken off and flagged. A file
    // that cannot be read, or holds UTF-16 text, is a UsageError.
    bool next(InputLine &line);

    // Where the last line comes from: "<stdin>", "<arguments>" or the file
    // name as given, and its number there, from 1 (for an operand, its
    // place among the operands).
    const std::string &origin() const { return origin_; }
    long long lineNumber() const { return lineNumber_; }
    bool fromArguments() const { return fromArguments_ && file_ == nullptr; }

private:
    // A source of lines: one operand, or a file ("-": standard input).
    struct Source {
        std::string text;
        bool isFile;
    };

    bool openFile(const std::string &name);
    void closeFile();
    bool readLine(InputLine &line);
    bool fill();
    void checkFileStart();

    std::vector<Source> sources_;
    std::size_t nextSource_ = 0;
    long long operandNumber_ = 0;
    bool fromArguments_;
    std::FILE *file_ = nullptr;
    bool atFileStart_ = false;
    std::string origin_;
    long long lineNumber_ = 0;
    std::vector<char> block_;
    const char *blockData_ = nullptr;  // block_'s bytes, or the bytes given
    bool inMemory_ = false;
    bool borrowed_ = false;  // file_ belongs to the caller
    std::size_t blockBegin_ = 0;
    std::size_t blockEnd_ = 0;
};

}  // namespace cname

#endif
