#!/usr/bin/env bash
# End-to-end runs under Wine: LumdraPelarin.exe and the core's installation against
# simulated Windows tools (tests/sim_tools), in a Wine prefix of its own
# (build/wineprefix-e2e, made afresh each run). Needs the Windows build. Exits non-zero
# with a message naming the scenario and the broken expectation.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
started=$(date +%s)

exe=$root/build/windows/src/pelarin/LumdraPelarin.exe
helper=$root/build/windows/tests/e2e_install.exe
prefix=$root/build/wineprefix-e2e
for f in "$exe" "$helper"; do
  [ -f "$f" ] || { echo "e2e: $f is missing; build the windows preset first" >&2; exit 1; }
done
# The system's own python starts fastest (a version manager's shim can take a second).
python=$(command -v /usr/bin/python3 || command -v python3) ||
  { echo "e2e: python3 is missing" >&2; exit 1; }

# Windows paths and their Linux counterparts inside the prefix.
pd_win='C:\e2e\ProgramData'
data_win="$pd_win\\LumdraPelarin"
export PL_SIM_STATE='C:\sim\state.json'
export E2E_SIM=$prefix/drive_c/sim
export E2E_DATA=$prefix/drive_c/e2e/ProgramData/LumdraPelarin

export WINEPREFIX=$prefix WINEARCH=win64 WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
export PL_WINEPREFIX=$prefix
wine=/usr/lib/wine/wine64
wineserver=/usr/lib/wine/wineserver

RULE=LumdraPelarin-Block-Out
scenario="set-up"
scenarios_run=0
kills=0
background=()

fail() {
  {
    echo "e2e FAILED in scenario \"$scenario\": $*"
    if [ -f "$E2E_DATA/log.txt" ]; then
      echo "-- last lines of log.txt:"
      tail -n 8 "$E2E_DATA/log.txt"
    fi
    if [ -s "$E2E_SIM/calls.jsonl" ]; then
      echo "-- last tool calls:"
      tail -n 5 "$E2E_SIM/calls.jsonl"
    fi
  } >&2
  exit 1
}

cleanup() {
  local pid
  for pid in "${background[@]}"; do
    kill -9 "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
  done
  "$wineserver" -k 2>/dev/null || true
}
trap cleanup EXIT

sim() { "$python" "$root/tests/sim_tools/simctl.py" "$@"; }
# expect MESSAGE EXPR: EXPR (see simctl.py) must hold now.
expect() { sim check "$2" || fail "$1 [$2]"; }
# expect_within SECONDS MESSAGE EXPR: EXPR must come to hold within SECONDS.
expect_within() { sim wait "$1" "$3" || fail "$2 (waited $1 s) [$3]"; }
log_count() { sim eval "len(log)"; }
log_has_count() { sim eval "sum(1 for l in log if l.endswith(' ' + '$1'))"; }
hb_ts() { sim eval "hb['ts'] if hb else 0"; }
now() { "$python" -c 'import time; print(time.time())'; }

# Windows process id alive (0) or gone (1).
win_alive() { "$wine" "$helper" alive "$1" >/dev/null 2>&1; }

start_bg() {  # start_bg VAR PROGRAM ARGS...: runs a Windows program, its Linux pid in VAR
  local var=$1
  shift
  "$wine" "$@" >/dev/null 2>&1 &
  background+=($!)
  printf -v "$var" '%s' "$!"
}

stop_bg() {  # kill -9 by Linux pid, as abrupt as ending a process gets
  kill -9 "$1" 2>/dev/null || true
  wait "$1" 2>/dev/null || true
  local kept=() pid
  for pid in "${background[@]}"; do [ "$pid" = "$1" ] || kept+=("$pid"); done
  background=("${kept[@]}")
}

