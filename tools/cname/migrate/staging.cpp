/*
 * Reads each file to migrate through the one descriptor it was opened with, and stages its new
 * text in a temporary file in the same directory. A SourceFile comes first: it refuses anything
 * but a regular file and records identity, mode, owner, group, link count and read-only state from
 * that descriptor, which refusal() then judges. A StagedFile is made from it and filled through
 * write(), which buffers the bytes. finish() writes out what is left, copies the source's metadata
 * onto the temporary and syncs it. Unless keep() was called, the StagedFile destructor deletes the
 * temporary, so any throw before the commit takes it over leaves nothing behind.
 */
#include "migrate/staging.h"

#include <cerrno>
#include <cstring>
#include <vector>

#include "io/platform.h"
#include "migrate/files.h"
#include "migrate/replacement.h"

#ifdef _WIN32
#include <windows.h>
#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>
#else
#include <fcntl.h>
#include <grp.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/xattr.h>
#include <unistd.h>
#endif

namespace cname {
namespace {

// write() flushes once the buffer holds at least this many bytes (65536), so the temporary is
// written in chunks of about 64 KiB.
constexpr std::size_t bufferLimit = 1 << 16;

// The message for errno as it stands at the moment of the call.
std::string reason() {
    return systemError(errno);
}

#ifdef _WIN32
// The volume serial number serves as the device, and the two 32-bit halves of the file index are
// joined into the inode. Size and last-write time (a FILETIME count of 100 ns units) are joined
// the same way. For example, index high 1 and low 2 give 0x100000002.
FileIdentity identityOfHandle(const BY_HANDLE_FILE_INFORMATION &information) {
    FileIdentity identity;
    identity.device = information.dwVolumeSerialNumber;
    identity.inode = (static_cast<std::uint64_t>(information.nFileIndexHigh) << 32) | information.nFileIndexLow;
    identity.size = (static_cast<std::uint64_t>(information.nFileSizeHigh) << 32) | information.nFileSizeLow;
    identity.modified = static_cast<std::int64_t>(
        (static_cast<std::uint64_t>(information.ftLastWriteTime.dwHighDateTime) << 32) |
        information.ftLastWriteTime.dwLowDateTime);
    return identity;
}
#else
// The modification time is folded into nanoseconds, so 5 s and 300 ns give 5000000300. Two writes
// within one second still differ where the file system keeps sub-second times.
FileIdentity identityOfStatus(const struct stat &status) {
    FileIdentity identity;
    identity.device = static_cast<std::uint64_t>(status.st_dev);
    identity.inode = static_cast<std::uint64_t>(status.st_ino);
    identity.size = static_cast<std::uint64_t>(status.st_size);
    identity.modified = static_cast<std::int64_t>(status.st_mtim.tv_sec) * 1000000000 + status.st_mtim.tv_nsec;
    return identity;
}

// True when the effective group or any supplementary group of this process is group. getgroups(0,
// nullptr) asks only for the count; the list is then fetched into a vector of that size. A count
// of 0 or an error means not a member.
bool inGroup(gid_t group) {
    if (getegid() == group) return true;
    int count = getgroups(0, nullptr);
    if (count <= 0) return false;
    std::vector<gid_t> groups(static_cast<std::size_t>(count));
    // The loop runs over what the second call returned, in case the list changed between the
    // calls; -1 runs it zero times.
    count = getgroups(count, groups.data());
    for (int i = 0; i < count; ++i)
        if (groups[static_cast<std::size_t>(i)] == group) return true;
    return false;
}
#endif

}  // namespace

// lstat does not follow a final symbolic link, and on Windows the reparse point itself is opened,
// so a link put in a file's place shows as a different file. Windows asks only for attribute
// access and shares everything, so the file being open elsewhere does not make this fail.
bool identityOf(const std::string &path, FileIdentity &identity) {
#ifdef _WIN32
    HANDLE file = CreateFileW(wideName(path).c_str(), FILE_READ_ATTRIBUTES,
                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                              FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    BY_HANDLE_FILE_INFORMATION information;
    BOOL known = GetFileInformationByHandle(file, &information);
    CloseHandle(file);
    if (!known) return false;
    identity = identityOfHandle(information);
    return true;
#else
    struct stat status;
    if (lstat(path.c_str(), &status) != 0) return false;
    identity = identityOfStatus(status);
    return true;
#endif
}

SourceFile::SourceFile(const std::string &path) : path_(path) {
#ifdef _WIN32
    stream_ = _wfopen(wideName(path).c_str(), L"rb");
    if (stream_ == nullptr) throw FileError("cannot open " + path + ": " + reason());
    HANDLE handle = reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(stream_)));
    BY_HANDLE_FILE_INFORMATION information;
    if (!GetFileInformationByHandle(handle, &information)) {
        std::string why = windowsReason();
        std::fclose(stream_);
        throw FileError("cannot read " + path + ": " + why);
    }
    // A directory or reparse point is refused, and the stream is closed before the throw.
    if (information.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) {
        std::fclose(stream_);
        throw FileError("cannot replace " + path + ": not a regular file");
    }
    identity_ = identityOfHandle(information);
    links_ = information.nNumberOfLinks;
    readOnly_ = (information.dwFileAttributes & FILE_ATTRIBUTE_READONLY) != 0;
#else
    // O_NOFOLLOW makes a symbolic link fail with ELOOP, which gets its own message. O_CLOEXEC
    // keeps the descriptor out of child processes.
    int descriptor = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
    if (descriptor < 0) {
        if (errno == ELOOP) throw FileError("cannot replace " + path + ": a symbolic link (name the file it points to)");
        throw FileError("cannot open " + path + ": " + reason());
    }
    struct stat status;
    bool known = fstat(descriptor, &status) == 0;
    // A failed fstat and a non-regular file are both refused. The reason is taken before close, so
    // close cannot change errno.
    if (!known || !S_ISREG(status.st_mode)) {
        std::string why = known ? "not a regular file" : reason();
        close(descriptor);
        throw FileError("cannot replace " + path + ": " + why);
    }
    // Opened without blocking so that a FIFO never stalls the open; a
    // regular file reads the same either way.
    fcntl(descriptor, F_SETFL, fcntl(descriptor, F_GETFL) & ~O_NONBLOCK);
    stream_ = fdopen(descriptor, "rb");
    if (stream_ == nullptr) {
        close(descriptor);
        throw FileError("cannot read " + path + ": " + reason());
    }
    identity_ = identityOfStatus(status);
    // The low 07777 bits keep set-id and sticky bits for the fchmod in copyMetadataTo. Read-only
    // means no write bit for anyone, e.g. 0444 or 0500.
    mode_ = status.st_mode & 07777;
    owner_ = status.st_uid;
    group_ = status.st_gid;
    links_ = status.st_nlink;
    readOnly_ = (status.st_mode & 0222) == 0;
#endif
}

