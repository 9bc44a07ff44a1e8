// The subcommands of cname and what they share: reporting lines that are
// not cnames, and sizing the buffers that the library prints into.
#ifndef CNAME_COMMANDS_H
#define CNAME_COMMANDS_H

#include <cstddef>
#include <string>
#include <vector>

#include "cli.h"

namespace cname {

class LineReader;

int runParse(const Options &options);
int runPrint(const Options &options);
int runRename(const Options &options);
int runReplace(const Options &options);
int runNewName(const Options &options);

// Room for what the library prints from the cname in line when each level
// that the text gave a binding may gain up to extraPerBinding bytes of
// names. A printed cname has at most one level per ':' of the text plus the
// top, and at most one binding per '@'; per level it holds no more than the
// text gave plus the new names, and an index prints in at most 13 bytes.
std::size_t printRoom(const std::string &line, std::size_t extraPerBinding);

// The buffer, grown to at least size bytes, with an empty text in it.
char *bufferOf(std::vector<char> &buffer, std::size_t size);

// Reports the line as not a valid cname (or cell name) on standard error.
void reportInvalid(LineReader &reader, const std::string &line, const char *what);

// Whether the line can be handed to the library at all: a NUL byte would
// cut it short.
inline bool holdsNul(const std::string &line) { return line.find('\0') != std::string::npos; }

}  // namespace cname

#endif
