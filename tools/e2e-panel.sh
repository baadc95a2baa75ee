#!/usr/bin/env bash
# The control panel as a parent uses it: LumdraPelarin.exe under Xvfb in a Wine prefix of
# its own (build/wineprefix-panel, afresh each run) with the simulated Windows tools of
# tests/sim_tools. Real pointer clicks and key presses (xdotool) enable management, block
# now, go back to the schedule, save slot texts and close with an unsaved day (Alt+F4),
# answering the dialogs; at the end Tab goes round every control and Space and Enter
# enable management again; after each step the simulated firewall and scheduler,
# config.json, log.txt, the guard's copy and the window's own texts are checked.
# Screenshots of every state go to build/e2e-panel/.
#
# Controls are found through the window tree (tests/win_helpers/ui_probe.cpp): its screen
# rectangles are the X root's coordinates (no window manager), and the layout moves when
# the status rows arrive, so every click asks for the place afresh.
# Needs the Windows build. Exits non-zero with a message naming the step and the check.
# The awk conditions are single-quoted on purpose: awk reads their $ fields.
# shellcheck disable=SC2016
set -euo pipefail
cd "$(dirname "$0")/.."

if [ -z "${E2E_PANEL_X:-}" ]; then
  for t in xvfb-run xdotool import; do
    command -v "$t" >/dev/null || { echo "e2e-panel: needs xvfb-run, xdotool and import" >&2; exit 1; }
  done
  exec xvfb-run -a -s "-screen 0 1366x900x24" env E2E_PANEL_X=1 "$0" "$@"
fi

root=$PWD
# E2E_PANEL_TRACE=1 traces every command with its time, to see where a run waits.
[ -z "${E2E_PANEL_TRACE:-}" ] || { PS4='+ $(date +%S.%N | cut -c1-6) '; set -x; }
started=$(date +%s)
exe=$root/build/windows/src/pelarin/LumdraPelarin.exe
probe_exe=$root/build/windows/tests/ui_probe.exe
helper_exe=$root/build/windows/tests/e2e_install.exe
base=$root/build/wineprefix-panel-base
prefix=$root/build/wineprefix-panel
art=$root/build/e2e-panel
[ -f "$probe_exe" ] || cmake --build --preset windows -j2 --target ui_probe >/dev/null
for f in "$exe" "$probe_exe" "$helper_exe"; do
  [ -f "$f" ] || { echo "e2e-panel: $f is missing; build the windows preset first" >&2; exit 1; }
done
python=$(command -v /usr/bin/python3 || command -v python3) ||
  { echo "e2e-panel: python3 is missing" >&2; exit 1; }

export WINEPREFIX=$prefix WINEARCH=win64 WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
export E2E_SIM=$prefix/drive_c/sim   # the simulated tools' default state, C:\sim\state.json
export E2E_DATA=$prefix/drive_c/ProgramData/LumdraPelarin
wine=/usr/lib/wine/wine64
wineserver=/usr/lib/wine/wineserver
MAIN="Lumdra-上網時間管理(便攜版)"

step="set-up"
shots=()

shot() {  # shot NAME: the whole screen as build/e2e-panel/NAME.png
  local file=$art/$1.png
  import -window root "$file"
  shots+=("$file")
}

fail() {
  echo "e2e-panel FAILED in step \"$step\": $*" >&2
  import -window root "$art/FAILED.png" 2>/dev/null && echo "screen at the failure: $art/FAILED.png" >&2
  exit 1
}

cleanup() { "$wineserver" -k 2>/dev/null || true; }
trap cleanup EXIT

sim() { "$python" "$root/tests/sim_tools/simctl.py" "$@"; }
expect() { sim check "$2" || fail "$1 [$2]"; }
expect_within() { sim wait "$1" "$3" || fail "$2 (waited $1 s) [$3]"; }

# Whether management being on blocks now by the schedule alone (no override).
SCHED_BLOCK="(lambda t: not any(s <= t.tm_hour * 60 + t.tm_min < e
  for s, e in cfg['week'][t.tm_wday]))(__import__('time').localtime())"
