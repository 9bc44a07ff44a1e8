// Printing states back as cname text.
#ifndef NORVANE_COMPOSE_PRINT_H
#define NORVANE_COMPOSE_PRINT_H

#include <cstdint>

#include "state/parse_state.h"

namespace norvane {

// When set, dsGetParent prints an instance level whose view is exactly
// "chips" without its binding. Set by dsIgnoreChipsBinding.
extern bool ignoreChipsBinding;

// dsGetParent for a live state and buffer: 0 when written, 1 when not.
int printParent(ParseState &state, std::int32_t levelsUp, char *outBuf);

}  // namespace norvane

#endif
