// rename, replace and new-name: one output line for every input line, the
// lines that are not cnames (or cell names) passed on as they are.
#include <algorithm>
#include <cstring>
#include <memory>
#include <new>

#include "run/command_run.h"
#include "commands/commands.h"
#include "norvane.h"
#include "migrate/rename_map.h"
#include "migrate/report.h"
#include "migrate/table_checks.h"
#include "run/status.h"

namespace cname {
namespace {

// Up to this size the reused buffer takes a line's cheap bound; a line
// whose bound is larger is parsed first and sized from its levels.
constexpr unsigned long long cheapBoundLimit = 1 << 20;

struct StateRelease {
    void operator()(ParseState *state) const { dsStopParseCname(state); }
};

// The room the library's print of a parsed state takes: per level its
// names, 4 bytes of binding punctuation, ':' and 13 bytes of index.
unsigned long long parsedRoom(ParseState *state) {
    unsigned long long room = 1;
    int depth = dsCnameDepth(state);
    for (int level = 0; level <= depth; ++level) {
        room += 4 + 1 + 13;
        for (const char *name : {dsCnameIdent(state, level), dsCnameLib(state, level), dsCnameCell(state, level),
                                 dsCnameView(state, level)})
            if (name != nullptr) room += std::strlen(name);
    }
    return room;
}

// What rename and replace share: the text handed to the library (the line
// with a throw-away last level, unless the library's own output is asked
// for), the output buffer sized without trusting an unparsed line, and
// whether a rewrite applied.
class RewriteTransform : public LineTransform {
public:
    // plainPrintIsText: no binding is hidden and the last one is kept, so
    // the library prints an unchanged cname as its text but for numbers.
    RewriteTransform(bool keepLastBinding, bool chipsHidden, unsigned long long extraPerBinding)
        : keepLastBinding_(keepLastBinding), plainPrintIsText_(keepLastBinding && !chipsHidden),
          extraPerBinding_(extraPerBinding) {}

    void apply(std::string &line, const char *, std::size_t, LineResult &result) override {
        if (holdsNul(line)) {
            diagnoseInvalid(line, result);
            return;
        }
        std::size_t length = line.size();
        if (keepLastBinding_) line.append(throwAwayLevel, throwAwayLength);
        char *out = nullptr;
        try {
            out = sizedBuffer(line);
        } catch (const std::bad_alloc &) {
            // Passed on as it is, like a line that is not a cname, so that
            // the lines after it are still rewritten.
            line.resize(length);
            result.outcome = Outcome::invalid;
            result.text = line.data();
            result.length = line.size();
            result.reason = "no memory for the rewritten cname";
            return;
        }
        bool parsed = out != nullptr && rewrite(line.c_str(), out);
        if (keepLastBinding_) line.resize(length);
        if (!parsed) {
            diagnoseInvalid(line, result);
            return;
        }
        std::size_t written = std::strlen(out);
        if (keepLastBinding_ && written >= throwAwayLength) written -= throwAwayLength;
        result.text = out;
        result.length = written;
        result.outcome = applied(line, out, written) ? Outcome::changed : Outcome::unmatched;
    }

protected:
    // Prints the rewrite of text into out; false when text is not a cname.
    virtual bool rewrite(const char *text, char *out) = 0;

    // How much longer than the library's print of state its rewrite can be.
    virtual unsigned long long growth(ParseState *state) = 0;

private:
    // The cheap bound: the text, the punctuation of every level it can
    // have, and the growth of every binding it can have. Above the limit,
    // the text is parsed and the room taken from its levels; null when it
    // is not a cname.
    char *sizedBuffer(const std::string &text) {
        // Every byte a ':' or an '@' at once bounds the cheap bound; while
        // that fits under the limit, counting them is not worth its time.
        unsigned long long coarse = (text.size() + 1ull) * (18ull + extraPerBinding_);
        if (coarse <= cheapBoundLimit) return bufferOf(buffer_, static_cast<std::size_t>(coarse));
        auto count = [&text](char c) {
            return static_cast<unsigned long long>(std::count(text.begin(), text.end(), c));
        };
        unsigned long long room = text.size() + 1 + (count(':') + 1) * 17 + count('@') * extraPerBinding_;
        if (room > cheapBoundLimit && room > buffer_.size()) {
            std::unique_ptr<ParseState, StateRelease> state(dsStartParseCname(text.c_str(), 0));
            if (!state) return nullptr;
            room = parsedRoom(state.get()) + growth(state.get());
        }
        if (room > buffer_.max_size()) throw std::bad_alloc();
        return bufferOf(buffer_, static_cast<std::size_t>(room));
    }

