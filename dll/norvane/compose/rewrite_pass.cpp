// The rewrite pass: reads cname text by the scanner's rules, applies the
// renames of the registry or the cell-view replacement to each binding and
// writes the result, building no state and allocating nothing.
//
// It writes exactly what the state path writes (compose/rewrite.cpp parses
// into a state, in rename mode for the renames, and prints it as dsGetCname
// does): level 0 with its binding, each instance level as ':' identifier and
// (index), with the binding the text gave it unless it is the last level
// (without keepLast) or the chips switch hides it; names as the scanner
// sliced them, so a number word or index is written in decimal without its
// leading zeros.
//
// A text may turn out not to be a cname at its last byte, and the caller's
// buffer must then stay untouched. Two ways to that, both below:
// - the planned pass (every text of up to 32 edits, that is bindings and
//   indices with leading zeros): reads the whole text first, noting the
//   edits, and writes only once the text is known to be a cname, straight
//   into the caller's buffer;
// - the streaming pass (longer texts): writes as it reads, into scratch room
//   on the stack, and copies the text over once it is known to be a cname; a
//   text longer than the scratch room is measured there and then written
//   again, straight into the caller's buffer, by a second pass that cannot
//   fail.
// Measured on the rename workload of the benchmarks, the planned pass writing
// into the caller's buffer takes 2,497 instructions a text, the same plan
// written into scratch and copied 2,896, the streaming pass 2,582 but nearly
// twice the time, its registry lookups waiting on memory one after another.
#include <cstdint>
#include <cstring>
#include <initializer_list>

#include "compose/print_options.h"
#include "compose/rewrite.h"
#include "registry/cell_registry.h"

namespace norvane {
namespace {

// Room for the rewritten text of a typical cname: a few hundred bytes.
constexpr std::size_t scratchSize = 1024;

// memcpy, with the short copies that make up most of a rewritten text (a
// name, the bytes between two edits) done in place: at most two loads and
// two stores, which may overlap, rather than a call.
inline void copyBytes(char *to, const char *from, std::size_t length) {
    if (length > 16) {
        std::memcpy(to, from, length);
    } else if (length >= 8) {
        std::uint64_t head, tail;
        std::memcpy(&head, from, 8);
        std::memcpy(&tail, from + length - 8, 8);
        std::memcpy(to, &head, 8);
        std::memcpy(to + length - 8, &tail, 8);
    } else if (length >= 4) {
        std::uint32_t head, tail;
        std::memcpy(&head, from, 4);
        std::memcpy(&tail, from + length - 4, 4);
        std::memcpy(to, &head, 4);
        std::memcpy(to + length - 4, &tail, 4);
    } else {
        for (std::size_t i = 0; i < length; ++i) to[i] = from[i];
    }
}

// Writes what fits before `end` and counts the bytes that did not fit.
struct BoundedOut {
    char *at;
    char *end;
    std::size_t lost = 0;

    void put(char c) {
        if (at != end)
            *at++ = c;
        else
            ++lost;
    }
    void put(const char *text, std::size_t length) {
        std::size_t room = static_cast<std::size_t>(end - at);
        if (length <= room) {
            copyBytes(at, text, length);  // `at` may be null only when length is 0
            at += length;
            return;
        }
        if (room != 0) std::memcpy(at, text, room);
        at = end;
        lost += length - room;
    }
};

// Writes without a bound: the caller made room for the whole text.
struct UnboundedOut {
    char *at;

    void put(char c) { *at++ = c; }
    void put(const char *text, std::size_t length) {
        copyBytes(at, text, length);
        at += length;
    }
};

struct Word {
    const char *text;
    std::size_t length;

