// The command line of cname: the command, its options and operands, as
// the tool runs them. The options are defined in cli/option_table.h, the
// commands in commands/command_table.h.
#ifndef CNAME_CLI_H
#define CNAME_CLI_H

#include <cstddef>
#include <string>
#include <vector>

namespace cname {

enum class ProgressMode { automatic, shown, hidden };

struct Options {
    std::string command;
    std::vector<std::string> operands;
    std::vector<std::string> files;  // --file, "-" for standard input
    std::vector<std::string> maps;   // --map
    bool json = false;
    bool chipsHidden = false;
    bool dropLastBinding = false;
    bool quiet = false;
    ProgressMode progress = ProgressMode::automatic;
    long long maxErrors = -1;  // -1: report every invalid line
    bool hasUp = false;
    bool hasFrom = false;
    int up = 0;
    int from = 0;
    long long maxWarnings = 10;  // table warnings shown of each kind
    int depth = -1;              // tree --depth; -1: every level
    bool dot = false;            // tree --dot

    // Files and a migration of them.
    std::vector<std::string> includes;  // --include: the file names a directory's walk takes
    bool inPlace = false;
    bool dryRun = false;
    bool hasBackup = false;
    std::string backupSuffix;
    std::string report;       // --report FILE; empty: none
    std::size_t field = 0;    // --field N; 0: the whole line
    char delimiter = '\t';
    bool strict = false;      // table warnings are errors
    bool allowReadOnly = false;   // --allow-read-only: replace read-only files too
    bool breakHardLinks = false;  // --break-hard-links: replace files with several links
    unsigned jobs = 1;        // -j; 0: one per processor
};

enum class Action { run, showText };

struct CommandDefinition;

struct CommandLine {
    Action action = Action::run;
    std::string text;  // showText: the help or version text
    Options options;
    const CommandDefinition *command = nullptr;  // run: the command to run
};

// Reads the arguments (UTF-8). Throws UsageError for anything it cannot
// take: an unknown command or option, a missing or bad value, an operand
// that holds a line break, options that exclude each other.
CommandLine parseCommandLine(int argc, char **argv);

}  // namespace cname

#endif
