// The one-step rewrites. The exported calls take the pass of
// compose/rewrite_pass.cpp; the state path here parses into a temporary
// state, changes it, prints it as dsGetCname does (with the last level's
// binding when asked) and releases it: what the pass must write, byte for
// byte, and what the tests hold it to.
#include "compose/rewrite.h"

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

}  // namespace

RewriteResult rewriteThroughState(const char *text, const RewriteRules &rules, char *buffer, std::size_t size) {
    Rewrite rewrite;
    int count = 0;
    if (rules.renames) {
        std::int32_t levels = parseRenamed(rewrite, text);
        if (levels < 0) return {rewrite.failure, 0};
        count = levels;
    } else {
        if (!parseInto(rewrite, text)) return {rewrite.failure, 0};
        ParseState &state = *rewrite.state;
        // With the last level's binding printed, the last level is a candidate too.
        std::int32_t last = rules.keepLast ? state.depth : state.depth - 1;
        if (replaceable(rules.oldCell, rules.oldView, rules.newCell, rules.newView)) {
            count = replaceFirstCellView(state, last, rules.oldCell, rules.oldView, rules.newCell, rules.newView);
            if (count < 0) return {noMemory, 0};
        }
    }
    PrintRequest request;
    request.top = rewrite.state->depth;
    request.keepLast = rules.keepLast;
    std::size_t length = printBounded(*rewrite.state, request, buffer, size);
    return {static_cast<std::ptrdiff_t>(length), count};
}

int updatedPathThroughState(const char *text, char *buffer) {
    Rewrite rewrite;
    if (parseRenamed(rewrite, text) < 0) return 0;
    PrintRequest request;
    request.top = rewrite.state->depth;
    printUnbounded(*rewrite.state, request, buffer);
    return 1;
}

}  // namespace norvane

using namespace norvane;

namespace {

RewriteRules replacement(const char *oldCell, const char *oldView, const char *newCell, const char *newView,
                         int flags) {
    RewriteRules rules;
    rules.keepLast = (flags & NV_KEEP_LAST_BINDING) != 0;
    rules.oldCell = oldCell;
    rules.oldView = oldView;
    rules.newCell = newCell;
    rules.newView = newView;
    return rules;
}

RewriteRules renames(int flags) {
    RewriteRules rules;
    rules.renames = true;
    rules.keepLast = (flags & NV_KEEP_LAST_BINDING) != 0;
    return rules;
}

}  // namespace

void NORVANE_CALL dsReplaceCellView(const char *cname, const char *oldCell, const char *oldView,
                                    const char *newCell, const char *newView, char *outBuf) {
    // A null cname stands for no levels, which print as nothing.
    if (outBuf == nullptr || cname == nullptr) return;
    rewriteTextUnbounded(cname, replacement(oldCell, oldView, newCell, newView, 0), outBuf);
}

int NORVANE_CALL dsGetUpdatedCPath(const char *cname, char *outBuf) {
    if (outBuf == nullptr) return 0;
    // Rename mode belongs to the state path's parse; whatever left it on,
    // it is off once a rename returns, as it always was.
    renameMode.active = false;
    // A null cname stands for no levels: nothing to print, and nothing that
    // failed to parse.
    if (cname == nullptr) return 1;
    return rewriteTextUnbounded(cname, renames(0), outBuf).length < 0 ? 0 : 1;
}

ptrdiff_t NORVANE_CALL nvGetUpdatedCPath(const char *cname, int flags, char *buf, size_t size, int *renamed) {
    renameMode.active = false;
    if (cname == nullptr || (buf == nullptr && size != 0)) return noText;
    RewriteResult result = rewriteText(cname, renames(flags), buf, size);
    if (result.length >= 0 && renamed != nullptr) *renamed = result.count;
    return result.length;
}

ptrdiff_t NORVANE_CALL nvReplaceCellView(const char *cname, const char *oldCell, const char *oldView,
                                         const char *newCell, const char *newView, int flags, char *buf,
                                         size_t size, int *replaced) {
    if (cname == nullptr || (buf == nullptr && size != 0)) return noText;
    RewriteResult result = rewriteText(cname, replacement(oldCell, oldView, newCell, newView, flags), buf, size);
    if (result.length >= 0 && replaced != nullptr) *replaced = result.count;
    return result.length;
}
