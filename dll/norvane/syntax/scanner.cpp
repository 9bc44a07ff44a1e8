#include "syntax/scanner.h"

#include <cstring>
#include <initializer_list>

namespace norvane {
namespace {

enum ByteClass : unsigned char { endOfText, punctuation, digit, otherNameByte };

struct ByteClasses {
    ByteClass of[256];

    constexpr ByteClasses() : of() {
        for (int c = 1; c < 256; ++c) of[c] = otherNameByte;
        of[0] = endOfText;
        for (unsigned char c : {':', '.', '@', '(', ')'}) of[c] = punctuation;
        for (int c = '0'; c <= '9'; ++c) of[c] = digit;
    }
};

constexpr ByteClasses byteClasses;

ByteClass classOf(const char *at) {
    return byteClasses.of[static_cast<unsigned char>(*at)];
}

int punctuationToken(char c) {
    switch (c) {
        case ':': return COLON;
        case '.': return DOT;
        case '@': return AT;
        case '(': return LPAREN;
        default: return RPAREN;
    }
}

void storeNumber(TokenValue &value, const char *digits, const char *end) {
    std::int64_t number = 0;
    bool tooLarge = false;
    for (const char *at = digits; at != end; ++at) {
        number = number * 10 + (*at - '0');
        if (number > INT32_MAX) {
            tooLarge = true;
            number = 0;  // the parser refuses the token; no value is used
            break;
        }
    }
    value.number = static_cast<std::int32_t>(number);
    value.numberTooLarge = tooLarge;
}

}  // namespace

bool isNameByte(char c) {
    return classOf(&c) >= digit;
}

void setScanText(Scanner &scanner, const char *text) {
    scanner.position = text;
}

int nextToken(Scanner &scanner) {
    const char *start = scanner.position;
    ByteClass first = classOf(start);
    if (first == endOfText) return END_OF_TEXT;
    if (first == punctuation) {
        scanner.position = start + 1;
        return punctuationToken(*start);
    }

    // Rules 7 to 9: the run of name bytes, a NUMBER when it is all digits.
    const char *end = start;
    bool allDigits = true;
    for (ByteClass c; (c = classOf(end)) >= digit; ++end) allDigits = allDigits && c == digit;

    // Rule 2: a backslash-quoted text wins when it reaches beyond the run,
    // which it does when it holds punctuation.
    if (*start == '\\') {
        const char *closing = std::strchr(start + 1, '\\');
        if (closing != nullptr && closing >= end) end = closing + 1;
    }

    scanner.position = end;
    TokenValue &value = scanner.tokenValue;
    if (allDigits) {
        storeNumber(value, start, end);
        return NUMBER;
    }
    value.text = start;
    value.length = static_cast<std::size_t>(end - start);
    return NAME;
}

}  // namespace norvane
