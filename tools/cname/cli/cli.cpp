#include "cli/cli.h"

#include <CLI/CLI.hpp>

#include <algorithm>
#include <climits>

#include "norvane.h"
#include "run/status.h"

namespace cname {
namespace {

const char *const overview =
    "usage: cname COMMAND [OPTIONS] [CNAME...]\n"
    "\n"
    "Reads, prints and rewrites cnames such as @work.top(sch):I1@cells.mid(sym):I2(3).\n"
    "\n"
    "commands:\n"
    "  parse      the fields of every level, as a table or as JSON\n"
    "  print      the cname as the library writes it, an ancestor's, or a sub-design path\n"
    "  rename     rewrite cnames after cells moved to new libraries, names or views\n"
    "  replace    replace one cell and view in every cname\n"
    "  new-name   the new names of cells\n"
    "  build      cnames from the levels that 'parse --json' writes\n"
    "\n"
    "Every command reads its cnames from its arguments ('-' is standard input);\n"
    "without them, one a line from the files given with --file (repeatable; '-'\n"
    "is standard input), or from standard input. A line ends at \"\\n\" or \"\\r\\n\",\n"
    "which its output line ends with too; a UTF-8 byte-order mark at the start\n"
    "of a file is kept apart and written back; UTF-16 files are refused. A\n"
    "line that is not a cname is reported on standard error as\n"
    "FILE:LINE:COLUMN: reason and passed on unchanged. An argument that holds a\n"
    "line break is refused. Each command ends with a summary on standard error.\n"
    "\n"
    "exit status:\n"
    "  0  every line done\n"
    "  1  some lines were not valid cnames\n"
    "  2  usage error, bad rename table, unreadable or UTF-16 input\n"
    "  3  the ancestor or sub-design asked for does not exist for some line\n"
    "  4  standard output could not be written (a closed pipe ends the run quietly)\n"
    "2 and 4 end the run at once; otherwise 1 comes before 3.\n"
    "\n"
    "'cname help COMMAND' or 'cname COMMAND --help' describes a command;\n"
    "'cname --version' gives the version.\n";

const char *const inputHelp =
    "  --file PATH      read one cname a line from PATH ('-' is standard input);\n"
    "                   repeatable, read in order; not together with CNAME arguments.\n"
    "                   A directory is walked recursively (byte order of names,\n"
    "                   symbolic links not followed) for the files --include names;\n"
    "                   a file reached twice is read once. On Windows a '*' or '?'\n"
    "                   in the file name is expanded.\n"
    "  --include GLOB   with a directory in --file (required then): the file names\n"
    "                   to take ('*', '?', [set], [!set]); repeatable\n"
    "  --max-errors N   report at most N invalid lines one by one (default: all)\n"
    "  -q, --quiet      no summary at the end\n"
    "  --progress, --no-progress\n"
    "                   a progress line on standard error; by default shown when\n"
    "                   standard error is a terminal and standard output is not\n"
    "  -h, --help       this help\n";

const char *const mapHelp =
    "  --map FILE       a rename table; repeatable, registered in order, so a later\n"
    "                   line for the same cell wins. One cell a line, four fields\n"
    "                   separated by tabs: cell, new library, new cell, new view.\n"
    "                   Lines starting with '#' and blank lines are skipped. The view\n"
    "                   changes only when the new cell is itself in the table (a line\n"
    "                   whose cell and new cell are equal gives that cell's view).\n"
    "                   A line with another number of fields, an empty field or a\n"
    "                   name that a cname cannot hold stops cname with status 2\n"
    "                   before anything is written.\n";

const char *const strictHelp =
    "  --strict         the tables' warnings are errors: status 2 before anything is\n"
    "                   read or written. Warnings (TABLE:LINE: reason on standard\n"
    "                   error): a field with leading or trailing spaces, a cell listed\n"
    "                   again (the later row wins), a new cell that is itself a\n"
    "                   registered cell (its row's view does not apply and renames\n"
    "                   never chain), a view that can never apply.\n";

const char *const migrationHelp =
    "  --in-place       rewrite each file given with --file where it is, instead of\n"
    "                   writing standard output: the new text goes to a temporary\n"
    "                   file .NAME.cname-tmp-XXXXXX beside it with the file's mode,\n"
    "                   owner, group and extended attributes; once every file is\n"
    "                   ready, all are renamed over their files in one commit,\n"
    "                   recorded in a journal .cname-migration, so the tree is all\n"
    "                   old or all new; a run after a killed one completes its commit\n"
    "                   or starts afresh. A file with no line to change is not\n"
    "                   written. Invalid lines stay as they are. Read-only files,\n"
    "                   files with several hard links and files of another owner\n"
    "                   are refused before anything is written.\n"
    "  --allow-read-only, --break-hard-links\n"
    "                   with --in-place: replace read-only files, files with\n"
    "                   several hard links, all the same\n"
    "  --backup SUFFIX  with --in-place: keep each rewritten file's original as\n"
    "                   NAME + SUFFIX\n"
    "  --dry-run        write no file; print the unified diff of what --in-place\n"
    "                   would change (patch -p1 applies it)\n"
    "  --report FILE    write a JSON report at the end: {\"files\":[{\"path\",\"lines\",\n"
    "                   \"changed\",\"invalid\",\"written\"}...],\"rows\":[{\"line\",\"cell\",\n"
    "                   \"used\"}...],\"lines\",\"changed\",\"invalid\"}; \"used\" counts the\n"
    "                   cnames a table row applied to (0: never, often a typo)\n"
    "  --field N        rewrite field N (from 1) of each line and keep every other\n"
    "                   byte; a line with fewer fields is passed on and reported\n"
    "  --delimiter C    the byte between fields with --field (default: tab)\n"
    "  -j, --jobs N     N worker processes (default: one per processor); the output,\n"
    "                   messages, report and status are those of -j 1. Standard input\n"
    "                   from a terminal, output to a terminal and CNAME arguments run\n"
    "                   in one process, and so does every run on Windows.\n";

const char *const bindingHelp =
    "  --chips-hidden   leave out the binding of instance levels whose view is\n"
    "                   exactly \"chips\"\n"
    "  --drop-last-binding\n"
    "                   write the last level without its binding, as the library\n"
    "                   prints it (by default the binding is kept and rewritten)\n";

// What a command takes besides --file, --max-errors, -q, --progress and
// --help.
enum OptionFlags : unsigned {
    takesJson = 1,
    takesLevels = 2,        // --up, --from
    takesChipsHidden = 4,
    takesMaps = 8,
    takesDropLastBinding = 16,
    takesMigration = 32,    // --in-place, --backup, --dry-run, --report, --field, --delimiter, -j
};

struct CommandEntry {
    const char *name;
    unsigned options;
    const char *usage;
    const char *help;
};

const CommandEntry commands[] = {
    {"parse", takesJson, "usage: cname parse [--json] [OPTIONS] [--file FILE]... [CNAME...]\n",
     "\n"
     "Prints each cname on a line of its own, then a table of its levels, one row\n"
     "a level, and a blank line. Level 0 is the top design. Columns: level,\n"
     "identifier, index, library, cell, view (\"-\" when the level has none), and\n"
     "bound: whether the cname wrote a binding @library.cell(view) for the level.\n"
     "A line that is not a cname is printed as it is, followed by a blank line.\n"
     "\n"
     "  --json           one JSON object a line instead:\n"
     "                   {\"cname\":TEXT,\"levels\":[{\"level\":0,\"identifier\":null,\n"
     "                   \"index\":null,\"library\":TEXT,\"cell\":TEXT,\"view\":TEXT,\n"
     "                   \"bound\":true},...]}, absent fields as null; for a line that\n"
     "                   is not a cname {\"cname\":TEXT,\"error\":\"not a valid cname\",\n"
     "                   \"column\":N,\"reason\":TEXT}.\n"},
    {"print", takesLevels | takesChipsHidden,
     "usage: cname print [--up N | --from LEVEL] [--chips-hidden] [OPTIONS] [--file FILE]... [CNAME...]\n",
     "\n"
     "Prints each cname exactly as the library writes it back, one line each: the\n"
     "last level without its binding. A line that is not a cname is printed as it\n"
     "is (status 1); a cname without the ancestor or level asked for gives an\n"
     "empty line (status 3). Both are reported.\n"
     "\n"
     "  --up N           the cname of the instance N levels above the last one\n"
     "                   (N equal to the depth gives the top binding alone)\n"
     "  --from LEVEL     the path of the last level as seen from the design of\n"
     "                   LEVEL, starting with that level's binding\n"
     "  --chips-hidden   leave out the binding of instance levels whose view is\n"
     "                   exactly \"chips\" (not with --from)\n"},
    {"rename", takesMaps | takesChipsHidden | takesDropLastBinding | takesMigration,
     "usage: cname rename --map FILE... [--chips-hidden] [--drop-last-binding] [OPTIONS] [--file FILE]... [CNAME...]\n"
     "       cname rename --map FILE... --in-place|--dry-run [OPTIONS] --file PATH... [--include GLOB]...\n",
     "\n"
     "Rewrites every cname with the cells of the rename tables given their new\n"
     "library, cell and view, the last level's binding included, one output line\n"
     "for every input line; a line that is not a cname is passed on as it is.\n"
     "The summary counts the lines changed (a table row applied), the lines no\n"
     "row matched and the invalid lines.\n"
     "\n"},
    {"replace", takesChipsHidden | takesDropLastBinding | takesMigration,
     "usage: cname replace [--chips-hidden] [--drop-last-binding] [OPTIONS] OLDCELL OLDVIEW NEWCELL NEWVIEW\n"
     "                     [--file FILE]... [CNAME...]\n"
     "       cname replace [OPTIONS] --in-place|--dry-run OLDCELL OLDVIEW NEWCELL NEWVIEW --file PATH...\n",
     "\n"
     "In every cname, gives the first level whose cell is OLDCELL and whose view\n"
     "is OLDVIEW the cell NEWCELL and the view NEWVIEW (the last level's binding\n"
     "counts too unless --drop-last-binding is given); the library stays. One\n"
     "output line for every input line; a line that is not a cname is passed on\n"
     "as it is. NEWCELL and NEWVIEW must read back as a binding.\n"
     "\n"},
    {"new-name", takesMaps, "usage: cname new-name --map FILE... [OPTIONS] [--file FILE]... [CELL...]\n",
     "\n"
     "Prints the new name of each cell, or the cell itself when no table names it,\n"
     "one line each. Reads cell names, not cnames, from the arguments or the\n"
     "files.\n"
     "\n"},
    {"build", 0, "usage: cname build [OPTIONS] [--file FILE]... [JSON...]\n",
     "\n"
     "The inverse of 'parse --json': reads one JSON object a line in the schema\n"
     "that 'parse --json' writes and prints its cname, every level's binding\n"
     "included. Only \"levels\" is read; texts are strings or {\"bytes\":BASE64}.\n"
     "A name is written as it stands when the library reads it back as itself,\n"
     "else between backslashes when that reads back (the summary counts those);\n"
     "a name that reads back neither way, and a line that is not such JSON, is\n"
     "reported and gives an empty output line (status 1).\n"
     "\n"},
};

const CommandEntry *findCommand(const std::string &name) {
    for (const CommandEntry &command : commands)
        if (name == command.name) return &command;
    return nullptr;
}

std::string helpOf(const CommandEntry &command) {
    std::string text = command.usage;
    text += command.help;
    if (command.options & takesMaps) text += mapHelp;
    if ((command.options & takesMaps) && (command.options & takesMigration)) text += strictHelp;
    if (command.options & takesDropLastBinding) text += bindingHelp;
    if (command.options & takesMigration) text += migrationHelp;
    text += inputHelp;
    return text;
}

[[noreturn]] void usage(const std::string &command, const std::string &problem) {
    std::string see = command.empty() ? "cname --help" : "cname " + command + " --help";
    throw UsageError(problem + " (see '" + see + "')");
}

// A level count: decimal digits only (leading zeros allowed, as in cnames),
// 0 to INT_MAX. Stops multiplying as soon as the value is too large.
int levelNumber(const std::string &command, const std::string &option, const std::string &text) {
    long long value = 0;
    bool valid = !text.empty();
    for (char c : text) {
        if (c < '0' || c > '9' || value > INT_MAX) {
            valid = false;
            break;
        }
        value = value * 10 + (c - '0');
    }
    if (!valid || value > INT_MAX) usage(command, option + " needs a number from 0 to 2147483647, not '" + text + "'");
    return static_cast<int>(value);
}

void checkOperands(const std::string &command, const std::vector<std::string> &operands) {
    for (std::size_t i = 0; i < operands.size(); ++i) {
        if (operands[i].find_first_of("\r\n") != std::string::npos)
            usage(command, "operand " + std::to_string(i + 1) + " '" + oneLineText(operands[i]) +
                               "' holds a line break, which no line of input or output can hold");
    }
}

// CLI11's own words for an error, in the tool's voice.
std::string cliProblem(const CLI::ParseError &error) {
    std::string text = error.what();
    // "--up: 1 required TEXT missing"
    std::size_t colon = text.find(": ");
    if (dynamic_cast<const CLI::ArgumentMismatch *>(&error) != nullptr && text.compare(0, 2, "--") == 0 &&
        colon != std::string::npos)
        return text.substr(0, colon) + " needs a value";
    if (!text.empty() && text[0] >= 'A' && text[0] <= 'Z') text[0] = static_cast<char>(text[0] - 'A' + 'a');
    return text;
}

// CLI11 lets a switch take a value ("--json=false"); cname's switches take
// none.
void refuseSwitchValues(int argc, char **argv) {
    static const char *const switches[] = {"--help", "--version", "--json", "--chips-hidden", "--drop-last-binding",
                                           "--quiet", "--progress", "--no-progress", "--in-place",
                                           "--dry-run", "--strict"};
    std::string command = argc > 1 ? argv[1] : "";
    if (findCommand(command) == nullptr) command.clear();
    for (int i = 1; i < argc; ++i) {
        std::string argument = argv[i];
        if (argument == "--") return;
        std::size_t equals = argument.find('=');
        if (argument.compare(0, 2, "--") != 0 || equals == std::string::npos) continue;
        std::string name = argument.substr(0, equals);
        for (const char *known : switches)
            if (name == known) usage(command, name + " takes no value");
    }
}

}  // namespace

CommandLine parseCommandLine(int argc, char **argv) {
    CommandLine line;
    Options &options = line.options;
    refuseSwitchValues(argc, argv);

    CLI::App app("", "cname");
    app.set_help_flag();
    app.allow_windows_style_options(false);
    app.allow_extras();
    app.require_subcommand(0, 1);
    bool version = false;
    bool topHelp = false;
    app.add_flag("--version", version);
    app.add_flag("-h,--help", topHelp);

    std::vector<std::string> helpTopics;
    CLI::App *help = app.add_subcommand("help");
    help->set_help_flag();
    help->allow_extras();
    help->add_option("topic", helpTopics);

    struct Parsed {
        const CommandEntry *entry;
        CLI::App *app;
    };
    std::vector<Parsed> parsed;
    bool commandHelp = false;
    bool progressShown = false;
    bool progressHidden = false;
    std::string maxErrors, up, from, field, delimiter, jobs;
    for (const CommandEntry &entry : commands) {
        CLI::App *sub = app.add_subcommand(entry.name);
        sub->set_help_flag();
        sub->allow_extras();
        sub->allow_windows_style_options(false);
        sub->add_flag("-h,--help", commandHelp);
        sub->add_option("--file", options.files)->allow_extra_args(false);
        sub->add_option("--max-errors", maxErrors);
        sub->add_flag("-q,--quiet", options.quiet);
        sub->add_flag("--progress", progressShown);
        sub->add_flag("--no-progress", progressHidden);
        if (entry.options & takesJson) sub->add_flag("--json", options.json);
        if (entry.options & takesLevels) {
            sub->add_option("--up", up);
            sub->add_option("--from", from);
        }
        if (entry.options & takesChipsHidden) sub->add_flag("--chips-hidden", options.chipsHidden);
        if (entry.options & takesMaps) sub->add_option("--map", options.maps)->allow_extra_args(false);
        if (entry.options & takesDropLastBinding) sub->add_flag("--drop-last-binding", options.dropLastBinding);
        sub->add_option("--include", options.includes)->allow_extra_args(false);
        if ((entry.options & takesMaps) && (entry.options & takesMigration)) sub->add_flag("--strict", options.strict);
        if (entry.options & takesMigration) {
            sub->add_flag("--in-place", options.inPlace);
            sub->add_flag("--dry-run", options.dryRun);
            sub->add_option("--backup", options.backupSuffix);
            sub->add_flag("--allow-read-only", options.allowReadOnly);
            sub->add_flag("--break-hard-links", options.breakHardLinks);
            sub->add_option("--report", options.report);
            sub->add_option("--field", field);
            sub->add_option("--delimiter", delimiter);
            sub->add_option("-j,--jobs", jobs);
        }
        sub->add_option("operands", options.operands);
        parsed.push_back({&entry, sub});
    }

    const CommandEntry *chosen = nullptr;
    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError &error) {
        for (const Parsed &command : parsed)
            if (command.app->parsed()) chosen = command.entry;
        usage(chosen != nullptr ? chosen->name : "", cliProblem(error));
    }
    CLI::App *chosenApp = nullptr;
    for (const Parsed &command : parsed) {
        if (command.app->parsed()) {
            chosen = command.entry;
            chosenApp = command.app;
        }
    }

