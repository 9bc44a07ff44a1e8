// Replacing a file whole: contents, permission bits, backups, and what is
// left when a replacement does not complete.
#include <gtest/gtest.h>

#include "migrate/files.h"
#include "migrate/replacement.h"
#include "support.h"

#ifndef _WIN32
#include <sys/stat.h>
#endif

namespace {

using namespace migrate_test;

// The cases pin down the accepted shape: a leading dot, a file name, the mark, then exactly six
// letters, digits or underscores; a hyphen in the tail, a missing file name, or a tail of five or
// seven bytes is rejected.
TEST(TemporaryNames, AreRecognisedByTheirWholeShape) {
    const struct {
        const char *name;
        bool temporary;
    } cases[] = {
        {".top.cnames.cname-tmp-a1B2c3", true},
        {".x.cname-tmp-______", true},
        {"top.cnames.cname-tmp-a1B2c3", false},   // no leading dot
        {".top.cnames.cname-tmp-a1B2c", false},   // five bytes
        {".top.cnames.cname-tmp-a1B2c34", false}, // seven bytes: the mark is not where it belongs
        {".top.cnames.cname-tmp-a1-2c3", false},
        {".top.cnames.cname-tmp-", false},
        {".cname-tmp-abcdef", false},             // no file name
    };
    for (const auto &c : cases) EXPECT_EQ(cname::isTemporaryName(c.name), c.temporary) << c.name;
    // Ties the two functions together: temporaryPrefix followed by any six allowed bytes must give
    // a name that isTemporaryName accepts.
    EXPECT_TRUE(cname::isTemporaryName(cname::temporaryPrefix("top.cnames") + "Q9q9Q9"));
}

TEST(Replacement, CommitReplacesTheWholeFileAndLeavesNoTemporaryFile) {
    ScratchDir scratch;
    fs::path file = scratch.path() / "a.cnames";
    writeBytes(file, "old text that is longer than the new one\n");
    {
        cname::FileReplacement replacement(pathText(file));
        // The temporary file must sit in the target's own directory under a recognisable name, so
        // that a leftover one can later be found as stale.
        EXPECT_TRUE(cname::isTemporaryName(cname::baseName(replacement.temporaryPath())));
        EXPECT_EQ(cname::directoryOf(replacement.temporaryPath()), pathText(scratch.path()));
        replacement.write("new\n");
        replacement.write(std::string(100000, 'x'));  // past the buffer
        replacement.commit();
    }
    EXPECT_EQ(readBytes(file), "new\n" + std::string(100000, 'x'));
    // filesUnder lists regular files recursively, so a single entry shows that the temporary file
    // is gone and that no backup appears when commit is given no suffix.
    EXPECT_EQ(filesUnder(scratch.path()), std::vector<std::string>{"a.cnames"});
}

// Both ways of giving up are covered, destruction without commit and an explicit abandon, and each
// must remove its temporary file.
TEST(Replacement, WithoutCommitTheOriginalStaysAndTheTemporaryFileGoes) {
    ScratchDir scratch;
    fs::path file = scratch.path() / "a.cnames";
    writeBytes(file, "old\n");
    {
        cname::FileReplacement dropped(pathText(file));
        dropped.write("new\n");
    }
    {
        cname::FileReplacement abandoned(pathText(file));
        abandoned.write("new\n");
        abandoned.abandon();
    }
    EXPECT_EQ(readBytes(file), "old\n");
    EXPECT_EQ(filesUnder(scratch.path()), std::vector<std::string>{"a.cnames"});
}

// Trace: the first pass leaves "second" in the file and "first" in the backup, overwriting the
// older backup; the second pass leaves "third" and moves "second" into the backup.
TEST(Replacement, BackupKeepsTheOriginalAndReplacesAnOlderBackup) {
    ScratchDir scratch;
    fs::path file = scratch.path() / "a.cnames";
    writeBytes(file, "first\n");
    writeBytes(scratch.path() / "a.cnames.bak", "an older backup\n");
    for (const char *next : {"second\n", "third\n"}) {
        cname::FileReplacement replacement(pathText(file));
        replacement.write(next);
        replacement.commit(".bak");
    }
    EXPECT_EQ(readBytes(file), "third\n");
    EXPECT_EQ(readBytes(scratch.path() / "a.cnames.bak"), "second\n");
    EXPECT_EQ(filesUnder(scratch.path()), (std::vector<std::string>{"a.cnames", "a.cnames.bak"}));
}

// replaceFileWith must also work when the target does not exist yet.
TEST(Replacement, ANewFileIsCreatedWhole) {
    ScratchDir scratch;
    fs::path report = scratch.path() / "report.json";
    cname::replaceFileWith(pathText(report), "{}\n");
    EXPECT_EQ(readBytes(report), "{}\n");
}

// One torn file sits in a subdirectory, so selectFiles must find stale files recursively;
// removeStaleFiles returns how many it deleted, and a second selection finds none.
TEST(Replacement, StaleFilesAreRemoved) {
    ScratchDir scratch;
    fs::path design = scratch.copyOf("design");
    writeBytes(design / ".top.cnames.cname-tmp-AAAAAA", "torn");
    writeBytes(design / "sub" / ".invalid.cnames.cname-tmp-BBBBBB", "torn");
    cname::FileSelection selection = cname::selectFiles({pathText(design)}, {"*.cnames"});
    EXPECT_EQ(cname::removeStaleFiles(selection.stale), 2u);
    EXPECT_TRUE(cname::selectFiles({pathText(design)}, {"*.cnames"}).stale.empty());
    EXPECT_FALSE(fs::exists(design / ".top.cnames.cname-tmp-AAAAAA"));
}

#ifndef _WIN32
// The file name uses the decimal value of the mode, e.g. 0640 gives "m416"; masking with 07777
// drops the file-type bits, and both the new file and its .bak must carry the mode, read-only 0444
// included.
TEST(Replacement, KeepsThePermissionBits) {
    ScratchDir scratch;
    for (mode_t mode : {mode_t(0640), mode_t(0755), mode_t(0600), mode_t(0444)}) {
        fs::path file = scratch.path() / ("m" + std::to_string(mode));
        writeBytes(file, "old\n");
        ASSERT_EQ(chmod(file.c_str(), mode), 0);
        cname::FileReplacement replacement(pathText(file));
        replacement.write("new\n");
        replacement.commit(".bak");
        struct stat status;
        ASSERT_EQ(stat(file.c_str(), &status), 0);
        EXPECT_EQ(status.st_mode & 07777, mode) << std::oct << mode;
        ASSERT_EQ(stat((file.string() + ".bak").c_str(), &status), 0);
        EXPECT_EQ(status.st_mode & 07777, mode) << std::oct << mode;
        EXPECT_EQ(readBytes(file), "new\n");
    }
}

// Building a replacement through a symbolic link must throw FileError and leave the link itself in
// place rather than turning it into a regular file.
TEST(Replacement, RefusesToReplaceASymbolicLink) {
    ScratchDir scratch;
    fs::path file = scratch.path() / "real.cnames";
    writeBytes(file, "old\n");
    fs::create_symlink(file, scratch.path() / "link.cnames");
    EXPECT_THROW(cname::FileReplacement(pathText(scratch.path() / "link.cnames")), cname::FileError);
    EXPECT_TRUE(fs::is_symlink(scratch.path() / "link.cnames"));
}
#endif

}  // namespace
