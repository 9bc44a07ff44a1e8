/*
 * Builds the three texts cname prints instead of running a command: the overview help, the help of
 * one command and the version line. overviewHelp puts each row of the command table, as its name
 * padded to a shared column and its summary, between two fixed texts. commandHelp joins a
 * command's usage and description with the help of each option whose bit the command's option set
 * holds, walking the option ids in order, so the lines follow the option table and not the
 * command. optionHelp lets a command's helpFor entries replace an option's default text and
 * appends the help notes of relations that the command can meet.
 */
#include "cli/help.h"

#include <cstddef>

#include "cli/option_table.h"
#include "commands/command_table.h"
#include "norvane.h"

namespace cname {
namespace {

const char *const overviewStart =
    "usage: cname COMMAND [OPTIONS] [CNAME...]\n"
    "\n"
    "Reads, prints and rewrites cnames such as @work.top(sch):I1@cells.mid(sym):I2(3).\n"
    "\n"
    "commands:\n";

const char *const overviewEnd =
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

// The column where the overview's summaries start.
constexpr std::size_t summaryColumn = 13;

// An option's help in a command: its own text, or the command's, with the
// notes of the relations whose other option the command takes too.
std::string optionHelp(const CommandDefinition &command, OptionId id) {
    std::string text = optionDefinition(id).help;
    // The loop does not stop at a match, so if several entries name the same option, the last one
    // wins.
    for (const auto &entry : command.helpFor)
        if (entry.first == id) text = entry.second;
    std::size_t count = 0;
    const OptionRelation *relations = optionRelations(count);
    for (std::size_t i = 0; i < count; ++i) {
        const OptionRelation &relation = relations[i];
        // A note is added only when the relation has one and the command also takes the other
        // option, so "(not with --from)" follows --chips-hidden only in commands that take --from
        // too.
        if (relation.option != id || relation.helpNote == nullptr || !(command.options & optionBit(relation.other)))
            continue;
        // The text's final newline is dropped so that the note joins its last line, and the note
        // then ends the line again, e.g. "...is\n" becomes "...is (not with --from)\n".
        if (!text.empty() && text.back() == '\n') text.pop_back();
        text += std::string(" (") + relation.helpNote + ")\n";
    }
    return text;
}

}  // namespace

std::string overviewHelp() {
    std::string text = overviewStart;
    for (const CommandDefinition &command : commandTable()) {
        std::string line = std::string("  ") + command.name;
        // Pads the name to summaryColumn: "  tree" is 6 bytes, so 7 spaces follow and the summary
        // starts at column 13; a line already 13 bytes or longer gets a single space.
        line.append(line.size() < summaryColumn ? summaryColumn - line.size() : 1, ' ');
        text += line + command.summary + "\n";
    }
    return text + overviewEnd;
}

std::string commandHelp(const CommandDefinition &command) {
    std::string text = command.usage;
    text += "\n";
    text += command.description;
    text += "\n";
    for (unsigned id = 0; id < optionCount; ++id)
        if (command.options & optionBit(static_cast<OptionId>(id))) text += optionHelp(command, static_cast<OptionId>(id));
    return text;
}

std::string versionText() {
    return std::string("cname (norvane) ") + NORVANE_VERSION + "\n";
}

}  // namespace cname