write_cfg() { sim write config.json "$1"; }
CFG_BLOCK='{"v": 1, "enabled": true, "week": [[[960, 1260]], [[960, 1260]], [[960, 1260]], [[960, 1260]], [[960, 1260]], [[540, 1260]], [[540, 1260]]], "override": {"mode": "block", "until": 0}, "pw": null}'
CFG_ALLDAY='{"v": 1, "enabled": true, "week": [[[0, 1440]], [[0, 1440]], [[0, 1440]], [[0, 1440]], [[0, 1440]], [[0, 1440]], [[0, 1440]]], "override": null, "pw": null}'

fresh_data() {
  rm -rf "$E2E_DATA"
  mkdir -p "$E2E_DATA"
}

# ---------------------------------------------------------------------------------------
echo "== e2e: prefix $prefix"
"$wineserver" -k 2>/dev/null || true
rm -rf "$prefix"
if [ -f build/wineprefix/.pl-ready ]; then
  cp -a build/wineprefix "$prefix"
else
  ./tools/wine-run.sh cmd /c exit 0 >/dev/null 2>&1
fi
# Wine sets ProgramData from the profile list, whatever the environment says.
"$wine" reg add 'HKLM\Software\Microsoft\Windows NT\CurrentVersion\ProfileList' \
  /v ProgramData /t REG_EXPAND_SZ /d "$pd_win" /f >/dev/null 2>&1
./tools/wine-prefix-sim.sh "$prefix"
"$wineserver" -p   # one warm server: every program then starts in a fraction of a second
mkdir -p "$E2E_SIM" "$(dirname "$E2E_DATA")"
sim reset

out=$("$wine" cmd /c 'echo %ProgramData%' | tr -d '\r')
[ "$out" = "$pd_win" ] || fail "ProgramData is \"$out\" in the prefix, not $pd_win"
set +e
out=$("$wine" netsh advfirewall firewall show rule "name=$RULE" | tr -d '\r')
rc=$?
set -e
[ $rc -eq 1 ] && [ "$out" = "No rules match the specified criteria." ] ||
  fail "netsh in the prefix is not the simulated one (rc $rc: $out)"
sim reset

# ---------------------------------------------------------------------------------------
scenario="1 guard"
echo "== e2e: $scenario (at $(($(date +%s) - started)) s)"
fresh_data
write_cfg "$CFG_BLOCK"
start_bg guard "$exe" --enforce
expect_within 12 "the block rule appears within one tick" \
  "len(rules) == 1 and rules[0]['enabled']"
expected_ips='1.0.0.0-9.255.255.255,11.0.0.0-126.255.255.255,128.0.0.0-169.253.255.255,169.255.0.0-172.15.255.255,172.32.0.0-192.167.255.255,192.169.0.0-223.255.255.255,::2-fbff:ffff:ffff:ffff:ffff:ffff:ffff:ffff,fe00::-fe7f:ffff:ffff:ffff:ffff:ffff:ffff:ffff,fec0::-feff:ffff:ffff:ffff:ffff:ffff:ffff:ffff'
expect "the rule is written with the properties of the block rule" \
  "rules[0] == {'name': '$RULE', 'dir': 'out', 'action': 'block', 'enabled': True,
    'profile': 'any', 'remoteip': '$expected_ips',
    'description': 'Lumdra-上網時間管理：不在可上網時段時封鎖連到網際網路（區網照通）'}"
expect "the add command reaches netsh item by item, Chinese description intact" \
  "any(c['argv'] == ['netsh', 'advfirewall', 'firewall', 'add', 'rule', 'name=$RULE',
    'dir=out', 'action=block', 'enable=yes', 'profile=any', 'remoteip=$expected_ips',
    'description=Lumdra-上網時間管理：不在可上網時段時封鎖連到網際網路（區網照通）'] for c in calls)"
expect_within 5 "the heartbeat is written after the tick" "hb is not None"
expect "the heartbeat is one line in the guard's format, fresh, blocked for manual_block" \
  "re.fullmatch(r'\{\"ts\":[0-9]+\.[0-9]+,\"blocked\":true,\"reason\":\"manual_block\",\"pid\":[0-9]+\}', hb_text)
    and now - hb['ts'] < 45"
