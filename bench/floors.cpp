/*
 * Plain baselines for parsing and releasing R and for printing it. floorParseRelease allocates a
 * record and six per-level sequences, walks the text once and classifies each run of name bytes by
 * the boundary byte before it. It copies each stored run to the heap, then frees everything.
 * FloorPrinter does all its splitting at construction: each text becomes a list of heap-copied
 * pieces, each name alone and the bytes between two names joined, so print only copies pieces end
 * to end. The Boundaries table marks the bytes that end a run for both.
 */
#include "floors.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>

namespace bench {
namespace {

// Indexed by the byte read as unsigned. at() zero-fills the table, so only the six listed bytes
// are true. '\0' is among them, so every scan stops at the end of the string.
struct Boundaries {
    bool at[256];
    constexpr Boundaries() : at() {
        for (unsigned char c : {'\0', ':', '.', '@', '(', ')'}) at[c] = true;
    }
};
constexpr Boundaries boundaries;

bool isBoundary(char c) {
    return boundaries.at[static_cast<unsigned char>(c)];
}

// Allocates length+1 bytes and appends the terminator; the caller frees the copy.
char *copyRun(const char *start, std::size_t length) {
    auto *copy = static_cast<char *>(std::malloc(length + 1));
    std::memcpy(copy, start, length);
    copy[length] = '\0';
    return copy;
}

// Copies `length` bytes without a library call for lengths up to 16: two
// fixed-size moves that overlap in the middle, exactly as far as the piece
// reaches (no byte is read or written beyond it).
template <std::size_t size>
void move(char *to, const char *from) {
    // size is a compile-time constant, so the copy has a fixed width.
    std::memcpy(to, from, size);
}

// For length 11, bytes 0-7 are copied and then bytes 3-10, so bytes 3-7 are written twice with the
// same values. Length 3 copies 0-1, then 1-2. Length 0 writes nothing.
void copyPiece(char *to, const char *from, std::size_t length) {
    if (length >= 8) {
        if (length > 16) {
            std::memcpy(to, from, length);
            return;
        }
        move<8>(to, from);
        move<8>(to + length - 8, from + length - 8);
    } else if (length >= 4) {
        move<4>(to, from);
        move<4>(to + length - 4, from + length - 4);
    } else if (length >= 2) {
        move<2>(to, from);
        move<2>(to + length - 2, from + length - 2);
    } else if (length == 1) {
        *to = *from;
    }
}

// The record and sequences laid out as a state of this kind must hold them.
struct FloorSeq {
    void *items;
    std::int32_t size, capacity;
};
// Only resolveThroughHost, depth and the six sequences are written; the record gives the
// allocation this layout's size.
struct FloorState {
    std::uint8_t resolveThroughHost;
    std::int32_t depth;
    FloorSeq libs, cells, views, idents, indices, cellSet;
};

// One malloc of levels elements; size and capacity are both set to levels, and nothing grows them.
template <typename T>
T *sequence(FloorSeq &seq, std::int32_t levels) {
    seq.items = std::malloc(sizeof(T) * static_cast<std::size_t>(levels));
    seq.size = seq.capacity = levels;
    return static_cast<T *>(seq.items);
}

}  // namespace

void floorParseRelease(const char *text, std::int32_t levels) {
    auto *state = static_cast<FloorState *>(std::malloc(sizeof(FloorState)));
    state->resolveThroughHost = 0;
    char **libs = sequence<char *>(state->libs, levels);
    char **cells = sequence<char *>(state->cells, levels);
    char **views = sequence<char *>(state->views, levels);
    char **idents = sequence<char *>(state->idents, levels);
    auto *indices = sequence<std::int32_t>(state->indices, levels);
    bool *cellSet = sequence<bool>(state->cellSet, levels);

    // The one pass: a name is stored by the punctuation before it.
    std::int32_t level = 0;
    // Level 0 is reset here and each later level at its ':', so names never set stay null and
    // freeing them does nothing.
    libs[0] = cells[0] = views[0] = idents[0] = nullptr;
    indices[0] = -1;
    cellSet[0] = false;
    // before holds the last boundary byte. Starting at '\0' means a run ahead of any punctuation
    // is stored nowhere, like runs after ')' (the default case).
    char before = '\0';
    bool inBinding = false;
    const char *run = text;
    // Trace of @work.top(sch):I1: work ends at '.' after '@' and goes to libs[0]. top ends at '('
    // after '.' and goes to cells[0]. sch follows '(' inside a binding and goes to views[0]. ')'
    // ends the binding. ':' opens level 1, and I1 ends at '\0' after ':' and goes to idents[1].
    for (const char *at = text;; ++at) {
        if (!isBoundary(*at)) continue;
        // Adjacent boundaries, such as ')' then ':', leave an empty run with nothing to store.
        if (at != run) {
            std::size_t length = static_cast<std::size_t>(at - run);
            switch (before) {
                case '@': libs[level] = copyRun(run, length); break;
                case '.':
                    cells[level] = copyRun(run, length);
                    cellSet[level] = true;
                    break;
                case ':': idents[level] = copyRun(run, length); break;
                case '(':
                    if (inBinding) {
                        views[level] = copyRun(run, length);
                    } else {
                        // Outside a binding, the parenthesised run is read as decimal digits: in
                        // I2(3), indices gets 3.
                        std::int32_t value = 0;
                        for (const char *digit = run; digit != at; ++digit) value = value * 10 + (*digit - '0');
                        indices[level] = value;
                    }
                    break;
                default: break;
            }
        }
        char c = *at;
        // This check comes after the store, so the last run before the terminator is kept.
        if (c == '\0') break;
        if (c == ':') {
            // level indexes arrays of levels entries, so the text must hold fewer than levels
            // colons.
            ++level;
            libs[level] = cells[level] = views[level] = idents[level] = nullptr;
            indices[level] = -1;
            cellSet[level] = false;
            inBinding = false;
        } else if (c == '@') {
            inBinding = true;
        } else if (c == ')') {
            inBinding = false;
        }
        before = c;
        run = at + 1;
    }
    // depth is the number of ':' seen: 5 for R's six levels.
    state->depth = level;
    benchmark::DoNotOptimize(state);

    // Each of the levels entries is set only at level 0 and at each ':', which is why the text
    // must have exactly levels levels.
    for (std::int32_t i = 0; i < levels; ++i) {
        std::free(libs[i]);
        std::free(cells[i]);
        std::free(views[i]);
        std::free(idents[i]);
    }
    std::free(libs);
    std::free(cells);
    std::free(views);
    std::free(idents);
    std::free(indices);
    std::free(cellSet);
    std::free(state);
}

FloorPrinter::FloorPrinter(const std::vector<std::string> &texts) {
    // A name is a run of name bytes that is not all digits (those are
    // indices); everything between two names is one gap.
    for (const std::string &text : texts) {
        std::vector<Piece> pieces;
        std::string gap;
        const char *at = text.c_str();
        while (*at != '\0') {
            const char *end = at;
            bool digits = true;
            for (; !isBoundary(*end); ++end) digits = digits && *end >= '0' && *end <= '9';
            // A single boundary byte or an all-digit run is added to the gap rather than stored as
            // a name.
            if (end == at || digits) {
                gap.append(at, end == at ? 1 : static_cast<std::size_t>(end - at));
                at = end == at ? at + 1 : end;
                continue;
            }
            if (!gap.empty()) {
                names_.push_back(copyRun(gap.data(), gap.size()));
                pieces.push_back({names_.back(), gap.size()});
                gap.clear();
            }
            names_.push_back(copyRun(at, static_cast<std::size_t>(end - at)));
            pieces.push_back({names_.back(), static_cast<std::size_t>(end - at)});
            at = end;
        }
        // A trailing gap, such as the ) closing a view at the end of a text, becomes the last
        // piece.
        if (!gap.empty()) {
            names_.push_back(copyRun(gap.data(), gap.size()));
            pieces.push_back({names_.back(), gap.size()});
        }
        // pieces_[t] lines up with texts[t] and with buffers[t] in print.
        pieces_.push_back(pieces);
    }
}

FloorPrinter::~FloorPrinter() {
    for (char *name : names_) std::free(name);
}

// buffers[t] must have room for text t plus its terminator; the pieces are written one after
// another with no bounds check.
void FloorPrinter::print(char *const *buffers) const {
    for (std::size_t t = 0; t < pieces_.size(); ++t) {
        char *at = buffers[t];
        for (const Piece &piece : pieces_[t]) {
            copyPiece(at, piece.text, piece.length);
            at += piece.length;
        }
        *at = '\0';
    }
}

}  // namespace bench
