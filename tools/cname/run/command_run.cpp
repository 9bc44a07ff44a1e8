#include "run/command_run.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>

#include "io/line_input.h"
#include "io/messages.h"
#include "io/output.h"
#include "io/platform.h"
#include "migrate/files.h"
#include "migrate/parallel.h"
#include "migrate/replacement.h"
#include "migrate/staging.h"
#include "migrate/transaction.h"
#include "norvane.h"
#include "run/file_targets.h"
#include "run/job_messages.h"
#include "run/sources.h"
#include "run/status.h"
#include "run/transforms.h"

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

// The lines of a stream go to the workers in blocks of about this size:
// large enough that a block costs the parent little, small enough that the
// workers finish close together.
// A file of --in-place larger than a few blocks is cut the same way, so
// that one large file keeps every worker busy. CNAME_BLOCK_BYTES sets
// another block size (tests cut small files with it).
constexpr std::size_t defaultBlockSize = 1 << 20;
constexpr std::size_t blocksOfLargeFile = 4;

std::size_t blockSize() {
    const char *text = std::getenv("CNAME_BLOCK_BYTES");
    if (text == nullptr || *text == '\0') return defaultBlockSize;
    char *end = nullptr;
    unsigned long long value = std::strtoull(text, &end, 10);
    if (*end != '\0' || value == 0) return defaultBlockSize;
    return static_cast<std::size_t>(value);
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

// The report is checked before anything is read: a run that could not
// write it at the end would have done its work for nothing.
void checkReportPath(const std::string &report) {
    if (report.empty()) return;
    std::string directory = directoryOf(report);
    if (fileKind(report) == FileKind::directory) throw UsageError("cannot write the report " + report + ": a directory");
    if (fileKind(directory) != FileKind::directory)
        throw UsageError("cannot write the report " + report + ": there is no directory " + directory);
    if (!directoryWritable(report))
        throw UsageError("cannot write the report " + report + ": the directory " + directory + " is not writable");
}

// A run of the command's transform over its input, in this process or in
// worker processes. With --in-place it is the first half of the migration:
// every changed file staged, nothing replaced.
class Run {
public:
    Run(const Options &options, LineTransform &transform, RowUsage *usage, Output &output, Sink &sink)
        : options_(options), transform_(transform), usage_(usage), output_(output), sink_(sink),
          fileMode_(options.inPlace || options.dryRun) {
        policy_.allowReadOnly = options.allowReadOnly;
        policy_.breakHardLinks = options.breakHardLinks;
    }

    Counts counts;
    std::vector<FileCounts> files;
    long long differing = 0;                 // files that differ
    std::vector<StagedEntry> staged;         // --in-place: new texts waiting for the commit
    std::vector<std::pair<std::string, std::string>> refused;  // file, why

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
    // to workers; their results come back in order. A source that cannot
    // be opened ends the run after the results before it are written, as
    // one process would.
    void parallel(const Sources &sources, unsigned workers) {
        std::vector<JobPlace> places;
        OrderedWorkers pool(
            workers, [this](const Job &job) { return runJob(job); },
            [this, &sources, &places](std::uint64_t index, JobResult &result) {
                deliver(sources.names, places[static_cast<std::size_t>(index)], result);
            });
        std::size_t block = blockSize();
        for (std::size_t source = 0; source < sources.names.size(); ++source) {
            const std::string &name = sources.names[source];
            if (fileMode_) {
                FileIdentity identity;
                if (options_.inPlace && workers > 1 && identityOf(name, identity) &&
                    identity.size > block * blocksOfLargeFile) {
                    submitBlocks(pool, places, source, name, block);
                    continue;
                }
                places.push_back({source, false, false});
                Job job;
                job.data = name;
                pool.submit(std::move(job));
                continue;
            }
            std::unique_ptr<std::FILE, int (*)(std::FILE *)> file(nullptr, std::fclose);
            if (name != "-") {
                file.reset(openFile(name, "rb"));
                if (!file) {
                    int error = errno;
                    pool.finish();
                    throw UsageError("cannot open " + name + ": " + systemError(error));
                }
            }
            BlockReader blocks(file ? file.get() : stdin, block);
            Job job;
            bool any = false;
            for (;;) {
                bool more;
                try {
                    more = blocks.next(job);
                } catch (const std::exception &error) {
                    pool.finish();
                    throw UsageError("cannot read " + originOf(name) + ": " + error.what());
                }
                // An empty source is a job of no lines, so that it is
                // counted in its place.
                if (!more && any) break;
                any = true;
                job.origin = originOf(name);
                places.push_back({source, false, false});
                pool.submit(std::move(job));
                job = Job();
                if (!more) break;
            }
        }
        pool.finish();
    }

private:
    // Which source a job belongs to; for a large file cut into blocks,
    // whether the job is one of them and its last.
    struct JobPlace {
        std::size_t source;
        bool block;
        bool last;
    };

    // A large file of --in-place being put together from its blocks: read
    // here, once, through the one descriptor it was opened with; its
    // rewritten blocks staged here in order.
    struct BlockedFile {
        std::unique_ptr<SourceFile> source;
        std::unique_ptr<StagedFile> staged;
        std::uint64_t offset = 0;  // bytes of the file before the block at hand
        bool differs = false;
        std::string refusal;
    };

    // Cuts a large file into blocks at line ends, each numbered by its
    // first line; the first block is the start of the file (its byte-order
    // mark, UTF-16). A file that cannot be opened or read ends the run after
    // the results before it, as its whole-file job would.
    void submitBlocks(OrderedWorkers &pool, std::vector<JobPlace> &places, std::size_t source,
                      const std::string &name, std::size_t block) {
        auto file = std::make_unique<BlockedFile>();
        try {
            file->source = std::make_unique<SourceFile>(name);
        } catch (const std::exception &error) {
            pool.finish();
            throw UsageError(error.what());
        }
        BlockReader blocks(file->source->stream(), block);
        blocked_[source] = std::move(file);
        // A block is handed out once the next is read, so that the last is
        // known as the last when it goes.
        Job pending;
        bool havePending = false;
        for (;;) {
            Job job;
            bool more;
            try {
                more = blocks.next(job);
            } catch (const std::exception &error) {
                pool.finish();
                throw UsageError("cannot read " + name + ": " + error.what());
            }
            if (havePending) {
                places.push_back({source, true, !more});
                pool.submit(std::move(pending));
            }
            if (!more) break;
            job.origin = name;
            pending = std::move(job);
            havePending = true;
        }
        if (!havePending) {
            // A file that shrank to nothing: one job of no lines.
            Job job;
            job.origin = name;
            places.push_back({source, true, true});
            pool.submit(std::move(job));
        }
    }

    // A rewritten block into its file's temporary: at the first block that
    // changes a line the file is checked as a whole-file job checks it, and
    // the temporary starts with the unchanged blocks before it, read again
    // through the same descriptor.
    void stageBlock(BlockedFile &file, JobResult &result, bool last) {
        if (result.differs && !file.differs) {
            file.differs = true;
            file.refusal = file.source->refusal(policy_);
            if (file.refusal.empty()) file.refusal = stagingProblem(file.source->path());
            if (file.refusal.empty()) {
                file.staged = std::make_unique<StagedFile>(*file.source);
                std::vector<char> bytes(static_cast<std::size_t>(std::min<std::uint64_t>(file.offset, 1 << 16)));
                for (std::uint64_t at = 0; at < file.offset;) {
                    std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(file.offset - at, bytes.size()));
                    file.source->readAt(at, bytes.data(), want);
                    file.staged->write(bytes.data(), want);
                    at += want;
                }
            }
        }
        if (file.staged) file.staged->write(result.output.data(), result.output.size());
        // Up to the first changed line every block comes back as it was
        // read (endings, byte-order mark and all), so its text's length is
        // the bytes it took in the file.
        file.offset += result.output.size();
        result.output.clear();
        for (JobMessage &message : result.messages) message.place = 0;
        result.differs = false;
        if (!last) return;
        result.differs = file.differs;
        result.refusal = file.refusal;
        result.identity = file.source->identity();
        result.readOnly = file.source->readOnlyAttribute();
        if (file.staged) {
            file.staged->finish(*file.source);
            result.temporary = file.staged->keep();
        }
    }

    JobResult runJob(const Job &job) {
        JobResult result;
        std::vector<long long> before;
        if (usage_ != nullptr) before = usage_->counts();
        CollectingSink collected(result);
        try {
            if (options_.inPlace && !job.origin.empty()) {
                // A block of a large file.
                result.output.reserve(job.data.size() + job.data.size() / 4);
                LineReader reader(job.data.data(), job.data.size(), job.origin, job.firstLine, job.firstLine == 1);
                BlockTarget target(result.output);
                runLines(reader, transform_, target, collected, result.counts);
                result.differs = target.differs();
            } else if (options_.inPlace) {
                SourceFile source(job.data);
                LineReader reader(LineReader::Borrowed{source.stream()}, job.data);
                StagingTarget target(source, policy_);
                runLines(reader, transform_, target, collected, result.counts);
                target.finish(result);
            } else if (options_.dryRun) {
                LineReader reader({}, {job.data});
                DiffTarget target(job.data, result.output);
                runLines(reader, transform_, target, collected, result.counts);
                result.differs = target.finish();
            } else {
                // A rename makes a block a little longer; room for that
                // saves growing the text line by line.
                result.output.reserve(job.data.size() + job.data.size() / 4);
                LineReader reader(job.data.data(), job.data.size(), job.origin, job.firstLine, job.firstLine == 1);
                TextTarget target(result.output, transform_.keepsByteOrderMark());
                runLines(reader, transform_, target, collected, result.counts);
            }
        } catch (...) {
            if (usage_ != nullptr) usage_->setCounts(before);
            throw;
        }
        if (usage_ != nullptr) {
            // The rows' counts travel in the result, from a worker process
            // and from this one alike.
            const std::vector<long long> &after = usage_->counts();
            for (std::size_t i = 0; i < after.size(); ++i) result.rowCounts.push_back(after[i] - before[i]);
            usage_->setCounts(before);
        }
        result.status = statusOf(result.counts);
        return result;
    }

    void deliver(const std::vector<std::string> &names, const JobPlace &place, JobResult &result) {
        std::size_t source = place.source;
        bool first = source != lastSource_;
        if (place.block && result.failure.empty()) {
            // The block's text goes to the temporary, not to the output;
            // only the last block speaks for the file.
            try {
                stageBlock(*blocked_.at(source), result, place.last);
            } catch (const std::exception &error) {
                result.output.clear();
                for (JobMessage &message : result.messages) message.place = 0;
                result.failure = error.what();
            }
        }
        replay(result, output_, sink_);
        if (!result.failure.empty()) throw UsageError(result.failure);
        counts += result.counts;
        if (result.differs) ++differing;
        if (!result.temporary.empty())
            staged.push_back({names[source], result.temporary, result.identity, result.readOnly});
        if (!result.refusal.empty()) refused.emplace_back(names[source], result.refusal);
        if (usage_ != nullptr && !result.rowCounts.empty()) usage_->addCounts(result.rowCounts);
        // A stream's blocks, and a large file's, add up to one entry.
        if ((!fileMode_ || place.block) && !first) {
            files.back().lines += result.counts.lines;
            files.back().changed += result.counts.changed;
            files.back().invalid += result.counts.invalid;
        } else {
            files.push_back(fileCounts(originOf(names[source]), result.counts, false));
            lastSource_ = source;
        }
        if (!place.block || place.last) files.back().written = result.differs && options_.inPlace;
        if (place.block && place.last) blocked_.erase(source);
        sink_.progress(counts.lines);
    }

    const Options &options_;
    LineTransform &transform_;
    RowUsage *usage_;
    Output &output_;
    Sink &sink_;
    bool fileMode_;
    ReplacePolicy policy_;
    std::size_t lastSource_ = static_cast<std::size_t>(-1);
    std::map<std::size_t, std::unique_ptr<BlockedFile>> blocked_;  // large files by source
};

