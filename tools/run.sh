#!/usr/bin/env bash
# Builds LumdraPelarin.exe and opens the control panel under Wine, in a prefix whose
# firewall and task scheduler tools are simulated (their state: build/wineprefix-demo/
# drive_c/sim). On a display it opens a window; without one it runs on a virtual display
# and saves a screenshot. Extra arguments go to the program.
set -euo pipefail
cd "$(dirname "$0")/.."
./tools/setup.sh
cmake --preset windows >/dev/null
cmake --build --preset windows -j "$(nproc)"
exe=$PWD/build/windows/src/pelarin/LumdraPelarin.exe

export PL_WINEPREFIX=$PWD/build/wineprefix-demo
./tools/wine-prefix-desktop.sh "$PL_WINEPREFIX"
./tools/wine-prefix-sim.sh "$PL_WINEPREFIX"
export WINEPREFIX=$PL_WINEPREFIX

if [ -n "${DISPLAY:-}" ]; then
  exec ./tools/wine-run.sh "$exe" "$@"
fi

shot=$PWD/build/screenshots/panel.png
mkdir -p "$(dirname "$shot")"
echo "No display here: the control panel runs on a virtual 1366x900 display instead."
xvfb-run -a -s "-screen 0 1366x900x24" bash -c '
  ./tools/wine-run.sh "$0" "${@:2}" &
  sleep 12
  import -window root "$1"
  /usr/lib/wine/wineserver -k
' "$exe" "$shot" "$@"
echo "Screenshot of the control panel: $shot"