    bool is(const char *other, std::size_t otherLength) const {
        return length == otherLength && std::memcmp(text, other, length) == 0;
    }
};

struct BindingWords {
    Word lib, cell, view;
};

// The parts of the rules that every binding reads, worked out once a call.
struct Rules {
    bool renames;
    bool keepLast;
    bool replaces;   // all four names of the replacement given
    bool wantCount;  // the caller reads the count: look up hidden bindings too
    Word oldCell, oldView, newCell, newView;
};

Word wordOf(const char *text) {
    return {text, text == nullptr ? 0 : std::strlen(text)};
}

Rules rulesOf(const RewriteRules &given, bool wantCount) {
    Rules rules{};
    rules.renames = given.renames;
    rules.keepLast = given.keepLast;
    rules.replaces = !given.renames && given.oldCell != nullptr && given.oldView != nullptr &&
                     given.newCell != nullptr && given.newView != nullptr;
    rules.wantCount = wantCount;
    if (rules.replaces) {
        rules.oldCell = wordOf(given.oldCell);
        rules.oldView = wordOf(given.oldView);
        rules.newCell = wordOf(given.newCell);
        rules.newView = wordOf(given.newView);
    }
    return rules;
}

// The scanner's rules (syntax/scanner.h), read in place for the one token
// the grammar allows at each point: a name or number is the run of bytes
// other than NUL and ":.@()", a backslash-quoted text when the closing
// backslash lies beyond that run, a number when the run is all digits.
struct RunBytes {
    bool of[256];

    constexpr RunBytes() : of() {
        for (int c = 1; c < 256; ++c) of[c] = true;
        for (unsigned char c : {':', '.', '@', '(', ')'}) of[c] = false;
    }
};

constexpr RunBytes runBytes;

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

enum class WordKind : unsigned char { none, name, number };

// Reads the name or number at `at` into `word` and moves `at` past it. A
// number's word is its decimal text: leading zeros dropped, the last digit
// kept. none: no run starts at `at`, or a number exceeds 2147483647.
inline __attribute__((always_inline)) WordKind readRun(const char *&at, Word &word) {
    const char *start = at;
    const char *end = start;
    // Four bytes a round: names are a few bytes to a few dozen.
    for (;;) {
        if (!runBytes.of[static_cast<unsigned char>(end[0])]) break;
        if (!runBytes.of[static_cast<unsigned char>(end[1])]) {
            end += 1;
            break;
        }
        if (!runBytes.of[static_cast<unsigned char>(end[2])]) {
            end += 2;
            break;
        }
        if (!runBytes.of[static_cast<unsigned char>(end[3])]) {
            end += 3;
            break;
        }
        end += 4;
    }
    if (end == start) return WordKind::none;
    at = end;
    // Names start with anything but a digit, as a rule: only a run that
    // starts with one is looked at again.
    if (!isDigit(*start)) {
        if (*start == '\\') {
            const char *closing = std::strchr(start + 1, '\\');
            if (closing != nullptr && closing >= end) at = end = closing + 1;
        }
        word = {start, static_cast<std::size_t>(end - start)};
        return WordKind::name;
    }
    const char *digit = start + 1;
    while (digit != end && isDigit(*digit)) ++digit;
    if (digit != end) {
        word = {start, static_cast<std::size_t>(end - start)};
        return WordKind::name;
    }
    while (*start == '0' && start + 1 != end) ++start;
    std::size_t digits = static_cast<std::size_t>(end - start);
    if (digits > 10 || (digits == 10 && std::memcmp(start, "2147483647", 10) > 0)) return WordKind::none;
    word = {start, digits};
    return WordKind::number;
}

// Writes the text as it reads it: the bytes that stay as they are go out in
// spans straight from the text, from `from_` to wherever the output first
// differs from it (a binding renamed, replaced or hidden, a number's leading
// zeros), so most of a text is written in a few copies.
template <typename Out>
class Pass {
public:
    Pass(const char *text, const Rules &rules, Out &out) : rules_(rules), out_(out), at_(text), from_(text) {}

    // Reads the whole text; false when it is not a cname.
    bool run() {
        if (*at_ != '@') return false;
        if (!readBinding(true)) return false;
        while (*at_ == ':') {
            ++at_;
            Word word;
            if (readRun(at_, word) != WordKind::name) return false;
            if (*at_ == '(') {
                const char *digits = ++at_;
                if (readRun(at_, word) != WordKind::number || *at_ != ')') return false;
                ++at_;
                if (word.text != digits) {
                    // The leading zeros are left out of the output.
                    flushTo(digits);
                    from_ = word.text;
                }
            }
            if (*at_ == '@' && !readBinding(false)) return false;
        }
        if (*at_ != '\0') return false;
        flushTo(at_);
        return true;
    }

    int count() const { return count_; }

private:
    void flushTo(const char *to) {
        if (to != from_) out_.put(from_, static_cast<std::size_t>(to - from_));
    }

