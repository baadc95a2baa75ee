#!/usr/bin/env bash
# Gives a Wine prefix the faces the program asks for: Chinese text, the symbols ✔ ✘ ⚠ and
# the emoji 🔴 🟢 🛡️ ⚠️ come out as glyphs, not boxes. The fonts are the system's
# (tools/setup.sh installs them); the prefix gets substitutes and fallbacks for them.
# Usage: tools/wine-fonts.sh PREFIX_DIR (the prefix exists). Does nothing when done before.
set -euo pipefail
[ $# -eq 1 ] || { echo "usage: $0 PREFIX_DIR" >&2; exit 2; }
prefix=$(cd "$1" && pwd)
marker=$prefix/.pl-fonts-2 # a new number when the entries below change
[ -f "$marker" ] && exit 0

export WINEPREFIX=$prefix WINEARCH=win64 WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
wine=/usr/lib/wine/wine64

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
# Wine draws no colour font; Noto Emoji has every emoji in outline, the newer ones too
# (Symbola stops at Unicode 9, before 🟢).
substitute "Segoe UI Emoji" "Noto Emoji"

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
touch "$marker"
