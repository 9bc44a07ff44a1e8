// rename, replace and new-name: one output line for every input line, the
// lines that are not cnames (or cell names) passed on as they are.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <new>

#include "commands/commands.h"
#include "io/library_calls.h"
#include "norvane.h"
#include "migrate/rename_map.h"
#include "migrate/report.h"
#include "migrate/table_checks.h"
#include "run/command_run.h"
#include "run/status.h"

namespace cname {
namespace {

// A line handed to the library could not be rewritten for want of memory:
// passed on as it is, like a line that is not a cname, so that the lines
// after it are still rewritten.
void noMemoryFor(const std::string &line, LineResult &result) {
    result.outcome = Outcome::invalid;
    result.text = line.data();
    result.length = line.size();
    result.column = 0;
    result.reason = "no memory for the rewritten cname";
}

// What rename and replace share: the line rewritten by one sized call of
// the library, which also says whether a rewrite applied to it.
//
// A line counts as changed when its rewrite differs from what the library
// prints of it without any rewrite. The library's count settles most lines:
// nothing applied, nothing changed. Where something applied, the rewrite
// may still put the names the level had (a second run over renamed text),
// or differ from the line only where the library writes it its own way
// (numbers without leading zeros, hidden or dropped bindings).
class RewriteTransform : public LineTransform {
public:
    // printsLineAsItIs: no binding is hidden and the last one is kept, so
    // the library prints an unchanged cname as its text but for numbers.
    RewriteTransform(bool keepLastBinding, bool chipsHidden)
        : flags_(keepLastBinding ? NV_KEEP_LAST_BINDING : 0), printsLineAsItIs_(keepLastBinding && !chipsHidden) {}

    void apply(std::string &line, const char *, std::size_t, LineResult &result) override {
        if (holdsNul(line)) {
            diagnoseInvalid(line, result);
            return;
        }
        int applied = 0;
        std::ptrdiff_t length;
        try {
            length = printSized(buffer_, [&](char *buffer, std::size_t size) {
                return rewrite(line.c_str(), flags_, buffer, size, &applied);
            });
        } catch (const std::bad_alloc &) {
            length = -2;
        }
        if (length == -2) {
            noMemoryFor(line, result);
            return;
        }
        if (length < 0) {
            diagnoseInvalid(line, result);
            return;
        }
        result.text = buffer_.data();
        result.length = static_cast<std::size_t>(length);
        result.outcome = applied > 0 && differs(line, result) ? Outcome::changed : Outcome::unmatched;
        // A line that nothing renamed is written back byte for byte (a
        // number keeps its leading zeros), unless the library's print of
        // every line was asked for.
        if (result.outcome == Outcome::unmatched && printsLineAsItIs_) {
            result.text = line.data();
            result.length = line.size();
        }
    }

protected:
    // One sized rewrite of text: the library's result, and in applied how
    // many levels the rewrite applied to.
    virtual std::ptrdiff_t rewrite(const char *text, int flags, char *buffer, std::size_t size, int *applied) = 0;

private:
    // Whether the rewrite of a line that something applied to differs from
    // the library's print of the line as it is.
    bool differs(const std::string &line, const LineResult &result) {
        std::size_t same = sharedPrefix(line.data(), result.text, std::min(line.size(), result.length));
        if (same == line.size() && same == result.length) return false;
        // The print of the line differs from it only in its numbers with
        // leading zeros, so it has the line's bytes up to the first of
        // them: a rewrite that parts from the line before that differs
        // from the print too.
        if (printsLineAsItIs_ && !mayHoldLeadingZero(line, same)) return true;
        // The print with nothing replaced, by the same rules.
        std::ptrdiff_t length = printSized(plain_, [&](char *buffer, std::size_t size) {
            return nvReplaceCellView(line.c_str(), nullptr, nullptr, nullptr, nullptr, flags_, buffer, size, nullptr);
        });
        return length < 0 || static_cast<std::size_t>(length) != result.length ||
               std::memcmp(plain_.data(), result.text, result.length) != 0;
    }

