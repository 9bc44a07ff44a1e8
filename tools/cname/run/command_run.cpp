#include "run/command_run.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <memory>

#include "migrate/fields.h"
#include "migrate/files.h"
#include "io/line_input.h"
#include "io/messages.h"
#include "norvane.h"
#include "io/output.h"
#include "migrate/parallel.h"
#include "migrate/replacement.h"
#include "io/platform.h"
#include "run/status.h"
#include "migrate/unified_diff.h"

namespace cname {

void ignoreChipsBinding(bool ignore) {
    dsIgnoreChipsBinding(ignore ? 1 : 0);
}

void diagnoseInvalid(const std::string &line, LineResult &result, const char *what) {
    result.outcome = Outcome::invalid;
    result.text = line.data();
    result.length = line.size();
    std::size_t nul = line.find('\0');
    int column = 0;
    char reason[NV_REASON_SIZE] = "";
    int checked = nvCheckCname(line.c_str(), &column, reason, sizeof reason);
    bool parsed = checked == 0;
    if (checked < 0) {
        column = 1;
        std::memcpy(reason, "out of memory", sizeof "out of memory");
    }
    std::size_t offset = parsed ? 0 : static_cast<std::size_t>(column - 1);
    if (nul != std::string::npos && (parsed || offset >= nul)) {
        result.column = nul + 1;
        result.reason = std::string("a NUL byte cannot stand in a ") + what;
        return;
    }
    result.column = offset + 1;
    result.reason = parsed ? "not a valid cname" : reason;
}

namespace {

const char *const byteOrderMark = utf8ByteOrderMark;

// The lines of a stream go to the workers in blocks of about this size:
// large enough that a block costs the parent little, small enough that the
// workers finish close together.
constexpr std::size_t blockSize = 1 << 20;
constexpr std::size_t byteOrderMarkLength = utf8ByteOrderMarkLength;

// The same lines, into a worker's result.
class TextTarget : public LineTarget {
public:
    TextTarget(std::string &text, bool keepsByteOrderMark) : text_(text), keepsByteOrderMark_(keepsByteOrderMark) {}

    void put(const InputLine &input, const LineResult &result) override {
        if (input.byteOrderMark && keepsByteOrderMark_) text_.append(byteOrderMark, byteOrderMarkLength);
        text_.append(result.text, result.length);
        text_.append(input.ending, input.endingLength);
    }

private:
    std::string &text_;
    bool keepsByteOrderMark_;
};

// A file rewritten where it is (--in-place) or shown as a diff (--dry-run).
// Every byte but the transform's output lines stays as the file has it: its
// byte-order mark, its line endings, a last line without one. The file is
// replaced only when some line's bytes differ; the replacement starts at
// that line, with the lines before it copied.
class FileTarget : public LineTarget {
public:
    FileTarget(const std::string &path, const Options &options, std::string &diff)
        : path_(path), backupSuffix_(options.backupSuffix) {
        if (options.dryRun)
            diff_ = std::make_unique<UnifiedDiff>(
                path, [&diff](const char *bytes, std::size_t length) { diff.append(bytes, length); });
    }

    void put(const InputLine &input, const LineResult &result) override {
        std::size_t mark = input.byteOrderMark ? byteOrderMarkLength : 0;
        bool same = result.length == input.text.size() && std::memcmp(result.text, input.text.data(), result.length) == 0;
        if (diff_) {
            old_.assign(byteOrderMark, mark);
            old_ += input.text;
            old_.append(input.ending, input.inputEndingLength);
            if (same) {
                diff_->line(old_, old_);
            } else {
                new_.assign(byteOrderMark, mark);
                new_.append(result.text, result.length);
                new_.append(input.ending, input.inputEndingLength);
                diff_->line(old_, new_);
            }
        } else {
            if (!replacement_ && !same) {
                replacement_ = std::make_unique<FileReplacement>(path_);
                copyStart();
            }
            if (replacement_) {
                replacement_->write(byteOrderMark, mark);
                replacement_->write(result.text, result.length);
                replacement_->write(input.ending, input.inputEndingLength);
            }
        }
        offset_ += mark + input.text.size() + input.inputEndingLength;
    }