    // A word of a binding, a name or a number, followed by `after`. `asWritten`
    // turns false when a number's word drops leading zeros.
    bool readWord(Word &word, char after, bool &asWritten) {
        const char *run = at_;
        if (readRun(at_, word) == WordKind::none || *at_ != after) return false;
        asWritten = asWritten && word.text == run;
        ++at_;
        return true;
    }

    // A binding, `at_` at its '@'; leaves `at_` after its ')' and writes it
    // as the rules and the byte after it (whether its level is the last)
    // say.
    bool readBinding(bool level0) {
        const char *start = at_++;
        BindingWords binding;
        bool asWritten = true;
        if (!readWord(binding.lib, '.', asWritten) || !readWord(binding.cell, '(', asWritten) ||
            !readWord(binding.view, ')', asWritten))
            return false;
        bool shown = rewrite(binding, level0, *at_ != ':', asWritten);
        if (asWritten && shown) return true;  // stays in the span
        flushTo(start);
        from_ = at_;
        if (!shown) return true;
        out_.put('@');
        out_.put(binding.lib.text, binding.lib.length);
        out_.put('.');
        out_.put(binding.cell.text, binding.cell.length);
        out_.put('(');
        out_.put(binding.view.text, binding.view.length);
        out_.put(')');
        return true;
    }

    // Applies the rules to a binding's words; false when the binding is not
    // printed. asWritten turns false when a word changes.
    bool rewrite(BindingWords &binding, bool level0, bool last, bool &asWritten) {
        // A candidate is printed and open to the replacement; level 0 is
        // printed with its binding in any case, and the chips switch spares it.
        bool candidate = !last || rules_.keepLast;
        bool printed = level0 || candidate;
        if (rules_.renames) {
            if (!printed && !rules_.wantCount) return false;
            const CellRename *rename = findRename(binding.cell.text, binding.cell.length);
            if (rename != nullptr) {
                ++count_;
                asWritten = false;
                binding.lib = {rename->newLib, rename->newLibLength};
                binding.cell = {rename->newCell, rename->newCellLength};
                // The view follows the new cell, when that is registered.
                const CellRename *ofNewCell = findRenameOfNewCell(*rename);
                if (ofNewCell != nullptr) binding.view = {ofNewCell->newView, ofNewCell->newViewLength};
            }
        } else if (rules_.replaces && candidate && count_ == 0 &&
                   binding.cell.is(rules_.oldCell.text, rules_.oldCell.length) &&
                   binding.view.is(rules_.oldView.text, rules_.oldView.length)) {
            count_ = 1;
            asWritten = false;
            binding.cell = rules_.newCell;
            binding.view = rules_.newView;
        }
        return printed && (level0 || !ignoreChipsBinding || !binding.view.is("chips", 5));
    }

    const Rules &rules_;
    Out &out_;
    const char *at_;    // the next byte to read
    const char *from_;  // the first byte read and not yet written
    int count_ = 0;
};

// ---- the planned pass ----
//
// Most texts are rewritten in three steps instead: the whole text is read
// first, which finds out whether it is a cname before a byte is written, and
// notes each change to make (a binding, a number's leading zeros) as an
// edit; then the registry is asked about all bindings at once; then the
// text is written straight into the caller's buffer, the bytes between the
// edits in spans. Asking for all bindings together lets the processor fetch
// their name-table entries and registrations side by side instead of one
// after the other, which is where a rename otherwise spends its time. A
// text with more edits than the plan holds takes the streaming pass above.

constexpr int planRoom = 32;

// The bytes from start to end are left out of the output; a binding's edit
// writes the binding, rewritten, in their place unless it is hidden.
struct Edit {
    const char *start;
    const char *end;
    bool binding;
    bool level0;
    bool last;       // its level is the last
    bool asWritten;  // no word drops leading zeros
    BindingWords words;
    std::uint32_t hash;             // of the cell, with renames
    const CellRename *rename;       // of the cell, with renames
    const CellRename *ofNewCell;    // of the rename's new cell
};

struct Plan {
    Edit edits[planRoom];
    int count = 0;
};

enum class PlanResult : unsigned char { invalid, planned, tooManyEdits };

class Planner {
public:
    Planner(const char *text, const Rules &rules, Plan &plan) : rules_(rules), plan_(plan), at_(text) {}

