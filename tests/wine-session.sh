#!/bin/sh
# Starts (start) or ends (stop) the wine session that the Windows tests share:
# one prefix, made on first use, and one wineserver kept alive between the
# test programs so that each start costs little.
set -eu
: "${WINEPREFIX:?WINEPREFIX must be set}"
case "${1:-}" in
start)
    mkdir -p "$WINEPREFIX"
    wineserver -k 2>/dev/null || true
    wineserver -p >/dev/null 2>&1 </dev/null
    wineboot -i >/dev/null 2>&1 </dev/null
    ;;
stop)
    wineserver -k || true
    ;;
*)
    echo "usage: $0 start|stop" >&2
    exit 2
    ;;
esac
