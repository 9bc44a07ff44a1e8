// Standard output and standard error of cname: both binary, so that every
// line ends in "\n" on every platform and the bytes are the library's.
#ifndef CNAME_OUTPUT_H
#define CNAME_OUTPUT_H

#include <cstddef>
#include <string>

namespace cname {

// Puts both streams into binary mode and gives standard output a large
// buffer. Called once, first thing.
void setUpStreams();

void writeLine(const char *text, std::size_t length);
inline void writeLine(const std::string &text) { writeLine(text.data(), text.size()); }
void writeText(const char *text, std::size_t length);
inline void writeText(const std::string &text) { writeText(text.data(), text.size()); }

// Flushes standard output; false when anything could not be written.
bool finishOutput();

}  // namespace cname

#endif
