/*
 * Turns the arguments after a subcommand into Options: operands, repeatable --file and --map
 * values, switches, and the mutually exclusive --up and --from level counts. Each option word is
 * checked against the space-separated allowed list and then routed by name. Any problem throws
 * UsageError through usage, which adds a pointer to the command's help. Checks that need the whole
 * line run after the loop and are skipped once --help is seen.
 */
#include "cli.h"

#include <climits>
#include <cstring>

namespace cname {
namespace {

// Matches whole words only: with allowed "--json --file", strstr finds "--fil", but it is rejected
// because the next byte is 'e' rather than a space or the end.
bool isAllowed(const char *allowed, const std::string &option) {
    std::size_t length = option.size();
    for (const char *at = std::strstr(allowed, option.c_str()); at != nullptr;
         at = std::strstr(at + 1, option.c_str())) {
        bool starts = at == allowed || at[-1] == ' ';
        bool ends = at[length] == '\0' || at[length] == ' ';
        if (starts && ends) return true;
    }
    return false;
}

[[noreturn]] void usage(const std::string &command, const std::string &problem) {
    throw UsageError(problem + " (see 'cname " + command + " --help')");
}

// A level count: decimal digits only, 0 to INT_MAX.
int levelNumber(const std::string &command, const std::string &option, const std::string &text) {
    long long value = 0;
    // The ten-digit limit keeps value well inside long long before the INT_MAX check; "2147483648"
    // has ten digits, parses to 2147483648, and is refused, while an empty text or a sign is
    // invalid.
    bool valid = !text.empty() && text.size() <= 10;
    for (char c : text) {
        if (c < '0' || c > '9') valid = false;
        else value = value * 10 + (c - '0');
    }
    if (!valid || value > INT_MAX)
        usage(command, option + " needs a number from 0 to 2147483647, not '" + text + "'");
    return static_cast<int>(value);
}

}  // namespace

Options parseArguments(const std::string &command, const char *allowed, int argc, char **argv, int first) {
    Options options;
    options.command = command;
    bool optionsEnded = false;
    for (int i = first; i < argc; ++i) {
        std::string argument = argv[i];
        // A lone "-" has fewer than two bytes and so lands among the operands, as does every
        // argument after "--".
        if (optionsEnded || argument.size() < 2 || argument[0] != '-') {
            options.operands.push_back(argument);
            continue;
        }
        if (argument == "--") {
            optionsEnded = true;
            continue;
        }
        // -h is the only short form; it is rewritten before the allowed check, so it works only
        // where "--help" is listed.
        if (argument == "-h") argument = "--help";

        // --name=value or --name value for the options that take a value.
        std::string name = argument;
        std::string value;
        bool hasValue = false;
        std::size_t equals = argument.find('=');
        // Only long options split at '='; "-x=1" stays whole and fails the allowed check unless it
        // is listed as is.
        if (argument.compare(0, 2, "--") == 0 && equals != std::string::npos) {
            name = argument.substr(0, equals);
            value = argument.substr(equals + 1);
            hasValue = true;
        }
        if (!isAllowed(allowed, name)) usage(command, "unknown option '" + name + "'");

        // Only these four names take a value; every other allowed name is a switch, so "--json=1"
        // is refused.
        bool takesValue = name == "--file" || name == "--map" || name == "--up" || name == "--from";
        if (!takesValue) {
            if (hasValue) usage(command, name + " takes no value");
            if (name == "--help") options.help = true;
            else if (name == "--json") options.json = true;
            else if (name == "--chips-hidden") options.chipsHidden = true;
            continue;
        }
        if (!hasValue) {
            if (i + 1 >= argc) usage(command, name + " needs a value");
            // The next argument is taken as is, even if it starts with '-', so "--file -" reads
            // "-".
            value = argv[++i];
        }
        if (name == "--file") {
            options.files.push_back(value);
        } else if (name == "--map") {
            options.maps.push_back(value);
        } else if (name == "--up") {
            options.hasUp = true;
            options.up = levelNumber(command, name, value);
        } else {
            options.hasFrom = true;
            options.from = levelNumber(command, name, value);
        }
    }
    // Returning here lets "--help --up 1 --from 2" show help, though errors raised inside the
    // loop, such as a bad number, still throw first.
    if (options.help) return options;
    if (options.hasUp && options.hasFrom) usage(command, "--up and --from exclude each other");
    // "--file=" passes the loop with an empty value and is refused only here.
    for (const std::string &file : options.files)
        if (file.empty()) usage(command, "--file needs a file name");
    for (const std::string &map : options.maps)
        if (map.empty()) usage(command, "--map needs a file name");
    return options;
}

}  // namespace cname
