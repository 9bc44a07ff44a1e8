// nvCheckCname: where and why a text stops being a cname, and that asking
// never changes which texts are cnames.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "norvane.h"
#include "test_support.h"

namespace {

using norvane_test::escaped;

struct DiagnosisCase {
    std::string text;
    std::size_t column;  // 1-based
    std::string reason;
};

void PrintTo(const DiagnosisCase &row, std::ostream *out) { *out << '"' << escaped(row.text) << '"'; }

class Diagnosis : public testing::TestWithParam<DiagnosisCase> {};

// Expects refusal to return 1 and fill both outputs. The call is then repeated with null outputs
// and size 0, and the exported parse must also refuse the same text.
TEST_P(Diagnosis, NamesTheFirstByteAndTheReason) {
    const DiagnosisCase &row = GetParam();
    // Starts at -7 so that a call which never writes the column fails the check instead of
    // matching by chance.
    int column = -7;
    char reason[NV_REASON_SIZE];
    EXPECT_EQ(nvCheckCname(row.text.c_str(), &column, reason, sizeof reason), 1);
    EXPECT_EQ(static_cast<std::size_t>(column), row.column);
    EXPECT_EQ(std::string(reason), row.reason);
    // Either output may be left out.
    EXPECT_EQ(nvCheckCname(row.text.c_str(), nullptr, nullptr, 0), 1);
    // The exported parse refuses the same text.
    EXPECT_EQ(dsStartParseCname(row.text.c_str(), 0), nullptr);
}

// Each row stops at a different grammar point. For example, "@work.top(sch):12" is 14 bytes up to
// ')', the colon is byte 15 and the digits start at 16, so the column is 16. The last row's 60
// nines come back shortened to 18 digits on each side of "...".
INSTANTIATE_TEST_SUITE_P(
    Refused, Diagnosis,
    testing::Values(
        DiagnosisCase{"", 1, "expected '@' at the start"},
        DiagnosisCase{"work.top(sch)", 1, "expected '@' at the start"},
        DiagnosisCase{":I1@a.b(c)", 1, "expected '@' at the start"},
        DiagnosisCase{"@", 2, "expected a library name after '@'"},
        DiagnosisCase{"@.top(sch)", 2, "expected a library name after '@'"},
        DiagnosisCase{"@work", 6, "expected '.' after the library"},
        DiagnosisCase{"@work(sch)", 6, "expected '.' after the library"},
        DiagnosisCase{"@work.", 7, "expected a cell name after '.'"},
        DiagnosisCase{"@work.top", 10, "expected '(' after the cell"},
        DiagnosisCase{"@work.top.x", 10, "expected '(' after the cell"},
        DiagnosisCase{"@work.top()", 11, "expected a view name after '('"},
        DiagnosisCase{"@work.top(sch", 14, "expected ')' after the view"},
        DiagnosisCase{"@work.top(sch):", 16, "expected an identifier after ':'"},
        DiagnosisCase{"@work.top(sch)::I1", 16, "expected an identifier after ':'"},
        DiagnosisCase{"@work.top(sch):12", 16, "an identifier cannot be a number"},
        DiagnosisCase{"@work.top(sch):I1()", 19, "expected an index number after '('"},
        DiagnosisCase{"@work.top(sch):I1(x)", 19, "expected an index number after '('"},
        DiagnosisCase{"@work.top(sch):I1(3", 20, "expected ')' after the index"},
        DiagnosisCase{"@work.top(sch):I1(3)(4)", 21, "expected ':' or the end of the cname"},
        DiagnosisCase{"@work.top(sch):I1.x", 18, "expected ':' or the end of the cname"},
        DiagnosisCase{"@work.top(sch)x", 15, "expected ':' or the end of the cname"},
        DiagnosisCase{"@work.top(sch):I1@a.b", 22, "expected '(' after the cell"},
        // A quoted name ends at its closing backslash; what follows it at
        // once is another name.
        DiagnosisCase{"@w.t(v):\\a.b\\c", 14, "a name cannot follow a name"},
        DiagnosisCase{"@w.t(v):\\a:b\\7", 14, "a name cannot follow a name"},
        // A new library "\\x" opens a quote that a later backslash closes.
        DiagnosisCase{"@\\x.B(c)\\y", 10, "expected '.' after the library"},
        // Numbers: the column is where the digits start, the reason names them.
        DiagnosisCase{"@work.top(sch):I1(2147483648)", 19, "number 2147483648 is too large"},
        DiagnosisCase{"@2147483648.top(sch)", 2, "number 2147483648 is too large"},
        DiagnosisCase{"@w.t(99999999999999999999)", 6, "number 99999999999999999999 is too large"},
        DiagnosisCase{"@w.t(v):I(" + std::string(60, '9') + ")", 11,
                      "number 999999999999999999...999999999999999999 is too large"}));

// On acceptance the call returns 0, sets the column to 0 and empties the reason. The parse must
// give a state for each text, and the last text shows that leading zeros do not count towards the
// 2147483647 limit.
TEST(Diagnosis, AcceptsWhatTheParseAccepts) {
    for (const char *text : {"@work.top(sch)", "@work.top(sch):I1@cells.mid(sym):I2(3)", "@w.t(v):\\a:b\\(3)",
                             "@1.2(3):I(0002147483647)"}) {
        int column = -7;
        // The reason is prefilled so the check proves that acceptance writes an empty string
        // rather than leaving the buffer alone.
        char reason[NV_REASON_SIZE] = "unchanged";
        EXPECT_EQ(nvCheckCname(text, &column, reason, sizeof reason), 0) << text;
        EXPECT_EQ(column, 0) << text;
        EXPECT_STREQ(reason, "") << text;
        ParseState *state = dsStartParseCname(text, 0);
        EXPECT_NE(state, nullptr) << text;
        dsStopParseCname(state);
    }
}

// Only the given size counts, not the array's eight bytes: with size 7 the reason keeps six bytes
// and a NUL, and byte 7 must still hold '#'.
TEST(Diagnosis, ReasonIsCutLikeSnprintfAndNullTextIsRefused) {
    const char *text = "@work.top(sch):I1(2147483648)";
    char reason[8];
    std::memset(reason, '#', sizeof reason);
    int column = 0;
    EXPECT_EQ(nvCheckCname(text, &column, reason, 7), 1);
    EXPECT_STREQ(reason, "number");  // six bytes and the NUL
    EXPECT_EQ(reason[7], '#');
    EXPECT_EQ(column, 19);

    reason[0] = '#';
    // A size of 0 must leave even the first byte of the reason untouched, while the refusal is
    // still reported.
    EXPECT_EQ(nvCheckCname(text, &column, reason, 0), 1);
    EXPECT_EQ(reason[0], '#');

    // A null text returns -1, unlike refusal's 1, and the column keeps its old value 42.
    column = 42;
    EXPECT_EQ(nvCheckCname(nullptr, &column, reason, sizeof reason), -1);
    EXPECT_EQ(column, 42);
}

}  // namespace
