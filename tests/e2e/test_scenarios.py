"""LumdraPelarin.exe and the core's installation under Wine against the simulated Windows
tools (tests/sim_tools): the guard's first tick, the day's time running out, tampering,
faults, installation, crash safety and readers holding the shared files. Where a scenario
waits for the guard's reaction rather than for its pace, the guard is the test helper's
(one-second tick)."""
import datetime
import json
import random
import re
import shutil
import time

import pytest

from harness import EXE, HELPER, HELPER_TICK, TICK, STAMPED, poll
from simctl import RULE, TASK, VARIANTS

IPS = ("1.0.0.0-9.255.255.255,11.0.0.0-126.255.255.255,128.0.0.0-169.253.255.255,"
       "169.255.0.0-172.15.255.255,172.32.0.0-192.167.255.255,192.169.0.0-223.255.255.255,"
       "::2-fbff:ffff:ffff:ffff:ffff:ffff:ffff:ffff,fe00::-fe7f:ffff:ffff:ffff:ffff:ffff:ffff:ffff,"
       "fec0::-feff:ffff:ffff:ffff:ffff:ffff:ffff:ffff")
DESCRIPTION = "Lumdra-上網時間管理：不在可上網時段時封鎖連到網際網路（區網照通）"
CFG_BLOCK = ('{"v": 1, "enabled": true, "week": [[[960, 1260]], [[960, 1260]], [[960, 1260]], '
             '[[960, 1260]], [[960, 1260]], [[540, 1260]], [[540, 1260]]], '
             '"override": {"mode": "block", "until": 0}, "pw": null}')
CFG_ALLDAY = ('{"v": 1, "enabled": true, "week": [[[0, 1440]], [[0, 1440]], [[0, 1440]], '
              '[[0, 1440]], [[0, 1440]], [[0, 1440]], [[0, 1440]]], "override": null, "pw": null}')
DAMAGED = "⚠ 設定檔損壞，先照上次的設定管理（請打開「上網時間管理」再儲存一次）"
REFUSAL = ("An error occurred while attempting to contact the Windows Defender Firewall service. "
           "Make sure that the service is running and try your request again.")
# Waits for the helper's next tick, and for the program's.
NEXT = 3 * HELPER_TICK + 5
NEXT_TICK = TICK + 3


def rule_on(v):
    return len(v.rules) == 1 and v.rules[0]["enabled"]


def blocking(h, guard):
    """Management on with a manual block and a guard of the given kind holding the rule;
    returns the guard's Linux process and Windows process id."""
    h.fresh_data()
    h.sim.write("config.json", CFG_BLOCK)
    proc = guard()
    v = h.sim.wait(TICK + 2, lambda v: rule_on(v) and v.hb is not None,
                   "the guard blocks at its first tick")
    return proc, v.hb["pid"]


def test_prefix_has_the_simulated_tools(headless):
    p = headless.prefix
    out = p.run("cmd", "/c", "echo %ProgramData%").out.strip()
    assert out == headless.data_win.rsplit("\\", 1)[0], f"ProgramData is \"{out}\" in the prefix"
    r = p.run("netsh", "advfirewall", "firewall", "show", "rule", f"name={RULE}")
    assert r.rc == 1 and r.out.strip() == "No rules match the specified criteria.", \
        f"netsh in the prefix is not the simulated one (rc {r.rc}: {r.out})"


# ---- the program's guard: its first tick ------------------------------------------------