    PlanResult run() {
        if (*at_ != '@') return PlanResult::invalid;
        if (!readBinding(true)) return PlanResult::invalid;
        while (*at_ == ':') {
            ++at_;
            Word word;
            if (readRun(at_, word) != WordKind::name) return PlanResult::invalid;
            if (*at_ == '(') {
                const char *digits = ++at_;
                if (readRun(at_, word) != WordKind::number || *at_ != ')') return PlanResult::invalid;
                ++at_;
                // The leading zeros are left out of the output.
                if (word.text != digits) {
                    Edit *edit = add();
                    if (edit != nullptr) {
                        edit->start = digits;
                        edit->end = word.text;
                        edit->binding = false;
                    }
                }
            }
            if (*at_ == '@' && !readBinding(false)) return PlanResult::invalid;
        }
        if (*at_ != '\0') return PlanResult::invalid;
        end_ = at_;
        return full_ ? PlanResult::tooManyEdits : PlanResult::planned;
    }

    const char *end() const { return end_; }

private:
    // The next edit, or null once the plan is full (the text is still read
    // to its end, to tell whether it is a cname).
    Edit *add() {
        if (plan_.count == planRoom) {
            full_ = true;
            return nullptr;
        }
        return &plan_.edits[plan_.count++];
    }

    bool readWord(Word &word, char after, bool &asWritten) {
        const char *run = at_;
        if (readRun(at_, word) == WordKind::none || *at_ != after) return false;
        asWritten = asWritten && word.text == run;
        ++at_;
        return true;
    }

    bool readBinding(bool level0) {
        const char *start = at_++;
        BindingWords words;
        bool asWritten = true;
        if (!readWord(words.lib, '.', asWritten) || !readWord(words.cell, '(', asWritten) ||
            !readWord(words.view, ')', asWritten))
            return false;
        Edit *edit = add();
        if (edit == nullptr) return true;
        edit->start = start;
        edit->end = at_;
        edit->binding = true;
        edit->level0 = level0;
        edit->last = *at_ != ':';
        edit->asWritten = asWritten;
        edit->words = words;
        if (rules_.renames) {
            // The name table's entry is on its way while the rest is read.
            edit->hash = hashOfName(words.cell.text, words.cell.length);
            prefetchNameSlot(edit->hash);
        }
        return true;
    }

