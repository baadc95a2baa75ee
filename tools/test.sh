#!/usr/bin/env bash
# The whole test suite: the Windows build; then, side by side, the native tests under
# ASan/UBSan (the benchmarks built with them) and the Windows tests under Wine (the same
# core tests optimised) and the self-check, which mostly wait on processes and timers;
# then end to end, the crash tests alone on the processors.
# Installs what is missing first. Exits non-zero on any failure.
set -euo pipefail
cd "$(dirname "$0")/.."
./tools/setup.sh

jobs=$(nproc)

echo "== [${SECONDS} s] source format"
git ls-files '*.cpp' '*.h' | xargs clang-format --dry-run --Werror

echo "== [${SECONDS} s] Windows build"
cmake --preset windows >/dev/null
cmake --build --preset windows -j "$jobs"

# The native half yields the processors to Wine, whose tests check timings.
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

echo "== [${SECONDS} s] Windows tests under Wine"
export PL_WINEPREFIX=$PWD/build/wineprefix
./tools/wine-run.sh cmd /c exit 0 >/dev/null 2>&1 || true   # creates the prefix once
export WINEPREFIX=$PL_WINEPREFIX
/usr/lib/wine/wineserver -p || true  # keep one server warm for the whole run (or use the running one)
trap 'kill "$native_pid" 2>/dev/null || true; /usr/lib/wine/wineserver -k || true' EXIT
./tools/wine-run.sh build/windows/tests/pl_tests_win.exe
# The system's error texts once more under the Traditional Chinese code page (950), and
# local time with a zone name in TZ, which the C run-time would misread.
TZ=Asia/Taipei LC_ALL=zh_TW.UTF-8 ./tools/wine-run.sh build/windows/tests/pl_tests_win.exe \
  --gtest_filter='ErrorText.*:WindowsTime.*'

echo "== [${SECONDS} s] the program's own self-check under Wine"
report=build/windows/src/pelarin/selftest_result.txt
rm -f "$report"
./tools/wine-run.sh build/windows/src/pelarin/LumdraPelarin.exe --selftest
./tools/check-selftest-report.sh "$report"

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
