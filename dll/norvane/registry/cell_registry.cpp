#include "registry/cell_registry.h"

#include <cstdlib>
#include <cstring>

#include "runtime.h"

namespace norvane {

bool applyCellRenames = false;
CellRegistry cellRegistry;

namespace {

std::uint32_t hashName(const char *name, std::size_t length) {
    std::uint32_t hash = 2166136261u;  // FNV-1a
    for (std::size_t i = 0; i < length; ++i) {
        hash ^= static_cast<unsigned char>(name[i]);
        hash *= 16777619u;
    }
    return hash;
}

// The slot that holds the name, or the empty slot where it would go. The
// table is never full, so the probe ends.
NameSlot &probe(NameSlot *slots, std::uint32_t slotCount, const char *name, std::size_t length,
                std::uint32_t hash) {
    std::uint32_t mask = slotCount - 1;
    for (std::uint32_t i = hash & mask;; i = (i + 1) & mask) {
        NameSlot &slot = slots[i];
        if (slot.id == 0) return slot;
        if (slot.hash == hash && slot.length == length && std::memcmp(slot.name, name, length) == 0)
            return slot;
    }
}

// Keeps the table at most half full, so that one more name always fits.
bool roomForOneMoreName(CellRegistry &registry) {
    if ((registry.nameCount + 1) * 2 <= registry.slotCount) return true;
    if (registry.slotCount >= 0x40000000u) return false;
    std::uint32_t slotCount = registry.slotCount == 0 ? 64 : registry.slotCount * 2;
    auto *slots = static_cast<NameSlot *>(std::calloc(slotCount, sizeof(NameSlot)));
    if (slots == nullptr) return false;
    for (std::uint32_t i = 0; i < registry.slotCount; ++i) {
        const NameSlot &old = registry.slots[i];
        if (old.id != 0) probe(slots, slotCount, old.name, old.length, old.hash) = old;
    }
    std::free(registry.slots);
    registry.slots = slots;
    registry.slotCount = slotCount;
    return true;
}

bool roomForOneMoreId(CellRegistry &registry) {
    if (registry.lastCellId < registry.renameCapacity) return true;
    if (registry.renameCapacity == INT32_MAX) return false;
    std::int32_t capacity = registry.renameCapacity == 0 ? 64
                            : registry.renameCapacity > INT32_MAX / 2 ? INT32_MAX
                                                                      : registry.renameCapacity * 2;
    void *grown = std::realloc(registry.renames, sizeof(CellRename) * static_cast<std::size_t>(capacity));
    if (grown == nullptr) return false;
    registry.renames = static_cast<CellRename *>(grown);
    registry.renameCapacity = capacity;
    return true;
}

void releaseRename(CellRename &rename) {
    std::free(rename.newLib);
    std::free(rename.newCell);
    std::free(rename.newView);
}

const CellRename *renameOf(std::int32_t id) {
    if (id <= 0 || id > cellRegistry.lastCellId) return nullptr;
    return &cellRegistry.renames[id - 1];
}

}  // namespace

CellRegistry::~CellRegistry() {
    for (std::uint32_t i = 0; i < slotCount; ++i) std::free(slots[i].name);
    for (std::int32_t id = 0; id < lastCellId; ++id) releaseRename(renames[id]);
    std::free(slots);
    std::free(renames);
}

std::int32_t findCellId(const char *name, std::size_t length) {
    if (cellRegistry.nameCount == 0) return 0;
    return probe(cellRegistry.slots, cellRegistry.slotCount, name, length, hashName(name, length)).id;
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
    CellRename rename{_strdup(newLib), _strdup(newCell), _strdup(newView)};
    if (rename.newLib == nullptr || rename.newCell == nullptr || rename.newView == nullptr ||
        !roomForOneMoreId(registry) || !roomForOneMoreName(registry)) {
        releaseRename(rename);
        return false;
    }
    std::size_t length = std::strlen(cellName);
    std::uint32_t hash = hashName(cellName, length);
    NameSlot &slot = probe(registry.slots, registry.slotCount, cellName, length, hash);
    if (slot.id == 0) {
        char *name = copyName(cellName, length);
        if (name == nullptr) {
            releaseRename(rename);
            return false;
        }
        slot.name = name;
        slot.length = length;
        slot.hash = hash;
        ++registry.nameCount;
    }
    registry.renames[registry.lastCellId] = rename;
    slot.id = ++registry.lastCellId;
    return true;
}

}  // namespace norvane
