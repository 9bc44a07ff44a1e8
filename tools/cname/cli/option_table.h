// Every option of cname, defined once: its names, whether it takes a value,
// its help, how its value is checked and stored, and how it relates to the
// other options. The command line's reader, its help and its checks are
// all made from these rows; which command takes which option is said by the
// command's own row (commands/command_table.h).
#ifndef CNAME_OPTION_TABLE_H
#define CNAME_OPTION_TABLE_H

#include <cstddef>
#include <cstdint>
#include <string>

#include "cli/cli.h"

namespace cname {

// One bit per option, in the order the help lists them.
enum OptionId : unsigned {
    optJson,
    optDepth,
    optDot,
    optUp,
    optFrom,
    optMap,
    optStrict,
    optChipsHidden,
    optDropLastBinding,
    optInPlace,
    optBackup,
    optAllowReadOnly,
    optBreakHardLinks,
    optDryRun,
    optReport,
    optField,
    optDelimiter,
    optJobs,
    optFile,
    optInclude,
    optMaxErrors,
    optMaxWarnings,
    optQuiet,
    optProgress,
    optNoProgress,
    optHelp,
    optionCount
};

using OptionSet = std::uint32_t;

constexpr OptionSet optionBit(OptionId id) { return OptionSet(1) << id; }

// What every command takes.
constexpr OptionSet inputOptions = optionBit(optFile) | optionBit(optInclude) | optionBit(optMaxErrors) |
                                   optionBit(optQuiet) | optionBit(optProgress) | optionBit(optNoProgress) |
                                   optionBit(optHelp);

// What the rewriting of files adds.
constexpr OptionSet migrationOptions = optionBit(optInPlace) | optionBit(optBackup) | optionBit(optAllowReadOnly) |
                                       optionBit(optBreakHardLinks) | optionBit(optDryRun) |
                                       optionBit(optReport) | optionBit(optField) | optionBit(optDelimiter) |
                                       optionBit(optJobs);

// The values an option was given, in order, and the command it was given
// to; a check throws UsageError through usageProblem.
struct OptionUse {
    const std::string &command;
    const std::string &name;  // the option's long name ("--up"), or its only one
    const std::string &value;
};

struct OptionDefinition {
    OptionId id;
    const char *names;       // CLI11's form: "-j,--jobs"
    const char *valueName;   // "N", "FILE"; null for a switch
    bool repeatable;         // a value option that may be given more than once
    const char *help;        // the help lines, each ending in a newline
    // Checks one value (null for a switch) and stores it; a switch given
    // sets its flag.
    void (*store)(const OptionUse &use, Options &options);
};

// The rows, indexed by OptionId.
const OptionDefinition &optionDefinition(OptionId id);

// How two options given together relate: one refuses the other, or needs
// it. Checked in the order of the rows, after every value was checked.
enum class Relation { excludes, needs };

struct OptionRelation {
    OptionId option;
    Relation relation;
    OptionId other;
    const char *problem;  // the usage message
    const char *helpNote; // said after the option's help where the command takes both; may be null
};

const OptionRelation *optionRelations(std::size_t &count);

// The option's long name ("--jobs" for -j,--jobs), as messages name it.
std::string longName(OptionId id);

// The name that messages about the option's value use: its first ("-j"
// for -j,--jobs).
std::string firstName(OptionId id);

// Throws the usage error of a command: the problem and where to read more.
[[noreturn]] void usageProblem(const std::string &command, const std::string &problem);

}  // namespace cname

#endif
