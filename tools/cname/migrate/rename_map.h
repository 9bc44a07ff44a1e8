// Rename tables: one cell a line, four tab-separated fields (cell, new
// library, new cell, new view); lines that start with '#' and lines of
// blanks only are skipped.
#ifndef CNAME_RENAME_MAP_H
#define CNAME_RENAME_MAP_H

#include <cstddef>
#include <string>
#include <vector>

#include "migrate/table_checks.h"

namespace cname {

struct RenameTables {
    std::vector<TableRow> rows;  // in the order they were registered
};

// Reads the tables in order and registers every line with dsRegisterCell,
// so a later line for the same cell wins. A malformed line is a UsageError
// naming its file and line.
RenameTables registerRenameTables(const std::vector<std::string> &files);

// Empty when lib.cell(view) reads back as exactly these three names from a
// cname binding, alone and between other levels; otherwise why not. A name
// that starts with a backslash and holds no second one is refused: it
// would open a quote that a later backslash of the cname closes.
std::string bindingProblem(const std::string &lib, const std::string &cell, const std::string &view);

// Empty when name reads back as exactly itself from a cname; otherwise why
// not, suggesting the quoted form when that one would.
std::string nameProblem(const std::string &name);

}  // namespace cname

#endif