SourceFile::~SourceFile() {
    if (stream_ != nullptr) std::fclose(stream_);
}

void SourceFile::readAt(std::uint64_t offset, char *bytes, std::size_t length) const {
#ifdef _WIN32
    // A positional read moves a synchronous handle's pointer: it is put back,
    // so that the stream reads on where it was.
    HANDLE handle = reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(stream_)));
    LARGE_INTEGER zero{}, position{};
    SetFilePointerEx(handle, zero, &position, FILE_CURRENT);
    bool good = true;
    while (length > 0 && good) {
        OVERLAPPED at{};
        at.Offset = static_cast<DWORD>(offset);
        at.OffsetHigh = static_cast<DWORD>(offset >> 32);
        // ReadFile takes a DWORD count, so long reads go in pieces of at most 1 GiB (1 << 30),
        // each at its own OVERLAPPED offset.
        DWORD want = length > (1u << 30) ? (1u << 30) : static_cast<DWORD>(length), got = 0;
        // A failed read, or 0 bytes at end of file, stops the loop, and the throw below reports
        // the file as changed.
        good = ReadFile(handle, bytes, want, &got, &at) && got > 0;
        bytes += got;
        offset += got;
        length -= got;
    }
    // The pointer is restored also when the read failed, before the throw.
    SetFilePointerEx(handle, position, nullptr, FILE_BEGIN);
    if (!good) throw FileError("cannot read " + path_ + ": the file changed while it was read");
#else
    int descriptor = fileno(stream_);
    while (length > 0) {
        // pread takes its own offset and leaves the stream's file position alone. A short read
        // just goes round again for the rest, EINTR retries, and 0 means the file ends before
        // offset + length.
        ssize_t got = pread(descriptor, bytes, length, static_cast<off_t>(offset));
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) throw FileError("cannot read " + path_ + ": " + reason());
        if (got == 0) throw FileError("cannot read " + path_ + ": the file changed while it was read");
        bytes += got;
        offset += static_cast<std::uint64_t>(got);
        length -= static_cast<std::size_t>(got);
    }
