// The cname scanner: splits cname text into the tokens of the grammar.
//
// Rules, earliest first; the longest match wins, and among rules matching
// the same longest prefix the earliest:
//   1 ":" COLON   2 \\[^\\]*\\ NAME   3 "@" AT   4 "." DOT   5 "(" LPAREN
//   6 ")" RPAREN  7 [0-9]+ NUMBER    8 [^():.@0-9][^():.@]* NAME
//   9 [^():.@]+ NAME
// (the bracketed classes never include NUL, which ends the text).
#ifndef NORVANE_SYNTAX_SCANNER_H
#define NORVANE_SYNTAX_SCANNER_H

#include <cstddef>
#include <cstdint>

namespace norvane {

enum Token : int {
    END_OF_TEXT = 0,
    COLON = 258,
    DOT = 259,
    AT = 260,
    LPAREN = 261,
    RPAREN = 262,
    // 263 is no token.
    NUMBER = 264,
    NAME = 265,
};

// The value of the last NAME or NUMBER. A name is a slice of the scanned
// text: it has no length limit and is copied only by the level operation
// that stores it.
struct TokenValue {
    const char *text = nullptr;  // NAME: the matched bytes
    std::size_t length = 0;
    std::int32_t number = 0;     // NUMBER: the decimal value of the digits
    bool numberTooLarge = false; // NUMBER: the value exceeds 2147483647
};

// The scanner reads the caller's text in place: the text must stay
// unchanged while the scanner is in use, which holds for the single call
// that parses it.
struct Scanner {
    const char *position = nullptr;
    TokenValue tokenValue;
};

// Whether a byte can stand in a name: any byte but NUL and ( ) . : @.
bool isNameByte(char c);

// Starts scanning `text`, a NUL-terminated string.
void setScanText(Scanner &scanner, const char *text);

// The next token, 0 at the end of the text and at every call after it. Sets
// tokenValue for NAME and NUMBER and leaves it alone for the other tokens.
int nextToken(Scanner &scanner);

}  // namespace norvane

#endif
