// Registers cells, then rewrites a cname with dsGetUpdatedCPath and
// dsReplaceCellView into buffers of exactly the documented size, and holds
// the rewrite pass that those calls and their sized twins take to the state
// path (parse, change, print): the same text, length and count, with and
// without the last binding, cut short at sizes from 0 to beyond the text,
// again after the first cell was registered anew.
//
// Input: byte 0 gives the number of registrations (bits 0 to 2), the chips
// switch (bit 3), a null cname (bit 4) and a null argument of
// dsReplaceCellView (bit 5; bits 6 and 7 say which). Then, separated by
// newlines, four names per registration (cell, new library, new cell, new
// view), the old cell and view and the new cell and view of the
// replacement, and last the cname text, which runs to the end.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "compose/rewrite.h"
#include "fuzz_support.h"
#include "registry/cell_registry.h"
#include "runtime.h"
#include "syntax/parser.h"

namespace {

// Each input starts from an empty registry, as a freshly loaded library
// does: a crash then needs no earlier input to repeat, and what an input
// registers is released again, which keeps the leak checker quiet.
void emptyRegistry() {
    norvane::cellRegistry.~CellRegistry();
    new (&norvane::cellRegistry) norvane::CellRegistry();
}

std::string nextPiece(const std::uint8_t *&at, const std::uint8_t *end) {
    const std::uint8_t *newline = static_cast<const std::uint8_t *>(std::memchr(at, '\n', static_cast<std::size_t>(end - at)));
    const std::uint8_t *stop = newline == nullptr ? end : newline;
    std::string piece(reinterpret_cast<const char *>(at), static_cast<std::size_t>(stop - at));
    at = newline == nullptr ? end : newline + 1;
    return piece.c_str();
}

void registerAndLookUp(const std::string &cell, const std::string &lib, const std::string &newCell,
                       const std::string &view) {
    dsRegisterCell(cell.c_str(), lib.c_str(), newCell.c_str(), view.c_str());
    fuzz::ExactBuffer out((cell.size() > newCell.size() ? cell.size() : newCell.size()) + 1);
    FUZZ_CHECK(dsGetNewCellName(cell.c_str(), out.data()) == 1);
    FUZZ_CHECK(out.text() == newCell);
}

// Rename mode as documented: a registered cell brings its new library and
// cell; the view follows the new cell when that is registered itself.
void checkRenamed(const ParseState &plain, const ParseState &renamed) {
    FUZZ_CHECK(renamed.depth == plain.depth);
    for (std::int32_t level = 0; level <= plain.depth; ++level) {
        FUZZ_CHECK(renamed.cellSet.items[level] == plain.cellSet.items[level]);
        FUZZ_CHECK(fuzz::sameName(renamed.idents.items[level], plain.idents.items[level]));
        FUZZ_CHECK(renamed.indices.items[level] == plain.indices.items[level]);
        const char *lib = plain.libs.items[level];
        const char *cell = plain.cells.items[level];
        const char *view = plain.views.items[level];
        if (cell != nullptr) {
            std::int32_t id = norvane::findCellId(cell, std::strlen(cell));
            if (id != 0) {
                lib = norvane::newLibOf(id);
                cell = norvane::newCellOf(id);
            }
            std::int32_t viewId = norvane::findCellId(cell, std::strlen(cell));
            if (viewId != 0) view = norvane::newViewOf(viewId);
        }
        FUZZ_CHECK(fuzz::sameName(renamed.libs.items[level], lib));
        FUZZ_CHECK(fuzz::sameName(renamed.cells.items[level], cell));
        FUZZ_CHECK(fuzz::sameName(renamed.views.items[level], view));
    }
}

std::string printed(ParseState &state) {
    fuzz::ExactBuffer out(fuzz::parentRoom(state, 0));
    FUZZ_CHECK(dsGetCname(&state, out.data()) == 0);
    return out.text();
}

// What dsReplaceCellView makes of the text: the first level above the last
// with the old cell and view takes the new ones.
std::string replacedByHand(ParseState &state, const char *oldCell, const char *oldView, const char *newCell,
                           const char *newView) {
    if (oldCell != nullptr && oldView != nullptr && newCell != nullptr && newView != nullptr) {
        for (std::int32_t level = 0; level < state.depth; ++level) {
            if (!fuzz::sameName(state.cells.items[level], oldCell) || !fuzz::sameName(state.views.items[level], oldView))
                continue;
            std::free(state.cells.items[level]);
            std::free(state.views.items[level]);
            state.cells.items[level] = _strdup(newCell);
            state.views.items[level] = _strdup(newView);
            break;
        }
    }
    return printed(state);
}

// A small deterministic mix of the input, to pick buffer sizes with.
std::uint32_t mixOf(const std::uint8_t *data, std::size_t size) {
    std::uint32_t mix = 2166136261u;
    for (std::size_t i = 0; i < size; ++i) mix = (mix ^ data[i]) * 16777619u;
    return mix;
}

// The pass against the state path for one set of rules: the length and
// count, and at each size the bytes snprintf would leave, nothing after them
// touched; a text that is not a cname leaves every buffer untouched.
void comparePaths(const char *cname, const norvane::RewriteRules &rules, std::uint32_t mix) {
    norvane::RewriteResult reference = norvane::rewriteThroughState(cname, rules, nullptr, 0);
    FUZZ_CHECK(reference.length != norvane::noMemory);
    std::string whole;
    if (reference.length >= 0) {
        fuzz::ExactBuffer out(static_cast<std::size_t>(reference.length) + 1);
        norvane::RewriteResult again =
            norvane::rewriteThroughState(cname, rules, out.data(), static_cast<std::size_t>(reference.length) + 1);
        FUZZ_CHECK(again.length == reference.length && again.count == reference.count);
        whole = out.text();
        FUZZ_CHECK(whole.size() == static_cast<std::size_t>(reference.length));
    }
    std::size_t length = reference.length < 0 ? 0 : static_cast<std::size_t>(reference.length);
    const std::size_t sizes[] = {0, 1, 2, length / 2, length, length + 1, length + 7, mix % (length + 2)};
    for (std::size_t size : sizes) {
        std::size_t room = size + 8;  // marker bytes after the buffer show a write past its size
        fuzz::ExactBuffer out(room);
        norvane::RewriteResult result = norvane::rewriteText(cname, rules, size == 0 ? nullptr : out.data(), size);
        FUZZ_CHECK(result.length == reference.length);
        if (reference.length < 0) {
            FUZZ_CHECK(out.untouched());
            continue;
        }
        FUZZ_CHECK(result.count == reference.count);
        if (size == 0) {
            FUZZ_CHECK(out.untouched());
            continue;
        }
        std::size_t kept = length < size ? length : size - 1;
        FUZZ_CHECK(std::memcmp(out.data(), whole.data(), kept) == 0);
        FUZZ_CHECK(out.data()[kept] == '\0');
        for (std::size_t i = kept + 1; i < room; ++i) FUZZ_CHECK(out.data()[i] == '\x5a');
    }
    // The classic calls' form: room for the whole text and its NUL.
    fuzz::ExactBuffer out(length + 1);
    norvane::RewriteResult result = norvane::rewriteTextUnbounded(cname, rules, out.data());
    FUZZ_CHECK(result.length == reference.length);
    if (reference.length < 0) {
        FUZZ_CHECK(out.untouched());
    } else {
        FUZZ_CHECK(out.text() == whole);
        if (!rules.renames) FUZZ_CHECK(result.count == reference.count);
    }
}

// Every rewrite the exported calls make, both ways.
void compareAll(const char *cname, const char *const replaceArguments[4], std::uint32_t mix) {
    for (bool keepLast : {false, true}) {
        norvane::RewriteRules renames;
        renames.renames = true;
        renames.keepLast = keepLast;
        comparePaths(cname, renames, mix);
        norvane::RewriteRules replacement;
        replacement.keepLast = keepLast;
        replacement.oldCell = replaceArguments[0];
        replacement.oldView = replaceArguments[1];
        replacement.newCell = replaceArguments[2];
        replacement.newView = replaceArguments[3];
        comparePaths(cname, replacement, mix >> 8);
        FUZZ_CHECK(!norvane::renameMode.active);
    }
}

// The sized calls give what the state path gives, counts included.
void compareSizedCalls(const char *cname, const char *const replaceArguments[4], std::uint32_t mix) {
    for (int flags : {0, NV_KEEP_LAST_BINDING}) {
        norvane::RewriteRules rules;
        rules.renames = true;
        rules.keepLast = flags != 0;
        norvane::RewriteResult reference = norvane::rewriteThroughState(cname, rules, nullptr, 0);
        std::size_t size = reference.length < 0 ? mix % 16 : mix % (static_cast<std::size_t>(reference.length) + 2);
        fuzz::ExactBuffer out(size);
        int renamed = -7;
        std::ptrdiff_t length = nvGetUpdatedCPath(cname, flags, out.data(), size, &renamed);
        FUZZ_CHECK(length == reference.length);
        FUZZ_CHECK(renamed == (length < 0 ? -7 : reference.count));

        rules = norvane::RewriteRules();
        rules.keepLast = flags != 0;
        rules.oldCell = replaceArguments[0];
        rules.oldView = replaceArguments[1];
        rules.newCell = replaceArguments[2];
        rules.newView = replaceArguments[3];
        reference = norvane::rewriteThroughState(cname, rules, nullptr, 0);
        int replaced = -7;
        length = nvReplaceCellView(cname, replaceArguments[0], replaceArguments[1], replaceArguments[2],
                                   replaceArguments[3], flags, nullptr, 0, &replaced);
        FUZZ_CHECK(length == reference.length);
        FUZZ_CHECK(replaced == (length < 0 ? -7 : reference.count));
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    if (size < 1) return 0;
    const std::uint8_t *at = data + 1;
    const std::uint8_t *end = data + size;
    int registrations = data[0] & 7;
    bool chips = (data[0] & 8) != 0;
    bool nullCname = (data[0] & 16) != 0;
    int nullArgument = (data[0] & 32) != 0 ? (data[0] >> 6) : -1;

    dsIgnoreChipsBinding(chips);
    for (int i = 0; i < registrations; ++i) {
        std::string cell = nextPiece(at, end), lib = nextPiece(at, end);
        std::string newCell = nextPiece(at, end), view = nextPiece(at, end);
        registerAndLookUp(cell, lib, newCell, view);
    }
    std::string pair[4];
    for (std::string &name : pair) name = nextPiece(at, end);
    const char *replaceArguments[4];
    for (int i = 0; i < 4; ++i) replaceArguments[i] = i == nullArgument ? nullptr : pair[i].c_str();
    std::string text(reinterpret_cast<const char *>(at), static_cast<std::size_t>(end - at));
    text = text.c_str();
    const char *cname = nullCname ? nullptr : text.c_str();

    ParseState *plain = cname == nullptr ? nullptr : norvane::startParse(cname, false);
    norvane::renameMode.active = true;
    ParseState *renamed = cname == nullptr ? nullptr : norvane::startParse(cname, false);
    norvane::renameMode.active = false;
    FUZZ_CHECK((plain == nullptr) == (renamed == nullptr));
    if (plain != nullptr) checkRenamed(*plain, *renamed);

    {
        fuzz::ExactBuffer out(renamed == nullptr ? 1 : fuzz::parentRoom(*renamed, 0));
        int result = dsGetUpdatedCPath(cname, out.data());
        FUZZ_CHECK(!norvane::renameMode.active);
        if (plain == nullptr) {
            FUZZ_CHECK(result == (cname == nullptr ? 1 : 0));
            FUZZ_CHECK(out.untouched());
        } else {
            FUZZ_CHECK(result == 1);
            FUZZ_CHECK(out.text() == printed(*renamed));
        }
    }
    if (plain != nullptr) {
        // Outside rename mode again: a parse stores the cells as written.
        ParseState *again = norvane::startParse(cname, false);
        FUZZ_CHECK(again != nullptr);
        FUZZ_CHECK(printed(*again) == printed(*plain));
        for (std::int32_t level = 0; level <= plain->depth; ++level)
            FUZZ_CHECK(fuzz::sameName(again->cells.items[level], plain->cells.items[level]));
        dsStopParseCname(again);
    }

    {
        std::size_t room = plain == nullptr ? 1
                                            : fuzz::parentRoom(*plain, 0) + fuzz::lengthOf(replaceArguments[2]) +
                                                  fuzz::lengthOf(replaceArguments[3]);
        fuzz::ExactBuffer out(room);
        dsReplaceCellView(cname, replaceArguments[0], replaceArguments[1], replaceArguments[2], replaceArguments[3],
                          out.data());
        if (plain == nullptr) {
            FUZZ_CHECK(out.untouched());
        } else {
            FUZZ_CHECK(out.text() == replacedByHand(*plain, replaceArguments[0], replaceArguments[1],
                                                    replaceArguments[2], replaceArguments[3]));
        }
    }

    if (cname != nullptr) {
        std::uint32_t mix = mixOf(data, size);
        compareAll(cname, replaceArguments, mix);
        compareSizedCalls(cname, replaceArguments, mix >> 4);
        if (registrations > 0) {
            // The first cell registered anew, its new names turned around: no
            // rewrite may still read what the earlier registration filed.
            at = data + 1;
            std::string cell = nextPiece(at, end), lib = nextPiece(at, end);
            std::string newCell = nextPiece(at, end), view = nextPiece(at, end);
            registerAndLookUp(cell, view, cell, newCell);
            compareAll(cname, replaceArguments, mix >> 12);
        }
    }

    dsStopParseCname(plain);
    dsStopParseCname(renamed);
    dsIgnoreChipsBinding(0);
    emptyRegistry();
    return 0;
}
