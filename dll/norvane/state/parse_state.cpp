#include "state/parse_state.h"

#include <algorithm>
#include <cstdlib>
#include <initializer_list>
#include <new>

#include "registry/cell_registry.h"
#include "runtime.h"

namespace norvane {
namespace {

template <typename T>
bool seqReserve(Seq<T> &seq, std::int32_t capacity) {
    if (capacity <= seq.capacity) return true;
    // On a 32-bit target the byte count of a large room would wrap around.
    if (static_cast<std::size_t>(capacity) > SIZE_MAX / sizeof(T)) return false;
    void *grown = std::realloc(seq.items, sizeof(T) * static_cast<std::size_t>(capacity));
    if (grown == nullptr) return false;
    seq.items = static_cast<T *>(grown);
    seq.capacity = capacity;
    return true;
}

template <typename T>
void seqRelease(Seq<T> &seq) {
    std::free(seq.items);
    seq = Seq<T>();
}

template <typename T>
T &last(Seq<T> &seq) {
    return seq.items[seq.size - 1];
}

// Replaces the last element of a name sequence, releasing what it held.
void replaceLast(Seq<char *> &seq, char *copy) {
    std::free(last(seq));
    last(seq) = copy;
}

bool storeCopy(Seq<char *> &seq, const char *text, std::size_t length) {
    char *copy = copyName(text, length);
    if (copy == nullptr) return false;
    replaceLast(seq, copy);
    return true;
}

bool storeCopy(Seq<char *> &seq, const char *text) {
    return storeCopy(seq, text, std::strlen(text));
}

std::int32_t levelRoom(const ParseState &state) {
    return std::min({state.libs.capacity, state.cells.capacity, state.views.capacity, state.idents.capacity,
                     state.indices.capacity, state.cellSet.capacity});
}

}  // namespace

ParseState *createState(bool resolveThroughHost) {
    void *memory = std::malloc(sizeof(ParseState));
    if (memory == nullptr) return nullptr;
    ParseState *state = new (memory) ParseState();
    state->resolveThroughHost = resolveThroughHost ? 1 : 0;
    return state;
}

void releaseState(ParseState *state) {
    if (state == nullptr) return;
    clearLevels(*state);
    seqRelease(state->libs);
    seqRelease(state->cells);
    seqRelease(state->views);
    seqRelease(state->idents);
    seqRelease(state->indices);
    seqRelease(state->cellSet);
    state->~ParseState();
    std::free(state);
}

bool reserveLevels(ParseState &state, std::int32_t levels) {
    return seqReserve(state.libs, levels) && seqReserve(state.cells, levels) &&
           seqReserve(state.views, levels) && seqReserve(state.idents, levels) &&
           seqReserve(state.indices, levels) && seqReserve(state.cellSet, levels);
}

bool beginLevel(ParseState &state) {
    std::int32_t size = state.depth + 1;
    // A reservation that ran out of memory partway has grown only some of
    // the sequences: the room for a level is the smallest of the six.
    if (size >= levelRoom(state)) {
        if (size == INT32_MAX) return false;
        std::int32_t grown = size < 4 ? 4 : (size > INT32_MAX / 2 ? INT32_MAX : size * 2);
        if (!reserveLevels(state, grown)) return false;
    }
    state.libs.items[size] = nullptr;
    state.cells.items[size] = nullptr;
    state.views.items[size] = nullptr;
    state.idents.items[size] = nullptr;
    state.indices.items[size] = -1;
    state.cellSet.items[size] = false;
    ++state.libs.size;
    ++state.cells.size;
    ++state.views.size;
    ++state.idents.size;
    ++state.indices.size;
    ++state.cellSet.size;
    ++state.depth;
    return true;
}

bool setLevelLib(ParseState &state, const char *text, std::size_t length) {
    return storeCopy(state.libs, text, length);
}

bool setLevelIdent(ParseState &state, const char *text, std::size_t length) {
    return storeCopy(state.idents, text, length);
}

void setLevelIndex(ParseState &state, std::int32_t index) {
    last(state.indices) = index;
}

bool setLevelCell(ParseState &state, const char *text, std::size_t length) {
    std::int32_t id = applyCellRenames ? findCellId(text, length) : 0;
    if (id == 0) {
        if (!storeCopy(state.cells, text, length)) return false;
    } else {
        // A registered cell brings its new library along; both copies are
        // made before either field changes.
        char *cell = _strdup(newCellOf(id));
        char *lib = _strdup(newLibOf(id));
        if (cell == nullptr || lib == nullptr) {
            std::free(cell);
            std::free(lib);
            return false;
        }
        replaceLast(state.cells, cell);
        replaceLast(state.libs, lib);
    }
    last(state.cellSet) = true;
    return true;
}

bool setLevelView(ParseState &state, const char *text, std::size_t length) {
    // The view follows the cell stored on this level, that is the cell after
    // the substitution above, never the cell the text wrote.
    const char *cell = last(state.cells);
    std::int32_t id = applyCellRenames && cell != nullptr ? findCellId(cell, std::strlen(cell)) : 0;
    if (id == 0) return storeCopy(state.views, text, length);
    return storeCopy(state.views, newViewOf(id));
}

void dropLastLevel(ParseState &state) {
    if (state.depth < 0) return;
    std::free(last(state.libs));
    std::free(last(state.cells));
    std::free(last(state.views));
    std::free(last(state.idents));
    --state.libs.size;
    --state.cells.size;
    --state.views.size;
    --state.idents.size;
    --state.indices.size;
    --state.cellSet.size;
    --state.depth;
}

void clearLevels(ParseState &state) {
    for (Seq<char *> *names : {&state.libs, &state.cells, &state.views, &state.idents}) {
        for (std::int32_t i = 0; i < names->size; ++i) std::free(names->items[i]);
        names->size = 0;
    }
    state.indices.size = 0;
    state.cellSet.size = 0;
}

}  // namespace norvane
