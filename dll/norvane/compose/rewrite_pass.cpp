// The rewrite pass: reads cname text once, by the scanner's rules, applies the
// renames of the registry or the cell-view replacement to each binding as it
// goes and writes the result, building no state and allocating nothing.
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
// buffer must then stay untouched. So the pass writes into scratch room on
// the stack and copies the text over once it is known to be a cname; a text
// longer than the scratch room is measured there and then written again,
// straight into the caller's buffer, by a second pass that cannot fail.
#include <cstring>
#include <initializer_list>

#include "compose/print_options.h"
#include "compose/rewrite.h"
#include "registry/cell_registry.h"

namespace norvane {
namespace {

// Room for the rewritten text of a typical cname: a few hundred bytes.
constexpr std::size_t scratchSize = 1024;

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
            std::memcpy(at, text, length);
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
        std::memcpy(at, text, length);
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
WordKind readRun(const char *&at, Word &word) {
    const char *start = at;
    const char *end = start;
    while (runBytes.of[static_cast<unsigned char>(*end)]) ++end;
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

}  // namespace

RewriteResult rewriteText(const char *text, const RewriteRules &given, char *buffer, std::size_t size) {
    Rules rules = rulesOf(given, true);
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

RewriteResult rewriteTextUnbounded(const char *text, const RewriteRules &given, char *buffer) {
    Rules rules = rulesOf(given, false);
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

}  // namespace norvane
