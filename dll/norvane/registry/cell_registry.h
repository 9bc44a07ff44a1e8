// The process-wide registry of renamed cells, and rename mode.
#ifndef NORVANE_REGISTRY_CELL_REGISTRY_H
#define NORVANE_REGISTRY_CELL_REGISTRY_H

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace norvane {

// Rename mode: while `active`, setLevelCell and setLevelView store the
// registered replacement of a registered cell, and setLevelCell counts the
// levels whose cell is registered in `levelsRenamed`. Only the updated-path
// rewrites turn it on, around their own parse.
struct RenameMode {
    bool active = false;
    std::int32_t levelsRenamed = 0;
};
extern RenameMode renameMode;

// What one registration filed, in one block with the name it was filed
// under: this record, then the name, the new library, the new cell and the
// new view, each with its NUL.
struct CellRename {
    std::size_t nameLength;
    const char *newLib;
    const char *newCell;
    const char *newView;
    // The lengths of the three new names, and the hash the name table files
    // newCell under: what a rewrite that writes them or looks newCell up
    // would otherwise count again on every use.
    std::uint32_t newLibLength;
    std::uint32_t newCellLength;
    std::uint32_t newViewLength;
    std::uint32_t newCellHash;
    // What findRenameOfNewCell found last, and the registry's lastCellId
    // when it did: every registration takes a new id, so the answer holds
    // exactly while no registration has been made since.
    mutable const CellRename *newCellRename;
    mutable std::int32_t newCellRenameAsOf;
};

// The name a registration was filed under.
inline const char *nameOf(const CellRename &rename) {
    return reinterpret_cast<const char *>(&rename + 1);
}

// One slot of the name table: a name's latest registration and the id it
// took. Id 0 marks an empty slot.
struct NameSlot {
    CellRename *rename;
    std::uint32_t hash;
    std::int32_t id;
};

// Cell ids run 1, 2, 3, ... one per registration. The name table (open
// addressing, exact byte-wise lookups) leads from a cell name to its slot;
// the id table, as large, leads from the id of a slot's registration back
// to the slot. A registration of a name already filed releases what the
// earlier one filed: its id leaves a stale entry in the id table that leads
// nowhere, and the stale entries are swept out before they fill a quarter
// of the table, so the registry's memory follows the number of names, not
// of registrations.
struct CellRegistry {
    NameSlot *slots = nullptr;
    std::uint32_t *slotOfId = nullptr;  // a slot's index + 1; 0 is empty
    std::uint32_t slotCount = 0;        // of each table: a power of two, or 0
    std::uint32_t nameCount = 0;
    std::uint32_t staleIds = 0;
    std::int32_t lastCellId = 0;

    ~CellRegistry();
};

// The one registry of the process: constant-initialised, so it exists before
// any call can reach it, and released when the library is unloaded.
extern CellRegistry cellRegistry;

// The id filed under exactly these bytes, or 0 when the name is not
// registered.
std::int32_t findCellId(const char *name, std::size_t length);

// The registration filed under exactly these bytes, or null when the name
// is not registered. The record lives until the name is registered again:
// a caller reads it before it returns and never keeps it.
const CellRename *findRename(const char *name, std::size_t length);

// For a rewrite that looks many names up at once: the hash a name is filed
// under, a hint to the processor to fetch the name table's entry for it,
// and once that has arrived, a hint to fetch the registration it leads to.
// The hints read nothing that may have gone: the entry is read only when it
// is in the table, and the registration is never read here.
// Eight bytes at a time, each step a multiply and a shift (constants of
// splitmix64), the last few bytes gathered into one word: a cell name of ten
// bytes costs two steps rather than a chain of ten multiplies. Only ever
// compared within the process, so the byte order of the words plays no part.
inline std::uint32_t hashOfName(const char *name, std::size_t length) {
    std::uint64_t hash = 0x9e3779b97f4a7c15ull ^ length;
    std::size_t at = 0;
    for (; at + 8 <= length; at += 8) {
        std::uint64_t word;
        std::memcpy(&word, name + at, 8);
        hash = (hash ^ word) * 0xbf58476d1ce4e5b9ull;
        hash ^= hash >> 31;
    }
    std::uint64_t tail = 0;
    for (unsigned shift = 0; at < length; ++at, shift += 8)
        tail |= static_cast<std::uint64_t>(static_cast<unsigned char>(name[at])) << shift;
    hash = (hash ^ tail) * 0x94d049bb133111ebull;
    hash ^= hash >> 29;
    return static_cast<std::uint32_t>(hash ^ (hash >> 32));
}

inline void prefetchNameSlot(std::uint32_t hash) {
    if (cellRegistry.nameCount != 0) __builtin_prefetch(&cellRegistry.slots[hash & (cellRegistry.slotCount - 1)]);
}

inline void prefetchRenameOf(std::uint32_t hash) {
    if (cellRegistry.nameCount == 0) return;
    const NameSlot &slot = cellRegistry.slots[hash & (cellRegistry.slotCount - 1)];
    if (slot.id != 0 && slot.hash == hash) __builtin_prefetch(slot.rename);
}

// findRename for a name whose hashOfName is known.
const CellRename *findRename(const char *name, std::size_t length, std::uint32_t hash);

// The registration of the cell that `rename` renames to, or null when that
// cell is not registered: the one whose view a rewrite gives the level. For a
// registration of a name as itself that is the record itself. The answer is
// kept in the record until the next registration, so that a rewrite asks
// the name table once per record, not once per binding.
const CellRename *findRenameOfNewCell(const CellRename &rename);

// What the id that findCellId returns was filed with; null for an id that
// no name leads to.
const char *newLibOf(std::int32_t id);
const char *newCellOf(std::int32_t id);
const char *newViewOf(std::int32_t id);

// Files a registration under a fresh id. All or nothing: false, with the
// registry unchanged, when memory runs out or the ids are used up.
bool registerCell(const char *cellName, const char *newLib, const char *newCell,
                  const char *newView);

}  // namespace norvane

#endif
