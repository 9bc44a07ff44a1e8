// Replacing a file whole or not at all. The new text goes to a temporary
// file beside the original (same directory, so the final rename never
// crosses file systems), which is flushed to disk, given the original's
// permission bits and then renamed over the original. A process killed at
// any moment leaves the original either untouched or wholly replaced, plus
// at most a temporary file, which carries a name that a later run
// recognises and removes: ".NAME.cname-tmp-XXXXXX" for NAME.
#ifndef CNAME_REPLACEMENT_H
#define CNAME_REPLACEMENT_H

#include <cstddef>
#include <string>
#include <vector>

namespace cname {

// ".NAME.cname-tmp-" for the file name NAME.
std::string temporaryPrefix(const std::string &name);

// True for a name made by temporaryPrefix followed by six name bytes.
bool isTemporaryName(const std::string &name);

// Removes the temporary files of an earlier, interrupted run; returns how
// many it removed. A file that cannot be removed is a FileError.
std::size_t removeStaleFiles(const std::vector<std::string> &stale);

class FileReplacement {
public:
    // Creates the temporary file beside path, which must be a regular file
    // (a symbolic link is refused rather than replaced by a copy).
    explicit FileReplacement(const std::string &path);
    // Removes the temporary file unless commit() renamed it.
    ~FileReplacement();
    FileReplacement(const FileReplacement &) = delete;
    FileReplacement &operator=(const FileReplacement &) = delete;

    void write(const char *bytes, std::size_t length);
    void write(const std::string &bytes) { write(bytes.data(), bytes.size()); }

    // Flushes and syncs the new text, gives it the original's permission
    // bits and renames it over the original. With a backup suffix the
    // original is first kept as path + suffix (an earlier backup of that
    // name is replaced), so the original's name never goes missing.
    void commit(const std::string &backupSuffix = std::string());

    // Drops the new text; the original stays as it is.
    void abandon();

    const std::string &temporaryPath() const { return temporary_; }

private:
    void flushBuffer();
    void closeTemporary();

    std::string path_;
    std::string temporary_;
    std::string buffer_;
    int descriptor_ = -1;
    unsigned mode_ = 0;
    bool done_ = false;
};

// Keeps the file at path also as path + suffix (a hard link where the file
// system has them, else a copy), put in place by a rename so that an older
// backup is replaced in one step. Throws FileError.
void keepBackup(const std::string &path, const std::string &suffix);

// Writes a whole file through a FileReplacement (the report, for one).
void replaceFileWith(const std::string &path, const std::string &bytes);

}  // namespace cname

#endif