def test_guard_first_tick(headless):
    h, p = headless, headless.prefix
    h.fresh_data()
    h.sim.write("config.json", CFG_BLOCK)
    guard = h.product_guard()
    h.sim.wait(12, rule_on, "the block rule appears within one tick")
    h.sim.check(lambda v: v.rules[0] == {
        "name": RULE, "dir": "out", "action": "block", "enabled": True, "profile": "any",
        "remoteip": IPS, "description": DESCRIPTION},
        "the rule is written with the properties of the block rule")
    # A tool logs its call just after it saves the state.
    h.sim.wait(5, lambda v: any(c["argv"] == [
        "netsh", "advfirewall", "firewall", "add", "rule", f"name={RULE}", "dir=out",
        "action=block", "enable=yes", "profile=any", f"remoteip={IPS}",
        f"description={DESCRIPTION}"] for c in v.calls),
        "the add command reaches netsh item by item, Chinese description intact")
    h.sim.wait(5, lambda v: v.hb is not None, "the heartbeat is written after the tick")
    h.sim.check(lambda v: re.fullmatch(
        r'\{"ts": [0-9]+\.[0-9]+, "blocked": true, "reason": "manual_block", "pid": [0-9]+\}',
        v.hb_text) and v.now - v.hb["ts"] < 45,
        "the heartbeat is one line in the guard's format, fresh, blocked for manual_block")
    guard_win = h.sim.view().hb["pid"]
    assert p.alive(guard_win), f"the heartbeat's pid {guard_win} is not a running process"
    h.sim.check(lambda v: v.messages == ["背景守護啟動", "手動斷網 → 斷網"]
                and all(STAMPED.fullmatch(line) for line in v.log),
                "the event log holds the start and the state line, each stamped")

    lines = len(h.sim.view().log)
    started = time.monotonic()
    r = p.run(EXE, "--enforce", timeout=30)
    took = time.monotonic() - started
    assert r.rc == 0, f"a second guard ended with exit code {r.rc}, not 0"
    assert took < 8, f"a second guard took {took:.1f} s to give way, not at once"
    assert len(h.sim.view().log) == lines, "a second guard wrote to the event log"
    assert guard.poll() is None, "the first guard died when a second one started"


# ---- the time zone ----------------------------------------------------------------------

def test_guard_keeps_the_zone_recorded_at_enabling(headless):
    """Wine's Windows zone follows the Unix TZ: the guard runs in Tokyo's zone, then in New
    York's, with a week open now in Tokyo only. The rule follows the recorded zone."""
    h = headless
    h.fresh_data()
    tokyo = datetime.timezone(datetime.timedelta(hours=9))  # no daylight saving there
    here = datetime.datetime.now(tokyo)
    minute = here.hour * 60 + here.minute
    week = [[] for _ in range(7)]
    week[here.weekday()] = [[max(0, minute - 60), min(1440, minute + 60)]]
    cfg = json.loads(CFG_ALLDAY)
    cfg["week"] = week
    cfg["zone"] = "Tokyo Standard Time"
    h.sim.write("config.json", json.dumps(cfg))

    def runs_in(tz, before):
        guard = h.product_guard(env={"TZ": tz})
        v = h.sim.wait(TICK + 5, lambda v: v.hb is not None and v.hb["pid"] != before,
                       f"the guard under TZ={tz} writes a heartbeat")
        h.prefix.stop(guard)
        return v

    v = runs_in("Asia/Tokyo", None)
    assert v.rules == [] and v.hb["reason"] == "schedule_allow", \
        f"in the recorded zone the slot is open: {v.hb}, rules {v.rules}"
    v = runs_in("America/New_York", v.hb["pid"])
    assert v.rules == [] and v.hb["reason"] == "schedule_allow", \
        f"with the system's zone moved the slot stays open: {v.hb}, rules {v.rules}"
    # The second guard's lines are stamped in Tokyo's time too.
    stamp = datetime.datetime.strptime(v.log[-1][:19], "%Y-%m-%d %H:%M:%S")
    now = datetime.datetime.now(tokyo).replace(tzinfo=None)
    assert abs((now - stamp).total_seconds()) < 120, f"{v.log[-1]} is not Tokyo's time {now}"


# ---- the daily limit --------------------------------------------------------------------

