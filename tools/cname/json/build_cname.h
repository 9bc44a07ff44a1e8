// build: a cname from the levels that parse --json writes, one JSON object a
// line. Every rule of what a name may be is the library's: each name is
// tried in a small cname of its own, and the finished text is parsed again
// and compared with the levels it came from.
#ifndef CNAME_BUILD_CNAME_H
#define CNAME_BUILD_CNAME_H

#include <cstddef>
#include <string>

#include <nlohmann/json_fwd.hpp>

namespace cname {

// What the lines built so far needed, for the command's summary.
struct BuildCounts {
    std::size_t namesQuoted = 0;  // names written between backslashes
};

// Builds the cname of one line of JSON text (without its line terminator):
// an object whose "levels" array holds, from level 0 down, objects with the
// keys "identifier", "index", "library", "cell", "view" and, optionally,
// "level" (the level's number) and "bound" (whether it carries a binding).
// Other keys of the line's object, such as "cname", are not read. Each text
// is a JSON string, {"bytes":"<standard base64>"} or null (not given).
//
// Level 0 needs library, cell and view, and has no identifier or index.
// Every deeper level needs an identifier, may have an index (a 32-bit integer;
// -1 and null mean none) and carries library, cell and view together or
// none of them. Every binding is written, the last level's included. A name
// is written as it stands when it reads back as itself; else between
// backslashes when the quoted form reads back as itself (counted in
// counts.namesQuoted); else the line is refused. So is a name holding a NUL
// byte or a line feed, and a text that would end in a carriage return: the
// output is one cname a line.
//
// On success: true, cname holds the text and error is empty. Otherwise:
// false, cname is empty and error says why in words; column is the 1-based
// byte of the line where the JSON text stops being valid JSON, and 0 when
// the fault is not at one place of the line.
//
// The library's chips switch (dsIgnoreChipsBinding) must be off.
bool buildCnameLine(const char *line, std::size_t length, std::string &cname, std::string &error,
                    std::size_t &column, BuildCounts &counts);
bool buildCnameLine(const char *line, std::size_t length, std::string &cname, std::string &error,
                    BuildCounts &counts);

// The same for an object already read.
bool buildCname(const nlohmann::json &object, std::string &cname, std::string &error, BuildCounts &counts);

}  // namespace cname

#endif
