/*
 * Turns what a command was given into a checked Options, or throws UsageError through
 * usageProblem. The steps run in a fixed order: relations where one option needs another, then
 * every given option's values stored through the option table, then exclusions, then the command's
 * required option, its operands and the file rules of --in-place and --dry-run. Because needs are
 * checked first, an option given without the one it needs is refused before its value is looked
 * at.
 */
#include "cli/validate.h"

#include <algorithm>
#include <cstddef>

#include "commands/command_table.h"
#include "run/status.h"

namespace cname {
namespace {

// The relations of one kind between options the command was given.
void checkRelations(const std::string &command, const GivenOptions &given, Relation kind) {
    std::size_t count = 0;
    const OptionRelation *relations = optionRelations(count);
    for (std::size_t i = 0; i < count; ++i) {
        const OptionRelation &relation = relations[i];
        // A relation applies only when its own option was given; an excludes row then fails if the
        // other was given too, a needs row if it was not.
        if (relation.relation != kind || !given.given(relation.option)) continue;
        bool otherGiven = given.given(relation.other);
        if (kind == Relation::excludes ? otherGiven : !otherGiven) usageProblem(command, relation.problem);
    }
}

void checkOperands(const std::string &command, const std::vector<std::string> &operands) {
    for (std::size_t i = 0; i < operands.size(); ++i) {
        // Operands are numbered from 1 in the message, and the operand is shown through
        // oneLineText.
        if (operands[i].find_first_of("\r\n") != std::string::npos)
            usageProblem(command, "operand " + std::to_string(i + 1) + " '" + oneLineText(operands[i]) +
                                      "' holds a line break, which no line of input or output can hold");
    }
}

}  // namespace

Options checkedOptions(const CommandDefinition &command, const GivenOptions &given) {
    const std::string name = command.name;
    Options options;
    options.command = name;
    options.operands = given.operands;
    // The rewriting of files runs one worker a processor unless -j says.
    if (command.options & optionBit(optJobs)) options.jobs = 0;

    // An option that needs another is refused before its value is read.
    checkRelations(name, given, Relation::needs);
    // Options are stored in the option table's order, not in the order given; the values of a
    // repeatable option keep the order they were given in.
    for (unsigned at = 0; at < optionCount; ++at) {
        auto id = static_cast<OptionId>(at);
        const OptionDefinition &definition = optionDefinition(id);
        if (!given.given(id)) continue;
        std::string optionName = firstName(id);
        if (definition.valueName == nullptr) {
            // A switch's store gets an empty value, which the switch functions ignore.
            definition.store(OptionUse{name, optionName, std::string()}, options);
            continue;
        }
        // The message names the option by its long name, e.g. "--jobs" even when "-j" was given
        // twice.
        if (!definition.repeatable && given.values[id].size() > 1)
            usageProblem(name, longName(id) + " is given more than once");
        for (const std::string &value : given.values[id]) definition.store(OptionUse{name, optionName, value}, options);
    }
    checkRelations(name, given, Relation::excludes);
    // --backup stores an empty suffix without complaint; it is refused here, after the exclusions.
    if (options.hasBackup && options.backupSuffix.empty()) usageProblem(name, "--backup needs a suffix");

    // optionCount stands for "no required option" in a command's row.
    if (command.requiredOption != optionCount && !given.given(command.requiredOption)) {
        const OptionDefinition &required = optionDefinition(command.requiredOption);
        usageProblem(name, "'cname " + name + "' needs " + longName(command.requiredOption) + " " + required.valueName);
    }
    checkOperands(name, options.operands);
    // The first leadingOperandCount operands belong to the command itself; any beyond them are
    // cnames. With 1 leading operand, 2 operands and --file, the cnames and the files clash and
    // the run is refused.
    std::size_t leading = command.leadingOperandCount;
    if (options.operands.size() < leading)
        usageProblem(name, "'cname " + name + "' needs " + command.leadingOperands);
    if (options.operands.size() > leading && !options.files.empty())
        usageProblem(name, "give cnames as arguments or with --file, not both");
    if (options.inPlace || options.dryRun) {
        const char *mode = options.inPlace ? "--in-place" : "--dry-run";
        // "-" among the files means standard input, which cannot be rewritten in place, so it is
        // refused together with cname arguments and an empty file list.
        bool standardInput = std::find(options.files.begin(), options.files.end(), "-") != options.files.end();
        if (options.operands.size() > leading || options.files.empty() || standardInput)
            usageProblem(name, std::string(mode) + " works on files: give them with --file, not as cnames or standard input");
    }
    return options;
}

}  // namespace cname