def test_guard_ends_the_days_time_and_a_parents_allow_adds_none(headless):
    """The program's guard counts use at its own pace: 20 s left of a 2-minute limit."""
    h = headless
    h.fresh_data()
    today = time.strftime("%Y-%m-%d")
    cfg = json.loads(CFG_ALLDAY)
    cfg["daily_minutes"] = [2] * 7
    h.sim.write("config.json", json.dumps(cfg))
    h.sim.write("usage.json", json.dumps({today: 100}))  # the file's first form
    h.product_guard()
    v = h.sim.wait(60, lambda v: rule_on(v) and v.hb and v.hb["reason"] == "allowance_used",
                   "the rule is added once the day's last 20 s are used")
    assert "今天的時間用完 → 斷網" in v.messages, f"no state line for the used-up day: {v.messages}"
    day = lambda v: ((v.usage or {}).get("days") or {}).get(today, {})  # noqa: E731
    record = day(h.sim.wait(5, lambda v: day(v).get("used", 0) >= 120,
                            "usage.json holds the two minutes in its second form"))
    used = record["used"]
    assert used < 140, f"usage.json counts {used} s for two minutes"
    assert record.get("limit") == 2, f"usage.json lacks the day's limit: {record}"

    cfg["override"] = {"mode": "allow", "until": time.time() + 3600}
    h.sim.write("config.json", json.dumps(cfg))
    h.sim.wait(NEXT_TICK, lambda v: v.rules == [] and v.hb["reason"] == "temp_allow",
               "a parent's allow opens it again at the next tick")
    time.sleep(TICK + 2)
    h.sim.check(lambda v: day(v)["used"] == used and v.hb["reason"] == "temp_allow",
                "the time opened by a parent adds no use")


# ---- tampering ------------------------------------------------------------------------

@pytest.mark.parametrize("change, logged", [
    (["set", "rule", f"name={RULE}", "new", "enable=no"], 0),
    (["delete", "rule", f"name={RULE}"], 1),
], ids=["disabled", "deleted"])
def test_guard_puts_the_rule_back(headless, change, logged):
    h = headless
    blocking(h, h.helper_guard)
    before = h.sim.view()
    state_lines = before.messages.count("手動斷網 → 斷網")
    # The tool's own command, as anyone with administrator rights could type it.
    r = h.prefix.run("netsh", "advfirewall", "firewall", *change)
    assert r.rc == 0, f"the rule cannot be changed behind the guard's back: {r.out}"
    h.sim.wait(NEXT, rule_on, "the rule is back, switched on, at the next tick")
    notice = "⚠ 斷網規則被刪掉，已補回"
    if logged:
        h.sim.wait(3, lambda v: v.messages.count("手動斷網 → 斷網") == state_lines + 1
                   and v.messages.count(notice) == 1,
                   "adding a deleted rule again logs the state line and the notice")
    else:
        h.sim.check(lambda v: len(v.log) == len(before.log),
                    "switching the rule back on wrote to the event log")
    time.sleep(3 * HELPER_TICK)
    h.sim.check(lambda v: v.messages.count(notice) == logged,
                "the notice is written once per deletion, not at every tick")


def test_guard_follows_a_week_of_whole_days(headless):
    h = headless
    blocking(h, h.helper_guard)
    h.sim.write("config.json", CFG_ALLDAY)
    h.sim.wait(NEXT, lambda v: v.rules == [],
               "a week of whole days removes the rule within one tick")
    h.sim.wait(3, lambda v: v.log[-1].endswith(" 時段內 → 可上網"),
               "the removal is logged as in the slots, internet allowed")
    h.sim.wait(3, lambda v: v.hb and v.hb["blocked"] is False
               and v.hb["reason"] == "schedule_allow", "the heartbeat follows")


# ---- faults ---------------------------------------------------------------------------

@pytest.mark.parametrize("text", [
    '{"v": 1, "enabled": true, "week": [[[960, 1260]], [[9',
    '這不是設定檔 {',
    '{"v": 1, "enabled": true, "override": {"mode": "block", "until": "later"}}',
    '{"v": "1", "enabled": "yes", "week": [[["16:00", "21:00"]], [], [], [], [], [], []], '
    '"override": [], "pw": 5}',
], ids=["truncated", "not JSON", "an until of text", "members of the wrong kind"])
def test_guard_survives_a_broken_config(headless, request, text):
    h = headless
    guard, _ = blocking(h, h.helper_guard)
    name = request.node.callspec.id
    since = time.time()
    lines = len(h.sim.view().log)
    h.sim.write("config.json", text)
    if name in ("truncated", "not JSON"):
        h.sim.wait(NEXT, lambda v: DAMAGED in v.messages[lines:],
                   "a config.json that does not parse gives way to the last sound one")
        h.sim.wait(NEXT, lambda v: rule_on(v) and v.hb["ts"] > since + 1.5
                   and v.hb["reason"] == "manual_block", "which keeps the rule")
    # Whatever the file holds, the guard keeps ticking: a heartbeat or an error line per
    # tick. A heartbeat counts from 1.5 s after the write on, when the tick that was under
    # way at the write has surely ended.
    h.sim.wait(NEXT + 3, lambda v: (v.hb and v.hb["ts"] > since + 1.5)
               or any(m.startswith("出錯：") for m in v.messages[lines:]),
               f"the guard goes on ticking with a config.json that is {name}")
    assert guard.poll() is None, f"the guard died on a config.json that is {name}"
    h.sim.write("config.json", CFG_BLOCK)
    h.sim.wait(NEXT, lambda v: len(v.rules) == 1, "a sound config.json again brings the rule back")
    h.sim.wait(3, lambda v: v.hb and v.hb["reason"] == "manual_block" and v.now - v.hb["ts"] < 5,
               "and a fresh heartbeat")


