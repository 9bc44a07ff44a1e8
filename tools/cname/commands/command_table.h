// The commands of cname, one row each: its name, the line the overview
// gives it, its usage and description, its operands, the options it takes
// and the function that runs it. The reader of the command line finds a
// command here and nowhere else, so a name that is not in the table is
// refused and never runs another command.
#ifndef CNAME_COMMAND_TABLE_H
#define CNAME_COMMAND_TABLE_H

#include <cstddef>
#include <string>
#include <utility>
#include <vector>

#include "cli/cli.h"
#include "cli/option_table.h"

namespace cname {

struct CommandDefinition {
    const char *name;
    const char *summary;      // the overview's line
    const char *usage;        // "usage: cname NAME ...", each line ending in a newline
    const char *description;  // the paragraphs between the usage and the options
    OptionSet options;        // what it takes besides --help
    // Operands that come before the lines' own (replace's names), in the
    // words of the message when they are missing; null for none.
    const char *leadingOperands;
    std::size_t leadingOperandCount;
    OptionId requiredOption;  // an option it cannot run without; optionCount for none
    // Options whose help in this command differs from their definition's.
    std::vector<std::pair<OptionId, const char *>> helpFor;
    int (*run)(const Options &options);
};

// Every command, in the order the overview lists them.
const std::vector<CommandDefinition> &commandTable();

// The command of that name; null when there is none.
const CommandDefinition *findCommand(const std::string &name);

}  // namespace cname

#endif