    // How many bytes a and b share from their start, up to size: eight at
    // a time, then one by one in the word that differs.
    static std::size_t sharedPrefix(const char *a, const char *b, std::size_t size) {
        std::size_t at = 0;
        for (; at + 8 <= size; at += 8) {
            std::uint64_t wordA, wordB;
            std::memcpy(&wordA, a + at, sizeof wordA);
            std::memcpy(&wordB, b + at, sizeof wordB);
            if (wordA != wordB) break;
        }
        while (at < size && a[at] == b[at]) ++at;
        return at;
    }

    // A zero followed by a digit at the start of a token, at or before
    // byte last: where a number may have leading zeros. A number starts
    // the text or follows punctuation; a zero after a letter, digit or '_'
    // is inside a name ("cell0101") or a number's later digits, which
    // print as they stand.
    static bool mayHoldLeadingZero(const std::string &line, std::size_t last) {
        const char *text = line.data();
        // A zero needs a byte after it.
        const char *end = text + std::min(last + 1, line.size() > 0 ? line.size() - 1 : 0);
        // Only the zeros are looked at: memchr finds them, and most lines
        // have few, each inside a cell name.
        for (const char *at = text; at < end;) {
            const char *zero = static_cast<const char *>(std::memchr(at, '0', static_cast<std::size_t>(end - at)));
            if (zero == nullptr) return false;
            if (isDigit(zero[1]) && (zero == text || !isTokenByte(zero[-1]))) return true;
            at = zero + 1;
        }
        return false;
    }

    static bool isDigit(char c) { return c >= '0' && c <= '9'; }
    static bool isTokenByte(char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || isDigit(c) || c == '_';
    }

    int flags_;
    bool printsLineAsItIs_;
    std::vector<char> buffer_;
    std::vector<char> plain_;
};

// A line is changed when a table row applied to one of its levels.
class RenameTransform : public RewriteTransform {
public:
    using RewriteTransform::RewriteTransform;

protected:
    std::ptrdiff_t rewrite(const char *text, int flags, char *buffer, std::size_t size, int *applied) override {
        return nvGetUpdatedCPath(text, flags, buffer, size, applied);
    }
};

// A line is changed when a level took the new cell and view.
class ReplaceTransform : public RewriteTransform {
public:
    ReplaceTransform(bool keepLastBinding, bool chipsHidden, const std::vector<std::string> &names)
        : RewriteTransform(keepLastBinding, chipsHidden), names_(names) {}

protected:
    std::ptrdiff_t rewrite(const char *text, int flags, char *buffer, std::size_t size, int *applied) override {
        return nvReplaceCellView(text, names_[0].c_str(), names_[1].c_str(), names_[2].c_str(), names_[3].c_str(),
                                 flags, buffer, size, applied);
    }

private:
    const std::vector<std::string> &names_;
};

class NewNameTransform : public LineTransform {
public:
    void apply(std::string &line, const char *, std::size_t, LineResult &result) override {
        if (holdsNul(line)) {
            result.outcome = Outcome::invalid;
            result.text = line.data();
            result.length = line.size();
            result.column = line.find('\0') + 1;
            result.reason = "a NUL byte cannot stand in a cell name";
            return;
        }
        std::ptrdiff_t length = printSized(buffer_, [&line](char *buffer, std::size_t size) {
            return nvGetNewCellName(line.c_str(), buffer, size);
        });
        // A cell that no table names is written as it is.
        result.outcome = length >= 0 ? Outcome::changed : Outcome::unmatched;
        result.text = length >= 0 ? buffer_.data() : line.data();
        result.length = length >= 0 ? static_cast<std::size_t>(length) : line.size();
    }

private:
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
    RenameTransform transform(!options.dropLastBinding, options.chipsHidden);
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
    NewNameTransform transform;
    // Cell names only: the checks of the views and bindings are the
    // migration's.
    return runCommand(options, transform,
                      {{&Counts::changed, "renamed"},
                       {&Counts::unmatched, "not in the tables"},
                       {&Counts::invalid, "invalid"}});
}

}  // namespace cname
