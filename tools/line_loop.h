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
};

class LineTransform {
public:
    virtual ~LineTransform() = default;

    // Fills result for the bytes of one line (they may hold any byte, NUL
    // included). The transform may use `line` as scratch space. An output
    // of several lines separates them with `ending`. The output text stays
    // valid until the next call.
    virtual void apply(std::string &line, const char *ending, std::size_t endingLength, LineResult &result) = 0;

    // Whether a UTF-8 byte-order mark that started an input file starts its
    // output too (true for output that is the input rewritten).
    virtual bool keepsByteOrderMark() const { return true; }

    // Adds to counts what the transform counts beyond the lines' outcomes.
    virtual void tally(Counts &) const {}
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
    // A message of the tool's own: "cname: text".
    virtual void note(const std::string &text) = 0;
    // The number of lines done so far, now and then.
    virtual void progress(long long lines) = 0;
};

struct LoopSettings {
    long long maxErrors = -1;  // invalid lines reported one by one; -1: all
};

// Runs every line of reader through transform into output, reporting to
// sink, and adds what happened to counts. Throws UsageError when the
// input cannot be read, WriteFailure when the output cannot be written.
void runLines(LineReader &reader, LineTransform &transform, Output &output, Sink &sink, const LoopSettings &settings,
              Counts &counts);

// The exit status for counts: invalid lines before missing levels.
int statusOf(const Counts &counts);

}  // namespace cname

#endif
