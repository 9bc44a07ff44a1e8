// Where a job's lines go: into its result's text (a block of a stream),
// into the staged new text of a file (--in-place), or into the diff of what
// would change (--dry-run). Every byte but the changed lines stays as the
// input has it: its byte-order mark, its line endings, a last line without
// one.
#ifndef CNAME_FILE_TARGETS_H
#define CNAME_FILE_TARGETS_H

#include <cstdint>
#include <memory>
#include <string>

#include "io/line_input.h"
#include "migrate/protocol.h"
#include "migrate/staging.h"
#include "migrate/unified_diff.h"
#include "run/line_loop.h"

namespace cname {

// The lines as they are made, appended to a text.
class TextTarget : public LineTarget {
public:
    TextTarget(std::string &text, bool keepsByteOrderMark) : text_(text), keepsByteOrderMark_(keepsByteOrderMark) {}
    void put(const InputLine &input, const LineResult &result) override;

private:
    std::string &text_;
    bool keepsByteOrderMark_;
};

// A file's new text staged beside it. Nothing is made for a file whose
// lines all stay as they are; at its first changed line the file is
// checked against the policy (and its directory and name against what a
// temporary needs), and a file that may not be replaced is only noted as
// refused. The staged text starts with the file's unchanged bytes, read
// again through the same descriptor.
class StagingTarget : public LineTarget {
public:
    StagingTarget(const SourceFile &source, const ReplacePolicy &policy) : source_(source), policy_(policy) {}
    void put(const InputLine &input, const LineResult &result) override;

    // Ends the file: the staged text finished and handed over, what the
    // commit needs put into result.
    void finish(JobResult &result);

private:
    void start();

    const SourceFile &source_;
    ReplacePolicy policy_;
    std::unique_ptr<StagedFile> staged_;
    bool differs_ = false;
    std::string refusal_;
    std::uint64_t offset_ = 0;  // of the line at hand in the file
};

// A block of a large file's lines rewritten as the staged text would have
// them (the byte-order mark and every ending as the input has them), for
// the parent to put into the file's temporary; notes whether a line
// changed.
class BlockTarget : public LineTarget {
public:
    explicit BlockTarget(std::string &text) : text_(text) {}
    void put(const InputLine &input, const LineResult &result) override;
    bool differs() const { return differs_; }

private:
    std::string &text_;
    bool differs_ = false;
};

// What --in-place would change, as a unified diff into a text.
class DiffTarget : public LineTarget {
public:
    DiffTarget(const std::string &path, std::string &diff);
    void put(const InputLine &input, const LineResult &result) override;
    // Ends the diff; true when the file would change.
    bool finish() { return diff_.finish(); }

private:
    UnifiedDiff diff_;
    std::string old_, new_;
};

// The reason a file that would change cannot be staged beside itself:
// its directory, or its name's length; empty when it can.
std::string stagingProblem(const std::string &path);

}  // namespace cname

#endif