def test_guard_without_its_data_folder(headless):
    h = headless
    guard, guard_win = blocking(h, h.helper_guard)
    since = time.time()
    shutil.rmtree(h.data)
    h.sim.wait(NEXT, lambda v: v.rules == [], "with the data folder gone the rule is removed")
    h.sim.wait(2 * NEXT, lambda v: sum(
        1 for c in v.calls if c["ppid"] == guard_win and c["ts"] > since
        and c["argv"][:4] == ["netsh", "advfirewall", "firewall", "show"]) >= 2,
        "the guard goes on ticking without its data folder (asks netsh each tick)")
    assert guard.poll() is None, "the guard died when its data folder went away"
    h.sim.check(lambda v: not v.data_exists(), "nothing recreated the data folder")
    h.data.mkdir(parents=True)
    h.sim.write("config.json", CFG_BLOCK)
    h.sim.wait(NEXT, lambda v: len(v.rules) == 1 and v.hb and v.hb["reason"] == "manual_block",
               "the guard takes up a new data folder")


def test_guard_with_a_failing_netsh(headless):
    h, p = headless, headless.prefix
    guard, guard_win = blocking(h, h.helper_guard)
    lines = len(h.sim.view().log)
    h.sim.edit(lambda s: s.update(faults={"netsh": {"rc": 1, "text": REFUSAL}}))
    h.sim.wait(NEXT, lambda v: any(m == f"出錯：加入斷網規則失敗：{REFUSAL}"
                                   for m in v.messages[lines:]),
               "a failing netsh is logged as an error of the tick")
    beat = h.sim.view().hb["ts"]
    h.sim.wait(NEXT, lambda v: sum(1 for m in v.messages[lines:] if m.startswith("出錯：")) >= 2,
               "the error repeats at the next tick")
    h.sim.check(lambda v: v.hb["ts"] == beat, "no heartbeat is written while every tick fails")
    # Cleared while the guard sleeps after a failed tick whose last question, whether the
    # rule is there, failed too: its next tick then adds the rule afresh, which it logs.
    h.sim.wait(NEXT, lambda v: v.calls[-1]["argv"][3] == "show" and v.calls[-1]["rc"] == 1,
               "a failed tick ends asking for the rule", interval=0.02)
    h.sim.edit(lambda s: s.update(faults={}))
    lines = len(h.sim.view().log)
    h.sim.wait(NEXT, lambda v: v.hb["ts"] > beat and v.hb["blocked"] and rule_on(v),
               "once netsh works again the guard recovers")
    h.sim.check(lambda v: any(m == "手動斷網 → 斷網" for m in v.messages[lines:]),
                "the recovery is logged as the state line")
    assert guard.poll() is None, "the guard died on failing commands"
    p.stop(guard)
    assert not p.alive(guard_win), "the guard outlived kill -9"


# ---- installation ---------------------------------------------------------------------

def core_job(h, job, *args):
    """e2e_install JOB: the core's install or uninstall; its lines."""
    r = h.prefix.run(HELPER, job, *args)
    assert r.rc == 0, f"e2e_install {job} ended with {r.rc}: {r.out}"
    return r.out.splitlines()


