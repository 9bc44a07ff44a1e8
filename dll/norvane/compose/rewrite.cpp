// The one-step rewrites: parse into a temporary state, change it, print it
// as dsGetCname does (the nv calls: with the last level's binding when
// asked), release it.
#include <cstring>

#include "api.h"
#include "compose/print.h"
#include "registry/cell_registry.h"
#include "syntax/parser.h"

namespace norvane {
namespace {

// A temporary state for one rewrite, released when the rewrite returns.
struct Rewrite {
    ParseState *state = nullptr;
    std::ptrdiff_t failure = 0;  // noText or noMemory when state is null

    Rewrite() = default;
    Rewrite(const Rewrite &) = delete;
    Rewrite &operator=(const Rewrite &) = delete;
    ~Rewrite() { releaseState(state); }
};

// Parses `text` (not null) into the rewrite's state; on failure says why.
bool parseInto(Rewrite &rewrite, const char *text) {
    ParseState *state = createState(false);
    if (state == nullptr) {
        rewrite.failure = noMemory;
        return false;
    }
    ParseResult result = parseCname(text, state);
    if (result != parseAccepted) {
        releaseState(state);
        rewrite.failure = result == parseOutOfMemory ? noMemory : noText;
        return false;
    }
    rewrite.state = state;
    return true;
}

// Parses in rename mode and returns how many levels a registration applied
// to, or -1 when the text did not parse. The mode is over before this
// returns, whatever the outcome.
std::int32_t parseRenamed(Rewrite &rewrite, const char *text) {
    renameMode.active = true;
    renameMode.levelsRenamed = 0;
    bool parsed = parseInto(rewrite, text);
    renameMode.active = false;
    return parsed ? renameMode.levelsRenamed : -1;
}

// Gives the first level whose cell and view are oldCell and oldView the new
// cell and view, looking at levels 0 to `last`. 1 when a level was replaced,
// 0 when none matched, -1 when memory ran out (the state unchanged).
int replaceFirstCellView(ParseState &state, std::int32_t last, const char *oldCell, const char *oldView,
                         const char *newCell, const char *newView) {
    for (std::int32_t level = 0; level <= last; ++level) {
        const char *cell = state.cells.items[level];
        const char *view = state.views.items[level];
        if (cell != nullptr && view != nullptr && std::strcmp(cell, oldCell) == 0 && std::strcmp(view, oldView) == 0)
            return replaceNames(state, level, nullptr, newCell, newView) ? 1 : -1;
    }
    return 0;
}

bool replaceable(const char *oldCell, const char *oldView, const char *newCell, const char *newView) {
    return oldCell != nullptr && oldView != nullptr && newCell != nullptr && newView != nullptr;
}

PrintRequest wholeCname(const ParseState &state, int flags) {
    PrintRequest request;
    request.top = state.depth;
    request.keepLast = (flags & NV_KEEP_LAST_BINDING) != 0;
    return request;
}

}  // namespace
}  // namespace norvane

using namespace norvane;

void NORVANE_CALL dsReplaceCellView(const char *cname, const char *oldCell, const char *oldView,
                                    const char *newCell, const char *newView, char *outBuf) {
    // A null cname stands for no levels, which print as nothing.
    if (outBuf == nullptr || cname == nullptr) return;
    Rewrite rewrite;
    if (!parseInto(rewrite, cname)) return;
    ParseState &state = *rewrite.state;
    // The last level is never printed with its binding, so never looked at.
    if (replaceable(oldCell, oldView, newCell, newView) &&
        replaceFirstCellView(state, state.depth - 1, oldCell, oldView, newCell, newView) < 0)
        return;
    printUnbounded(state, wholeCname(state, 0), outBuf);
}

int NORVANE_CALL dsGetUpdatedCPath(const char *cname, char *outBuf) {
    if (outBuf == nullptr) return 0;
    if (cname == nullptr) {
        // A null cname stands for no levels: nothing to print, and nothing
        // that failed to parse. Rename mode is over here as after a parse.
        renameMode.active = false;
        return 1;
    }
    Rewrite rewrite;
    if (parseRenamed(rewrite, cname) < 0) return 0;
    printUnbounded(*rewrite.state, wholeCname(*rewrite.state, 0), outBuf);
    return 1;
}

ptrdiff_t NORVANE_CALL nvGetUpdatedCPath(const char *cname, int flags, char *buf, size_t size, int *renamed) {
    if (cname == nullptr || (buf == nullptr && size != 0)) return noText;
    Rewrite rewrite;
    std::int32_t levels = parseRenamed(rewrite, cname);
    if (levels < 0) return rewrite.failure;
    std::size_t length = printBounded(*rewrite.state, wholeCname(*rewrite.state, flags), buf, size);
    if (renamed != nullptr) *renamed = levels;
    return static_cast<std::ptrdiff_t>(length);
}

ptrdiff_t NORVANE_CALL nvReplaceCellView(const char *cname, const char *oldCell, const char *oldView,
                                         const char *newCell, const char *newView, int flags, char *buf,
                                         size_t size, int *replaced) {
    if (cname == nullptr || (buf == nullptr && size != 0)) return noText;
    Rewrite rewrite;
    if (!parseInto(rewrite, cname)) return rewrite.failure;
    ParseState &state = *rewrite.state;
    // With the last level's binding printed, the last level is a candidate too.
    std::int32_t last = (flags & NV_KEEP_LAST_BINDING) != 0 ? state.depth : state.depth - 1;
    int count = 0;
    if (replaceable(oldCell, oldView, newCell, newView)) {
        count = replaceFirstCellView(state, last, oldCell, oldView, newCell, newView);
        if (count < 0) return noMemory;
    }
    std::size_t length = printBounded(state, wholeCname(state, flags), buf, size);
    if (replaced != nullptr) *replaced = count;
    return static_cast<std::ptrdiff_t>(length);
}
