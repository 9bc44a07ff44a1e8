// The cname tool's own input handling, under the same sanitizers as the
// library: the line reader and the line loop over files of any bytes, the
// rename-table reader, the command line, and build's JSON reader.
//
// Input: byte 0 chooses the area (its value modulo 4); the rest drives it.
//   0  lines. Byte 1: bits 0-1 the number of files (0: the rest are
//      NUL-separated operands instead), bit 2 a line-buffered output, bit 3
//      a first file that starts with a line which ends just before the
//      reader's block boundary, bit 4 a transform that keeps the byte-order
//      mark, bits 5-7 the --max-errors value (7: all). Then each file but
//      the last as a two-byte length (little-endian) and its bytes; the last
//      file runs to the end. A line starting with '!' is made invalid, one
//      starting with '?' missing.
//   1  a rename table: the bytes of the file.
//   2  a command line: its arguments, separated by NUL bytes.
//   3  a line of build's JSON.
#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <map>
#include <new>
#include <string>
#include <tuple>
#include <vector>

#include "json/build_cname.h"
#include "cli/cli.h"
#include "commands/command_table.h"
#include "fuzz_support.h"
#include "json/json_text.h"
#include "json/levels_json.h"
#include "io/line_input.h"
#include "io/library_calls.h"
#include "run/line_loop.h"
#include "io/output.h"
#include "registry/cell_registry.h"
#include "migrate/rename_map.h"
#include "run/status.h"

namespace {

// A file in memory, opened by the tool through its /proc/self/fd name as it
// would open any file it is given.
class MemoryFile {
public:
    explicit MemoryFile(const char *label) : descriptor_(memfd_create(label, 0)) {
        FUZZ_CHECK(descriptor_ >= 0);
        path_ = "/proc/self/fd/" + std::to_string(descriptor_);
    }
    MemoryFile(const MemoryFile &) = delete;
    MemoryFile &operator=(const MemoryFile &) = delete;

    void write(const std::string &bytes) {
        FUZZ_CHECK(ftruncate(descriptor_, 0) == 0);
        std::size_t done = 0;
        while (done < bytes.size()) {
            ssize_t written = pwrite(descriptor_, bytes.data() + done, bytes.size() - done,
                                     static_cast<off_t>(done));
            FUZZ_CHECK(written > 0);
            done += static_cast<std::size_t>(written);
        }
    }

    std::string read() const {
        std::string bytes;
        char block[4096];
        off_t at = 0;
        for (;;) {
            ssize_t got = pread(descriptor_, block, sizeof block, at);
            FUZZ_CHECK(got >= 0);
            if (got == 0) return bytes;
            bytes.append(block, static_cast<std::size_t>(got));
            at += got;
        }
    }

    int descriptor() const { return descriptor_; }
    const std::string &path() const { return path_; }

private:
    int descriptor_;
    std::string path_;
};

constexpr std::size_t maxFiles = 3;
MemoryFile *inputFiles[maxFiles];
MemoryFile *tableFile;
// The tool writes its output to descriptor 1, which is this file.
MemoryFile *standardOutput;

const char *const bom = cname::utf8ByteOrderMark;

bool startsWith(const std::string &text, const char *prefix) {
    return text.compare(0, std::strlen(prefix), prefix) == 0;
}

bool oneLine(const std::string &text) {
    return text.find_first_of("\r\n") == std::string::npos;
}

// Each input starts from an empty registry, as a freshly loaded library does.
void emptyRegistry() {
    norvane::cellRegistry.~CellRegistry();
    new (&norvane::cellRegistry) norvane::CellRegistry();
}

// ---- lines ----

struct SeenLine {
    std::string text;
    std::string ending;
    std::string origin;
    long long number;
};

// Gives every line back as it came, and marks some invalid or missing, so
// that the loop's reports can be checked against the lines.
class RecordingTransform : public cname::LineTransform {
public:
    RecordingTransform(const cname::LineReader &reader, bool keepsMark) : reader_(reader), keepsMark_(keepsMark) {}

