/*
 * Builds the one table of commands and finds a command in it by name. Each row pairs a command's
 * help texts with the options it accepts, the operands it takes before its lines, the option it
 * cannot run without and the function that runs it. A row can also carry its own help for an
 * option, which only tree uses, for --json. commandTable builds the vector on its first call, so
 * every later call and every pointer findCommand returns refer to that same vector for the rest of
 * the run.
 */
#include "commands/command_table.h"

#include "commands/commands.h"

namespace cname {
namespace {

// The two binding options that rename and replace both accept; print accepts only --chips-hidden,
// so its row names that bit on its own instead of using this set.
constexpr OptionSet bindingOptions = optionBit(optChipsHidden) | optionBit(optDropLastBinding);

// Used as tree's help for --json (its helpFor entry), because tree's --json writes one nested
// document of the whole hierarchy rather than the texts of single levels; every other command
// keeps the option's own help.
const char *const treeJsonHelp =
    "  --json           one JSON document instead: an array with one object a root,\n"
    "                   {\"name\":TEXT,\"cells\":[TEXT...],\"count\":N,\"children\":[...]},\n"
    "                   texts as 'parse --json' writes them\n";

}  // namespace

// A function-local static is built once, on the first call, and then lives until the program ends,
// so the rows and the pointers into them never move.
const std::vector<CommandDefinition> &commandTable() {
    // In each row, requiredOption is optMap for rename and new-name, so neither runs without
    // --map, and optionCount marks every other command as needing no option. Only replace has
    // leading operands: its four names are taken before the cname lines, and the string is what
    // the message names when they are missing. The order of the rows is the order the overview
    // lists the commands in.
    static const std::vector<CommandDefinition> table = {
        {"parse", "the fields of every level, as a table or as JSON",
         "usage: cname parse [--json] [OPTIONS] [--file FILE]... [CNAME...]\n",
         "Prints each cname on a line of its own, then a table of its levels, one row\n"
         "a level, and a blank line. Level 0 is the top design. Columns: level,\n"
         "identifier, index, library, cell, view (\"-\" when the level has none), and\n"
         "bound: whether the cname wrote a binding @library.cell(view) for the level.\n"
         "A line that is not a cname is printed as it is, followed by a blank line.\n",
         optionBit(optJson) | inputOptions, nullptr, 0, optionCount, {}, runParse},
        {"print", "the cname as the library writes it, an ancestor's, or a sub-design path",
         "usage: cname print [--up N | --from LEVEL] [--chips-hidden] [OPTIONS] [--file FILE]... [CNAME...]\n",
         "Prints each cname exactly as the library writes it back, one line each: the\n"
         "last level without its binding. A line that is not a cname is printed as it\n"
         "is (status 1); a cname without the ancestor or level asked for gives an\n"
         "empty line (status 3). Both are reported.\n",
         optionBit(optUp) | optionBit(optFrom) | optionBit(optChipsHidden) | inputOptions, nullptr, 0, optionCount,
         {}, runPrint},
        {"rename", "rewrite cnames after cells moved to new libraries, names or views",
         "usage: cname rename --map FILE... [--chips-hidden] [--drop-last-binding] [OPTIONS] [--file FILE]... [CNAME...]\n"
         "       cname rename --map FILE... --in-place|--dry-run [OPTIONS] --file PATH... [--include GLOB]...\n",
         "Rewrites every cname with the cells of the rename tables given their new\n"
         "library, cell and view, the last level's binding included, one output line\n"
         "for every input line; a line that is not a cname is passed on as it is.\n"
         "The summary counts the lines changed (a table row applied), the lines no\n"
         "row matched and the invalid lines.\n",
         optionBit(optMap) | optionBit(optStrict) | bindingOptions | migrationOptions | optionBit(optMaxWarnings) |
             inputOptions,
         nullptr, 0, optMap, {}, runRename},
        {"replace", "replace one cell and view in every cname",
         "usage: cname replace [--chips-hidden] [--drop-last-binding] [OPTIONS] OLDCELL OLDVIEW NEWCELL NEWVIEW\n"
         "                     [--file FILE]... [CNAME...]\n"
         "       cname replace [OPTIONS] --in-place|--dry-run OLDCELL OLDVIEW NEWCELL NEWVIEW --file PATH...\n",
         "In every cname, gives the first level whose cell is OLDCELL and whose view\n"
         "is OLDVIEW the cell NEWCELL and the view NEWVIEW (the last level's binding\n"
         "counts too unless --drop-last-binding is given); the library stays. One\n"
         "output line for every input line; a line that is not a cname is passed on\n"
         "as it is. NEWCELL and NEWVIEW must read back as a binding.\n",
         bindingOptions | migrationOptions | inputOptions, "OLDCELL OLDVIEW NEWCELL NEWVIEW", 4, optionCount, {},
         runReplace},
        {"new-name", "the new names of cells",
         "usage: cname new-name --map FILE... [OPTIONS] [--file FILE]... [CELL...]\n",
         "Prints the new name of each cell, or the cell itself when no table names it,\n"
         "one line each. Reads cell names, not cnames, from the arguments or the\n"
         "files.\n",
         optionBit(optMap) | inputOptions, nullptr, 0, optMap, {}, runNewName},
        {"build", "cnames from the levels that 'parse --json' writes",
         "usage: cname build [OPTIONS] [--file FILE]... [JSON...]\n",
         "The inverse of 'parse --json': reads one JSON object a line in the schema\n"
         "that 'parse --json' writes and prints its cname, every level's binding\n"
         "included. Only \"levels\" is read; texts are strings or {\"bytes\":BASE64}.\n"
         "A name is written as it stands when the library reads it back as itself,\n"
         "else between backslashes when that reads back (the summary counts those);\n"
         "a name that reads back neither way, and a line that is not such JSON, is\n"
         "reported and gives an empty output line (status 1).\n",
         inputOptions, nullptr, 0, optionCount, {}, runBuild},
        {"tree", "the instance hierarchy of all the cnames read, merged by path",
         "usage: cname tree [--depth N] [--json | --dot] [OPTIONS] [--file FILE]... [CNAME...]\n",
         "Reads every cname, then prints the hierarchy they name: one root for each\n"
         "top binding, one node for each path of identifiers below it (with its\n"
         "index), children in the order first seen. A node shows its identifier, the\n"
         "cells the cnames gave it, and how many cnames lie at or below it. Lines\n"
         "that are not cnames are reported and left out.\n",
         optionBit(optJson) | optionBit(optDepth) | optionBit(optDot) | inputOptions, nullptr, 0, optionCount,
         {{optJson, treeJsonHelp}}, runTree},
    };
    return table;
}

// A linear scan in table order with an exact comparison, so a prefix or a name in other letter
// case matches no row; seven rows keep the scan cheap.
const CommandDefinition *findCommand(const std::string &name) {
    for (const CommandDefinition &command : commandTable())
        if (name == command.name) return &command;
    // No row has that name.
    return nullptr;
}

}  // namespace cname
