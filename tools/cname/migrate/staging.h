// The first half of a migration, file by file: a file read through the one
// descriptor it was opened with, and its new text staged in a temporary
// file beside it that carries everything of the original but its bytes
// (mode, owner, group, extended attributes and with them the ACL), synced
// to disk. Nothing here touches the original; the commit (transaction.h)
// renames the temporaries over their files once every file is staged.
#ifndef CNAME_STAGING_H
#define CNAME_STAGING_H

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

namespace cname {

// What says that a file is still the one that was read: its device and
// inode (volume and file index on Windows), size and modification time.
struct FileIdentity {
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    std::uint64_t size = 0;
    std::int64_t modified = 0;  // nanoseconds (100 ns units on Windows)

    bool operator==(const FileIdentity &other) const {
        return device == other.device && inode == other.inode && size == other.size && modified == other.modified;
    }
    bool operator!=(const FileIdentity &other) const { return !(*this == other); }
};

// The identity of the file a name stands for now; false when it is gone.
bool identityOf(const std::string &path, FileIdentity &identity);

// What may keep a changed file from being replaced, allowed by options.
struct ReplacePolicy {
    bool allowReadOnly = false;    // --allow-read-only
    bool breakHardLinks = false;   // --break-hard-links
};

// A file opened for reading once; everything about it is taken from that
// descriptor, never from its name again.
class SourceFile {
public:
    // Opens path, which must be a regular file (a symbolic link named
    // directly is refused, not followed). Throws FileError.
    explicit SourceFile(const std::string &path);
    ~SourceFile();
    SourceFile(const SourceFile &) = delete;
    SourceFile &operator=(const SourceFile &) = delete;

    const std::string &path() const { return path_; }
    // The stream the lines are read from, in binary mode.
    std::FILE *stream() const { return stream_; }
    const FileIdentity &identity() const { return identity_; }

    // length bytes from offset, read without moving the stream. Throws
    // FileError when the file is shorter than it was.
    void readAt(std::uint64_t offset, char *bytes, std::size_t length) const;

    // Why this file may not be replaced under policy, in words; empty when
    // it may: read-only, more than one hard link, an owner or group the
    // runner cannot give a new file.
    std::string refusal(const ReplacePolicy &policy) const;

    // Gives the descriptor's file this file's owner, group, mode and
    // extended attributes (on Windows nothing: attributes follow the move).
    // Throws FileError.
    void copyMetadataTo(int descriptor, const std::string &temporary) const;

    // Windows: whether the file carries the read-only attribute, which the
    // commit puts back on after the move.
    bool readOnlyAttribute() const { return readOnly_; }

private:
    std::string path_;
    std::FILE *stream_ = nullptr;
    FileIdentity identity_;
    unsigned mode_ = 0;
    unsigned long long owner_ = 0, group_ = 0, links_ = 1;
    bool readOnly_ = false;
};

// The new text of one file, in a temporary file beside it
// (".NAME.cname-tmp-XXXXXX", see replacement.h). Removed when it goes out
// of scope unless keep() took it over.
class StagedFile {
public:
    // Creates the temporary. Throws FileError naming the file.
    explicit StagedFile(const SourceFile &source);
    ~StagedFile();
    StagedFile(const StagedFile &) = delete;
    StagedFile &operator=(const StagedFile &) = delete;

    void write(const char *bytes, std::size_t length);

    // The original's metadata on the temporary, its bytes synced, closed.
    void finish(const SourceFile &source);

    // Hands the temporary over (to the commit): it stays.
    std::string keep();

    const std::string &temporary() const { return temporary_; }

private:
    void flushBuffer();

    std::string path_;
    std::string temporary_;
    std::string buffer_;
    int descriptor_ = -1;
    bool kept_ = false;
};

// The longest file name the directory of path takes (255 where unknown).
std::size_t longestName(const std::string &path);

// Whether this process may create and rename files in path's directory.
bool directoryWritable(const std::string &path);

}  // namespace cname

#endif
