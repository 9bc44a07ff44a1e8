// Bytes shown in messages and labels: one writer of a byte's two hex
// digits, and the two ways the tool escapes a text with it; and the one
// rule of cname quoting that the tool states itself, for its messages.
#ifndef CNAME_ESCAPE_H
#define CNAME_ESCAPE_H

#include <string>

namespace cname {

enum class HexCase { lower, upper };

// Appends the two hex digits of byte.
void appendHexByte(std::string &out, unsigned char byte, HexCase letters = HexCase::lower);

// The text with line breaks and other control bytes written as escapes (a
// line feed as \n, a carriage return as \r, an escape byte as \x1b), so
// that it stays on one line of standard error whatever bytes a file name or
// an argument brought into it.
std::string oneLineText(const std::string &text);

// A name fit for a message or a drawing: control bytes, and every byte
// from 0x80 up unless the text is UTF-8, as \xNN (upper-case digits).
std::string printableText(const std::string &text);

// Whether a name, written as it stands into a cname, opens a quote that a
// later backslash of that cname would close: it starts with a backslash
// and holds no second one.
bool opensQuote(const std::string &name);

}  // namespace cname

#endif
