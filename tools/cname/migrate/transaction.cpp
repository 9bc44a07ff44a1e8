/*
 * Commits staged files through a journal, so that a run killed during the commit can be finished
 * by the next run. commitMigration checks every target's identity and writes the journal with
 * fsync before any rename. The journal holds a header, an optional backup suffix, one rename line
 * per file relative to the commit directory, and a closing "end". carryOut then renames, syncs the
 * directories, removes leftovers and deletes the journal. completeJournal handles a journal found
 * at startup: it discards one without "end" and carries out one with it. MigrationLock uses a lock
 * file in the directory so that two runs cannot migrate it at once.
 */
#include "migrate/transaction.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <set>

#include "io/platform.h"
#include "migrate/files.h"
#include "migrate/replacement.h"
#include "run/status.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace cname {

const char *const journalName = ".cname-migration";
const char *const lockName = ".cname-migration.lock";

namespace {

namespace fs = std::filesystem;

// On Windows the text is read as UTF-8 so non-ASCII names survive. textOf turns separators back
// into '/', so paths in the journal use '/'.
fs::path pathOf(const std::string &text) {
#ifdef _WIN32
    return fs::u8path(text);
#else
    return fs::path(text);
#endif
}

std::string textOf(const fs::path &path) {
#ifdef _WIN32
    std::string text = path.u8string();
    for (char &c : text)
        if (c == '\\') c = '/';
    return text;
#else
    return path.string();
#endif
}

std::string inDirectory(const std::string &directory, const std::string &name) {
    return textOf(pathOf(directory) / pathOf(name));
}

// Escapes only backslash, tab, newline and carriage return, the characters that would break a
// tab-separated line or the escaping itself. A tab in a name becomes backslash-t.
std::string escaped(const std::string &text) {
    std::string out;
    for (char c : text) {
        if (c == '\\') out += "\\\\";
        else if (c == '\t') out += "\\t";
        else if (c == '\n') out += "\\n";
        else if (c == '\r') out += "\\r";
        else out += c;
    }
    return out;
}

// The inverse of escaped. A lone trailing backslash or any other escape returns false, which the
// caller reports as a damaged line.
bool unescaped(const std::string &text, std::string &out) {
    out.clear();
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\\') {
            out += text[i];
            continue;
        }
        if (++i == text.size()) return false;
        char c = text[i];
        if (c == '\\') out += '\\';
        else if (c == 't') out += '\t';
        else if (c == 'n') out += '\n';
        else if (c == 'r') out += '\r';
        else return false;
    }
    return true;
}

// Every tab splits, so two tabs in a row give an empty middle field, and a line with no tab gives
// one field.
std::vector<std::string> splitTabs(const std::string &line) {
    std::vector<std::string> fields;
    std::size_t start = 0;
    for (;;) {
        std::size_t tab = line.find('\t', start);
        fields.push_back(line.substr(start, tab == std::string::npos ? std::string::npos : tab - start));
        if (tab == std::string::npos) return fields;
        start = tab + 1;
    }
}

// The path of target relative to directory, which holds it.
std::string relativeTo(const std::string &directory, const std::string &target) {
    // Both sides are made absolute and normalised lexically, without resolving links. Directory
    // "src" and target "src/x/a.v" give "x/a.v".
    fs::path full = fs::absolute(pathOf(target)).lexically_normal();
    return textOf(full.lexically_relative(fs::absolute(pathOf(directory)).lexically_normal()));
}

// Goes by identityOf, which uses lstat, so a dangling symbolic link still counts as existing.
bool exists(const std::string &path) {
    FileIdentity identity;
    return identityOf(path, identity);
}

// Makes what was written in directory last through a crash. Windows has no
// such call for a directory: there every move is written through.
void syncDirectory(const std::string &directory) {
#ifdef _WIN32
    (void)directory;
#else
    // If the directory cannot be opened, it is left unsynced and no error is raised.
    int descriptor = open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (descriptor < 0) return;
    fsync(descriptor);
    close(descriptor);
#endif
}

void removeFile(const std::string &path) {
#ifdef _WIN32
    DeleteFileW(wideName(path).c_str());
#else
    unlink(path.c_str());
#endif
}