    // Ends the file: the diff's last hunk, or the replacement put in place.
    // True when the file differs.
    bool finish() {
        if (diff_) return diff_->finish();
        if (!replacement_) return false;
        replacement_->commit(backupSuffix_);
        return true;
    }

private:
    // The bytes of the file before the line at hand, unchanged.
    void copyStart() {
        std::unique_ptr<std::FILE, int (*)(std::FILE *)> file(openFile(path_, "rb"), std::fclose);
        if (!file) throw FileError("cannot read " + path_ + ": " + systemError(errno));
        std::vector<char> block(1 << 16);
        for (std::size_t left = offset_; left > 0;) {
            std::size_t want = std::min(left, block.size());
            if (std::fread(block.data(), 1, want, file.get()) != want)
                throw FileError("cannot read " + path_ + ": the file changed while it was read");
            replacement_->write(block.data(), want);
            left -= want;
        }
    }

    const std::string &path_;
    std::string backupSuffix_;
    std::unique_ptr<UnifiedDiff> diff_;
    std::unique_ptr<FileReplacement> replacement_;
    std::size_t offset_ = 0;  // of the line at hand in the file
    std::string old_, new_;
};

// A worker's messages, each kept with the place in the worker's output
// where it was said, so that they are said there again.
std::uint64_t takeNumber(const std::string &in, std::size_t &at) {
    std::uint64_t value;
    std::memcpy(&value, in.data() + at, 8);
    at += 8;
    return value;
}

std::string takeText(const std::string &in, std::size_t &at) {
    std::size_t length = static_cast<std::size_t>(takeNumber(in, at));
    std::string text = in.substr(at, length);
    at += length;
    return text;
}

class CollectingSink : public Sink {
public:
    CollectingSink(std::string &records, const std::string &output) : records_(records), output_(output) {}

    void lineProblem(const std::string &origin, long long line, std::size_t column,
                     const std::string &reason) override {
        add('p', origin, line, column, reason);
    }
    void invalidLine(const std::string &origin, long long line, std::size_t column,
                     const std::string &reason) override {
        add('i', origin, line, column, reason);
    }
    void note(const std::string &text) override { add('n', std::string(), 0, 0, text); }
    void progress(long long) override {}

private:
    void add(char kind, const std::string &origin, long long line, std::size_t column, const std::string &text) {
        records_ += kind;
        putNumber(records_, output_.size());
        putNumber(records_, static_cast<std::uint64_t>(line));
        putNumber(records_, column);
        putText(records_, origin);
        putText(records_, text);
    }

    std::string &records_;
    const std::string &output_;
};

// Writes a worker's output, saying each of its messages where it was said.
void replay(const JobResult &result, Output &output, Sink &sink) {
    std::size_t written = 0;
    for (std::size_t at = 0; at < result.messages.size();) {
        char kind = result.messages[at++];
        std::size_t place = static_cast<std::size_t>(takeNumber(result.messages, at));
        long long line = static_cast<long long>(takeNumber(result.messages, at));
        std::size_t column = static_cast<std::size_t>(takeNumber(result.messages, at));
        std::string origin = takeText(result.messages, at);
        std::string text = takeText(result.messages, at);
        output.write(result.output.data() + written, place - written);
        written = place;
        if (kind == 'p') sink.lineProblem(origin, line, column, text);
        else if (kind == 'i') sink.invalidLine(origin, line, column, text);
        else sink.note(text);
    }
    output.write(result.output.data() + written, result.output.size() - written);
}

// A job's counts travel as numbers: the line counts, whether the file
// differs, and what each table row gained.
constexpr std::size_t countFields = 8;

void putCounts(const Counts &counts, bool differs, std::vector<long long> &numbers) {
    numbers = {counts.lines,   counts.ok,      counts.changed, counts.unmatched,
               counts.invalid, counts.missing, counts.quoted,  differs ? 1 : 0};
}

Counts countsOf(const std::vector<long long> &numbers) {
    Counts counts;
    if (numbers.size() < countFields) return counts;
    counts.lines = numbers[0];
    counts.ok = numbers[1];
    counts.changed = numbers[2];
    counts.unmatched = numbers[3];
    counts.invalid = numbers[4];
    counts.missing = numbers[5];
    counts.quoted = numbers[6];
    return counts;
}

FileCounts fileCounts(const std::string &path, const Counts &counts, bool written) {
    FileCounts file;
    file.path = path;
    file.lines = counts.lines;
    file.changed = counts.changed;
    file.invalid = counts.invalid;
    file.written = written;
    return file;
}

// One field of every line handed to the command's transform, the rest of
// the line kept byte for byte. A line without the field is passed on as it
// is and reported.
class FieldTransform : public LineTransform {
public:
    FieldTransform(LineTransform &inner, std::size_t number, char delimiter)
        : inner_(inner), number_(number), delimiter_(delimiter) {}

