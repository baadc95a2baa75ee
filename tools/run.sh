#!/usr/bin/env bash
# Builds LumdraPelarin.exe and opens the control panel under Wine, on the current
# display or, without one, on a virtual one. Extra arguments go to the program.
set -euo pipefail
cd "$(dirname "$0")/.."
./tools/setup.sh
cmake --preset windows >/dev/null
cmake --build --preset windows -j "$(nproc)"
exe=build/windows/src/pelarin/LumdraPelarin.exe
export PL_WINEPREFIX=$PWD/build/wineprefix-desktop
./tools/wine-prefix-desktop.sh "$PL_WINEPREFIX"
if [ -n "${DISPLAY:-}" ]; then
  ./tools/wine-run.sh "$exe" "$@"
else
  xvfb-run -a sh -c './tools/wine-run.sh "$0" "$@"; rc=$?; WINEPREFIX=$PL_WINEPREFIX /usr/lib/wine/wineserver -k; exit $rc' "$exe" "$@"
fi
