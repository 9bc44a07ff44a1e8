// Parses a cname, reads every field of every level and prints it at every
// levelsUp and fromLevel, with and without a host that resolves levels. The
// sized printers agree with their classic twins at every size, the lossless
// printer reads back as the same levels, and nvCheckCname agrees with the
// parse.
//
// Input: byte 0 chooses the resolve flag (bit 0), the chips switch (bit 1)
// and the host (bits 2 to 4); byte 1 tunes the host; the rest is the text.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "fuzz_support.h"

namespace {

enum class Host { none, answers, failsSometimes, leavesBuffersUnwritten, longAnswers };

Host host = Host::none;
std::uint8_t tuning = 0;

// Of at most the first 64 bytes of each: the answers may be 1023 long.
std::uint32_t hashOf(const char *a, const char *b) {
    std::uint32_t hash = 2166136261u ^ tuning;
    for (const char *text : {a, b}) {
        const char *at = text == nullptr ? "" : text;
        for (int i = 0; i < 64 && at[i] != '\0'; ++i) hash = (hash ^ static_cast<unsigned char>(at[i])) * 16777619u;
        hash = (hash ^ 0xFFu) * 16777619u;
    }
    return hash;
}

// A name that reads back as the same word: a letter and hex digits, and now
// and then the view "chips".
void writeWord(char *out, char letter, std::uint32_t hash) {
    if (letter == 'V' && (hash & 7u) == 0) {
        std::strcpy(out, "chips");
        return;
    }
    static const char digits[] = "0123456789abcdef";
    out[0] = letter;
    for (int i = 0; i < 4; ++i) out[1 + i] = digits[(hash >> (4 * i)) & 15u];
    out[5] = '\0';
}

// Up to the 1023 characters a buffer holds, punctuation included.
void writeLong(char *out, std::uint32_t hash) {
    static char pattern[1024 + 16];
    if (pattern[0] == '\0') {
        static const char bytes[] = "@.:()\\ a0z\t\x80\xff";
        for (std::size_t i = 0; i < sizeof pattern; ++i) pattern[i] = bytes[i * 7u % (sizeof bytes - 1)];
    }
    std::size_t length = (hash * 2654435761u) % 1024u;
    std::memcpy(out, pattern + hash % 16u, length);
    out[length] = '\0';
}

// Answers depend only on what is asked, so that a second pass over the same
// levels gives the same names. Level 0 is asked with its own cell, which the
// first pass replaces, so its answer leaves that cell aside.
int NORVANE_CALLBACK resolveLevel(const char *parentCell, const char *ident, char *outLib, char *outCell,
                                  char *outView) {
    std::uint32_t hash = hashOf(ident == nullptr ? nullptr : parentCell, ident);
    switch (host) {
        case Host::failsSometimes:
            if (hash % 5u == 0) return 1;
            break;
        case Host::leavesBuffersUnwritten:
            if (hash & 1u) writeWord(outLib, 'L', hash);
            if (hash & 2u) writeWord(outCell, 'C', hash >> 8);
            if (hash & 4u) writeWord(outView, 'V', hash >> 16);
            return 0;
        case Host::longAnswers:
            writeLong(outLib, hash);
            writeLong(outCell, hash >> 3);
            writeLong(outView, hash >> 5);
            return 0;
        default: break;
    }
    writeWord(outLib, 'L', hash);
    writeWord(outCell, 'C', hash >> 8);
    writeWord(outView, 'V', hash >> 16);
    return 0;
}

bool chips = false;

bool bindingPrinted(const ParseState &state, std::int32_t level) {
    return state.cellSet.items[level] && !(chips && fuzz::sameName(state.views.items[level], "chips"));
}

// The full cname of a parsed state reads back as the same levels: the same
// identifiers and indices, and the bindings that were printed.
void checkReadsBack(const ParseState &state, const std::string &printed) {
    ParseState *again = dsStartParseCname(printed.c_str(), 0);
    FUZZ_CHECK(again != nullptr);
    FUZZ_CHECK(again->depth == state.depth);
    for (std::int32_t level = 0; level <= state.depth; ++level) {
        bool bound = level == 0 || (level < state.depth && bindingPrinted(state, level));
        FUZZ_CHECK(again->cellSet.items[level] == bound);
        if (bound) {
            FUZZ_CHECK(fuzz::sameName(again->libs.items[level], state.libs.items[level]));
            FUZZ_CHECK(fuzz::sameName(again->cells.items[level], state.cells.items[level]));
            FUZZ_CHECK(fuzz::sameName(again->views.items[level], state.views.items[level]));
        }
        if (level > 0) FUZZ_CHECK(fuzz::sameName(again->idents.items[level], state.idents.items[level]));
        FUZZ_CHECK(again->indices.items[level] == state.indices.items[level]);
    }
    dsStopParseCname(again);
}

// Room for the first print, before the host has answered: every name it
// gives is at most 1023 characters.
std::size_t roomBeforeResolution(const ParseState &state) {
    return fuzz::printRoom(state, 0, state.depth) + 3 * 1023 * static_cast<std::size_t>(state.depth + 1);
}

enum class Print { parent, subDesign };

// Prints into a buffer of exactly the documented size for the names the
// state holds. Every print resolves again, but once the first full print has
// let the host answer, the answers are the same and so are the names.
int printExactly(ParseState &state, Print print, int argument, std::string &text) {
    std::size_t room = print == Print::parent ? fuzz::parentRoom(state, argument) : fuzz::subDesignRoom(state, argument);
    fuzz::ExactBuffer out(room);
    int result = print == Print::parent ? dsGetParent(&state, argument, out.data())
                                        : dsGetSubDesign(&state, argument, out.data());
    FUZZ_CHECK(result == 0 || result == 1);
    if (result == 1) {
        FUZZ_CHECK(out.untouched());
        return result;
    }
    text = out.text();
    FUZZ_CHECK(!text.empty() && (text[0] == '@' || (print == Print::subDesign && text[0] == ':')));
    return result;
}

std::ptrdiff_t printSized(ParseState &state, Print print, int argument, char *buf, std::size_t size) {
    return print == Print::parent ? nvGetParent(&state, argument, buf, size)
                                  : nvGetSubDesign(&state, argument, buf, size);
}

// The sized twin of printExactly: the same text or the same refusal, cut
// like snprintf at a size the input picks, never a byte beyond it.
void checkSizedTwin(ParseState &state, Print print, int argument, int classicResult, const std::string &text) {
    std::ptrdiff_t length = printSized(state, print, argument, nullptr, 0);
    if (classicResult == 1) {
        FUZZ_CHECK(length == -1);
        return;
    }
    FUZZ_CHECK(length == static_cast<std::ptrdiff_t>(text.size()));
    std::size_t size = text.size() == 0 ? 1 : 1 + (tuning * 2654435761u) % (text.size() + 1);
    fuzz::ExactBuffer cut(size);
    FUZZ_CHECK(printSized(state, print, argument, cut.data(), size) == length);
    FUZZ_CHECK(cut.text() == text.substr(0, size - 1));
}

// The lossless text parses again into the same levels, and prints the same.
void checkLossless(const ParseState &state) {
    std::ptrdiff_t length = nvGetFullCname(const_cast<ParseState *>(&state), nullptr, 0);
    FUZZ_CHECK(length > 0);
    fuzz::ExactBuffer full(static_cast<std::size_t>(length) + 1);
    FUZZ_CHECK(nvGetFullCname(const_cast<ParseState *>(&state), full.data(), static_cast<std::size_t>(length) + 1) ==
               length);
    ParseState *again = dsStartParseCname(full.text().c_str(), 0);
    FUZZ_CHECK(again != nullptr);
    FUZZ_CHECK(again->depth == state.depth);
    for (std::int32_t level = 1; level <= state.depth; ++level) {
        FUZZ_CHECK(again->cellSet.items[level] == state.cellSet.items[level]);
        FUZZ_CHECK(fuzz::sameName(again->idents.items[level], state.idents.items[level]));
        FUZZ_CHECK(again->indices.items[level] == state.indices.items[level]);
    }
    fuzz::ExactBuffer twice(static_cast<std::size_t>(length) + 1);
    FUZZ_CHECK(nvGetFullCname(again, twice.data(), static_cast<std::size_t>(length) + 1) == length);
    FUZZ_CHECK(twice.text() == full.text());
    dsStopParseCname(again);
}

// The first print of the whole cname, into a buffer with room for any
// answer; then the same again into a buffer of exactly the documented size.
int printFirst(ParseState &state, std::string &text) {
    fuzz::ExactBuffer first(roomBeforeResolution(state));
    int result = dsGetCname(&state, first.data());
    FUZZ_CHECK(result == 0);
    FUZZ_CHECK(printExactly(state, Print::parent, 0, text) == 0);
    FUZZ_CHECK(text == first.text());
    return result;
}

void queryEveryField(ParseState &state) {
    int depth = dsCnameDepth(&state);
    FUZZ_CHECK(depth == state.depth);
    for (int level = -1; level <= depth + 1; ++level) {
        bool exists = level >= 0 && level <= depth;
        for (const char *name : {dsCnameLib(&state, level), dsCnameCell(&state, level), dsCnameView(&state, level)}) {
            if (!exists) FUZZ_CHECK(name == nullptr);
            if (name != nullptr) FUZZ_CHECK(std::strlen(name) < 1u << 20);
        }
        const char *ident = dsCnameIdent(&state, level);
        FUZZ_CHECK(exists ? (level == 0) == (ident == nullptr) : ident == nullptr);
        int index = dsCnameIndex(&state, level);
        FUZZ_CHECK(exists ? index >= -1 : index == -1);
        fuzz::checkShape(state);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    if (size < 2) return 0;
    int resolve = data[0] & 1;
    chips = (data[0] & 2) != 0;
    host = static_cast<Host>((data[0] >> 2) % 5);
    tuning = data[1];
    std::string text(reinterpret_cast<const char *>(data + 2), size - 2);
    text = text.c_str();  // a cname ends at its first NUL

    registerLibCellViewCB(host == Host::none ? nullptr : resolveLevel);
    dsIgnoreChipsBinding(chips);

    ParseState *state = dsStartParseCname(text.c_str(), resolve);
    int column = 0;
    int checked = nvCheckCname(text.c_str(), &column, nullptr, 0);
    if (state == nullptr) {
        FUZZ_CHECK(dsStartParseCname(text.c_str(), !resolve) == nullptr);
        FUZZ_CHECK(checked == 1 && column >= 1 && static_cast<std::size_t>(column) <= text.size() + 1);
        return 0;
    }
    FUZZ_CHECK(checked == 0 && column == 0);
    checkLossless(*state);
    fuzz::checkShape(*state);
    FUZZ_CHECK(state->depth >= 0 && state->resolveThroughHost == resolve);

    // Host answers that are words print as text that reads back the same.
    std::string printed;
    int result = printFirst(*state, printed);
    bool wordsOnly = !resolve || host == Host::none || host == Host::answers || host == Host::failsSometimes;
    if (result == 0 && wordsOnly) checkReadsBack(*state, printed);

    queryEveryField(*state);

    int depth = state->depth;
    for (int argument = -1; argument <= depth + 1; ++argument) {
        result = printExactly(*state, Print::parent, argument, printed);
        if (argument < 0 || argument > depth) FUZZ_CHECK(result == 1);
        checkSizedTwin(*state, Print::parent, argument, result, printed);
        result = printExactly(*state, Print::subDesign, argument, printed);
        if (argument < 0 || argument >= depth) FUZZ_CHECK(result == 1);
        checkSizedTwin(*state, Print::subDesign, argument, result, printed);
        fuzz::checkShape(*state);
    }
    FUZZ_CHECK(dsCnameDepth(state) == depth);
    // Whatever the host answered, the lossless text is still the text's.
    checkLossless(*state);

    dsStopParseCname(state);
    registerLibCellViewCB(nullptr);
    dsIgnoreChipsBinding(0);
    return 0;
}
