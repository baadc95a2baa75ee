#!/usr/bin/env bash
# Makes a Wine prefix for showing windows on a real (or virtual) display: no null graphics
# driver, and the font substitutes that let Chinese text and the symbols ✔ ✘ ⚠ show.
# Usage: tools/wine-prefix-desktop.sh PREFIX_DIR
# Does nothing when the prefix is ready. The marker PREFIX_DIR/.pl-ready, written last,
# also tells tools/wine-run.sh to leave the prefix as it is.
set -euo pipefail
[ $# -eq 1 ] || { echo "usage: $0 PREFIX_DIR" >&2; exit 2; }
prefix=$(mkdir -p "$1" && cd "$1" && pwd)
[ -f "$prefix/.pl-ready" ] && exit 0

export WINEPREFIX=$prefix WINEARCH=win64 WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
wine=/usr/lib/wine/wine64
"$wine" wineboot -i >/dev/null 2>&1


nt='HKLM\Software\Microsoft\Windows NT\CurrentVersion'
substitute() { "$wine" reg add "$nt\FontSubstitutes" /v "$1" /t REG_SZ /d "$2" /f >/dev/null; }
# A face's fallbacks for the characters it lacks, as "file,face" entries.
link() {
  local face=$1 data
  shift
  data=$(printf '%s\\0' "$@")
  "$wine" reg add "$nt\FontLink\SystemLink" /v "$face" /t REG_MULTI_SZ /d "${data%\\0}" /f >/dev/null
}

substitute "Microsoft JhengHei UI" "Noto Sans CJK TC"
substitute "Microsoft JhengHei" "Noto Sans CJK TC"
substitute "Consolas" "DejaVu Sans Mono"
substitute "Segoe UI" "DejaVu Sans"
substitute "Segoe UI Symbol" "Symbola"
substitute "Segoe UI Emoji" "Symbola"

cjk="NotoSansCJK-Regular.ttc,Noto Sans CJK TC"
sans="DejaVuSans.ttf,DejaVu Sans"
symbols="Symbola_hint.ttf,Symbola"
# Both the faces asked for and the ones that stand in for them.
for face in "Microsoft JhengHei UI" "Microsoft JhengHei" "Noto Sans CJK TC"; do
  link "$face" "$sans" "$symbols"
done
for face in "Consolas" "DejaVu Sans Mono" "Segoe UI" "DejaVu Sans" "Tahoma"; do
  link "$face" "$cjk" "$symbols"
done
# Wine looks bold faces up by their full names.
for face in "Microsoft JhengHei UI Bold" "Microsoft JhengHei Bold" "Noto Sans CJK TC Bold"; do
  link "$face" "DejaVuSans-Bold.ttf,DejaVu Sans Bold" "$sans" "$symbols"
done
/usr/lib/wine/wineserver -w
touch "$prefix/.pl-ready"
