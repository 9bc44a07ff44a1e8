/*
 * Writes a file's new text into a temporary file beside it and renames that over the original, on
 * POSIX systems and on Windows. FileReplacement records the target's permission bits and creates
 * the temporary in its constructor, buffers writes, and on commit syncs, closes, optionally keeps
 * a backup through keepBackup, renames and sets the bits; its destructor removes the temporary of
 * a replacement that was not committed. Temporary names are temporaryPrefix plus six bytes, which
 * isTemporaryName recognises so that removeStaleFiles can clear them later. Calls run constructor,
 * any writes, then commit or abandon.
 */
#include "migrate/replacement.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "migrate/files.h"

#ifdef _WIN32
#include <windows.h>
#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace cname {
namespace {

const char *const temporaryMark = ".cname-tmp-";
// The length of temporaryMark, which isTemporaryName relies on; the two must change together.
constexpr std::size_t markLength = 11;
// Matches the six X bytes that mkstemp replaces and the six bytes the Windows branch appends.
constexpr std::size_t suffixLength = 6;
constexpr std::size_t bufferLimit = 1 << 16;

bool isSuffixByte(char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_';
}

// Keeps path's directory part and swaps its last component: "dir/f.txt" with name "x" gives
// "dir/x", and a bare "f.txt" gives "x".
std::string besideName(const std::string &path, const std::string &name) {
    std::string base = baseName(path);
    return path.substr(0, path.size() - base.size()) + name;
}

// Must run before any other call can change errno.
std::string systemReason() {
    return std::strerror(errno);
}

#ifdef _WIN32
// A fresh name beside path, created empty and open for writing.
int createTemporary(const std::string &path, std::string &temporary) {
    // Shared by every call in the process, so names made in quick succession still differ.
    static unsigned counter = 0;
    static const char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    std::string prefix = besideName(path, temporaryPrefix(baseName(path)));
    // Only an existing name leads to another try; any other failure returns -1 at once with errno
    // set, and 100 collisions in a row also return -1.
    for (int attempt = 0; attempt < 100; ++attempt) {
        unsigned long long seed = (static_cast<unsigned long long>(GetCurrentProcessId()) << 32) ^
                                  GetTickCount() ^ (++counter * 2654435761u);
        std::string suffix;
        for (std::size_t i = 0; i < suffixLength; ++i) {
            suffix += alphabet[seed % 62];
            seed /= 62;
            seed ^= counter * 40503u + i;
        }
        temporary = prefix + suffix;
        // _O_EXCL makes creation fail on an existing name instead of opening it, which is what
        // makes the name fresh.
        int descriptor = _wopen(wideName(temporary).c_str(), _O_CREAT | _O_EXCL | _O_WRONLY | _O_BINARY,
                                _S_IREAD | _S_IWRITE);
        if (descriptor >= 0 || errno != EEXIST) return descriptor;
    }
    return -1;
}
#else
int createTemporary(const std::string &path, std::string &temporary) {
    // For "dir/f.txt" the pattern is "dir/.f.txt.cname-tmp-XXXXXX"; mkstemp needs a writable,
    // NUL-terminated copy.
    std::string pattern = besideName(path, temporaryPrefix(baseName(path))) + "XXXXXX";
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    int descriptor = mkstemp(name.data());
    // temporary is set only on success; on failure errno is left for the caller's message.
    if (descriptor >= 0) temporary.assign(name.data());
    return descriptor;
}

// Syncs the directory so the renamed entry reaches the disk; a directory that cannot be opened is
// skipped silently.
void syncDirectory(const std::string &path) {
    int directory = open(directoryOf(path).c_str(), O_RDONLY | O_DIRECTORY);
    if (directory < 0) return;
    fsync(directory);
    close(directory);
}

// Copies path byte for byte to a new temporary file beside it; for file
// systems without hard links.
std::string copyBeside(const std::string &path) {
    int source = open(path.c_str(), O_RDONLY);
    if (source < 0) throw FileError("cannot read " + path + ": " + systemReason());
    std::string copy;
    int target = createTemporary(path, copy);
    if (target < 0) {
        close(source);
        throw FileError("cannot create a file beside " + path + ": " + systemReason());
    }
    char block[1 << 16];
    bool good = true;
    for (;;) {
        // An interrupted read is retried; any other error ends the copy as failed.
        ssize_t got = read(source, block, sizeof block);
        if (got == 0) break;
        if (got < 0) {
            if (errno == EINTR) continue;
            good = false;
            break;
        }
        // A write may take fewer bytes than offered, so this loops until the block is out; a write
        // of zero bytes counts as failure so the loop cannot spin.
        for (ssize_t done = 0; done < got;) {
            ssize_t put = ::write(target, block + done, static_cast<std::size_t>(got - done));
            if (put < 0 && errno == EINTR) continue;
            if (put <= 0) {
                good = false;
                break;
            }
            done += put;
        }
        if (!good) break;
    }
    struct stat status;
    // The bits go on only after a full copy; a failing fstat or fchmod does not fail the copy.
    if (good && fstat(source, &status) == 0) fchmod(target, status.st_mode & 07777);
    good = good && fsync(target) == 0;
    // Taken before the closes, so the message shows the error of the read, write or fsync that
    // failed.
    std::string reason = systemReason();
    close(source);
    good = close(target) == 0 && good;
    if (!good) {
        // A failed copy is removed, so no temporary outlives the error.
        unlink(copy.c_str());
        throw FileError("cannot copy " + path + ": " + reason);
    }
    return copy;
}
#endif

}  // namespace

