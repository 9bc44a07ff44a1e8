// The checks of a command line once it is read: each option's value, the
// options that exclude or need each other, and what the command itself
// needs, in the command's own words.
#ifndef CNAME_VALIDATE_H
#define CNAME_VALIDATE_H

#include <string>
#include <vector>

#include "cli/cli.h"
#include "cli/option_table.h"

namespace cname {

struct CommandDefinition;

// What the command line gave a command, before any check: the values of
// each value option in order, how often each switch was given, and the
// operands.
struct GivenOptions {
    std::vector<std::string> values[optionCount];
    unsigned switches[optionCount] = {};
    std::vector<std::string> operands;

    bool given(OptionId id) const { return !values[id].empty() || switches[id] > 0; }
};

// The options of a run of command. Throws UsageError for the first thing
// it cannot take.
Options checkedOptions(const CommandDefinition &command, const GivenOptions &given);

}  // namespace cname

#endif