std::string plural(std::size_t count, const char *one, const char *many) {
    return std::to_string(count) + " " + (count == 1 ? one : many);
}

// The migration's commit point: refused files end it with nothing changed;
// otherwise every staged file is put in place at once.
void commit(const Options &options, Run &run, const std::string &directory, Sink &sink) {
    if (!run.refused.empty()) {
        for (const auto &refused : run.refused) sink.note("cannot replace " + refused.first + ": " + refused.second);
        throw UsageError(plural(run.refused.size(), "file", "files") + " cannot be replaced; nothing was changed");
    }
    commitMigration(directory, run.staged, options.backupSuffix);
}

// After a failure before the commit point: every temporary this run made
// (or a worker in flight made) beside the selected files goes.
void removeStaged(const Sources &sources) {
    try {
        removeStaleFiles(temporariesOf(sources.names));
    } catch (const std::exception &) {
        // The next run under the lock removes what is left.
    }
}

void writeReport(const Options &options, const Run &run, RowUsage *usage, const TableUse &tables, bool committed) {
    std::vector<FileCounts> files = run.files;
    if (!committed)
        for (FileCounts &file : files) file.written = false;
    replaceFileWith(options.report, reportJson(files, usage != nullptr ? usage->rows() : std::vector<RowUse>(),
                                               tables.usage != nullptr ? &tables.warnings : nullptr, committed));
}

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

    // Every file is found, and the report's place checked, before anything
    // is read or written.
    checkReportPath(options.report);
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
    bool readsTerminal = std::find(sources.names.begin(), sources.names.end(), "-") != sources.names.end() && isTerminal(0);
    bool inWorkers = fileMode || (workers > 1 && options.operands.empty() && !stdoutTerminal && !readsTerminal);

    // A migration runs under the lock of its tree, and first finishes what
    // an interrupted one left.
    std::unique_ptr<MigrationLock> lock;
    if (options.inPlace) {
        lock = std::make_unique<MigrationLock>(commonDirectory(sources.names));
        Recovery recovery = completeJournal(lock->directory());
        if (recovery.decided) {
            if (!options.quiet)
                sink.note("completed the interrupted migration of " + lock->directory() + ": " +
                          plural(recovery.renamed, "file", "files") +
                          " put in place; nothing else was done (the tables were not applied again)");
            return exitOk;
        }
        std::size_t removed = removeStaleFiles(sources.stale);
        if (removed > 0)
            sink.note("removed " + plural(removed, "temporary file", "temporary files") + " of an interrupted run");
    }

    Run run(options, *transform, usage, output, sink);
    bool committed = false;
    try {
        if (inWorkers) run.parallel(sources, workers);
        else run.serial(sources);
        command.endOfInput(output);
        output.flush();
        if (options.inPlace) {
            commit(options, run, lock->directory(), sink);
            committed = true;
        }
    } catch (const WriteFailure &failure) {
        output.discard();
        if (options.inPlace) removeStaged(sources);
        // A reader that went away (head, a closed pager) wants no more
        // output and no message: the run ends with what its lines earned.
        if (failure.error == EPIPE) return endForClosedPipe(statusOf(run.counts));
        throw;
    } catch (...) {
        // Whatever was done is written before the message that ends the run.
        stderrSink.clearProgress();
        output.flush();
        if (options.inPlace) removeStaged(sources);
        if (!options.report.empty() && fileMode) {
            try {
                writeReport(options, run, usage, tables, false);
            } catch (const std::exception &) {
                // The failure that ended the run is the one to tell.
            }
        }
        throw;
    }
    stderrSink.clearProgress();
    transform->tally(run.counts);
    const Counts &counts = run.counts;
    if (!options.report.empty()) writeReport(options, run, usage, tables, committed);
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
