// What cname needs from the operating system, the same on both platforms:
// files opened by UTF-8 names, what kind of file a name is, terminals, and
// raw writes to the standard streams.
#ifndef CNAME_PLATFORM_H
#define CNAME_PLATFORM_H

#include <cstddef>
#include <cstdio>
#include <string>
#include <vector>

namespace cname {

// fopen with a UTF-8 file name (on Windows _wfopen with its UTF-16 form);
// give a binary mode ("rb"). Null with errno set when it cannot be opened.
std::FILE *openFile(const std::string &name, const char *mode);

#ifdef _WIN32
// The system's words for a Windows error (GetLastError's when none is
// given), without the closing period and line end.
std::string windowsReason();
std::string windowsReason(unsigned long error);

// A UTF-8 name as the UTF-16 name the wide Windows calls take, and back.
// Bytes that are not UTF-8 become U+FFFD, so such a name names no file.
std::wstring wideName(const std::string &name);
std::string narrowName(const wchar_t *wide);
#endif

enum class FileKind { missing, regular, directory, other };

// What the name is, without opening it (a FIFO is never opened to find
// out). errno says why for missing.
FileKind fileKind(const std::string &name);

// Whether the descriptor (0, 1, 2) is a terminal.
bool isTerminal(int descriptor);

// Writes all bytes to the descriptor; false with errno set when a write
// failed.
bool writeAll(int descriptor, const char *bytes, std::size_t length);

// Standard input, output and error in binary mode; on Windows a console
// shows UTF-8 messages.
void setUpStandardStreams();

// How a run ends when its reader went away (a closed pipe): on POSIX as
// any program that writes to a closed pipe ends, killed by SIGPIPE, also
// when SIGPIPE was ignored, so that the status is the same however the run
// was started and however many workers it had; on Windows, which has no
// such signal, quietly with status.
int endForClosedPipe(int status);

// The description of an errno value, as the system words it.
std::string systemError(int error);

}  // namespace cname

#endif
