/*
 * Wraps the work every command does around its transform: runCommand opens input and output, runs
 * the line loop, settles write failures, then adds the transform's tallies and writes the summary.
 * diagnoseInvalid fills a LineResult for a rejected line.
 */
#include "command_run.h"

#include <cerrno>

#include "line_input.h"
#include "messages.h"
#include "norvane.h"
#include "output.h"
#include "platform.h"
#include "status.h"
#include "syntax/parser.h"

namespace cname {

const char *const throwAwayLevel = ":x";

char *bufferOf(std::vector<char> &buffer, std::size_t size) {
    if (buffer.size() < size) buffer.resize(size);
    // The first byte is set to NUL so the buffer reads as empty text before the library writes
    // into it.
    buffer[0] = '\0';
    return buffer.data();
}

void ignoreChipsBinding(bool ignore) {
    dsIgnoreChipsBinding(ignore ? 1 : 0);
}

void diagnoseInvalid(const std::string &line, LineResult &result, const char *what) {
    result.outcome = Outcome::invalid;
    result.text = line.data();
    result.length = line.size();
    std::size_t nul = line.find('\0');
    norvane::SyntaxFailure failure;
    bool parsed = norvane::diagnoseCname(line.c_str(), &failure);
    // A NUL byte cuts the C string short, so the library saw only the part before it; when that
    // part parsed or failed at or past the NUL, the NUL is blamed: for "ab\0c" with "ab" parsing,
    // the column is 3.
    if (nul != std::string::npos && (parsed || failure.offset >= nul)) {
        result.column = nul + 1;
        result.reason = std::string("a NUL byte cannot stand in a ") + what;
        return;
    }
    result.column = failure.offset + 1;
    // A line the parser accepts but the caller still refused gets a generic reason.
    result.reason = parsed ? "not a valid cname" : failure.reason;
}

int runCommand(const Options &options, LineTransform &transform, const std::vector<SummaryItem> &summary) {
    bool stdoutTerminal = isTerminal(1);
    // Automatic progress needs standard error on a terminal and standard output elsewhere, so
    // progress never mixes into output on the same screen.
    bool showProgress = options.progress == ProgressMode::shown ||
                        (options.progress == ProgressMode::automatic && isTerminal(2) && !stdoutTerminal);
    // The reader checks the files before anything is written.
    LineReader reader(options.operands, options.files);
    Output output(stdoutTerminal);
    StderrSink sink(output, showProgress);
    LoopSettings settings;
    settings.maxErrors = options.maxErrors;
    Counts counts;
    try {
        runLines(reader, transform, output, sink, settings, counts);
        output.flush();
    } catch (const WriteFailure &failure) {
        output.discard();
        // A reader that went away (head, a closed pager) wants no more
        // output and no message: the run ends with what its lines earned.
        if (failure.error == EPIPE) return statusOf(counts);
        throw;
    } catch (...) {
        // Whatever was done is written before the message that ends the run.
        sink.clearProgress();
        output.flush();
        throw;
    }
    sink.clearProgress();
    // Tally runs after the loop, so counts a transform keeps over the whole input join the line
    // counts before the summary.
    transform.tally(counts);
    if (!options.quiet) {
        std::string text = options.command + ": " + std::to_string(counts.lines);
        text += counts.lines == 1 ? " line" : " lines";
        // Each item reads its number through a pointer to a Counts member: {&Counts::changed,
        // "changed"} with 7 changed lines adds ", 7 changed".
        for (const SummaryItem &item : summary) text += ", " + std::to_string(counts.*item.count) + " " + item.word;
        writeError(text);
    }
    return statusOf(counts);
}

}  // namespace cname