guard_win=$(sim eval "hb['pid']")
win_alive "$guard_win" || fail "the heartbeat's pid $guard_win is not a running process"
expect "the event log holds the start and the state line, each stamped" \
  "[l[20:] for l in log] == ['背景守護啟動', '手動斷網 → 斷網']
    and all(re.fullmatch(r'\d{4}-\d\d-\d\d \d\d:\d\d:\d\d .+', l) for l in log)"
lines=$(log_count)
t0=$(date +%s%N)
set +e
timeout 30 "$wine" "$exe" --enforce >/dev/null 2>&1
rc=$?
set -e
ms=$((($(date +%s%N) - t0) / 1000000))
[ $rc -eq 0 ] || fail "a second guard ended with exit code $rc, not 0"
((ms < 8000)) || fail "a second guard took $ms ms to give way, not at once"
[ "$(log_count)" = "$lines" ] || fail "a second guard wrote to the event log"
kill -0 "$guard" 2>/dev/null || fail "the first guard died when a second one started"
scenarios_run=$((scenarios_run + 1))

# ---------------------------------------------------------------------------------------
scenario="2 tampering"
echo "== e2e: $scenario (at $(($(date +%s) - started)) s)"
lines=$(log_count)
# The tools' own commands, as anyone with administrator rights could type them.
"$wine" netsh advfirewall firewall set rule "name=$RULE" new enable=no >/dev/null ||
  fail "the rule cannot be switched off behind the guard's back"
expect_within 13 "a disabled rule is switched back on at the next tick" \
  "len(rules) == 1 and rules[0]['enabled']"
[ "$(log_count)" = "$lines" ] || fail "switching the rule back on wrote to the event log"

blocked_lines=$(log_has_count '手動斷網 → 斷網')
"$wine" netsh advfirewall firewall delete rule "name=$RULE" >/dev/null ||
  fail "the rule cannot be deleted behind the guard's back"
expect_within 13 "a deleted rule is added again at the next tick" \
  "len(rules) == 1 and rules[0]['enabled']"
expect_within 3 "adding a deleted rule again logs the state line" \
  "sum(1 for l in log if l.endswith(' 手動斷網 → 斷網')) == $blocked_lines + 1"

write_cfg "$CFG_ALLDAY"
expect_within 12 "a week of whole days removes the rule within one tick" "rules == []"
expect_within 3 "the removal is logged as in the slots, internet allowed" \
  "log[-1].endswith(' 時段內 → 可上網')"
expect_within 3 "the heartbeat follows" \
  "hb and hb['blocked'] is False and hb['reason'] == 'schedule_allow'"
scenarios_run=$((scenarios_run + 1))

# ---------------------------------------------------------------------------------------
scenario="3 faults"
echo "== e2e: $scenario (at $(($(date +%s) - started)) s)"
write_cfg "$CFG_BLOCK"
expect_within 12 "blocking again puts the rule back" "len(rules) == 1"

# Whatever the file holds, the guard keeps ticking: a heartbeat or an error line per tick.
# A heartbeat counts from 1.5 s after the write on, when the tick that was under way at
# the write has surely ended.
ticked_since() {  # ticked_since TS LOGLINES
  echo "(hb and hb['ts'] > $1 + 1.5) or any(l[20:].startswith('出錯：') for l in log[$2:])"
}
corrupt_cases=(
  'truncated|{"v": 1, "enabled": true, "week": [[[960, 1260]], [[9'
  'not JSON|這不是設定檔 {'
  'an until of text|{"v": 1, "enabled": true, "override": {"mode": "block", "until": "later"}}'
  'members of the wrong kind|{"v": "1", "enabled": "yes", "week": [[["16:00", "21:00"]], [], [], [], [], [], []], "override": [], "pw": 5}'
)
for case in "${corrupt_cases[@]}"; do
  name=${case%%|*}
  since=$(now)
  lines=$(log_count)
  write_cfg "${case#*|}"
  if [ "$name" = truncated ]; then
    expect_within 13 "a config.json that does not parse counts as the defaults: rule removed" \
      "rules == [] and hb['reason'] == 'off' and log[-1].endswith(' 管理停用 → 可上網')"
  fi
  expect_within 16 "the guard goes on ticking with a config.json that is $name" \
    "$(ticked_since "$since" "$lines")"
  kill -0 "$guard" 2>/dev/null || fail "the guard died on a config.json that is $name"
