// The state path of the renaming rewrite, as a library of its own for the
// benchmarks: they time dsGetUpdatedCPath, which takes the rewrite pass,
// against it. Built from the library's objects, with a registry of its own
// (the library's internals stay local to each shared object), and exporting
// only the two calls below.
#include "compose/rewrite.h"
#include "registry/cell_registry.h"

#define NORVANE_REFERENCE_CALL extern "C" __attribute__((visibility("default")))

// dsRegisterCell, into this library's registry.
NORVANE_REFERENCE_CALL void nvrefRegisterCell(const char *cellName, const char *newLib, const char *newCell,
                                              const char *newView) {
    if (cellName == nullptr || newLib == nullptr || newCell == nullptr || newView == nullptr) return;
    norvane::registerCell(cellName, newLib, newCell, newView);
}

// dsGetUpdatedCPath as it was before the pass: parse in rename mode, print,
// release.
NORVANE_REFERENCE_CALL int nvrefGetUpdatedCPath(const char *cname, char *outBuf) {
    if (outBuf == nullptr) return 0;
    if (cname == nullptr) return 1;
    return norvane::updatedPathThroughState(cname, outBuf);
}
