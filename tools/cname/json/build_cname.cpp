// build: JSON levels to cname text. The library decides every question of
// syntax: a name is tried in a probe cname of its own, the text is printed
// by the library, and the printed text is parsed again and compared with
// the levels before it is given out.
#include "json/build_cname.h"

#include <cstdint>
#include <cstring>
#include <limits>
#include <new>
#include <vector>

#include <nlohmann/json.hpp>

#include "io/escape.h"
#include "io/library_calls.h"
#include "json/json_text.h"
#include "norvane.h"

namespace cname {
namespace {

using nlohmann::json;

// The four names of a level, in the order the text writes them at level 0
// and the order the checks report them.
enum Field { identField, libField, cellField, viewField, fieldCount };

const char *const fieldWords[fieldCount] = {"identifier", "library", "cell", "view"};

// One level as the line gives it, and the forms its names are written in.
struct LevelInput {
    std::string names[fieldCount];
    bool given[fieldCount] = {false, false, false, false};
    std::int32_t index = -1;

    bool bound() const { return given[libField]; }
    const char *name(int field) const { return given[field] ? names[field].c_str() : nullptr; }
};

// The lossless print of a state into text; false when the library has no
// text for it or memory ran out.
bool printedCname(ParseState *state, std::string &text) {
    std::vector<char> buffer;
    return printFullCname(state, buffer, text);
}

bool sameText(const char *text, const char *expected) {
    if (text == nullptr || expected == nullptr) return text == expected;
    return std::strcmp(text, expected) == 0;
}

// A name as a message shows it.
std::string shown(const std::string &name) { return "\"" + printableText(name) + "\""; }

// "is" after one field's word, "are" after a list of them.
const char *isOrAre(const std::string &list) { return list.find(' ') == std::string::npos ? " is" : " are"; }

std::string levelPrefix(std::size_t level) { return "level " + std::to_string(level) + ": "; }

// ---- reading the line ----

// A text of the schema: a string, {"bytes": base64} or null.
bool readText(const json &value, std::string &text, bool &given, std::string &why) {
    given = false;
    if (value.is_null()) return true;
    if (value.is_string()) {
        text = value.get_ref<const std::string &>();
    } else if (value.is_object() && value.size() == 1 && value.contains("bytes")) {
        const json &bytes = value.at("bytes");
        if (!bytes.is_string()) {
            why = "holds \"bytes\" that are not a string";
            return false;
        }
        if (!base64Decode(bytes.get_ref<const std::string &>(), text)) {
            why = "holds \"bytes\" that are not standard padded base64";
            return false;
        }
    } else {
        why = "is not a string, {\"bytes\": base64} or null";
        return false;
    }
    given = true;
    return true;
}

bool readIndex(const json &value, std::int32_t &index, std::string &why) {
    if (value.is_null()) {
        index = -1;
        return true;
    }
    if (!value.is_number_integer()) {
        why = "the index is not an integer or null";
        return false;
    }
    constexpr std::int64_t low = std::numeric_limits<std::int32_t>::min();
    constexpr std::int64_t high = std::numeric_limits<std::int32_t>::max();
    bool fits = value.is_number_unsigned() ? value.get<std::uint64_t>() <= static_cast<std::uint64_t>(high)
                                           : value.get<std::int64_t>() >= low && value.get<std::int64_t>() <= high;
    if (!fits) {
        why = "the index " + value.dump() + " does not fit a 32-bit integer";
        return false;
    }
    index = static_cast<std::int32_t>(value.get<std::int64_t>());
    return true;
}

// The names of "library", "cell" and "view" that are given (or not given),
// joined for a message.
std::string fieldList(const LevelInput &input, bool given) {
    std::string list;
    int count = 0, total = 0;
    for (int field = libField; field <= viewField; ++field)
        if (input.given[field] == given) ++total;
    for (int field = libField; field <= viewField; ++field) {
        if (input.given[field] != given) continue;
        ++count;
        if (count > 1) list += count == total ? " and " : ", ";
        list += fieldWords[field];
    }
    return list;
}

// One element of "levels": its keys, their types and what a level of its
// place needs.
bool readLevel(const json &element, std::size_t at, LevelInput &input, std::string &why) {
    if (!element.is_object()) {
        why = "is not a JSON object";
        return false;
    }
    int bound = -1;  // the "bound" key: -1 not given, else 0 or 1
    for (auto item = element.begin(); item != element.end(); ++item) {
        const std::string &key = item.key();
        const json &value = item.value();
        int field = fieldCount;
        for (int f = 0; f < fieldCount; ++f)
            if (key == fieldWords[f]) field = f;
        if (field != fieldCount) {
            std::string fault;
            if (!readText(value, input.names[field], input.given[field], fault)) {
                why = std::string("the ") + fieldWords[field] + " " + fault;
                return false;
            }
        } else if (key == "index") {
            if (!readIndex(value, input.index, why)) return false;
        } else if (key == "level") {
            if (value.is_null()) continue;
            if (!value.is_number_integer() || value.get<std::int64_t>() < 0 ||
                static_cast<std::uint64_t>(value.get<std::int64_t>()) != at) {
                why = "\"level\" is " + value.dump() + ", not its place " + std::to_string(at) + " in \"levels\"";
                return false;
            }
        } else if (key == "bound") {
            if (value.is_null()) continue;
            if (!value.is_boolean()) {
                why = "\"bound\" is not true, false or null";
                return false;
            }
            bound = value.get<bool>() ? 1 : 0;
        } else {
            why = "unknown key " + shown(key);
            return false;
        }
    }

    // Names no cname can hold, and names that would break the output into
    // more than one line, in the order the text writes them.
    for (int field = identField; field < fieldCount; ++field) {
        if (!input.given[field]) continue;
        const std::string &name = input.names[field];
        const char *fault = name.find('\0') != std::string::npos   ? " holds a NUL byte, which no cname can"
                            : name.find('\n') != std::string::npos ? " holds a line feed, which would split the output line"
                                                                   : nullptr;
        if (fault != nullptr) {
            why = std::string("the ") + fieldWords[field] + " " + shown(name) + fault;
            return false;
        }
    }

    std::string missing = fieldList(input, false);
    if (at == 0) {
        if (!missing.empty()) {
            why = "the top design needs library, cell and view; the " + missing + isOrAre(missing) + " missing";
            return false;
        }
        if (input.given[identField]) {
            why = "the top design has no identifier, but " + shown(input.names[identField]) + " is given";
            return false;
        }
        if (input.index != -1) {
            why = "the top design has no index, but " + std::to_string(input.index) + " is given";
            return false;
        }
    } else {
        if (!input.given[identField]) {
            why = "the identifier is missing";
            return false;
        }
        if (!missing.empty() && missing != "library, cell and view") {
            std::string given = fieldList(input, true);
            why = "a binding needs library, cell and view together; only the " + given + isOrAre(given) + " given";
            return false;
        }
    }
    if (bound != -1 && (bound == 1) != input.bound()) {
        why = bound == 1 ? "\"bound\" is true, but library, cell and view are not given"
                         : "\"bound\" is false, but library, cell and view are given";
        return false;
    }
    return true;
}

bool readLevels(const json &object, std::vector<LevelInput> &levels, std::string &error) {
    if (!object.is_object()) {
        error = "the line is not a JSON object";
        return false;
    }
    auto found = object.find("levels");
    if (found == object.end() || !found->is_array()) {
        error = "the line has no \"levels\" array";
        return false;
    }
    if (found->empty()) {
        error = "\"levels\" is empty: level 0 is missing";
        return false;
    }
    levels.assign(found->size(), LevelInput());
    for (std::size_t at = 0; at < levels.size(); ++at) {
        std::string why;
        if (!readLevel((*found)[at], at, levels[at], why)) {
            error = levelPrefix(at) + why;
            return false;
        }
    }
    return true;
}

// ---- asking the library ----

// The text the library prints for the levels, every binding included (the
// lossless print). False when memory ran out.
bool printLevels(const std::vector<LevelInput> &levels, std::string &text) {
    const LevelInput &top = levels[0];
    StateHandle built(dsCreateState(top.name(libField), top.name(cellField), top.name(viewField)));
    if (built.get() == nullptr) return false;
    for (std::size_t at = 1; at < levels.size(); ++at) {
        const LevelInput &level = levels[at];
        dsCnameAddNode(built.get(), level.name(libField), level.name(cellField), level.name(viewField),
                       level.name(identField), level.index);
    }
    if (dsCnameDepth(built.get()) != static_cast<int>(levels.size()) - 1) return false;
    return printedCname(built.get(), text);
}

// Whether the text parses to exactly these levels.
bool readsBack(const std::string &text, const std::vector<LevelInput> &levels) {
    StateHandle parsed(dsStartParseCname(text.c_str(), 0));
    if (parsed.get() == nullptr || dsCnameDepth(parsed.get()) != static_cast<int>(levels.size()) - 1) return false;
    for (std::size_t at = 0; at < levels.size(); ++at) {
        const LevelInput &level = levels[at];
        int n = static_cast<int>(at);
        if (!sameText(dsCnameIdent(parsed.get(), n), level.name(identField)) ||
            dsCnameIndex(parsed.get(), n) != level.index ||
            !sameText(dsCnameLib(parsed.get(), n), level.name(libField)) ||
            !sameText(dsCnameCell(parsed.get(), n), level.name(cellField)) ||
            !sameText(dsCnameView(parsed.get(), n), level.name(viewField)))
            return false;
    }
    return true;
}

enum class ReadBack { itself, otherName, notOneName };

// How a name reads back in the place of one field: the library parses a
// small cname that holds it there, with plain names everywhere else.
ReadBack probeName(int field, const std::string &name, std::string &probe) {
    switch (field) {
        case identField: probe = "@a.b(c):" + name; break;
        case libField: probe = "@" + name + ".b(c)"; break;
        case cellField: probe = "@a." + name + "(c)"; break;
        default: probe = "@a.b(" + name + ")"; break;
    }
    StateHandle parsed(dsStartParseCname(probe.c_str(), 0));
    ParseState *state = parsed.get();
    if (state == nullptr) return ReadBack::notOneName;
    const char *read;
    if (field == identField) {
        if (dsCnameDepth(state) != 1 || dsCnameIndex(state, 1) != -1 || dsCnameLib(state, 1) != nullptr)
            return ReadBack::notOneName;
        read = dsCnameIdent(state, 1);
    } else {
        const char *expected[fieldCount] = {nullptr, "a", "b", "c"};
        expected[field] = nullptr;
        const char *fields[fieldCount] = {nullptr, dsCnameLib(state, 0), dsCnameCell(state, 0), dsCnameView(state, 0)};
        if (dsCnameDepth(state) != 0) return ReadBack::notOneName;
        for (int other = libField; other <= viewField; ++other)
            if (other != field && !sameText(fields[other], expected[other])) return ReadBack::notOneName;
        read = fields[field];
    }
    if (sameText(read, name.c_str())) return ReadBack::itself;
    probe = read != nullptr ? read : "";
    return ReadBack::otherName;
}

// Whether an index reads back from the text the library prints for it.
bool indexReadsBack(std::int32_t index) {
    if (index == -1) return true;
    StateHandle built(dsCreateState("a", "b", "c"));
    if (built.get() == nullptr) return false;
    dsCnameAddNode(built.get(), nullptr, nullptr, nullptr, "i", index);
    std::string text;
    if (!printedCname(built.get(), text)) return false;
    StateHandle parsed(dsStartParseCname(text.c_str(), 0));
    return parsed.get() != nullptr && dsCnameDepth(parsed.get()) == 1 && dsCnameIndex(parsed.get(), 1) == index;
}

// Chooses the written form of every name, quoting where the library needs
// it. Counts the names quoted; false with the reason for the first name or
// index that cannot be written.
bool chooseForms(std::vector<LevelInput> &levels, std::size_t &quoted, std::string &error) {
    std::string probe;
    for (std::size_t at = 0; at < levels.size(); ++at) {
        LevelInput &level = levels[at];
        for (int field = identField; field < fieldCount; ++field) {
            if (!level.given[field]) continue;
            std::string &name = level.names[field];
            std::string what = levelPrefix(at) + "the " + fieldWords[field] + " " + shown(name);
            if (name.empty()) {
                error = what + " cannot be written in a cname";
                return false;
            }
            ReadBack asItStands = probeName(field, name, probe);
            if (asItStands == ReadBack::itself) continue;
            if (asItStands == ReadBack::otherName) {
                error = what + " reads back as " + shown(probe) + " and cannot be written in a cname";
                return false;
            }
            std::string quotedName = "\\" + name + "\\";
            if (probeName(field, quotedName, probe) != ReadBack::itself) {
                error = what + " cannot be written in a cname, as it stands or between backslashes";
                return false;
            }
            name.swap(quotedName);
            ++quoted;
        }
        if (!indexReadsBack(level.index)) {
            error = levelPrefix(at) + "the index " + std::to_string(level.index) + " cannot be written in a cname";
            return false;
        }
    }
    return true;
}

// Why a text whose every name reads back alone does not read back whole:
// a name that begins with a backslash and holds no other one opens a quote
// that a backslash further on closes.
std::string contextFault(const std::vector<LevelInput> &levels, const std::string &text) {
    for (std::size_t at = 0; at < levels.size(); ++at) {
        for (int field = identField; field < fieldCount; ++field) {  // the order of the text
            const std::string &name = levels[at].names[field];
            if (!levels[at].given[field] || !opensQuote(name)) continue;
            return levelPrefix(at) + "the " + fieldWords[field] + " " + shown(name) +
                   " begins a quote that a later backslash closes, so " + shown(text) + " does not read back";
        }
    }
    return "the text " + shown(text) + " does not read back as these levels";
}

}  // namespace

// A text that ends in a carriage return would lose it to a reader of
// lines, which takes "\r\n" for the line ending. Only an identifier that
// ends the text, with neither index nor binding after it, can end so.
bool endsLine(const std::vector<LevelInput> &levels, const std::string &text, std::string &error) {
    if (text.empty() || text.back() != '\r') return false;
    std::size_t last = levels.size() - 1;
    error = levelPrefix(last) + "the identifier " + shown(levels[last].names[identField]) +
            " ends the cname in a carriage return, which a reader of lines takes for part of the line ending";
    return true;
}

bool buildCname(const json &object, std::string &cname, std::string &error, BuildCounts &counts) {
    cname.clear();
    error.clear();
    try {
        std::vector<LevelInput> levels;
        if (!readLevels(object, levels, error)) return false;
        // Most lines need no quoting: the names as they stand read back.
        if (printLevels(levels, cname) && readsBack(cname, levels)) {
            if (!endsLine(levels, cname, error)) return true;
            cname.clear();
            return false;
        }
        std::size_t quoted = 0;
        if (!chooseForms(levels, quoted, error)) {
            cname.clear();
            return false;
        }
        if (!printLevels(levels, cname)) {
            error = "out of memory";
            return false;
        }
        if (!readsBack(cname, levels)) {
            error = contextFault(levels, cname);
            cname.clear();
            return false;
        }
        if (endsLine(levels, cname, error)) {
            cname.clear();
            return false;
        }
        counts.namesQuoted += quoted;
        return true;
    } catch (const std::bad_alloc &) {
        cname.clear();
        error = "out of memory";
        return false;
    }
}

bool buildCnameLine(const char *line, std::size_t length, std::string &cname, std::string &error,
                    std::size_t &column, BuildCounts &counts) {
    column = 0;
    json object;
    try {
        object = json::parse(line, line + length);
    } catch (const json::parse_error &fault) {
        // "[json.exception.parse_error.101] parse error at line 1, column 5: syntax error ...":
        // the words after the position.
        std::string what = fault.what();
        std::size_t words = what.find(": ");
        cname.clear();
        error = "not valid JSON: " + printableText(words == std::string::npos ? what : what.substr(words + 2));
        column = fault.byte;
        return false;
    } catch (const json::exception &fault) {
        cname.clear();
        error = "not valid JSON: " + printableText(fault.what());
        return false;
    } catch (const std::bad_alloc &) {
        cname.clear();
        error = "out of memory";
        return false;
    }
    return buildCname(object, cname, error, counts);
}

bool buildCnameLine(const char *line, std::size_t length, std::string &cname, std::string &error,
                    BuildCounts &counts) {
    std::size_t column;
    return buildCnameLine(line, length, cname, error, column, counts);
}

}  // namespace cname
