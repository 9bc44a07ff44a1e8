// parse: the fields of every level of each cname, as a table or as JSON.
#include <cstring>
#include <string>

#include "run/command_run.h"
#include "commands/commands.h"
#include "json/json_text.h"
#include "json/levels_json.h"
#include "norvane.h"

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
// each column as wide as its widest entry (counted in bytes); every line
// ends with `ending` but the last, whose ending the loop writes.
void appendTable(ParseState *state, const std::string &line, const std::string &ending, std::string &out) {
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

    auto appendRow = [&](auto textOf) {
        out += "  ";
        for (int column = 0; column < columnCount; ++column) {
            textOf(column, text);
            out += text;
            if (column + 1 < columnCount) out.append(widths[column] - text.size() + 2, ' ');
        }
        out += ending;
    };
    out.assign(line);
    out += ending;
    appendRow([](int column, std::string &cell) { cell = columnTitles[column]; });
    for (int level = 0; level <= depth; ++level) {
        LevelFields fields(state, level);
        appendRow([&fields](int column, std::string &cell) { cellText(fields, column, cell); });
    }
}

class ParseTransform : public LineTransform {
public:
    explicit ParseTransform(bool json) : json_(json) {}

    void apply(std::string &line, const char *ending, std::size_t endingLength, LineResult &result) override {
        ending_.assign(ending, endingLength);
        ParseState *state = holdsNul(line) ? nullptr : dsStartParseCname(line.c_str(), 0);
        if (state == nullptr) {
            diagnoseInvalid(line, result);
            if (json_) {
                out_.assign("{\"cname\":");
                appendJsonText(out_, line.data(), line.size());
                out_ += ",\"error\":\"not a valid cname\",\"column\":" + std::to_string(result.column) +
                        ",\"reason\":";
                appendJsonText(out_, result.reason.data(), result.reason.size());
                out_ += '}';
            } else {
                out_.assign(line);
                out_ += ending_;
            }
        } else {
            result.outcome = Outcome::ok;
            if (json_) {
                out_.clear();
                appendLevelsJson(out_, state, line.data(), line.size());
            }
            else appendTable(state, line, ending_, out_);
            dsStopParseCname(state);
        }
        result.text = out_.data();
        result.length = out_.size();
    }

    // The output is no longer the input file, and JSON text must not
    // start with a byte-order mark.
    bool keepsByteOrderMark() const override { return false; }

private:
    bool json_;
    std::string out_;
    std::string ending_;
};

}  // namespace

int runParse(const Options &options) {
    ParseTransform transform(options.json);
    return runCommand(options, transform, {{&Counts::ok, "valid"}, {&Counts::invalid, "invalid"}});
}

}  // namespace cname
