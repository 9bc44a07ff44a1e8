/*
 * Escapes bytes for messages and labels, both ways through appendHexByte, and checks whether a
 * name opens a backslash quote.
 */
#include "io/escape.h"

#include "json/json_text.h"

namespace cname {

void appendHexByte(std::string &out, unsigned char byte, HexCase letters) {
    const char *digits = letters == HexCase::lower ? "0123456789abcdef" : "0123456789ABCDEF";
    // High nibble first: byte 0x1b gives digits[1] then digits[11], so "1b".
    out += digits[byte >> 4];
    out += digits[byte & 15];
}

std::string oneLineText(const std::string &text) {
    std::string result;
    for (char c : text) {
        auto byte = static_cast<unsigned char>(c);
        if (c == '\n') {
            result += "\\n";
        } else if (c == '\r') {
            result += "\\r";
        } else if (byte < 0x20 || byte == 0x7f) {
            result += "\\x";
            appendHexByte(result, byte);
        } else {
            result += c;
        }
    }
    return result;
}

std::string printableText(const std::string &text) {
    bool utf8 = isValidUtf8(text.data(), text.size());
    std::string out;
    for (unsigned char c : text) {
        // UTF-8 validity is judged once for the whole text, so one bad sequence turns every byte
        // from 0x80 up into \xNN, the well-formed ones included.
        if (c < 0x20 || c == 0x7F || (c >= 0x80 && !utf8)) {
            out += "\\x";
            appendHexByte(out, c, HexCase::upper);
        } else {
            out += static_cast<char>(c);
        }
    }
    return out;
}

bool opensQuote(const std::string &name) {
    // "\ab" opens a quote; "\a\b" and an empty name do not.
    return !name.empty() && name[0] == '\\' && name.find('\\', 1) == std::string::npos;
}

}  // namespace cname
