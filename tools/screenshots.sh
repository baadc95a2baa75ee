#!/usr/bin/env bash
# Screenshots of the control panel under Xvfb: 96 and 144 dpi on a 1920x1080 screen, and
# 96 dpi on a 1366x768 one. Writes build/screenshots/panel-<dpi>-<screen>.png.
set -euo pipefail
cd "$(dirname "$0")/.."
exe=$PWD/build/windows/src/pelarin/LumdraPelarin.exe
[ -f "$exe" ] || { echo "build the Windows preset first"; exit 1; }
out=$PWD/build/screenshots
mkdir -p "$out"

shoot() {  # dpi width height
  local dpi=$1 w=$2 h=$3
  local prefix=$PWD/build/wineprefix-shot-$dpi
  ./tools/wine-prefix-desktop.sh "$prefix"
  WINEPREFIX=$prefix /usr/lib/wine/wine64 reg add 'HKCU\Control Panel\Desktop' /v LogPixels \
    /t REG_DWORD /d "$dpi" /f >/dev/null 2>&1
  WINEPREFIX=$prefix /usr/lib/wine/wineserver -w
  local file=$out/panel-$dpi-${w}x$h.png
  PL_WINEPREFIX=$prefix WINEPREFIX=$prefix xvfb-run -a -s "-screen 0 ${w}x${h}x24" bash -c '
    ./tools/wine-run.sh "$0" --no-elevate &
    sleep 12
    import -window root "$1"
    /usr/lib/wine/wineserver -k
  ' "$exe" "$file"
  echo "$file"
}

shoot 96 1920 1080
shoot 144 1920 1080
shoot 96 1366 768