# The panel and the guard can both add the rule in the same moment (no lock between them),
# leaving two identical rules of one name: the rule counts as present when at least one
# exists and every one is the enabled block rule; duplicates are reported, not failed.
RULE_ON="len(rules) >= 1 and all(r['enabled'] and r['name'] == 'LumdraPelarin-Block-Out'
  and r['dir'] == 'out' and r['action'] == 'block' for r in rules)"
RULE_AGREES="(($RULE_ON) if $SCHED_BLOCK else rules == [])"
# The panel's own event-log lines, without their time stamps.
PANEL_LINES="[l[20:] for l in log if l[20:].startswith('（設定畫面）')]"

probe() { "$wine" "$probe_exe" "$@" 2>/dev/null | tr -d '\r'; }
win_alive() { "$wine" "$helper_exe" alive "$1" >/dev/null 2>&1; }   # Windows pid running?
TASK="tasks[r'\\Lumdra\\Pelarin']"
# The panel under its own name lives through every step that stops the guard.
panel_lives() {
  kill -0 "$panel" 2>/dev/null && probe tree "$MAIN" >/dev/null ||
    fail "the control panel ended itself while $1"
}

# locate TITLE CONDITION [N]: the centre "x y" of the Nth visible control (top to bottom,
# then left to right) of the top-level window whose title begins with TITLE, for which the
# awk CONDITION holds over the probe's fields: $1 class, $2 id, $3 $4 $5 $6 x y w h, $8 text.
locate() {
  probe tree "$1" | awk -F'\t' "NR > 1 && index(\$7, \"v\") && ($2) {
      print \$4, \$3, \$3 + int(\$5 / 2), \$4 + int(\$6 / 2) }" |
    sort -n -k1,1 -k2,2 | awk -v n="${3:-1}" 'NR == n { print $3, $4; found = 1 }
      END { exit !found }'
}

# poll SECONDS COMMAND...: runs COMMAND every 0.2 s until it succeeds; 1 when time runs out.
poll() {
  local deadline=$(($(date +%s%N) + ${1%.*} * 1000000000))
  shift
  until "$@" >/dev/null; do
    (($(date +%s%N) < deadline)) || return 1
    sleep 0.2
  done
}

# ui_within SECONDS MESSAGE TITLE CONDITION: such a control must show within SECONDS.
ui_within() { poll "$1" locate "$3" "$4" || fail "$2 (waited $1 s) [$3: $4]"; }
duplicates=()
note_duplicates() {  # remembers the step when the firewall holds the rule more than once
  local n
  n=$(sim eval "len(rules)")
  if ((n > 1)); then
    duplicates+=("$step: $n rules")
    echo "   NOTE: the firewall now holds $n rules named LumdraPelarin-Block-Out" >&2
  fi
}

ui_gone_within() { poll "$1" eval "! probe tree '$3' >/dev/null" || fail "$2 (waited $1 s)"; }

# click TITLE CONDITION [N]: moves the pointer onto the control and clicks it.
click() {
  local at
  at=$(poll 10 locate "$@" && locate "$@") || fail "no control [$2] in \"$1\" to click"
  # shellcheck disable=SC2086
  xdotool mousemove $at click 1
}

# click_for SECONDS TITLE CONDITION DIALOG: clicks until the top-level window DIALOG opens;
# a click that lands while the previous job is ending is ignored by a busy button.
click_for() {
  for _ in 1 2 3; do
    click "$2" "$3"
    poll "$1" probe tree "$4" && return 0
  done
  fail "clicking [$3] three times did not open \"$4\""
}

# type_into TITLE CONDITION [N] TEXT: clicks into an edit field, selects all and types.
type_into() {
  click "$1" "$2" "$3"
  xdotool key ctrl+a type --delay 40 "$4"
}

output_has() { locate "$MAIN" "\$1 ~ /^RichEdit/ && index(\$8, \"$1\")"; }
shows() { locate "$MAIN" "$1" >/dev/null; }   # shows CONDITION: the main window has such a control
button() { echo "\$1 == \"DeckButton\" && \$8 == \"$1\""; }
label() { echo "\$1 == \"DeckLabel\" && index(\$8, \"$1\")"; }
label_is() { echo "\$1 == \"DeckLabel\" && \$8 == \"$1\""; }
edit_text() {  # edit_text N: the text of the Nth edit field of the main window, top down
  probe tree "$MAIN" | awk -F'\t' '$1 == "Edit" { print $4 "\t" $8 }' | sort -n |
    sed -n "${1}p" | cut -f2
}

