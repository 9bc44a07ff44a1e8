// One field of a delimited line (--field N --delimiter C): the bytes before
// it and after it are kept as they are, only the field is rewritten.
#ifndef CNAME_FIELDS_H
#define CNAME_FIELDS_H

#include <cstddef>
#include <string>

namespace cname {

struct FieldSplit {
    bool found = false;      // the line has the field
    std::size_t fields = 0;  // how many fields the line has (at least 1)
    std::size_t begin = 0;   // the field is line[begin, end)
    std::size_t end = 0;
};

// Finds field number (1-based) of a line without its terminator, fields
// being separated by single delimiter bytes: "a\t\tb" has three fields, the
// second one empty, and an empty line has one empty field. Scans no further
// than the field's end when the field is there.
FieldSplit splitField(const char *line, std::size_t length, std::size_t number, char delimiter);
inline FieldSplit splitField(const std::string &line, std::size_t number, char delimiter) {
    return splitField(line.data(), line.size(), number, delimiter);
}

// The message for a line without the field: "expected N fields separated
// by 'C', found M".
std::string missingFieldReason(const FieldSplit &split, std::size_t number, char delimiter);

}  // namespace cname

#endif
