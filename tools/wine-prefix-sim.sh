#!/usr/bin/env bash
# Usage: tools/wine-prefix-sim.sh PREFIX
# Creates the Wine prefix PREFIX when missing, or updates it, so that netsh, sc, schtasks
# and icacls are the simulated tools of tests/sim_tools instead of Wine's own (taskkill
# stays Wine's). The simulated system keeps its state in C:\sim\state.json unless
# PL_SIM_STATE names another file; every call is logged to calls.jsonl beside it. The time
# service's server is the broadcast address, to which the system refuses to send: no guard
# of the tests asks the internet for the time, nor waits for an answer (Wine never reports
# a port where nobody listens, so a loopback address would cost each question its 2 s).
# Ends the prefix's wineserver, so the overrides hold from the next program on.
set -euo pipefail
[ $# -eq 1 ] || { echo "usage: $0 PREFIX" >&2; exit 2; }
cd "$(dirname "$0")/.."
prefix=$(realpath -m "$1")
tools=(netsh sc schtasks icacls)
bin=build/windows/tests/sim_tools

missing=0
for t in "${tools[@]}"; do [ -f "$bin/$t.exe" ] || missing=1; done
if ((missing)); then
  cmake --preset windows >/dev/null
  cmake --build --preset windows -j2 --target sim_tools
fi

export WINEPREFIX=$prefix WINEARCH=win64 WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
wine=/usr/lib/wine/wine64
if [ ! -f "$prefix/system.reg" ]; then
  mkdir -p "$prefix"
  "$wine" wineboot -i >/dev/null 2>&1
  /usr/lib/wine/wineserver -w
fi

for t in "${tools[@]}"; do
  cp "$bin/$t.exe" "$prefix/drive_c/windows/system32/$t.exe"
done

# A copied exe alone is not enough: Wine keeps running its builtin one unless told that
# the native file wins.
reg=$prefix/drive_c/windows/temp/sim-tools.reg
mkdir -p "$(dirname "$reg")"
{
  printf 'REGEDIT4\r\n\r\n[HKEY_CURRENT_USER\\Software\\Wine\\DllOverrides]\r\n'
  for t in "${tools[@]}"; do printf '"%s.exe"="native"\r\n' "$t"; done
  printf '\r\n[HKEY_LOCAL_MACHINE\\SYSTEM\\CurrentControlSet\\Services\\W32Time\\Parameters]\r\n'
  printf '"NtpServer"="255.255.255.255,0x9"\r\n'
} >"$reg"
"$wine" regedit /S 'C:\windows\temp\sim-tools.reg'
rm -f "$reg"
/usr/lib/wine/wineserver -k 2>/dev/null || true
/usr/lib/wine/wineserver -w 2>/dev/null || true
