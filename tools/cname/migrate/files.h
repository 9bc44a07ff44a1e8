// Files of a migration: the list of cname files that --file operands and
// --include patterns select.
#ifndef CNAME_FILES_H
#define CNAME_FILES_H

#include <cstdio>
#include <stdexcept>
#include <string>
#include <vector>

#include "io/platform.h"
#include "run/status.h"

namespace cname {

// A file that cannot be listed, opened, written or replaced; the message
// names the file and gives the system's reason, on one line whatever bytes
// the name holds.
struct FileError : std::runtime_error {
    explicit FileError(const std::string &message) : std::runtime_error(oneLineText(message)) {}
};

// Shell-style match of a whole file name: '*' any run of bytes, '?' one
// byte, "[abc]", "[a-z]" and "[!abc]" one byte of (not of) a set, '\' takes
// the next byte as it is. On Windows, whose file names do not tell case
// apart, the same match goes by characters folded to lower case ('?' is
// one character).
bool matchesGlob(const std::string &pattern, const std::string &name);

// The name after the last '/' (or '\' on Windows), and the part before it
// ("." when there is none).
std::string baseName(const std::string &path);
std::string directoryOf(const std::string &path);

// The names in a directory, "." and ".." left out, sorted byte by byte.
std::vector<std::string> listDirectory(const std::string &directory);

// The files a run works on. Each operand is a file, taken whatever its name,
// or a directory, walked recursively: there a regular file is taken when its
// name matches one of the patterns (which a directory operand requires).
// Within a directory, entries come in byte order of their names and a
// subdirectory's files come where its name sorts, so the list is the same on
// every run. Symbolic links met during a walk are not followed.
// A file reached more than once (named twice, named and met in a walk, or
// under two names through a hard link) is listed once, where it came first.
// Temporary files beside these files (see replacement.h) are never taken
// as input; those of the selected files are listed in stale.
// On Windows an operand whose file name holds '*' or '?' is expanded first,
// since cmd does not do it. A missing operand, a directory without
// patterns, a directory where no file matches them, or a wildcard that
// matches nothing is a FileError.
struct FileSelection {
    std::vector<std::string> files;
    std::vector<std::string> stale;
};
FileSelection selectFiles(const std::vector<std::string> &operands, const std::vector<std::string> &patterns);

// The temporary files beside files that stand for one of them
// (".NAME.cname-tmp-XXXXXX" for NAME), sorted.
std::vector<std::string> temporariesOf(const std::vector<std::string> &files);

// The files of a directory whose names match a wildcard operand
// ("dir/*.cnames"), sorted; empty when nothing matches. selectFiles uses it
// on Windows only, where the shell leaves wildcards to the program.
std::vector<std::string> expandWildcard(const std::string &operand);
bool holdsWildcard(const std::string &operand);

}  // namespace cname

#endif
