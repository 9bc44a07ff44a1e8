// Byte texts in JSON without losing a byte: UTF-8 checks, standard base64
// and the writer of one JSON text value.
#ifndef CNAME_JSON_TEXT_H
#define CNAME_JSON_TEXT_H

#include <cstddef>
#include <string>

namespace cname {

// Whether the bytes are well-formed UTF-8: no overlong forms, no surrogates
// (U+D800 to U+DFFF), nothing above U+10FFFF, no sequence cut short.
bool isValidUtf8(const char *text, std::size_t length);

// Standard base64 (A-Z a-z 0-9 + /) with '=' padding to a multiple of four.
std::string base64Encode(const char *data, std::size_t length);

// Decodes standard padded base64 into bytes. False, with bytes unspecified,
// for anything else: a length that is not a multiple of four, a character
// outside the alphabet (white space included), padding anywhere but at the
// end, or bits below the last whole byte that are not zero.
bool base64Decode(const std::string &text, std::string &bytes);

// Appends the JSON value of a byte text: a JSON string when the bytes are
// valid UTF-8, else {"bytes":"<standard base64>"} in its place. Escapes '"',
// '\\' and every control byte (below 0x20, and 0x7F), so that the value never
// spans lines and every byte reads back. Allocates nothing beyond the growth
// of out.
void appendJsonText(std::string &out, const char *text, std::size_t length);

}  // namespace cname

#endif
