// Host resolution: the process-wide host callback and the pass that asks it
// for the bindings of levels 0 to n.
#ifndef NORVANE_STATE_RESOLVE_H
#define NORVANE_STATE_RESOLVE_H

#include <cstdint>

#include "api.h"
#include "state/parse_state.h"

namespace norvane {

// For a state that resolves through the host (its callers check the flag,
// which spares the other states a call): when a callback is registered,
// asks the host for the binding of levels 0 to n (n <= depth), top down,
// and stores copies of its answers over the names the levels held. When the
// callback fails at some level, that level keeps its names, as do the
// levels below it, while the levels above keep their answers. Running out
// of memory for the copies of a level's answers stops the pass in the same
// way and sets *outOfMemory (when given), so that a printer can fail rather
// than print names the host did not give.
void resolveLevels(ParseState &state, std::int32_t n, bool *outOfMemory = nullptr);

}  // namespace norvane

#endif
