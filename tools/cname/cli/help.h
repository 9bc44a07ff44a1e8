// The help texts of cname, made from the command and option tables.
#ifndef CNAME_HELP_H
#define CNAME_HELP_H

#include <string>

namespace cname {

struct CommandDefinition;

// "cname --help": the commands, how input is read, the exit statuses.
std::string overviewHelp();

// "cname COMMAND --help": the usage, the description, and the help of
// every option the command takes, in the order of the option table.
std::string commandHelp(const CommandDefinition &command);

// "cname --version".
std::string versionText();

}  // namespace cname

#endif