// One rename of a decided commit: the backup first, then the new text in
// place, then (Windows) the read-only attribute back on.
void putInPlace(const std::string &temporary, const std::string &target, const std::string &backupSuffix,
                bool readOnly) {
    // keepBackup is called while the target still holds its old text, before the rename replaces
    // it.
    if (!backupSuffix.empty()) keepBackup(target, backupSuffix);
#ifdef _WIN32
    std::wstring wideTarget = wideName(target);
    // MoveFileEx will not replace a read-only file, so the attribute is cleared first and, for a
    // read-only entry, set again after the move.
    DWORD attributes = GetFileAttributesW(wideTarget.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY))
        SetFileAttributesW(wideTarget.c_str(), attributes & ~FILE_ATTRIBUTE_READONLY);
    if (!MoveFileExW(wideName(temporary).c_str(), wideTarget.c_str(),
                     MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
        throw FileError("cannot replace " + target + ": " + windowsReason() +
                        "; the migration is decided: run cname again to complete it");
    if (readOnly) {
        attributes = GetFileAttributesW(wideTarget.c_str());
        if (attributes != INVALID_FILE_ATTRIBUTES)
            SetFileAttributesW(wideTarget.c_str(), attributes | FILE_ATTRIBUTE_READONLY);
    }
#else
    (void)readOnly;
    // rename replaces the target atomically. A throw here leaves the journal in place, which is
    // why the message says to run again.
    if (rename(temporary.c_str(), target.c_str()) != 0)
        throw FileError("cannot replace " + target + ": " + systemError(errno) +
                        "; the migration is decided: run cname again to complete it");
#endif
}

struct JournalEntry {
    std::string temporary, target;  // relative to the journal's directory
    bool readOnly = false;
};

struct Journal {
    std::string backupSuffix;
    std::vector<JournalEntry> entries;
};

// The renames of a journal, each whose temporary is still there; the
// directories synced; the journal removed.
std::size_t carryOut(const std::string &directory, const Journal &journal) {
    // An entry whose temporary is gone was renamed by an earlier attempt and is skipped, so a
    // journal cut short by a crash can be carried out again without renaming anything twice.
    std::size_t renamed = 0;
    std::set<std::string> directories;
    for (const JournalEntry &entry : journal.entries) {
        std::string temporary = inDirectory(directory, entry.temporary);
        std::string target = inDirectory(directory, entry.target);
        if (!exists(temporary)) continue;  // renamed before
        putInPlace(temporary, target, journal.backupSuffix, entry.readOnly);
        directories.insert(directoryOf(target));
        ++renamed;
    }
    // Each target directory is synced once, after all the renames and before the journal is
    // removed.
    for (const std::string &changed : directories) syncDirectory(changed);
    // What else a killed commit can leave beside its files: the second name
    // of a backup that was never renamed into place.
    std::vector<std::string> targets;
    for (const JournalEntry &entry : journal.entries) targets.push_back(inDirectory(directory, entry.target));
    removeStaleFiles(temporariesOf(targets));
    std::string journalPath = inDirectory(directory, journalName);
    // The journal goes only after the renames are on disk, so a crash before this leaves a
    // complete journal for the next run.
    removeFile(journalPath);
    syncDirectory(directory);
    return renamed;
}

// The journal is flushed to disk and its directory synced before any rename, so both its bytes and
// its name survive a crash.
void writeJournal(const std::string &path, const std::string &text) {
#ifdef _WIN32
    HANDLE file = CreateFileW(wideName(path).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL | FILE_FLAG_WRITE_THROUGH, nullptr);
    if (file == INVALID_HANDLE_VALUE) throw FileError("cannot write the journal " + path + ": " + windowsReason());
    DWORD written = 0;
    bool good = WriteFile(file, text.data(), static_cast<DWORD>(text.size()), &written, nullptr) &&
                written == text.size() && FlushFileBuffers(file);
    std::string why = good ? std::string() : windowsReason();
    CloseHandle(file);
    if (!good) {
        DeleteFileW(wideName(path).c_str());
        throw FileError("cannot write the journal " + path + ": " + why);
    }
#else
    int descriptor = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (descriptor < 0) throw FileError("cannot write the journal " + path + ": " + systemError(errno));
    const char *at = text.data();
    std::size_t left = text.size();
    bool good = true;
    // A write of 0 bytes, or an error other than EINTR, ends the loop as a failure.
    while (left > 0 && good) {
        ssize_t put = write(descriptor, at, left);
        if (put < 0 && errno == EINTR) continue;
        good = put > 0;
        if (good) {
            at += put;
            left -= static_cast<std::size_t>(put);
        }
    }
    good = good && fsync(descriptor) == 0;
    // errno is taken after fsync and before close can change it. A failed close also fails the
    // write.
    std::string why = good ? std::string() : systemError(errno);
    good = close(descriptor) == 0 && good;
    // A journal that did not fully reach the disk is removed before the throw, so no rename
    // follows and no journal remains.
    if (!good) {
        unlink(path.c_str());
        throw FileError("cannot write the journal " + path + ": " + why);
    }
#endif
    syncDirectory(directoryOf(path));
}

// Reads the journal; false when there is none. complete: it ends in "end".
bool readJournal(const std::string &path, Journal &journal, bool &complete) {
    std::FILE *file = openFile(path, "rb");
    if (file == nullptr) {
        if (errno == ENOENT) return false;
        throw FileError("cannot read the journal " + path + ": " + systemError(errno));
    }
    std::string text;
    char block[1 << 16];
    // The whole journal is read into memory before any line is parsed.
    for (std::size_t got; (got = std::fread(block, 1, sizeof block, file)) > 0;) text.append(block, got);
    std::fclose(file);
    complete = false;
    std::size_t start = 0;
    bool first = true;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        // A last line without its newline is ignored, so an "end" cut off while being written
        // leaves the journal incomplete.
        if (end == std::string::npos) break;  // a torn last line
        std::vector<std::string> fields = splitTabs(text.substr(start, end - start));
        start = end + 1;
        if (first) {
            // The first line must be exactly the header and version 1; anything else is refused.
            if (fields.size() != 2 || fields[0] != "cname-migration" || fields[1] != "1")
                throw FileError(path + " is not a journal this cname can read; remove it if no migration is under way");
            first = false;
        } else if (fields[0] == "end") {
            complete = true;
            break;
        } else if (fields[0] == "backup" && fields.size() == 2) {
            if (!unescaped(fields[1], journal.backupSuffix)) throw FileError(path + ": a damaged line");
        } else if (fields[0] == "rename" && (fields.size() == 3 || fields.size() == 4)) {
            JournalEntry entry;
            if (!unescaped(fields[1], entry.temporary) || !unescaped(fields[2], entry.target))
                throw FileError(path + ": a damaged line");
            // A fourth field other than "read-only" is accepted and read as not read-only.
            entry.readOnly = fields.size() == 4 && fields[3] == "read-only";
            journal.entries.push_back(std::move(entry));
        } else {
            throw FileError(path + ": a damaged line");
        }
    }
    return true;
}

}  // namespace