    void apply(std::string &line, const char *ending, std::size_t endingLength, cname::LineResult &result) override {
        seen.push_back({line, std::string(ending, endingLength), reader_.origin(), reader_.lineNumber()});
        result.outcome = startsWith(line, "!")   ? cname::Outcome::invalid
                         : startsWith(line, "?") ? cname::Outcome::missing
                                                 : cname::Outcome::ok;
        if (result.outcome == cname::Outcome::invalid) result.column = 1;
        if (result.outcome != cname::Outcome::ok) result.reason = "marked";
        // The loop writes the output text, not the line, which the transform
        // may scribble over.
        out_ = line;
        line.assign(line.size(), 'Z');
        result.text = out_.data();
        result.length = out_.size();
    }

    bool keepsByteOrderMark() const override { return keepsMark_; }

    std::vector<SeenLine> seen;

private:
    const cname::LineReader &reader_;
    bool keepsMark_;
    std::string out_;
};

struct Problem {
    std::string origin;
    long long line;
};

class RecordingSink : public cname::Sink {
public:
    void lineProblem(const std::string &origin, long long line, std::size_t, const std::string &reason) override {
        FUZZ_CHECK(!reason.empty());
        problems.push_back({origin, line});
    }
    void note(const std::string &text) override {
        FUZZ_CHECK(oneLine(text));
        ++notes;
    }
    void progress(long long) override {}