# ---------------------------------------------------------------------------------------
echo "== e2e-panel: prefix $prefix"
"$wineserver" -k 2>/dev/null || true
./tools/wine-prefix-desktop.sh "$base"   # kept between runs: a fresh copy is ~2 s, a new one ~40
rm -rf "$prefix" "$art"
mkdir -p "$art"
cp -a "$base" "$prefix"
./tools/wine-prefix-sim.sh "$prefix"
"$wineserver" -p   # one warm server: each probe then starts in a fraction of a second
mkdir -p "$E2E_SIM"
sim reset
out=$("$wine" cmd /c 'echo %ProgramData%' | tr -d '\r')
[ "$out" = 'C:\ProgramData' ] || fail "ProgramData is \"$out\" in the prefix"
[ ! -e "$E2E_DATA" ] || fail "the fresh prefix already has a data folder"

# ---------------------------------------------------------------------------------------
step="0 start"
echo "== e2e-panel: $step (at $(($(date +%s) - started)) s)"
"$wine" "$exe" >"$art/panel-output.txt" 2>&1 &
panel=$!
ui_within 30 "the main window shows its first status (管控環境 row)" "$MAIN" "$(label 管控環境)"
ui_within 2 "the toggle button offers enabling" "$MAIN" "$(button 啟用上網時間管理)"
shows "$(label 管理沒有啟用：這台電腦隨時都能上網。)" || fail "the verdict is not \"management off\""
shows "$(label_is 還沒啟用)" || fail "the guard row does not read 還沒啟用"
[[ "$(edit_text 1)" == 16-21 && "$(edit_text 7)" == 9-21 ]] ||
  fail "the entries do not show the default week (Monday \"$(edit_text 1)\", Sunday \"$(edit_text 7)\")"
expect "opening the panel changes nothing in the system" \
  "rules == [] and tasks == {} and cfg is None and log == ['']"
shot 01-start

# ---------------------------------------------------------------------------------------
step="1 enable"
echo "== e2e-panel: $step (at $(($(date +%s) - started)) s)"
ASK="啟用上網時間管理"
click_for 5 "$MAIN" "$(button 啟用上網時間管理)" "$ASK"
ui_within 2 "the question is a Yes/No box" "$ASK" '$1 == "Button" && $2 == 6'
ctl_ok=$(probe tree "$ASK" | awk -F'\t' '$2 == 65535 { print $8 }')
[[ "$ctl_ok" == 啟用後，這台電腦只有在下面設定的時段可以上網。* && "$ctl_ok" == *要啟用嗎？ ]] ||
  fail "the enabling question reads: $ctl_ok"
expect "nothing happens before the answer" "tasks == {} and cfg is None"
shot 02-enable-question
click "$ASK" '$1 == "Button" && $2 == 6'   # Yes
ui_gone_within 5 "the question box closes after Yes" "$ASK"
expect_within 20 "enabling saves config.json with management on and registers the task" \
  "cfg is not None and cfg['enabled'] is True and cfg['override'] is None
    and list(tasks) == [r'\\Lumdra\\Pelarin'] and tasks[r'\\Lumdra\\Pelarin']['runs'] == 1"
expect "the task runs the guard's copy in the data folder" \
  "tasks[r'\\Lumdra\\Pelarin']['command'] == r'C:\\ProgramData\\LumdraPelarin\\LumdraPelarin.exe'
    and tasks[r'\\Lumdra\\Pelarin']['arguments'] == '--enforce'"
copy=$E2E_DATA/LumdraPelarin.exe
cmp -s "$copy" "$exe" || fail "the guard's copy $copy is missing or differs from the program"
[ "$(stat -c %Y "$copy")" = "$(stat -c %Y "$exe")" ] ||
  fail "the guard's copy does not keep the program's modification time"
expect "the data folder was locked to SYSTEM and the Administrators" \
  "any(c['argv'][:3] == ['icacls', r'C:\\ProgramData\\LumdraPelarin', '/inheritance:r'] for c in calls)"
