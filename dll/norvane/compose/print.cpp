// The printers of states, the exported printing calls and the chips switch.
// Every text is appended at the end of what is already written, so printing
// takes time linear in the length of the result.
#include "compose/print.h"

#include <cstring>

#include "api.h"
#include "state/resolve.h"

namespace norvane {

bool ignoreChipsBinding = false;

namespace {

// Writes what fits before `end` (one byte before the buffer's end, kept for
// the NUL) and counts everything.
struct Bounded {
    char *at;
    char *end;
    std::size_t length = 0;

    void put(char c) {
        if (at != end) *at++ = c;
        ++length;
    }
    void put(const char *text) {
        if (text == nullptr) return;
        std::size_t size = std::strlen(text);
        std::size_t room = static_cast<std::size_t>(end - at);
        std::size_t fits = size < room ? size : room;
        if (fits != 0) {
            std::memcpy(at, text, fits);
            at += fits;
        }
        length += size;
    }
};

// "(index)", nothing for -1.
template <typename Out>
void putIndex(Out &out, std::int32_t index) {
    if (index == -1) return;
    out.put('(');
    std::uint32_t magnitude = static_cast<std::uint32_t>(index);
    if (index < 0) {
        out.put('-');
        magnitude = 0u - magnitude;
    }
    char reversed[10];
    int count = 0;
    do {
        reversed[count++] = static_cast<char>('0' + magnitude % 10);
        magnitude /= 10;
    } while (magnitude != 0);
    while (count > 0) out.put(reversed[--count]);
    out.put(')');
}

template <typename Out>
void putBinding(Out &out, const Binding &binding) {
    out.put('@');
    out.put(binding.lib);
    out.put('.');
    out.put(binding.cell);
    out.put('(');
    out.put(binding.view);
    out.put(')');
}

// ":ident(index)" of a level.
template <typename Out>
void putStep(Out &out, const ParseState &state, std::int32_t level) {
    out.put(':');
    out.put(state.idents.items[level]);
    putIndex(out, state.indices.items[level]);
}

bool complete(const Binding &binding) {
    return binding.lib != nullptr && binding.cell != nullptr && binding.view != nullptr;
}

bool bindingShown(const ParseState &state, std::int32_t level) {
    if (!state.cellSet.items[level]) return false;
    const char *view = state.views.items[level];
    return !(ignoreChipsBinding && view != nullptr && std::strcmp(view, "chips") == 0);
}

template <typename Out>
void print(const ParseState &state, const PrintRequest &request, Out &out) {
    switch (request.form) {
    case PrintForm::parent:
        // Level 0 always with its binding, the levels between with theirs
        // where the cname gave one, the last printed level only when asked.
        putBinding(out, bindingOf(state, 0));
        for (std::int32_t level = 1; level <= request.top; ++level) {
            putStep(out, state, level);
            if ((level < request.top || request.keepLast) && bindingShown(state, level))
                putBinding(out, bindingOf(state, level));
        }
        break;
    case PrintForm::subDesign:
        // Each identifier goes with the binding of the level above it; the
        // chips switch plays no part here.
        for (std::int32_t level = request.top; level < state.depth; ++level) {
            if (state.cellSet.items[level]) putBinding(out, bindingOf(state, level));
            putStep(out, state, level + 1);
        }
        break;
    case PrintForm::full:
        putBinding(out, textBindingOf(state, 0));
        for (std::int32_t level = 1; level <= state.depth; ++level) {
            putStep(out, state, level);
            if (state.cellSet.items[level]) putBinding(out, textBindingOf(state, level));
        }
        break;
    }
}

// ---- the printer of the classic calls ----
//
// The same texts as print above, for a buffer with room for the whole text:
// each piece takes the position and returns the new one, which keeps it in
// a register. (A writer reached through a reference, as in print, has its
// position loaded and stored around every byte, as any char store may alias
// it; the classic calls are the hot ones and pay no such price.)

// A null name (which a complete state never holds where it is printed) is
// printed as nothing. Names are short: one pass up to the NUL costs less
// than measuring the name and then copying it.
char *appendText(char *at, const char *text) {
    if (text == nullptr) return at;
    while (*text != '\0') *at++ = *text++;
    return at;
}

char *appendIndex(char *at, std::int32_t index) {
    if (index == -1) return at;
    *at++ = '(';
    std::uint32_t magnitude = static_cast<std::uint32_t>(index);
    if (index < 0) {
        *at++ = '-';
        magnitude = 0u - magnitude;
    }
    char reversed[10];
    int count = 0;
    do {
        reversed[count++] = static_cast<char>('0' + magnitude % 10);
        magnitude /= 10;
    } while (magnitude != 0);
    while (count > 0) *at++ = reversed[--count];
    *at++ = ')';
    return at;
}

char *appendBinding(char *at, const char *lib, const char *cell, const char *view) {
    *at++ = '@';
    at = appendText(at, lib);
    *at++ = '.';
    at = appendText(at, cell);
    *at++ = '(';
    at = appendText(at, view);
    *at++ = ')';
    return at;
}

char *appendBinding(char *at, const ParseState &state, std::int32_t level) {
    return appendBinding(at, state.libs.items[level], state.cells.items[level], state.views.items[level]);
}

char *appendStep(char *at, const ParseState &state, std::int32_t level) {
    *at++ = ':';
    at = appendText(at, state.idents.items[level]);
    return appendIndex(at, state.indices.items[level]);
}

// The parent form: levels 0 to top. Returns the end of the text written,
// where its NUL goes.
char *appendParent(char *at, const ParseState &state, std::int32_t top, bool keepLast) {
    at = appendBinding(at, state, 0);
    for (std::int32_t level = 1; level < top; ++level) {
        at = appendStep(at, state, level);
        if (bindingShown(state, level)) at = appendBinding(at, state, level);
    }
    if (top > 0) {
        at = appendStep(at, state, top);
        if (keepLast && bindingShown(state, top)) at = appendBinding(at, state, top);
    }
    return at;
}

// The subDesign form: levels from to depth.
char *appendSubDesign(char *at, const ParseState &state, std::int32_t from) {
    for (std::int32_t level = from; level < state.depth; ++level) {
        if (state.cellSet.items[level]) at = appendBinding(at, state, level);
        at = appendStep(at, state, level + 1);
    }
    return at;
}

char *appendFull(char *at, const ParseState &state) {
    for (std::int32_t level = 0; level <= state.depth; ++level) {
        if (level > 0) at = appendStep(at, state, level);
        if (level == 0 || state.cellSet.items[level]) {
            Binding binding = textBindingOf(state, level);
            at = appendBinding(at, binding.lib, binding.cell, binding.view);
        }
    }
    return at;
}

char *printUnboundedText(const ParseState &state, const PrintRequest &request, char *at) {
    switch (request.form) {
    case PrintForm::parent: return appendParent(at, state, request.top, request.keepLast);
    case PrintForm::subDesign: return appendSubDesign(at, state, request.top);
    case PrintForm::full: return appendFull(at, state);
    }
    return at;
}

// Checks what the form needs and resolves through the host as the form
// asks. False when there is no text; *outOfMemory then tells whether the
// host's answers could not be stored.
bool readyToPrint(ParseState *state, const PrintRequest &request, bool *outOfMemory) {
    *outOfMemory = false;
    if (state == nullptr) return false;
    switch (request.form) {
    case PrintForm::parent:
        if (request.top < 0 || request.top > state->depth) return false;
        if (state->resolveThroughHost != 0) resolveLevels(*state, request.top, outOfMemory);
        return !*outOfMemory && complete(bindingOf(*state, 0));
    case PrintForm::subDesign:
        if (request.top < 0 || request.top >= state->depth) return false;
        if (state->resolveThroughHost != 0) resolveLevels(*state, request.top, outOfMemory);
        return !*outOfMemory && complete(bindingOf(*state, request.top));
    case PrintForm::full:
        // Never asks the host: the same state always prints the same text.
        return state->depth >= 0 && complete(textBindingOf(*state, 0));
    }
    return false;
}

// The request for the level levelsUp levels above the last; a top of -1
// when there is no such level.
PrintRequest parentRequest(const ParseState *state, int levelsUp, bool keepLast) {
    PrintRequest request;
    request.keepLast = keepLast;
    request.top = state == nullptr || levelsUp < 0 || levelsUp > state->depth ? -1 : state->depth - levelsUp;
    return request;
}

PrintRequest subDesignRequest(int fromLevel) {
    PrintRequest request;
    request.form = PrintForm::subDesign;
    request.top = fromLevel;
    return request;
}

}  // namespace

std::size_t printUnbounded(const ParseState &state, const PrintRequest &request, char *buffer) {
    char *end = printUnboundedText(state, request, buffer);
    *end = '\0';
    return static_cast<std::size_t>(end - buffer);
}

std::size_t printBounded(const ParseState &state, const PrintRequest &request, char *buffer,
                         std::size_t size) {
    Bounded out{size == 0 ? nullptr : buffer, size == 0 ? nullptr : buffer + (size - 1)};
    print(state, request, out);
    if (size != 0) *out.at = '\0';
    return out.length;
}

std::ptrdiff_t printSized(ParseState *state, const PrintRequest &request, char *buffer, std::size_t size) {
    if (buffer == nullptr && size != 0) return noText;
    bool outOfMemory = false;
    if (!readyToPrint(state, request, &outOfMemory)) return outOfMemory ? noMemory : noText;
    return static_cast<std::ptrdiff_t>(printBounded(*state, request, buffer, size));
}

}  // namespace norvane

