#include "state/parse_state.h"

#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <new>

#include "registry/cell_registry.h"
#include "runtime.h"

namespace norvane {
namespace {

// Bytes one level takes in the block that the six sequences share.
constexpr std::size_t levelBytes = 4 * sizeof(char *) + sizeof(std::int32_t) + sizeof(bool);

// Points a sequence at its part of a new block and brings its elements along.
template <typename T>
char *moveInto(Seq<T> &seq, char *part, std::int32_t capacity) {
    if (seq.size > 0) std::memcpy(part, seq.items, sizeof(T) * static_cast<std::size_t>(seq.size));
    seq.items = reinterpret_cast<T *>(part);
    seq.capacity = capacity;
    return part + sizeof(T) * static_cast<std::size_t>(capacity);
}

template <typename T>
T &last(Seq<T> &seq) {
    return seq.items[seq.size - 1];
}

// Replaces the last element of a name sequence with a copy of the text,
// releasing what it held.
bool storeCopy(Seq<char *> &seq, const char *text, std::size_t length) {
    char *copy = copyName(text, length);
    if (copy == nullptr) return false;
    std::free(last(seq));
    last(seq) = copy;
    return true;
}

bool storeCopy(Seq<char *> &seq, const char *text) {
    return storeCopy(seq, text, std::strlen(text));
}

// Releases the kept text bindings of the levels from `first` on.
void releaseTextBindings(ParseState &state, std::int32_t first) {
    for (std::int32_t level = first; level < state.textBindingLevels; ++level) {
        for (int field = 0; field < 3; ++field) {
            char *&name = state.textBindings[3 * level + field];
            std::free(name);
            name = nullptr;
        }
    }
}

// Releases every name of every level and the kept text bindings, leaving
// the sequences' sizes as they were.
void releaseNames(ParseState &state) {
    // Level by level, in the order a parse made the copies: one sweep through
    // the names in memory rather than four across all of them.
    for (std::int32_t i = 0; i < state.libs.size; ++i) {
        std::free(state.idents.items[i]);
        std::free(state.libs.items[i]);
        std::free(state.cells.items[i]);
        std::free(state.views.items[i]);
    }
    // Only a state that host resolution reached has kept text bindings.
    if (state.textBindings != nullptr) releaseTextBindings(state, 0);
}

}  // namespace

Binding textBindingOf(const ParseState &state, std::int32_t level) {
    if (level < state.textBindingLevels && state.textBindings[3 * level + 1] != nullptr) {
        char *const *kept = state.textBindings + 3 * level;
        return {kept[0], kept[1], kept[2]};
    }
    return bindingOf(state, level);
}

bool keepTextBinding(ParseState &state, std::int32_t level) {
    if (level < state.textBindingLevels && state.textBindings[3 * level + 1] != nullptr) return true;
    if (level >= state.textBindingLevels) {
        // Room for every level the state has, so that this grows once.
        std::int32_t levels = state.depth + 1;
        auto *grown = static_cast<char **>(
            std::realloc(state.textBindings, sizeof(char *) * 3 * static_cast<std::size_t>(levels)));
        if (grown == nullptr) return false;
        for (std::int32_t i = 3 * state.textBindingLevels; i < 3 * levels; ++i) grown[i] = nullptr;
        state.textBindings = grown;
        state.textBindingLevels = levels;
    }
    Binding binding = bindingOf(state, level);
    if (binding.lib == nullptr || binding.cell == nullptr || binding.view == nullptr) return true;
    char *copies[3] = {_strdup(binding.lib), _strdup(binding.cell), _strdup(binding.view)};
    if (copies[0] == nullptr || copies[1] == nullptr || copies[2] == nullptr) {
        for (char *copy : copies) std::free(copy);
        return false;
    }
    for (int field = 0; field < 3; ++field) state.textBindings[3 * level + field] = copies[field];
    return true;
}

ParseState *createState(bool resolveThroughHost) {
    void *memory = std::malloc(sizeof(ParseState));
    if (memory == nullptr) return nullptr;
    ParseState *state = new (memory) ParseState();
    state->resolveThroughHost = resolveThroughHost ? 1 : 0;
    return state;
}

void releaseState(ParseState *state) {
    if (state == nullptr) return;
    // The sequences go with their block: no need to empty them first.
    releaseNames(*state);
    if (state->textBindings != nullptr) std::free(state->textBindings);
    std::free(state->libs.items);  // the block of all six sequences
    state->~ParseState();
    std::free(state);
}

bool reserveLevels(ParseState &state, std::int32_t levels) {
    if (levels <= state.libs.capacity) return true;
    // On a 32-bit target the byte count of a large room would wrap around.
    if (static_cast<std::size_t>(levels) > SIZE_MAX / levelBytes) return false;
    auto *block = static_cast<char *>(std::malloc(levelBytes * static_cast<std::size_t>(levels)));
    if (block == nullptr) return false;
    // Pointers first, then the indices, then the bits: each part stays aligned.
    char *old = reinterpret_cast<char *>(state.libs.items);
    char *part = moveInto(state.libs, block, levels);
    part = moveInto(state.cells, part, levels);
    part = moveInto(state.views, part, levels);
    part = moveInto(state.idents, part, levels);
    part = moveInto(state.indices, part, levels);
    moveInto(state.cellSet, part, levels);
    std::free(old);
    return true;
}

bool beginLevel(ParseState &state) {
    std::int32_t size = state.depth + 1;
    if (size == state.libs.capacity) {
        if (size == INT32_MAX) return false;
        std::int32_t grown = size < 8 ? 8 : (size > INT32_MAX / 2 ? INT32_MAX : size * 2);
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
    if (renameMode.active) {
        std::int32_t id = findCellId(text, length);
        if (id != 0) {
            ++renameMode.levelsRenamed;
            // A registered cell brings its new library along.
            if (!replaceNames(state, state.depth, newLibOf(id), newCellOf(id), nullptr)) return false;
            last(state.cellSet) = true;
            return true;
        }
    }
    if (!storeCopy(state.cells, text, length)) return false;
    last(state.cellSet) = true;
    return true;
}

bool setLevelView(ParseState &state, const char *text, std::size_t length) {
    // The view follows the cell stored on this level, that is the cell after
    // the substitution above, never the cell the text wrote.
    const char *cell = last(state.cells);
    std::int32_t id = renameMode.active && cell != nullptr ? findCellId(cell, std::strlen(cell)) : 0;
    if (id == 0) return storeCopy(state.views, text, length);
    return storeCopy(state.views, newViewOf(id));
}

bool replaceNames(ParseState &state, std::int32_t level, const char *lib, const char *cell,
                  const char *view) {
    const char *texts[] = {lib, cell, view};
    Seq<char *> *names[] = {&state.libs, &state.cells, &state.views};
    char *copies[] = {nullptr, nullptr, nullptr};
    for (int field = 0; field < 3; ++field) {
        if (texts[field] == nullptr) continue;
        copies[field] = _strdup(texts[field]);
        if (copies[field] == nullptr) {
            for (char *copy : copies) std::free(copy);
            return false;
        }
    }
    for (int field = 0; field < 3; ++field) {
        if (texts[field] == nullptr) continue;
        std::free(names[field]->items[level]);
        names[field]->items[level] = copies[field];
    }
    return true;
}

void dropLastLevel(ParseState &state) {
    if (state.depth < 0) return;
    releaseTextBindings(state, state.depth);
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
    releaseNames(state);
    for (Seq<char *> *names : {&state.libs, &state.cells, &state.views, &state.idents}) names->size = 0;
    state.indices.size = 0;
    state.cellSet.size = 0;
}

}  // namespace norvane