def has_line(lines, line, message):
    assert line in lines, f"{message}: no line \"{line}\" in: {lines}"


def installed(h):
    """The core's installation of the test helper: its lines and the task guard's pid."""
    lines = core_job(h, "install")
    v = h.sim.wait(TICK + 2, lambda v: v.task and v.hb and v.hb["pid"] == v.task["pid"],
                   "the guard started by the task writes its heartbeat")
    return lines, v.task["pid"]


def service_state(h):
    return h.prefix.run(HELPER, "service", "state").out.strip()


def safe_boot_entry(h, mode, name="LumdraPelarin"):
    key = f"HKLM\\SYSTEM\\CurrentControlSet\\Control\\SafeBoot\\{mode}\\{name}"
    return h.prefix.run("reg", "query", key).rc == 0


# The system's own protection, which Wine's safe-boot list does not hold.
PROTECTION = ("BFE", "MpsSvc", "mpsdrv")


def test_install(headless):
    h, p = headless, headless.prefix
    data_win = h.data_win
    lines = core_job(h, "install")
    has_line(lines, "[dim] 　✔ 背景守護程式已就位", "install copies the program")
    has_line(lines, "[dim] 　✔ 已設定開機自動執行的背景守護", "install registers the task")
    # Wine's policy store answers that no account holds any right, and takes changes silently.
    has_line(lines, "[dim] 　✔ 孩子的帳號不能再改時區",
             "install takes the time-zone right through the real calls")
    has_line(lines, "[dim] 　✔ 安全模式開機時也會照時段斷網", "install registers the safe-mode service")
    zone = h.data / "zone_right.json"
    assert zone.exists() and zone.read_text() == '{"taken":[]}', \
        "install did not record who held the time-zone right (nobody, under Wine)"
    assert h.data.is_dir(), "install made no data folder"
    h.sim.check(lambda v: [c["argv"] for c in v.calls if c["argv"][0] == "icacls"] == [[
        "icacls", data_win, "/inheritance:r", "/grant:r", "*S-1-5-18:(OI)(CI)F",
        "*S-1-5-32-544:(OI)(CI)F"]], "the folder lock runs once, exactly as the access rule says")
    copy = h.data / "LumdraPelarin.exe"
    assert copy.stat().st_size == HELPER.stat().st_size, "the copy's size differs"
    assert int(copy.stat().st_mtime) == int(HELPER.stat().st_mtime), \
        "the copy's modification second differs from the file installed from"
    h.sim.check(lambda v: v.cfg is not None and v.cfg["enabled"] is False,
                "a default config.json is written")
    h.sim.check(lambda v: not v.data_exists("task.xml"), "task.xml is gone again")
    h.sim.check(lambda v: list(v.tasks) == [TASK]
                and v.task["command"] == data_win + "\\LumdraPelarin.exe"
                and v.task["arguments"] == "--enforce" and v.task_folders == ["\\Lumdra"],
                "the scheduler holds a valid definition running the copy with --enforce")
    h.sim.check(lambda v: [c["argv"][1] for c in v.calls if c["argv"][0] == "schtasks"]
                == ["/Query", "/Create", "/Run"]
                and [c["argv"] for c in v.calls if c["argv"][1:2] == ["/Create"]] == [[
                    "schtasks", "/Create", "/TN", TASK, "/XML", data_win + "\\task.xml", "/F"]],
                "the task is registered from task.xml in the data folder and run once")
    first = h.sim.view().task["pid"]
    assert p.alive(first), f"the task's guard (pid {first}) is not running"
    h.sim.wait(12, lambda v: v.hb and v.hb["pid"] == first and v.hb["reason"] == "off",
               "the guard started by the task writes its heartbeat")
    # The started guard and the installer write at the same moment, in either order.
    h.sim.check(lambda v: sorted(v.messages) == sorted(["啟用／更新背景守護", "背景守護啟動",
                                                        "管理停用 → 可上網"]),
                "the event log shows the installation and the guard's start")
    h.sim.write("config.json", CFG_BLOCK)
    h.sim.wait(NEXT, lambda v: len(v.rules) == 1, "the installed guard blocks when told to")


