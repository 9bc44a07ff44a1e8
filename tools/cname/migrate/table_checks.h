// Checks of a rename table for what usually is a mistake. The library takes
// every row as it stands; these are warnings ("TABLE:LINE: reason" on
// standard error), or errors under --strict.
#ifndef CNAME_TABLE_CHECKS_H
#define CNAME_TABLE_CHECKS_H

#include <string>
#include <vector>

namespace cname {

// One row as read, fields untrimmed.
struct TableRow {
    std::string table;  // the table's name as given
    long long line = 0;
    std::string cell;
    std::string newLib;
    std::string newCell;
    std::string newView;
};

// The mistakes the checks look for, one kind for each.
enum class WarningKind { spaces, listedAgain, newCellRegistered, viewNeverApplies };

struct TableWarning {
    std::string table;
    long long line = 0;
    std::string reason;
    WarningKind kind = WarningKind::spaces;
    // "TABLE:LINE: reason", as standard error shows it
    std::string text() const;
};

// The rows of all tables in the order they are registered (a later row for
// a cell takes over from an earlier one). Warnings come in row order, and
// for one row in the order:
// - a field that starts or ends with a space (the library keeps it: a cell
//   "mid " is not the cell "mid");
// - a cell listed again: the earlier row is overridden;
// - a new cell that is itself a registered cell (of a row that stays in
//   force): a level renamed by this row takes that other row's view, not
//   this row's, and is not renamed again;
// - a view column that can never apply: a row's view is only put on a level
//   whose cell, after renaming, is the row's own cell, which takes a row
//   that renames a cell to it (itself included); without one the column is
//   dead.
// The last two look only at rows that stay in force.
std::vector<TableWarning> checkTable(const std::vector<TableRow> &rows);

// The lines standard error shows of the warnings, in their order: the
// text() of each; with a limit of 0 or more only the first `limit` of each
// kind, the first one left out of a kind replaced by the note "cname: and N
// more rows like it; --max-warnings N shows more". A limit below 0 shows
// them all.
std::vector<std::string> shownWarnings(const std::vector<TableWarning> &warnings, long long limit);

}  // namespace cname

#endif
