/*
 * Finds one field of a delimited line by hopping from delimiter to delimiter with memchr. The
 * field count the search leaves behind lets missingFieldReason explain a line that lacks the
 * field.
 */
#include "migrate/fields.h"

#include <cstring>

#include "io/escape.h"

namespace cname {

FieldSplit splitField(const char *line, std::size_t length, std::size_t number, char delimiter) {
    FieldSplit split;
    std::size_t begin = 0;
    split.fields = 1;
    for (;;) {
        // With number 3 on "a\tb", field 1 ends at 1 and field 2 ends at 3 with no delimiter
        // found, so the function returns found false with fields 2.
        const void *at = std::memchr(line + begin, delimiter, length - begin);
        std::size_t end = at == nullptr ? length : static_cast<std::size_t>(static_cast<const char *>(at) - line);
        if (split.fields == number) {
            split.found = true;
            split.begin = begin;
            split.end = end;
            // The count is only needed when the field is missing.
            return split;
        }
        if (at == nullptr) return split;
        begin = end + 1;
        ++split.fields;
    }
}

std::string missingFieldReason(const FieldSplit &split, std::size_t number, char delimiter) {
    std::string shown;
    if (delimiter == '\t') {
        shown = "tab";
    } else if (static_cast<unsigned char>(delimiter) < 0x20 || static_cast<unsigned char>(delimiter) >= 0x7f) {
        shown = "byte 0x";
        appendHexByte(shown, static_cast<unsigned char>(delimiter));
    } else {
        shown = std::string("'") + delimiter + "'";
    }
    return "expected " + std::to_string(number) + " fields separated by " + shown + ", found " +
           std::to_string(split.fields);
}

}  // namespace cname
