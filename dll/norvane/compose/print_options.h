// What every printer of cnames shares, states or text alike: the chips
// switch and the negative results of the sized calls.
#ifndef NORVANE_COMPOSE_PRINT_OPTIONS_H
#define NORVANE_COMPOSE_PRINT_OPTIONS_H

#include <cstddef>

namespace norvane {

// Whether the chips switch hides the binding of instance levels whose view
// is exactly "chips". Set by dsIgnoreChipsBinding.
extern bool ignoreChipsBinding;

// The results of the sized calls: a length, or one of these.
constexpr std::ptrdiff_t noText = -1;
constexpr std::ptrdiff_t noMemory = -2;

}  // namespace norvane

#endif
