// parse: the fields of every level of each cname, as a table or as JSON.
#include <cstring>
#include <string>

#include "commands.h"
#include "line_input.h"
#include "norvane.h"
#include "output.h"

namespace cname {
namespace {

enum Column { levelColumn, identColumn, indexColumn, libColumn, cellColumn, viewColumn, boundColumn, columnCount };

const char *const columnTitles[columnCount] = {"level", "identifier", "index", "library", "cell", "view", "bound"};

// One level's fields as the library gives them. The state is parsed without
// host resolution, so a level has library, cell and view exactly when the
// text wrote its binding.
struct LevelFields {
    int level;
    const char *ident;
    int index;
    const char *lib;
    const char *cell;
    const char *view;

    LevelFields(ParseState *state, int at)
        : level(at),
          ident(dsCnameIdent(state, at)),
          index(dsCnameIndex(state, at)),
          lib(dsCnameLib(state, at)),
          cell(dsCnameCell(state, at)),
          view(dsCnameView(state, at)) {}

    bool bound() const { return lib != nullptr; }
};

// The text of one table cell; "-" for a field the level does not have.
void cellText(const LevelFields &fields, int column, std::string &text) {
    auto nameOrDash = [&text](const char *name) { text = name != nullptr ? name : "-"; };
    switch (column) {
        case levelColumn: text = std::to_string(fields.level); break;
        case identColumn: nameOrDash(fields.ident); break;
        case indexColumn: text = fields.index == -1 ? "-" : std::to_string(fields.index); break;
        case libColumn: nameOrDash(fields.lib); break;
        case cellColumn: nameOrDash(fields.cell); break;
        case viewColumn: nameOrDash(fields.view); break;
        default: text = fields.bound() ? "yes" : "no"; break;
    }
}

// The cname on a line of its own, then a header and one row per level,
// each column as wide as its widest entry (counted in bytes), and a blank
// line.
void writeTable(ParseState *state, const std::string &line) {
    int depth = dsCnameDepth(state);
    std::size_t widths[columnCount];
    std::string text;
    for (int column = 0; column < columnCount; ++column) widths[column] = std::strlen(columnTitles[column]);
    for (int level = 0; level <= depth; ++level) {
        LevelFields fields(state, level);
        for (int column = 0; column < columnCount; ++column) {
            cellText(fields, column, text);
            if (text.size() > widths[column]) widths[column] = text.size();
        }
    }

    std::string row;
    auto writeRow = [&](auto textOf) {
        row.assign("  ");
        for (int column = 0; column < columnCount; ++column) {
            textOf(column, text);
            row += text;
            if (column + 1 < columnCount) row.append(widths[column] - text.size() + 2, ' ');
        }
        writeLine(row);
    };
    writeLine(line);
    writeRow([](int column, std::string &out) { out = columnTitles[column]; });
    for (int level = 0; level <= depth; ++level) {
        LevelFields fields(state, level);
        writeRow([&fields](int column, std::string &out) { cellText(fields, column, out); });
    }
    writeLine("", 0);
}

// A JSON string: '"', '\' and the control characters escaped, every other
// byte as it is (so the output is UTF-8 when the input is).
void appendJsonString(std::string &out, const char *text, std::size_t length) {
    static const char hex[] = "0123456789abcdef";
    out += '"';
    for (std::size_t i = 0; i < length; ++i) {
        unsigned char c = static_cast<unsigned char>(text[i]);
        switch (c) {
            case '"': out += "\\\""; break;
            case '\\': out += "\\\\"; break;
            case '\n': out += "\\n"; break;
            case '\r': out += "\\r"; break;
            case '\t': out += "\\t"; break;
            case '\b': out += "\\b"; break;
            case '\f': out += "\\f"; break;
            default:
                if (c < 0x20) {
                    out += "\\u00";
                    out += hex[c >> 4];
                    out += hex[c & 15];
                } else {
                    out += static_cast<char>(c);
                }
        }
    }
    out += '"';
}

void appendJsonName(std::string &out, const char *name) {
    if (name == nullptr) out += "null";
    else appendJsonString(out, name, std::strlen(name));
}

// {"cname":...,"levels":[{"level":0,...},...]} on one line.
void writeJson(ParseState *state, const std::string &line, std::string &out) {
    out.assign("{\"cname\":");
    appendJsonString(out, line.data(), line.size());
    out += ",\"levels\":[";
    int depth = dsCnameDepth(state);
    for (int level = 0; level <= depth; ++level) {
        LevelFields fields(state, level);
        if (level > 0) out += ',';
        out += "{\"level\":" + std::to_string(level) + ",\"identifier\":";
        appendJsonName(out, fields.ident);
        out += ",\"index\":";
        out += fields.index == -1 ? "null" : std::to_string(fields.index);
        out += ",\"library\":";
        appendJsonName(out, fields.lib);
        out += ",\"cell\":";
        appendJsonName(out, fields.cell);
        out += ",\"view\":";
        appendJsonName(out, fields.view);
        out += fields.bound() ? ",\"bound\":true}" : ",\"bound\":false}";
    }
    out += "]}";
    writeLine(out);
}

}  // namespace

int runParse(const Options &options) {
    LineReader reader(options.operands, options.files);
    std::string line;
    std::string json;
    int status = exitOk;
    while (reader.next(line)) {
        ParseState *state = holdsNul(line) ? nullptr : dsStartParseCname(line.c_str(), 0);
        if (state == nullptr) {
            reportInvalid(reader, line, "cname");
            status = exitInvalidLines;
            if (options.json) {
                json.assign("{\"cname\":");
                appendJsonString(json, line.data(), line.size());
                json += ",\"error\":\"not a valid cname\"}";
                writeLine(json);
            } else {
                writeLine(line);
                writeLine("", 0);
            }
            continue;
        }
        if (options.json) writeJson(state, line, json);
        else writeTable(state, line);
        dsStopParseCname(state);
    }
    return status;
}

}  // namespace cname