done
write_cfg "$CFG_BLOCK"
expect_within 12 "a sound config.json again brings the rule back" "len(rules) == 1"
expect_within 3 "and a fresh heartbeat" "hb and hb['reason'] == 'manual_block' and now - hb['ts'] < 5"

since=$(now)
rm -rf "$E2E_DATA"
expect_within 12 "with the data folder gone the rule is removed" "rules == []"
expect_within 25 "the guard goes on ticking without its data folder (asks netsh each tick)" \
  "sum(1 for c in calls if c['ppid'] == $guard_win and c['ts'] > $since
    and c['argv'][:4] == ['netsh', 'advfirewall', 'firewall', 'show']) >= 2"
kill -0 "$guard" 2>/dev/null || fail "the guard died when its data folder went away"
expect "nothing recreated the data folder" "not data_exists()"
mkdir -p "$E2E_DATA"
write_cfg "$CFG_BLOCK"
expect_within 12 "the guard takes up a new data folder" \
  "len(rules) == 1 and hb and hb['reason'] == 'manual_block'"

refusal='An error occurred while attempting to contact the Windows Defender Firewall service. Make sure that the service is running and try your request again.'
lines=$(log_count)
sim edit "s['faults']['netsh'] = {'rc': 1, 'text': '$refusal'}"
expect_within 13 "a failing netsh is logged as an error of the tick" \
  "any(l[20:] == '出錯：加入斷網規則失敗：$refusal' for l in log[$lines:])"
beat=$(hb_ts)
expect_within 13 "the error repeats at the next tick" \
  "sum(1 for l in log[$lines:] if l[20:].startswith('出錯：')) >= 2"
expect "no heartbeat is written while every tick fails" "hb['ts'] == $beat"
lines=$(log_count)
sim edit "s['faults'] = {}"
expect_within 13 "once netsh works again the guard recovers" \
  "hb['ts'] > $beat and hb['blocked'] and len(rules) == 1 and rules[0]['enabled']"
expect "the recovery is logged as the state line" \
  "any(l.endswith(' 手動斷網 → 斷網') for l in log[$lines:])"
kill -0 "$guard" 2>/dev/null || fail "the guard died on failing commands"
stop_bg "$guard"
win_alive "$guard_win" && fail "the guard outlived kill -9"
scenarios_run=$((scenarios_run + 1))

# ---------------------------------------------------------------------------------------
scenario="4 installation"
echo "== e2e: $scenario (at $(($(date +%s) - started)) s)"
sim reset
rm -rf "$E2E_DATA"
core_job() {  # core_job JOB: runs e2e_install JOB, its output in $out
  # Into a file, not a pipe: the guard that the task starts keeps Wine's stderr open.
  set +e
  "$wine" "$helper" "$1" >"$E2E_SIM/install.out" 2>&1
  rc=$?
  set -e
  out=$(tr -d '\r' <"$E2E_SIM/install.out")
  [ $rc -eq 0 ] || fail "e2e_install $1 ended with $rc: $out"
}
has_line() { grep -qxF -- "$1" <<<"$out" || fail "$2: no line \"$1\" in: $out"; }

core_job install
has_line "[dim] 　✔ 背景守護程式已就位" "install copies the program"
has_line "[dim] 　✔ 已設定開機自動執行的背景守護" "install registers the task"
# Wine's policy store answers that no account holds any right, and takes changes silently.
has_line "[dim] 　✔ 孩子的帳號不能再改時區" "install takes the time-zone right through the real calls"
[ "$(cat "$E2E_DATA/zone_right.json" 2>/dev/null)" = '{"taken":[]}' ] ||
  fail "install did not record who held the time-zone right (nobody, under Wine)"
