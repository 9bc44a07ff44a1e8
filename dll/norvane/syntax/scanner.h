// The cname scanner: splits cname text into the tokens of the grammar.
//
// Rules, earliest first; the longest match wins, and among rules matching
// the same longest prefix the earliest:
//   1 ":" colon        2 \\[^\\]*\\ name   3 "@" at    4 "." dot
//   5 "(" leftParen    6 ")" rightParen    7 [0-9]+ number
//   8 [^():.@0-9][^():.@]* name            9 [^():.@]+ name
// (the bracketed classes never include NUL, which ends the text).
#ifndef NORVANE_SYNTAX_SCANNER_H
#define NORVANE_SYNTAX_SCANNER_H

#include <cstddef>
#include <cstdint>

namespace norvane {

enum class Token : unsigned char { endOfText, colon, dot, at, leftParen, rightParen, number, name };

// The value of the last name or number token: a slice of the scanned text,
// so it has no length limit and is copied only by the level operation that
// stores it. A number's slice starts after its leading zeros but keeps its
// last digit, which makes it the decimal text of its value.
struct TokenValue {
    const char *text = nullptr;
    std::size_t length = 0;
    std::int32_t number = 0;     // number: the decimal value of the digits
    bool numberTooLarge = false; // number: the value exceeds 2147483647
};

// The scanner reads the caller's text in place: the text must stay
// unchanged while the scanner is in use, which holds for the single call
// that parses it.
struct Scanner {
    const char *position = nullptr;
    TokenValue tokenValue;
};

// Starts scanning `text`, a NUL-terminated string.
void setScanText(Scanner &scanner, const char *text);

// The next token, endOfText at the end of the text and at every call after
// it. Sets tokenValue for name and number and leaves it alone for the other
// tokens.
Token nextToken(Scanner &scanner);

}  // namespace norvane

#endif
