// The second half of a migration: every staged file (staging.h) put in
// place in one commit, so that a tree is all old or all new.
//
// A migration runs under a lock, DIR/.cname-migration.lock in the deepest
// directory DIR that holds every selected file; a second run over the same
// tree is refused while the first holds it. The commit checks that no
// original changed since it was read, then writes the journal
// DIR/.cname-migration:
//
//     cname-migration 1
//     backup SUFFIX              (only with --backup)
//     rename TEMPORARY TARGET [read-only]
//     ...
//     end
//
// (fields separated by tabs, paths relative to DIR, '\\', tab, CR and LF in
// them written as \\ \t \r \n), syncs it and DIR, renames every temporary
// over its target (with --backup the original first linked to its backup
// name), syncs the directories and removes the journal. A journal that
// ends in "end" is a commit decided: the next run completes it (each
// rename whose temporary still exists) and does nothing else. A journal
// without its end was never acted on and is removed with the temporaries.
#ifndef CNAME_TRANSACTION_H
#define CNAME_TRANSACTION_H

#include <cstddef>
#include <string>
#include <vector>

#include "migrate/staging.h"

namespace cname {

// A file whose new text waits in its temporary.
struct StagedEntry {
    std::string target;
    std::string temporary;
    FileIdentity identity;   // the original as it was read
    bool readOnly = false;   // Windows: the read-only attribute goes back on after the move
};

// The deepest directory that holds every one of paths.
std::string commonDirectory(const std::vector<std::string> &paths);

extern const char *const journalName;   // ".cname-migration"
extern const char *const lockName;      // ".cname-migration.lock"

class MigrationLock {
public:
    // Takes the lock of directory; a run that holds it already is a
    // UsageError naming the directory. Throws FileError when the lock file
    // cannot be made.
    explicit MigrationLock(const std::string &directory);
    // Releases the lock and removes its file.
    ~MigrationLock();
    MigrationLock(const MigrationLock &) = delete;
    MigrationLock &operator=(const MigrationLock &) = delete;

    const std::string &directory() const { return directory_; }

private:
    std::string directory_;
    std::string path_;
#ifdef _WIN32
    void *handle_ = nullptr;
#else
    int descriptor_ = -1;
#endif
};

// What a journal left by an interrupted run came to.
struct Recovery {
    bool decided = false;     // a complete journal was found and carried out
    std::size_t renamed = 0;  // files it put in place now
    bool discarded = false;   // a journal without its end, removed
};

// Carries out the journal in directory, if there is one (under its lock).
// Throws FileError when a rename fails; the journal then stays.
Recovery completeJournal(const std::string &directory);

// Puts every entry in place as one commit in directory (under its lock).
// Throws UsageError, with nothing changed, when an original is no longer
// what was read; FileError when a rename fails after the journal is
// written, which the next run completes.
void commitMigration(const std::string &directory, const std::vector<StagedEntry> &entries,
                     const std::string &backupSuffix);

}  // namespace cname

#endif
