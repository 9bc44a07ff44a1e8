/*
 * Puts the tool's contact with the operating system behind one set of functions: opening files,
 * telling files from directories, checking for a terminal, writing raw bytes and setting up the
 * standard streams. The Windows branch passes UTF-8 names as wide strings and maps a closed pipe's
 * write errors to EPIPE.
 */
#include "io/platform.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>

#include <cerrno>
#include <cstring>

#include <sys/stat.h>
#include <sys/types.h>

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#include <windows.h>
#else
#include <unistd.h>
#endif

namespace cname {

#ifdef _WIN32

std::wstring wideName(const std::string &name) {
    if (name.empty()) return std::wstring();
    // The first call, with no output buffer, returns the wide length; the second fills a string of
    // exactly that size.
    int length = MultiByteToWideChar(CP_UTF8, 0, name.data(), static_cast<int>(name.size()), nullptr, 0);
    std::wstring result(static_cast<std::size_t>(length), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, name.data(), static_cast<int>(name.size()), &result[0], length);
    return result;
}

std::string narrowName(const wchar_t *wide) {
    // With length -1 the count includes the terminating null, so 1 means an empty name and 0 a
    // failure; pop_back drops the null.
    int length = WideCharToMultiByte(CP_UTF8, 0, wide, -1, nullptr, 0, nullptr, nullptr);
    if (length <= 1) return std::string();
    std::string narrow(static_cast<std::size_t>(length), '\0');
    WideCharToMultiByte(CP_UTF8, 0, wide, -1, &narrow[0], length, nullptr, nullptr);
    narrow.pop_back();
    return narrow;
}

std::FILE *openFile(const std::string &name, const char *mode) {
    return _wfopen(wideName(name).c_str(), wideName(mode).c_str());
}

FileKind fileKind(const std::string &name) {
    // A trailing separator names the directory ("design\\", ".\\design\\"),
    // which _wstat64 refuses; a root ("C:\\", "\\") keeps its own.
    std::string trimmed = name;
    while (trimmed.size() > 1 && (trimmed.back() == '\\' || trimmed.back() == '/') &&
           trimmed[trimmed.size() - 2] != ':')
        trimmed.pop_back();
    struct _stat64 info;
    if (_wstat64(wideName(trimmed).c_str(), &info) != 0) return FileKind::missing;
    if ((info.st_mode & _S_IFMT) == _S_IFREG) return FileKind::regular;
    if ((info.st_mode & _S_IFMT) == _S_IFDIR) return FileKind::directory;
    return FileKind::other;
}

bool isTerminal(int descriptor) {
    return _isatty(descriptor) != 0;
}

std::string windowsReason() {
    return windowsReason(GetLastError());
}

std::string windowsReason(unsigned long error) {
    char text[256];
    DWORD length = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, error, 0,
                                  text, sizeof text, nullptr);
    while (length > 0 && (text[length - 1] == '\n' || text[length - 1] == '\r' || text[length - 1] == '.')) --length;
    // Trailing line breaks and a final period are trimmed above; a failed lookup gives length 0,
    // an empty text.
    return std::string(text, length);
}

bool writeAll(int descriptor, const char *bytes, std::size_t length) {
    while (length > 0) {
        // _write takes an unsigned count and returns an int, so at most 1 GiB goes in one call.
        unsigned chunk = length > (1u << 30) ? (1u << 30) : static_cast<unsigned>(length);
        int written = _write(descriptor, bytes, chunk);
        if (written < 0) {
            // A reader that went away: the C runtime says EINVAL (from
            // ERROR_NO_DATA) or EPIPE (from ERROR_BROKEN_PIPE); either way,
            // as on POSIX, a closed pipe.
            // The C runtime may have spent the system's error by then: a pipe
            // that refuses a write with EINVAL is a closed one too.
            DWORD error = GetLastError();
            HANDLE handle = reinterpret_cast<HANDLE>(_get_osfhandle(descriptor));
            bool pipe = handle != INVALID_HANDLE_VALUE && GetFileType(handle) == FILE_TYPE_PIPE;
            if (error == ERROR_BROKEN_PIPE || error == ERROR_NO_DATA || error == ERROR_PIPE_NOT_CONNECTED ||
                (pipe && (errno == EINVAL || errno == EPIPE)))
                errno = EPIPE;
            return false;
        }
        bytes += written;
        length -= static_cast<std::size_t>(written);
    }
    return true;
}

void setUpStandardStreams() {
    // Binary mode stops the C runtime from translating line endings, so the library's bytes pass
    // unchanged.
    _setmode(0, _O_BINARY);
    _setmode(1, _O_BINARY);
    _setmode(2, _O_BINARY);
    // UTF-8 on the console for whichever stream is one, and the console's
    // own code page back when the program ends.
    static UINT original = 0;
    // Once original holds a code page, later calls do nothing, so the restore is registered at
    // most once.
    if ((_isatty(1) || _isatty(2)) && original == 0) {
        original = GetConsoleOutputCP();
        if (original != 0 && original != CP_UTF8) {
            SetConsoleOutputCP(CP_UTF8);
            std::atexit([] { SetConsoleOutputCP(original); });
        }
    }
}

#else

std::FILE *openFile(const std::string &name, const char *mode) {
    return std::fopen(name.c_str(), mode);
}

FileKind fileKind(const std::string &name) {
    struct stat info;
    // Any stat failure, a refused permission included, counts as missing; errno is left for the
    // caller's message.
    if (stat(name.c_str(), &info) != 0) return FileKind::missing;
    if (S_ISREG(info.st_mode)) return FileKind::regular;
    if (S_ISDIR(info.st_mode)) return FileKind::directory;
    return FileKind::other;
}

bool isTerminal(int descriptor) {
    return isatty(descriptor) != 0;
}

bool writeAll(int descriptor, const char *bytes, std::size_t length) {
    while (length > 0) {
        ssize_t written = write(descriptor, bytes, length);
        if (written < 0) {
            // A write cut short by a signal before any byte went out is retried; a partial count
            // just advances the loop.
            if (errno == EINTR) continue;
            return false;
        }
        bytes += written;
        length -= static_cast<std::size_t>(written);
    }
    return true;
}

void setUpStandardStreams() {}

#endif

int endForClosedPipe(int status) {
#ifndef _WIN32
    // Buffered stdio output goes out first, then the default SIGPIPE action is restored and raised
    // so the process ends as killed by that signal; the status comes back only when it survives,
    // and always on Windows.
    std::fflush(nullptr);
    signal(SIGPIPE, SIG_DFL);
    raise(SIGPIPE);
#endif
    return status;
}

std::string systemError(int error) {
    return std::strerror(error);
}

}  // namespace cname
