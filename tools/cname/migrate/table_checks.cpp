/*
 * Finds the rename-table rows that are probably mistakes, and turns the warnings into the lines
 * standard error shows. checkTable first maps each cell to its last row and collects the new cells
 * of those rows. It then walks the rows in order, checking spaces and repeats on every row and the
 * two rename checks only on rows in force. shownWarnings caps each warning kind on its own and
 * keeps the original order.
 */
#include "migrate/table_checks.h"

#include <map>
#include <set>

namespace cname {
namespace {

std::string quoted(const std::string &text) {
    return "'" + text + "'";
}

// TABLE:LINE, the form a warning uses to point at another row.
std::string where(const TableRow &row) {
    return row.table + ":" + std::to_string(row.line);
}

// Only a plain space at the first or last character counts, so a tab there does not warn. ' mid '
// warns of both a leading and a trailing space.
void checkSpaces(const TableRow &row, std::vector<TableWarning> &warnings) {
    const std::pair<const char *, const std::string *> fields[] = {
        {"cell", &row.cell}, {"new library", &row.newLib}, {"new cell", &row.newCell}, {"new view", &row.newView}};
    for (const auto &field : fields) {
        const std::string &text = *field.second;
        if (text.empty()) continue;
        bool leading = text.front() == ' ';
        bool trailing = text.back() == ' ';
        if (!leading && !trailing) continue;
        std::string which = leading && trailing ? "leading and trailing spaces"
                            : leading           ? "a leading space"
                                                : "a trailing space";
        warnings.push_back({row.table, row.line,
                            std::string(field.first) + " " + quoted(text) + " has " + which +
                                ", which is part of the name",
                            WarningKind::spaces});
    }
}

}  // namespace

std::string TableWarning::text() const {
    return table + ":" + std::to_string(line) + ": " + reason;
}

std::vector<TableWarning> checkTable(const std::vector<TableRow> &rows) {
    // The row in force for each cell: its last one.
    std::map<std::string, std::size_t> inForce;
    // Later rows overwrite earlier ones, so each cell maps to its last index.
    for (std::size_t i = 0; i < rows.size(); ++i) inForce[rows[i].cell] = i;
    std::set<std::string> renamedTo;
    // Only rows in force count as renaming something to a cell.
    for (const auto &entry : inForce) renamedTo.insert(rows[entry.second].newCell);

    std::vector<TableWarning> warnings;
    std::map<std::string, std::size_t> earlier;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const TableRow &row = rows[i];
        checkSpaces(row, warnings);

        // earlier holds the row just before this one for the same cell, so a cell listed three
        // times warns twice, each warning naming the row before it.
        auto previous = earlier.find(row.cell);
        if (previous != earlier.end())
            warnings.push_back({row.table, row.line,
                                "cell " + quoted(row.cell) + " is listed again; this row overrides " +
                                    where(rows[previous->second]),
                                WarningKind::listedAgain});
        earlier[row.cell] = i;
        // Rows that a later row overrides get no rename checks.
        if (inForce[row.cell] != i) continue;

        // A row that keeps the cell's own name gets neither rename check. Otherwise both may fire
        // for the same row.
        if (row.newCell != row.cell) {
            auto target = inForce.find(row.newCell);
            if (target != inForce.end()) {
                const TableRow &other = rows[target->second];
                warnings.push_back({row.table, row.line,
                                    "new cell " + quoted(row.newCell) + " is itself a registered cell (" + where(other) +
                                        "): a renamed level takes that row's view " + quoted(other.newView) +
                                        ", and is not renamed again",
                                    WarningKind::newCellRegistered});
            }
            if (renamedTo.count(row.cell) == 0)
                warnings.push_back({row.table, row.line,
                                    "new view " + quoted(row.newView) + " never applies: a level renamed to " +
                                        quoted(row.newCell) + " takes its view from a row for " + quoted(row.newCell) +
                                        " or keeps its own, and no row renames a cell to " + quoted(row.cell),
                                    WarningKind::viewNeverApplies});
        }
    }
    return warnings;
}

std::vector<std::string> shownWarnings(const std::vector<TableWarning> &warnings, long long limit) {
    // One total and one running count for each of the four WarningKind values.
    constexpr std::size_t kinds = 4;
    long long total[kinds] = {}, seen[kinds] = {};
    for (const TableWarning &warning : warnings) ++total[static_cast<std::size_t>(warning.kind)];
    std::vector<std::string> lines;
    for (const TableWarning &warning : warnings) {
        auto kind = static_cast<std::size_t>(warning.kind);
        long long at = seen[kind]++;
        // With limit 2 and five warnings of one kind, the first two are shown, the third becomes
        // "and 3 more rows like it", and the last two show nothing. A limit of 0 gives only the
        // note.
        if (limit < 0 || at < limit) {
            lines.push_back(warning.text());
        } else if (at == limit) {
            long long rest = total[kind] - limit;
            lines.push_back("cname: and " + std::to_string(rest) + (rest == 1 ? " more row" : " more rows") +
                            " like it; --max-warnings N shows more");
        }
    }
    return lines;
}

}  // namespace cname
