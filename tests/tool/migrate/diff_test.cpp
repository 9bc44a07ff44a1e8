// The dry run's unified diff: hunks and their headers, line ends, and that
// patch -p1 applies it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

#include "migrate/files.h"
#include "migrate/unified_diff.h"
#include "support.h"

namespace {

using namespace migrate_test;

// The diff of lines "l1\n".."lN\n" where the lines listed become "L<n>\n";
// the last line without its newline when noNewline.
std::string diffOf(int lines, std::vector<int> changed, bool noNewline = false, const std::string &ending = "\n") {
    // The writer callback collects every byte the diff emits; the path "f" gives the headers "---
    // a/f" and "+++ b/f".
    std::string out;
    cname::UnifiedDiff diff("f", [&out](const char *bytes, std::size_t length) { out.append(bytes, length); });
    for (int n = 1; n <= lines; ++n) {
        std::string end = noNewline && n == lines ? "" : ending;
        bool change = std::find(changed.begin(), changed.end(), n) != changed.end();
        // Each call passes one old line and its new form, ending included, so a change of line
        // ending alone would also differ.
        diff.line("l" + std::to_string(n) + end, (change ? "L" : "l") + std::to_string(n) + end);
    }
    // finish must report whether any line differed, which is also exactly when output was written.
    EXPECT_EQ(diff.finish(), !changed.empty());
    return out;
}

TEST(UnifiedDiff, HunksCarryThreeLinesOfContextAndExactRanges) {
    const struct {
        const char *what;
        int lines;
        std::vector<int> changed;
        const char *hunks;
    } cases[] = {
        {"nothing changed", 5, {}, ""},
        {"one line in the middle", 10, {5},
         "@@ -2,7 +2,7 @@\n l2\n l3\n l4\n-l5\n+L5\n l6\n l7\n l8\n"},
        {"the first line", 10, {1}, "@@ -1,4 +1,4 @@\n-l1\n+L1\n l2\n l3\n l4\n"},
        {"the last line", 10, {10}, "@@ -7,4 +7,4 @@\n l7\n l8\n l9\n-l10\n+L10\n"},
        {"a one-line file", 1, {1}, "@@ -1 +1 @@\n-l1\n+L1\n"},
        {"a run of changes: removals, then additions", 4, {2, 3},
         "@@ -1,4 +1,4 @@\n l1\n-l2\n-l3\n+L2\n+L3\n l4\n"},
        {"six unchanged lines between: one hunk", 12, {1, 8},
         "@@ -1,11 +1,11 @@\n-l1\n+L1\n l2\n l3\n l4\n l5\n l6\n l7\n-l8\n+L8\n l9\n l10\n l11\n"},
        {"seven unchanged lines between: two hunks", 12, {1, 9},
         "@@ -1,4 +1,4 @@\n-l1\n+L1\n l2\n l3\n l4\n@@ -6,7 +6,7 @@\n l6\n l7\n l8\n-l9\n+L9\n l10\n l11\n l12\n"},
    };
    for (const auto &c : cases) {
        // With no change there is no output at all, not even the file headers.
        std::string expected = *c.hunks == '\0' ? "" : std::string("--- a/f\n+++ b/f\n") + c.hunks;
        EXPECT_EQ(diffOf(c.lines, c.changed), expected) << c.what;
    }
}

TEST(UnifiedDiff, MarksALastLineWithoutNewlineAndKeepsCarriageReturns) {
    EXPECT_EQ(diffOf(2, {2}, true),
              "--- a/f\n+++ b/f\n@@ -1,2 +1,2 @@\n l1\n-l2\n\\ No newline at end of file\n+L2\n"
              "\\ No newline at end of file\n");
    EXPECT_EQ(diffOf(2, {1}, true),
              "--- a/f\n+++ b/f\n@@ -1,2 +1,2 @@\n-l1\n+L1\n l2\n\\ No newline at end of file\n");
    // Carriage returns stay part of each line, while the diff's own header and marker lines end
    // with a plain "\n".
    EXPECT_EQ(diffOf(2, {2}, false, "\r\n"), "--- a/f\n+++ b/f\n@@ -1,2 +1,2 @@\n l1\r\n-l2\r\n+L2\r\n");
}

TEST(UnifiedDiff, QuotesPathsThatPatchWouldMisread) {
    const struct {
        const char *path, *shown;
    } cases[] = {
        {"d/f.cnames", "a/d/f.cnames"},
        {"my design/f", "a/my design/f\t"},
        {"tab\there", "\"a/tab\\there\""},
        {"q\"uote", "\"a/q\\\"uote\""},
        {"back\\slash", "\"a/back\\\\slash\""},
        {"bell\a", "\"a/bell\\007\""},
        {"caf\xC3\xA9", "a/caf\xC3\xA9"},
    };
    for (const auto &c : cases) EXPECT_EQ(cname::diffPathText("a/", c.path), c.shown) << c.path;
}

}  // namespace
