// JSON texts that keep every byte, and build: cname text from the levels
// that parse --json writes.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "json/build_cname.h"
#include "json/json_text.h"
#include "json/levels_json.h"
#include "norvane.h"
#include "test_support.h"

namespace {

using nlohmann::json;
using norvane_test::escaped;
using norvane_test::StatePtr;

// The bytes a JSON text value stands for: a string, or {"bytes": base64}.
std::string bytesOf(const json &value) {
    if (value.is_string()) return value.get<std::string>();
    EXPECT_TRUE(value.is_object() && value.size() == 1 && value.contains("bytes")) << value.dump();
    std::string bytes;
    EXPECT_TRUE(cname::base64Decode(value.at("bytes").get<std::string>(), bytes));
    return bytes;
}

// appendJsonText's value after a prefix, closed into an object; checks that
// the whole is valid UTF-8 on one line, then parses it.
json jsonValueOf(const std::string &text) {
    // The value is wrapped in an object so the result is a whole JSON document that json::parse
    // accepts. The "{\"k\":" prefix also checks that appendJsonText appends to the string rather
    // than replacing it.
    std::string out = "{\"k\":";
    cname::appendJsonText(out, text.data(), text.size());
    out += '}';
    // Requiring no byte below 0x20 and no DEL means no raw line feed, carriage return or tab, so
    // the written value stays on one line. Both this check and the UTF-8 check cover the whole
    // object, not just the value.
    EXPECT_TRUE(cname::isValidUtf8(out.data(), out.size())) << escaped(out);
    for (unsigned char c : out) EXPECT_TRUE(c >= 0x20 && c != 0x7F) << escaped(out);
    // json::parse throws on text that is not JSON; gtest then reports the exception as a failure
    // of the test.
    return json::parse(out).at("k");
}

// ---- UTF-8 ----

struct Utf8Case {
    // Used as the gtest name of the case, through the name generator of the suite and PrintTo, so
    // it must hold only letters, digits and underscores.
    const char *name;
    std::string bytes;
    // The expected answer of isValidUtf8, and so also whether the writer gives a plain string
    // (true) or a {"bytes": base64} object (false).
    bool valid;
};

// Makes gtest print only the case name, not the raw bytes of the struct, in its messages.
void PrintTo(const Utf8Case &c, std::ostream *os) { *os << c.name; }

class Utf8Validity : public testing::TestWithParam<Utf8Case> {};

// Each case checks the validator, the form the writer picks and that the bytes come back
// unchanged; these must all agree for every row.
TEST_P(Utf8Validity, DecidesTheFormOfTheJsonText) {
    const Utf8Case &c = GetParam();
    EXPECT_EQ(cname::isValidUtf8(c.bytes.data(), c.bytes.size()), c.valid);
    // The writer makes the same decision, and either form gives the bytes back.
    json value = jsonValueOf(c.bytes);
    EXPECT_EQ(value.is_string(), c.valid) << value.dump();
    // Both sides go through escaped so that a mismatch in a non-printable byte shows up readably
    // in the failure message.
    EXPECT_EQ(escaped(bytesOf(value)), escaped(c.bytes));
}

// Valid rows sit at the edges of each range (smallest and largest of a length, around the
// surrogates). Each is paired with an invalid row just past that edge: overlong forms, surrogates,
// values above the last code point, truncation and a wrong continuation byte. nul_inside builds
// its string with an explicit length of 3, since a C string would end at the NUL; a NUL counts as
// valid UTF-8.
INSTANTIATE_TEST_SUITE_P(
    Table, Utf8Validity,
    testing::Values(Utf8Case{"empty", "", true}, Utf8Case{"ascii", "abc", true},
                    Utf8Case{"nul_inside", std::string("a\0b", 3), true},
                    Utf8Case{"two_byte", "\xC3\xA9", true}, Utf8Case{"three_byte", "\xE2\x82\xAC", true},
                    Utf8Case{"four_byte", "\xF0\x9F\x98\x80", true}, Utf8Case{"last_code_point", "\xF4\x8F\xBF\xBF", true},
                    Utf8Case{"below_surrogates", "\xED\x9F\xBF", true}, Utf8Case{"above_surrogates", "\xEE\x80\x80", true},
                    Utf8Case{"U_FFFF", "\xEF\xBF\xBF", true}, Utf8Case{"smallest_three_byte", "\xE0\xA0\x80", true},
                    Utf8Case{"smallest_four_byte", "\xF0\x90\x80\x80", true},
                    Utf8Case{"overlong_nul", "\xC0\x80", false}, Utf8Case{"overlong_two_byte", "\xC1\xBF", false},
                    Utf8Case{"overlong_three_byte", "\xE0\x9F\xBF", false},
                    Utf8Case{"overlong_four_byte", "\xF0\x8F\xBF\xBF", false},
                    Utf8Case{"first_surrogate", "\xED\xA0\x80", false}, Utf8Case{"last_surrogate", "\xED\xBF\xBF", false},
                    Utf8Case{"above_last_code_point", "\xF4\x90\x80\x80", false},
                    Utf8Case{"lead_F5", "\xF5\x80\x80\x80", false}, Utf8Case{"byte_FF", "\xFF", false},
                    Utf8Case{"lone_continuation", "\x80", false}, Utf8Case{"truncated_two_byte", "a\xC3", false},
                    Utf8Case{"truncated_three_byte", "\xE2\x82", false},
                    Utf8Case{"truncated_four_byte", "\xF0\x9F\x98", false},
                    Utf8Case{"ascii_in_place_of_continuation", "\xC3(", false},
                    Utf8Case{"bad_third_byte", "\xE2\x82(", false}, Utf8Case{"latin1_name", "caf\xE9", false}),
    [](const testing::TestParamInfo<Utf8Case> &param) { return std::string(param.param.name); });

// ---- base64 ----

TEST(Base64, EncodesTheStandardForm) {
    // Encoding lengths 0 to 6 cover no padding, one "=" and two "=". The last pair makes the
    // output hold "+" and "/", the two non-alphanumeric letters of the standard alphabet.
    const std::pair<std::string, std::string> vectors[] = {{"", ""},         {"f", "Zg=="},         {"fo", "Zm8="},
                                                           {"foo", "Zm9v"},   {"foob", "Zm9vYg=="},  {"fooba", "Zm9vYmE="},
                                                           {"foobar", "Zm9vYmFy"}, {"\xFB\xFF", "+/8="}};
    // Each pair is checked both ways: the exact encoded text, and decoding that text back to the
    // original bytes.
    for (const auto &[bytes, text] : vectors) {
        EXPECT_EQ(cname::base64Encode(bytes.data(), bytes.size()), text);
        std::string decoded;
        EXPECT_TRUE(cname::base64Decode(text, decoded)) << text;
        EXPECT_EQ(escaped(decoded), escaped(bytes)) << text;
    }
}

// Every length from 0 to 256 is taken from the start and from the end of a string of all 256 byte
// values, giving 514 round trips. These cover every remainder modulo 3, so every padding form, and
// every byte value in every position of a group of three.
TEST(Base64, EveryByteAndEveryRemainderRoundTrips) {
    std::string all;
    for (int c = 0; c < 256; ++c) all += static_cast<char>(c);
    for (std::size_t length = 0; length <= all.size(); ++length) {
        // At length 256 both starts give the same slice; at length 0 both give the empty string.
        for (std::size_t from : {std::size_t{0}, all.size() - length}) {
            std::string bytes = all.substr(from, length);
            std::string decoded;
            // ASSERT stops the test at the first broken length, so one fault does not flood the
            // output with hundreds of failures.
            ASSERT_TRUE(cname::base64Decode(cname::base64Encode(bytes.data(), bytes.size()), decoded)) << length;
            ASSERT_EQ(escaped(decoded), escaped(bytes));
        }
    }
}

TEST(Base64, RefusesAllButStandardPaddedText) {
    // The decoder must refuse missing or extra padding, padding before the end, and stray bytes
    // after a complete group. It must also refuse the "-" and "_" letters, whitespace and
    // non-ASCII bytes. "Zh==" and "Zm9=" have the right length and padding, but their last letter
    // sets bits that no byte uses (h is 100001, leaving 0001 after the first byte), so they are
    // not the one standard encoding.
    for (const char *text : {"Zg=", "Zg", "Z", "Zm9vY", "Z===", "====", "Zh==", "Zm9=", "Zg==Zg==", "=Zg=", "Z=g=",
                             "Zm-_", "Zm9v\n", " Zm9v", "Zm 9", "Zm9v====", "Zg\xC3\xA9"}) {
        std::string bytes;
        EXPECT_FALSE(cname::base64Decode(text, bytes)) << escaped(text);
    }
}

// ---- the JSON text writer ----

TEST(JsonText, EscapesQuotesBackslashesAndControlBytes) {
    const std::pair<std::string, std::string> cases[] = {
        {"plain name", "\"plain name\""},
        {"a\"b\\c", "\"a\\\"b\\\\c\""},
        {"\b\f\n\r\t", "\"\\b\\f\\n\\r\\t\""},
        {std::string("\x01\x1F\x7F\0", 4), "\"\\u0001\\u001f\\u007f\\u0000\""},
        {"\xC3\xA9t\xC3\xA9", "\"\xC3\xA9t\xC3\xA9\""},
        {"\\gen[0].u\\", "\"\\\\gen[0].u\\\\\""},
        {"caf\xE9", "{\"bytes\":\"Y2Fm6Q==\"}"},
        {"a\"\n\xFF", "{\"bytes\":\"YSIK/w==\"}"},
    };
    for (const auto &[text, expected] : cases) {
        // The prefix checks that appendJsonText adds to what the string already holds and writes
        // nothing before it.
        std::string out = "prefix,";
        cname::appendJsonText(out, text.data(), text.size());
        EXPECT_EQ(out, "prefix," + expected) << escaped(text);
    }
}

TEST(JsonText, EveryByteReadsBackAloneAndInsideANameAndAfterEscapes) {
    // Byte 0 is left out here; the nul_inside row of the UTF-8 table covers it. Bytes 0x80 to 0xFF
    // alone are invalid UTF-8, so they exercise the base64 form.
    for (int c = 1; c < 256; ++c) {
        std::string byte(1, static_cast<char>(c));
        // Three contexts: the byte alone; inside a name like those parse writes; and after bytes
        // the writer escapes, next to a valid two-byte sequence, and twice in a row. For 0xC3 the
        // third text is therefore valid UTF-8 at one position and broken at the other, which must
        // still pick the base64 form.
        for (const std::string &text : {byte, "I" + byte + "1", "a\"\\\n" + byte + "\xC3\xA9" + byte + byte}) {
            json value = jsonValueOf(text);
            EXPECT_EQ(escaped(bytesOf(value)), escaped(text)) << "byte " << c;
            // The form the writer picks must match the validator for every text, not only for the
            // bytes that are clearly valid or invalid.
            EXPECT_EQ(value.is_string(), cname::isValidUtf8(text.data(), text.size())) << "byte " << c;
        }
    }
    // All 255 non-zero bytes in one value mix bytes that need escapes with invalid ones, so the
    // whole value must go through base64 and still come back byte for byte.
    std::string all;
    for (int c = 1; c < 256; ++c) all += static_cast<char>(c);
    EXPECT_EQ(escaped(bytesOf(jsonValueOf(all))), escaped(all));
}

// ---- build ----

// What parse --json writes for a cname, by the writer parse uses. Without
// the optional keys when minimal.
std::string parseJson(const std::string &cnameText, bool minimal = false) {
    // The second argument of dsStartParseCname is 0 here and everywhere in this file. A null state
    // means the library refused the text.
    StatePtr state(dsStartParseCname(cnameText.c_str(), 0));
    EXPECT_NE(state, nullptr) << escaped(cnameText);
    // Returning "" for a refused text makes the later build fail as JSON that is not valid, at
    // column 1, instead of crashing on a null state.
    if (state == nullptr) return "";
    std::string out;
    cname::appendLevelsJson(out, state.get(), cnameText.data(), cnameText.size(),
                            minimal ? cname::LevelsJsonForm::levelsOnly : cname::LevelsJsonForm::full);
    return out;
}

// Collects every output of one buildCnameLine call; quoted is copied from the counts, so it holds
// the names that this line needed quoted.
struct Built {
    bool ok;
    std::string cname;
    std::string error;
    std::size_t column;
    std::size_t quoted;
};

Built build(const std::string &line) {
    // Sentinel values: the tests expect an empty cname and error, or a column of 0, afterwards.
    // This proves that buildCnameLine overwrites each output on every path instead of leaving what
    // the caller passed in.
    Built built{false, "unset", "unset", 99, 0};
    // A fresh BuildCounts per call keeps quoted to this line alone; the counts accumulate across
    // calls when reused, as CountsEveryNameQuotedAcrossLines shows.
    cname::BuildCounts counts;
    built.ok = cname::buildCnameLine(line.data(), line.size(), built.cname, built.error, built.column, counts);
    built.quoted = counts.namesQuoted;
    return built;
}

// Parse, write as parse --json does, build: the same text, with nothing
// quoted.
void expectRoundTrip(const std::string &cnameText, const std::string &canonical) {
    // Both the full and the minimal form of the parse output must build to the same canonical
    // text.
    for (bool minimal : {false, true}) {
        std::string line = parseJson(cnameText, minimal);
        Built built = build(line);
        EXPECT_TRUE(built.ok) << built.error << "\n" << escaped(line);
        EXPECT_EQ(escaped(built.cname), escaped(canonical)) << escaped(line);
        EXPECT_EQ(built.error, "");
        // Names that come from a parse already hold any backslashes they were written with; the
        // library reads them back that way, as the quoting tests show. So the builder writes them
        // as they stand and needs no quote of its own.
        EXPECT_EQ(built.quoted, 0u);
    }
}

TEST(BuildRoundTrip, EveryLineOfTheBundledDesign) {
    // Binary mode keeps every byte, including a carriage return before a line feed; getline splits
    // at line feeds only.
    std::ifstream file(NORVANE_EXAMPLES_DIR "/design.cnames", std::ios::binary);
    ASSERT_TRUE(file) << NORVANE_EXAMPLES_DIR;
    std::string line;
    int lines = 0;
    while (std::getline(file, line)) {
        expectRoundTrip(line, line);
        ++lines;
    }
    // Guards against an empty or unreadable file passing without testing anything.
    EXPECT_GT(lines, 0);
}

TEST(BuildRoundTrip, NumbersComeBackWithoutLeadingZerosAndTheLastBindingStays) {
    // Digit-only libraries, cells and indexes lose their leading zeros ("007" to "7", "0010" to
    // "10", "(00)" to "(0)"), while "0x" is not all digits and stays. The binding on the last
    // level, "@000.c(w)", is kept as "@0.c(w)".
    expectRoundTrip("@007.0x(00):a(007)@l.0010(v):b(0)@000.c(w)", "@7.0x(0):a(7)@l.10(v):b(0)@0.c(w)");
    expectRoundTrip("@work.top(sch)", "@work.top(sch)");
    expectRoundTrip("@w.t(v):I1@l.c(x)", "@w.t(v):I1@l.c(x)");
    // 2147483647 is the largest index that fits a 32-bit signed integer; the next value up is
    // refused in the error table.
    expectRoundTrip("@w.t(v):a:b:c(2147483647)", "@w.t(v):a:b:c(2147483647)");
}

TEST(BuildRoundTrip, NamesHoldingEveryByte) {
    // The five bytes that separate parts of a cname; a name holding any of them is written between
    // backslashes.
    const std::string punctuation = "@.:()";
    for (int c = 1; c < 256; ++c) {
        std::string b(1, static_cast<char>(c));
        // The byte alone where a name allows it, and inside names; quoted
        // where it is punctuation, as the grammar needs.
        auto name = [&](const std::string &plain) {
            // A name with a punctuation byte is wrapped whole in backslashes, as the parse input
            // must be for the grammar to read it.
            return punctuation.find(b) != std::string::npos ? "\\" + plain + "\\" : plain;
        };
        // A backslash that begins a name begins a quote: such a name is
        // written quoted whole.
        auto first = [&](const std::string &rest) { return c == '\\' ? "\\" + rest + "\\" : name(b + rest); };
        bool digit = c >= '0' && c <= '9';
        // Digits and the backslash are not used as a name of one byte here; they get an "n" in
        // front. alone stands both as a library after "@" and as an identifier after ":".
        std::string alone = digit || c == '\\' ? "n" + b : name(b);
        std::string text = "@" + name("l" + b) + "." + first("c") + "(" + name("v" + b + "w") + "):" +
                           name("I" + b + "1") + "(3)@" + alone + "." + name("c" + b) + "(" + first("v") +
                           "):" + alone + "@" + name("x" + b + b) + "." + first(b + "y") + "(" + name("z" + b) + ")";
        // The trace attaches the byte and the full text to every failure raised inside
        // expectRoundTrip, which itself has no way to know them.
        SCOPED_TRACE("byte " + std::to_string(c) + ": " + escaped(text));
        // Every byte but the line feed must round trip exactly, carriage return included, because
        // here the cname always ends with ")" and never with that byte.
        if (c != '\n') {
            expectRoundTrip(text, text);
            continue;
        }
        // The output is one cname a line: a line feed in a name would split it.
        Built built = build(parseJson(text));
        // The builder reports the first name that holds a line feed, which is the level 0 library
        // "l\n". It shows the byte as \x0A so the message itself stays on one line.
        EXPECT_FALSE(built.ok);
        EXPECT_EQ(built.cname, "");
        EXPECT_EQ(built.error, "level 0: the library \"l\\x0A\" holds a line feed, which would split the output line");
    }
}

TEST(Build, WritesEveryBindingAndNoneWhereNoneIsGiven) {
    // Row 1: no index key means no index. Row 2: -1 and null both mean no index, and "bound":
    // false with null binding parts is accepted, even at level 0. Row 3: indexes 0 and the 32-bit
    // maximum. Row 4: carriage returns inside names pass when none ends the cname. Row 5: unknown
    // top-level keys such as "cname" and "other" are ignored, the {"bytes"} form gives "l\xC3" and
    // "I\t1", a digit cell "12" stays unquoted, and null "bound" and "level" are accepted.
    const std::pair<const char *, const char *> cases[] = {
        {R"({"levels":[{"library":"w","cell":"t","view":"v"},{"identifier":"I1","index":3,"library":"l","cell":"c","view":"x"}]})",
         "@w.t(v):I1(3)@l.c(x)"},
        {R"({"levels":[{"library":"w","cell":"t","view":"v","identifier":null,"index":-1},{"identifier":"I1","index":-1},{"identifier":"I2","index":null,"library":null,"cell":null,"view":null,"bound":false}]})",
         "@w.t(v):I1:I2"},
        {R"({"levels":[{"library":"w","cell":"t","view":"v"},{"identifier":"I","index":0},{"identifier":"J","index":2147483647}]})",
         "@w.t(v):I(0):J(2147483647)"},
        {R"({"levels":[{"library":"w\r","cell":"t","view":"v\r"},{"identifier":"a\r","index":1},{"identifier":"b\r","library":"l","cell":"c","view":"x\r"}]})",
         "@w\r.t(v\r):a\r(1):b\r@l.c(x\r)"},
        {R"({"cname":"ignored","levels":[{"library":{"bytes":"bMM="},"cell":"12","view":"v"},{"identifier":{"bytes":"SQkx"},"bound":null,"level":null}],"other":1})",
         "@l\xC3.12(v):I\t1"},
    };
    for (const auto &[line, expected] : cases) {
        Built built = build(line);
        EXPECT_TRUE(built.ok) << built.error << "\n" << line;
        EXPECT_EQ(escaped(built.cname), escaped(expected)) << line;
        // None of these names holds punctuation or another pattern that needs backslashes, so
        // nothing is quoted.
        EXPECT_EQ(built.quoted, 0u) << line;
    }
}

// ---- quoting ----

struct QuoteCase {
    std::string label;
    const char *field;  // where the name stands: identifier, library, cell or view
    std::string name;
    std::string written;  // the name as the cname writes it
};

void PrintTo(const QuoteCase &c, std::ostream *os) { *os << c.label; }

class BuildQuoting : public testing::TestWithParam<QuoteCase> {};

TEST_P(BuildQuoting, WritesANameAsItStandsOrBetweenBackslashes) {
    const QuoteCase &c = GetParam();
    // The top level, a bound level 1 "I1" and level 2 "I2" with index 4. The name under test
    // replaces level 2's identifier or one part of level 1's binding, so each case changes exactly
    // one name.
    json levels = json::array({{{"library", "w"}, {"cell", "t"}, {"view", "v"}},
                               {{"identifier", "I1"}, {"library", "l"}, {"cell", "c"}, {"view", "x"}},
                               {{"identifier", "I2"}, {"index", 4}}});
    std::string field = c.field;
    json value = c.name;
    // A name that is not valid UTF-8 is given as {"bytes": base64}, the form the writer uses for
    // such names.
    if (!cname::isValidUtf8(c.name.data(), c.name.size()))
        value = json{{"bytes", cname::base64Encode(c.name.data(), c.name.size())}};
    // Identifiers go to level 2, so the index 4 after them checks that the quoting does not
    // swallow the index. Library, cell and view go to level 1's binding.
    levels[field == "identifier" ? 2 : 1][field] = value;
    Built built = build(json{{"levels", levels}}.dump());
    ASSERT_TRUE(built.ok) << built.error;
    // A quote is counted exactly when the written form differs from the name; names already
    // between backslashes, or written as they stand, count zero.
    EXPECT_EQ(built.quoted, c.written == c.name ? 0u : 1u);

    // The library reads the text back with the written form in its place.
    StatePtr state(dsStartParseCname(built.cname.c_str(), 0));
    ASSERT_NE(state, nullptr) << escaped(built.cname);
    // A depth of 2 matches the three built levels, counted from 0 at the top: the identifier is
    // read at level 2 and the binding at level 1.
    ASSERT_EQ(dsCnameDepth(state.get()), 2);
    const char *read = field == "identifier" ? dsCnameIdent(state.get(), 2)
                       : field == "library"  ? dsCnameLib(state.get(), 1)
                       : field == "cell"     ? dsCnameCell(state.get(), 1)
                                             : dsCnameView(state.get(), 1);
    ASSERT_NE(read, nullptr);
    // The library hands back the name as written, backslashes included, which is why expected
    // values hold the quoted form.
    EXPECT_EQ(escaped(read), escaped(c.written));
    // The neighbouring index and identifier read back unchanged, so the quoted name did not merge
    // with the parts around it.
    EXPECT_EQ(dsCnameIndex(state.get(), 2), 4);
    EXPECT_STREQ(dsCnameIdent(state.get(), 1), "I1");
}

std::vector<QuoteCase> quoteCases() {
    // Identifiers made only of digits are quoted, while a library "12" or "0" is not. A space,
    // "-1", an inner or lone backslash and bytes that are not UTF-8 are written as they stand.
    // Names already between backslashes are kept unchanged.
    std::vector<QuoteCase> cases = {
        {"bus_member", "identifier", "gen[0].u", "\\gen[0].u\\"},
        {"digits_identifier", "identifier", "12", "\\12\\"},
        {"leading_zeros_identifier", "identifier", "007", "\\007\\"},
        {"identifier_with_index_text", "identifier", "a(3)", "\\a(3)\\"},
        {"identifier_with_binding_text", "identifier", "a@l.c(v)", "\\a@l.c(v)\\"},
        {"identifier_with_level_text", "identifier", "a:b", "\\a:b\\"},
        {"space", "identifier", "a b", "a b"},
        {"minus_one", "identifier", "-1", "-1"},
        {"quoted_already", "identifier", "\\arbiter\\", "\\arbiter\\"},
        {"quoted_punctuation", "identifier", "\\a:b\\", "\\a:b\\"},
        {"inner_backslash", "identifier", "a\\b", "a\\b"},
        {"lone_backslash", "identifier", "\\", "\\"},
        {"not_utf8", "identifier", "\xFF\xFE", "\xFF\xFE"},
        {"dotted_library", "library", "my.lib", "\\my.lib\\"},
        {"number_library", "library", "12", "12"},
        {"zero_library", "library", "0", "0"},
        {"colon_cell", "cell", "a:b", "\\a:b\\"},
        {"at_view", "view", "x@y", "\\x@y\\"},
        {"parenthesis_view", "view", "sch)", "\\sch)\\"},
    };
    // Every punctuation byte in every place.
    const std::pair<char, const char *> punctuation[] = {
        {'@', "at"}, {'.', "dot"}, {':', "colon"}, {'(', "open"}, {')', "close"}};
    // Adds 4 places times 5 punctuation bytes, which is 20 generated cases: each "n<c>m" must come
    // out as "\\n<c>m\\".
    for (const char *field : {"identifier", "library", "cell", "view"})
        for (const auto &[c, word] : punctuation)
            cases.push_back({std::string(field) + "_" + word, field, std::string("n") + c + "m", std::string("\\n") + c + "m\\"});
    return cases;
}

INSTANTIATE_TEST_SUITE_P(Table, BuildQuoting, testing::ValuesIn(quoteCases()),
                         [](const testing::TestParamInfo<QuoteCase> &param) { return param.param.label; });

TEST(BuildQuoting, CountsEveryNameQuotedAcrossLines) {
    // One BuildCounts is shared by all three lines, so namesQuoted adds up across calls.
    cname::BuildCounts counts;
    std::string cnameText, error;
    const std::string lines[] = {
        R"({"levels":[{"library":"a.b","cell":"c:d","view":"v"},{"identifier":"1"}]})",
        R"({"levels":[{"library":"w","cell":"t","view":"v"},{"identifier":""}]})",  // refused: counts nothing
        R"({"levels":[{"library":"w","cell":"t","view":"v"},{"identifier":"x.y"}]})",
    };
    // The first line quotes three names ("a.b", "c:d" and "1"), the refused one quotes none and
    // the last one quotes "x.y", so 3 + 0 + 1 = 4. This overload of buildCnameLine takes no column
    // argument.
    const char *expected[] = {"@\\a.b\\.\\c:d\\(v):\\1\\", "", "@w.t(v):\\x.y\\"};
    for (std::size_t k = 0; k < 3; ++k) {
        // Only the second line, with its empty identifier, is refused. Its cnameText must come
        // back empty even though the same string held the first line's cname before.
        EXPECT_EQ(cname::buildCnameLine(lines[k].data(), lines[k].size(), cnameText, error, counts), k != 1);
        EXPECT_EQ(cnameText, expected[k]);
    }
    EXPECT_EQ(counts.namesQuoted, 4u);
}

// ---- refused lines ----

struct ErrorCase {
    const char *name;
    std::string line;
    // Compared whole and through escaped, so a change to any character of the message fails the
    // case.
    std::string error;  // the whole message
};

void PrintTo(const ErrorCase &c, std::ostream *os) { *os << c.name; }

class BuildErrors : public testing::TestWithParam<ErrorCase> {};

// Every refusal here is a schema fault in valid JSON, so besides the message it must leave no
// cname, no quote counted and a column of 0.
TEST_P(BuildErrors, RefusesTheLineWithItsReasonAndNoOutput) {
    const ErrorCase &c = GetParam();
    Built built = build(c.line);
    EXPECT_FALSE(built.ok);
    EXPECT_EQ(built.cname, "");
    EXPECT_EQ(escaped(built.error), escaped(c.error));
    EXPECT_EQ(built.quoted, 0u);
    EXPECT_EQ(built.column, 0u);  // a schema fault is not at one byte
}

// Level 0 of every line below but where a case is about level 0.
#define TOP R"({"library":"w","cell":"t","view":"v"})"

// Messages give the level in "levels" and show control bytes as \xNN. Digit-only names with
// leading zeros are refused because they would read back shorter. A backslash inside a name that
// also holds punctuation cannot be quoted either way. A carriage return is refused only at the
// very end of the cname. Unknown keys are refused inside a level, though not at the top. no_levels
// uses the R"j( delimiter because its text holds ')"', which would end a plain raw string.
INSTANTIATE_TEST_SUITE_P(
    Table, BuildErrors,
    testing::Values(
        ErrorCase{"empty_identifier", R"({"levels":[)" TOP R"(,{"identifier":"a"},{"identifier":""}]})",
                  R"(level 2: the identifier "" cannot be written in a cname)"},
        ErrorCase{"empty_cell", R"({"levels":[{"library":"w","cell":"","view":"v"}]})",
                  R"(level 0: the cell "" cannot be written in a cname)"},
        ErrorCase{"leading_zeros", R"({"levels":[)" TOP R"(,{"identifier":"a","library":"007","cell":"c","view":"v"}]})",
                  R"(level 1: the library "007" reads back as "7" and cannot be written in a cname)"},
        ErrorCase{"leading_zero_view", R"({"levels":[{"library":"w","cell":"t","view":"00"}]})",
                  R"(level 0: the view "00" reads back as "0" and cannot be written in a cname)"},
        ErrorCase{"backslash_and_punctuation", R"({"levels":[)" TOP R"(,{"identifier":"$memrd$\\mem$file.v:125$3061"}]})",
                  R"(level 1: the identifier "$memrd$\mem$file.v:125$3061" cannot be written in a cname, as it stands or between backslashes)"},
        ErrorCase{"leading_backslash_and_punctuation", R"({"levels":[{"library":"\\x.y","cell":"t","view":"v"}]})",
                  R"(level 0: the library "\x.y" cannot be written in a cname, as it stands or between backslashes)"},
        ErrorCase{"trailing_backslash_and_punctuation", R"({"levels":[{"library":"w","cell":"t","view":"a.b\\"}]})",
                  R"(level 0: the view "a.b\" cannot be written in a cname, as it stands or between backslashes)"},
        ErrorCase{"quote_closed_further_on", R"({"levels":[)" TOP R"(,{"identifier":"\\x"},{"identifier":"y\\z"}]})",
                  R"(level 1: the identifier "\x" begins a quote that a later backslash closes, so "@w.t(v):\x:y\z" does not read back)"},
        ErrorCase{"negative_index", R"({"levels":[)" TOP R"(,{"identifier":"a","index":-5}]})",
                  "level 1: the index -5 cannot be written in a cname"},
        ErrorCase{"index_too_large", R"({"levels":[)" TOP R"(,{"identifier":"a","index":2147483648}]})",
                  "level 1: the index 2147483648 does not fit a 32-bit integer"},
        ErrorCase{"index_too_small", R"({"levels":[)" TOP R"(,{"identifier":"a","index":-2147483649}]})",
                  "level 1: the index -2147483649 does not fit a 32-bit integer"},
        ErrorCase{"index_fraction", R"({"levels":[)" TOP R"(,{"identifier":"a","index":1.0}]})",
                  "level 1: the index is not an integer or null"},
        ErrorCase{"index_text", R"({"levels":[)" TOP R"(,{"identifier":"a","index":"3"}]})",
                  "level 1: the index is not an integer or null"},
        ErrorCase{"top_without_view", R"({"levels":[{"library":"w","cell":"t"}]})",
                  "level 0: the top design needs library, cell and view; the view is missing"},
        ErrorCase{"top_without_binding", R"({"levels":[{"identifier":null,"library":null}]})",
                  "level 0: the top design needs library, cell and view; the library, cell and view are missing"},
        ErrorCase{"top_with_identifier", R"({"levels":[{"library":"w","cell":"t","view":"v","identifier":"I"}]})",
                  R"(level 0: the top design has no identifier, but "I" is given)"},
        ErrorCase{"top_with_index", R"({"levels":[{"library":"w","cell":"t","view":"v","index":2}]})",
                  "level 0: the top design has no index, but 2 is given"},
        ErrorCase{"partial_binding", R"({"levels":[)" TOP R"(,{"identifier":"a","library":"l","view":"x"}]})",
                  "level 1: a binding needs library, cell and view together; only the library and view are given"},
        ErrorCase{"cell_alone", R"({"levels":[)" TOP R"(,{"identifier":"a","cell":"c"}]})",
                  "level 1: a binding needs library, cell and view together; only the cell is given"},
        ErrorCase{"no_identifier", R"({"levels":[)" TOP R"(,{"index":1}]})", "level 1: the identifier is missing"},
        ErrorCase{"bad_base64", R"({"levels":[)" TOP R"(,{"identifier":{"bytes":"Zg="}}]})",
                  "level 1: the identifier holds \"bytes\" that are not standard padded base64"},
        ErrorCase{"bytes_not_text", R"({"levels":[)" TOP R"(,{"identifier":{"bytes":12}}]})",
                  "level 1: the identifier holds \"bytes\" that are not a string"},
        ErrorCase{"bytes_with_more_keys", R"({"levels":[)" TOP R"(,{"identifier":{"bytes":"YQ==","x":1}}]})",
                  "level 1: the identifier is not a string, {\"bytes\": base64} or null"},
        ErrorCase{"identifier_number", R"({"levels":[)" TOP R"(,{"identifier":5}]})",
                  "level 1: the identifier is not a string, {\"bytes\": base64} or null"},
        ErrorCase{"library_array", R"({"levels":[{"library":["w"],"cell":"t","view":"v"}]})",
                  "level 0: the library is not a string, {\"bytes\": base64} or null"},
        ErrorCase{"nul_byte", R"({"levels":[)" TOP R"(,{"identifier":"a\u0000b"}]})",
                  R"(level 1: the identifier "a\x00b" holds a NUL byte, which no cname can)"},
        ErrorCase{"line_feed", R"({"levels":[)" TOP R"(,{"identifier":"a","library":"l","cell":"c\nd","view":"x"}]})",
                  R"(level 1: the cell "c\x0Ad" holds a line feed, which would split the output line)"},
        ErrorCase{"carriage_return_at_the_end", R"({"levels":[)" TOP R"(,{"identifier":"a\r"},{"identifier":"b\r"}]})",
                  R"(level 2: the identifier "b\x0D" ends the cname in a carriage return, which a reader of lines takes for part of the line ending)"},
        ErrorCase{"unknown_key", R"({"levels":[{"lib":"w","cell":"t","view":"v"}]})", R"(level 0: unknown key "lib")"},
        ErrorCase{"level_out_of_place", R"({"levels":[)" TOP R"(,{"level":2,"identifier":"a"}]})",
                  R"(level 1: "level" is 2, not its place 1 in "levels")"},
        ErrorCase{"bound_without_binding", R"({"levels":[)" TOP R"(,{"identifier":"a","bound":true}]})",
                  R"(level 1: "bound" is true, but library, cell and view are not given)"},
        ErrorCase{"unbound_with_binding", R"({"levels":[)" TOP R"(,{"identifier":"a","library":"l","cell":"c","view":"x","bound":false}]})",
                  R"(level 1: "bound" is false, but library, cell and view are given)"},
        ErrorCase{"bound_text", R"({"levels":[)" TOP R"(,{"identifier":"a","bound":"yes"}]})",
                  R"(level 1: "bound" is not true, false or null)"},
        ErrorCase{"level_not_object", R"({"levels":[)" TOP R"(,"a"]})", "level 1: is not a JSON object"},
        ErrorCase{"no_levels", R"j({"cname":"@w.t(v)"})j", "the line has no \"levels\" array"},
        ErrorCase{"invalid_line_record", R"({"cname":"x","error":"expected '@' at the start","column":1})",
                  "the line has no \"levels\" array"},
        ErrorCase{"levels_object", R"({"levels":{}})", "the line has no \"levels\" array"},
        ErrorCase{"levels_empty", R"({"levels":[]})", "\"levels\" is empty: level 0 is missing"},
        ErrorCase{"array_line", R"([1,2])", "the line is not a JSON object"}),
    [](const testing::TestParamInfo<ErrorCase> &param) { return std::string(param.param.name); });

TEST(BuildErrors, TextThatIsNotJsonGivesTheColumnWhereItStops) {
    // Columns count from 1: in {"levels":x} the x is the 11th byte, the " x" after a complete
    // object puts the x at 15, an empty line stops at 1, the raw 0xFF is the 24th byte and a raw
    // control byte 0x01 is the 11th.
    const std::pair<std::string, std::size_t> cases[] = {
        {R"({"levels":x})", 11},
        {R"({"levels":[]} x)", 15},
        {"", 1},
        {"{\"levels\":[{\"library\":\"\xFF\"", 24},
        {"{\"levels\":\x01}", 11},
    };
    for (const auto &[line, column] : cases) {
        Built built = build(line);
        EXPECT_FALSE(built.ok) << escaped(line);
        EXPECT_EQ(built.cname, "");
        // rfind with position 0 can only match at the start, so this checks that the message
        // begins with "not valid JSON: ".
        EXPECT_EQ(built.error.rfind("not valid JSON: ", 0), 0u) << built.error;
        EXPECT_EQ(built.column, column) << escaped(line) << ": " << built.error;
        // The reason is one line of UTF-8, whatever bytes the line held.
        EXPECT_TRUE(cname::isValidUtf8(built.error.data(), built.error.size())) << escaped(built.error);
        // Invalid bytes from the line (0xFF, 0x01) must not reach the message raw, or it would
        // break the one-line, UTF-8 output.
        for (unsigned char c : built.error) EXPECT_GE(c, 0x20) << escaped(built.error);
    }
}

TEST(BuildErrors, ALineAfterARefusedOneBuildsAsUsual) {
    // Nothing of a refused line (its quoting, its partial text) stays behind.
    Built refused = build(R"({"levels":[)" TOP R"(,{"identifier":"a.b"},{"identifier":"c","index":-7}]})");
    // The refusal comes at level 2, after level 1's "a.b" would already have needed a quote and
    // part of the text was built.
    EXPECT_FALSE(refused.ok);
    EXPECT_EQ(refused.error, "level 2: the index -7 cannot be written in a cname");
    // build gives each call fresh outputs and counts, so anything left over here could only come
    // from the builder between calls.
    Built next = build(R"({"levels":[)" TOP R"(,{"identifier":"a"}]})");
    EXPECT_TRUE(next.ok) << next.error;
    EXPECT_EQ(next.cname, "@w.t(v):a");
}

}  // namespace
