// Selecting the files of a run: patterns, the walk's order, what is left
// out, and the names of files on every platform.
#include <gtest/gtest.h>

#include <cstdio>

#include "migrate/files.h"
#include "migrate/replacement.h"
#include "support.h"

#ifndef _WIN32
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace {

using namespace migrate_test;
using cname::FileKind;

struct GlobCase {
    const char *pattern;
    const char *name;
    bool matches;
};

TEST(Glob, MatchesWholeNamesLikeTheShell) {
    // The pattern must cover the whole name; a star may match nothing, so "*.cnames" takes
    // ".cnames", while "*a*a*a" needs three a's, so "aa" fails.
    const GlobCase cases[] = {
        {"*.cnames", "top.cnames", true},
        {"*.cnames", "top.cnames.orig", false},
        {"*.cnames", ".cnames", true},
        {"*.cnames", "top.cname", false},
        {"*", "", true},
        {"", "", true},
        {"", "a", false},
        {"?", "", false},
        {"?.c", "a.c", true},
        {"?.c", "ab.c", false},
        {"a*b*c", "aXbYbZc", true},
        {"a*b*c", "aXbYc Z", false},
        {"*ab", "aab", true},     // the star must give back what it took
        {"*a*a*a", "aaa", true},
        {"*a*a*a", "aa", false},
        {"[abc]x", "bx", true},
        {"[abc]x", "dx", false},
        {"[!abc]x", "dx", true},
        {"[!abc]x", "ax", false},
        {"[a-c]1", "b1", true},
        {"[a-c]1", "d1", false},
        {"[]]", "]", true},        // a ']' first in a set is a member
        {"[a-]", "-", true},
        {"[ab", "[ab", true},      // no closing ']': an ordinary '['
        {"\\*", "*", true},
        {"\\*", "a", false},
        {"n\xC3\xA4me*", "n\xC3\xA4me.cnames", true},
#ifdef _WIN32
        // Names as Windows compares them: case folded, '?' one character.
        {"*.CNAMES", "top.cnames", true},
        {"N\xC3\x84ME.*", "n\xC3\xA4me.cnames", true},
        {"?.c", "\xC3\xA4.c", true},
        {"[A-C]1", "b1", true},
#else
        {"*.CNAMES", "top.cnames", false},  // case counts
        {"?\xA4", "\xC3\xA4", true},  // '?' is one byte
#endif
    };
    for (const GlobCase &c : cases)
        EXPECT_EQ(cname::matchesGlob(c.pattern, c.name), c.matches) << c.pattern << " against " << c.name;
}

TEST(PathParts, SplitAtTheLastSeparator) {
    // Trailing separators are dropped before the split, so "dir/" gives base "dir" in "."; a run
    // of separators counts as one, so "d1/d2//a" lies in "d1/d2".
    const struct {
        const char *path, *base, *directory;
    } cases[] = {
        {"a.cnames", "a.cnames", "."},
        {"dir/a.cnames", "a.cnames", "dir"},
        {"/a.cnames", "a.cnames", "/"},
        {"d1/d2//a", "a", "d1/d2"},
        {"dir/", "dir", "."},
        {"./design//", "design", "."},
        {"a/b/", "b", "a"},
        {"/", "", "/"},
        {"//a", "a", "/"},
#ifdef _WIN32
        {"design\\", "design", "."},
        {".\\design\\", "design", "."},
        {"d1\\d2/a", "a", "d1\\d2"},
        {"C:\\x\\a.cnames", "a.cnames", "C:\\x"},
        {"d\xC3\xA4/\xC3\xA4.cnames", "\xC3\xA4.cnames", "d\xC3\xA4"},
#endif
    };
    for (const auto &c : cases) {
        EXPECT_EQ(cname::baseName(c.path), c.base) << c.path;
        EXPECT_EQ(cname::directoryOf(c.path), c.directory) << c.path;
    }
}

TEST(FileKinds, ComeFromStatusNotFromOpening) {
    ScratchDir scratch;
    writeBytes(scratch.path() / "file", "x");
    EXPECT_EQ(cname::fileKind(pathText(scratch.path() / "file")), FileKind::regular);
    EXPECT_EQ(cname::fileKind(pathText(scratch.path())), FileKind::directory);
    // A path that does not exist is reported as missing, not thrown.
    EXPECT_EQ(cname::fileKind(pathText(scratch.path() / "absent")), FileKind::missing);
#ifndef _WIN32
    // A named pipe without a writer would block an open for ever.
    std::string pipe = pathText(scratch.path() / "pipe");
    ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
    // Returning at all shows that fileKind did not open the pipe.
    EXPECT_EQ(cname::fileKind(pipe), FileKind::other);
#endif
}

TEST(FileNames, Utf8NamesOpenAndListAsTheyAre) {
    ScratchDir scratch;
    const std::string name = "d\xC3\xA9sign-\xE2\x82\xAC.cnames";  // désign-€.cnames
    std::string path = pathText(scratch.path()) + "/" + name;
    // The file is made through cname::openFile, so the UTF-8 name takes the same way into the file
    // system as the tool's own opens.
    std::FILE *file = cname::openFile(path, "wb");
    ASSERT_NE(file, nullptr);
    std::fputs("@a.b(c)\n", file);
    std::fclose(file);
    // Listing gives the name back with the same bytes, and nothing else is in the scratch
    // directory.
    EXPECT_EQ(cname::listDirectory(pathText(scratch.path())), std::vector<std::string>{name});
    EXPECT_EQ(cname::fileKind(path), FileKind::regular);
    cname::FileSelection selection = cname::selectFiles({pathText(scratch.path())}, {"*.cnames"});
    // The selected path is the directory text, "/" and the name, unchanged.
    EXPECT_EQ(selection.files, std::vector<std::string>{path});
}

TEST(Selection, WalksDirectoriesInByteOrderAndKeepsToThePatterns) {
    std::string design = pathText(fixtureTree() / "design");
    // Byte order puts each directory's files where its name sorts: "sub" falls between "crlf" and
    // "top", and in sub "deep/spread.cnames" comes before "invalid.cnames" because d sorts before
    // i.
    cname::FileSelection selection = cname::selectFiles({design}, {"*.cnames"});
    std::vector<std::string> expected;
    for (const char *file : {"crlf.cnames", "sub/deep/spread.cnames", "sub/invalid.cnames", "top.cnames",
                             "unchanged.cnames"})
        expected.push_back(design + "/" + file);
    // notes.txt, annotations.tsv and top.cnames.orig do not match "*.cnames" and are left out.
    EXPECT_EQ(selection.files, expected);
    // The fixture holds no temporary files, so nothing is stale.
    EXPECT_TRUE(selection.stale.empty());

    // Two patterns, and files named directly, taken whatever their names.
    selection = cname::selectFiles({design + "/notes.txt", design + "/sub"}, {"*.tsv", "spread.*"});
    // notes.txt is named directly and taken though it matches neither pattern; under sub,
    // annotations.tsv matches "*.tsv" and spread.cnames matches "spread.*", while invalid.cnames
    // matches neither.
    EXPECT_EQ(selection.files, (std::vector<std::string>{design + "/notes.txt", design + "/sub/annotations.tsv",
                                                         design + "/sub/deep/spread.cnames"}));
}

TEST(Selection, TakesAFileOnceHoweverItIsReached) {
    std::string design = pathText(fixtureTree() / "design");
    // top.cnames is reached three times: named, by the walk and through "./"; it is kept once, at
    // its first place and under its first spelling.
    cname::FileSelection selection =
        cname::selectFiles({design + "/top.cnames", design, design + "/./top.cnames"}, {"*.cnames"});
    std::vector<std::string> expected = {design + "/top.cnames", design + "/crlf.cnames",
                                         design + "/sub/deep/spread.cnames", design + "/sub/invalid.cnames",
                                         design + "/unchanged.cnames"};
    EXPECT_EQ(selection.files, expected);
}

TEST(Selection, RefusesWhatItCannotTake) {
    std::string design = pathText(fixtureTree() / "design");
    EXPECT_THROW(cname::selectFiles({design}, {}), cname::FileError);  // a directory needs --include
    // A named file that does not exist is refused even with the pattern "*".
    EXPECT_THROW(cname::selectFiles({design + "/absent.cnames"}, {"*"}), cname::FileError);
    try {
        cname::selectFiles({design}, {});
    } catch (const cname::FileError &error) {
        EXPECT_NE(std::string(error.what()).find("--include"), std::string::npos) << error.what();
    }
}

// Temporary names have the form "." + base name + ".cname-tmp-" + six bytes; such files are listed
// as stale and never selected for rewriting.
TEST(Selection, ListsTemporaryFilesAsStaleAndNeverAsInput) {
    ScratchDir scratch;
    fs::path design = scratch.copyOf("design");
    std::string top = pathText(design / "top.cnames");
    std::string left = pathText(design / "sub" / ".invalid.cnames.cname-tmp-a1B2c3");
    std::string beside = pathText(design / ".top.cnames.cname-tmp-Zz9_00");
    writeBytes(left, "half");
    writeBytes(beside, "half");
    // Its suffix has five bytes, so it is not a temporary name and does not appear among the stale
    // files.
    writeBytes(design / ".top.cnames.cname-tmp-short", "not ours: the suffix is not six bytes");

    cname::FileSelection walked = cname::selectFiles({pathText(design)}, {"*"});
    // Stale files come in byte order of their full paths: "." sorts before "s", so the file beside
    // top.cnames comes before the one in sub.
    EXPECT_EQ(walked.stale, (std::vector<std::string>{beside, left}));
    for (const std::string &file : walked.files) EXPECT_FALSE(cname::isTemporaryName(cname::baseName(file))) << file;

    // A file named directly: the temporary files of that file only.
    cname::FileSelection named = cname::selectFiles({top}, {});
    EXPECT_EQ(named.files, std::vector<std::string>{top});
    // A named file brings only its own temporaries; the one belonging to sub/invalid.cnames is not
    // listed.
    EXPECT_EQ(named.stale, std::vector<std::string>{beside});
}

#ifndef _WIN32
TEST(Selection, DoesNotFollowSymbolicLinks) {
    ScratchDir scratch;
    fs::path design = scratch.copyOf("design");
    // A directory link back to sub would repeat its files under loop/ if it were followed.
    fs::create_directory_symlink(design / "sub", design / "loop");
    fs::create_symlink(design / "top.cnames", design / "alias.cnames");
    cname::FileSelection selection = cname::selectFiles({pathText(design)}, {"*.cnames"});
    for (const std::string &file : selection.files) {
        EXPECT_EQ(file.find("/loop/"), std::string::npos) << file;
        EXPECT_EQ(file.find("alias"), std::string::npos) << file;
    }
    // Five is the count of the walk without the links, so neither link added a file.
    EXPECT_EQ(selection.files.size(), 5u);
}
#endif

TEST(Wildcards, ExpandToTheMatchingFilesOfTheirDirectory) {
    std::string design = pathText(fixtureTree() / "design");
    EXPECT_TRUE(cname::holdsWildcard(design + "/*.cnames"));
    EXPECT_FALSE(cname::holdsWildcard(design + "/top.cnames"));
    // Expansion stays in the pattern's own directory, so sub's files are not included, and the
    // result is in byte order.
    EXPECT_EQ(cname::expandWildcard(design + "/*.cnames"),
              (std::vector<std::string>{design + "/crlf.cnames", design + "/top.cnames", design + "/unchanged.cnames"}));
    // "t?p.*" also takes top.cnames.orig, since the star covers everything after the first dot.
    EXPECT_EQ(cname::expandWildcard(design + "/t?p.*"),
              (std::vector<std::string>{design + "/top.cnames", design + "/top.cnames.orig"}));
    // A pattern matching nothing gives an empty list, not the pattern itself.
    EXPECT_TRUE(cname::expandWildcard(design + "/*.none").empty());
#ifdef _WIN32
    // cmd passes the wildcard on; the selection expands it.
    cname::FileSelection selection = cname::selectFiles({design + "/*.cnames"}, {});
    EXPECT_EQ(selection.files.size(), 3u);
    // Given to selectFiles, a wildcard that matches nothing is an error.
    EXPECT_THROW(cname::selectFiles({design + "/*.none"}, {}), cname::FileError);
#endif
}

}  // namespace
