/*
 * Checks the names of rename tables by building cname bindings from them and asking the parser to
 * read them back, then registers the tables with the library. registerRenameTables splits each
 * line into fields, runs every field through nameProblem and the three new names together through
 * bindingProblem, and only when all checks pass calls dsRegisterCell and records the row.
 * nameProblem rests on bindingProblem, trying the name in the library position with fixed cell and
 * view names.
 */
#include "migrate/rename_map.h"

#include <algorithm>
#include <cstring>

#include "io/escape.h"
#include "io/library_calls.h"
#include "io/line_input.h"
#include "norvane.h"
#include "run/status.h"

namespace cname {
namespace {

// A null from the parser never matches, not even an empty expected name.
bool sameText(const char *stored, const std::string &expected) {
    return stored != nullptr && expected == stored;
}

bool isBlank(const std::string &line) {
    // An empty line also counts as blank, which lets the caller read line[0] afterwards.
    return line.find_first_not_of(" \t") == std::string::npos;
}

// Every tab starts a new field: "a\t\tb" gives three fields with an empty middle one, a trailing
// tab gives an empty last field, and a line without tabs is one field.
std::vector<std::string> splitTabs(const std::string &line) {
    std::vector<std::string> fields;
    std::size_t start = 0;
    for (;;) {
        std::size_t tab = line.find('\t', start);
        // With no tab left, tab is npos and the count runs past the end, which substr clamps to
        // the rest of the line.
        fields.push_back(line.substr(start, tab - start));
        if (tab == std::string::npos) return fields;
        start = tab + 1;
    }
}

}  // namespace

std::string bindingProblem(const std::string &lib, const std::string &cell, const std::string &view) {
    for (const std::string *name : {&lib, &cell, &view}) {
        // Checked before parsing, so the message names the open quote rather than a failed
        // read-back.
        if (opensQuote(*name))
            return "'" + *name +
                   "' starts a quoted name that it does not end; a later backslash in a cname would end it";
    }
    std::string binding = "@" + lib + "." + cell + "(" + view + ")";
    // A NUL would cut short the c_str given to the parser, so it would see less than the binding
    // built here.
    if (binding.find('\0') != std::string::npos) return "a name holds a NUL byte";
    // The binding alone and with levels around it, as it stands in
    // rewritten cnames.
    std::string between = binding + ":x" + binding + ":y";
    StateHandle alone(dsStartParseCname(binding.c_str(), 0));
    StateHandle inside(dsStartParseCname(between.c_str(), 0));
    auto readsBack = [&](ParseState *state, int level) {
        return state != nullptr && sameText(dsCnameLib(state, level), lib) &&
               sameText(dsCnameCell(state, level), cell) && sameText(dsCnameView(state, level), view);
    };
    // A null parse state for either text fails the check.
    if (alone && dsCnameDepth(alone.get()) == 0 && readsBack(alone.get(), 0) && inside &&
        dsCnameDepth(inside.get()) == 2 && readsBack(inside.get(), 0) && readsBack(inside.get(), 1))
        return "";
    return "'" + binding + "' does not read back as library, cell and view";
}

std::string nameProblem(const std::string &name) {
    if (name.empty()) return "a name cannot be empty";
    // The name is tried as the library of a binding with placeholder cell "c" and view "v".
    if (bindingProblem(name, "c", "v").empty()) return "";
    std::string problem = "'" + name + "' cannot stand as a name in a cname";
    if (opensQuote(name)) return problem + " (it starts a quoted name that it does not end)";
    // Quoted, it may: the backslashes are then part of the name.
    std::string quoted = "\\" + name + "\\";
    // The quoted form is offered only for a name without backslashes, and only when that form
    // passes bindingProblem itself.
    if (name.find('\\') == std::string::npos && bindingProblem(quoted, "c", "v").empty())
        problem += "; quoted, '" + quoted + "' can (the backslashes are part of that name)";
    return problem;
}

RenameTables registerRenameTables(const std::vector<std::string> &files) {
    static const char *const fieldNames[] = {"cell", "new library", "new cell", "new view"};
    RenameTables tables;
    LineReader reader({}, files);
    InputLine input;
    while (reader.next(input)) {
        const std::string &line = input.text;
        if (isBlank(line) || line[0] == '#') continue;
        // Every failure throws, so a bad line registers nothing while the lines before it stay
        // registered.
        auto fail = [&](const std::string &problem) {
            throw UsageError(reader.origin() + ":" + std::to_string(reader.lineNumber()) + ": " + problem);
        };
        std::vector<std::string> fields = splitTabs(line);
        if (fields.size() != 4)
            fail("expected 4 tab-separated fields (cell, new library, new cell, new view), found " +
                 std::to_string(fields.size()));
        for (std::size_t i = 0; i < 4; ++i) {
            // An empty field gets its own message before nameProblem, which would refuse it too.
            if (fields[i].empty()) fail(std::string("empty ") + fieldNames[i]);
            std::string problem = nameProblem(fields[i]);
            if (!problem.empty()) fail(std::string(fieldNames[i]) + ": " + problem);
        }
        // The new names must also work as one binding, which checking each name alone does not
        // prove.
        std::string problem = bindingProblem(fields[1], fields[2], fields[3]);
        if (!problem.empty()) fail(problem);

        dsRegisterCell(fields[0].c_str(), fields[1].c_str(), fields[2].c_str(), fields[3].c_str());
        // The row is kept with its file and line, so a cell listed on several lines appears once
        // per line.
        tables.rows.push_back({reader.origin(), reader.lineNumber(), fields[0], fields[1], fields[2], fields[3]});
    }
    return tables;
}

}  // namespace cname