def test_scheduler_refuses_changed_definitions(headless):
    """A check of the check: the simulated scheduler takes the definition as install wrote
    it and refuses it with any one thing changed."""
    h, p = headless, headless.prefix
    core_job(h, "install")

    def create():
        return p.run("schtasks", "/Create", "/TN", "\\Lumdra\\Check", "/XML",
                     "C:\\sim\\variant.xml", "/F").rc == 0

    h.sim.write_variant("as-written")
    assert create(), "the simulated scheduler refuses the definition that install wrote"
    p.run("schtasks", "/Delete", "/TN", "\\Lumdra\\Check", "/F")
    taken = []
    for name in VARIANTS:
        h.sim.write_variant(name)
        if create():
            taken.append(name)
    assert not taken, f"the simulated scheduler takes a definition with {taken}"
    h.sim.check(lambda v: list(v.tasks) == [TASK], "no refused definition was registered")


def test_install_again(headless):
    h, p = headless, headless.prefix
    _, first = installed(h)
    copy = h.data / "LumdraPelarin.exe"
    ctime = copy.stat().st_ctime_ns
    core_job(h, "install")
    assert not p.alive(first), f"a second install left the running guard (pid {first}) alive"
    second = h.sim.view().task["pid"]
    assert second != first and p.alive(second), "a second install started no new guard"
    assert copy.stat().st_ctime_ns > ctime and copy.read_bytes() == HELPER.read_bytes(), \
        "a second install did not replace the copy"
    h.sim.wait(12, lambda v: v.hb and v.hb["pid"] == second, "the new guard writes its heartbeat")


def test_safe_mode_service(headless):
    """Through Wine's real service control manager. Safe mode itself cannot be had here: the
    helper, running as the guard's copy, takes it as given."""
    h, p = headless, headless.prefix
    _, first = installed(h)
    h.sim.write("config.json", CFG_BLOCK)
    assert service_state(h) == "stopped", \
        f"install left no stopped service (state: {service_state(h)})"
    for mode in ("Network", "Minimal"):
        assert safe_boot_entry(h, mode), f"no safe-boot entry for {mode}"
    for name in PROTECTION:
        assert safe_boot_entry(h, "Network", name), f"safe mode with networking misses {name}"
    assert (h.data / "safeboot_added.json").read_text() == '{"added":["BFE","MpsSvc","mpsdrv"]}', \
        "install did not record the safe-boot entries it added"
    p.run("schtasks", "/End", "/TN", TASK)  # safe mode runs no task
    h.sim.edit(lambda s: s.update(firewall_service="stopped"))
    assert p.run(HELPER, "service", "start").rc == 0, "the service does not start"
    h.sim.wait(15, lambda v: any(line.endswith(
        "⚠ 安全模式開機，可是系統防護沒有在執行：這次開機擋不住上網") for line in v.log),
        "a safe-mode start without the system's protection gives its notice")
    h.sim.edit(lambda s: s.update(firewall_service="running"))
    v = h.sim.wait(15, lambda v: v.hb and v.hb["pid"] != first and v.now - v.hb["ts"] < 5
                   and v.hb["reason"] == "manual_block", "the service's guard writes heartbeats")
    service_guard = v.hb["pid"]
    assert p.run(HELPER, "service", "stop").rc == 0, "the service does not take the stop control"
    assert poll(lambda: service_state(h) == "stopped", 10, 0.2), \
        f"the service did not stop on the stop control (state: {service_state(h)})"
    assert not p.alive(service_guard), \
        f"the service's guard (pid {service_guard}) outlived the stop"


