#include "registry/cell_registry.h"

#include <cstdlib>
#include <cstring>
#include <new>

namespace norvane {

RenameMode renameMode;
CellRegistry cellRegistry;

namespace {

std::uint32_t hashName(const char *name, std::size_t length) {
    return hashOfName(name, length);
}

// Whether the `length` bytes at a and b are the same, eight at a time: the
// names compared are mostly shorter than a call to memcmp is worth.
bool sameBytes(const char *a, const char *b, std::size_t length) {
    std::size_t at = 0;
    for (; at + 8 <= length; at += 8) {
        std::uint64_t x, y;
        std::memcpy(&x, a + at, 8);
        std::memcpy(&y, b + at, 8);
        if (x != y) return false;
    }
    for (; at < length; ++at) {
        if (a[at] != b[at]) return false;
    }
    return true;
}

// The slot that holds the name, or the empty slot where it would go. The
// table is never full, so the probe ends.
NameSlot &probe(NameSlot *slots, std::uint32_t slotCount, const char *name, std::size_t length,
                std::uint32_t hash) {
    std::uint32_t mask = slotCount - 1;
    for (std::uint32_t i = hash & mask;; i = (i + 1) & mask) {
        NameSlot &slot = slots[i];
        if (slot.id == 0) return slot;
        if (slot.hash == hash && slot.rename->nameLength == length && sameBytes(nameOf(*slot.rename), name, length))
            return slot;
    }
}

std::uint32_t hashId(std::int32_t id) {
    return static_cast<std::uint32_t>(id);
}

// Files the slot's id in the id table. The table keeps an empty entry, so
// the probe ends.
void fileId(CellRegistry &registry, std::uint32_t slotIndex) {
    std::uint32_t mask = registry.slotCount - 1;
    std::uint32_t i = hashId(registry.slots[slotIndex].id) & mask;
    while (registry.slotOfId[i] != 0) i = (i + 1) & mask;
    registry.slotOfId[i] = slotIndex + 1;
}

// Refiles the id of every slot, leaving out the stale entries.
void refileIds(CellRegistry &registry) {
    std::memset(registry.slotOfId, 0, sizeof(std::uint32_t) * registry.slotCount);
    for (std::uint32_t i = 0; i < registry.slotCount; ++i) {
        if (registry.slots[i].id != 0) fileId(registry, i);
    }
    registry.staleIds = 0;
}

// Keeps the name table at most half full, so that one more name always
// fits, and the id table as large.
bool roomForOneMoreName(CellRegistry &registry) {
    if ((registry.nameCount + 1) * 2 <= registry.slotCount) return true;
    if (registry.slotCount >= 0x40000000u) return false;
    std::uint32_t slotCount = registry.slotCount == 0 ? 64 : registry.slotCount * 2;
    auto *slots = static_cast<NameSlot *>(std::calloc(slotCount, sizeof(NameSlot)));
    auto *slotOfId = static_cast<std::uint32_t *>(std::calloc(slotCount, sizeof(std::uint32_t)));
    if (slots == nullptr || slotOfId == nullptr) {
        std::free(slots);
        std::free(slotOfId);
        return false;
    }
    std::uint32_t oldCount = registry.slotCount;
    NameSlot *oldSlots = registry.slots;
    std::free(registry.slotOfId);
    registry.slots = slots;
    registry.slotOfId = slotOfId;
    registry.slotCount = slotCount;
    // Each name moves to its new slot and files its id there: the stale
    // entries stay behind.
    for (std::uint32_t i = 0; i < oldCount; ++i) {
        const NameSlot &old = oldSlots[i];
        if (old.id == 0) continue;
        NameSlot &moved = probe(slots, slotCount, nameOf(*old.rename), old.rename->nameLength, old.hash);
        moved = old;
        fileId(registry, static_cast<std::uint32_t>(&moved - slots));
    }
    std::free(oldSlots);
    registry.staleIds = 0;
    return true;
}

// A registration's record with copies of its four texts; null when memory
// runs out.
CellRename *copyRegistration(const char *cellName, const char *newLib, const char *newCell,
                             const char *newView) {
    const char *const texts[] = {cellName, newLib, newCell, newView};
    std::size_t sizes[4];
    std::size_t total = sizeof(CellRename);
    for (int i = 0; i < 4; ++i) {
        sizes[i] = std::strlen(texts[i]) + 1;
        // The texts may be one long text given more than once.
        if (sizes[i] > SIZE_MAX - total) return nullptr;
        total += sizes[i];
        // The record keeps the new names' lengths in 32 bits.
        if (i > 0 && sizes[i] - 1 != static_cast<std::uint32_t>(sizes[i] - 1)) return nullptr;
    }
    void *block = std::malloc(total);
    if (block == nullptr) return nullptr;
    const char *copies[4];
    char *at = reinterpret_cast<char *>(static_cast<CellRename *>(block) + 1);
    for (int i = 0; i < 4; ++i) {
        std::memcpy(at, texts[i], sizes[i]);
        copies[i] = at;
        at += sizes[i];
    }
    return new (block) CellRename{sizes[0] - 1,
                                  copies[1],
                                  copies[2],
                                  copies[3],
                                  static_cast<std::uint32_t>(sizes[1] - 1),
                                  static_cast<std::uint32_t>(sizes[2] - 1),
                                  static_cast<std::uint32_t>(sizes[3] - 1),
                                  hashName(copies[2], sizes[2] - 1),
                                  nullptr,
                                  0};
}

const CellRename *renameOf(std::int32_t id) {
    const CellRegistry &registry = cellRegistry;
    if (id <= 0 || registry.slotCount == 0) return nullptr;
    std::uint32_t mask = registry.slotCount - 1;
    for (std::uint32_t i = hashId(id) & mask; registry.slotOfId[i] != 0; i = (i + 1) & mask) {
        const NameSlot &slot = registry.slots[registry.slotOfId[i] - 1];
        if (slot.id == id) return slot.rename;
    }
    return nullptr;
}

}  // namespace

CellRegistry::~CellRegistry() {
    for (std::uint32_t i = 0; i < slotCount; ++i) std::free(slots[i].rename);
    std::free(slots);
    std::free(slotOfId);
}

std::int32_t findCellId(const char *name, std::size_t length) {
    if (cellRegistry.nameCount == 0) return 0;
    return probe(cellRegistry.slots, cellRegistry.slotCount, name, length, hashName(name, length)).id;
}

const CellRename *findRename(const char *name, std::size_t length) {
    return findRename(name, length, hashName(name, length));
}

const CellRename *findRename(const char *name, std::size_t length, std::uint32_t hash) {
    if (cellRegistry.nameCount == 0) return nullptr;
    const NameSlot &slot = probe(cellRegistry.slots, cellRegistry.slotCount, name, length, hash);
    return slot.id == 0 ? nullptr : slot.rename;
}

const CellRename *findRenameOfNewCell(const CellRename &rename) {
    // Ids start at 1: a record that was never asked holds 0.
    if (rename.newCellRenameAsOf == cellRegistry.lastCellId) return rename.newCellRename;
    const char *newCell = rename.newCell;
    const CellRename *found = &rename;
    // Registered as itself: newCell is the name the record is filed under.
    if (rename.newCellLength != rename.nameLength || !sameBytes(newCell, nameOf(rename), rename.nameLength)) {
        const NameSlot &slot =
            probe(cellRegistry.slots, cellRegistry.slotCount, newCell, rename.newCellLength, rename.newCellHash);
        found = slot.id == 0 ? nullptr : slot.rename;
    }
    rename.newCellRename = found;
    rename.newCellRenameAsOf = cellRegistry.lastCellId;
    return found;
}

const char *newLibOf(std::int32_t id) {
    const CellRename *rename = renameOf(id);
    return rename ? rename->newLib : nullptr;
}

const char *newCellOf(std::int32_t id) {
    const CellRename *rename = renameOf(id);
    return rename ? rename->newCell : nullptr;
}

const char *newViewOf(std::int32_t id) {
    const CellRename *rename = renameOf(id);
    return rename ? rename->newView : nullptr;
}

bool registerCell(const char *cellName, const char *newLib, const char *newCell, const char *newView) {
    CellRegistry &registry = cellRegistry;
    if (registry.lastCellId == INT32_MAX) return false;

    // Everything that can fail comes first; the registry changes only after.
    CellRename *rename = copyRegistration(cellName, newLib, newCell, newView);
    if (rename == nullptr) return false;
    if (!roomForOneMoreName(registry)) {
        std::free(rename);
        return false;
    }
    std::uint32_t hash = hashName(cellName, rename->nameLength);
    NameSlot &slot = probe(registry.slots, registry.slotCount, cellName, rename->nameLength, hash);
    if (slot.id == 0) {
        slot.hash = hash;
        ++registry.nameCount;
    } else {
        // Nothing leads to the earlier registration any more: every caller
        // copies what it reads here at once.
        std::free(slot.rename);
        ++registry.staleIds;
    }
    slot.rename = rename;
    slot.id = ++registry.lastCellId;
    // Names fill at most half of the id table and stale entries less than a
    // quarter, so the table always keeps an empty entry.
    if (registry.staleIds >= registry.slotCount / 4)
        refileIds(registry);
    else
        fileId(registry, static_cast<std::uint32_t>(&slot - registry.slots));
    return true;
}

}  // namespace norvane
