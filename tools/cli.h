// The command line of cname: the subcommand, its options and operands, and
// the errors that end the tool before it reads any input.
#ifndef CNAME_CLI_H
#define CNAME_CLI_H

#include <stdexcept>
#include <string>
#include <vector>

namespace cname {

// Exit statuses.
constexpr int exitOk = 0;
constexpr int exitInvalidLines = 1;  // some input lines could not be handled
constexpr int exitUsage = 2;         // bad command line, map file or input file

// Ends the tool with exitUsage and the message (one line, no newline).
struct UsageError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

struct Options {
    std::string command;
    std::vector<std::string> operands;
    std::vector<std::string> files;  // --file, "-" for standard input
    std::vector<std::string> maps;   // --map
    bool json = false;
    bool chipsHidden = false;
    bool help = false;
    bool hasUp = false;
    bool hasFrom = false;
    int up = 0;
    int from = 0;
};

// Reads the arguments that follow the subcommand. allowed lists the options
// the subcommand takes, separated by spaces ("--json --file"); any other
// option is a UsageError that points at `cname <command> --help`.
Options parseArguments(const std::string &command, const char *allowed, int argc, char **argv, int first);

}  // namespace cname

#endif
