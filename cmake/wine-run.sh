#!/bin/sh
# The emulator of the Windows legs: runs a Windows program under wine, and
# once more when wine itself could not start it (status 127, which a loaded
# machine sometimes gives). Any other status, a test's failure included, is
# the program's and is passed on as it is.
#   wine-run.sh PROGRAM.exe ARGUMENTS...
# NORVANE_WINE names the wine to start (default: wine; the 64-bit leg sets
# its 64-bit loader).
wine=${NORVANE_WINE:-wine}
"$wine" "$@"
status=$?
[ "$status" -eq 127 ] || exit "$status"
sleep 1
exec "$wine" "$@"