expect_within 12 "the guard started by the task writes a fresh heartbeat" \
  "hb is not None and hb['pid'] == tasks[r'\\Lumdra\\Pelarin']['pid'] and now - hb['ts'] < 45"
ui_within 10 "the output box ends the job with a verdict line" "$MAIN" \
  '$1 ~ /^RichEdit/ && index($8, "▶ 啟用上網時間管理\\n") && $8 ~ /\\n✅ [^\\]+\\n$/'
expect "the rule agrees with the schedule right after enabling" "$RULE_AGREES"
expect "the event log holds the installation line and no settings-screen line" \
  "'啟用／更新背景守護' in [l[20:] for l in log] and $PANEL_LINES == []"
ui_within 15 "after the refresh the toggle button offers pausing" "$MAIN" "$(button 暫停管理)"
ui_within 2 "the guard row reads running" "$MAIN" "$(label 執行中（開機自動執行，每 10 秒照時段檢查一次）)"
note_duplicates
shot 03-enabled

# ---------------------------------------------------------------------------------------
step="2 block now"
echo "== e2e-panel: $step (at $(($(date +%s) - started)) s)"
ASK="立即斷網"
click_for 5 "$MAIN" "$(button 立即斷網)" "$ASK"
[ "$(probe tree "$ASK" | awk -F'\t' 'NR == 1 { print $1 }')" = DeckWindow ] || fail "the block prompt is not the integer input"
ui_within 2 "the prompt asks for minutes" "$ASK" "$(label '要斷多久？（分鐘）\\n\\n輸入 0＝一直斷，直到按「恢復照時段」')"
[ "$(probe tree "$ASK" | awk -F'\t' '$1 == "Edit" { print $8 }')" = 0 ] ||
  fail "the minutes field does not start at 0"
shot 04-block-prompt
type_into "$ASK" '$1 == "Edit"' 1 "x"
xdotool key Return
ui_within 5 "a word instead of minutes is refused with a reason under the field" "$ASK" \
  '$1 == "DeckLabel" && $8 != "" && !index($8, "要斷多久")'
refusal=$(probe tree "$ASK" | awk -F'\t' '$1 == "DeckLabel" && $8 != "" && !index($8, "要斷多久") { print $8 }')
expect "a refused entry changes nothing" "cfg['override'] is None and $PANEL_LINES == []"
shot 05-block-refused
type_into "$ASK" '$1 == "Edit"' 1 "0"
xdotool key Return
ui_gone_within 5 "Enter with 0 closes the prompt" "$ASK"
expect_within 10 "block without end is saved" \
  "cfg['override'] == {'mode': 'block', 'until': 0} and cfg['enabled'] is True"
expect_within 5 "the panel's job adds the rule at once" "$RULE_ON"
expect_within 5 "the event log gets the settings-screen line" \
  "$PANEL_LINES == ['（設定畫面）已斷網，按「恢復照時段」才會再通']"
ui_within 5 "the output box shows the completion line" "$MAIN" \
  '$1 ~ /^RichEdit/ && index($8, "\\n✅ 已斷網，按「恢復照時段」才會再通\\n")'
shows "$(label 手動斷網)" || fail "the verdict line does not name the manual block"
expect_within 13 "the guard takes the manual block over at its next tick" \
  "hb['reason'] == 'manual_block' and hb['blocked'] is True and $RULE_ON"
ui_within 12 "the network row reads cut" "$MAIN" "$(label_is 已斷網)"
note_duplicates
shot 06-blocked

# ---------------------------------------------------------------------------------------
step="3 resume"
echo "== e2e-panel: $step (at $(($(date +%s) - started)) s)"
click "$MAIN" "$(button 恢復照時段)"
expect_within 10 "the override is dropped from config.json" \
  "cfg['override'] is None and cfg['enabled'] is True"
expect_within 5 "the event log gets the settings-screen line" \
  "${PANEL_LINES}[-1:] == ['（設定畫面）已恢復照時段']"
ui_within 5 "the output box shows the completion line" "$MAIN" \
  '$1 ~ /^RichEdit/ && index($8, "\\n✅ 已恢復照時段\\n")'
