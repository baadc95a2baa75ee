#!/usr/bin/env bash
# Makes a Wine prefix for showing windows on a real (or virtual) display: no null graphics
# driver, and the fonts of tools/wine-fonts.sh.
# Usage: tools/wine-prefix-desktop.sh PREFIX_DIR
# Does nothing when the prefix is ready, but for font entries added since. The marker
# PREFIX_DIR/.pl-ready, written last, also tells tools/wine-run.sh to leave the prefix as it
# is.
set -euo pipefail
[ $# -eq 1 ] || { echo "usage: $0 PREFIX_DIR" >&2; exit 2; }
prefix=$(mkdir -p "$1" && cd "$1" && pwd)

export WINEPREFIX=$prefix WINEARCH=win64 WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
wine=/usr/lib/wine/wine64
if [ ! -f "$prefix/.pl-ready" ]; then
  "$wine" wineboot -i >/dev/null 2>&1
fi
"$(dirname "$0")/wine-fonts.sh" "$prefix"
/usr/lib/wine/wineserver -w # the registry reaches the disk, for copies of the prefix
touch "$prefix/.pl-ready"