[ -d "$E2E_DATA" ] || fail "install made no data folder"
expect "the folder lock runs once, exactly as the access rule says" \
  "[c['argv'] for c in calls if c['argv'][0] == 'icacls'] == [['icacls', r'$data_win',
    '/inheritance:r', '/grant:r', '*S-1-5-18:(OI)(CI)F', '*S-1-5-32-544:(OI)(CI)F']]"
copy=$E2E_DATA/LumdraPelarin.exe
[ "$(stat -c %s "$copy")" = "$(stat -c %s "$helper")" ] || fail "the copy's size differs"
[ "$(stat -c %Y "$copy")" = "$(stat -c %Y "$helper")" ] ||
  fail "the copy's modification second differs from the file installed from"
expect "a default config.json is written" "cfg is not None and cfg['enabled'] is False"
expect "task.xml is gone again" "not data_exists('task.xml')"
expect "the scheduler holds a valid definition running the copy with --enforce" \
  "list(tasks) == [r'\\Lumdra\\Pelarin'] and tasks[r'\\Lumdra\\Pelarin']['command'] == r'$data_win\\LumdraPelarin.exe'
    and tasks[r'\\Lumdra\\Pelarin']['arguments'] == '--enforce' and task_folders == [r'\\Lumdra']"
expect "the task is registered from task.xml in the data folder and run once" \
  "[c['argv'][1] for c in calls if c['argv'][0] == 'schtasks'] == ['/Query', '/Create', '/Run']
    and [c['argv'] for c in calls if c['argv'][1:2] == ['/Create']] == [['schtasks', '/Create', '/TN',
    r'\\Lumdra\\Pelarin', '/XML', r'$data_win\\task.xml', '/F']]"
# A check of the check: the simulated scheduler takes the definition as written and
# refuses it with any one thing changed.
schtasks_create() {  # schtasks_create: registers \Lumdra\Check from variant.xml
  "$wine" schtasks /Create /TN '\Lumdra\Check' /XML 'C:\sim\variant.xml' /F >/dev/null
}
sim variant as-written
schtasks_create || fail "the simulated scheduler refuses the definition that install wrote"
"$wine" schtasks /Delete /TN '\Lumdra\Check' /F >/dev/null
while IFS= read -r variant; do
  sim variant "$variant"
  ! schtasks_create || fail "the simulated scheduler takes a definition with $variant"
done < <(sim variants)
expect "no refused definition was registered" "list(tasks) == [r'\\Lumdra\\Pelarin']"

first=$(sim eval "tasks[r'\\Lumdra\\Pelarin']['pid']")
win_alive "$first" || fail "the task's guard (pid $first) is not running"
expect_within 12 "the guard started by the task writes its heartbeat" \
  "hb and hb['pid'] == $first and hb['reason'] == 'off'"
# The started guard and the installer write at the same moment, in either order.
expect "the event log shows the installation and the guard's start" \
  "sorted(l[20:] for l in log) == sorted(['啟用／更新背景守護', '背景守護啟動', '管理停用 → 可上網'])"

ctime=$(stat -c %Z "$copy")
sleep 1.1   # a second later, so that a fresh copy shows in the change time
core_job install
win_alive "$first" && fail "a second install left the running guard (pid $first) alive"
second=$(sim eval "tasks[r'\\Lumdra\\Pelarin']['pid']")
[ "$second" != "$first" ] && win_alive "$second" || fail "a second install started no new guard"
(($(stat -c %Z "$copy") > ctime)) && cmp -s "$copy" "$helper" ||
  fail "a second install did not replace the copy"
expect_within 12 "the new guard writes its heartbeat" "hb and hb['pid'] == $second"

write_cfg "$CFG_BLOCK"
expect_within 12 "the installed guard blocks when told to" "len(rules) == 1"

