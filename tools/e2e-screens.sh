#!/usr/bin/env bash
# The control panel on the screens of common laptops, under Xvfb with real windows and
# pointer: 144 dpi on 1366x900, and 96 dpi on 1366x768 after two presses of A+. On each,
# the status sentence, every status row and the action buttons show whole without
# scrolling; every button keeps its full size; and every label and button shows whole
# either at the top or once the wheel has scrolled the body to its end.
# Screenshots go to build/e2e-screens/. Needs the Windows build. Exits non-zero with a
# message naming the screen and the control.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
exe=$root/build/windows/src/pelarin/LumdraPelarin.exe
probe_exe=$root/build/windows/tests/ui_probe.exe
art=$root/build/e2e-screens
wine=/usr/lib/wine/wine64
wineserver=/usr/lib/wine/wineserver
MAIN="Lumdra-上網時間管理(便攜版)"

if [ "${1:-}" != --case ]; then
  for f in "$exe" "$probe_exe"; do
    [ -f "$f" ] || { echo "e2e-screens: $f is missing; build the windows preset first" >&2; exit 1; }
  done
  rm -rf "$art"
  mkdir -p "$art"
  base=$root/build/wineprefix-panel-base
  ./tools/wine-prefix-desktop.sh "$base"
  for c in "144 1366 900 0" "96 1366 768 2"; do
    read -r dpi w h presses <<<"$c"
    prefix=$root/build/wineprefix-screens-$dpi
    rm -rf "$prefix"
    cp -a "$base" "$prefix"
    ./tools/wine-prefix-sim.sh "$prefix" >/dev/null
    WINEPREFIX=$prefix "$wine" reg add 'HKCU\Control Panel\Desktop' /v LogPixels /t REG_DWORD \
      /d "$dpi" /f >/dev/null 2>&1
    WINEPREFIX=$prefix "$wineserver" -w
    echo "== e2e-screens: $dpi dpi on ${w}x$h, A+ pressed $presses times"
    xvfb-run -a -s "-screen 0 ${w}x${h}x24" "$0" --case "$prefix" "$dpi" "$w" "$h" "$presses"
  done
  echo "== e2e-screens: passed; screenshots in $art"
  exit 0
fi

prefix=$2 dpi=$3 sw=$4 sh=$5 presses=$6
name=${dpi}dpi-${sw}x$sh
export WINEPREFIX=$prefix WINEARCH=win64 WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
trap '"$wineserver" -k 2>/dev/null || true' EXIT
"$wineserver" -p

fail() {
  echo "e2e-screens FAILED on $name: $*" >&2
  import -window root "$art/$name-FAILED.png" 2>/dev/null && echo "screen: $art/$name-FAILED.png" >&2
  exit 1
}
probe() { "$wine" "$probe_exe" tree "$MAIN" 2>/dev/null | tr -d '\r'; }
# poll SECONDS COMMAND...: runs COMMAND every 0.2 s until it succeeds.
poll() {
  local deadline=$(($(date +%s) + $1))
  shift
  until "$@" >/dev/null 2>&1; do
    (($(date +%s) < deadline)) || return 1
    sleep 0.2
  done
}
has() { probe | awk -F'\t' -v want="$1" 'index($7, "v") && $8 == want { found = 1 } END { exit !found }'; }
# centre X Y of the visible button with that text
centre() { probe | awk -F'\t' -v want="$1" '$1 == "DeckButton" && index($7, "v") && $8 == want {
  print $3 + int($5 / 2), $4 + int($6 / 2); exit }'; }
# The probe's lines once the layout has settled: the same twice in a row.
settled() {
  local a b
  a=$(probe)
  for _ in $(seq 20); do
    sleep 0.3
    b=$(probe)
    [ "$a" = "$b" ] && { printf '%s\n' "$a"; return 0; }
    a=$b
  done
  fail "the window keeps changing"
}

"$wine" "$exe" >"$art/$name-output.txt" 2>&1 &
disown  # ended with the wineserver at the exit
poll 40 has "管控環境" || fail "the main window shows no status (管控環境 row) within 40 s"
for ((i = 0; i < presses; i++)); do
  before=$(settled)
  at=$(centre "A+") || true
  [ -n "$at" ] || fail "no A+ button to press"
  # shellcheck disable=SC2086
  xdotool mousemove $at click 1
  poll 10 eval '[ "$(probe)" != "$before" ]' || fail "A+ press $((i + 1)) changed nothing"
done
top=$(settled)
import -window root "$art/$name-top.png"

# Scroll to the end with the wheel over the body's middle.
read -r x y < <(printf '%s\n' "$top" | awk -F'\t' '$1 == "DeckScrollView" {
  print $3 + int($5 / 2), $4 + int($6 / 3); exit }')
[ -n "${x:-}" ] || fail "no scroll view in the main window"
xdotool mousemove "$x" "$y"
xdotool click --repeat 40 5
bottom=$(settled)
import -window root "$art/$name-end.png"

