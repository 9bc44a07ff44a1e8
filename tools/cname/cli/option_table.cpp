/*
 * Defines one row for each option: its names, the name of its value, whether it may repeat, its
 * help text and a store function that checks a value and writes it into Options. The rows are read
 * by OptionId, and the relation rows say which given options exclude or need others, with the
 * usage message and an optional help note. Every check reports through usageProblem, which throws
 * UsageError naming the help to read, so a store function either stores its value or leaves by
 * exception. longName and firstName cut the CLI11-style name list so that messages can name an
 * option.
 */
#include "cli/option_table.h"

#include <climits>

#include "run/status.h"

namespace cname {
namespace {

// A count given to an option: decimal digits only (leading zeros allowed,
// as in cnames), 0 to INT_MAX. Stops multiplying as soon as the value is
// too large.
int countValue(const OptionUse &use) {
    long long value = 0;
    // An empty value is refused up front; without this the loop would not run and "" would read as
    // 0.
    bool valid = !use.value.empty();
    for (char c : use.value) {
        // The bound is tested before the next multiplication, so value never exceeds 10 * INT_MAX
        // + 9 and cannot overflow long long: with "99999999999", ten digits make 9999999999, which
        // is above INT_MAX, and the eleventh digit stops the loop.
        if (c < '0' || c > '9' || value > INT_MAX) {
            valid = false;
            break;
        }
        value = value * 10 + (c - '0');
    }
    // Catches the last digit that carries the value past INT_MAX, which the loop cannot see:
    // "2147483648" passes the loop at 214748364 and ends at 2147483648.
    if (!valid || value > INT_MAX)
        usageProblem(use.command, use.name + " needs a number from 0 to 2147483647, not '" + use.value + "'");
    return static_cast<int>(value);
}

// A switch given.
template <bool Options::*flag>
void setSwitch(const OptionUse &, Options &options) {
    // One instantiation per flag member, so each switch row gets a plain function pointer that
    // fits the store field.
    options.*flag = true;
}

// --up and --from: whether the level was given, and its number.
template <bool Options::*given, int Options::*level>
void storeLevel(const OptionUse &use, Options &options) {
    // The given flag is set before the value is read; if countValue throws, the UsageError ends
    // the whole command line anyway.
    options.*given = true;
    options.*level = countValue(use);
}

// A name of a file, a pattern or a suffix: anything but empty.
const std::string &nonEmpty(const OptionUse &use, const char *what) {
    // Returns a reference into the use's value, so callers copy it (push_back or assignment) while
    // the OptionUse is still alive.
    if (use.value.empty()) usageProblem(use.command, use.name + " needs " + what);
    return use.value;
}

// optionDefinition indexes this array by OptionId and never checks a row's id field, so the rows
// must stay in the enum's order. --no-progress has empty help because --progress describes both.
const OptionDefinition definitions[optionCount] = {
    {optJson, "--json", nullptr, false,
     R"(  --json           one JSON object a line instead:
                   {"cname":TEXT,"levels":[{"level":0,"identifier":null,
                   "index":null,"library":TEXT,"cell":TEXT,"view":TEXT,
                   "bound":true},...]}, absent fields as null; for a line that
                   is not a cname {"cname":TEXT,"error":"not a valid cname",
                   "column":N,"reason":TEXT}.
)",
     setSwitch<&Options::json>},
    {optDepth, "--depth", "N", false,
     R"(  --depth N        show levels 0 to N; what lies below level N is counted in
                   its node
)",
     [](const OptionUse &use, Options &options) { options.depth = countValue(use); }},
    {optDot, "--dot", nullptr, false,
     R"(  --dot            a Graphviz digraph instead (dot -Tsvg draws it)
)",
     setSwitch<&Options::dot>},
    {optUp, "--up", "N", false,
     R"(  --up N           the cname of the instance N levels above the last one
                   (N equal to the depth gives the top binding alone)
)",
     storeLevel<&Options::hasUp, &Options::up>},
    {optFrom, "--from", "LEVEL", false,
     R"(  --from LEVEL     the path of the last level as seen from the design of
                   LEVEL, starting with that level's binding
)",
     storeLevel<&Options::hasFrom, &Options::from>},
    {optMap, "--map", "FILE", true,
     R"(  --map FILE       a rename table; repeatable, registered in order, so a later
                   line for the same cell wins. One cell a line, four fields
                   separated by tabs: cell, new library, new cell, new view.
                   Lines starting with '#' and blank lines are skipped. The view
                   changes only when the new cell is itself in the table (a line
                   whose cell and new cell are equal gives that cell's view).
                   A line with another number of fields, an empty field or a
                   name that a cname cannot hold stops cname with status 2
                   before anything is written.
)",
     [](const OptionUse &use, Options &options) { options.maps.push_back(nonEmpty(use, "a file name")); }},
    {optStrict, "--strict", nullptr, false,
     R"(  --strict         the tables' warnings are errors: status 2 before anything is
                   read or written. Warnings (TABLE:LINE: reason on standard
                   error): a field with leading or trailing spaces, a cell listed
                   again (the later row wins), a new cell that is itself a
                   registered cell (its row's view does not apply and renames
                   never chain), a view that can never apply.
)",
     setSwitch<&Options::strict>},
    {optChipsHidden, "--chips-hidden", nullptr, false,
     R"(  --chips-hidden   leave out the binding of instance levels whose view is
                   exactly "chips"
)",
     setSwitch<&Options::chipsHidden>},
    {optDropLastBinding, "--drop-last-binding", nullptr, false,
     R"(  --drop-last-binding
                   write the last level without its binding, as the library
                   prints it (by default the binding is kept and rewritten)
)",
     setSwitch<&Options::dropLastBinding>},
    {optInPlace, "--in-place", nullptr, false,
     R"(  --in-place       rewrite each file given with --file where it is, instead of
                   writing standard output, as one transaction: each changed
                   file's new text goes to a temporary .NAME.cname-tmp-XXXXXX
                   beside it with its mode, owner, group and extended
                   attributes, synced; once every file is ready and unchanged
                   since it was read, a journal .cname-migration records the
                   commit and all are renamed over their files, so the tree is
                   all old or all new. A run after a killed one completes its
                   commit, or removes its temporaries and starts afresh. A
                   file with no line to change is not written; read-only and
                   hard-linked files and files of another owner are refused
                   before anything is written. Invalid lines stay as they are.
)",
     setSwitch<&Options::inPlace>},
    {optBackup, "--backup", "SUFFIX", false,
     R"(  --backup SUFFIX  with --in-place: keep each rewritten file's original as
                   NAME + SUFFIX
)",
     [](const OptionUse &use, Options &options) {
         // The suffix is stored even when empty; checkedOptions refuses an empty suffix once the
         // relations are checked, so the message can say what --backup needs.
         options.hasBackup = true;
         options.backupSuffix = use.value;
     }},
    {optAllowReadOnly, "--allow-read-only", nullptr, false,
     R"(  --allow-read-only
                   with --in-place: replace read-only files too (they stay
                   read-only)
)",
     setSwitch<&Options::allowReadOnly>},
    {optBreakHardLinks, "--break-hard-links", nullptr, false,
     R"(  --break-hard-links
                   with --in-place: replace files that have other hard links
                   too (the other names keep the old text)
)",
     setSwitch<&Options::breakHardLinks>},
    {optDryRun, "--dry-run", nullptr, false,
     R"(  --dry-run        write no file; print the unified diff of what --in-place
                   would change (patch -p1 applies it)
)",
     setSwitch<&Options::dryRun>},
    {optReport, "--report", "FILE", false,
     R"(  --report FILE    write a JSON report at the end: {"files":[{"path","lines",
                   "changed","invalid","written"}...],"rows":[{"line","cell",
                   "used"}...],"lines","changed","invalid","committed"}, also
                   when the run fails; "used" counts the cnames a table row
                   applied to (0: never, often a typo)
)",
     [](const OptionUse &use, Options &options) { options.report = nonEmpty(use, "a file name"); }},
    {optField, "--field", "N", false,
     R"(  --field N        rewrite field N (from 1) of each line and keep every other
                   byte; a line with fewer fields is passed on and reported
)",
     [](const OptionUse &use, Options &options) {
         // countValue accepts 0, but Options::field uses 0 for the whole line, so a given 0 is
         // refused here; "3" stores 3, the third field.
         int number = countValue(use);
         if (number < 1) usageProblem(use.command, use.name + " counts fields from 1");
         options.field = static_cast<std::size_t>(number);
     }},
    {optDelimiter, "--delimiter", "C", false,
     R"(  --delimiter C    the byte between fields with --field (default: tab)
)",
     [](const OptionUse &use, Options &options) {
         const std::string &value = use.value;
         // Exactly one byte: a multi-byte UTF-8 character is refused, and so is a line break,
         // since lines are split on it first.
         if (value.size() != 1 || value[0] == '\n' || value[0] == '\r')
             usageProblem(use.command, use.name + " needs one byte other than a line break, not '" + value + "'");
         options.delimiter = value[0];
     }},
    {optJobs, "-j,--jobs", "N", false,
     R"(  -j, --jobs N     N worker processes (default: one per processor); the output,
                   messages, report and status are those of -j 1. Standard input
                   from a terminal, output to a terminal and CNAME arguments run
                   in one process, and so does every run on Windows.
)",
     [](const OptionUse &use, Options &options) {
         int count = countValue(use);
         // A jobs value of 0 in Options means one per processor, but it can only come from
         // checkedOptions' default, never from the command line.
         if (count < 1) usageProblem(use.command, use.name + " needs a number of jobs from 1");
         options.jobs = static_cast<unsigned>(count);
     }},
    {optFile, "--file", "PATH", true,
     R"(  --file PATH      read one cname a line from PATH ('-' is standard input);
                   repeatable, read in order; not together with CNAME arguments.
                   A directory is walked recursively (byte order of names,
                   symbolic links not followed) for the files --include names;
                   a file reached twice is read once. On Windows a '*' or '?'
                   in the file name is expanded.
)",
     [](const OptionUse &use, Options &options) { options.files.push_back(nonEmpty(use, "a file name")); }},
    {optInclude, "--include", "GLOB", true,
     R"(  --include GLOB   with a directory in --file (required then): the file names
                   to take ('*', '?', [set], [!set]); repeatable
)",
     [](const OptionUse &use, Options &options) { options.includes.push_back(nonEmpty(use, "a pattern")); }},
    {optMaxErrors, "--max-errors", "N", false,
     R"(  --max-errors N   report at most N invalid lines one by one (default: all)
)",
     [](const OptionUse &use, Options &options) { options.maxErrors = countValue(use); }},
    {optMaxWarnings, "--max-warnings", "N", false,
     R"(  --max-warnings N show at most N table warnings of each kind (default: 10);
                   the report lists all of them
)",
     [](const OptionUse &use, Options &options) { options.maxWarnings = countValue(use); }},
    {optQuiet, "-q,--quiet", nullptr, false,
     R"(  -q, --quiet      no summary at the end
)",
     setSwitch<&Options::quiet>},
    {optProgress, "--progress", nullptr, false,
     R"(  --progress, --no-progress
                   a progress line on standard error; by default shown when
                   standard error is a terminal and standard output is not
)",
     [](const OptionUse &, Options &options) { options.progress = ProgressMode::shown; }},
    // Described with --progress.
    {optNoProgress, "--no-progress", nullptr, false, "",
     [](const OptionUse &, Options &options) { options.progress = ProgressMode::hidden; }},
    {optHelp, "-h,--help", nullptr, false,
     R"(  -h, --help       this help
)",
     [](const OptionUse &, Options &) {}},
};

