// The grammar and the parse entry: which texts are cnames, what they leave
// in a state, and in which order the level operations fill it.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <regex>
#include <string>
#include <vector>

#include "norvane.h"
#include "state/parse_state.h"
#include "syntax/parser.h"
#include "syntax/scanner.h"
#include "test_support.h"

using namespace std::string_literals;

namespace {

using norvane_test::bound;
using norvane_test::escaped;
using norvane_test::expectLevels;
using norvane_test::Level;
using norvane_test::SplitMix64;
using norvane_test::step;
using norvane_test::top;

// A level that beginLevel appended and nothing filled.
const Level begun{nullptr, nullptr, nullptr, nullptr, -1, false};

// Parses into a fresh state and releases it again, whatever happened.
struct Parsed {
    ParseState *state = norvane::createState(false);
    norvane::ParseResult result;
    explicit Parsed(const std::string &text) : result(norvane::parseCname(text.c_str(), state)) {}
    ~Parsed() { norvane::releaseState(state); }
    Parsed(const Parsed &) = delete;
    Parsed &operator=(const Parsed &) = delete;
};

// ---- accepted texts ----

struct AcceptedCase {
    std::string text;
    std::vector<Level> levels;
};

void PrintTo(const AcceptedCase &row, std::ostream *out) { *out << '"' << escaped(row.text) << '"'; }

class AcceptedText : public testing::TestWithParam<AcceptedCase> {};

TEST_P(AcceptedText, LeavesTheLevels) {
    const AcceptedCase &row = GetParam();
    ParseState *state = dsStartParseCname(row.text.c_str(), 0);
    ASSERT_NE(state, nullptr);
    EXPECT_EQ(state->resolveThroughHost, 0);
    expectLevels(*state, row.levels);
    dsStopParseCname(state);

    Parsed parsed(row.text);
    EXPECT_EQ(parsed.result, norvane::parseAccepted);
}

INSTANTIATE_TEST_SUITE_P(
    Rows, AcceptedText,
    testing::Values(
        AcceptedCase{"@lib.cell(view)", {top("lib", "cell", "view")}},
        AcceptedCase{"@lib.top(sch):I1(3)@lib.adder(sch)",
                     {top("lib", "top", "sch"), bound("I1", 3, "lib", "adder", "sch")}},
        AcceptedCase{"@lib.top(sch):I1:I2(4)", {top("lib", "top", "sch"), step("I1"), step("I2", 4)}},
        AcceptedCase{"@lib.top(sch):I1(2)", {top("lib", "top", "sch"), step("I1", 2)}},
        AcceptedCase{"@work.top(sch):I1@cells.mid(sym):I2(3)",
                     {top("work", "top", "sch"), bound("I1", -1, "cells", "mid", "sym"), step("I2", 3)}},
        AcceptedCase{"@l.c(v):a@m.d(w)", {top("l", "c", "v"), bound("a", -1, "m", "d", "w")}},
        AcceptedCase{"@l.c(v):a(1):b@x.y(z)", {top("l", "c", "v"), step("a", 1), bound("b", -1, "x", "y", "z")}},
        AcceptedCase{"@l.c(v):a(1)@m.d(w):b:e(2)@x.y(z)",
                     {top("l", "c", "v"), bound("a", 1, "m", "d", "w"), step("b"), bound("e", 2, "x", "y", "z")}},
        AcceptedCase{"@l.c(v):a@l.c(v):a@l.c(v)",
                     {top("l", "c", "v"), bound("a", -1, "l", "c", "v"), bound("a", -1, "l", "c", "v")}},
        // Numbers as words are stored as their decimal text.
        AcceptedCase{"@1.2(3)", {top("1", "2", "3")}},
        AcceptedCase{"@007.x(y)", {top("7", "x", "y")}},
        AcceptedCase{"@0.00(000)", {top("0", "0", "0")}},
        AcceptedCase{"@l.c(v):a(007)", {top("l", "c", "v"), step("a", 7)}},
        AcceptedCase{"@l.c(v):a(0)", {top("l", "c", "v"), step("a", 0)}},
        AcceptedCase{"@l.c(v):1a", {top("l", "c", "v"), step("1a")}},
        // The signed 32-bit limit; leading zeros do not count towards it.
        AcceptedCase{"@l.c(v):a(2147483647)", {top("l", "c", "v"), step("a", 2147483647)}},
        AcceptedCase{"@2147483647.2147483647(2147483647)", {top("2147483647", "2147483647", "2147483647")}},
        AcceptedCase{"@0000000000012.c(v):a(0000000000012)", {top("12", "c", "v"), step("a", 12)}},
        AcceptedCase{"@l.c(v):a@00000000002147483647.d(w)",
                     {top("l", "c", "v"), bound("a", -1, "2147483647", "d", "w")}},
        // Quoted names keep their backslashes and may hold punctuation.
        AcceptedCase{"@\\my.lib\\.c(v)", {top("\\my.lib\\", "c", "v")}},
        AcceptedCase{"@l.c(v):\\x.y\\(2)", {top("l", "c", "v"), step("\\x.y\\", 2)}},
        AcceptedCase{"@\\:\\.\\(\\(\\)\\)", {top("\\:\\", "\\(\\", "\\)\\")}},
        // White space and other bytes belong to the names.
        AcceptedCase{"@ l . c ( v )", {top(" l ", " c ", " v ")}},
        AcceptedCase{"@l.c(v):a (1)", {top("l", "c", "v"), step("a ", 1)}},
        AcceptedCase{"@l\t1.c\x80(v\xFF):a\nb", {top("l\t1", "c\x80", "v\xFF"), step("a\nb")}},
        AcceptedCase{"@l.c(v):-1", {top("l", "c", "v"), step("-1")}},
        // The text ends at its first NUL.
        AcceptedCase{"@l.c(v)\0:a(1"s, {top("l", "c", "v")}},
        AcceptedCase{"@l.c(v):a\0(1)"s, {top("l", "c", "v"), step("a")}}));

// ---- refused texts ----

class RefusedText : public testing::TestWithParam<std::string> {};

TEST_P(RefusedText, GivesNoState) {
    const std::string &text = GetParam();
    SCOPED_TRACE("text \"" + escaped(text) + "\"");
    EXPECT_EQ(dsStartParseCname(text.c_str(), 0), nullptr);
    EXPECT_EQ(dsStartParseCname(text.c_str(), 1), nullptr);
    Parsed parsed(text);
    EXPECT_EQ(parsed.result, norvane::parseSyntaxError);
}

INSTANTIATE_TEST_SUITE_P(
    Rows, RefusedText,
    testing::Values(
        "", "lib.cell(view)", "@l.c(v):12", "@l.c(v):007", "@l.c(v):a(b)", "@l.c(v):a(-1)", "@l.c(v):a()",
        "@l.c(v):a(1", "@l.c(v):a(1)(2)", "@l.c(v):a@m.d(w)(1)", "@l.c(v):a@l.c", "@l.c(v):", "@l.c(v)::a",
        "@l.c(v):@l.c(v)", "@l.c()", "@.c(v)", "@l.c(v)@l.c(v)", "@l.c(v)x", "@l.c(v) ",
        // Incomplete or malformed bindings.
        "@", "@l", "@l.", "@l.c", "@l.c(", "@l.c(v", "@l(v)", "@l.c.d(v)", "@l.c(v)(w)", "@l.c(v).", "@@l.c(v)",
        "@l..c(v)", "@l.c((v))", " @l.c(v)", ":a", "@l.c(v):a@m.d(w)@x.y(z)", "@l.c(v):a(1)@m.d(w):",
        "@l.c(v)(1)", "@l.c(v):a:", "@l.c(v):a@", "@l.c(v):a@m", "@l.c(v):a@m.d(", "@l.c(v):a@m.d(w",
        // Indices that are not a bare number.
        "@l.c(v):a(1 )", "@l.c(v):a( 1)", "@l.c(v):a(+1)", "@l.c(v):a(1.5)", "@l.c(v):a(\\1\\)",
        // Numbers beyond 2147483647, as index and as library, cell or view.
        "@l.c(v):a(2147483648)", "@l.c(v):a(99999999999)", "@l.c(v):a(00000000002147483648)",
        "@2147483648.c(v)", "@99999999999.c(v)", "@l.2147483648(v)", "@l.99999999999(v)", "@l.c(2147483648)",
        "@l.c(99999999999)", "@l.c(v):a@m.2147483648(w)",
        // Text that is only complete past an embedded NUL.
        "@l.c(v):a(1\0)"s, "@l.c(v\0)"s, "\0@l.c(v)"s));

TEST(ParseEntry, NullTextGivesAnEmptyStateWithTheFlag) {
    const struct {
        int flag;
        std::uint8_t stored;
    } rows[] = {{0, 0}, {1, 1}, {2, 1}, {-1, 1}, {INT_MIN, 1}};
    for (const auto &row : rows) {
        SCOPED_TRACE("flag " + std::to_string(row.flag));
        ParseState *state = dsStartParseCname(nullptr, row.flag);
        ASSERT_NE(state, nullptr);
        EXPECT_EQ(state->resolveThroughHost, row.stored);
        expectLevels(*state, {});
        EXPECT_EQ(dsCnameDepth(state), -1);
        dsStopParseCname(state);

        state = dsStartParseCname("@l.c(v)", row.flag);
        ASSERT_NE(state, nullptr);
        EXPECT_EQ(state->resolveThroughHost, row.stored);
        dsStopParseCname(state);
    }
}

TEST(ParseEntry, StopOfARefusedParseIsHarmless) {
    ParseState *state = dsStartParseCname("@l.c(v):a(1", 0);
    EXPECT_EQ(state, nullptr);
    dsStopParseCname(state);
}

// The state holds copies: the text may change or go once the parse is over.
TEST(ParseEntry, StateKeepsNoPartOfTheText) {
    std::string text = "@lib.cell(view):inst(4)@l2.c2(v2):leaf";
    ParseState *state = dsStartParseCname(text.c_str(), 0);
    ASSERT_NE(state, nullptr);
    text.assign(text.size(), 'X');
    text = "something else entirely";
    expectLevels(*state, {top("lib", "cell", "view"), bound("inst", 4, "l2", "c2", "v2"), step("leaf")});
    dsStopParseCname(state);
}

// Names have no length limit: 10,000 bytes arrive whole in every field.
TEST(ParseEntry, TenThousandCharacterNamesAreStoredWhole) {
    auto longName = [](char first) {
        std::string text;
        for (int i = 0; i < 10000; ++i) text += static_cast<char>(first + i % 20);
        return text;
    };
    const std::string lib = longName('a'), cell = longName('A'), view = longName('f');
    const std::string ident = longName('b'), quoted = "\\" + std::string(4999, 'q') + ".():@" +
                                                      std::string(4994, 'r') + "\\";
    ASSERT_EQ(quoted.size(), 10000u);
    const std::string text =
        "@" + lib + "." + cell + "(" + view + "):" + ident + "(5)@" + cell + "." + lib + "(" + view + "):" + quoted;

    ParseState *state = dsStartParseCname(text.c_str(), 0);
    ASSERT_NE(state, nullptr);
    expectLevels(*state, {top(lib.c_str(), cell.c_str(), view.c_str()),
                          bound(ident.c_str(), 5, cell.c_str(), lib.c_str(), view.c_str()), step(quoted.c_str())});
    dsStopParseCname(state);
}

// ---- the order of the level operations ----

// A parse that stops leaves exactly the operations made up to the token
// where it stopped: each made as soon as its token was read.
struct PartialCase {
    std::string text;
    norvane::ParseResult result;
    std::vector<Level> levels;
};

void PrintTo(const PartialCase &row, std::ostream *out) { *out << '"' << escaped(row.text) << '"'; }

class PartialParse : public testing::TestWithParam<PartialCase> {};

TEST_P(PartialParse, LeavesTheOperationsMadeSoFar) {
    const PartialCase &row = GetParam();
    Parsed parsed(row.text);
    EXPECT_EQ(parsed.result, row.result);
    expectLevels(*parsed.state, row.levels);
}

const norvane::ParseResult refused = norvane::parseSyntaxError;
const norvane::ParseResult accepted = norvane::parseAccepted;
const Level l0 = top("l", "c", "v");
const Level l1 = bound("a", 1, "m", "d", "w");

INSTANTIATE_TEST_SUITE_P(
    Cut, PartialParse,
    testing::Values(
        // Cut short at every kind of point of
        // @l.c(v):a(1)@m.d(w):b:e(2)@x.y(z)
        PartialCase{"", refused, {begun}},
        PartialCase{"@", refused, {begun}},
        PartialCase{"@l", refused, {{"l", nullptr, nullptr, nullptr, -1, false}}},
        PartialCase{"@l.", refused, {{"l", nullptr, nullptr, nullptr, -1, false}}},
        PartialCase{"@l.c", refused, {{"l", "c", nullptr, nullptr, -1, true}}},
        PartialCase{"@l.c(", refused, {{"l", "c", nullptr, nullptr, -1, true}}},
        PartialCase{"@l.c(v", refused, {l0}},
        PartialCase{"@l.c(v)", accepted, {l0}},
        PartialCase{"@l.c(v):", refused, {l0, begun}},
        PartialCase{"@l.c(v):a", accepted, {l0, step("a")}},
        PartialCase{"@l.c(v):a(", refused, {l0, step("a")}},
        PartialCase{"@l.c(v):a(1", refused, {l0, step("a", 1)}},
        PartialCase{"@l.c(v):a(1)", accepted, {l0, step("a", 1)}},
        PartialCase{"@l.c(v):a(1)@", refused, {l0, step("a", 1)}},
        PartialCase{"@l.c(v):a(1)@m", refused, {l0, {"m", nullptr, nullptr, "a", 1, false}}},
        PartialCase{"@l.c(v):a(1)@m.d", refused, {l0, {"m", "d", nullptr, "a", 1, true}}},
        PartialCase{"@l.c(v):a(1)@m.d(w", refused, {l0, l1}},
        PartialCase{"@l.c(v):a(1)@m.d(w)", accepted, {l0, l1}},
        PartialCase{"@l.c(v):a(1)@m.d(w):b:", refused, {l0, l1, step("b"), begun}},
        PartialCase{"@l.c(v):a(1)@m.d(w):b:e(2)@x.y", refused,
                    {l0, l1, step("b"), {"x", "y", nullptr, "e", 2, true}}},
        PartialCase{"@l.c(v):a(1)@m.d(w):b:e(2)@x.y(z", refused,
                    {l0, l1, step("b"), bound("e", 2, "x", "y", "z")}},
        PartialCase{"@l.c(v):a(1)@m.d(w):b:e(2)@x.y(z)", accepted,
                    {l0, l1, step("b"), bound("e", 2, "x", "y", "z")}},
        PartialCase{"@l.c(v):a@m.d", refused, {l0, {"m", "d", nullptr, "a", -1, true}}},
        // A token cut in two is read as the part that is there.
        PartialCase{"@lib.cel", refused, {{"lib", "cel", nullptr, nullptr, -1, true}}},
        // Broken at various points: the operations before the first token
        // that cannot go on stay made, none after it is.
        PartialCase{"@l.c(v):a(x)@m.d(w)", refused, {l0, step("a")}},
        PartialCase{"@l.c(v):a(99999999999)@m.d(w)", refused, {l0, step("a")}},
        PartialCase{"@l.99999999999(v):a", refused, {{"l", nullptr, nullptr, nullptr, -1, false}}},
        PartialCase{"@l.c(2147483648):a", refused, {{"l", "c", nullptr, nullptr, -1, true}}},
        PartialCase{"@l.c(v):a(1)@m.(w):b", refused, {l0, {"m", nullptr, nullptr, "a", 1, false}}},
        PartialCase{"@l.c(v):a(1)@m.d(w):7:e", refused, {l0, l1, begun}},
        PartialCase{"@l.c(v):a(1)@m.d(w)(2):b", refused, {l0, l1}},
        PartialCase{"@l.c(v):a(1)@m.d(w)@x.y(z)", refused, {l0, l1}},
        PartialCase{"@l.c(v)x:a", refused, {l0}},
        PartialCase{"@l.c(v):a(1)@m.d(w):b:e(2)@x.y(z):", refused,
                    {l0, l1, step("b"), bound("e", 2, "x", "y", "z"), begun}},
        PartialCase{"@l.c(v):a(1)@m.d(w):b:e(2)@x.y(z) ", refused,
                    {l0, l1, step("b"), bound("e", 2, "x", "y", "z")}}));

// Over every cut of a text with bindings on several levels: one level per
// colon read plus the top one, and acceptance exactly where a cname ends.
TEST(PartialParse, EveryCutOfACname) {
    const std::string text = "@l.c(v):a(1)@m.d(w):b:e(2)@x.y(z)";
    const std::vector<std::string> complete = {
        "@l.c(v)", "@l.c(v):a", "@l.c(v):a(1)", "@l.c(v):a(1)@m.d(w)", "@l.c(v):a(1)@m.d(w):b",
        "@l.c(v):a(1)@m.d(w):b:e", "@l.c(v):a(1)@m.d(w):b:e(2)", text};
    for (std::size_t length = 0; length <= text.size(); ++length) {
        const std::string cut = text.substr(0, length);
        SCOPED_TRACE("cut \"" + cut + "\"");
        Parsed parsed(cut);
        bool isComplete = std::find(complete.begin(), complete.end(), cut) != complete.end();
        EXPECT_EQ(parsed.result, isComplete ? norvane::parseAccepted : norvane::parseSyntaxError);
        EXPECT_EQ(parsed.state->depth, std::count(cut.begin(), cut.end(), ':'));
    }
}

// ---- acceptance against the grammar written as a regular expression ----

// The grammar over token letters: A AT, D DOT, L LPAREN, R RPAREN, C COLON,
// N NAME, U a NUMBER up to 2147483647, B a larger one.
const char *const grammar = "A[NU]D[NU]L[NU]R(CN(LUR)?(A[NU]D[NU]L[NU]R)?)*";

std::string tokenLetters(const std::string &text) {
    norvane::Scanner scanner;
    norvane::setScanText(scanner, text.c_str());
    std::string letters;
    for (norvane::Token token; (token = norvane::nextToken(scanner)) != norvane::Token::endOfText;) {
        switch (token) {
            case norvane::Token::at: letters += 'A'; break;
            case norvane::Token::dot: letters += 'D'; break;
            case norvane::Token::leftParen: letters += 'L'; break;
            case norvane::Token::rightParen: letters += 'R'; break;
            case norvane::Token::colon: letters += 'C'; break;
            case norvane::Token::name: letters += 'N'; break;
            case norvane::Token::number: letters += scanner.tokenValue.numberTooLarge ? 'B' : 'U'; break;
            default: letters += '?'; break;
        }
    }
    return letters;
}

template <std::size_t n>
const char *pick(SplitMix64 &rng, const char *const (&choices)[n]) {
    return choices[rng.below(n)];
}

// A cname put together from pieces; half of them then broken in one to
// three places by dropping, doubling or replacing a piece or putting one in.
std::string nearCname(SplitMix64 &rng) {
    static const char *const words[] = {"n", "ab", "a b", " ", "7", "007", "2147483647", "2147483648",
                                        "99999999999", "\\x.y\\", "-1"};
    static const char *const indices[] = {"3", "0", "007", "2147483647", "2147483648", "x", "-1", ""};
    static const char *const any[] = {"@", ".", "(", ")", ":", "n", "7", "99999999999", "\\(\\", "@l.c(v)",
                                      ":i", "(3)", ""};
    std::vector<std::string> pieces;
    auto binding = [&] {
        for (const char *piece : {"@", pick(rng, words), ".", pick(rng, words), "(", pick(rng, words), ")"})
            pieces.push_back(piece);
    };
    binding();
    for (std::uint32_t levels = rng.below(4); levels > 0; --levels) {
        pieces.push_back(":");
        pieces.push_back(pick(rng, words));
        if (rng.below(2) == 0) {
            pieces.push_back("(");
            pieces.push_back(pick(rng, indices));
            pieces.push_back(")");
        }
        if (rng.below(2) == 0) binding();
    }
    for (std::uint32_t breaks = rng.below(2) == 0 ? 0 : 1 + rng.below(3); breaks > 0; --breaks) {
        std::size_t at = rng.below(static_cast<std::uint32_t>(pieces.size()));
        switch (rng.below(4)) {
            case 0: pieces.erase(pieces.begin() + static_cast<std::ptrdiff_t>(at)); break;
            case 1: pieces.insert(pieces.begin() + static_cast<std::ptrdiff_t>(at), pieces[at]); break;
            case 2: pieces[at] = pick(rng, any); break;
            default: pieces.insert(pieces.begin() + static_cast<std::ptrdiff_t>(at), pick(rng, any)); break;
        }
    }
    std::string text;
    for (const std::string &piece : pieces) text += piece;
    return text;
}

// Over generated near-cnames: a text parses exactly when its tokens spell
// the grammar, and a parsed text has one level per colon besides the top.
TEST(GrammarOracle, AcceptsExactlyTheTokenSequencesOfTheGrammar) {
    const std::uint64_t seed = 0x636E616D65ull;
    const std::regex cname(grammar);
    SplitMix64 rng{seed};
    int failures = 0, acceptedCount = 0;
    for (int index = 0; index < 20000 && failures < 5; ++index) {
        const std::string text = nearCname(rng);
        const std::string letters = tokenLetters(text);
        const bool valid = std::regex_match(letters, cname);
        Parsed parsed(text);
        const bool parsedWhole = parsed.result == norvane::parseAccepted;
        acceptedCount += parsedWhole;
        const auto colons = std::count(letters.begin(), letters.end(), 'C');
        if (parsedWhole == valid && (!valid || parsed.state->depth == colons)) continue;
        ++failures;
        ADD_FAILURE() << "seed " << seed << ", text " << index << ": \"" << escaped(text) << "\"\ntokens "
                      << letters << ", parse result " << parsed.result << ", depth " << parsed.state->depth;
    }
    // The generator must reach both sides for the comparison to mean much.
    EXPECT_GT(acceptedCount, 1000);
    EXPECT_LT(acceptedCount, 19000);
}

}  // namespace
