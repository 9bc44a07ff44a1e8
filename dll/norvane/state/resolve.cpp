#include "state/resolve.h"

#include "api.h"

namespace norvane {
namespace {

// The callback registered by registerLibCellViewCB; null when none is.
LibCellViewCallback hostResolver = nullptr;

constexpr std::size_t answerSize = 1024;

}  // namespace

void resolveLevels(ParseState &state, std::int32_t n, bool *outOfMemory) {
    if (outOfMemory != nullptr) *outOfMemory = false;
    if (hostResolver == nullptr) return;

    // Cleared once for the whole pass: a buffer the callback leaves unwritten
    // keeps the answer of the previous level.
    char outLib[answerSize] = "";
    char outCell[answerSize] = "";
    char outView[answerSize] = "";
    for (std::int32_t i = 0; i <= n && i <= state.depth; ++i) {
        // Re-read for every call: the callback itself may replace or remove it.
        LibCellViewCallback resolver = hostResolver;
        if (resolver == nullptr) return;
        const char *parentCell = state.cells.items[i == 0 ? 0 : i - 1];
        const char *ident = i == 0 ? nullptr : state.idents.items[i];
        if (resolver(parentCell, ident, outLib, outCell, outView) != 0) return;

        // Never read past the buffers, whatever the callback wrote. When the
        // copies cannot be made the level keeps its names and the pass stops
        // here, as if the callback had failed.
        outLib[answerSize - 1] = outCell[answerSize - 1] = outView[answerSize - 1] = '\0';
        // A binding the cname gave is kept aside first, so that the state can
        // still be printed as its text wrote it.
        if ((state.cellSet.items[i] && !keepTextBinding(state, i)) ||
            !replaceNames(state, i, outLib, outCell, outView)) {
            if (outOfMemory != nullptr) *outOfMemory = true;
            return;
        }
    }
}

}  // namespace norvane

void NORVANE_CALL registerLibCellViewCB(LibCellViewCallback cb) {
    norvane::hostResolver = cb;
}