std::string temporaryPrefix(const std::string &name) {
    return "." + name + temporaryMark;
}

bool isTemporaryName(const std::string &name) {
    std::size_t size = name.size();
    // The shortest accepted name is 19 bytes: a dot, one byte of the original name, the 11-byte
    // mark and the 6-byte suffix, as in ".a.cname-tmp-Ab12_z".
    if (size < 2 + markLength + suffixLength || name[0] != '.') return false;
    if (name.compare(size - suffixLength - markLength, markLength, temporaryMark) != 0) return false;
    for (std::size_t i = size - suffixLength; i < size; ++i)
        if (!isSuffixByte(name[i])) return false;
    return true;
}

std::size_t removeStaleFiles(const std::vector<std::string> &stale) {
    std::size_t removed = 0;
    for (const std::string &path : stale) {
#ifdef _WIN32
        // A file already gone counts as removed and adds to the returned count.
        bool gone = DeleteFileW(wideName(path).c_str()) != 0 || GetLastError() == ERROR_FILE_NOT_FOUND;
        if (!gone) throw FileError("cannot remove " + path + ": " + windowsReason());
#else
        if (unlink(path.c_str()) != 0 && errno != ENOENT)
            throw FileError("cannot remove " + path + ": " + systemReason());
#endif
        ++removed;
    }
    return removed;
}

FileReplacement::FileReplacement(const std::string &path) : path_(path) {
#ifdef _WIN32
    struct _stat64 status;
    if (_wstat64(wideName(path).c_str(), &status) == 0) {
        // Only the read and write bits are kept, for the _wchmod in commit.
        if ((status.st_mode & _S_IFMT) != _S_IFREG) throw FileError("cannot replace " + path + ": not a regular file");
        mode_ = status.st_mode & (_S_IREAD | _S_IWRITE);
    } else {
        // A path with no file yet is allowed; the new file will be readable and writable.
        mode_ = _S_IREAD | _S_IWRITE;
    }
#else
    struct stat status;
    // lstat rather than stat, so a symbolic link is seen as itself and refused instead of being
    // replaced by a regular file.
    if (lstat(path.c_str(), &status) == 0) {
        if (S_ISLNK(status.st_mode))
            throw FileError("cannot replace " + path + ": a symbolic link (name the file it points to)");
        if (!S_ISREG(status.st_mode)) throw FileError("cannot replace " + path + ": not a regular file");
        // Keeps the set-user-ID, set-group-ID and sticky bits as well as the permission bits.
        mode_ = status.st_mode & 07777;
    } else {
        // umask can only be read by setting it, so it is set to 0 and put straight back; a new
        // file gets 0666 less the mask.
        mode_t mask = umask(0);
        umask(mask);
        mode_ = 0666 & ~mask;
    }
#endif
    descriptor_ = createTemporary(path, temporary_);
    if (descriptor_ < 0) throw FileError("cannot create a file beside " + path + ": " + systemReason());
}

FileReplacement::~FileReplacement() {
    if (!done_) abandon();
}

void FileReplacement::write(const char *bytes, std::size_t length) {
    // A write this large first flushes the buffer so the bytes stay in order, then goes out
    // through buffer_ by a swap, leaving buffer_ empty.
    if (length >= bufferLimit) {
        flushBuffer();
        std::string direct(bytes, length);
        buffer_.swap(direct);
        flushBuffer();
        return;
    }
    buffer_.append(bytes, length);
    // Example: with 60 KiB buffered, an 8 KiB write makes 68 KiB, past the 64 KiB limit, so all 68
    // KiB are written at once.
    if (buffer_.size() >= bufferLimit) flushBuffer();
}

void FileReplacement::flushBuffer() {
    // On failure buffer_ keeps its bytes and the destructor still removes the temporary.
    if (!writeAll(descriptor_, buffer_.data(), buffer_.size()))
        throw FileError("cannot write " + path_ + ": " + systemReason());
    buffer_.clear();
}

