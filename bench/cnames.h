// The texts the benchmarks work on.
#ifndef NORVANE_BENCH_CNAMES_H
#define NORVANE_BENCH_CNAMES_H

#include <string>
#include <vector>

namespace bench {

// R: six levels, seventeen stored names, two indices.
inline constexpr const char *cnameR =
    "@work.top(sch):I1@cells.mid(sym):I2(3):I3@lib.adder(sch):I4(12):I5@cells.nand2(sym)";
inline constexpr int levelsOfR = 6;
inline constexpr int namesOfR = 17;

// What the print workload writes for R: dsGetCname, dsGetParent one level
// up, dsGetSubDesign from level 1.
inline constexpr const char *cnameOfR =
    "@work.top(sch):I1@cells.mid(sym):I2(3):I3@lib.adder(sch):I4(12):I5";
inline constexpr const char *parentOfR = "@work.top(sch):I1@cells.mid(sym):I2(3):I3@lib.adder(sch):I4(12)";
inline constexpr const char *subDesignOfR = "@cells.mid(sym):I2(3):I3@lib.adder(sch):I4(12):I5";

// A cname of `levels` levels (at least 1) in which every level has the same
// size whatever the count: fixed-width identifiers, an index on every
// second level, a binding on every third.
std::string deepCname(int levels);

// The cells that the rename workload registers, with what each is
// registered as, and texts of 3 to 8 levels whose bindings use them.
struct Registration {
    std::string cell, newLib, newCell, newView;
};
std::vector<Registration> renameRegistrations(int cells);
std::vector<std::string> renameTexts(int count, int cells);

// `count` distinct cell names of registry-typical length.
std::vector<std::string> distinctCellNames(int count);

}  // namespace bench

#endif
