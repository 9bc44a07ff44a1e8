/*
 * Checks names by building them into a one-level cname and requiring the parser to read back
 * exactly the same library, cell and view. It also loads tab-separated rename tables into the
 * parser's cell registry. Each table row is checked field by field and then as a whole before it
 * is registered. The first bad row throws a UsageError carrying its origin and line number. The
 * longest new library, cell and view seen are returned so callers can size output buffers.
 */
#include "rename_map.h"

#include <algorithm>
#include <cstring>
#include <memory>

#include "cli.h"
#include "line_input.h"
#include "norvane.h"

namespace cname {
namespace {

// The deleter stops the parse state on every return path of bindingProblem.
struct StateRelease {
    void operator()(ParseState *state) const { dsStopParseCname(state); }
};
using StateHandle = std::unique_ptr<ParseState, StateRelease>;

bool sameText(const char *stored, const std::string &expected) {
    return stored != nullptr && expected == stored;
}

bool isBlank(const std::string &line) {
    return line.find_first_not_of(" \t") == std::string::npos;
}

// A line with n tabs yields n+1 fields and keeps empty ones, so "a\t\tb" gives "a", "", "b". At
// the last field, tab is npos and substr takes the rest of the line.
std::vector<std::string> splitTabs(const std::string &line) {
    std::vector<std::string> fields;
    std::size_t start = 0;
    for (;;) {
        std::size_t tab = line.find('\t', start);
        fields.push_back(line.substr(start, tab - start));
        if (tab == std::string::npos) return fields;
        start = tab + 1;
    }
}

}  // namespace

std::string bindingProblem(const std::string &lib, const std::string &cell, const std::string &view) {
    std::string text = "@" + lib + "." + cell + "(" + view + ")";
    // This is checked before c_str(), since the parser would otherwise see only the text before
    // the NUL.
    if (text.find('\0') != std::string::npos) return "a name holds a NUL byte";
    StateHandle state(dsStartParseCname(text.c_str(), 0));
    // Depth 0 means a single level. A name holding characters that make the text split differently
    // fails one of the three exact comparisons.
    if (state && dsCnameDepth(state.get()) == 0 && sameText(dsCnameLib(state.get(), 0), lib) &&
        sameText(dsCnameCell(state.get(), 0), cell) && sameText(dsCnameView(state.get(), 0), view))
        return "";
    return "'" + text + "' does not read back as library, cell and view";
}

std::string nameProblem(const std::string &name) {
    if (name.empty()) return "a name cannot be empty";
    // The name goes in the library slot, with plain placeholder cell and view, so only the tested
    // name can break the parse.
    if (bindingProblem(name, "c", "v").empty()) return "";
    return "'" + name + "' cannot stand as a name in a cname";
}

RegisteredLengths registerRenameTables(const std::vector<std::string> &files) {
    static const char *const fieldNames[] = {"cell", "new library", "new cell", "new view"};
    RegisteredLengths lengths;
    LineReader reader({}, files);
    std::string line;
    while (reader.next(line)) {
        // Only lines whose first character is '#' are comments. A line with leading spaces before
        // '#' is parsed as a row.
        if (isBlank(line) || line[0] == '#') continue;
        auto fail = [&](const std::string &problem) {
            throw UsageError(reader.origin() + ":" + std::to_string(reader.lineNumber()) + ": " + problem);
        };
        std::vector<std::string> fields = splitTabs(line);
        if (fields.size() != 4)
            fail("expected 4 tab-separated fields (cell, new library, new cell, new view), found " +
                 std::to_string(fields.size()));
        for (std::size_t i = 0; i < 4; ++i) {
            // Empty fields are caught here to give a clearer message than nameProblem would.
            if (fields[i].empty()) fail(std::string("empty ") + fieldNames[i]);
            std::string problem = nameProblem(fields[i]);
            if (!problem.empty()) fail(std::string(fieldNames[i]) + ": " + problem);
        }
        // Each part passed alone, but the three must also read back together as one binding.
        std::string problem = bindingProblem(fields[1], fields[2], fields[3]);
        if (!problem.empty()) fail(problem);

        // Rows are registered one at a time, so rows before a failing row stay registered when the
        // exception is thrown.
        dsRegisterCell(fields[0].c_str(), fields[1].c_str(), fields[2].c_str(), fields[3].c_str());
        lengths.lib = std::max(lengths.lib, fields[1].size());
        lengths.cell = std::max(lengths.cell, fields[2].size());
        lengths.view = std::max(lengths.view, fields[3].size());
        ++lengths.count;
    }
    return lengths;
}

}  // namespace cname
