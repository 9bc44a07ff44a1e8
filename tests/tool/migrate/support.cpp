/*
 * Implements the helpers the migration tests share: a fixture path fixed at build time, scratch
 * directories that delete themselves, binary whole-file reads and writes, one-time loading of the
 * fixture rename table into the library, and an in-memory model of the tool's rename of each line.
 * renamedText splits the bytes into lines, keeps a leading byte-order mark and each line's ending
 * aside, and passes only the bare line to renameLine. renameLine calls dsGetUpdatedCPath, so its
 * results depend on whatever cells have been registered before, for example by
 * registerFixtureTable.
 */
#include "support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <fstream>
#include <iterator>
#include <sstream>

#include "norvane.h"

namespace migrate_test {

fs::path fixtureTree() {
    return fs::path(CNAME_TREE);
}

ScratchDir::ScratchDir() {
    // The steady-clock stamp plus a process-wide atomic counter keeps names distinct for
    // directories created within the same clock tick.
    static std::atomic<unsigned> counter{0};
    auto stamp = std::chrono::steady_clock::now().time_since_epoch().count();
    path_ = fs::temp_directory_path() /
            ("cname-migrate-" + std::to_string(stamp) + "-" + std::to_string(counter++));
    fs::create_directories(path_);
}

ScratchDir::~ScratchDir() {
    // The error_code overload keeps a failed cleanup from throwing out of the destructor.
    std::error_code ignored;
    fs::remove_all(path_, ignored);
}

fs::path ScratchDir::copyOf(const std::string &part) const {
    fs::path target = path_ / part;
    fs::copy(fixtureTree() / part, target, fs::copy_options::recursive);
    return target;
}

std::string readBytes(const fs::path &path) {
    std::ifstream in(path, std::ios::binary);
    EXPECT_TRUE(in.good()) << "cannot read " << path;
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void writeBytes(const fs::path &path, const std::string &bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    ASSERT_TRUE(out.good()) << "cannot write " << path;
}

std::string pathText(const fs::path &path) {
    return path.generic_string();
}

void registerFixtureTable() {
    // A function-local flag turns repeat calls into no-ops, so every test may call it before
    // relying on the table.
    static bool done = false;
    if (done) return;
    done = true;
    std::istringstream table(readBytes(fixtureTree() / "renames.tsv"));
    std::string line;
    while (std::getline(table, line)) {
        std::vector<std::string> fields;
        std::size_t start = 0;
        // Splits at every tab, keeping empty fields between adjacent tabs; "a\tb\tc\td" gives four
        // fields, and any other count fails the test.
        for (std::size_t tab; (tab = line.find('\t', start)) != std::string::npos; start = tab + 1)
            fields.push_back(line.substr(start, tab - start));
        fields.push_back(line.substr(start));
        ASSERT_EQ(fields.size(), 4u) << line;
        dsRegisterCell(fields[0].c_str(), fields[1].c_str(), fields[2].c_str(), fields[3].c_str());
    }
}

void renameLine(const char *line, std::size_t length, LineVerdict &verdict) {
    std::string text(line, length);
    // A line containing a NUL byte cannot pass through the library's C-string call, so it is
    // reported invalid without calling it.
    if (text.find('\0') == std::string::npos) {
        text += ":T";
        // The buffer grows with the input: a 40-byte line plus ":T" gives 42 * 4 + 256 = 424
        // bytes.
        std::vector<char> out(text.size() * 4 + 256);
        if (dsGetUpdatedCPath(text.c_str(), out.data()) == 1) {
            std::string renamed(out.data());
            // Drops the last two bytes, the ones belonging to the appended level.
            renamed.resize(renamed.size() - 2);
            // Only a result that differs from the input counts as changed; an identical one leaves
            // verdict as the caller passed it in.
            if (renamed.compare(0, std::string::npos, line, length) != 0) {
                verdict.kind = LineVerdict::changed;
                verdict.text = renamed;
            }
            return;
        }
    }
    // Both the NUL case and any library result other than 1 end here, always at column 1.
    verdict.kind = LineVerdict::invalid;
    verdict.column = 1;
    verdict.reason = "not a valid cname";
}

std::string renamedText(const std::string &bytes) {
    std::string out;
    std::size_t at = 0;
    bool first = true;
    while (at < bytes.size()) {
        std::size_t newline = bytes.find('\n', at);
        std::size_t next = newline == std::string::npos ? bytes.size() : newline + 1;
        std::string line = bytes.substr(at, next - at);
        std::string start;
        // The UTF-8 byte-order mark is looked for only on the first line; it is put back in front
        // of the result and never reaches renameLine.
        if (first && line.compare(0, 3, "\xEF\xBB\xBF") == 0) {
            start = line.substr(0, 3);
            line.erase(0, 3);
        }
        first = false;
        std::string ending;
        if (!line.empty() && line.back() == '\n') {
            // A CR before the newline is stripped along with it, so "a\r\n" becomes line "a" with
            // ending "\r\n"; a last line without a newline gets no ending.
            ending = line.size() > 1 && line[line.size() - 2] == '\r' ? "\r\n" : "\n";
            line.resize(line.size() - ending.size());
        }
        LineVerdict verdict;
        renameLine(line.data(), line.size(), verdict);
        out += start + (verdict.kind == LineVerdict::changed ? verdict.text : line) + ending;
        at = next;
    }
    return out;
}

std::vector<std::string> filesUnder(const fs::path &root) {
    std::vector<std::string> files;
    for (const auto &entry : fs::recursive_directory_iterator(root))
        if (entry.is_regular_file()) files.push_back(fs::relative(entry.path(), root).generic_string());
    // Sorting makes the result comparable with fixed vectors, whatever order the directory
    // iteration yields.
    std::sort(files.begin(), files.end());
    return files;
}

}  // namespace migrate_test
