// dsGetParent, dsGetCname, dsGetSubDesign and the chips switch. Every text
// is appended at the end of what is already written, so printing takes time
// linear in the length of the result.
#include <cstring>

#include "api.h"
#include "state/parse_state.h"
#include "state/resolve.h"

namespace norvane {
namespace {

// When set, dsGetParent prints an instance level whose view is exactly
// "chips" without its binding. Set by dsIgnoreChipsBinding.
bool ignoreChipsBinding = false;

// Appends at `at` and returns the new end. A null name (which a complete
// state never holds where it is printed) is printed as nothing.
char *appendText(char *at, const char *text) {
    if (text == nullptr) return at;
    // Names are short: one pass up to the NUL costs less than measuring the
    // name and then copying it.
    while (*text != '\0') *at++ = *text++;
    return at;
}

char *appendChar(char *at, char c) {
    *at = c;
    return at + 1;
}

// "(index)", nothing for -1.
char *appendIndex(char *at, std::int32_t index) {
    if (index == -1) return at;
    at = appendChar(at, '(');
    std::uint32_t magnitude = static_cast<std::uint32_t>(index);
    if (index < 0) {
        at = appendChar(at, '-');
        magnitude = 0u - magnitude;
    }
    char reversed[10];
    int count = 0;
    do {
        reversed[count++] = static_cast<char>('0' + magnitude % 10);
        magnitude /= 10;
    } while (magnitude != 0);
    while (count > 0) at = appendChar(at, reversed[--count]);
    return appendChar(at, ')');
}

// "@lib.cell(view)" of a level.
char *appendBinding(char *at, const ParseState &state, std::int32_t level) {
    at = appendChar(at, '@');
    at = appendText(at, state.libs.items[level]);
    at = appendChar(at, '.');
    at = appendText(at, state.cells.items[level]);
    at = appendChar(at, '(');
    at = appendText(at, state.views.items[level]);
    return appendChar(at, ')');
}

// ":ident(index)" of a level.
char *appendStep(char *at, const ParseState &state, std::int32_t level) {
    at = appendChar(at, ':');
    at = appendText(at, state.idents.items[level]);
    return appendIndex(at, state.indices.items[level]);
}

bool hasBinding(const ParseState &state, std::int32_t level) {
    return state.libs.items[level] != nullptr && state.cells.items[level] != nullptr &&
           state.views.items[level] != nullptr;
}

bool bindingHidden(const ParseState &state, std::int32_t level) {
    const char *view = state.views.items[level];
    return !state.cellSet.items[level] ||
           (ignoreChipsBinding && view != nullptr && std::strcmp(view, "chips") == 0);
}

}  // namespace
}  // namespace norvane

using namespace norvane;

int NORVANE_CALL dsGetParent(ParseState *state, int levelsUp, char *outBuf) {
    if (state == nullptr || outBuf == nullptr || levelsUp < 0 || levelsUp > state->depth) return 1;
    std::int32_t top = state->depth - levelsUp;
    bool outOfMemory = false;
    if (state->resolveThroughHost != 0) resolveLevels(*state, top, &outOfMemory);
    if (outOfMemory || !hasBinding(*state, 0)) return 1;

    // Level 0 always with its binding, the levels between with theirs where
    // the cname gave one, the last printed level never with its binding.
    char *at = appendBinding(outBuf, *state, 0);
    for (std::int32_t level = 1; level <= top; ++level) {
        at = appendStep(at, *state, level);
        if (level < top && !bindingHidden(*state, level)) at = appendBinding(at, *state, level);
    }
    *at = '\0';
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
    if (outOfMemory || !hasBinding(*state, fromLevel)) return 1;

    // Each identifier goes with the binding of the level above it; the chips
    // switch plays no part here.
    char *at = outBuf;
    for (std::int32_t level = fromLevel; level < state->depth; ++level) {
        if (state->cellSet.items[level]) at = appendBinding(at, *state, level);
        at = appendStep(at, *state, level + 1);
    }
    *at = '\0';
    return 0;
}