def test_uninstall(headless):
    h, p = headless, headless.prefix
    _, guard = installed(h)
    h.sim.write("config.json", CFG_BLOCK)
    h.sim.wait(NEXT, lambda v: len(v.rules) == 1, "the installed guard blocks when told to")
    lines = core_job(h, "uninstall")
    has_line(lines, "[dim] 　✔ 移除安全模式守護", "uninstall removes the safe-mode service")
    assert service_state(h) == "none", f"uninstall left the service (state: {service_state(h)})"
    for mode in ("Network", "Minimal"):
        assert not safe_boot_entry(h, mode), f"uninstall left the safe-boot entry {mode}"
    for name in PROTECTION:
        assert not safe_boot_entry(h, "Network", name), f"uninstall left the entry it added: {name}"
    has_line(lines, "[dim] 　✔ 移除背景守護", "uninstall removes the task")
    has_line(lines, "[dim] 　✔ 解除斷網", "uninstall lifts the block")
    has_line(lines, "[dim] 　✔ 改時區的權限已還原",
             "uninstall gives the time-zone right back through the real calls")
    has_line(lines, "[dim] 　✔ 刪除所有設定", "uninstall deletes the data folder")
    h.sim.check(lambda v: v.tasks == {} and v.task_folders == [] and v.rules == [],
                "uninstall leaves no task, no task folder and no rule")
    assert not h.data.exists(), f"uninstall left the data folder: {list(h.data.iterdir())}"
    assert not p.alive(guard), f"uninstall left the guard (pid {guard}) running"


def test_uninstall_keeps_what_a_surviving_task_runs(headless):
    """A task that cannot be deleted still runs the guard's copy as SYSTEM: the folder and
    the copy stay, closed, so that nobody can put a program of their own at that path."""
    h = headless
    installed(h)
    h.sim.edit(lambda s: s.update(faults={"schtasks delete": {"rc": 1,
                                                              "text": "ERROR: Access is denied."}}))
    lines = core_job(h, "uninstall")
    has_line(lines, "[err] 　✘ 移除背景守護：ERROR: Access is denied.",
             "the failed task delete is reported")
    has_line(lines, "[warn] 　⚠ 背景守護還在，所以資料夾和背景守護程式先留著（孩子改不了）",
             "the removal says what it keeps and why")
    assert sorted(f.name for f in h.data.iterdir()) == ["LumdraPelarin.exe"], \
        f"the removal kept more or less than the guard's copy: {list(h.data.iterdir())}"
    h.sim.check(lambda v: list(v.tasks) == [TASK], "the task the simulated scheduler kept")


# ---- crash safety ---------------------------------------------------------------------

def after_kill(h, what):
    """Every file whole after a kill; the heartbeat's time."""
    v = h.sim.view()
    if v.hb is None or v.cfg is None:
        raise AssertionError(f"a file was left partial after {what}: "
                             f"{h.sim.whole('config.json', 'heartbeat.json')}")
    return v.hb["ts"]


def first_beat(h, what):
    """A fresh data folder whose week allows all day and a heartbeat from the guard's loop,
    ended by a kill: the time of that heartbeat."""
    h.fresh_data()
    h.sim.write("config.json", CFG_ALLDAY)
    loop = h.prefix.start(HELPER, "beat-loop")
    h.sim.wait(10, lambda v: v.hb is not None, "the heartbeat loop writes a heartbeat")
    h.prefix.stop(loop)
    return after_kill(h, what)


@pytest.mark.crash
def test_kills_while_writing(headless, seed):
    """A configuration writer and the guard's loop without pauses (heartbeats as fast as
    they come), killed together at random moments. A kill counts as "while writing" when
    the process had saved or beaten before it."""
    h, p = headless, headless.prefix
    rnd = random.Random(seed)
    print(f"seed {seed}")
    beat = first_beat(h, "the first heartbeat loop")
    writer_busy = loop_busy = saves = 0
    out = p.path.parent / "writer.out"
    for i in range(110):
        before = beat
        out.unlink(missing_ok=True)
        writer = p.start(HELPER, "save-loop", out=out)
        loop = p.start(HELPER, "beat-loop")
        time.sleep(rnd.randrange(20, 90) / 100)
        p.stop(writer)
        p.stop(loop)
        n = out.read_bytes().count(b"saved ")
        saves += n
        writer_busy += n > 0
        beat = after_kill(h, f"kill {2 * (i + 1)} (config writer and heartbeat loop), seed {seed}")
        loop_busy += beat != before
    print(f"config writer 110 kills ({writer_busy} while saving, {saves} saves), "
          f"heartbeat loop 110 ({loop_busy} after beating)")
    assert writer_busy > 50 and loop_busy > 50, \
        f"too few kills hit a process at work (writer {writer_busy}, heartbeat loop {loop_busy})"


