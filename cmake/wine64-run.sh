#!/bin/sh
# wine-run.sh with Debian's 64-bit loader, which Debian keeps out of PATH
# (`wine` would also start it, through the 32-bit loader).
if [ -z "${NORVANE_WINE:-}" ]; then
    if [ -x /usr/lib/wine/wine64 ]; then NORVANE_WINE=/usr/lib/wine/wine64; else NORVANE_WINE=wine; fi
fi
export NORVANE_WINE
exec "$(dirname "$0")/wine-run.sh" "$@"
