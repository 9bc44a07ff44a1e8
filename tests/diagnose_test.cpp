// Where and why a text stops being a cname, as the tool reports it, and
// that asking never changes which texts are cnames.
#include <gtest/gtest.h>

#include <string>

#include "norvane.h"
#include "syntax/parser.h"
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

TEST_P(Diagnosis, NamesTheFirstByteAndTheReason) {
    const DiagnosisCase &row = GetParam();
    norvane::SyntaxFailure failure;
    EXPECT_FALSE(norvane::diagnoseCname(row.text.c_str(), &failure));
    EXPECT_EQ(failure.offset + 1, row.column);
    EXPECT_EQ(std::string(failure.reason), row.reason);
    // The exported parse refuses the same text.
    EXPECT_EQ(dsStartParseCname(row.text.c_str(), 0), nullptr);
}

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

TEST(Diagnosis, AcceptsWhatTheParseAccepts) {
    for (const char *text : {"@work.top(sch)", "@work.top(sch):I1@cells.mid(sym):I2(3)", "@w.t(v):\\a:b\\(3)",
                             "@1.2(3):I(0002147483647)"}) {
        norvane::SyntaxFailure failure;
        EXPECT_TRUE(norvane::diagnoseCname(text, &failure)) << text;
        EXPECT_STREQ(failure.reason, "") << text;
        ParseState *state = dsStartParseCname(text, 0);
        EXPECT_NE(state, nullptr) << text;
        dsStopParseCname(state);
    }
}

}  // namespace
