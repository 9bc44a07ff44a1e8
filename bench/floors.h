// The floors: what a parse and release, or a print, of R cannot avoid doing,
// written as plainly as possible. The library's figures are read against
// these.
#ifndef NORVANE_BENCH_FLOORS_H
#define NORVANE_BENCH_FLOORS_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace bench {

// One pass over the bytes of `text`; a heap copy of every name it stores;
// one allocation each for the state record and its six per-level sequences,
// sized for `levels` levels; then the release of all of it. The text is
// trusted to be a valid cname of exactly `levels` levels.
void floorParseRelease(const char *text, std::int32_t levels);

// Writes given texts with plain memory copies of their pieces: each name
// from its own heap copy, whose length is known, and the punctuation and
// index digits between two names as one piece. Short pieces are copied
// inline, exactly as long as they are.
class FloorPrinter {
public:
    explicit FloorPrinter(const std::vector<std::string> &texts);
    ~FloorPrinter();
    FloorPrinter(const FloorPrinter &) = delete;
    FloorPrinter &operator=(const FloorPrinter &) = delete;

    // Writes text i into buffers[i].
    void print(char *const *buffers) const;

private:
    struct Piece {
        const char *text;
        std::size_t length;
    };
    std::vector<std::vector<Piece>> pieces_;
    std::vector<char *> names_;  // the storage of the pieces
};

}  // namespace bench

#endif
