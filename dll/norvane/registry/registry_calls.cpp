// The exported calls of the cell registry.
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

ptrdiff_t NORVANE_CALL nvGetNewCellName(const char *cellName, char *buf, size_t size) {
    if (cellName == nullptr || (buf == nullptr && size != 0)) return -1;
    std::int32_t id = findCellId(cellName, std::strlen(cellName));
    if (id == 0) return -1;
    const char *newCell = newCellOf(id);
    std::size_t length = std::strlen(newCell);
    if (size != 0) {
        // memmove: buf may hold cellName itself.
        std::size_t copied = length < size ? length : size - 1;
        std::memmove(buf, newCell, copied);
        buf[copied] = '\0';
    }
    return static_cast<ptrdiff_t>(length);
}
