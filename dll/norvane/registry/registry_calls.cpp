// The exported calls of the cell registry. Kept apart from the registry
// itself, which the parse uses, so that a program linking the library's
// objects for the parse alone defines none of the exported names.
#include <cstring>

#include "api.h"
#include "registry/cell_registry.h"

using namespace norvane;

void NORVANE_CALL dsRegisterCell(const char *cellName, const char *newLib, const char *newCell,
                                 const char *newView) {
    if (cellName == nullptr || newLib == nullptr || newCell == nullptr || newView == nullptr) return;
    registerCell(cellName, newLib, newCell, newView);
}

int NORVANE_CALL dsGetNewCellName(const char *cellName, char *newCellName) {
    if (cellName == nullptr) return 0;
    std::int32_t id = findCellId(cellName, std::strlen(cellName));
    // Looked up before anything is written, so both arguments may be one
    // buffer; memmove keeps that case (a copy onto itself) well defined.
    const char *answer = id == 0 ? cellName : newCellOf(id);
    if (newCellName != nullptr) std::memmove(newCellName, answer, std::strlen(answer) + 1);
    return id == 0 ? 0 : 1;
}
