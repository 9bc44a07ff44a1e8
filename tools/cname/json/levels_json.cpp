/*
 * Writes one JSON object for a cname parsed into state: in the full form the text itself first,
 * then one object per level from 0 to the depth the state reports. Each field comes from the
 * library's per-level queries, and an absent name is written as null. levelsOnly leaves out the
 * text, the level number and the bound flag.
 */
#include "json/levels_json.h"

#include <cstring>

#include "json/json_text.h"

namespace cname {
namespace {

void appendName(std::string &out, const char *name) {
    if (name == nullptr) out += "null";
    else appendJsonText(out, name, std::strlen(name));
}

}  // namespace

void appendLevelsJson(std::string &out, ParseState *state, const char *text, std::size_t length, LevelsJsonForm form) {
    bool full = form == LevelsJsonForm::full;
    out += '{';
    if (full) {
        out += "\"cname\":";
        appendJsonText(out, text, length);
        out += ',';
    }
    out += "\"levels\":[";
    int depth = dsCnameDepth(state);
    // Levels run from 0 through depth inclusive, so a depth of 2 writes three objects.
    for (int level = 0; level <= depth; ++level) {
        if (level > 0) out += ',';
        out += '{';
        if (full) out += "\"level\":" + std::to_string(level) + ',';
        out += "\"identifier\":";
        appendName(out, dsCnameIdent(state, level));
        int index = dsCnameIndex(state, level);
        out += ",\"index\":";
        // An index of -1 from the query means the level has none, and it is written as null.
        out += index == -1 ? "null" : std::to_string(index);
        const char *lib = dsCnameLib(state, level);
        out += ",\"library\":";
        appendName(out, lib);
        out += ",\"cell\":";
        appendName(out, dsCnameCell(state, level));
        out += ",\"view\":";
        appendName(out, dsCnameView(state, level));
        // Parsed without host resolution, a level has a library exactly
        // when the text wrote its binding.
        if (full) out += lib != nullptr ? ",\"bound\":true" : ",\"bound\":false";
        out += '}';
    }
    out += "]}";
}

}  // namespace cname
