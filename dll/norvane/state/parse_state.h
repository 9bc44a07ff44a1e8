// ParseState: one cname as six parallel per-level sequences, and the level
// operations through which the parser, the building calls and rename mode
// fill it.
#ifndef NORVANE_STATE_PARSE_STATE_H
#define NORVANE_STATE_PARSE_STATE_H

#include <cstddef>
#include <cstdint>

namespace norvane {

// A growable array over malloc. Growth reports failure instead of throwing,
// so every operation can make its allocations first and change the state
// only when all of them succeeded.
template <typename T>
struct Seq {
    T *items = nullptr;
    std::int32_t size = 0;
    std::int32_t capacity = 0;
};

}  // namespace norvane

// Level k is the k-th element of each sequence; all six always have
// depth + 1 elements and the same capacity, in one heap block that starts
// with libs. The state owns every non-null name in them.
struct ParseState {
    std::uint8_t resolveThroughHost = 0;  // 1: queries may ask the host
    std::int32_t depth = -1;              // last level; -1 without levels
    norvane::Seq<char *> libs;            // null: not given
    norvane::Seq<char *> cells;
    norvane::Seq<char *> views;
    norvane::Seq<char *> idents;
    norvane::Seq<std::int32_t> indices;   // -1: no index
    norvane::Seq<bool> cellSet;           // the cname gave this level a binding
    // The bindings that host resolution replaced on levels whose cname gave
    // one: library, cell and view of level k at 3k to 3k + 2, null where the
    // level still holds its own. Null until resolution first replaces one.
    char **textBindings = nullptr;
    std::int32_t textBindingLevels = 0;  // levels that textBindings has room for
};

namespace norvane {

// A new state without levels; null when memory runs out.
ParseState *createState(bool resolveThroughHost);

// Releases every name, the sequences and the record. Accepts null.
void releaseState(ParseState *state);

// Makes room for `levels` levels in all six sequences at once (one block,
// so they grow together or not at all), so that the following beginLevel
// calls up to that count do not allocate.
bool reserveLevels(ParseState &state, std::int32_t levels);

// Appends a level holding null, null, null, null, -1, false. On failure the
// state is unchanged.
bool beginLevel(ParseState &state);

// Set a field of the last level to a copy of the `length` bytes at `text`.
// On failure (no memory) the level is unchanged. In rename mode setLevelCell
// and setLevelView store what the cell registry holds for a registered cell.
bool setLevelLib(ParseState &state, const char *text, std::size_t length);
bool setLevelCell(ParseState &state, const char *text, std::size_t length);
bool setLevelView(ParseState &state, const char *text, std::size_t length);
bool setLevelIdent(ParseState &state, const char *text, std::size_t length);
void setLevelIndex(ParseState &state, std::int32_t index);

// Replaces the library, cell and view of a level with copies of the given
// texts; a null text keeps that name. The copies are all made first: when
// one fails (no memory) the level is unchanged and the result is false. How
// host resolution, rename mode and the cell-view replacement change names.
bool replaceNames(ParseState &state, std::int32_t level, const char *lib, const char *cell,
                  const char *view);

// Takes the last level off again, releasing its names: how a building call
// undoes a level it could not complete.
void dropLastLevel(ParseState &state);

// Releases every name of every level and empties the sequences.
void clearLevels(ParseState &state);

// The library, cell and view of a level, any of them null.
struct Binding {
    const char *lib;
    const char *cell;
    const char *view;
};

// What a level holds now, host answers included.
inline Binding bindingOf(const ParseState &state, std::int32_t level) {
    return {state.libs.items[level], state.cells.items[level], state.views.items[level]};
}

// The binding that the cname's text (or the building call) gave the level,
// even after host resolution replaced it.
Binding textBindingOf(const ParseState &state, std::int32_t level);

// Keeps the level's current binding as the one its text gave, unless one is
// kept already; the resolution pass calls it before it stores the host's
// answers over a binding the cname gave. False when memory runs out, with
// the state unchanged.
bool keepTextBinding(ParseState &state, std::int32_t level);

// Whether `level` names an existing level of a (possibly null) state.
inline bool hasLevel(const ParseState *state, std::int32_t level) {
    return state != nullptr && level >= 0 && level <= state->depth;
}

}  // namespace norvane

#endif
