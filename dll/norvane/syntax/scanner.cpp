/*
 * Splits a NUL-terminated cname into tokens, one per call, reading the caller's text in place. A
 * 256-entry table sorts each byte into end, punctuation, digit or other name byte. Each
 * punctuation byte is a one-byte token. A run of digits and other name bytes is a name, or a
 * number when every byte is a digit. storeNumber turns a number's digits into an int32 and flags a
 * value above 2147483647 rather than wrapping it.
 */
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
        // Only these five bytes end a run; every other nonzero byte, the backslash included, is a
        // name byte.
        for (unsigned char c : {':', '.', '@', '(', ')'}) of[c] = punctuation;
        for (int c = '0'; c <= '9'; ++c) of[c] = digit;
    }
};

constexpr ByteClasses byteClasses;

ByteClass classOf(const char *at) {
    return byteClasses.of[static_cast<unsigned char>(*at)];
}

// Called only for the five punctuation bytes, so anything not matched above is ')'.
Token punctuationToken(char c) {
    switch (c) {
        case ':': return Token::colon;
        case '.': return Token::dot;
        case '@': return Token::at;
        case '(': return Token::leftParen;
        default: return Token::rightParen;
    }
}

// Leading zeros are skipped but the last digit is kept: "007" gives the text "7" and "000" gives
// "0".
void storeNumber(TokenValue &value, const char *digits, const char *end) {
    while (*digits == '0' && digits + 1 != end) ++digits;
    value.text = digits;
    value.length = static_cast<std::size_t>(end - digits);
    std::int64_t number = 0;
    bool tooLarge = false;
    for (const char *at = digits; at != end; ++at) {
        number = number * 10 + (*at - '0');
        // Tested after every digit, so number is at most 2147483647 before the next `*10 + 9` and
        // the int64 cannot overflow.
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

void setScanText(Scanner &scanner, const char *text) {
    scanner.position = text;
}

Token nextToken(Scanner &scanner) {
    const char *start = scanner.position;
    ByteClass first = classOf(start);
    if (first == endOfText) return Token::endOfText;
    if (first == punctuation) {
        scanner.position = start + 1;
        return punctuationToken(*start);
    }

    // Rules 7 to 9: the run of name bytes, a number when it is all digits.
    const char *end = start;
    bool allDigits = true;
    // The run stops at the first punctuation byte or the NUL.
    for (ByteClass c; (c = classOf(end)) >= digit; ++end) allDigits = allDigits && c == digit;

    // Rule 2: a backslash-quoted text wins when it reaches beyond the run,
    // which it does when it holds punctuation.
    if (*start == '\\') {
        // Example: in `\a:b\`, the run stops at ':' (offset 2) and the closing backslash sits at
        // offset 4, so the token becomes all five bytes. It is a name, because the leading
        // backslash is not a digit.
        const char *closing = std::strchr(start + 1, '\\');
        if (closing != nullptr && closing >= end) end = closing + 1;
    }

    scanner.position = end;
    TokenValue &value = scanner.tokenValue;
    if (allDigits) {
        storeNumber(value, start, end);
        return Token::number;
    }
    value.text = start;
    value.length = static_cast<std::size_t>(end - start);
    return Token::name;
}

}  // namespace norvane
