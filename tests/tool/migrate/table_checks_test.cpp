// Warnings about a rename table, each on the row it is about.
#include <gtest/gtest.h>

#include "migrate/table_checks.h"

namespace {

// warningsOf adds the table name "t.tsv" to every row, so each expected text starts with "t.tsv:"
// and the row's line number.
struct Row {
    long long line;
    const char *cell, *newLib, *newCell, *newView;
};

// Rows are converted in the order given, and the warning texts are returned in checkTable's order,
// so the expected vectors also fix the order of the warnings.
std::vector<std::string> warningsOf(std::initializer_list<Row> rows) {
    std::vector<cname::TableRow> table;
    for (const Row &row : rows) table.push_back({"t.tsv", row.line, row.cell, row.newLib, row.newCell, row.newView});
    std::vector<std::string> texts;
    for (const cname::TableWarning &warning : cname::checkTable(table)) texts.push_back(warning.text());
    return texts;
}

TEST(TableChecks, RowsThatMeetOtherRows) {
    std::vector<std::string> warnings = warningsOf({{1, "mid", "newlib", "mid", "sym2"},
                                                    {2, "uart", "periph", "uart2", "sch"},
                                                    {3, "uart2", "periph", "uart2", "sch3"},
                                                    {4, "top", "lib", "uart", "x"}});
    // Trace: row 2 renames uart to uart2, which row 3 registers, so row 2 cites row 3's view sch3;
    // row 4 renames top to uart, which row 2 registers, and since no row renames any cell to
    // 'top', row 4's view 'x' never applies; row 1 keeps its cell name and meets no other row.
    EXPECT_EQ(warnings, (std::vector<std::string>{
                  "t.tsv:2: new cell 'uart2' is itself a registered cell (t.tsv:3): a renamed level takes that row's "
                  "view 'sch3', and is not renamed again",
                  "t.tsv:4: new cell 'uart' is itself a registered cell (t.tsv:2): a renamed level takes that row's "
                  "view 'sch', and is not renamed again",
                  "t.tsv:4: new view 'x' never applies: a level renamed to 'uart' takes its view from a row for "
                  "'uart' or keeps its own, and no row renames a cell to 'top'"}));
    // Cells that keep their names: every view column applies.
    warnings = warningsOf({{1, "mid", "newlib", "mid", "sym2"}, {2, "alu", "l", "alu", "v"}});
    // mid and alu each keep their own name and neither is another row's new cell, so no row meets
    // another.
    EXPECT_TRUE(warnings.empty());
}

// Each case builds its own table; 'what' is streamed on failure to name the case that broke.
TEST(TableChecks, EachMistakeOnItsRow) {
    const struct {
        const char *what;
        std::initializer_list<Row> rows;
        std::vector<std::string> warnings;
    } cases[] = {
        {"spaces around fields",
         {{3, "mid ", "newlib", "mid ", "sym2"}, {4, "alu", " lib", "alu", " v "}},
         {"t.tsv:3: cell 'mid ' has a trailing space, which is part of the name",
          "t.tsv:3: new cell 'mid ' has a trailing space, which is part of the name",
          "t.tsv:4: new library ' lib' has a leading space, which is part of the name",
          "t.tsv:4: new view ' v ' has leading and trailing spaces, which is part of the name"}},
        {"a cell listed twice: the later row wins and the earlier is not judged",
         {{1, "mid", "a", "other", "v"}, {5, "mid", "b", "mid", "w"}},
         {"t.tsv:5: cell 'mid' is listed again; this row overrides t.tsv:1"}},
        {"a renamed cell whose view can never apply",
         {{2, "mid", "newlib", "mid2", "sym2"}},
         {"t.tsv:2: new view 'sym2' never applies: a level renamed to 'mid2' takes its view from a row for 'mid2' or "
          "keeps its own, and no row renames a cell to 'mid'"}},
        {"the view applies when another row renames a cell to this one",
         {{2, "mid", "newlib", "mid2", "sym2"}, {3, "old", "l", "mid", "v"}},
         {"t.tsv:3: new cell 'mid' is itself a registered cell (t.tsv:2): a renamed level takes that row's view "
          "'sym2', and is not renamed again",
          "t.tsv:3: new view 'v' never applies: a level renamed to 'mid' takes its view from a row for 'mid' or "
          "keeps its own, and no row renames a cell to 'old'"}},
        {"only rows in force are registered cells",
         {{1, "b", "l", "b", "v"}, {2, "b", "l", "c", "v"}, {3, "c", "l", "c", "v"}, {4, "a", "l", "b", "v"}},
         {"t.tsv:2: cell 'b' is listed again; this row overrides t.tsv:1",
          "t.tsv:2: new cell 'c' is itself a registered cell (t.tsv:3): a renamed level takes that row's view 'v', "
          "and is not renamed again",
          "t.tsv:4: new cell 'b' is itself a registered cell (t.tsv:2): a renamed level takes that row's view 'v', "
          "and is not renamed again",
          "t.tsv:4: new view 'v' never applies: a level renamed to 'b' takes its view from a row for 'b' or keeps "
          "its own, and no row renames a cell to 'a'"}},
    };
    // In the last case, row 1 for 'b' is overridden by row 2 and raises nothing of its own; row
    // 4's rename to 'b' cites row 2, the row in force, and row 2's rename to 'c' cites row 3.
    for (const auto &c : cases) EXPECT_EQ(warningsOf(c.rows), c.warnings) << c.what;
}

// The duplicate check spans tables: two rows for 'mid' from different files give one warning, and
// each location names its own file; renaming 'mid' to itself raises nothing further.
TEST(TableChecks, RowsOfSeveralTablesNameTheirOwnTable) {
    std::vector<cname::TableRow> rows = {{"first.tsv", 1, "mid", "l", "mid", "v"},
                                         {"second.tsv", 1, "mid", "l", "mid", "w"}};
    std::vector<cname::TableWarning> warnings = cname::checkTable(rows);
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_EQ(warnings[0].text(), "second.tsv:1: cell 'mid' is listed again; this row overrides first.tsv:1");
}

}  // namespace
