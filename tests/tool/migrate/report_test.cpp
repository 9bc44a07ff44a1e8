// The report: its document, texts that are not UTF-8, and which table row
// changed how many cnames.
#include <gtest/gtest.h>

#include "json/json_text.h"
#include "norvane.h"
#include "migrate/report.h"
#include "support.h"

namespace {

using namespace migrate_test;

TEST(JsonText, IsAStringForUtf8AndBase64BytesOtherwise) {
    const struct {
        std::string text, json;
    } cases[] = {
        {"mid", "\"mid\""},
        {"", "\"\""},
        {"a\"b\\c", "\"a\\\"b\\\\c\""},
        {std::string("t\tn\nc\x01", 6), "\"t\\tn\\nc\\u0001\""},
        {"caf\xC3\xA9", "\"caf\xC3\xA9\""},
        {"\xF0\x9F\x98\x80", "\"\xF0\x9F\x98\x80\""},
        {"caf\xE9", "{\"bytes\":\"Y2Fm6Q==\"}"},    // Latin-1
        {"\xC0\xAF", "{\"bytes\":\"wK8=\"}"},       // overlong
        {"\xED\xA0\x80", "{\"bytes\":\"7aCA\"}"},   // a surrogate
        {"\xF4\x90\x80\x80", "{\"bytes\":\"9JCAgA==\"}"},  // above U+10FFFF
        {"\xE2\x82", "{\"bytes\":\"4oI=\"}"},       // cut short
    };
    for (const auto &c : cases) {
        std::string out;
        cname::appendJsonText(out, c.text.data(), c.text.size());
        EXPECT_EQ(out, c.json);
    }
}

TEST(Report, ListsFilesAndRowsWithTotals) {
    std::vector<cname::FileCounts> files(2);
    files[0].path = "d/a.cnames";
    files[0].lines = 10;
    files[0].changed = 3;
    files[0].invalid = 1;
    files[0].written = true;
    files[1].path = "d/\xFF.cnames";
    files[1].lines = 5;
    std::vector<cname::RowUse> rows = {{1, "mid", 3}, {4, "uart", 0}};
    EXPECT_EQ(cname::reportJson(files, rows, nullptr, true),
              "{\"files\":[\n"
              "{\"path\":\"d/a.cnames\",\"lines\":10,\"changed\":3,\"invalid\":1,\"written\":true},\n"
              "{\"path\":{\"bytes\":\"ZC//LmNuYW1lcw==\"},\"lines\":5,\"changed\":0,\"invalid\":0,\"written\":false}],\n"
              "\"rows\":[\n"
              "{\"line\":1,\"cell\":\"mid\",\"used\":3},\n"
              "{\"line\":4,\"cell\":\"uart\",\"used\":0}],\n"
              "\"lines\":15,\"changed\":3,\"invalid\":1,\"committed\":true}\n");
    EXPECT_EQ(cname::reportJson({}, {}, nullptr, false),
              "{\"files\":[],\n\"rows\":[],\n\"lines\":0,\"changed\":0,\"invalid\":0,\"committed\":false}\n");
}

TEST(RowUsage, CountsEachCnameOnceForEveryRowThatRenamedALevel) {
    registerFixtureTable();
    // Cells of their own, so that the table above is not disturbed: "dupe"
    // is listed twice and only its later row is in force.
    dsRegisterCell("dupe", "l1", "dupe", "v1");
    dsRegisterCell("dupe", "l2", "dupe", "v2");
    cname::RowUsage usage;
    usage.addRow(1, "mid", "mid");
    usage.addRow(2, "uart", "uart2");
    usage.addRow(3, "uart2", "uart2");
    usage.addRow(4, "nand2", "nand2x1");
    usage.addRow(7, "dupe", "dupe");
    usage.addRow(9, "dupe", "dupe");

    const struct {
        const char *cname;
        bool lastLevel;
        bool applied;
    } lines[] = {
        {"@work.top(sch):I1@cells.mid(sym):I2@cells.mid(sym):I3", true, true},  // mid twice: counted once
        {"@work.top(sch):I1@cells.uart(sch):U", true, true},
        {"@work.top(sch):I1@cells.other(sym):I2", true, false},
        {"@work.top(sch):I1@x.dupe(v):I2@x.nand2(s)", true, true},   // the last level's binding counts...
        {"@work.top(sch):I1@x.other(v):I2@x.nand2(s)", false, false},  // ...unless it is left out
        {"not a cname @cells.mid(sym)", true, false},
        {"@MID.Mid(sym):I1", true, false},  // case counts
    };
    for (const auto &line : lines) EXPECT_EQ(usage.countCname(line.cname, line.lastLevel), line.applied) << line.cname;

    std::vector<cname::RowUse> rows = usage.rows();
    ASSERT_EQ(rows.size(), 6u);
    const long long used[] = {1, 1, 0, 1, 0, 1};
    for (std::size_t i = 0; i < rows.size(); ++i) EXPECT_EQ(rows[i].used, used[i]) << "row " << rows[i].line;

    // Counts from another process add up.
    usage.addCounts({1, 0, 0, 0, 0, 2});
    EXPECT_EQ(usage.rows()[0].used, 2);
    EXPECT_EQ(usage.rows()[5].used, 3);
}

}  // namespace
