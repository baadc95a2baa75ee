#!/usr/bin/env bash
# Checks a passing self-check report: the header, 19 core lines, 10 walk-through lines,
# the separator and the summary, in that order and nothing else.
set -euo pipefail
report=$1
[ -f "$report" ] || { echo "no report at $report"; exit 1; }
mapfile -t lines < "$report"
fail() { echo "self-check report: $*"; cat "$report"; exit 1; }
[ "${#lines[@]}" -eq 32 ] || fail "expected 32 lines, got ${#lines[@]}"
[ "${lines[0]}" = "=== 上網時間管理 自我檢查 ===" ] || fail "header"
for i in $(seq 1 29); do
  case "${lines[$i]}" in "  ✔ "*) ;; *) fail "line $((i + 1)) is not a passing check" ;; esac
done
[ "${lines[30]}" = "================================================" ] || fail "separator"
[ "${lines[31]}" = "總結：✅ 全部通過" ] || fail "summary"
echo "self-check report: 19 core checks and 10 walk-through steps passed"