void FileReplacement::closeTemporary() {
    // -1 means already closed, so repeated calls do nothing.
    if (descriptor_ < 0) return;
#ifdef _WIN32
    _close(descriptor_);
#else
    close(descriptor_);
#endif
    descriptor_ = -1;
}

void FileReplacement::commit(const std::string &backupSuffix) {
    // Any failure below throws with done_ still false, so the destructor removes the temporary and
    // the original stays as it was.
    flushBuffer();
#ifdef _WIN32
    if (_commit(descriptor_) != 0) throw FileError("cannot write " + path_ + ": " + systemReason());
    closeTemporary();
    if (!backupSuffix.empty()) keepBackup(path_, backupSuffix);
    if (!MoveFileExW(wideName(temporary_).c_str(), wideName(path_).c_str(),
                     MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
        throw FileError("cannot replace " + path_ + ": " + windowsReason());
    // The attributes go on after the move: a read-only temporary would
    // block the move and every later run.
    _wchmod(wideName(path_).c_str(), static_cast<int>(mode_));
#else
    // The bits go on before the rename, so the new text never stands under path with another mode.
    if (fchmod(descriptor_, static_cast<mode_t>(mode_)) != 0 || fsync(descriptor_) != 0)
        throw FileError("cannot write " + path_ + ": " + systemReason());
    int closed = close(descriptor_);
    // Cleared before the check, so the destructor's closeTemporary does not close the descriptor
    // again.
    descriptor_ = -1;
    if (closed != 0) throw FileError("cannot write " + path_ + ": " + systemReason());
    // The backup is taken while the original still holds the name, before the rename replaces it.
    if (!backupSuffix.empty()) keepBackup(path_, backupSuffix);
    if (rename(temporary_.c_str(), path_.c_str()) != 0)
        throw FileError("cannot replace " + path_ + ": " + systemReason());
    syncDirectory(path_);
#endif
    // From here on abandon and the destructor leave the renamed file alone.
    done_ = true;
}

void FileReplacement::abandon() {
    closeTemporary();
    // After commit done_ is true, so the renamed file is not touched; a second abandon does
    // nothing.
    if (!done_) {
#ifdef _WIN32
        DeleteFileW(wideName(temporary_).c_str());
#else
        unlink(temporary_.c_str());
#endif
    }
    done_ = true;
}

void keepBackup(const std::string &path, const std::string &suffix) {
#ifdef _WIN32
    std::string kept;
    // The placeholder reserves a fresh name beside path; CopyFileW with FALSE then overwrites it
    // with the original.
    int placeholder = createTemporary(path, kept);
    if (placeholder < 0) throw FileError("cannot create a file beside " + path + ": " + systemReason());
    _close(placeholder);
    std::wstring keptWide = wideName(kept);
    // Either step failing deletes the kept name and reports the reason; the move replaces an older
    // backup in one step.
    if (!CopyFileW(wideName(path).c_str(), keptWide.c_str(), FALSE) ||
        !MoveFileExW(keptWide.c_str(), wideName(path + suffix).c_str(),
                     MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        std::string reason = windowsReason();
        DeleteFileW(keptWide.c_str());
        throw FileError("cannot keep " + path + " as " + path + suffix + ": " + reason);
    }
#else
    // A second name for the original, made under a temporary name and
    // renamed into place, so that an older backup is replaced in one step
    // and the original's own name is never missing.
    std::string kept;
    // Each try reserves a fresh name, frees it and links the original to it. EEXIST means
    // something took the name between unlink and link, so it tries again; any other link error
    // falls back to a byte copy, which throws if it fails.
    for (int attempt = 0; attempt < 100 && kept.empty(); ++attempt) {
        std::string candidate;
        int placeholder = createTemporary(path, candidate);
        if (placeholder < 0) throw FileError("cannot create a file beside " + path + ": " + systemReason());
        close(placeholder);
        unlink(candidate.c_str());
        if (link(path.c_str(), candidate.c_str()) == 0) {
            kept = candidate;
        } else if (errno != EEXIST) {
            kept = copyBeside(path);
        }
    }
    // Reached only after 100 tries that all met EEXIST.
    if (kept.empty()) throw FileError("cannot keep a backup of " + path);
    // If the rename fails, the link or copy is removed again and the original is untouched.
    if (rename(kept.c_str(), (path + suffix).c_str()) != 0) {
        std::string reason = systemReason();
        unlink(kept.c_str());
        throw FileError("cannot keep " + path + " as " + path + suffix + ": " + reason);
    }
#endif
}

void replaceFileWith(const std::string &path, const std::string &bytes) {
    // If write or commit throws, the destructor removes the temporary and path stays as it was.
    FileReplacement replacement(path);
    replacement.write(bytes);
    replacement.commit();
}

}  // namespace cname