    // Whether a rewrite applied: the output differs from the line, and from
    // what the library prints of the line without any rewrite (numbers
    // written without leading zeros, hidden bindings).
    bool applied(const std::string &line, const char *out, std::size_t length) {
        if (length == line.size() && std::memcmp(out, line.data(), length) == 0) return false;
        // The library's print of a text it parsed differs from the text
        // only where a number had leading zeros, a binding was hidden or the
        // last binding dropped. Without any of these a difference is a
        // rewrite, and asking the library again (a second parse and print,
        // as dear as the rewrite) can be saved.
        if (plainPrintIsText_ && !mayHoldLeadingZero(line)) return true;
        std::string &text = scratchText_;
        text.assign(line);
        if (keepLastBinding_) text.append(throwAwayLevel, throwAwayLength);
        std::unique_ptr<ParseState, StateRelease> state(dsStartParseCname(text.c_str(), 0));
        if (!state) return true;
        char *plain = bufferOf(scratch_, static_cast<std::size_t>(parsedRoom(state.get())));
        if (dsGetCname(state.get(), plain) != 0) return true;
        std::size_t plainLength = std::strlen(plain);
        if (keepLastBinding_ && plainLength >= throwAwayLength) plainLength -= throwAwayLength;
        return plainLength != length || std::memcmp(plain, out, length) != 0;
    }

    // A zero followed by a digit at the start of a token: where a number
    // may have leading zeros. A number starts the text or follows
    // punctuation; a zero after a letter, digit or '_' is inside a name
    // ("cell0101") or a number's later digits, which print as they stand.
    static bool mayHoldLeadingZero(const std::string &line) {
        const char *text = line.data();
        std::size_t size = line.size();
        bool inToken = false;  // the byte before is a letter, digit or '_'
        for (std::size_t at = 0; at + 1 < size; ++at) {
            char c = text[at];
            if (c == '0' && !inToken && text[at + 1] >= '0' && text[at + 1] <= '9') return true;
            inToken = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
        }
        return false;
    }

    bool keepLastBinding_;
    bool plainPrintIsText_;
    unsigned long long extraPerBinding_;
    std::vector<char> buffer_;
    std::vector<char> scratch_;
    std::string scratchText_;
};

unsigned long long perBinding(const RegisteredLengths &lengths) {
    return static_cast<unsigned long long>(lengths.lib) + lengths.cell + lengths.view;
}

class RenameTransform : public RewriteTransform {
public:
    RenameTransform(bool keepLastBinding, bool chipsHidden, const RegisteredLengths &lengths)
        : RewriteTransform(keepLastBinding, chipsHidden, perBinding(lengths)),
          perBinding_(perBinding(lengths)),
          longestCell_(lengths.cell) {}

protected:
    bool rewrite(const char *text, char *out) override { return dsGetUpdatedCPath(text, out) != 0; }

    // Only the levels whose cell is in a table change.
    unsigned long long growth(ParseState *state) override {
        unsigned long long total = 0;
        int depth = dsCnameDepth(state);
        for (int level = 0; level <= depth; ++level) {
            const char *cell = dsCnameCell(state, level);
            if (cell == nullptr) continue;
            char *out = bufferOf(cellBuffer_, std::max(std::strlen(cell), longestCell_) + 1);
            if (dsGetNewCellName(cell, out) != 0) total += perBinding_;
        }
        return total;
    }

private:
    unsigned long long perBinding_;
    std::size_t longestCell_;
    std::vector<char> cellBuffer_;
};

class ReplaceTransform : public RewriteTransform {
public:
    ReplaceTransform(bool keepLastBinding, bool chipsHidden, const std::vector<std::string> &names)
        : RewriteTransform(keepLastBinding, chipsHidden, names[2].size() + names[3].size()), names_(names) {}

protected:
    // A valid cname always prints at least its top binding, so an empty
    // buffer afterwards means that the text did not parse.
    bool rewrite(const char *text, char *out) override {
        dsReplaceCellView(text, names_[0].c_str(), names_[1].c_str(), names_[2].c_str(), names_[3].c_str(), out);
        return out[0] != '\0';
    }

