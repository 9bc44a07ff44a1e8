// The exported reads of single fields of single levels, and dsUpdateIdent.
#include <cstdlib>

#include "api.h"
#include "runtime.h"
#include "state/parse_state.h"
#include "state/resolve.h"

using namespace norvane;

namespace {

// A library, cell or view: asks the host first when the field is absent.
const char *bindingField(ParseState *state, int level, Seq<char *> ParseState::*names) {
    if (!hasLevel(state, level)) return nullptr;
    if ((state->*names).items[level] == nullptr && state->resolveThroughHost != 0) resolveLevels(*state, level);
    return (state->*names).items[level];
}

}  // namespace

int NORVANE_CALL dsCnameDepth(ParseState *state) {
    return state == nullptr ? -1 : state->depth;
}

const char *NORVANE_CALL dsCnameLib(ParseState *state, int level) {
    return bindingField(state, level, &ParseState::libs);
}

const char *NORVANE_CALL dsCnameCell(ParseState *state, int level) {
    return bindingField(state, level, &ParseState::cells);
}

const char *NORVANE_CALL dsCnameView(ParseState *state, int level) {
    return bindingField(state, level, &ParseState::views);
}

const char *NORVANE_CALL dsCnameIdent(ParseState *state, int level) {
    return hasLevel(state, level) ? state->idents.items[level] : nullptr;
}

int NORVANE_CALL dsCnameIndex(ParseState *state, int level) {
    return hasLevel(state, level) ? state->indices.items[level] : -1;
}

void NORVANE_CALL dsUpdateIdent(ParseState *state, int level, const char *newIdent) {
    if (!hasLevel(state, level) || newIdent == nullptr) return;
    // Copy first: newIdent may be the very text being replaced.
    char *copy = _strdup(newIdent);
    if (copy == nullptr) return;
    std::free(state->idents.items[level]);
    state->idents.items[level] = copy;
}
