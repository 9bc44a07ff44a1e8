/*
 * Wraps file opening, file-type checks, terminal detection, complete writes and standard-stream
 * setup behind one interface that takes UTF-8 names and raw descriptors. The Windows branch
 * converts each name to UTF-16 and calls the CRT's wide and underscore-prefixed functions. The
 * POSIX branch passes names and descriptors straight to the standard calls.
 */
#include "platform.h"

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

namespace {

// UTF-8 to UTF-16; bytes that are not UTF-8 become U+FFFD, so such a name
// names no file.
std::wstring wide(const std::string &text) {
    if (text.empty()) return std::wstring();
    // The first call passes no buffer and only measures the UTF-16 length. The second fills a
    // string of exactly that size.
    int length = MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    std::wstring result(static_cast<std::size_t>(length), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), &result[0], length);
    return result;
}

}  // namespace

std::FILE *openForReading(const std::string &name) {
    return _wfopen(wide(name).c_str(), L"rb");
}

FileKind fileKind(const std::string &name) {
    struct _stat64 info;
    // Any stat failure, not only a nonexistent path, is reported as missing.
    if (_wstat64(wide(name).c_str(), &info) != 0) return FileKind::missing;
    if ((info.st_mode & _S_IFMT) == _S_IFREG) return FileKind::regular;
    if ((info.st_mode & _S_IFMT) == _S_IFDIR) return FileKind::directory;
    return FileKind::other;
}

bool isTerminal(int descriptor) {
    return _isatty(descriptor) != 0;
}

bool writeAll(int descriptor, const char *bytes, std::size_t length) {
    while (length > 0) {
        // Each call is capped at 2^30 bytes because _write takes an unsigned count and returns an
        // int. The loop resumes after a partial write.
        unsigned chunk = length > (1u << 30) ? (1u << 30) : static_cast<unsigned>(length);
        int written = _write(descriptor, bytes, chunk);
        if (written < 0) return false;
        bytes += written;
        length -= static_cast<std::size_t>(written);
    }
    return true;
}

void setUpStandardStreams() {
    // Binary mode on descriptors 0, 1 and 2 stops the CRT from turning "\n" into "\r\n". The UTF-8
    // console code page is set only when stderr is a console.
    _setmode(0, _O_BINARY);
    _setmode(1, _O_BINARY);
    _setmode(2, _O_BINARY);
    if (_isatty(2)) SetConsoleOutputCP(CP_UTF8);
}

#else

std::FILE *openForReading(const std::string &name) {
    return std::fopen(name.c_str(), "rb");
}

FileKind fileKind(const std::string &name) {
    struct stat info;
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
            // A write interrupted by a signal is retried. Any other error returns false with the
            // rest of the bytes unwritten.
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

std::string systemError(int error) {
    return std::strerror(error);
}

}  // namespace cname
