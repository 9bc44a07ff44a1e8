// The writer runs once per name of every line that parse --json prints, so
// it copies runs of plain bytes whole and checks UTF-8 while it escapes: the
// text is read once, and only a text that turns out not to be UTF-8 is
// written a second time, as base64.
#include "json/json_text.h"

#include "io/escape.h"

namespace cname {
namespace {

// What the writer does with each byte.
enum ByteKind : unsigned char {
    plain,       // copied as it is
    multiByte,   // the lead of a UTF-8 sequence, or a byte that is not UTF-8
    shortEscape, // '"', '\\' and the control bytes with a letter escape
    hexEscape    // every other control byte, as \u00XX
};

struct ByteTable {
    unsigned char kind[256];
    char letter[256];  // the escape letter of a shortEscape byte

    constexpr ByteTable() : kind(), letter() {
        for (int c = 0; c < 256; ++c) {
            kind[c] = c < 0x20 || c == 0x7F ? hexEscape : c >= 0x80 ? multiByte : plain;
            letter[c] = 0;
        }
        const char escaped[][2] = {{'"', '"'}, {'\\', '\\'}, {'\b', 'b'}, {'\f', 'f'},
                                   {'\n', 'n'}, {'\r', 'r'}, {'\t', 't'}};
        for (const auto &pair : escaped) {
            kind[static_cast<unsigned char>(pair[0])] = shortEscape;
            letter[static_cast<unsigned char>(pair[0])] = pair[1];
        }
    }
};

constexpr ByteTable byteTable;

bool isContinuation(unsigned char c) { return (c & 0xC0) == 0x80; }

// The length of the well-formed UTF-8 sequence that starts at p, a byte of
// 0x80 or above; 0 when none starts there. The allowed second bytes narrow
// after E0, ED, F0 and F4 to exclude overlong forms, surrogates and code
// points above U+10FFFF.
std::size_t sequenceLength(const unsigned char *p, const unsigned char *end) {
    unsigned char lead = p[0];
    std::size_t length;
    unsigned char low = 0x80, high = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        if (lead == 0xE0) low = 0xA0;
        if (lead == 0xED) high = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        if (lead == 0xF0) low = 0x90;
        if (lead == 0xF4) high = 0x8F;
    } else {
        return 0;
    }
    if (static_cast<std::size_t>(end - p) < length) return 0;
    if (p[1] < low || p[1] > high) return 0;
    for (std::size_t i = 2; i < length; ++i)
        if (!isContinuation(p[i])) return 0;
    return length;
}

const char base64Alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

void appendBase64(std::string &out, const unsigned char *data, std::size_t length) {
    std::size_t whole = length - length % 3;
    for (std::size_t i = 0; i < whole; i += 3) {
        unsigned group = static_cast<unsigned>(data[i]) << 16 | static_cast<unsigned>(data[i + 1]) << 8 | data[i + 2];
        char quad[4] = {base64Alphabet[group >> 18], base64Alphabet[group >> 12 & 63],
                        base64Alphabet[group >> 6 & 63], base64Alphabet[group & 63]};
        out.append(quad, 4);
    }
    if (length % 3 == 1) {
        unsigned group = static_cast<unsigned>(data[whole]) << 16;
        char quad[4] = {base64Alphabet[group >> 18], base64Alphabet[group >> 12 & 63], '=', '='};
        out.append(quad, 4);
    } else if (length % 3 == 2) {
        unsigned group = static_cast<unsigned>(data[whole]) << 16 | static_cast<unsigned>(data[whole + 1]) << 8;
        char quad[4] = {base64Alphabet[group >> 18], base64Alphabet[group >> 12 & 63],
                        base64Alphabet[group >> 6 & 63], '='};
        out.append(quad, 4);
    }
}

// The value of a base64 character, or -1.
int base64Value(unsigned char c) {
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    if (c == '+') return 62;
    if (c == '/') return 63;
    return -1;
}

}  // namespace

bool isValidUtf8(const char *text, std::size_t length) {
    const unsigned char *p = reinterpret_cast<const unsigned char *>(text);
    const unsigned char *end = p + length;
    while (p < end) {
        if (*p < 0x80) {
            ++p;
            continue;
        }
        std::size_t n = sequenceLength(p, end);
        if (n == 0) return false;
        p += n;
    }
    return true;
}

std::string base64Encode(const char *data, std::size_t length) {
    std::string out;
    out.reserve((length + 2) / 3 * 4);
    appendBase64(out, reinterpret_cast<const unsigned char *>(data), length);
    return out;
}

bool base64Decode(const std::string &text, std::string &bytes) {
    bytes.clear();
    if (text.size() % 4 != 0) return false;
    bytes.reserve(text.size() / 4 * 3);
    for (std::size_t i = 0; i < text.size(); i += 4) {
        bool last = i + 4 == text.size();
        int padding = 0;
        if (last) padding = text[i + 3] != '=' ? 0 : text[i + 2] != '=' ? 1 : 2;
        unsigned group = 0;
        for (int k = 0; k < 4 - padding; ++k) {
            int value = base64Value(static_cast<unsigned char>(text[i + k]));
            if (value < 0) return false;
            group |= static_cast<unsigned>(value) << (18 - 6 * k);
        }
        // The bits a padded group leaves below its last byte are zero in
        // the one standard encoding of those bytes.
        if (padding == 2 && (group & 0xFFFF) != 0) return false;
        if (padding == 1 && (group & 0xFF) != 0) return false;
        bytes += static_cast<char>(group >> 16);
        if (padding < 2) bytes += static_cast<char>(group >> 8 & 0xFF);
        if (padding < 1) bytes += static_cast<char>(group & 0xFF);
    }
    return true;
}

void appendJsonText(std::string &out, const char *text, std::size_t length) {
    const std::size_t start = out.size();
    const unsigned char *p = reinterpret_cast<const unsigned char *>(text);
    const unsigned char *end = p + length;
    const unsigned char *run = p;  // the first byte not yet appended
    out += '"';
    while (p < end) {
        unsigned char kind = byteTable.kind[*p];
        if (kind == plain) {
            ++p;
        } else if (kind == multiByte) {
            std::size_t n = sequenceLength(p, end);
            if (n == 0) {
                out.resize(start);
                out += "{\"bytes\":\"";
                appendBase64(out, reinterpret_cast<const unsigned char *>(text), length);
                out += "\"}";
                return;
            }
            p += n;
        } else {
            out.append(reinterpret_cast<const char *>(run), static_cast<std::size_t>(p - run));
            if (kind == shortEscape) {
                char escape[2] = {'\\', byteTable.letter[*p]};
                out.append(escape, 2);
            } else {
                out += "\\u00";
                appendHexByte(out, *p);
            }
            run = ++p;
        }
    }
    out.append(reinterpret_cast<const char *>(run), static_cast<std::size_t>(p - run));
    out += '"';
}

}  // namespace cname
