// The files or streams a run reads, in order, selected before anything is
// read or written.
#ifndef CNAME_SOURCES_H
#define CNAME_SOURCES_H

#include <string>
#include <vector>

#include "cli/cli.h"

namespace cname {

struct Sources {
    std::vector<std::string> names;  // "-" for standard input
    std::vector<std::string> stale;  // temporaries beside the selected files
};

// The operands of --file, directories walked for --include's names, each
// file once; standard input when there is no --file.
Sources sourcesOf(const Options &options);

// How messages name a source: "<stdin>" for standard input.
std::string originOf(const std::string &source);

}  // namespace cname

#endif