    // The command comes first: a word before it is not skipped, and after a
    // "--" there CLI11 would take every command name that follows for a
    // command of its own, the last of them in the table winning.
    std::vector<std::string> extras = app.remaining();
    if (!extras.empty()) {
        if (extras[0] == "--") usage("", "'--' ends a command's options; it comes after the command");
        if (!extras[0].empty() && extras[0][0] == '-') usage("", "unknown option '" + extras[0] + "'");
        usage("", "unknown command '" + extras[0] + "'");
    }
    int commandsGiven = help->parsed() ? 1 : 0;
    for (const Parsed &command : parsed) commandsGiven += command.app->parsed() ? 1 : 0;
    if (commandsGiven > 1) usage("", "one command at a time");
    if (chosen != nullptr && version) usage(chosen->name, "--version takes no command");

    line.action = Action::showText;
    if (chosen == nullptr) {
        if (help->parsed()) {
            if (helpTopics.size() > 1 || !help->remaining().empty())
                usage("", "'cname help' takes one command at most");
            if (helpTopics.empty()) {
                line.text = overview;
                return line;
            }
            const CommandEntry *topic = findCommand(helpTopics[0]);
            if (topic == nullptr) usage("", "unknown command '" + helpTopics[0] + "'");
            line.text = helpOf(*topic);
            return line;
        }
        if (topHelp) {
            line.text = overview;
            return line;
        }
        if (version) {
            line.text = std::string("cname (norvane) ") + NORVANE_VERSION + "\n";
            return line;
        }
        throw UsageError("no command given (see 'cname --help')");
    }

