// The line that 'parse --json' writes for a cname: the text and the fields
// of every level as the library's queries give them. build reads it back.
#ifndef CNAME_LEVELS_JSON_H
#define CNAME_LEVELS_JSON_H

#include <cstddef>
#include <string>

#include "norvane.h"

namespace cname {

enum class LevelsJsonForm {
    full,        // {"cname":TEXT,"levels":[{"level":N,...,"bound":B}...]}
    levelsOnly,  // {"levels":[{"identifier",...,"view"}...]}: what build needs and no more
};

// Appends the object for state, parsed from the text (length bytes) without
// host resolution; absent fields are null, texts as appendJsonText writes
// them.
void appendLevelsJson(std::string &out, ParseState *state, const char *text, std::size_t length,
                      LevelsJsonForm form = LevelsJsonForm::full);

}  // namespace cname

#endif
