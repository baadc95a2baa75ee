#!/usr/bin/env bash
# Shows the UI kit's widget gallery on a virtual display and saves a screenshot of it.
#   tools/gallery.sh [OUT.png] [--dialog]
# OUT.png defaults to build/gallery.png; --dialog opens the whole-number input over the
# gallery before the picture is taken.
set -euo pipefail
cd "$(dirname "$0")/.."
out=build/gallery.png
extra=()
for a in "$@"; do
  case $a in
    --dialog) extra+=(--dialog) ;;
    *) out=$a ;;
  esac
done

./tools/setup.sh
cmake --preset windows >/dev/null
cmake --build --preset windows --target deck_gallery
exe=$PWD/build/windows/tests/deck_gallery.exe
prefix=$PWD/build/wineprefix-desktop
./tools/wine-prefix-desktop.sh "$prefix"
mkdir -p "$(dirname "$out")"
out=$(cd "$(dirname "$out")" && pwd)/$(basename "$out")

export WINEPREFIX=$prefix WINEARCH=win64 WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
size=1100x1000
win_exe=$(/usr/lib/wine/wine64 winepath -w "$exe" 2>/dev/null)
# Wine draws the title bars itself on its own desktop window; bare Xvfb has no window
# manager. Wine ends before the X server does.
xvfb-run -a -s "-screen 0 ${size}x24" bash -c '
  size=$1 exe=$2 out=$3
  shift 3
  /usr/lib/wine/wine64 explorer /desktop=gallery,$size "$exe" --seconds 20 "$@" &
  for _ in $(seq 1 120); do
    xdotool search --name "Wine desktop" >/dev/null 2>&1 && break
    sleep 0.5
  done
  sleep 8  # the program starts and paints
  import -window root "$out"
  /usr/lib/wine/wineserver -k || true
  wait || true
' _ "$size" "$win_exe" "$out" "${extra[@]}"
echo "$out"
