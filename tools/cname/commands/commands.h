// The commands of cname.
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

}  // namespace cname

#endif