expect "the rule follows the schedule again at once" "$RULE_AGREES"
expect_within 13 "the guard follows the schedule at its next tick" \
  "hb['reason'] == ('schedule_block' if $SCHED_BLOCK else 'schedule_allow') and $RULE_AGREES"
! shows "$(label 手動斷網)" || fail "the verdict line still names the manual block"
note_duplicates
shot 07-resumed

# ---------------------------------------------------------------------------------------
step="4 save Monday"
echo "== e2e-panel: $step (at $(($(date +%s) - started)) s)"
week_before=$(sim eval "cfg['week']")
type_into "$MAIN" '$1 == "Edit"' 1 "8-12"
[ "$(edit_text 1)" = 8-12 ] || fail "Monday's entry reads \"$(edit_text 1)\" after typing 8-12"
expect "typing alone saves nothing" "cfg['week'] == $week_before"
shot 08-monday-typed
click "$MAIN" "$(button 儲存時段)"
expect_within 10 "Monday is saved as 8:00 to 12:00, the other days unchanged" \
  "cfg['week'] == [[[480, 720]]] + ${week_before}[1:]"
expect_within 5 "the event log gets the settings-screen line with the verdict" \
  "${PANEL_LINES}[-1].startswith('（設定畫面）時段已儲存。') and len(${PANEL_LINES}) == 3"
ui_within 5 "the output box shows the completion line" "$MAIN" \
  '$1 ~ /^RichEdit/ && index($8, "\\n✅ 時段已儲存。")'
expect "the rule agrees with the new week" "$RULE_AGREES"
note_duplicates
shot 09-monday-saved

# ---------------------------------------------------------------------------------------
step="5 save today all day"
echo "== e2e-panel: $step (at $(($(date +%s) - started)) s)"
today=$(sim eval "__import__('time').localtime().tm_wday")
type_into "$MAIN" '$1 == "Edit"' $((today + 1)) "0-24"
click "$MAIN" "$(button 儲存時段)"
expect_within 10 "today is saved as the whole day" "cfg['week'][$today] == [[0, 1440]]"
expect_within 5 "the panel's job removes the rule at once" "rules == []"
ui_within 5 "today's entry shows the canonical form" "$MAIN" '$1 == "Edit" && $8 == "全天"'
[ "$(edit_text $((today + 1)))" = 全天 ] || fail "today's entry reads \"$(edit_text $((today + 1)))\""
ui_within 5 "the network row reads allowed" "$MAIN" "$(label_is 可以上網)"
# Only the state matters here: the guard logs a line when its reason changes, and the
# default week may already have let the internet in today.
expect_within 20 "the guard keeps the allowed state at its next tick" \
  "hb['reason'] == 'schedule_allow' and hb['blocked'] is False and rules == []"
shot 10-today-all-day

# ---------------------------------------------------------------------------------------
step="6 pause, then enable again with the task there"
echo "== e2e-panel: $step (at $(($(date +%s) - started)) s)"
old=$(sim eval "$TASK['pid']")
win_alive "$old" || fail "the task's guard (pid $old) is not running before the step"
click_for 5 "$MAIN" "$(button 暫停管理)" "暫停管理"
click "暫停管理" '$1 == "Button" && $2 == 6'   # Yes
expect_within 10 "pausing saves management off" "cfg['enabled'] is False and rules == []"
ui_within 15 "the toggle button offers enabling again" "$MAIN" "$(button 啟用上網時間管理)"
click_for 5 "$MAIN" "$(button 啟用上網時間管理)" "啟用上網時間管理"
click "啟用上網時間管理" '$1 == "Button" && $2 == 6'   # Yes
expect_within 20 "enabling again registers and runs the task afresh" \
  "cfg['enabled'] is True and $TASK['runs'] == 2 and $TASK['pid'] not in (0, $old)"
panel_lives "enabling stopped the old guard"
win_alive "$old" && fail "the old guard (pid $old) outlived enabling again"
expect_within 12 "the new guard writes its heartbeat" "hb['pid'] == $TASK['pid']"
ui_within 15 "the toggle button offers pausing" "$MAIN" "$(button 暫停管理)"
shot 11-enabled-again