// Checked in row order, so the first matching row gives the message. An excludes row fires when
// both options are given, whichever was first, so one row per pair is enough; a needs row works
// one way only, e.g. --backup needs --in-place but not the reverse. Only the --chips-hidden row
// carries a help note.
const OptionRelation relations[] = {
    {optUp, Relation::excludes, optFrom, "--up and --from exclude each other", nullptr},
    {optChipsHidden, Relation::excludes, optFrom, "--chips-hidden does not apply to --from", "not with --from"},
    {optProgress, Relation::excludes, optNoProgress, "--progress and --no-progress exclude each other", nullptr},
    {optDot, Relation::excludes, optJson, "--dot and --json exclude each other", nullptr},
    {optDelimiter, Relation::needs, optField, "--delimiter applies to --field", nullptr},
    {optInPlace, Relation::excludes, optDryRun, "--in-place and --dry-run exclude each other", nullptr},
    {optBackup, Relation::needs, optInPlace, "--backup applies to --in-place", nullptr},
    {optAllowReadOnly, Relation::needs, optInPlace, "--allow-read-only applies to --in-place", nullptr},
    {optBreakHardLinks, Relation::needs, optInPlace, "--break-hard-links applies to --in-place", nullptr},
};

}  // namespace

const OptionDefinition &optionDefinition(OptionId id) {
    // No bounds check: id must be below optionCount.
    return definitions[id];
}

const OptionRelation *optionRelations(std::size_t &count) {
    // The count comes from the array's size, so adding a row needs no other change.
    count = sizeof relations / sizeof relations[0];
    return relations;
}

std::string longName(OptionId id) {
    std::string names = definitions[id].names;
    // The text after the last comma: "-j,--jobs" gives "--jobs", and "--json", which has no comma,
    // gives itself.
    std::size_t comma = names.rfind(',');
    return comma == std::string::npos ? names : names.substr(comma + 1);
}

std::string firstName(OptionId id) {
    std::string names = definitions[id].names;
    // find returns npos when there is no comma, and substr(0, npos) keeps the whole text;
    // "-j,--jobs" gives "-j".
    return names.substr(0, names.find(','));
}

void usageProblem(const std::string &command, const std::string &problem) {
    // An empty command name points to the overview help instead of a command's.
    std::string see = command.empty() ? "cname --help" : "cname " + command + " --help";
    throw UsageError(problem + " (see '" + see + "')");
}

}  // namespace cname
