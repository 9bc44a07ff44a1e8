// cname: reads, prints and rewrites cnames with the norvane library.
#include <cstdio>
#include <cstring>
#include <new>
#include <string>

#include "cli.h"
#include "commands.h"
#include "output.h"

#ifndef NORVANE_VERSION
// Used when the build defines no version, so --version always prints something.
#define NORVANE_VERSION "unknown"
#endif

namespace {

using namespace cname;

// Printed as it stands for --help, -h or help given in place of a command; it is not built from
// the command table.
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
    "\n"
    "Every command reads its cnames from its arguments; without them, one a line\n"
    "from the files given with --file (repeatable; '-' is standard input), or from\n"
    "standard input. A trailing \"\\n\" or \"\\r\\n\" ends a line; nothing else is\n"
    "stripped. A line that is not a cname is reported on standard error with its\n"
    "file and line number and passed on unchanged.\n"
    "\n"
    "exit status: 0 all lines done, 1 some lines were not valid cnames,\n"
    "2 usage error, bad rename table or unreadable input.\n"
    "\n"
    "'cname COMMAND --help' describes a command; 'cname --version' gives the version.\n";

// Appended last to every command's help, after the command's own text and any rename-table help.
const char *const inputHelp =
    "  --file FILE      read one cname a line from FILE ('-' is standard input);\n"
    "                   repeatable, read in order; not together with CNAME arguments\n"
    "  -h, --help       this help\n";

// Appended only for commands whose withMaps is set, between the command's own help and inputHelp.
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

// One entry of the dispatch table: run finds a command by name and uses the other fields to parse,
// describe and run it.
struct Command {
    const char *name;
    // The option spellings this command accepts, separated by spaces, as handed to parseArguments.
    const char *options;
    // Called with the parsed options; what it returns becomes the exit status unless finishing the
    // output fails in main.
    int (*run)(const Options &);
    const char *usage;
    const char *help;
    // Whether printHelp adds mapHelp to this command's help.
    bool withMaps;
};

// Searched in order by exact name; each help string begins with a newline, so a blank line follows
// the usage line when printHelp joins them.
const Command commands[] = {
    {"parse", "--help --file --json", runParse, "usage: cname parse [--json] [--file FILE]... [CNAME...]\n",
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
     "                   is not a cname {\"cname\":TEXT,\"error\":\"not a valid cname\"}.\n"
     "                   In strings '\"', '\\' and control characters are escaped, all\n"
     "                   other bytes are copied, so the output is UTF-8 when the input\n"
     "                   is.\n",
     false},
    {"print", "--help --file --up --from --chips-hidden", runPrint,
     "usage: cname print [--up N | --from LEVEL] [--chips-hidden] [--file FILE]... [CNAME...]\n",
     "\n"
     "Prints each cname as the library writes it back, one line each. A line that\n"
     "is not a cname is printed as it is; a cname that has no text for the request\n"
     "gives an empty line. Both are reported and make the exit status 1.\n"
     "\n"
     "  --up N           the cname of the instance N levels above the last one\n"
     "                   (N equal to the depth gives the top binding alone)\n"
     "  --from LEVEL     the path of the last level as seen from the design of\n"
     "                   LEVEL, starting with that level's binding\n"
     "  --chips-hidden   leave out the binding of instance levels whose view is\n"
     "                   exactly \"chips\" (not with --from)\n",
     false},
    {"rename", "--help --file --map --chips-hidden", runRename,
     "usage: cname rename --map FILE... [--chips-hidden] [--file FILE]... [CNAME...]\n",
     "\n"
     "Rewrites every cname with the cells of the rename tables given their new\n"
     "library, cell and view, one output line for every input line; a line that is\n"
     "not a cname is passed on as it is. Ends with a summary on standard error:\n"
     "lines read, rewritten, changed (the output differs from the input) and\n"
     "invalid.\n"
     "\n"
     "  --chips-hidden   leave out the binding of instance levels whose view is\n"
     "                   exactly \"chips\"\n",
     true},
    {"replace", "--help --file --chips-hidden", runReplace,
     "usage: cname replace [--chips-hidden] OLDCELL OLDVIEW NEWCELL NEWVIEW [--file FILE]... [CNAME...]\n",
     "\n"
     "In every cname, gives the first level above the last whose cell is OLDCELL\n"
     "and whose view is OLDVIEW the cell NEWCELL and the view NEWVIEW; the library\n"
     "stays. One output line for every input line; a line that is not a cname is\n"
     "passed on as it is.\n"
     "\n"
     "  --chips-hidden   leave out the binding of instance levels whose view is\n"
     "                   exactly \"chips\"\n",
     false},
    {"new-name", "--help --file --map", runNewName,
     "usage: cname new-name --map FILE... [--file FILE]... [CELL...]\n",
     "\n"
     "Prints the new name of each cell, or the cell itself when no table names it,\n"
     "one line each. Reads cell names, not cnames, from the arguments or the\n"
     "files.\n"
     "\n",
     true},
};

// Joins usage, command help, rename-table help when withMaps is set, then the input options, and
// writes them with one call.
void printHelp(const Command &command) {
    std::string text = command.usage;
    text += command.help;
    if (command.withMaps) text += mapHelp;
    text += inputHelp;
    writeText(text);
}

// Takes the command from argv[1] and parses the remaining arguments from index 2; --help and
// --version are recognized only in that first position.
int run(int argc, char **argv) {
    // With no arguments at all there is no command to run, which ends as a usage error with status
    // 2 in main.
    if (argc < 2) throw UsageError("no command given (see 'cname --help')");
    std::string name = argv[1];
    // Global help is checked before the command table, so a command named help could never be
    // reached.
    if (name == "--help" || name == "-h" || name == "help") {
        writeText(overview, std::strlen(overview));
        return exitOk;
    }
    if (name == "--version") {
        writeText(std::string("cname (norvane) ") + NORVANE_VERSION + "\n");
        return exitOk;
    }
    // A linear search over the table; a name matching no entry falls through to the
    // unknown-command error.
    for (const Command &command : commands) {
        if (name != command.name) continue;
        Options options = parseArguments(name, command.options, argc, argv, 2);
        // Help is honored only after the arguments have been parsed against this command's option
        // list, and it ends the run before any input is read.
        if (options.help) {
            printHelp(command);
            return exitOk;
        }
        // replace is exempt because its first four operands are cells and views, not cnames, so it
        // may combine operands with --file; every other command must take its cnames from one
        // place only.
        if (!options.operands.empty() && !options.files.empty() && name != "replace")
            throw UsageError("give cnames as arguments or with --file, not both (see 'cname " + name + " --help')");
        return command.run(options);
    }
    throw UsageError("unknown command '" + name + "' (see 'cname --help')");
}

}  // namespace

// Turns what run returns or throws into the exit status, making sure buffered output is finished
// before any message goes to standard error.
int main(int argc, char **argv) {
    setUpStreams();
    int status;
    try {
        // status is assigned only here; both catch branches return, so it is never read unset.
        status = run(argc, argv);
    } catch (const UsageError &error) {
        // Output is finished first so text already produced comes before the message; its result
        // is not checked since the run already ends with status 2.
        finishOutput();
        std::fprintf(stderr, "cname: %s\n", error.what());
        return exitUsage;
    } catch (const std::bad_alloc &) {
        // Running out of memory is reported like a usage error, with status 2.
        finishOutput();
        std::fprintf(stderr, "cname: out of memory\n");
        return exitUsage;
    }
    // A run that returned normally can still fail here when buffered output cannot be written, and
    // that replaces the command's status with 2.
    if (!finishOutput()) {
        std::fprintf(stderr, "cname: cannot write standard output\n");
        return exitUsage;
    }
    // Reached only when all output was written, so the command's own status stands.
    return status;
}