    void apply(std::string &line, const char *ending, std::size_t endingLength, LineResult &result) override {
        FieldSplit split = splitField(line, number_, delimiter_);
        if (!split.found) {
            result.outcome = Outcome::invalid;
            result.text = line.data();
            result.length = line.size();
            result.column = line.size() + 1;
            result.reason = missingFieldReason(split, number_, delimiter_);
            return;
        }
        field_.assign(line, split.begin, split.end - split.begin);
        inner_.apply(field_, ending, endingLength, result);
        if (result.column != 0) result.column += split.begin;
        text_.assign(line, 0, split.begin);
        text_.append(result.text, result.length);
        text_.append(line, split.end, std::string::npos);
        result.text = text_.data();
        result.length = text_.size();
    }

    bool keepsByteOrderMark() const override { return inner_.keepsByteOrderMark(); }
    void tally(Counts &counts) const override { inner_.tally(counts); }

private:
    LineTransform &inner_;
    std::size_t number_;
    char delimiter_;
    std::string field_;
    std::string text_;
};

// Counts, for the report, the table rows that apply to each cname before
// the command's transform rewrites it.
class RowCountingTransform : public LineTransform {
public:
    RowCountingTransform(LineTransform &inner, RowUsage &usage, bool lastLevel)
        : inner_(inner), usage_(usage), lastLevel_(lastLevel) {}

    void apply(std::string &line, const char *ending, std::size_t endingLength, LineResult &result) override {
        if (!holdsNul(line)) usage_.countCname(line.c_str(), lastLevel_);
        inner_.apply(line, ending, endingLength, result);
    }

    bool keepsByteOrderMark() const override { return inner_.keepsByteOrderMark(); }
    void tally(Counts &counts) const override { inner_.tally(counts); }

private:
    LineTransform &inner_;
    RowUsage &usage_;
    bool lastLevel_;
};

// The files or streams a run reads, in order: "-" for standard input.
struct Sources {
    std::vector<std::string> names;
    std::vector<std::string> stale;  // temporaries of an interrupted run beside them
};

Sources sourcesOf(const Options &options) {
    Sources sources;
    if (options.files.empty()) {
        sources.names.push_back("-");
        return sources;
    }
    auto add = [&sources](FileSelection selection) {
        sources.names.insert(sources.names.end(), selection.files.begin(), selection.files.end());
        sources.stale.insert(sources.stale.end(), selection.stale.begin(), selection.stale.end());
    };
    // Selected as a whole, a file reached twice is read once; standard
    // input splits the selection where it stands.
    if (std::find(options.files.begin(), options.files.end(), "-") == options.files.end()) {
        add(selectFiles(options.files, options.includes));
        return sources;
    }
    for (const std::string &file : options.files) {
        if (file == "-") sources.names.push_back(file);
        else add(selectFiles({file}, options.includes));
    }
    return sources;
}

std::string originOf(const std::string &source) {
    return source == "-" ? "<stdin>" : source;
}

// A run of the command's transform over its input, in this process or in
// worker processes.
class Run {
public:
    Run(const Options &options, LineTransform &transform, RowUsage *usage, Output &output, Sink &sink)
        : options_(options), transform_(transform), usage_(usage), output_(output), sink_(sink),
          fileMode_(options.inPlace || options.dryRun) {}

    Counts counts;
    std::vector<FileCounts> files;
    long long differing = 0;  // files that --in-place rewrote or --dry-run would