# The safe-mode service, through Wine's real service control manager. Safe mode itself
# cannot be had here: the helper, running as the guard's copy, takes it as given.
has_line "[dim] 　✔ 安全模式開機時也會照時段斷網" "install registers the safe-mode service"
service_state() { "$wine" "$helper" service state 2>/dev/null | tr -d '\r'; }
safe_boot_entry() { "$wine" reg query "HKLM\\SYSTEM\\CurrentControlSet\\Control\\SafeBoot\\$1\\LumdraPelarin" >/dev/null 2>&1; }
[ "$(service_state)" = stopped ] || fail "install left no stopped service (state: $(service_state))"
for mode in Network Minimal; do safe_boot_entry $mode || fail "no safe-boot entry for $mode"; done
"$wine" schtasks /End /TN '\Lumdra\Pelarin' >/dev/null   # safe mode runs no task
"$wine" "$helper" service start >/dev/null 2>&1 || fail "the service does not start"
expect_within 15 "the service's guard writes heartbeats" \
  "hb and hb['pid'] not in ($first, $second) and now - hb['ts'] < 5 and hb['reason'] == 'manual_block'"
service_guard=$(sim eval "hb['pid']")
"$wine" "$helper" service stop >/dev/null 2>&1 || fail "the service does not take the stop control"
poll_state() { for _ in $(seq 50); do [ "$(service_state)" = stopped ] && return; sleep 0.2; done; return 1; }
poll_state || fail "the service did not stop on the stop control (state: $(service_state))"
win_alive "$service_guard" && fail "the service's guard (pid $service_guard) outlived the stop"

core_job uninstall
has_line "[dim] 　✔ 移除安全模式守護" "uninstall removes the safe-mode service"
[ "$(service_state)" = none ] || fail "uninstall left the service (state: $(service_state))"
for mode in Network Minimal; do ! safe_boot_entry $mode || fail "uninstall left the safe-boot entry $mode"; done
has_line "[dim] 　✔ 移除背景守護" "uninstall removes the task"
has_line "[dim] 　✔ 解除斷網" "uninstall lifts the block"
has_line "[dim] 　✔ 改時區的權限已還原" "uninstall gives the time-zone right back through the real calls"
has_line "[dim] 　✔ 刪除所有設定" "uninstall deletes the data folder"
expect "uninstall leaves no task, no task folder and no rule" \
  "tasks == {} and task_folders == [] and rules == []"
[ ! -e "$E2E_DATA" ] || fail "uninstall left the data folder: $(ls -A "$E2E_DATA")"
win_alive "$second" && fail "uninstall left the guard (pid $second) running"
scenarios_run=$((scenarios_run + 1))

# ---------------------------------------------------------------------------------------
scenario="5 crash safety"
echo "== e2e: $scenario (at $(($(date +%s) - started)) s)"
sim reset
fresh_data
write_cfg "$CFG_ALLDAY"
# First a configuration writer and the guard's loop without pauses (heartbeats as fast
# as they come), killed together at random moments; then the real guard, killed at a
# random moment of its start or first tick, which ends with its heartbeat. A kill counts
# as "while writing" when the process had saved or beaten before it.
writer_kills=0 writer_busy=0 saves=0
loop_kills=0 loop_busy=0
guard_kills=0 guard_busy=0
whole_files="hb['ts'] if hb is not None and cfg is not None else None"
after_kill() {  # after_kill WHAT: every file whole; the heartbeat's time in $beat
  beat=$(sim eval "$whole_files")
  [ "$beat" != null ] && return
  sim whole config.json heartbeat.json
  fail "a file was left partial after $1"
}
start_bg loop "$helper" beat-loop
expect_within 10 "the heartbeat loop writes a heartbeat" "hb is not None"
stop_bg "$loop"
after_kill "the first heartbeat loop"
for ((i = 0; i < 110; i++)); do
  before=$beat
  "$wine" "$helper" save-loop >"$E2E_SIM/writer.out" 2>/dev/null &
  writer=$!
  background+=("$writer")
  start_bg loop "$helper" beat-loop
  sleep "0.$((RANDOM % 7 + 2))$((RANDOM % 10))"
  stop_bg "$writer"
  stop_bg "$loop"
  n=$(wc -l <"$E2E_SIM/writer.out")
  saves=$((saves + n))
  writer_kills=$((writer_kills + 1)) writer_busy=$((writer_busy + (n > 0)))
  loop_kills=$((loop_kills + 1))
  after_kill "kill $((writer_kills + loop_kills)) (config writer and heartbeat loop)"
  [ "$beat" = "$before" ] || loop_busy=$((loop_busy + 1))
