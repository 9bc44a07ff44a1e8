// What the migration tests share: the generated design tree, scratch
// directories, whole-file reads and writes, and the rename of one line as
// the tool does it.
#ifndef CNAME_MIGRATE_TEST_SUPPORT_H
#define CNAME_MIGRATE_TEST_SUPPORT_H

#include <filesystem>
#include <string>
#include <vector>


namespace migrate_test {

namespace fs = std::filesystem;

// The tree make_tree.py wrote at build time (read only: copy it first).
fs::path fixtureTree();

// A fresh directory, removed with everything in it at the end of the test.
class ScratchDir {
public:
    ScratchDir();
    ~ScratchDir();
    ScratchDir(const ScratchDir &) = delete;
    ScratchDir &operator=(const ScratchDir &) = delete;
    const fs::path &path() const { return path_; }
    // A copy of a part of the fixture tree ("design", "bulk") in here.
    fs::path copyOf(const std::string &part) const;

private:
    fs::path path_;
};

std::string readBytes(const fs::path &path);
void writeBytes(const fs::path &path, const std::string &bytes);

// A generic string form of a path with '/' separators, as the tool gets it.
std::string pathText(const fs::path &path);

// Registers the fixture's rename table once in this process.
void registerFixtureTable();

// What renameLine makes of a line.
struct LineVerdict {
    enum Kind { kept, changed, invalid };
    Kind kind = kept;
    std::string text;        // the new line, when changed
    std::size_t column = 0;  // when invalid: from 1
    std::string reason;
};

// The rename of one cname line with its last level's binding kept: the
// library rewrites the line with a throw-away level appended, which is cut
// off again. A line that is not a cname is invalid.
void renameLine(const char *line, std::size_t length, LineVerdict &verdict);

// What the tool makes of a whole file's bytes with renameLine, in memory.
std::string renamedText(const std::string &bytes);

// The regular files under a directory, relative, sorted.
std::vector<std::string> filesUnder(const fs::path &root);

}  // namespace migrate_test

#endif
