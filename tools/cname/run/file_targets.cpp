/*
 * Appends each line's result, with the input's byte-order mark and ending, to a text, a staged
 * file or a diff. StagingTarget writes nothing until a line first differs. It then checks the
 * file, and if nothing refuses it, starts the staged text with the unchanged bytes so far. finish
 * then puts its findings and the kept temporary into the job's result.
 */
#include "run/file_targets.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "migrate/files.h"
#include "migrate/replacement.h"

namespace cname {
namespace {

const char *const byteOrderMark = utf8ByteOrderMark;
constexpr std::size_t byteOrderMarkLength = utf8ByteOrderMarkLength;

// Compares only the line's text. The mark and the ending are not part of it, and they are always
// copied from the input.
bool sameBytes(const InputLine &input, const LineResult &result) {
    return result.length == input.text.size() && std::memcmp(result.text, input.text.data(), result.length) == 0;
}

}  // namespace

void TextTarget::put(const InputLine &input, const LineResult &result) {
    // Only this target may drop the mark, when it was built not to keep it.
    if (input.byteOrderMark && keepsByteOrderMark_) text_.append(byteOrderMark, byteOrderMarkLength);
    text_.append(result.text, result.length);
    text_.append(input.ending, input.endingLength);
}

void BlockTarget::put(const InputLine &input, const LineResult &result) {
    if (!differs_ && !sameBytes(input, result)) differs_ = true;
    if (input.byteOrderMark) text_.append(byteOrderMark, byteOrderMarkLength);
    text_.append(result.text, result.length);
    text_.append(input.ending, input.inputEndingLength);
}

std::string stagingProblem(const std::string &path) {
    if (!directoryWritable(path)) return "its directory is not writable, so no new text can be put beside it";
    // For example, a 250-byte prefix needs 256 bytes, which is refused where the directory's
    // longest name is 255.
    std::size_t needed = temporaryPrefix(baseName(path)).size() + 6;
    std::size_t longest = longestName(path);
    if (needed > longest)
        return "its name is too long for the temporary file beside it (" + std::to_string(needed) +
               " bytes; the directory takes " + std::to_string(longest) + ")";
    return std::string();
}

void StagingTarget::put(const InputLine &input, const LineResult &result) {
    std::size_t mark = input.byteOrderMark ? byteOrderMarkLength : 0;
    if (!differs_ && !sameBytes(input, result)) {
        differs_ = true;
        // The checks run once, at the first differing line. The staging problem is asked only when
        // the policy does not refuse, and staging starts only when neither gives a reason.
        refusal_ = source_.refusal(policy_);
        if (refusal_.empty()) refusal_ = stagingProblem(source_.path());
        if (refusal_.empty()) start();
    }
    // A refused file has no staged_, so its later lines only advance offset_.
    if (staged_) {
        staged_->write(byteOrderMark, mark);
        staged_->write(result.text, result.length);
        staged_->write(input.ending, input.inputEndingLength);
    }
    // offset_ counts the input's bytes, not the output's, so start copies exactly the unchanged
    // bytes before the first changed line.
    offset_ += mark + input.text.size() + input.inputEndingLength;
}

// The new text begins with the bytes before the first changed line.
void StagingTarget::start() {
    staged_ = std::make_unique<StagedFile>(source_);
    // For example, offset_ 100000 is copied as 65536 bytes and then 34464.
    std::vector<char> block(static_cast<std::size_t>(std::min<std::uint64_t>(offset_, 1 << 16)));
    for (std::uint64_t at = 0; at < offset_;) {
        std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(offset_ - at, block.size()));
        source_.readAt(at, block.data(), want);
        staged_->write(block.data(), want);
        at += want;
    }
}

void StagingTarget::finish(JobResult &result) {
    result.differs = differs_;
    result.refusal = refusal_;
    result.identity = source_.identity();
    result.readOnly = source_.readOnlyAttribute();
    // When no line changed, or the file was refused, result.temporary is left as it was.
    if (!staged_) return;
    staged_->finish(source_);
    result.temporary = staged_->keep();
}

DiffTarget::DiffTarget(const std::string &path, std::string &diff)
    : diff_(path, [&diff](const char *bytes, std::size_t length) { diff.append(bytes, length); }) {}

void DiffTarget::put(const InputLine &input, const LineResult &result) {
    std::size_t mark = input.byteOrderMark ? byteOrderMarkLength : 0;
    old_.assign(byteOrderMark, mark);
    old_ += input.text;
    old_.append(input.ending, input.inputEndingLength);
    // An unchanged line goes to the diff with the same text on both sides, and new_ is not built.
    if (sameBytes(input, result)) {
        diff_.line(old_, old_);
        return;
    }
    new_.assign(byteOrderMark, mark);
    new_.append(result.text, result.length);
    new_.append(input.ending, input.inputEndingLength);
    diff_.line(old_, new_);
}

}  // namespace cname