done
((writer_busy > 50 && loop_busy > 50)) ||
  fail "too few kills hit a process at work (writer $writer_busy, heartbeat loop $loop_busy)"
write_cfg "$CFG_BLOCK"
for ((i = 0; i < 25; i++)); do
  before=$beat
  start_bg guard "$exe" --enforce
  sleep "$((RANDOM % 2)).$((RANDOM % 10))"
  stop_bg "$guard"
  guard_kills=$((guard_kills + 1))
  after_kill "guard kill $guard_kills"
  [ "$beat" = "$before" ] || guard_busy=$((guard_busy + 1))
done
kills=$((writer_kills + loop_kills + guard_kills))
scenarios_run=$((scenarios_run + 1))

# ---------------------------------------------------------------------------------------
scenario="6 readers holding the shared files"
echo "== e2e: $scenario (at $(($(date +%s) - started)) s)"
# A reader that does not share delete access (the C run-time, a virus scanner) keeps
# config.json and heartbeat.json open most of the time; the guard's and the panel's
# replacements of those files must still land, and nothing may load as the defaults.
sim reset
fresh_data
write_cfg "$CFG_BLOCK"
start_bg guard "$exe" --enforce
expect_within 12 "the guard blocks before the readers come" "len(rules) == 1 and hb is not None"
lines=$(log_count)
holders=()
for f in config.json heartbeat.json; do
  "$wine" "$helper" hold "$data_win\\$f" 20 >"$E2E_SIM/hold-$f.out" 2>&1 &
  holders+=($!)
  background+=($!)
done
sleep 1
expired=$("$python" -c 'import time; print(time.time() - 5)')
write_cfg '{"v": 1, "enabled": true, "week": [[], [], [], [], [], [], []], "override": {"mode": "allow", "until": '"$expired"'}, "pw": null}'
expect_within 13 "the guard clears the expired override although config.json is held" \
  "cfg['override'] is None and cfg['enabled'] is True and cfg['week'] == [[]] * 7"
expect "and logs it" "any(l[20:] == '手動設定到期，回到照時段' for l in log[$lines:])"
set +e
"$wine" "$helper" resave 60 >"$E2E_SIM/resave.out" 2>&1
rc=$?
set -e
[ $rc -eq 0 ] || fail "a save failed while config.json was held: $(tail -n 2 "$E2E_SIM/resave.out")"
beat=$(hb_ts)
expect_within 12 "heartbeats land although heartbeat.json is held" "hb['ts'] > $beat"
for pid in "${holders[@]}"; do wait "$pid" || fail "a reader could not open its file"; done
for f in config.json heartbeat.json; do
  grep -q '^held [1-9][0-9]' "$E2E_SIM/hold-$f.out" ||
    fail "the reader of $f held it too seldom: $(cat "$E2E_SIM/hold-$f.out")"
done
expect "no tick failed while the files were held, and none decided by the defaults" \
  "not any(l[20:].startswith('出錯') or l[20:].startswith('管理停用') for l in log[$lines:])"
expect "the rule stayed in force" "len(rules) == 1 and hb['blocked'] is True"
stop_bg "$guard"
scenarios_run=$((scenarios_run + 1))

# ---------------------------------------------------------------------------------------
echo "== e2e passed: $scenarios_run scenarios, $kills kills survived, $(($(date +%s) - started)) s"
echo "   config writer $writer_kills kills ($writer_busy while saving, $saves saves)," \
  "heartbeat loop $loop_kills ($loop_busy after beating), guard $guard_kills" \
  "($guard_busy after its heartbeat)"