@pytest.mark.crash
def test_guard_kills_at_start(headless, seed):
    """The program's guard, killed at a random moment of its start or first tick, which
    ends with its heartbeat."""
    h, p = headless, headless.prefix
    rnd = random.Random(seed ^ 0x5EED)
    print(f"seed {seed}")
    beat = first_beat(h, "the heartbeat loop")
    h.sim.write("config.json", CFG_BLOCK)
    busy = 0
    for i in range(25):
        before = beat
        guard = h.product_guard()
        time.sleep(rnd.randrange(0, 20) / 10)
        p.stop(guard)
        beat = after_kill(h, f"guard kill {i + 1}, seed {seed}")
        busy += beat != before
    print(f"guard 25 kills ({busy} after its heartbeat)")


# ---- readers holding the shared files ---------------------------------------------------

def test_readers_holding_the_shared_files(headless):
    """A reader that does not share delete access (the C run-time, a virus scanner) keeps
    config.json and heartbeat.json open most of the time; the guard's and the panel's
    replacements of those files must still land, and nothing may load as the defaults."""
    h, p = headless, headless.prefix
    blocking(h, h.helper_guard)
    lines = len(h.sim.view().log)
    holders = {}
    for f in ("config.json", "heartbeat.json"):
        out = p.path.parent / f"hold-{f}.out"
        holders[f] = (p.start(HELPER, "hold", f"{h.data_win}\\{f}", 120, out=out), out)
    assert poll(lambda: all(out.exists() and out.read_bytes() for _, out in holders.values()), 10), \
        "the readers do not hold their files"
    expired = time.time() - 5
    h.sim.write("config.json", json.dumps({
        "v": 1, "enabled": True, "week": [[]] * 7,
        "override": {"mode": "allow", "until": expired}, "pw": None}))
    h.sim.wait(NEXT, lambda v: v.cfg["override"] is None and v.cfg["enabled"] is True
               and v.cfg["week"] == [[]] * 7,
               "the guard clears the expired override although config.json is held")
    # The file is written first, then the line.
    h.sim.wait(3, lambda v: "手動設定到期，回到照時段" in v.messages[lines:], "and logs it")
    r = p.run(HELPER, "resave", 60)
    assert r.rc == 0, f"a save failed while config.json was held: {r.out[-200:]}"
    beat = h.sim.view().hb["ts"]
    h.sim.wait(NEXT, lambda v: v.hb["ts"] > beat, "heartbeats land although heartbeat.json is held")
    for f, (proc, out) in holders.items():
        assert proc.poll() is None, f"the reader of {f} let go before the writes were done"
        p.stop(proc)
        last = out.read_text().split()[-1]
        assert int(last) >= 10, f"the reader of {f} held it too seldom: held {last}"
    h.sim.check(lambda v: not any(m.startswith("出錯") or m.startswith("管理停用")
                                  for m in v.messages[lines:]),
                "no tick failed while the files were held, and none decided by the defaults")
    h.sim.check(lambda v: len(v.rules) == 1 and v.hb["blocked"] is True,
                "the rule stayed in force")


# ---- the panel's saves and the guard's clearing, one at a time ----------------------------

def test_saves_meet_a_clearing_guard(headless):
    """The guard's loop without pauses clears an expired override at every tick while
    another process saves a new week 200 times, each with such an override: no save fails,
    none is lost to a guard that read the file before it, and the last week is the one
    that stays."""
    h, p = headless, headless.prefix
    h.fresh_data()
    h.sim.write("config.json", CFG_ALLDAY)
    loop = p.start(HELPER, "beat-loop")
    h.sim.wait(10, lambda v: v.hb is not None, "the guard's loop ticks")
    r = p.run(HELPER, "save-weeks", 200, timeout=120)
    assert r.rc == 0, f"the saves met trouble: {r.out.strip().splitlines()[-1:]}"
    assert r.out.count("saved ") == 200, "not every save was made"
    h.sim.wait(10, lambda v: v.cfg["override"] is None,
               "the guard clears the last save's expired override")
    p.stop(loop)
    h.sim.check(lambda v: v.cfg["week"][0] == [[199, 200]] and v.cfg["enabled"] is True,
                "the file holds the last week saved")