// Finds the longest shared leading part of the absolute, normalised parent directories, compared
// component by component. With the current directory /w, the paths a/b/x.v and a/c/y.v give "a".
// An empty list gives ".".
std::string commonDirectory(const std::vector<std::string> &paths) {
    fs::path common;
    bool first = true;
    for (const std::string &path : paths) {
        fs::path directory = fs::absolute(pathOf(path)).lexically_normal().parent_path();
        if (first) {
            common = directory;
            first = false;
            continue;
        }
        fs::path shared;
        auto a = common.begin(), b = directory.begin();
        for (; a != common.end() && b != directory.end() && *a == *b; ++a, ++b) shared /= *a;
        common = shared;
    }
    // Named from the current directory when it lies inside it, so that the
    // directories above (which the runner may not be allowed to pass
    // through by name) play no part.
    fs::path here = fs::current_path();
    if (first) return ".";
    fs::path relative = common.lexically_relative(here);
    // An empty result (another root or drive) or a leading ".." (outside the current directory)
    // keeps the absolute path. A single file in the current directory gives ".".
    if (!relative.empty() && *relative.begin() != "..") return textOf(relative);
    return textOf(common);
}

MigrationLock::MigrationLock(const std::string &directory)
    : directory_(directory), path_(inDirectory(directory, lockName)) {
    std::string busy = "another cname run is migrating " + directory + " (it holds " + path_ +
                       "); nothing was changed: run again when it has ended";
#ifdef _WIN32
    // Opened for this process alone and deleted when closed, also when the
    // process is killed.
    HANDLE handle = CreateFileW(wideName(path_).c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_ALWAYS,
                                FILE_ATTRIBUTE_HIDDEN | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        DWORD error = GetLastError();
        if (error == ERROR_SHARING_VIOLATION || error == ERROR_ACCESS_DENIED) throw UsageError(busy);
        throw FileError("cannot take the lock " + path_ + ": " + windowsReason(error));
    }
    handle_ = handle;
#else
    // A record lock: it belongs to this process alone (worker processes do
    // not inherit it) and goes with the process however it ends. The file
    // is removed by its holder, so a lock taken on a file that a holder
    // removed meanwhile is taken again on the new one.
    for (;;) {
        // The lock file is opened or created, then locked without waiting. EACCES or EAGAIN means
        // another process holds the lock.
        int descriptor = open(path_.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
        if (descriptor < 0) throw FileError("cannot take the lock " + path_ + ": " + systemError(errno));
        struct flock lock {};
        lock.l_type = F_WRLCK;
        lock.l_whence = SEEK_SET;
        if (fcntl(descriptor, F_SETLK, &lock) != 0) {
            int error = errno;
            close(descriptor);
            if (error == EACCES || error == EAGAIN) throw UsageError(busy);
            throw FileError("cannot take the lock " + path_ + ": " + systemError(error));
        }
        // The locked file must still be the one under the name. If a holder unlinked it between
        // this open and this lock, the loop opens the new file and locks that instead.
        struct stat held, named;
        if (fstat(descriptor, &held) == 0 && stat(path_.c_str(), &named) == 0 && held.st_ino == named.st_ino &&
            held.st_dev == named.st_dev) {
            descriptor_ = descriptor;
            return;
        }
        close(descriptor);
    }
#endif
}

MigrationLock::~MigrationLock() {
#ifdef _WIN32
    CloseHandle(static_cast<HANDLE>(handle_));
#else
    // Unlinked while still locked and closed after, so a waiter that then locks the old file sees
    // the mismatch above and tries again.
    unlink(path_.c_str());
    close(descriptor_);
#endif
}

Recovery completeJournal(const std::string &directory) {
    Recovery recovery;
    std::string path = inDirectory(directory, journalName);
    Journal journal;
    bool complete = false;
    // With no journal, the Recovery is returned as default-constructed.
    if (!readJournal(path, journal, complete)) return recovery;
    if (!complete) {
        // Written in part: no rename was made after it.
        removeFile(path);
        syncDirectory(directory);
        recovery.discarded = true;
        return recovery;
    }
    // A journal ending in "end" is decided and carried out, skipping what was renamed before.
    recovery.decided = true;
    recovery.renamed = carryOut(directory, journal);
    return recovery;
}

void commitMigration(const std::string &directory, const std::vector<StagedEntry> &entries,
                     const std::string &backupSuffix) {
    // Every target is checked before the journal is written, so one changed file stops the whole
    // commit with nothing renamed.
    for (const StagedEntry &entry : entries) {
        FileIdentity now;
        if (!identityOf(entry.target, now) || now != entry.identity)
            throw UsageError(entry.target + " changed while it was migrated; nothing was changed");
    }
    // An empty commit writes no journal and renames nothing.
    if (entries.empty()) return;
    Journal journal;
    journal.backupSuffix = backupSuffix;
    std::string text = "cname-migration\t1\n";
    if (!backupSuffix.empty()) text += "backup\t" + escaped(backupSuffix) + "\n";
    for (const StagedEntry &entry : entries) {
        JournalEntry line;
        // Paths are stored relative to directory, and carryOut joins them back to it.
        line.temporary = relativeTo(directory, entry.temporary);
        line.target = relativeTo(directory, entry.target);
        line.readOnly = entry.readOnly;
        text += "rename\t" + escaped(line.temporary) + "\t" + escaped(line.target) +
                (line.readOnly ? "\tread-only\n" : "\n");
        journal.entries.push_back(std::move(line));
    }
    // The "end" line is what makes the journal decided. A crash before it is written leaves no
    // renames and a journal that the next run discards.
    text += "end\n";
    writeJournal(inDirectory(directory, journalName), text);
    carryOut(directory, journal);
}

}  // namespace cname