# ---------------------------------------------------------------------------------------
step="6b closing with an unsaved day"
echo "== e2e-panel: $step (at $(($(date +%s) - started)) s)"
week_before=$(sim eval "cfg['week']")
type_into "$MAIN" '$1 == "Edit"' 2 "7-8"
ASK="儲存時段"
xdotool key alt+F4
ui_within 5 "closing with an unsaved day asks first" "$ASK" '$1 == "Button" && $2 == 2'
ctl_ask=$(probe tree "$ASK" | awk -F'\t' '$2 == 65535 { print $8 }')
[ "$ctl_ask" = "時段還沒儲存，要先儲存嗎？" ] || fail "the closing question reads: $ctl_ask"
shot 11b-close-unsaved
click "$ASK" '$1 == "Button" && $2 == 2'   # Cancel
ui_gone_within 5 "the question closes after Cancel" "$ASK"
panel_lives "Cancel was pressed"
[ "$(edit_text 2)" = 7-8 ] || fail "Tuesday reads \"$(edit_text 2)\" after Cancel"
xdotool key alt+F4
click "$ASK" '$1 == "Button" && $2 == 7'   # No
ui_gone_within 5 "No closes the panel" "$MAIN"
expect "No saves nothing" "cfg['week'] == $week_before"

# ---------------------------------------------------------------------------------------
step="7 start-up update of an older guard"
echo "== e2e-panel: $step (at $(($(date +%s) - started)) s)"
kill -9 "$panel" 2>/dev/null || true
wait "$panel" 2>/dev/null || true
ui_gone_within 5 "the closed panel's window goes" "$MAIN"
"$wine" schtasks /End /TN '\Lumdra\Pelarin' >/dev/null
# An older copy, running as a guard that nobody started through the task.
touch -d '3 days ago' "$copy"
"$wine" 'C:\ProgramData\LumdraPelarin\LumdraPelarin.exe' --enforce >/dev/null 2>&1 &
oldguard=$!
beat=$(sim eval "hb['ts']")
expect_within 15 "the older guard runs and beats" "hb['ts'] > $beat and hb['pid'] != $TASK['pid']"
old=$(sim eval "hb['pid']")
runs=$(sim eval "$TASK['runs']")
"$wine" "$exe" >>"$art/panel-output.txt" 2>&1 &
panel=$!
ui_within 30 "the panel opens" "$MAIN" "$(label 管控環境)"
expect_within 20 "the start-up replaces the older copy and runs the task again" \
  "$TASK['runs'] == $runs + 1 and $TASK['pid'] != $old"
[ "$(stat -c %Y "$copy")" = "$(stat -c %Y "$exe")" ] && cmp -s "$copy" "$exe" ||
  fail "the guard's copy was not replaced by the running program"
panel_lives "its start-up update stopped the older guard"
win_alive "$old" && fail "the older guard (pid $old) outlived the update"
wait "$oldguard" 2>/dev/null || true
expect_within 12 "the new guard writes its heartbeat" "hb['pid'] == $TASK['pid']"
shot 12-updated

# ---------------------------------------------------------------------------------------
step="8 complete removal with a guard running"
echo "== e2e-panel: $step (at $(($(date +%s) - started)) s)"
old=$(sim eval "$TASK['pid']")
win_alive "$old" || fail "no guard runs before the removal"
click_for 5 "$MAIN" "$(button 完全移除)" "完全移除"
click "完全移除" '$1 == "Button" && $2 == 6'   # Yes
expect_within 20 "complete removal leaves no task, no task folder and no rule" \
  "tasks == {} and task_folders == [] and rules == []"
poll 10 eval "[ ! -e '$E2E_DATA' ]" || fail "complete removal left the data folder: $(ls -A "$E2E_DATA")"
win_alive "$old" && fail "the guard (pid $old) outlived complete removal"
ui_within 10 "the output box ends the job with its completion line" "$MAIN" \
  '$1 ~ /^RichEdit/ && index($8, "\\n✅ 已完全移除，現在隨時可以上網\\n")'
panel_lives "complete removal stopped the guard"
shot 13-removed