    const std::string name = chosen->name;
    options.command = name;
    // "cname --help COMMAND" asks for the command's help too.
    if (commandHelp || topHelp) {
        line.text = helpOf(*chosen);
        return line;
    }
    // CLI11 keeps the "--" that ends the options among what it did not take.
    for (const std::string &extra : chosenApp->remaining())
        if (extra != "--") usage(name, "unknown option '" + extra + "'");
    line.action = Action::run;

    auto given = [chosenApp](const char *option) {
        const CLI::Option *found = chosenApp->get_option_no_throw(option);
        return found != nullptr && found->count() > 0;
    };
    if (given("--up")) {
        options.hasUp = true;
        options.up = levelNumber(name, "--up", up);
    }
    if (given("--from")) {
        options.hasFrom = true;
        options.from = levelNumber(name, "--from", from);
    }
    if (options.hasUp && options.hasFrom) usage(name, "--up and --from exclude each other");
    if (options.chipsHidden && options.hasFrom) usage(name, "--chips-hidden does not apply to --from");
    if (given("--max-errors")) options.maxErrors = levelNumber(name, "--max-errors", maxErrors);
    if (progressShown && progressHidden) usage(name, "--progress and --no-progress exclude each other");
    if (progressShown) options.progress = ProgressMode::shown;
    if (progressHidden) options.progress = ProgressMode::hidden;
    for (const std::string &file : options.files)
        if (file.empty()) usage(name, "--file needs a file name");
    for (const std::string &map : options.maps)
        if (map.empty()) usage(name, "--map needs a file name");
    if ((chosen->options & takesMaps) && options.maps.empty()) usage(name, "'cname " + name + "' needs --map FILE");
    checkOperands(name, options.operands);