#endif
}

// The checks run in order and the first that matches is returned. For example, a writable file
// with two links is refused for its links, and without --break-hard-links never reaches the owner
// check. Root skips the owner and group checks.
std::string SourceFile::refusal(const ReplacePolicy &policy) const {
    if (readOnly_ && !policy.allowReadOnly) return "the file is read-only (--allow-read-only replaces it all the same)";
    if (links_ > 1 && !policy.breakHardLinks)
        return "the file has " + std::to_string(links_) +
               " hard links, which its replacement would split (--break-hard-links replaces it all the same)";
#ifndef _WIN32
    if (geteuid() != 0) {
        if (owner_ != geteuid())
            return "the file belongs to user " + std::to_string(owner_) +
                   ", and only root can give its replacement back to them";
        // Without root, fchown may set only a group the caller belongs to, so any other group
        // could not be kept on the new file.
        if (!inGroup(static_cast<gid_t>(group_)))
            return "the file's group " + std::to_string(group_) +
                   " is not one of yours, so its replacement could not keep it";
    }
#endif
    return std::string();
}

// Owner and group come first. The attributes follow, and the mode last, so that fchmod puts back
// any set-id bits that a change of ownership can clear.
void SourceFile::copyMetadataTo(int descriptor, const std::string &temporary) const {
#ifdef _WIN32
    (void)descriptor;
    (void)temporary;
#else
    auto fail = [this](const std::string &what) {
        throw FileError("cannot give the new text of " + path_ + " " + what + ": " + reason());
    };
    struct stat status;
    if (fstat(descriptor, &status) != 0) fail("its owner");
    // fchown is called only when the new file's owner or group differ, so a runner replacing its
    // own file in its own group never calls it.
    if ((status.st_uid != owner_ || status.st_gid != group_) &&
        fchown(descriptor, static_cast<uid_t>(owner_), static_cast<gid_t>(group_)) != 0)
        fail("its owner and group");
    // Every extended attribute that can be read, the ACL
    // (system.posix_acl_access) among them; the mode after them, since an
    // ACL sets the group bits.
    int source = fileno(stream_);
    // With no buffer, flistxattr returns the size of the name list, a run of NUL-terminated names.
    // 0 (no attributes) or an error both skip the copy.
    ssize_t listed = flistxattr(source, nullptr, 0);
    if (listed > 0) {
        std::vector<char> names(static_cast<std::size_t>(listed));
        // The list is fetched again at that size; if it grew meanwhile, the call fails, listed
        // goes negative, and the loop does not run.
        listed = flistxattr(source, names.data(), names.size());
        std::vector<char> value;
        // at walks the names, each step moving past one name and its NUL.
        for (ssize_t at = 0; listed > 0 && at < listed;) {
            const char *name = names.data() + at;
            at += static_cast<ssize_t>(std::strlen(name)) + 1;
            ssize_t size = fgetxattr(source, name, nullptr, 0);
            if (size < 0) continue;  // not ours to read
            // The buffer is one byte above the reported size, and the second read returns the real
            // length. A value that grew past the buffer fails and is skipped, and a zero-length
            // value still gets a valid buffer.
            value.resize(static_cast<std::size_t>(size) + 1);
            size = fgetxattr(source, name, value.data(), value.size());
            if (size < 0) continue;
            if (fsetxattr(descriptor, name, value.data(), static_cast<std::size_t>(size), 0) != 0) {
                // Labels that the system sets itself may be refused to a
                // user; whatever the user could set must come along.
                bool system = std::strncmp(name, "security.", 9) == 0 || std::strncmp(name, "trusted.", 8) == 0;
                if (!system) fail(std::string("its attribute ") + name);
            }
        }
    }
    // mode_ holds all of 07777, so set-id and sticky bits come back with the permissions.
    if (fchmod(descriptor, static_cast<mode_t>(mode_)) != 0) fail("its mode");
    (void)temporary;
#endif
}