    // The lines one after the other, in this process.
    void serial(const Sources &sources) {
        OutputTarget target(output_, transform_.keepsByteOrderMark());
        if (!options_.operands.empty()) {
            LineReader reader(options_.operands, {});
            runLines(reader, transform_, target, sink_, counts);
            files.push_back(fileCounts("<arguments>", counts, false));
            return;
        }
        for (const std::string &source : sources.names) {
            Counts before = counts;
            LineReader reader({}, {source});
            runLines(reader, transform_, target, sink_, counts);
            Counts these = counts;
            these.lines -= before.lines;
            these.changed -= before.changed;
            these.invalid -= before.invalid;
            files.push_back(fileCounts(originOf(source), these, false));
        }
    }

    // Blocks of lines, or whole files with --in-place and --dry-run, handed
    // to workers; their results come back in order.
    void parallel(const Sources &sources, unsigned workers) {
        std::vector<std::size_t> sourceOfJob;
        OrderedWorkers pool(
            workers, [this](const Job &job) { return runJob(job); },
            [this, &sources, &sourceOfJob](std::uint64_t index, JobResult &result) {
                deliver(sources.names, sourceOfJob[static_cast<std::size_t>(index)], result);
            });
        for (std::size_t source = 0; source < sources.names.size(); ++source) {
            const std::string &name = sources.names[source];
            if (fileMode_) {
                sourceOfJob.push_back(source);
                Job job;
                job.data = name;
                pool.submit(std::move(job));
                continue;
            }
            std::unique_ptr<std::FILE, int (*)(std::FILE *)> file(nullptr, std::fclose);
            if (name != "-") {
                file.reset(openFile(name, "rb"));
                if (!file) throw UsageError("cannot open " + name + ": " + systemError(errno));
            }
            BlockReader blocks(file ? file.get() : stdin, blockSize);
            Job job;
            while (blocks.next(job)) {
                job.origin = originOf(name);
                sourceOfJob.push_back(source);
                pool.submit(std::move(job));
                job = Job();
            }
        }
        pool.finish();
    }

private:
    JobResult runJob(const Job &job) {
        JobResult result;
        std::vector<long long> before;
        if (usage_ != nullptr) before = usage_->counts();
        Counts jobCounts;
        bool differs = false;
        CollectingSink collected(result.messages, result.output);
        try {
            if (fileMode_) {
                LineReader reader({}, {job.data});
                FileTarget target(job.data, options_, result.output);
                runLines(reader, transform_, target, collected, jobCounts);
                differs = target.finish();
            } else {
                // A rename makes a block a little longer; room for that
                // saves growing the text line by line.
                result.output.reserve(job.data.size() + job.data.size() / 4);
                LineReader reader(job.data.data(), job.data.size(), job.origin, job.firstLine, job.firstLine == 1);
                TextTarget target(result.output, transform_.keepsByteOrderMark());
                runLines(reader, transform_, target, collected, jobCounts);
            }
        } catch (...) {
            if (usage_ != nullptr) usage_->setCounts(before);
            throw;
        }
        putCounts(jobCounts, differs, result.counts);
        if (usage_ != nullptr) {
            // The rows' counts travel in the result, from a worker process
            // and from this one alike.
            const std::vector<long long> &after = usage_->counts();
            for (std::size_t i = 0; i < after.size(); ++i) result.counts.push_back(after[i] - before[i]);
            usage_->setCounts(before);
        }
        result.status = statusOf(jobCounts);
        return result;
    }

    void deliver(const std::vector<std::string> &names, std::size_t source, JobResult &result) {
        replay(result, output_, sink_);
        if (!result.failure.empty()) throw UsageError(result.failure);
        Counts jobCounts = countsOf(result.counts);
        counts += jobCounts;
        bool differs = result.counts.size() >= countFields && result.counts[countFields - 1] != 0;
        if (differs) ++differing;
        if (usage_ != nullptr && result.counts.size() > countFields)
            usage_->addCounts(std::vector<long long>(result.counts.begin() + countFields, result.counts.end()));
        // A stream's blocks add up to one entry.
        if (!fileMode_ && source == lastSource_) {
            files.back().lines += jobCounts.lines;
            files.back().changed += jobCounts.changed;
            files.back().invalid += jobCounts.invalid;
        } else {
            files.push_back(fileCounts(originOf(names[source]), jobCounts, differs && options_.inPlace));
            lastSource_ = source;
        }
        sink_.progress(counts.lines);
    }