    // One level at most takes the new names.
    unsigned long long growth(ParseState *) override { return names_[2].size() + names_[3].size(); }

private:
    const std::vector<std::string> &names_;
};

class NewNameTransform : public LineTransform {
public:
    explicit NewNameTransform(std::size_t longestCell) : longestCell_(longestCell) {}

    void apply(std::string &line, const char *, std::size_t, LineResult &result) override {
        if (holdsNul(line)) {
            result.outcome = Outcome::invalid;
            result.text = line.data();
            result.length = line.size();
            result.column = line.find('\0') + 1;
            result.reason = "a NUL byte cannot stand in a cell name";
            return;
        }
        char *out = bufferOf(buffer_, std::max(line.size(), longestCell_) + 1);
        bool renamed = dsGetNewCellName(line.c_str(), out) != 0;
        result.outcome = renamed ? Outcome::changed : Outcome::unmatched;
        result.text = out;
        result.length = std::strlen(out);
    }

private:
    std::size_t longestCell_;
    std::vector<char> buffer_;
};

// Standard input read for both a rename table and the lines.
void checkMapsAgainstInput(const Options &options) {
    bool mapFromStdin = std::find(options.maps.begin(), options.maps.end(), "-") != options.maps.end();
    if (!mapFromStdin) return;
    bool linesFromStdin = (options.operands.empty() && options.files.empty()) ||
                          std::find(options.files.begin(), options.files.end(), "-") != options.files.end() ||
                          std::find(options.operands.begin(), options.operands.end(), "-") != options.operands.end();
    if (linesFromStdin)
        throw UsageError("--map - reads standard input, which the " +
                         std::string(options.command == "new-name" ? "cell names" : "cnames") +
                         " come from too; give them as arguments or with --file (see 'cname " + options.command +
                         " --help')");
}

// The tables registered, their warnings, and their rows for the report.
struct LoadedTables {
    RenameTables tables;
    RowUsage usage;
    TableUse use;
};

void loadTables(const Options &options, LoadedTables &loaded) {
    checkMapsAgainstInput(options);
    loaded.tables = registerRenameTables(options.maps);
    loaded.use.warnings = checkTable(loaded.tables.rows);
    for (const TableRow &row : loaded.tables.rows) loaded.usage.addRow(row.line, row.cell, row.newCell);
    loaded.use.usage = &loaded.usage;
    loaded.use.lastLevel = !options.dropLastBinding;
}

}  // namespace

int runRename(const Options &options) {
    LoadedTables loaded;
    loadTables(options, loaded);
    ignoreChipsBinding(options.chipsHidden);
    RenameTransform transform(!options.dropLastBinding, options.chipsHidden, loaded.tables.lengths);
    return runCommand(options, transform,
                      {{&Counts::changed, "changed"},
                       {&Counts::unmatched, "matched no row"},
                       {&Counts::invalid, "invalid"}},
                      loaded.use);
}

int runReplace(const Options &options) {
    std::vector<std::string> names(options.operands.begin(), options.operands.begin() + 4);
    for (std::size_t i = 2; i < 4; ++i) {
        std::string problem = nameProblem(names[i]);
        if (!problem.empty()) throw UsageError("replace: " + problem);
    }
    // The new cell and view as one binding, in whatever library.
    std::string problem = bindingProblem("lib", names[2], names[3]);
    if (!problem.empty()) throw UsageError("replace: " + problem);
    ignoreChipsBinding(options.chipsHidden);
    ReplaceTransform transform(!options.dropLastBinding, options.chipsHidden, names);
    Options lines = options;
    lines.operands.erase(lines.operands.begin(), lines.operands.begin() + 4);
    return runCommand(lines, transform,
                      {{&Counts::changed, "replaced"},
                       {&Counts::unmatched, "unchanged"},
                       {&Counts::invalid, "invalid"}});
}

int runNewName(const Options &options) {
    LoadedTables loaded;
    loadTables(options, loaded);
    NewNameTransform transform(loaded.tables.lengths.cell);
    // Cell names only: the checks of the views and bindings are the
    // migration's.
    return runCommand(options, transform,
                      {{&Counts::changed, "renamed"},
                       {&Counts::unmatched, "not in the tables"},
                       {&Counts::invalid, "invalid"}});
}

}  // namespace cname
