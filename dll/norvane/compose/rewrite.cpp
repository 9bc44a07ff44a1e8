// The one-step rewrites: parse into a temporary state, change it, print it
// as dsGetCname does, release it.
#include <cstring>

#include "api.h"
#include "registry/cell_registry.h"
#include "syntax/parser.h"

namespace norvane {
namespace {

// Gives the first level above the last whose cell and view are oldCell and
// oldView the new cell and view. False only when memory runs out, with the
// state unchanged.
bool replaceFirstCellView(ParseState &state, const char *oldCell, const char *oldView, const char *newCell,
                          const char *newView) {
    for (std::int32_t level = 0; level < state.depth; ++level) {
        const char *cell = state.cells.items[level];
        const char *view = state.views.items[level];
        if (cell != nullptr && view != nullptr && std::strcmp(cell, oldCell) == 0 && std::strcmp(view, oldView) == 0)
            return replaceNames(state, level, nullptr, newCell, newView);
    }
    return true;
}

// Parses in rename mode; the mode is over before this returns, whatever
// the outcome.
ParseState *startRenamedParse(const char *text) {
    applyCellRenames = true;
    ParseState *state = startParse(text, false);
    applyCellRenames = false;
    return state;
}

}  // namespace
}  // namespace norvane

using namespace norvane;

void NORVANE_CALL dsReplaceCellView(const char *cname, const char *oldCell, const char *oldView,
                                    const char *newCell, const char *newView, char *outBuf) {
    // A null cname stands for no levels, which print as nothing.
    if (outBuf == nullptr || cname == nullptr) return;
    ParseState *state = startParse(cname, false);
    if (state == nullptr) return;
    bool replaceable = oldCell != nullptr && oldView != nullptr && newCell != nullptr && newView != nullptr;
    if (!replaceable || replaceFirstCellView(*state, oldCell, oldView, newCell, newView))
        dsGetParent(state, 0, outBuf);
    releaseState(state);
}

int NORVANE_CALL dsGetUpdatedCPath(const char *cname, char *outBuf) {
    if (outBuf == nullptr) return 0;
    if (cname == nullptr) {
        // A null cname stands for no levels: nothing to print, and nothing
        // that failed to parse. Rename mode is over here as after a parse.
        applyCellRenames = false;
        return 1;
    }
    ParseState *state = startRenamedParse(cname);
    if (state == nullptr) return 0;
    dsGetParent(state, 0, outBuf);
    releaseState(state);
    return 1;
}