using namespace norvane;

// The classic printers check what readyToPrint checks, each for its own
// form, and go straight to their form's printer.
int NORVANE_CALL dsGetParent(ParseState *state, int levelsUp, char *outBuf) {
    if (state == nullptr || outBuf == nullptr || levelsUp < 0 || levelsUp > state->depth) return 1;
    std::int32_t top = state->depth - levelsUp;
    bool outOfMemory = false;
    if (state->resolveThroughHost != 0) resolveLevels(*state, top, &outOfMemory);
    if (outOfMemory || !complete(bindingOf(*state, 0))) return 1;
    *appendParent(outBuf, *state, top, false) = '\0';
    return 0;
}

int NORVANE_CALL dsGetCname(ParseState *state, char *outBuf) {
    return dsGetParent(state, 0, outBuf);
}

void NORVANE_CALL dsIgnoreChipsBinding(int ignore) {
    ignoreChipsBinding = ignore != 0;
}

int NORVANE_CALL dsGetSubDesign(ParseState *state, int fromLevel, char *outBuf) {
    if (state == nullptr || outBuf == nullptr || fromLevel < 0 || fromLevel >= state->depth) return 1;
    bool outOfMemory = false;
    if (state->resolveThroughHost != 0) resolveLevels(*state, fromLevel, &outOfMemory);
    if (outOfMemory || !complete(bindingOf(*state, fromLevel))) return 1;
    *appendSubDesign(outBuf, *state, fromLevel) = '\0';
    return 0;
}

ptrdiff_t NORVANE_CALL nvGetParent(ParseState *state, int levelsUp, char *buf, size_t size) {
    return printSized(state, parentRequest(state, levelsUp, false), buf, size);
}

ptrdiff_t NORVANE_CALL nvGetCname(ParseState *state, char *buf, size_t size) {
    return nvGetParent(state, 0, buf, size);
}

ptrdiff_t NORVANE_CALL nvGetSubDesign(ParseState *state, int fromLevel, char *buf, size_t size) {
    return printSized(state, subDesignRequest(fromLevel), buf, size);
}

ptrdiff_t NORVANE_CALL nvGetFullCname(ParseState *state, char *buf, size_t size) {
    PrintRequest request;
    request.form = PrintForm::full;
    return printSized(state, request, buf, size);
}