    const Options &options_;
    LineTransform &transform_;
    RowUsage *usage_;
    Output &output_;
    Sink &sink_;
    bool fileMode_;
    std::size_t lastSource_ = static_cast<std::size_t>(-1);
};

}  // namespace

int runCommand(const Options &options, LineTransform &command, const std::vector<SummaryItem> &summary,
               const TableUse &tables) {
    bool stdoutTerminal = isTerminal(1);
    bool showProgress = options.progress == ProgressMode::shown ||
                        (options.progress == ProgressMode::automatic && isTerminal(2) && !stdoutTerminal);
    Output output(stdoutTerminal);
    StderrSink stderrSink(output, showProgress);
    LimitedSink sink(stderrSink, options.maxErrors);

    // The tables' warnings come first: at most --max-warnings of each kind,
    // none with -q; under --strict all of them, and they end the run before
    // any file is read or written.
    if (!options.quiet)
        for (const std::string &line : shownWarnings(tables.warnings, options.strict ? -1 : options.maxWarnings))
            stderrSink.line(line);
    if (options.strict && !tables.warnings.empty())
        throw UsageError("--strict: the rename tables have " + std::to_string(tables.warnings.size()) +
                         (tables.warnings.size() == 1 ? " warning" : " warnings") + "; nothing was written");

    // Every file is found before anything is written.
    Sources sources;
    if (options.operands.empty()) sources = sourcesOf(options);

    LineTransform *transform = &command;
    std::unique_ptr<LineTransform> counting, field;
    if (tables.usage != nullptr && !options.report.empty()) {
        counting = std::make_unique<RowCountingTransform>(*transform, *tables.usage, tables.lastLevel);
        transform = counting.get();
    }
    if (options.field != 0) {
        field = std::make_unique<FieldTransform>(*transform, options.field, options.delimiter);
        transform = field.get();
    }
    RowUsage *usage = counting ? tables.usage : nullptr;

    bool fileMode = options.inPlace || options.dryRun;
    unsigned workers = options.jobs == 0 ? processorCount() : options.jobs;
#ifdef _WIN32
    // No fork: one process does every job.
    workers = 1;
#endif
    bool readsTerminal = std::find(sources.names.begin(), sources.names.end(), "-") != sources.names.end() && isTerminal(0);
    bool inWorkers = fileMode || (workers > 1 && options.operands.empty() && !stdoutTerminal && !readsTerminal);

    Run run(options, *transform, usage, output, sink);
    try {
        if (options.inPlace && !sources.stale.empty()) {
            std::size_t removed = removeStaleFiles(sources.stale);
            if (removed > 0)
                sink.note("removed " + std::to_string(removed) + " temporary " + (removed == 1 ? "file" : "files") +
                          " of an interrupted run");
        }
        if (inWorkers) run.parallel(sources, workers);
        else run.serial(sources);
        command.endOfInput(output);
        output.flush();
    } catch (const WriteFailure &failure) {
        output.discard();
        // A reader that went away (head, a closed pager) wants no more
        // output and no message: the run ends with what its lines earned.
        if (failure.error == EPIPE) return statusOf(run.counts);
        throw;
    } catch (...) {
        // Whatever was done is written before the message that ends the run.
        stderrSink.clearProgress();
        output.flush();
        throw;
    }
    stderrSink.clearProgress();
    transform->tally(run.counts);
    const Counts &counts = run.counts;
    if (!options.report.empty())
        replaceFileWith(options.report, reportJson(run.files, usage != nullptr ? usage->rows() : std::vector<RowUse>(),
                                                   tables.usage != nullptr ? &tables.warnings : nullptr));
    if (!options.quiet) {
        std::string text = options.command + ": " + std::to_string(counts.lines);
        text += counts.lines == 1 ? " line" : " lines";
        for (const SummaryItem &item : summary) text += ", " + std::to_string(counts.*item.count) + " " + item.word;
        if (fileMode) {
            text += "; " + std::to_string(run.files.size()) + (run.files.size() == 1 ? " file, " : " files, ") +
                    std::to_string(run.differing) + (options.inPlace ? " rewritten" : " to change");
        }
        writeError(text);
    }
    return statusOf(counts);
}

}  // namespace cname