TOP=$top END=$bottom python3 - "$dpi" "$sw" "$sh" "$presses" "$name" <<'PY' || exit 1
import os, sys
dpi, sw, sh, presses, name = int(sys.argv[1]), int(sys.argv[2]), int(sys.argv[3]), int(sys.argv[4]), sys.argv[5]
top, bottom = os.environ["TOP"], os.environ["END"]

def parse(text):
    rows = []
    for line in text.splitlines():
        f = line.split("\t")
        if len(f) >= 8:
            rows.append({"cls": f[0], "x": int(f[2]), "y": int(f[3]), "w": int(f[4]),
                         "h": int(f[5]), "flags": f[6], "text": f[7]})
    return rows

def fail(msg):
    print(f"e2e-screens FAILED on {name}: {msg}", file=sys.stderr)
    sys.exit(1)

# The scale the panel chose: the screen's factor, the fit to the screen's height, the presses.
base = min(max(dpi / 96, 1.0), 2.0)
avail = sh - 120
zoom = 1.0
if round(940 * base) > avail:
    zoom = min(max(round(avail / round(940 * base), 2), 0.8), 1.6)
zoom = min(round(zoom + 0.1 * presses, 2), 1.6)
scale = base * zoom
px = lambda n: round(n * scale)
design = {"啟用上網時間管理": (178, 40), "暫停管理": (178, 40), "立即斷網": (178, 40),
          "暫時開放上網": (178, 40), "恢復照時段": (178, 40), "儲存時段": (210, 36),
          "平日都跟星期一一樣": (210, 36), "星期日跟星期六一樣": (210, 36),
          "設定管理密碼": (238, 36), "看斷網紀錄": (238, 36), "完全移除": (238, 36),
          "A-": (40, 30), "A+": (40, 30)}

def visible_area(rows):
    win = rows[0]
    view = next((r for r in rows if r["cls"] == "DeckScrollView"), None)
    if view is None:
        fail("no scroll view")
    x1, y1, x2, y2 = view["x"], view["y"], view["x"] + view["w"], view["y"] + view["h"]
    # The view's own bars lie along its right and bottom edges (the output box has one too).
    for r in rows:
        if r["cls"] == "DeckVScrollBar" and "v" in r["flags"] and r["x"] + r["w"] == x2:
            x2 = r["x"]
        if r["cls"] == "DeckHScrollBar" and "v" in r["flags"] and r["y"] + r["h"] == y2:
            y2 = r["y"]
    return (max(x1, win["x"], 0), max(y1, win["y"], 0), min(x2, win["x"] + win["w"], sw),
            min(y2, win["y"] + win["h"], sh))

def whole(r, area):
    x1, y1, x2, y2 = area
    return r["w"] > 0 and r["h"] > 0 and r["x"] >= x1 and r["y"] >= y1 and \
        r["x"] + r["w"] <= x2 and r["y"] + r["h"] <= y2

def in_window(r, rows):
    w = rows[0]
    return r["x"] >= max(w["x"], 0) and r["y"] >= max(w["y"], 0) and \
        r["x"] + r["w"] <= min(w["x"] + w["w"], sw) and r["y"] + r["h"] <= min(w["y"] + w["h"], sh)

t, b = parse(top), parse(bottom)
win = t[0]
if win["x"] < 0 or win["y"] < 0 or win["x"] + win["w"] > sw or win["y"] + win["h"] > sh:
    fail(f"the window {win['w']}x{win['h']} at {win['x']},{win['y']} leaves the screen")
area_t, area_b = visible_area(t), visible_area(b)
shown = lambda rows: [r for r in rows[1:] if "v" in r["flags"] and r["cls"] in ("DeckLabel", "DeckButton")]
actions_y = min((r["y"] for r in shown(t) if r["text"] in ("啟用上網時間管理", "暫停管理", "修好背景守護")),
                default=None)
if actions_y is None:
    fail("no main action button")
checked = 0
for r in shown(t):
    key = (r["cls"], r["text"])
    footer = r["text"] in ("A-", "A+") or r["text"].startswith(("🛡", "⚠️"))
    if r["cls"] == "DeckButton" and r["text"] in design:
        want = tuple(px(n) for n in design[r["text"]])
        if (r["w"], r["h"]) != want:
            fail(f"button {r['text']} is {r['w']}x{r['h']}, not its full {want[0]}x{want[1]}")
    if footer:
        if not in_window(r, t):
            fail(f"{r['text']} in the footer is not whole in the window")
        continue
    before_actions = r["y"] <= actions_y
    if before_actions and not whole(r, area_t):
        fail(f"{r['cls']} \"{r['text']}\" at {r['x']},{r['y']} {r['w']}x{r['h']} does not show whole without scrolling in {area_t}")
    at_end = next((s for s in shown(b) if (s["cls"], s["text"]) == key), None)
    if not whole(r, area_t) and not (at_end and whole(at_end, area_b)):
        fail(f"{r['cls']} \"{r['text']}\" shows whole neither at the top nor at the end")
    checked += 1
print(f"   scale {scale:.2f}: window {win['w']}x{win['h']}, {checked} labels and buttons seen whole")
PY