// The temporary goes in the file's own directory, so the commit's rename stays on one file system
// and replaces the file atomically. The directory is the path minus its base name, e.g. "src/a.v"
// gives "src/" and "a.v" gives "".
StagedFile::StagedFile(const SourceFile &source) : path_(source.path()) {
    std::string prefix = temporaryPrefix(baseName(path_));
    std::string directory = path_.substr(0, path_.size() - baseName(path_).size());
#ifdef _WIN32
    static unsigned counter = 0;
    static const char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    // Windows has no mkstemp, so up to 100 six-character names from 62 characters are tried with
    // _O_EXCL. The next one is tried only when the name exists; any other error stops at once.
    for (int attempt = 0; attempt < 100 && descriptor_ < 0; ++attempt) {
        // The seed mixes the process id, the tick count and a counter that rises with each
        // attempt, so two attempts within one tick still get different names.
        unsigned long long seed = (static_cast<unsigned long long>(GetCurrentProcessId()) << 32) ^ GetTickCount() ^
                                  (++counter * 2654435761u);
        std::string suffix;
        for (int i = 0; i < 6; ++i) {
            suffix += alphabet[seed % 62];
            seed /= 62;
            seed ^= counter * 40503u + static_cast<unsigned>(i);
        }
        temporary_ = directory + prefix + suffix;
        descriptor_ = _wopen(wideName(temporary_).c_str(), _O_CREAT | _O_EXCL | _O_WRONLY | _O_BINARY | _O_NOINHERIT,
                             _S_IREAD | _S_IWRITE);
        if (descriptor_ < 0 && errno != EEXIST) break;
    }
#else
    std::string pattern = directory + prefix + "XXXXXX";
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    // mkostemp fills in the XXXXXX in place, creates the file exclusively with mode 0600, and adds
    // O_CLOEXEC.
    descriptor_ = mkostemp(name.data(), O_CLOEXEC);
    if (descriptor_ >= 0) temporary_.assign(name.data());
#endif
    // On both platforms, a descriptor still at -1 means no temporary could be made; errno comes
    // from the last attempt.
    if (descriptor_ < 0) throw FileError("cannot create the new text of " + path_ + " beside it: " + reason());
}

// Closes the descriptor if finish() did not, and removes the temporary unless keep() handed it
// over.
StagedFile::~StagedFile() {
    if (descriptor_ >= 0) {
#ifdef _WIN32
        _close(descriptor_);
#else
        close(descriptor_);
#endif
    }
    if (!kept_ && !temporary_.empty()) {
#ifdef _WIN32
        DeleteFileW(wideName(temporary_).c_str());
#else
        unlink(temporary_.c_str());
#endif
    }
}

// Only buffers the bytes; write errors surface when the buffer is flushed, here or in finish().
void StagedFile::write(const char *bytes, std::size_t length) {
    buffer_.append(bytes, length);
    if (buffer_.size() >= bufferLimit) flushBuffer();
}

void StagedFile::flushBuffer() {
    if (!writeAll(descriptor_, buffer_.data(), buffer_.size()))
        throw FileError("cannot write the new text of " + path_ + ": " + reason());
    buffer_.clear();
}

// The order is needed: the last bytes go out, then the metadata is set on the open descriptor,
// then fsync puts both on disk before any rename. descriptor_ is set to -1 before the check, so
// the destructor never closes it again. A failed close also counts as a failed write.
void StagedFile::finish(const SourceFile &source) {
    flushBuffer();
    source.copyMetadataTo(descriptor_, temporary_);
#ifdef _WIN32
    int synced = _commit(descriptor_);
    int closed = _close(descriptor_);
#else
    int synced = fsync(descriptor_);
    int closed = close(descriptor_);
#endif
    descriptor_ = -1;
    if (synced != 0 || closed != 0) throw FileError("cannot write the new text of " + path_ + ": " + reason());
}

// From here on the destructor leaves the file in place, and removing it is up to the caller.
std::string StagedFile::keep() {
    kept_ = true;
    return temporary_;
}

// pathconf on the file's directory. 255 is used when it fails or reports no limit (-1). On Windows
// the result is always 255.
std::size_t longestName(const std::string &path) {
#ifdef _WIN32
    (void)path;
    return 255;
#else
    long longest = pathconf(directoryOf(path).c_str(), _PC_NAME_MAX);
    return longest > 0 ? static_cast<std::size_t>(longest) : 255;
#endif
}

// access checks write and search permission on the directory with the process's real ids. On
// Windows this is always true, without a check.
bool directoryWritable(const std::string &path) {
#ifdef _WIN32
    (void)path;
    return true;
#else
    return access(directoryOf(path).c_str(), W_OK | X_OK) == 0;
#endif
}

}  // namespace cname
