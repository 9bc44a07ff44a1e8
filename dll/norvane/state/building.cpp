// The exported calls that make a state level by level, and its release.
#include <cstring>

#include "api.h"
#include "state/parse_state.h"

using namespace norvane;

namespace {

// Stops at the first copy that fails, leaving the later fields null; in rename mode setLevelCell
// and setLevelView may store the registry's replacement rather than the given text.
bool setBinding(ParseState &state, const char *lib, const char *cell, const char *view) {
    return setLevelLib(state, lib, std::strlen(lib)) && setLevelCell(state, cell, std::strlen(cell)) &&
           setLevelView(state, view, std::strlen(view));
}

}  // namespace

ParseState *NORVANE_CALL dsCreateState(const char *lib, const char *cell, const char *view) {
    if (lib == nullptr || cell == nullptr || view == nullptr) return nullptr;
    // A state that never asks the host, so its queries return only what these calls stored.
    ParseState *state = createState(false);
    if (state == nullptr) return nullptr;
    if (!beginLevel(*state) || !setBinding(*state, lib, cell, view)) {
        // On any failure the whole state is released, so the caller gets null, never a partial
        // state.
        releaseState(state);
        return nullptr;
    }
    return state;
}

void NORVANE_CALL dsCnameAddNode(ParseState *state, const char *lib, const char *cell, const char *view,
                                 const char *ident, int index) {
    if (state == nullptr || ident == nullptr) return;
    if (!beginLevel(*state)) return;
    // With any of the three null, the level gets no binding and its cellSet stays false.
    bool bound = lib != nullptr && cell != nullptr && view != nullptr;
    // The level is added whole or not at all.
    if ((bound && !setBinding(*state, lib, cell, view)) || !setLevelIdent(*state, ident, std::strlen(ident))) {
        dropLastLevel(*state);
        return;
    }
    if (index != -1) setLevelIndex(*state, index);
}

void NORVANE_CALL dsStopParseCname(ParseState *state) {
    releaseState(state);
}
