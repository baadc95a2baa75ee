#!/usr/bin/env bash
# Runs a Windows program under Wine in the project's own headless prefix
# (build/wineprefix unless PL_WINEPREFIX says otherwise), creating it when missing.
# Font entries of tools/wine-fonts.sh are added to the prefix, also to one made before.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
export WINEPREFIX=${PL_WINEPREFIX:-$here/../build/wineprefix}
export WINEARCH=win64 WINEDEBUG=${WINEDEBUG:--all} WINEDLLOVERRIDES=${WINEDLLOVERRIDES:-mscoree,mshtml=}
wine=/usr/lib/wine/wine64

if [ ! -f "$WINEPREFIX/.pl-ready" ]; then
  mkdir -p "$WINEPREFIX"
  "$wine" wineboot -i >/dev/null 2>&1
  # No display here: the null graphics driver still gives hidden windows, RichEdit
  # and timers.
  "$wine" reg add 'HKCU\Software\Wine\Drivers' /v Graphics /d null /f >/dev/null 2>&1
  /usr/lib/wine/wineserver -w
  touch "$WINEPREFIX/.pl-ready"
fi
# Tests look at drawn text too: the same fonts as on a display.
"$here/wine-fonts.sh" "$WINEPREFIX"

exec "$wine" "$@"
