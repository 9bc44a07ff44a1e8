// The one-step rewrites of cname text: dsGetUpdatedCPath, dsReplaceCellView
// and their sized twins.
//
// Two ways to the same bytes. The exported calls take the pass, which reads
// the text once with the scanner, looks each binding's cell up in the
// registry and writes straight into the caller's buffer, building no state
// and allocating nothing. The state path parses into a temporary state (in
// rename mode for the renames), changes it and prints it with the printer of
// states; it stays as the reference that the tests and the fuzz target hold
// the pass to.
#ifndef NORVANE_COMPOSE_REWRITE_H
#define NORVANE_COMPOSE_REWRITE_H

#include <cstddef>

#include "compose/print_options.h"

namespace norvane {

// What a rewrite does to the text's bindings.
struct RewriteRules {
    // Every registered cell takes its registration's new library and cell;
    // the view is replaced only when the new cell is itself registered, with
    // that registration's view. Renames are never followed along a chain.
    bool renames = false;
    // Print the last level's binding too (NV_KEEP_LAST_BINDING); the last
    // level is then a candidate for the cell-view replacement as well.
    bool keepLast = false;
    // The cell-view replacement: the first candidate level whose cell and
    // view are oldCell and oldView takes newCell and newView, its library
    // stays. Any of the four null: nothing is replaced.
    const char *oldCell = nullptr;
    const char *oldView = nullptr;
    const char *newCell = nullptr;
    const char *newView = nullptr;
};

// What a rewrite gives: the whole text's length, or noText (-1) when the
// text is not a cname, or noMemory (-2, the state path only); and the
// count: with renames the levels whose cell is registered (printed or not),
// else 1 when a level was replaced and 0 when none was.
struct RewriteResult {
    std::ptrdiff_t length;
    int count;
};

// The pass, with snprintf's contract: writes at most size - 1 bytes and a
// NUL (nothing when size is 0; buffer may then be null). A text that is not
// a cname leaves the buffer untouched, however far into it the fault lies.
RewriteResult rewriteText(const char *text, const RewriteRules &rules, char *buffer, std::size_t size);

// The pass for the classic calls: `buffer` has room for the whole text and
// its NUL.
RewriteResult rewriteTextUnbounded(const char *text, const RewriteRules &rules, char *buffer);

// The state path, with rewriteText's contract; noMemory when the state
// could not be built, with the buffer untouched.
RewriteResult rewriteThroughState(const char *text, const RewriteRules &rules, char *buffer, std::size_t size);

// dsGetUpdatedCPath as the state path made it: parse `text` (not null) in
// rename mode, print the state into `buffer`, which has room for the whole
// text, and release it. 1 when the text parsed, 0 (the buffer untouched)
// when it did not or memory ran out.
int updatedPathThroughState(const char *text, char *buffer);

}  // namespace norvane

#endif