    std::vector<Problem> problems;
    int notes = 0;
};

// What the reader refuses at the start of a file.
bool looksUtf16(const std::string &file) {
    if (file.size() < 2) return false;
    auto b0 = static_cast<unsigned char>(file[0]), b1 = static_cast<unsigned char>(file[1]);
    return (b0 == 0xFF && b1 == 0xFE) || (b0 == 0xFE && b1 == 0xFF) || (b0 != 0 && b1 == 0) || (b0 == 0 && b1 != 0);
}

// The lines of one file re-joined with their endings: the file without its
// byte-order mark, with "\n" after a last line that lacks it (a last line
// that ends in a lone "\r" gets "\r\n").
std::string rejoined(const std::string &file, bool &hadMark) {
    hadMark = startsWith(file, bom);
    std::string body = hadMark ? file.substr(3) : file;
    if (!body.empty() && body.back() != '\n') body += '\n';
    hadMark = hadMark && !body.empty();
    return body;
}

void fuzzLines(const std::uint8_t *data, std::size_t size) {
    if (size == 0) return;
    std::uint8_t flags = data[0];
    const std::uint8_t *at = data + 1, *end = data + size;
    std::size_t fileCount = flags & 3u;
    bool lineBuffered = (flags & 4u) != 0;
    bool padded = (flags & 8u) != 0;
    bool keepsMark = (flags & 16u) != 0;
    long long maxErrors = (flags >> 5) == 7 ? -1 : (flags >> 5);

    std::vector<std::string> operands, files, contents;
    if (fileCount == 0) {
        std::string rest(reinterpret_cast<const char *>(at), static_cast<std::size_t>(end - at));
        std::size_t start = 0;
        for (;;) {
            std::size_t nul = rest.find('\0', start);
            std::string piece = rest.substr(start, nul - start);
            // "-" would read standard input.
            if (piece != "-") operands.push_back(piece);
            if (nul == std::string::npos) break;
            start = nul + 1;
        }
        if (operands.empty()) operands.push_back("");
    } else {
        for (std::size_t i = 0; i < fileCount; ++i) {
            std::size_t length = static_cast<std::size_t>(end - at);
            if (i + 1 < fileCount) {
                std::size_t wanted = 0;
                if (at < end) wanted = *at++;
                if (at < end) wanted |= static_cast<std::size_t>(*at++) << 8;
                length = std::min(wanted, static_cast<std::size_t>(end - at));
            }
            std::string bytes(reinterpret_cast<const char *>(at), length);
            at += length;
            if (i == 0 && padded) {
                // A first line that fills the reader's first block to a few
                // bytes short of its end, so that what follows straddles it.
                std::size_t blockSize = 1 << 16;
                bytes = std::string(blockSize - 1 - (flags >> 5), 'p') + "\n" + bytes;
            }
            inputFiles[i]->write(bytes);
            files.push_back(inputFiles[i]->path());
            contents.push_back(bytes);
        }
    }

    cname::LineReader reader(operands, files);
    RecordingTransform transform(reader, keepsMark);
    RecordingSink sink;
    // --max-errors, as the tool applies it.
    cname::LimitedSink limited(sink, maxErrors);
    cname::Counts counts;
    FUZZ_CHECK(ftruncate(1, 0) == 0 && lseek(1, 0, SEEK_SET) == 0);
    std::string refusal;
    {
        cname::Output output(lineBuffered);
        cname::OutputTarget target(output, transform.keepsByteOrderMark());
        try {
            cname::runLines(reader, transform, target, limited, counts);
        } catch (const cname::UsageError &error) {
            refusal = error.what();
            FUZZ_CHECK(!refusal.empty() && oneLine(refusal));
        }
        output.flush();
    }
    std::string written = standardOutput->read();

    // The lines the reader should have given, file by file, and the output.
    std::vector<SeenLine> expected;
    std::string expectedOutput;
    if (fileCount == 0) {
        for (std::size_t i = 0; i < operands.size(); ++i) {
            expected.push_back({operands[i], "\n", "<arguments>", static_cast<long long>(i) + 1});
            expectedOutput += operands[i] + "\n";
        }
        FUZZ_CHECK(refusal.empty());
    } else {
        bool refused = false;
        for (std::size_t i = 0; i < contents.size() && !refused; ++i) {
            if (looksUtf16(contents[i])) {
                FUZZ_CHECK(startsWith(refusal, files[i].c_str()) && refusal.find("UTF-16") != std::string::npos);
                refused = true;
                break;
            }
            bool hadMark = false;
            std::string body = rejoined(contents[i], hadMark);
            if (hadMark && keepsMark) expectedOutput += bom;
            expectedOutput += body;
            // Split the re-joined text at its line feeds; the endings are
            // checked below against the text.
            long long number = 0;
            std::size_t start = 0;
            while (start < body.size()) {
                std::size_t newline = body.find('\n', start);
                expected.push_back({body.substr(start, newline - start), "", files[i], ++number});
                start = newline + 1;
            }
        }
        FUZZ_CHECK(refused || refusal.empty());
    }

    // One output line per input line, each line whole.
    FUZZ_CHECK(transform.seen.size() == expected.size());
    FUZZ_CHECK(static_cast<std::size_t>(counts.lines) == expected.size());
    long long invalid = 0, missing = 0;
    std::vector<Problem> expectedProblems;
    for (std::size_t i = 0; i < expected.size(); ++i) {
        const SeenLine &seen = transform.seen[i];
        const SeenLine &want = expected[i];
        FUZZ_CHECK(seen.origin == want.origin && seen.number == want.number);
        FUZZ_CHECK(seen.ending == "\n" || seen.ending == "\r\n");
        if (fileCount == 0) {
            // An operand is a line as it stands (the command line refuses
            // one with a line break before it gets here).
            FUZZ_CHECK(seen.text == want.text && seen.ending == "\n");
        } else {
            // The line as the file held it, its ending "\n" included.
            FUZZ_CHECK(seen.text.find('\n') == std::string::npos);
            FUZZ_CHECK(seen.text + seen.ending == want.text + "\n");
            FUZZ_CHECK(seen.ending == "\n" ? seen.text.empty() || seen.text.back() != '\r' : true);
        }
        if (startsWith(seen.text, "!")) {
            if (maxErrors < 0 || invalid < maxErrors) expectedProblems.push_back({want.origin, want.number});
            ++invalid;
        } else if (startsWith(seen.text, "?")) {
            expectedProblems.push_back({want.origin, want.number});
            ++missing;
        }
    }
    FUZZ_CHECK(counts.invalid == invalid && counts.missing == missing);
    FUZZ_CHECK(counts.ok == counts.lines - invalid - missing);
    FUZZ_CHECK(sink.problems.size() == expectedProblems.size());
    for (std::size_t i = 0; i < expectedProblems.size(); ++i)
        FUZZ_CHECK(sink.problems[i].origin == expectedProblems[i].origin &&
                   sink.problems[i].line == expectedProblems[i].line);
    FUZZ_CHECK(sink.notes == (maxErrors >= 0 && invalid > maxErrors ? 1 : 0));
    // What was written before a refusal is what the earlier files gave.
    FUZZ_CHECK(written == expectedOutput);
}

// ---- rename tables ----

struct Row {
    std::string lib, cell, view;
};

// The cname's level `level` after the registered renames, as the library
// reads back what nvGetUpdatedCPath wrote.
void checkRenamedLevel(const std::string &text, int level, const Row &want) {
    std::vector<char> out;
    int renamed = 0;
    std::ptrdiff_t length = cname::printSized(out, [&](char *buffer, std::size_t size) {
        return nvGetUpdatedCPath(text.c_str(), 0, buffer, size, &renamed);
    });
    FUZZ_CHECK(length >= 0 && renamed >= 1);
    ParseState *state = dsStartParseCname(out.data(), 0);
    FUZZ_CHECK(state != nullptr);
    FUZZ_CHECK(dsCnameDepth(state) == level + 1);
    FUZZ_CHECK(fuzz::sameName(dsCnameLib(state, level), want.lib.c_str()));
    FUZZ_CHECK(fuzz::sameName(dsCnameCell(state, level), want.cell.c_str()));
    FUZZ_CHECK(fuzz::sameName(dsCnameView(state, level), want.view.c_str()));
    dsStopParseCname(state);
}

void fuzzTable(const std::uint8_t *data, std::size_t size) {
    emptyRegistry();
    tableFile->write(std::string(reinterpret_cast<const char *>(data), size));
    const std::string &path = tableFile->path();
    cname::RenameTables tables;
    try {
        tables = cname::registerRenameTables({path});
    } catch (const cname::UsageError &error) {
        std::string message = error.what();
        FUZZ_CHECK(startsWith(message, path.c_str()) && oneLine(message));
        return;
    }

    // The rows, read again: the last row of a cell is the one registered.
    std::map<std::string, Row> rows;
    std::size_t count = 0;
    cname::LineReader reader({}, {path});
    cname::InputLine line;
    while (reader.next(line)) {
        if (line.text.find_first_not_of(" \t") == std::string::npos || line.text[0] == '#') continue;
        std::vector<std::string> fields;
        std::size_t start = 0;
        for (std::size_t tab; (tab = line.text.find('\t', start)) != std::string::npos; start = tab + 1)
            fields.push_back(line.text.substr(start, tab - start));
        fields.push_back(line.text.substr(start));
        FUZZ_CHECK(fields.size() == 4);
        // The rows come back in the order they were registered, as read.
        FUZZ_CHECK(count < tables.rows.size());
        const cname::TableRow &row = tables.rows[count];
        FUZZ_CHECK(row.table == path && row.line == reader.lineNumber());
        FUZZ_CHECK(row.cell == fields[0] && row.newLib == fields[1] && row.newCell == fields[2] &&
                   row.newView == fields[3]);
        rows[fields[0]] = {fields[1], fields[2], fields[3]};
        ++count;
    }
    FUZZ_CHECK(tables.rows.size() == count);

    // Every registered binding, written into a cname at the top and below
    // another level, reads back as exactly its names.
    for (const auto &entry : rows) {
        const std::string &cell = entry.first;
        Row want = entry.second;
        auto registeredNew = rows.find(want.cell);
        want.view = registeredNew != rows.end() ? registeredNew->second.view : "v";

        std::vector<char> name;
        std::ptrdiff_t length = cname::printSized(name, [&cell](char *buffer, std::size_t size) {
            return nvGetNewCellName(cell.c_str(), buffer, size);
        });
        FUZZ_CHECK(length >= 0 && want.cell == std::string(name.data(), static_cast<std::size_t>(length)));

        checkRenamedLevel("@x." + cell + "(v):i", 0, want);
        checkRenamedLevel("@x." + cell + "(v):i@x." + cell + "(v):j", 1, want);
    }
}

// ---- the command line ----

// Parses the arguments; false for a usage error, whose message is one line.
bool parseArguments(std::vector<std::string> arguments, cname::CommandLine &line) {
    std::vector<char *> argv;
    for (std::string &argument : arguments) argv.push_back(&argument[0]);
    argv.push_back(nullptr);
    try {
        line = cname::parseCommandLine(static_cast<int>(arguments.size()), argv.data());
    } catch (const cname::UsageError &error) {
        std::string message = error.what();
        FUZZ_CHECK(!message.empty() && oneLine(message));
        return false;
    }
    return true;
}

// The options written back in one plain form: each value glued to its
// option with '=', the operands after "--".
std::vector<std::string> plainArguments(const cname::Options &options) {
    std::vector<std::string> arguments = {"cname", options.command};
    for (const std::string &file : options.files) arguments.push_back("--file=" + file);
    for (const std::string &map : options.maps) arguments.push_back("--map=" + map);
    for (const std::string &pattern : options.includes) arguments.push_back("--include=" + pattern);
    if (options.json) arguments.push_back("--json");
    if (options.dot) arguments.push_back("--dot");
    if (options.depth >= 0) arguments.push_back("--depth=" + std::to_string(options.depth));
    if (options.chipsHidden) arguments.push_back("--chips-hidden");
    if (options.dropLastBinding) arguments.push_back("--drop-last-binding");
    if (options.quiet) arguments.push_back("--quiet");
    if (options.progress == cname::ProgressMode::shown) arguments.push_back("--progress");
    if (options.progress == cname::ProgressMode::hidden) arguments.push_back("--no-progress");
    if (options.maxErrors >= 0) arguments.push_back("--max-errors=" + std::to_string(options.maxErrors));
    if (options.maxWarnings != 10) arguments.push_back("--max-warnings=" + std::to_string(options.maxWarnings));
    if (options.hasUp) arguments.push_back("--up=" + std::to_string(options.up));
    if (options.hasFrom) arguments.push_back("--from=" + std::to_string(options.from));
    if (options.inPlace) arguments.push_back("--in-place");
    if (options.dryRun) arguments.push_back("--dry-run");
    if (options.hasBackup) arguments.push_back("--backup=" + options.backupSuffix);
    if (!options.report.empty()) arguments.push_back("--report=" + options.report);
    if (options.field != 0) arguments.push_back("--field=" + std::to_string(options.field));
    if (options.field != 0 && options.delimiter != '\t') arguments.push_back(std::string("--delimiter=") + options.delimiter);
    if (options.strict) arguments.push_back("--strict");
    // A command that takes -j runs one worker a processor (0) unless told.
    bool takesJobs = cname::findCommand(options.command)->options & cname::optionBit(cname::optJobs);
    if (takesJobs && options.jobs != 0) arguments.push_back("--jobs=" + std::to_string(options.jobs));
    arguments.push_back("--");
    for (const std::string &operand : options.operands) arguments.push_back(operand);
    return arguments;
}

// Every field of the options, to compare them whole.
auto allFields(const cname::Options &o) {
    return std::tie(o.command, o.operands, o.files, o.maps, o.json, o.chipsHidden, o.dropLastBinding, o.quiet,
                    o.progress, o.maxErrors, o.hasUp, o.hasFrom, o.up, o.from, o.maxWarnings, o.depth, o.dot,
                    o.includes, o.inPlace, o.dryRun, o.hasBackup, o.backupSuffix, o.report, o.field, o.delimiter,
                    o.strict, o.jobs);
}

bool sameOptions(const cname::Options &a, const cname::Options &b) {
    return allFields(a) == allFields(b);
}

void fuzzCommandLine(const std::uint8_t *data, std::size_t size) {
    std::vector<std::string> arguments = {"cname"};
    std::string rest(reinterpret_cast<const char *>(data), size);
    std::size_t start = 0;
    for (;;) {
        std::size_t nul = rest.find('\0', start);
        arguments.push_back(rest.substr(start, nul - start));
        if (nul == std::string::npos) break;
        start = nul + 1;
    }

    cname::CommandLine line;
    if (!parseArguments(arguments, line)) return;
    const cname::Options &options = line.options;
    if (line.action == cname::Action::showText) {
        FUZZ_CHECK(!line.text.empty());
        return;
    }
    // A command runs only under its own name.
    FUZZ_CHECK(line.command != nullptr && options.command == line.command->name &&
               cname::findCommand(options.command) == line.command);
    for (const std::string &operand : options.operands) FUZZ_CHECK(oneLine(operand));
    for (const std::string &file : options.files) FUZZ_CHECK(!file.empty());
    for (const std::string &map : options.maps) FUZZ_CHECK(!map.empty());
    FUZZ_CHECK(!(options.hasUp && options.hasFrom));
    FUZZ_CHECK(options.up >= 0 && options.from >= 0 && options.maxErrors >= -1);
    if (line.command->requiredOption == cname::optMap) FUZZ_CHECK(!options.maps.empty());
    std::size_t names = line.command->leadingOperandCount;
    FUZZ_CHECK(options.operands.size() >= names);
    FUZZ_CHECK(options.operands.size() == names || options.files.empty());

    // What was taken means the same written in the plain form.
    cname::CommandLine again;
    FUZZ_CHECK(parseArguments(plainArguments(options), again));
    FUZZ_CHECK(again.action == cname::Action::run && sameOptions(again.options, options));
}

// ---- build's JSON ----

void fuzzBuild(const std::uint8_t *data, std::size_t size) {
    dsIgnoreChipsBinding(0);
    std::string cnameText, error;
    std::size_t column = 0;
    cname::BuildCounts counts;
    const char *line = reinterpret_cast<const char *>(data);
    if (!cname::buildCnameLine(line, size, cnameText, error, column, counts)) {
        FUZZ_CHECK(cnameText.empty() && !error.empty() && oneLine(error));
        FUZZ_CHECK(column <= size + 1);
        return;
    }
    FUZZ_CHECK(error.empty());
    // One cname a line: nothing that a reader of lines would split or eat.
    FUZZ_CHECK(!cnameText.empty() && cnameText.find('\0') == std::string::npos);
    FUZZ_CHECK(cnameText.find('\n') == std::string::npos && cnameText.back() != '\r');
    ParseState *state = dsStartParseCname(cnameText.c_str(), 0);
    FUZZ_CHECK(state != nullptr);

    // The levels it reads back as, written as parse --json writes them,
    // build the same text again, with nothing left to quote.
    std::string again;
    cname::appendLevelsJson(again, state, cnameText.data(), cnameText.size());
    dsStopParseCname(state);
    std::string rebuilt;
    cname::BuildCounts againCounts;
    FUZZ_CHECK(cname::buildCnameLine(again.data(), again.size(), rebuilt, error, againCounts));
    FUZZ_CHECK(rebuilt == cnameText);
    FUZZ_CHECK(againCounts.namesQuoted == 0);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
    for (MemoryFile *&file : inputFiles) file = new MemoryFile("lines");
    tableFile = new MemoryFile("table");
    standardOutput = new MemoryFile("output");
    FUZZ_CHECK(dup2(standardOutput->descriptor(), 1) == 1);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    if (size == 0) return 0;
    switch (data[0] % 4u) {
        case 0: fuzzLines(data + 1, size - 1); break;
        case 1: fuzzTable(data + 1, size - 1); break;
        case 2: fuzzCommandLine(data + 1, size - 1); break;
        default: fuzzBuild(data + 1, size - 1); break;
    }
    return 0;
}
