#!/usr/bin/env bash
# End to end under Wine: two background guards (LumdraPelarin.exe --enforce) at once.
# The second ends at once with exit code 0 and writes nothing; once the first is gone,
# a new one runs again. Needs the Windows build; uses build/wineprefix (or PL_WINEPREFIX).
set -euo pipefail
cd "$(dirname "$0")/.."
exe=$PWD/build/windows/src/pelarin/LumdraPelarin.exe
[ -f "$exe" ] || { echo "e2e-guard: build the windows preset first" >&2; exit 1; }
export PL_WINEPREFIX=${PL_WINEPREFIX:-$PWD/build/wineprefix}

work=$(mktemp -d "$PWD/build/e2e-guard.XXXXXX")
data=$work/LumdraPelarin
mkdir -p "$data"  # the guard never creates its data folder
guards=()         # Windows process ids of the guards started here

cleanup() {
  for pid in "${guards[@]}"; do
    tools/wine-run.sh taskkill /F /PID "$pid" </dev/null >/dev/null 2>&1 || true
  done
  rm -rf "$work"
}
trap cleanup EXIT

fail() { echo "e2e-guard: FAIL: $*" >&2; exit 1; }
winpath() { echo "Z:${1//\//\\}"; }
# Wine sets ProgramData on its own, so the data folder is chosen on the Windows side.
guard() {
  timeout 60 tools/wine-run.sh cmd /c \
    "set ProgramData=$(winpath "$work")&& $(winpath "$exe") $*" </dev/null >/dev/null 2>&1
}
starts() { grep -c '背景守護啟動' "$data/log.txt" 2>/dev/null || true; }
hb_pid() { sed -n 's/.*"pid": *\([0-9]*\)}$/\1/p' "$data/heartbeat.json" 2>/dev/null || true; }
wait_until() {  # a condition, at most 60 s
  for ((i = 0; i < 600; i++)); do
    eval "$1" && return 0
    sleep 0.1
  done
  fail "gave up waiting for: $1"
}

echo "e2e-guard: a first guard starts and ticks"
guard --enforce &
wait_until '[ -n "$(hb_pid)" ]'
first=$(hb_pid)
guards+=("$first")
[ "$(starts)" = 1 ] || fail "start lines: $(starts)"

echo "e2e-guard: a second guard while the first runs ends at once and writes nothing"
before=$(cat "$data/log.txt")
rc=0
guard --enforce || rc=$?
[ "$rc" = 0 ] || fail "second guard exit code $rc"
[ "$(cat "$data/log.txt")" = "$before" ] || fail "the second guard wrote to the log"
[ "$(hb_pid)" = "$first" ] || fail "the heartbeat is not the first guard's"

echo "e2e-guard: once the first is gone, a new one runs (--enforce wins over --selftest)"
tools/wine-run.sh taskkill /F /PID "$first" </dev/null >/dev/null 2>&1
guards=()
rm -f "$data/heartbeat.json"
guard --selftest --enforce &
wait_until '[ -n "$(hb_pid)" ]'
guards+=("$(hb_pid)")
[ "$(hb_pid)" != "$first" ] || fail "the old guard still ticks"
[ "$(starts)" = 2 ] || fail "start lines: $(starts)"

echo "e2e-guard: passed"
