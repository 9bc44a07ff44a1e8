/*
 * Builds the run's JSON report and counts how often each rename-table row was used. reportJson
 * writes per-file counts, per-row uses and, optionally, table warnings, then totals summed over
 * the files. RowUsage keeps rows in registration order with a parallel used_ count, a map from
 * each cell to the last row registered for it, and a scratch list of the rows one cname hit;
 * countCname and addCounts add to used_, and rows() joins the counts to the rows.
 */
#include "migrate/report.h"

#include <algorithm>
#include <cstring>

#include "json/json_text.h"
#include "norvane.h"

namespace cname {
namespace {

void appendText(std::string &out, const std::string &text) {
    appendJsonText(out, text.data(), text.size());
}

}  // namespace

// Keys and brackets are written by hand; only strings go through appendJsonText. With no files, no
// rows and no warnings the result is {"files":[], "rows":[], then the four totals, with a line
// break after each opening part.
std::string reportJson(const std::vector<FileCounts> &files, const std::vector<RowUse> &rows,
                       const std::vector<TableWarning> *warnings, bool committed) {
    long long lines = 0, changed = 0, invalid = 0;
    std::string out = "{\"files\":[";
    for (std::size_t i = 0; i < files.size(); ++i) {
        const FileCounts &file = files[i];
        out += i == 0 ? "\n" : ",\n";
        out += "{\"path\":";
        appendText(out, file.path);
        out += ",\"lines\":" + std::to_string(file.lines) + ",\"changed\":" + std::to_string(file.changed) +
               ",\"invalid\":" + std::to_string(file.invalid) + ",\"written\":" + (file.written ? "true" : "false") +
               "}";
        lines += file.lines;
        changed += file.changed;
        invalid += file.invalid;
    }
    out += "],\n\"rows\":[";
    for (std::size_t i = 0; i < rows.size(); ++i) {
        out += i == 0 ? "\n" : ",\n";
        out += "{\"line\":" + std::to_string(rows[i].line) + ",\"cell\":";
        appendText(out, rows[i].cell);
        out += ",\"used\":" + std::to_string(rows[i].used) + "}";
    }
    if (warnings != nullptr) {
        // The leading "]" closes the rows array; the warnings key appears whenever a list is
        // passed, even an empty one.
        out += "],\n\"warnings\":[";
        for (std::size_t i = 0; i < warnings->size(); ++i) {
            const TableWarning &warning = (*warnings)[i];
            out += i == 0 ? "\n{\"table\":" : ",\n{\"table\":";
            appendText(out, warning.table);
            out += ",\"line\":" + std::to_string(warning.line) + ",\"reason\":";
            appendText(out, warning.reason);
            out += "}";
        }
    }
    // The leading "]" closes whichever array came last, warnings or rows.
    out += "],\n\"lines\":" + std::to_string(lines) + ",\"changed\":" + std::to_string(changed) +
           ",\"invalid\":" + std::to_string(invalid) + ",\"committed\":" + (committed ? "true" : "false") + "}\n";
    return out;
}

void RowUsage::addRow(long long line, const std::string &cell, const std::string & /*newCell*/) {
    RowUse row;
    row.line = line;
    row.cell = cell;
    // A later row for the same cell takes over the map entry, so uses go to the row registered
    // last while earlier rows keep their own counts.
    winner_[cell] = rows_.size();
    rows_.push_back(row);
    used_.push_back(0);
}

bool RowUsage::countCname(const char *cname, bool lastLevel) {
    ParseState *state = dsStartParseCname(cname, 0);
    if (state == nullptr) return false;
    seen_.clear();
    int depth = dsCnameDepth(state);
    // With lastLevel false the deepest level is skipped: at depth 2 only levels 0 and 1 are looked
    // at.
    int last = lastLevel ? depth : depth - 1;
    for (int level = 0; level <= last; ++level) {
        const char *cell = dsCnameCell(state, level);
        if (cell == nullptr) continue;
        auto found = winner_.find(cell);
        if (found == winner_.end()) continue;
        // The library is the judge of whether the level's cell is renamed;
        // the map only says which row registered it.
        if (nvGetNewCellName(cell, nullptr, 0) < 0) continue;
        // A row counts at most once per cname, so a cname naming the same renamed cell at three
        // levels adds 1, not 3.
        if (std::find(seen_.begin(), seen_.end(), found->second) == seen_.end()) seen_.push_back(found->second);
    }
    // A failed parse returned false above without touching any count.
    dsStopParseCname(state);
    for (std::size_t row : seen_) ++used_[row];
    return !seen_.empty();
}

void RowUsage::addCounts(const std::vector<long long> &counts) {
    // Counts past the known rows are ignored, and a shorter vector leaves the remaining rows as
    // they were.
    for (std::size_t i = 0; i < counts.size() && i < used_.size(); ++i) used_[i] += counts[i];
}

std::vector<RowUse> RowUsage::rows() const {
    // A copy with used taken from used_, the only place the counts are kept.
    std::vector<RowUse> result = rows_;
    for (std::size_t i = 0; i < result.size(); ++i) result[i].used = used_[i];
    return result;
}

}  // namespace cname
