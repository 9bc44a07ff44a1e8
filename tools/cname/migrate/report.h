// The run's report (--report FILE): one JSON document
//   {"files":[{"path","lines","changed","invalid","written"}...],
//    "rows":[{"line","cell","used"}...],"warnings":[{"table","line","reason"}...],
//    "lines","changed","invalid","committed"}
// where rows lists every row of the rename tables with the number of cnames
// it changed (0 is the usual sign of a typo in the table), and warnings
// every warning of the tables, however many standard error showed.
#ifndef CNAME_REPORT_H
#define CNAME_REPORT_H

#include <cstddef>
#include <string>
#include <unordered_map>
#include <vector>

#include "migrate/table_checks.h"

namespace cname {

struct FileCounts {
    std::string path;
    long long lines = 0;
    long long changed = 0;
    long long invalid = 0;
    bool written = false;
};

struct RowUse {
    long long line = 0;  // the row's line in its table
    std::string cell;
    long long used = 0;
};

// The document, totals summed over the files, ending in a newline. A run
// without rename tables passes no warnings and has no "warnings" key.
// committed: the run replaced its files (false for a run that failed or
// was refused before its commit, a dry run and a run to standard output).
std::string reportJson(const std::vector<FileCounts> &files, const std::vector<RowUse> &rows,
                       const std::vector<TableWarning> *warnings = nullptr, bool committed = false);

// Which table row changed a cname. The rows are given in the order they
// were registered, as dsRegisterCell saw them, so a later row for a cell
// takes its registration over. countCname asks the library: it parses the
// cname as it was before the rewrite and, for the cell of every level,
// nvGetNewCellName says whether that cell is registered; the row that
// registered it last is counted once for this cname, however many levels
// carry its cell, also when the names it puts are the ones the level had.
// An earlier row that a later row for the same cell superseded keeps 0. Costs one more parse of each line, so a run counts only when a report
// is asked for.
class RowUsage {
public:
    void addRow(long long line, const std::string &cell, const std::string &newCell);

    // Counts the rows that rename a level of the cname; true when one
    // does. With lastLevel false the last level's binding is left out, as
    // the library's own rewrite leaves it. A text that is not a cname
    // counts nothing.
    bool countCname(const char *cname, bool lastLevel = true);

    // The counts as one number per row, to carry them between processes,
    // and back.
    const std::vector<long long> &counts() const { return used_; }
    void setCounts(const std::vector<long long> &counts) { used_ = counts; }
    void addCounts(const std::vector<long long> &counts);

    std::vector<RowUse> rows() const;

private:
    std::vector<RowUse> rows_;
    std::vector<long long> used_;
    std::unordered_map<std::string, std::size_t> winner_;  // cell -> index of its last row
    std::vector<std::size_t> seen_;  // rows counted for the cname at hand
};

}  // namespace cname

#endif
