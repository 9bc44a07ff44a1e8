#include "run/sources.h"

#include <algorithm>

#include "migrate/files.h"

namespace cname {

Sources sourcesOf(const Options &options) {
    Sources sources;
    if (options.files.empty()) {
        sources.names.push_back("-");
        return sources;
    }
    auto add = [&sources](FileSelection selection) {
        sources.names.insert(sources.names.end(), selection.files.begin(), selection.files.end());
        sources.stale.insert(sources.stale.end(), selection.stale.begin(), selection.stale.end());
    };
    // Selected as a whole, a file reached twice is read once; standard
    // input splits the selection where it stands.
    if (std::find(options.files.begin(), options.files.end(), "-") == options.files.end()) {
        add(selectFiles(options.files, options.includes));
        return sources;
    }
    for (const std::string &file : options.files) {
        if (file == "-") sources.names.push_back(file);
        else add(selectFiles({file}, options.includes));
    }
    return sources;
}

std::string originOf(const std::string &source) {
    return source == "-" ? "<stdin>" : source;
}

}  // namespace cname