    std::size_t names = name == "replace" ? 4 : 0;
    if (options.operands.size() < names)
        usage(name, "'cname replace' needs OLDCELL OLDVIEW NEWCELL NEWVIEW");
    if (options.operands.size() > names && !options.files.empty())
        usage(name, "give cnames as arguments or with --file, not both");
    for (const std::string &pattern : options.includes)
        if (pattern.empty()) usage(name, "--include needs a pattern");

    if (chosen->options & takesMigration) {
        options.jobs = 0;
        if (given("-j")) {
            int count = levelNumber(name, "-j", jobs);
            if (count < 1) usage(name, "-j needs a number of jobs from 1");
            options.jobs = static_cast<unsigned>(count);
        }
        if (given("--field")) {
            int number = levelNumber(name, "--field", field);
            if (number < 1) usage(name, "--field counts fields from 1");
            options.field = static_cast<std::size_t>(number);
        }
        if (given("--delimiter")) {
            if (options.field == 0) usage(name, "--delimiter applies to --field");
            if (delimiter.size() != 1 || delimiter[0] == '\n' || delimiter[0] == '\r')
                usage(name, "--delimiter needs one byte other than a line break, not '" + oneLineText(delimiter) + "'");
            options.delimiter = delimiter[0];
        }
        options.hasBackup = given("--backup");
        if (given("--report") && options.report.empty()) usage(name, "--report needs a file name");
        if (options.inPlace && options.dryRun) usage(name, "--in-place and --dry-run exclude each other");
        if (options.hasBackup && !options.inPlace) usage(name, "--backup applies to --in-place");
        if ((options.allowReadOnly || options.breakHardLinks) && !options.inPlace)
            usage(name, std::string(options.allowReadOnly ? "--allow-read-only" : "--break-hard-links") +
                            " applies to --in-place");
        if (options.hasBackup && options.backupSuffix.empty()) usage(name, "--backup needs a suffix");
        if (options.inPlace || options.dryRun) {
            const char *mode = options.inPlace ? "--in-place" : "--dry-run";
            bool standardInput = std::find(options.files.begin(), options.files.end(), "-") != options.files.end();
            if (options.operands.size() > names || options.files.empty() || standardInput)
                usage(name, std::string(mode) + " works on files: give them with --file, not as cnames or standard input");
        }
    }
    return line;
}

}  // namespace cname
