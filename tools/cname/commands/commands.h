// The commands of cname: the function that runs each, named in its row of
// commands/command_table.cpp and defined in a file of its own here.
#ifndef CNAME_COMMANDS_H
#define CNAME_COMMANDS_H

#include "cli/cli.h"

namespace cname {

int runParse(const Options &options);
int runPrint(const Options &options);
int runRename(const Options &options);
int runReplace(const Options &options);
int runNewName(const Options &options);
int runBuild(const Options &options);
int runTree(const Options &options);

}  // namespace cname

#endif
