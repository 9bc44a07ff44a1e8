// The one loop every command runs: read a line, hand its bytes to the
// command's line transform, write what it made with the line's ending,
// report what went wrong, count the outcomes.
//
// A transform sees the bytes of one line and nothing of where they came
// from or go to, so that it can run over any source of lines.
#ifndef CNAME_LINE_LOOP_H
#define CNAME_LINE_LOOP_H

#include <cstddef>
#include <string>

namespace cname {

class LineReader;
class Output;
struct InputLine;

enum class Outcome {
    ok,         // done, nothing to change (or nothing asked but reading it)
    changed,    // a rename or replacement applied
    unmatched,  // valid, but no rename or replacement applied
    invalid,    // not a cname (or cell name): column and reason say why
    missing,    // the ancestor or sub-design asked for does not exist
};

// Lines counted by outcome; counts of several runs add up.
struct Counts {
    long long lines = 0;
    long long ok = 0;
    long long changed = 0;
    long long unmatched = 0;
    long long invalid = 0;
    long long missing = 0;
    long long quoted = 0;  // names a command had to write between backslashes

    void add(Outcome outcome);
    Counts &operator+=(const Counts &other);
};

// What a transform made of one line.
struct LineResult {
    Outcome outcome = Outcome::ok;
    const char *text = nullptr;  // the output, without the line's ending; may
    std::size_t length = 0;      // hold further lines, each ending in `ending`
    std::size_t column = 0;      // invalid: where the text stops being a cname, from 1
    std::string reason;          // invalid, missing: why, in words
    bool writesLine = true;      // false: the line gives no output line (a command
                                 // that writes once the input ends)
};

class LineTransform {
public:
    virtual ~LineTransform() = default;

    // Fills result for the bytes of one line (they may hold any byte, NUL
    // included). The transform may use `line` as scratch space but leaves
    // its bytes as they came, so that the caller can compare. An output
    // of several lines separates them with `ending`. The output text stays
    // valid until the next call.
    virtual void apply(std::string &line, const char *ending, std::size_t endingLength, LineResult &result) = 0;

    // Whether a UTF-8 byte-order mark that started an input file starts its
    // output too (true for output that is the input rewritten).
    virtual bool keepsByteOrderMark() const { return true; }

    // Adds to counts what the transform counts beyond the lines' outcomes.
    virtual void tally(Counts &) const {}

    // Called once after the last line, in the process that writes the
    // output: a command that looks at the whole input writes it here.
    // Such a command runs in one process.
    virtual void endOfInput(Output &) {}
};

// Where the loop's messages go. A worker that runs the loop on part of the
// input can collect them and pass them on.
class Sink {
public:
    virtual ~Sink() = default;
    // A line that could not be handled: "ORIGIN:LINE:COLUMN: reason", the
    // column left out when it is 0.
    virtual void lineProblem(const std::string &origin, long long line, std::size_t column,
                             const std::string &reason) = 0;
    // A line that is not a cname, said like lineProblem; the one message
    // that --max-errors limits.
    virtual void invalidLine(const std::string &origin, long long line, std::size_t column,
                             const std::string &reason) {
        lineProblem(origin, line, column, reason);
    }
    // A message of the tool's own: "cname: text".
    virtual void note(const std::string &text) = 0;
    // The number of lines done so far, now and then.
    virtual void progress(long long lines) = 0;
};

// Passes everything on to another sink, but at most maxErrors invalid lines
// (-1: all), followed by one note that the rest are only counted.
class LimitedSink : public Sink {
public:
    LimitedSink(Sink &inner, long long maxErrors) : inner_(inner), maxErrors_(maxErrors) {}

    void lineProblem(const std::string &origin, long long line, std::size_t column,
                     const std::string &reason) override {
        inner_.lineProblem(origin, line, column, reason);
    }
    void invalidLine(const std::string &origin, long long line, std::size_t column,
                     const std::string &reason) override;
    void note(const std::string &text) override { inner_.note(text); }
    void progress(long long lines) override { inner_.progress(lines); }

private:
    Sink &inner_;
    long long maxErrors_;
    long long reported_ = 0;
};

// Where the loop puts each line it made: the input line (with its ending
// as the input had it) beside the transform's result.
class LineTarget {
public:
    virtual ~LineTarget() = default;
    virtual void put(const InputLine &input, const LineResult &result) = 0;
};

// Lines written out as the loop makes them: the byte-order mark back where
// the input had one (when the transform keeps it), the output line, the
// input line's ending.
class OutputTarget : public LineTarget {
public:
    OutputTarget(Output &output, bool keepsByteOrderMark) : output_(output), keepsByteOrderMark_(keepsByteOrderMark) {}

    void put(const InputLine &input, const LineResult &result) override;

private:
    Output &output_;
    bool keepsByteOrderMark_;
};

// Runs every line of reader through transform into target, reporting to
// sink, and adds what happened to counts. Throws UsageError when the
// input cannot be read, and whatever the target throws.
void runLines(LineReader &reader, LineTransform &transform, LineTarget &target, Sink &sink, Counts &counts);

// The exit status for counts: invalid lines before missing levels.
int statusOf(const Counts &counts);

}  // namespace cname

#endif
