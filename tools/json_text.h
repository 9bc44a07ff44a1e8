// Texts in the tool's JSON: a text that is valid UTF-8 is a JSON string; any
// other text is the object {"bytes":"<standard base64 of its bytes>"} in
// the string's place, so that every byte reads back.
#ifndef CNAME_JSON_TEXT_H
#define CNAME_JSON_TEXT_H

#include <cstddef>
#include <string>

namespace cname {

void appendJsonText(std::string &out, const char *text, std::size_t length);

}  // namespace cname

#endif
