/*
 * Drives each command's per-line work: runLines has the transform fill one reused LineResult per
 * line, passes line and result to the target, tallies the outcome and reports invalid or missing
 * lines. LimitedSink can sit in front of another sink to cap invalid-line messages, OutputTarget
 * writes results to Output, and statusOf maps the final counts to an exit status.
 */
#include "run/line_loop.h"

#include "io/line_input.h"
#include "io/output.h"
#include "io/platform.h"
#include "run/status.h"

namespace cname {

// Each call adds one line and exactly one outcome; quoted is not touched here.
void Counts::add(Outcome outcome) {
    ++lines;
    switch (outcome) {
        case Outcome::ok: ++ok; break;
        case Outcome::changed: ++changed; break;
        case Outcome::unmatched: ++unmatched; break;
        case Outcome::invalid: ++invalid; break;
        case Outcome::missing: ++missing; break;
    }
}

Counts &Counts::operator+=(const Counts &other) {
    lines += other.lines;
    ok += other.ok;
    changed += other.changed;
    unmatched += other.unmatched;
    invalid += other.invalid;
    missing += other.missing;
    quoted += other.quoted;
    return *this;
}

// Invalid lines outrank missing levels: counts with 2 invalid and 5 missing lines give
// exitInvalidLines.
int statusOf(const Counts &counts) {
    if (counts.invalid > 0) return exitInvalidLines;
    if (counts.missing > 0) return exitMissingLevel;
    return exitOk;
}

void LimitedSink::invalidLine(const std::string &origin, long long line, std::size_t column,
                              const std::string &reason) {
    // With maxErrors 2, the first two invalid lines pass on, the third gives the single note, and
    // later ones are only counted; with -1 every one passes on.
    if (maxErrors_ < 0 || reported_ < maxErrors_) {
        inner_.invalidLine(origin, line, column, reason);
    } else if (reported_ == maxErrors_) {
        inner_.note("more invalid lines are counted but not reported (--max-errors " + std::to_string(maxErrors_) +
                    ")");
    }
    ++reported_;
}

void OutputTarget::put(const InputLine &input, const LineResult &result) {
    if (!result.writesLine) return;
    if (input.byteOrderMark && keepsByteOrderMark_) output_.write(utf8ByteOrderMark, utf8ByteOrderMarkLength);
    output_.write(result.text, result.length);
    output_.write(input.ending, input.endingLength);
    output_.endLine();
}

void runLines(LineReader &reader, LineTransform &transform, LineTarget &target, Sink &sink, Counts &counts) {
    InputLine line;
    LineResult result;
    while (reader.next(line)) {
        // The result is reused from line to line, so reason and column are cleared here; outcome,
        // text and length keep the last line's values unless the transform sets them.
        result.reason.clear();
        result.column = 0;
        transform.apply(line.text, line.ending, line.endingLength, result);
        target.put(line, result);
        counts.add(result.outcome);

        if (result.outcome == Outcome::invalid) {
            // An operand that names a file was most likely meant for
            // --file; only a regular file is looked at.
            if (reader.fromArguments() && line.text.find('\0') == std::string::npos &&
                fileKind(line.text) == FileKind::regular)
                result.reason += " (to read the file, use --file " + line.text + ")";
            sink.invalidLine(reader.origin(), reader.lineNumber(), result.column, result.reason);
        } else if (result.outcome == Outcome::missing) {
            sink.lineProblem(reader.origin(), reader.lineNumber(), 0, result.reason);
        }
        // The mask makes progress fire each time the running line total reaches a multiple of
        // 4096.
        if ((counts.lines & 4095) == 0) sink.progress(counts.lines);
    }
}

}  // namespace cname
