// The rewrite pass: reads cname text once with the scanner, applies the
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

#include "compose/print_options.h"
#include "compose/rewrite.h"
#include "registry/cell_registry.h"
#include "syntax/scanner.h"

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

template <typename Out>
class Pass {
public:
    Pass(const char *text, const Rules &rules, Out &out) : rules_(rules), out_(out) {
        setScanText(scanner_, text);
    }

    // Reads the whole text; false when it is not a cname.
    bool run() {
        if (next() != Token::at) return false;
        BindingWords binding;
        if (!readBinding(binding)) return false;
        // The token after a binding tells whether its level is the last.
        Token token = next();
        putBinding(binding, true, token != Token::colon);
        while (token == Token::colon) {
            if (next() != Token::name) return false;
            Word ident = value();
            out_.put(':');
            out_.put(ident.text, ident.length);
            token = next();
            if (token == Token::leftParen) {
                if (next() != Token::number || !numberFits()) return false;
                Word index = value();
                if (next() != Token::rightParen) return false;
                out_.put('(');
                out_.put(index.text, index.length);
                out_.put(')');
                token = next();
            }
            if (token == Token::at) {
                if (!readBinding(binding)) return false;
                token = next();
                putBinding(binding, false, token != Token::colon);
            }
        }
        return token == Token::endOfText;
    }

    int count() const { return count_; }

private:
    Token next() { return nextToken(scanner_); }

    Word value() const { return {scanner_.tokenValue.text, scanner_.tokenValue.length}; }

    // A number above 2147483647 makes the text invalid.
    bool numberFits() const { return !scanner_.tokenValue.numberTooLarge; }

    // A word of a binding: a name, or a number that fits.
    bool readWord(Word &word) {
        Token token = next();
        if (token != Token::name && (token != Token::number || !numberFits())) return false;
        word = value();
        return true;
    }

    // The rest of a binding after its '@'.
    bool readBinding(BindingWords &binding) {
        return readWord(binding.lib) && next() == Token::dot && readWord(binding.cell) &&
               next() == Token::leftParen && readWord(binding.view) && next() == Token::rightParen;
    }

    void putBinding(const BindingWords &binding, bool level0, bool last) {
        // A candidate is printed and open to the replacement; level 0 is
        // printed with its binding in any case, and the chips switch spares it.
        bool candidate = !last || rules_.keepLast;
        bool printed = level0 || candidate;
        Word lib = binding.lib, cell = binding.cell, view = binding.view;
        if (rules_.renames) {
            if (!printed && !rules_.wantCount) return;
            const CellRename *rename = findRename(cell.text, cell.length);
            if (rename != nullptr) {
                ++count_;
                lib = {rename->newLib, rename->newLibLength};
                cell = {rename->newCell, rename->newCellLength};
                // The view follows the new cell, when that is registered.
                const CellRename *ofNewCell = findRenameOfNewCell(*rename);
                if (ofNewCell != nullptr) view = {ofNewCell->newView, ofNewCell->newViewLength};
            }
        } else if (rules_.replaces && candidate && count_ == 0 && cell.is(rules_.oldCell.text, rules_.oldCell.length) &&
                   view.is(rules_.oldView.text, rules_.oldView.length)) {
            count_ = 1;
            cell = rules_.newCell;
            view = rules_.newView;
        }
        if (!printed || (!level0 && ignoreChipsBinding && view.is("chips", 5))) return;
        out_.put('@');
        out_.put(lib.text, lib.length);
        out_.put('.');
        out_.put(cell.text, cell.length);
        out_.put('(');
        out_.put(view.text, view.length);
        out_.put(')');
    }

    const Rules &rules_;
    Out &out_;
    Scanner scanner_;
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
