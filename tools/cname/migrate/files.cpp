#include "migrate/files.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <map>
#include <set>
#include <system_error>

#include "io/platform.h"
#include "migrate/replacement.h"

#ifdef _WIN32
#include <windows.h>
#include <sys/stat.h>
#include <sys/types.h>
#else
#include <sys/stat.h>
#include <sys/types.h>
#endif

namespace cname {

namespace fs = std::filesystem;

namespace {

// A name as this tool holds it (UTF-8 on Windows, the bytes as they are
// elsewhere) as a std::filesystem path, and back.
fs::path pathOf(const std::string &name) {
#ifdef _WIN32
    return fs::u8path(name);
#else
    return fs::path(name);
#endif
}

std::string nameOf(const fs::path &path) {
#ifdef _WIN32
    return path.u8string();
#else
    return path.native();
#endif
}

bool isSeparator(char c) {
#ifdef _WIN32
    return c == '/' || c == '\\';
#else
    return c == '/';
#endif
}

std::string joinPath(const std::string &directory, const std::string &name) {
    if (directory.empty() || directory == ".") return name;
    if (isSeparator(directory.back())) return directory + name;
    return directory + "/" + name;
}

// One unit (a byte; on Windows a character) against a bracket set that
// starts after '['; moves p past the closing ']'. A '[' without its ']' is
// an ordinary unit.
template <class Text>
bool matchSet(const Text &pattern, std::size_t &p, typename Text::value_type c, bool &wellFormed) {
    using Unit = typename Text::value_type;
    std::size_t i = p + 1;
    bool negate = i < pattern.size() && (pattern[i] == Unit('!') || pattern[i] == Unit('^'));
    if (negate) ++i;
    bool found = false;
    bool first = true;
    while (i < pattern.size() && (first || pattern[i] != Unit(']'))) {
        first = false;
        Unit low = pattern[i];
        Unit high = low;
        if (i + 2 < pattern.size() && pattern[i + 1] == Unit('-') && pattern[i + 2] != Unit(']')) {
            high = pattern[i + 2];
            i += 2;
        }
        if (low <= c && c <= high) found = true;
        ++i;
    }
    wellFormed = i < pattern.size();
    if (!wellFormed) return false;
    p = i + 1;
    return found != negate;
}

// The shell-style match over units of any width.
template <class Text>
bool matchUnits(const Text &pattern, const Text &name) {
    using Unit = typename Text::value_type;
    // Iterative matching with one point to come back to: the last '*'.
    std::size_t p = 0, n = 0;
    std::size_t starP = Text::npos, starN = 0;
    while (n < name.size()) {
        bool advanced = false;
        if (p < pattern.size()) {
            Unit c = pattern[p];
            if (c == Unit('*')) {
                starP = p++;
                starN = n;
                continue;
            }
            if (c == Unit('?')) {
                ++p;
                ++n;
                advanced = true;
            } else if (c == Unit('[')) {
                std::size_t q = p;
                bool wellFormed = true;
                bool hit = matchSet(pattern, q, name[n], wellFormed);
                if (!wellFormed) hit = name[n] == Unit('['), q = p + 1;
                if (hit) {
                    p = q;
                    ++n;
                    advanced = true;
                }
            } else {
                std::size_t q = p;
                if (c == Unit('\\') && q + 1 < pattern.size()) ++q;
                if (pattern[q] == name[n]) {
                    p = q + 1;
                    ++n;
                    advanced = true;
                }
            }
        }
        if (advanced) continue;
        if (starP == Text::npos) return false;
        p = starP + 1;
        n = ++starN;
    }
    while (p < pattern.size() && pattern[p] == Unit('*')) ++p;
    return p == pattern.size();
}

#ifdef _WIN32
// A UTF-8 text as its characters, each folded to upper case as the file
// system compares names: Windows matches names without regard to case.
// (LCMapStringW is KERNEL32's; the USER32 case functions would make the tool
// load the window system.)
std::u32string foldedCharacters(const std::string &text) {
    std::wstring wide = wideName(text);
    if (!wide.empty()) {
        std::wstring upper(wide.size(), L'\0');
        int mapped = LCMapStringW(LOCALE_INVARIANT, LCMAP_UPPERCASE, wide.data(), static_cast<int>(wide.size()),
                                  &upper[0], static_cast<int>(upper.size()));
        if (mapped == static_cast<int>(wide.size())) wide = upper;
    }
    std::u32string characters;
    for (std::size_t i = 0; i < wide.size(); ++i) {
        char32_t unit = wide[i];
        if (unit >= 0xD800 && unit < 0xDC00 && i + 1 < wide.size() && wide[i + 1] >= 0xDC00 && wide[i + 1] < 0xE000)
            unit = 0x10000 + ((unit - 0xD800) << 10) + (wide[++i] - 0xDC00);
        characters.push_back(unit);
    }
    return characters;
}
#endif

void walk(const std::string &directory, const std::vector<std::string> &patterns, FileSelection &selection) {
    for (const std::string &name : listDirectory(directory)) {
        std::string path = joinPath(directory, name);
        if (isTemporaryName(name)) continue;
#ifdef _WIN32
        // A symbolic link or a junction is a reparse point, which the C++
        // library of this platform does not tell from what it points to.
        DWORD attributes = GetFileAttributesW(wideName(path).c_str());
        if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_REPARSE_POINT)) continue;
        bool directoryEntry = (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
        bool regular = !directoryEntry;
#else
        std::error_code error;
        fs::file_status status = fs::symlink_status(pathOf(path), error);
        if (error) continue;
        bool directoryEntry = fs::is_directory(status);
        bool regular = fs::is_regular_file(status);
#endif
        if (directoryEntry) {
            walk(path, patterns, selection);
            continue;
        }
        if (!regular) continue;
        for (const std::string &pattern : patterns) {
            if (matchesGlob(pattern, name)) {
                selection.files.push_back(path);
                break;
            }
        }
    }
}

// What tells two names of one file apart from two files: the device and
// inode on POSIX, the volume and file index on Windows.
std::string identityOf(const std::string &path) {
#ifdef _WIN32
    HANDLE file = CreateFileW(wideName(path).c_str(), FILE_READ_ATTRIBUTES,
                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                              FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (file != INVALID_HANDLE_VALUE) {
        BY_HANDLE_FILE_INFORMATION information;
        BOOL known = GetFileInformationByHandle(file, &information);
        CloseHandle(file);
        if (known)
            return std::to_string(information.dwVolumeSerialNumber) + ":" +
                   std::to_string(information.nFileIndexHigh) + ":" + std::to_string(information.nFileIndexLow);
    }
    return "name:" + path;
#else
    struct stat status;
    if (stat(path.c_str(), &status) != 0) return "name:" + path;
    return std::to_string(status.st_dev) + ":" + std::to_string(status.st_ino);
#endif
}

}  // namespace

bool matchesGlob(const std::string &pattern, const std::string &name) {
#ifdef _WIN32
    return matchUnits(foldedCharacters(pattern), foldedCharacters(name));
#else
    return matchUnits(pattern, name);
#endif
}

// The path as named, its trailing separators left off ("design/" names
// the directory design); a root stays as it is.
static std::string withoutTrailingSeparators(const std::string &path) {
    std::size_t end = path.size();
    while (end > 1 && isSeparator(path[end - 1])) --end;
    return path.substr(0, end);
}

std::string baseName(const std::string &path) {
    return nameOf(pathOf(withoutTrailingSeparators(path)).filename());
}

std::string directoryOf(const std::string &path) {
    fs::path parent = pathOf(withoutTrailingSeparators(path)).parent_path();
    if (parent.empty()) return ".";
    return withoutTrailingSeparators(nameOf(parent));
}

std::vector<std::string> listDirectory(const std::string &directory) {
    std::vector<std::string> names;
    std::error_code error;
    fs::directory_iterator entry(pathOf(directory), error);
    for (fs::directory_iterator end; !error && entry != end; entry.increment(error))
        names.push_back(nameOf(entry->path().filename()));
    if (error) {
#ifdef _WIN32
        throw FileError("cannot list " + directory);
#else
        throw FileError("cannot list " + directory + ": " + systemError(error.value()));
#endif
    }
    std::sort(names.begin(), names.end());
    return names;
}

bool holdsWildcard(const std::string &operand) {
    return baseName(operand).find_first_of("*?") != std::string::npos;
}

std::vector<std::string> expandWildcard(const std::string &operand) {
    std::string directory = directoryOf(operand);
    std::string pattern = baseName(operand);
    bool explicitDirectory = operand.size() != pattern.size();
    std::vector<std::string> matches;
    std::vector<std::string> names;
    try {
        names = listDirectory(directory);
    } catch (const FileError &) {
        return matches;
    }
    for (const std::string &name : names) {
        if (isTemporaryName(name) || !matchesGlob(pattern, name)) continue;
        std::string path = explicitDirectory ? joinPath(directory, name) : name;
        if (fileKind(path) == FileKind::regular) matches.push_back(path);
    }
    return matches;
}

FileSelection selectFiles(const std::vector<std::string> &operands, const std::vector<std::string> &patterns) {
    FileSelection selection;
    std::vector<std::string> expanded;
    for (const std::string &operand : operands) {
#ifdef _WIN32
        if (holdsWildcard(operand) && fileKind(operand) == FileKind::missing) {
            std::vector<std::string> matches = expandWildcard(operand);
            if (matches.empty()) throw FileError("no file matches " + operand);
            expanded.insert(expanded.end(), matches.begin(), matches.end());
            continue;
        }
#endif
        expanded.push_back(operand);
    }
    for (const std::string &operand : expanded) {
        switch (fileKind(operand)) {
        case FileKind::missing:
            throw FileError("cannot open " + operand + ": No such file or directory");
        case FileKind::directory:
            if (patterns.empty())
                throw FileError(operand + " is a directory: say which files in it hold cnames with --include GLOB");
        {
            std::size_t before = selection.files.size();
            walk(operand, patterns, selection);
            if (selection.files.size() == before) {
                std::string globs;
                for (const std::string &pattern : patterns) globs += (globs.empty() ? "" : " or ") + pattern;
                throw FileError("no file under " + operand + " matches " + globs);
            }
            break;
        }
        case FileKind::regular:
            selection.files.push_back(operand);
            break;
        case FileKind::other:
            selection.files.push_back(operand);
            break;
        }
    }
    // A file reached twice (named twice, or named and found in a walk) is
    // worked on once, where it first came: a second rename pass over a
    // renamed file would rename again what the table renames to.
    std::vector<std::string> unique;
    std::set<std::string> seen;
    for (std::string &file : selection.files)
        if (seen.insert(identityOf(file)).second) unique.push_back(std::move(file));
    selection.files.swap(unique);
    selection.stale = temporariesOf(selection.files);
    return selection;
}

std::vector<std::string> temporariesOf(const std::vector<std::string> &files) {
    std::map<std::string, std::set<std::string>> names;  // directory -> the files' names in it
    for (const std::string &file : files) names[directoryOf(file)].insert(baseName(file));
    std::vector<std::string> found;
    for (const auto &directory : names) {
        std::vector<std::string> entries;
        try {
            entries = listDirectory(directory.first);
        } catch (const FileError &) {
            continue;
        }
        for (const std::string &name : entries) {
            if (!isTemporaryName(name)) continue;
            // ".NAME.cname-tmp-XXXXXX": the prefix of an empty name and six bytes around NAME.
            std::string target = name.substr(1, name.size() - temporaryPrefix("").size() - 6);
            if (directory.second.count(target) != 0) found.push_back(joinPath(directory.first, name));
        }
    }
    std::sort(found.begin(), found.end());
    return found;
}

}  // namespace cname
