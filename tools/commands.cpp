/*
 * Implements print and helpers for sizing library output buffers and reporting invalid lines.
 * runPrint has the library parse each line into a ParseState, prints an ancestor's cname or a
 * sub-design path into a buffer sized by printRoom, and stops the state before the next line.
 */
#include "commands.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "line_input.h"
#include "norvane.h"
#include "output.h"

namespace cname {

// Each ':' adds a level and each '@' a binding: for "a:b" with extraPerBinding 0 that is 3 + 2 *
// 17 + 0 + 1 = 38 bytes.
std::size_t printRoom(const std::string &line, std::size_t extraPerBinding) {
    std::size_t levels = static_cast<std::size_t>(std::count(line.begin(), line.end(), ':')) + 1;
    std::size_t bindings = static_cast<std::size_t>(std::count(line.begin(), line.end(), '@'));
    return line.size() + levels * (4 + 13) + bindings * extraPerBinding + 1;
}

char *bufferOf(std::vector<char> &buffer, std::size_t size) {
    if (buffer.size() < size) buffer.resize(size);
    buffer[0] = '\0';
    return buffer.data();
}

void reportInvalid(LineReader &reader, const std::string &line, const char *what) {
    std::string message = std::string("not a valid ") + what;
    // A NUL byte is named as the cause, and such a line is never tried as a file name.
    if (holdsNul(line)) {
        message += " (it holds a NUL byte)";
    } else if (reader.fromArguments()) {
        // An operand that names a file was most likely meant for --file.
        std::FILE *file = std::fopen(line.c_str(), "rb");
        if (file != nullptr) {
            std::fclose(file);
            message += " (to read the file, use --file " + line + ")";
        }
    }
    reader.report(message);
}

namespace {

std::string printFailure(ParseState *state, const Options &options) {
    auto levels = [](int count) { return std::to_string(count) + (count == 1 ? " level" : " levels"); };
    int depth = dsCnameDepth(state);
    std::string below = levels(depth) + " below its top";
    // The message follows the request: too far up for --up, a level at or past the depth for
    // --from, and otherwise a level without a binding.
    if (!options.hasFrom) return "cannot go " + levels(options.up) + " up: the cname has " + below;
    if (options.from >= depth)
        return "level " + std::to_string(options.from) + " has no path below it: the cname has " + below;
    return "level " + std::to_string(options.from) + " has no binding in the cname";
}

}  // namespace

// The cname itself, an ancestor's (--up) or the path below a level (--from).
int runPrint(const Options &options) {
    if (options.chipsHidden && options.hasFrom)
        throw UsageError("--chips-hidden does not apply to --from (see 'cname print --help')");
    dsIgnoreChipsBinding(options.chipsHidden ? 1 : 0);
    LineReader reader(options.operands, options.files);
    std::vector<char> buffer;
    std::string line;
    int status = exitOk;
    while (reader.next(line)) {
        // A line with a NUL byte is never handed to the library, since its C string would end
        // early; it takes the invalid path with a null state.
        ParseState *state = holdsNul(line) ? nullptr : dsStartParseCname(line.c_str(), 0);
        if (state == nullptr) {
            reportInvalid(reader, line, "cname");
            // The invalid line is written unchanged so every input line still gives one output
            // line.
            writeLine(line);
            status = exitInvalidLines;
            continue;
        }
        char *out = bufferOf(buffer, printRoom(line, 0));
        int result = options.hasFrom ? dsGetSubDesign(state, options.from, out)
                                     : dsGetParent(state, options.up, out);
        if (result == 0) {
            writeLine(out, std::strlen(out));
        } else {
            // An empty line keeps the output in step with the input.
            reader.report(printFailure(state, options));
            writeLine("", 0);
            status = exitInvalidLines;
        }
        // Reached for every parsed state, whether printing succeeded or not; the invalid path
        // never made one.
        dsStopParseCname(state);
    }
    return status;
}

}  // namespace cname