    const Rules &rules_;
    Plan &plan_;
    const char *at_;
    const char *end_ = nullptr;
    bool full_ = false;
};

// Asks the registry about every binding of the plan, each step for all of
// them before the next, so that their fetches overlap.
void lookUp(Plan &plan, const Rules &rules) {
    for (int i = 0; i < plan.count; ++i) {
        const Edit &edit = plan.edits[i];
        if (edit.binding && (rules.wantCount || edit.level0 || !edit.last || rules.keepLast))
            prefetchRenameOf(edit.hash);
    }
    for (int i = 0; i < plan.count; ++i) {
        Edit &edit = plan.edits[i];
        edit.rename = nullptr;
        edit.ofNewCell = nullptr;
        if (!edit.binding || !(rules.wantCount || edit.level0 || !edit.last || rules.keepLast)) continue;
        edit.rename = findRename(edit.words.cell.text, edit.words.cell.length, edit.hash);
        if (edit.rename == nullptr) continue;
        edit.ofNewCell = findRenameOfNewCell(*edit.rename);
        if (edit.ofNewCell != nullptr) __builtin_prefetch(edit.ofNewCell);
    }
}

// Writes the text with the plan's edits made; returns the count.
template <typename Out>
int writePlanned(const char *text, const char *end, const Rules &rules, const Plan &plan, Out &out) {
    int count = 0;
    const char *from = text;
    for (int i = 0; i < plan.count; ++i) {
        const Edit &edit = plan.edits[i];
        if (!edit.binding) {
            out.put(from, static_cast<std::size_t>(edit.start - from));
            from = edit.end;
            continue;
        }
        bool candidate = !edit.last || rules.keepLast;
        bool printed = edit.level0 || candidate;
        BindingWords words = edit.words;
        bool asWritten = edit.asWritten;
        if (rules.renames) {
            if (edit.rename != nullptr) {
                ++count;
                asWritten = false;
                words.lib = {edit.rename->newLib, edit.rename->newLibLength};
                words.cell = {edit.rename->newCell, edit.rename->newCellLength};
                if (edit.ofNewCell != nullptr) words.view = {edit.ofNewCell->newView, edit.ofNewCell->newViewLength};
            }
        } else if (rules.replaces && candidate && count == 0 &&
                   words.cell.is(rules.oldCell.text, rules.oldCell.length) &&
                   words.view.is(rules.oldView.text, rules.oldView.length)) {
            count = 1;
            asWritten = false;
            words.cell = rules.newCell;
            words.view = rules.newView;
        }
        bool shown = printed && (edit.level0 || !ignoreChipsBinding || !words.view.is("chips", 5));
        if (shown && asWritten) continue;  // stays in the span
        out.put(from, static_cast<std::size_t>(edit.start - from));
        from = edit.end;
        if (!shown) continue;
        out.put('@');
        out.put(words.lib.text, words.lib.length);
        out.put('.');
        out.put(words.cell.text, words.cell.length);
        out.put('(');
        out.put(words.view.text, words.view.length);
        out.put(')');
    }
    out.put(from, static_cast<std::size_t>(end - from));
    return count;
}

// The streaming pass, for texts with more edits than a plan holds.
RewriteResult streamText(const char *text, const Rules &rules, char *buffer, std::size_t size) {
    char scratch[scratchSize];
    BoundedOut out{scratch, scratch + scratchSize};
    Pass<BoundedOut> pass(text, rules, out);
    if (!pass.run()) return {noText, 0};
    std::size_t written = static_cast<std::size_t>(out.at - scratch);
    std::size_t length = written + out.lost;
    if (size != 0) {
        if (out.lost == 0) {
            std::size_t copied = length < size ? length : size - 1;
            std::memcpy(buffer, scratch, copied);
            buffer[copied] = '\0';
        } else {
            // Known to be a cname now: this pass cannot fail.
            BoundedOut direct{buffer, buffer + (size - 1)};
            Pass<BoundedOut> again(text, rules, direct);
            again.run();
            *direct.at = '\0';
        }
    }
    return {static_cast<std::ptrdiff_t>(length), pass.count()};
}

RewriteResult streamTextUnbounded(const char *text, const Rules &rules, char *buffer) {
    char scratch[scratchSize];
    BoundedOut out{scratch, scratch + scratchSize};
    Pass<BoundedOut> pass(text, rules, out);
    if (!pass.run()) return {noText, 0};
    std::size_t written = static_cast<std::size_t>(out.at - scratch);
    if (out.lost == 0) {
        std::memcpy(buffer, scratch, written);
        buffer[written] = '\0';
    } else {
        UnboundedOut direct{buffer};
        Pass<UnboundedOut> again(text, rules, direct);
        again.run();
        *direct.at = '\0';
    }
    return {static_cast<std::ptrdiff_t>(written + out.lost), pass.count()};
}

}  // namespace

RewriteResult rewriteText(const char *text, const RewriteRules &given, char *buffer, std::size_t size) {
    Rules rules = rulesOf(given, true);
    Plan plan;
    Planner planner(text, rules, plan);
    switch (planner.run()) {
    case PlanResult::invalid: return {noText, 0};
    case PlanResult::tooManyEdits: return streamText(text, rules, buffer, size);
    case PlanResult::planned: break;
    }
    if (rules.renames) lookUp(plan, rules);
    // A cname, known before the first byte is written.
    BoundedOut out{size == 0 ? nullptr : buffer, size == 0 ? nullptr : buffer + (size - 1)};
    int count = writePlanned(text, planner.end(), rules, plan, out);
    if (size != 0) *out.at = '\0';
    std::size_t length = static_cast<std::size_t>(out.at - (size == 0 ? nullptr : buffer)) + out.lost;
    return {static_cast<std::ptrdiff_t>(length), count};
}

RewriteResult rewriteTextUnbounded(const char *text, const RewriteRules &given, char *buffer) {
    Rules rules = rulesOf(given, false);
    Plan plan;
    Planner planner(text, rules, plan);
    switch (planner.run()) {
    case PlanResult::invalid: return {noText, 0};
    case PlanResult::tooManyEdits: return streamTextUnbounded(text, rules, buffer);
    case PlanResult::planned: break;
    }
    if (rules.renames) lookUp(plan, rules);
    UnboundedOut out{buffer};
    int count = writePlanned(text, planner.end(), rules, plan, out);
    *out.at = '\0';
    return {static_cast<std::ptrdiff_t>(out.at - buffer), count};
}

}  // namespace norvane
