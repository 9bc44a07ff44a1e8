/*
 * Writes a text into JSON as an escaped string when it is entirely well-formed UTF-8, and
 * otherwise as an object holding the standard base64 of its bytes. sequenceLength checks one
 * sequence and narrows the allowed range of the second byte to reject overlong forms, surrogates
 * and code points above U+10FFFF. isUtf8 walks the text with it, and appendJsonText picks the
 * form.
 */
#include "json_text.h"

namespace cname {
namespace {

// Length of the well-formed UTF-8 sequence at text[i], or 0.
std::size_t sequenceLength(const unsigned char *text, std::size_t i, std::size_t length) {
    unsigned char lead = text[i];
    if (lead < 0x80) return 1;
    std::size_t count;
    unsigned char low = 0x80, high = 0xbf;
    // 0xc0 and 0xc1 are excluded as leads because they could only start overlong two-byte forms.
    if (lead >= 0xc2 && lead <= 0xdf) {
        count = 2;
    } else if (lead >= 0xe0 && lead <= 0xef) {
        count = 3;
        // After 0xe0 the second byte must be at least 0xa0 (no overlong form); after 0xed at most
        // 0x9f (no surrogates).
        if (lead == 0xe0) low = 0xa0;
        if (lead == 0xed) high = 0x9f;
    } else if (lead >= 0xf0 && lead <= 0xf4) {
        count = 4;
        // After 0xf0 the second byte must be at least 0x90 (no overlong form); after 0xf4 at most
        // 0x8f, capping at U+10FFFF.
        if (lead == 0xf0) low = 0x90;
        if (lead == 0xf4) high = 0x8f;
    } else {
        return 0;
    }
    // A sequence cut off by the end of the text is ill-formed.
    if (length - i < count) return 0;
    if (text[i + 1] < low || text[i + 1] > high) return 0;
    for (std::size_t k = 2; k < count; ++k)
        if (text[i + k] < 0x80 || text[i + k] > 0xbf) return 0;
    return count;
}

// An empty text is valid and becomes "".
bool isUtf8(const unsigned char *text, std::size_t length) {
    for (std::size_t i = 0; i < length;) {
        std::size_t step = sequenceLength(text, i, length);
        if (step == 0) return false;
        i += step;
    }
    return true;
}

}  // namespace

void appendJsonText(std::string &out, const char *text, std::size_t length) {
    static const char hex[] = "0123456789abcdef";
    const unsigned char *bytes = reinterpret_cast<const unsigned char *>(text);
    if (isUtf8(bytes, length)) {
        out += '"';
        for (std::size_t i = 0; i < length; ++i) {
            unsigned char c = bytes[i];
            switch (c) {
            case '"': out += "\\\""; break;
            case '\\': out += "\\\\"; break;
            case '\n': out += "\\n"; break;
            case '\r': out += "\\r"; break;
            case '\t': out += "\\t"; break;
            case '\b': out += "\\b"; break;
            case '\f': out += "\\f"; break;
            default:
                if (c < 0x20 || c == 0x7f) {
                    out += "\\u00";
                    out += hex[c >> 4];
                    out += hex[c & 15];
                } else {
                    out += static_cast<char>(c);
                }
            }
        }
        out += '"';
        return;
    }
    static const char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    out += "{\"bytes\":\"";
    std::size_t i = 0;
    // Each three bytes form a 24-bit value written as four 6-bit digits.
    for (; i + 3 <= length; i += 3) {
        unsigned value = (unsigned(bytes[i]) << 16) | (unsigned(bytes[i + 1]) << 8) | bytes[i + 2];
        out += alphabet[value >> 18];
        out += alphabet[(value >> 12) & 63];
        out += alphabet[(value >> 6) & 63];
        out += alphabet[value & 63];
    }
    // One leftover byte gives two digits and "==", two give three digits and "=": a 4-byte text
    // gives 8 characters.
    if (length - i == 1) {
        unsigned value = unsigned(bytes[i]) << 16;
        out += alphabet[value >> 18];
        out += alphabet[(value >> 12) & 63];
        out += "==";
    } else if (length - i == 2) {
        unsigned value = (unsigned(bytes[i]) << 16) | (unsigned(bytes[i + 1]) << 8);
        out += alphabet[value >> 18];
        out += alphabet[(value >> 12) & 63];
        out += alphabet[(value >> 6) & 63];
        out += '=';
    }
    out += "\"}";
}

}  // namespace cname
