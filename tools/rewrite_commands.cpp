// rename, replace and new-name: one output line for every input line, the
// lines that are not cnames passed on as they are.
#include <algorithm>
#include <cstdio>
#include <cstring>

#include "commands.h"
#include "line_input.h"
#include "norvane.h"
#include "output.h"
#include "rename_map.h"

namespace cname {
namespace {

// Shared by rename and new-name, which both need at least one --map table.
void needMaps(const Options &options) {
    if (options.maps.empty())
        throw UsageError("'cname " + options.command + "' needs --map FILE (see 'cname " + options.command +
                         " --help')");
}

}  // namespace

int runRename(const Options &options) {
    needMaps(options);
    RegisteredLengths lengths = registerRenameTables(options.maps);
    dsIgnoreChipsBinding(options.chipsHidden ? 1 : 0);
    // The sum of the longest new library, cell and view is the extra room given to printRoom for
    // every line.
    std::size_t extra = lengths.lib + lengths.cell + lengths.view;

    LineReader reader(options.operands, options.files);
    std::vector<char> buffer;
    std::string line;
    long long read = 0, rewritten = 0, changed = 0, invalid = 0;
    while (reader.next(line)) {
        ++read;
        char *out = bufferOf(buffer, printRoom(line, extra));
        // The NUL check comes first so the parser never sees truncated text. A zero return counts
        // the line as invalid. The original line is still written, keeping one output line per
        // input line.
        if (holdsNul(line) || dsGetUpdatedCPath(line.c_str(), out) == 0) {
            reportInvalid(reader, line, "cname");
            writeLine(line);
            ++invalid;
            continue;
        }
        std::size_t length = std::strlen(out);
        writeLine(out, length);
        ++rewritten;
        // A line counts as changed when its length or bytes differ from the input.
        if (line.size() != length || line.compare(0, length, out) != 0) ++changed;
    }
    reader.finish();
    // The summary goes to stderr so stdout holds only the output lines. Exactly one line reads
    // "line".
    std::fprintf(stderr, "cname: rename: %lld %s read, %lld rewritten, %lld changed, %lld invalid\n", read,
                 read == 1 ? "line" : "lines", rewritten, changed, invalid);
    // Every line has already been written, but any invalid one still makes the exit status
    // exitInvalidLines.
    return invalid == 0 ? exitOk : exitInvalidLines;
}

int runReplace(const Options &options) {
    // The first four operands are the old and new cell and view. Any further operands are cnames
    // to rewrite.
    if (options.operands.size() < 4)
        throw UsageError("'cname replace' needs OLDCELL OLDVIEW NEWCELL NEWVIEW (see 'cname replace --help')");
    // Exactly four operands may be combined with --file. Extra cname operands plus files are
    // rejected.
    if (options.operands.size() > 4 && !options.files.empty())
        throw UsageError("give cnames as arguments or with --file, not both (see 'cname replace --help')");
    const std::string &oldCell = options.operands[0];
    const std::string &oldView = options.operands[1];
    const std::string &newCell = options.operands[2];
    const std::string &newView = options.operands[3];
    // Only the new names are validated, since they are written into output. The old names are only
    // matched.
    for (const std::string *name : {&newCell, &newView}) {
        std::string problem = nameProblem(*name);
        if (!problem.empty()) throw UsageError("replace: " + problem);
    }
    dsIgnoreChipsBinding(options.chipsHidden ? 1 : 0);
    // One level at most takes the new names.
    std::size_t extra = newCell.size() + newView.size();

    std::vector<std::string> cnames(options.operands.begin() + 4, options.operands.end());
    LineReader reader(std::move(cnames), options.files);
    std::vector<char> buffer;
    std::string line;
    int status = exitOk;
    while (reader.next(line)) {
        char *out = bufferOf(buffer, printRoom(line, 0) + extra);
        // A valid cname always prints at least its top binding, so an empty
        // buffer afterwards means that the text did not parse.
        if (!holdsNul(line))
            dsReplaceCellView(line.c_str(), oldCell.c_str(), oldView.c_str(), newCell.c_str(), newView.c_str(), out);
        // An unparsed line and a line holding a NUL both end here. The line is echoed unchanged
        // and the final status becomes exitInvalidLines.
        if (out[0] == '\0') {
            reportInvalid(reader, line, "cname");
            writeLine(line);
            status = exitInvalidLines;
            continue;
        }
        writeLine(out, std::strlen(out));
    }
    return status;
}

int runNewName(const Options &options) {
    needMaps(options);
    RegisteredLengths lengths = registerRenameTables(options.maps);
    LineReader reader(options.operands, options.files);
    std::vector<char> buffer;
    std::string line;
    int status = exitOk;
    while (reader.next(line)) {
        // Each input line is a single cell name, not a cname. One holding a NUL is reported and
        // echoed unchanged.
        if (holdsNul(line)) {
            reportInvalid(reader, line, "cell name");
            writeLine(line);
            status = exitInvalidLines;
            continue;
        }
        // The room is the longer of the input name and the longest registered new cell, plus one
        // byte for the terminator.
        char *out = bufferOf(buffer, std::max(line.size(), lengths.cell) + 1);
        dsGetNewCellName(line.c_str(), out);
        writeLine(out, std::strlen(out));
    }
    return status;
}

}  // namespace cname