# ---------------------------------------------------------------------------------------
step="9 every control by keyboard, then enabling with Space and Enter"
echo "== e2e-panel: $step (at $(($(date +%s) - started)) s)"
ui_within 15 "after the removal the toggle button offers enabling" "$MAIN" "$(button 啟用上網時間管理)"
# The control with the panel's keyboard focus: "DeckButton TEXT", or "Edit Y" for a day,
# Y its place on the screen.
focused() {
  probe tree "$MAIN" | awk -F'\t' 'NR > 1 && index($7, "f") {
    print ($1 == "Edit" ? "Edit " $4 : $1 " " $8) }'
}
# tab WHERE: presses Tab with the focus at WHERE and waits until it has moved; prints where
# it went.
tab() {
  local was=$1 now=$1
  xdotool key Tab
  poll 3 eval 'now=$(focused); [ "$now" != "$was" ]' || fail "Tab did not move the focus from \"$was\""
  echo "$now"
}
# One round of Tab from wherever the focus is: 19 stops, then the first again.
stops=()
at=$(focused)
for _ in $(seq 19); do
  at=$(tab "$at")
  stops+=("$at")
done
start=-1
for i in "${!stops[@]}"; do [ "${stops[$i]}" != "DeckButton 啟用上網時間管理" ] || start=$i; done
((start >= 0)) || fail "Tab never reached the toggle button; it went: ${stops[*]}"
order=("${stops[@]:start}" "${stops[@]:0:start}")
order=("${order[@]/#Edit */Edit}")
reading=("DeckButton 啟用上網時間管理" "DeckButton 立即斷網" "DeckButton 暫時開放上網"
  "DeckButton 恢復照時段" Edit Edit Edit Edit Edit Edit Edit "DeckButton 儲存時段"
  "DeckButton 平日都跟星期一一樣" "DeckButton 星期日跟星期六一樣" "DeckButton 設定管理密碼"
  "DeckButton 看斷網紀錄" "DeckButton 完全移除" "DeckButton A+" "DeckButton A-")
[ "$(printf '%s|' "${order[@]}")" = "$(printf '%s|' "${reading[@]}")" ] ||
  fail "Tab goes: $(printf '%s|' "${order[@]}")"
echo "   Tab stops in order: $(printf '%s|' "${order[@]}")"
at=$(tab "$at")
[ "$at" = "${stops[0]}" ] || fail "the 20th Tab does not come round to the first stop again"
until [ "$at" = "DeckButton 啟用上網時間管理" ]; do at=$(tab "$at"); done
shot 14-keyboard-focus
ASK="啟用上網時間管理"
xdotool key space
ui_within 5 "Space on the focused toggle button asks the enabling question" "$ASK" \
  '$1 == "Button" && $2 == 6'
expect "nothing happens before the answer" "tasks == {} and cfg is None"
xdotool key Return   # the question's default button, Yes
ui_gone_within 5 "Enter answers the question" "$ASK"
expect_within 20 "enabling by keyboard saves config.json with management on and registers the task" \
  "cfg is not None and cfg['enabled'] is True and cfg['override'] is None
    and list(tasks) == [r'\\Lumdra\\Pelarin'] and tasks[r'\\Lumdra\\Pelarin']['runs'] == 1"
expect_within 12 "the guard started by the task writes a fresh heartbeat" \
  "hb is not None and hb['pid'] == $TASK['pid'] and now - hb['ts'] < 45"
ui_within 15 "after the refresh the toggle button offers pausing" "$MAIN" "$(button 暫停管理)"
poll 5 eval '[ "$(focused)" = "DeckButton 暫停管理" ]' ||
  fail "the focus is on \"$(focused)\", not back on the toggle button after the job"
expect "the rule agrees with the schedule right after enabling" "$RULE_AGREES"
note_duplicates
shot 15-enabled-by-keyboard

# ---------------------------------------------------------------------------------------
"$wineserver" -k 2>/dev/null || true
printf '%s\n' "${shots[@]}"
echo "   (the integer input refused \"x\" with: $refusal)"
((${#duplicates[@]} == 0)) || printf '   NOTE: duplicate block rules seen after step %s\n' "${duplicates[@]}"
echo "== e2e-panel passed: 9 steps, $(($(date +%s) - started)) s"
