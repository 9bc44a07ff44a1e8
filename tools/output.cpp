/*
 * Puts standard output and error into binary mode and writes raw bytes to standard output;
 * individual writes go unchecked, and finishOutput flushes and reports any failure through the
 * stream's error flag.
 */
#include "output.h"

#include <cstdio>

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#endif

namespace cname {

void setUpStreams() {
#ifdef _WIN32
    _setmode(_fileno(stdout), _O_BINARY);
    _setmode(_fileno(stderr), _O_BINARY);
#endif
    std::setvbuf(stdout, nullptr, _IOFBF, 1 << 16);
}

void writeText(const char *text, std::size_t length) {
    std::fwrite(text, 1, length, stdout);
}

void writeLine(const char *text, std::size_t length) {
    std::fwrite(text, 1, length, stdout);
    std::fputc('\n', stdout);
}

bool finishOutput() {
    return std::fflush(stdout) == 0 && !std::ferror(stdout);
}

}  // namespace cname
