// The printer of states, the exported printing calls and the chips switch.
// Every text is appended at the end of what is already written, so printing
// takes time linear in the length of the result.
#include "compose/print.h"

#include <cstring>

#include "api.h"
#include "state/resolve.h"

namespace norvane {

bool ignoreChipsBinding = false;

namespace {

// Writes without a bound: the caller made room for the whole text.
struct Unbounded {
    char *at;

    void put(char c) { *at++ = c; }
    void put(const char *text) {
        // A null name (which a complete state never holds where it is
        // printed) is printed as nothing. Names are short: one pass up to the
        // NUL costs less than measuring the name and then copying it.
        if (text == nullptr) return;
        while (*text != '\0') *at++ = *text++;
    }
};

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

int printClassic(ParseState *state, const PrintRequest &request, char *outBuf) {
    bool outOfMemory = false;
    if (outBuf == nullptr || !readyToPrint(state, request, &outOfMemory)) return 1;
    Unbounded out{outBuf};
    print(*state, request, out);
    *out.at = '\0';
    return 0;
}

}  // namespace

std::size_t printUnbounded(const ParseState &state, const PrintRequest &request, char *buffer) {
    Unbounded out{buffer};
    print(state, request, out);
    *out.at = '\0';
    return static_cast<std::size_t>(out.at - buffer);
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

int NORVANE_CALL dsGetParent(ParseState *state, int levelsUp, char *outBuf) {
    return printClassic(state, parentRequest(state, levelsUp, false), outBuf);
}

int NORVANE_CALL dsGetCname(ParseState *state, char *outBuf) {
    return dsGetParent(state, 0, outBuf);
}

void NORVANE_CALL dsIgnoreChipsBinding(int ignore) {
    ignoreChipsBinding = ignore != 0;
}

int NORVANE_CALL dsGetSubDesign(ParseState *state, int fromLevel, char *outBuf) {
    return printClassic(state, subDesignRequest(fromLevel), outBuf);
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
