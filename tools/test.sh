#!/usr/bin/env bash
# The whole test suite: the Windows build, with the native build under ASan/UBSan (the
# benchmarks built with it) taking what processor time it leaves; then, side by side, the
# native tests and the Windows tests under Wine (the same core tests optimised, in two
# halves) and the self-check, which mostly wait on processes and timers; then end to end,
# the crash tests alone on the processors.
# Installs what is missing first. Exits non-zero on any failure.
set -euo pipefail
cd "$(dirname "$0")/.."
./tools/setup.sh

jobs=$(nproc)

echo "== [${SECONDS} s] source format"
git ls-files '*.cpp' '*.h' | xargs clang-format --dry-run --Werror

# The native half yields the processors to the Windows build and to Wine, whose tests check
# timings: it takes the time they leave.
mkdir -p build
native_log=build/native-tests.log
(
  set -e
  echo "== [${SECONDS} s] native tests under AddressSanitizer and UndefinedBehaviorSanitizer"
  cmake --preset native-san >/dev/null
  nice -n 15 cmake --build --preset native-san -j "$jobs"
  ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
    nice -n 15 ctest --preset native-san -j "$jobs"
) >"$native_log" 2>&1 &
native_pid=$!
export PL_WINEPREFIX=$PWD/build/wineprefix
second=$PWD/build/wineprefix-2
servers() { for p in "$PL_WINEPREFIX" "$second"; do WINEPREFIX=$p /usr/lib/wine/wineserver "$@" || true; done; }
trap 'kill "$native_pid" 2>/dev/null || true; servers -k 2>/dev/null' EXIT
# Made once and then kept; meanwhile the build runs.
(./tools/wine-run.sh cmd /c exit 0 && WINEPREFIX=$PL_WINEPREFIX /usr/lib/wine/wineserver -w) \
  >build/wineprefix.log 2>&1 &
prefix_pid=$!

echo "== [${SECONDS} s] Windows build"
cmake --preset windows >/dev/null
cmake --build --preset windows -j "$jobs"

echo "== [${SECONDS} s] Windows tests under Wine, in two halves side by side, and the program's own self-check"
wait "$prefix_pid" || { cat build/wineprefix.log; echo "the Wine prefix could not be made"; exit 1; }
# Most of these tests wait on timers and child processes. Each half has a prefix, and so a
# Wine server, of its own: the windows, focus and named objects of one never meet the other's.
rm -rf "$second"
cp -a "$PL_WINEPREFIX" "$second"
servers -p  # one server each, kept warm for the whole run
report=build/windows/src/pelarin/selftest_result.txt
rm -f "$report"
half() {  # index, prefix: that half of the tests, then what else runs in that prefix
  export GTEST_TOTAL_SHARDS=2 GTEST_SHARD_INDEX=$1 PL_WINEPREFIX=$2
  ./tools/wine-run.sh build/windows/tests/pl_tests_win.exe
  unset GTEST_TOTAL_SHARDS GTEST_SHARD_INDEX
  if [ "$1" = 0 ]; then
    ./tools/wine-run.sh build/windows/src/pelarin/LumdraPelarin.exe --selftest
    ./tools/check-selftest-report.sh "$report"
  else
    # The system's error texts and the tools' output once more under the Traditional Chinese
    # code page (950), and local time with a zone name in TZ, which the C run-time would
    # misread; the tools' output under a German system too (console 850, ANSI 1252).
    local output='RunCmdWin.ToolOutputIsReadInTheConsolesCodePage'
    TZ=Asia/Taipei LC_ALL=zh_TW.UTF-8 ./tools/wine-run.sh build/windows/tests/pl_tests_win.exe \
      --gtest_filter="ErrorText.*:WindowsTime.*:$output"
    LC_ALL=de_DE.UTF-8 ./tools/wine-run.sh build/windows/tests/pl_tests_win.exe \
      --gtest_filter="$output"
  fi
}
half 0 "$PL_WINEPREFIX" >build/windows-tests-0.log 2>&1 &
first_half=$!
half 1 "$second" >build/windows-tests-1.log 2>&1 &
second_half=$!
halves_ok=0
wait "$first_half" || halves_ok=1
wait "$second_half" || halves_ok=1
cat build/windows-tests-0.log build/windows-tests-1.log
[ "$halves_ok" -eq 0 ] || { echo "Windows tests or the self-check failed"; exit 1; }

echo "== [${SECONDS} s] (the native half, run beside the Windows tests)"
native_ok=0
wait "$native_pid" || native_ok=$?
cat "$native_log"
[ "$native_ok" -eq 0 ] || { echo "native build or tests failed"; exit 1; }

echo "== [${SECONDS} s] end to end under Wine: guards and scenarios against simulated system tools, the"
echo "   control panel driven like a parent and on laptop screens, under Xvfb (tests/e2e)"
/usr/bin/python3 -m pytest tests/e2e -n 2 -m "not crash"

echo "== [${SECONDS} s] end to end: processes killed at random moments, alone on the processors"
/usr/bin/python3 -m pytest tests/e2e -m crash

echo "== [${SECONDS} s] all tests passed"
