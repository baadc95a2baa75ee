"""The control panel as a parent uses it: LumdraPelarin.exe on a virtual display in a
prefix with the simulated Windows tools. Real pointer clicks and key presses (xdotool)
enable management, block now, go back to the schedule, save slot texts and a day's limit,
pause, remove, close with an unsaved day (Alt+F4), see a deleted rule under 要注意 and go
round every control with Tab, answering the dialogs; then the simulated firewall and
scheduler, config.json, log.txt, the guard's copy and the window's own texts are checked.
Screenshots go to build/e2e-panel/<test>/.

Each test starts from its own state: a fresh prefix, or management enabled through the
core's installation of the program file (what the panel's enabling does), with the task's
guard beating. The layout moves when the status rows arrive, so every click asks for the
place afresh."""
import json
import os
import re
import stat
import subprocess
import time

import pytest

from harness import (BUILD, CANCEL, EXE, MAIN, NO, PROBE, TICK, YES, box_button, button, edit,
                     label, label_is, output, parse_tree, pixels, poll, PROBE_EVERY)
from simctl import RULE, TASK

COPY_WIN = "C:\\ProgramData\\LumdraPelarin\\LumdraPelarin.exe"
DEFAULT_WEEK = [[[960, 1260]]] * 5 + [[[540, 1260]]] * 2
NEXT_TICK = TICK + 3


def day_field(weekday):
    """The Edit index of a day's slots (Monday 0): each day's row holds its slots, then its
    daily limit."""
    return 2 * weekday + 1


def limit_field(weekday):
    return 2 * weekday + 2


def sched_block(v):
    """Whether management being on blocks now by the schedule alone (no override)."""
    t = time.localtime()
    return not any(s <= t.tm_hour * 60 + t.tm_min < e for s, e in v.cfg["week"][t.tm_wday])


def rule_on(v):
    """Exactly one enabled block rule: the panel and the guard make the rule agree one at a
    time, so the two never both add it."""
    return len(v.rules) == 1 and all(r["enabled"] and r["name"] == RULE and r["dir"] == "out"
                                     and r["action"] == "block" for r in v.rules)


def rule_agrees(v):
    return rule_on(v) if sched_block(v) else v.rules == []


def panel_lines(v):
    """The panel's own event-log lines, without their time stamps."""
    return [m for m in v.messages if m.startswith("（設定畫面）")]


def one_rule_at_most(s, step):
    n = len(s.sim.view().rules)
    assert n <= 1, f"{step}: the firewall now holds {n} rules named {RULE}"


def panel_lives(s, what):
    assert s.panel.poll() is None and s.desktop.tree() is not None, \
        f"the control panel ended itself while {what}"


def opened(s):
    """Opens the panel and waits for its first status."""
    s.open_panel()
    s.desktop.within(30, "the main window shows its first status (管控環境 row)", MAIN,
                     label("管控環境"))


def enabled(s, override=None, week=DEFAULT_WEEK):
    """Management on as the panel's enabling leaves it: config.json, the program file
    installed by the core as the guard's copy, its task's guard beating; then the panel."""
    s.data.mkdir(parents=True, exist_ok=True)
    s.sim.write("config.json", json.dumps({"v": 1, "enabled": True, "week": week,
                                           "override": override, "pw": None}))
    s.prefix.install_program()
    s.sim.wait(TICK + 2, lambda v: v.task and v.hb and v.hb["pid"] == v.task["pid"]
               and v.hb["reason"] != "off", "the task's guard beats")
    opened(s)
    s.desktop.within(15, "the toggle button offers pausing", MAIN, button("暫停管理"))


def finish(s):
    print("screenshots:", *map(str, s.desktop.shots), sep="\n  ")


@pytest.fixture
def screen(desktop):
    s = desktop()
    yield s
    finish(s)


# ---- a fresh computer -----------------------------------------------------------------

def test_panel_opens(screen):
    s, d = screen, screen.desktop
    out = s.prefix.run("cmd", "/c", "echo %ProgramData%").out.strip()
    assert out == "C:\\ProgramData", f"ProgramData is \"{out}\" in the prefix"
    assert not s.data.exists(), "the fresh prefix already has a data folder"
    opened(s)
    d.within(2, "the toggle button offers enabling", MAIN, button("啟用上網時間管理"))
    assert d.shows(label("管理沒有啟用：這台電腦隨時都能上網。")), \
        "the verdict is not \"management off\""
    assert d.shows(label_is("還沒啟用")), "the guard row does not read 還沒啟用"
    monday, sunday = d.edit_text(day_field(0)), d.edit_text(day_field(6))
    assert monday == "16-21" and sunday == "9-21", \
        f"the entries do not show the default week (Monday \"{monday}\", Sunday \"{sunday}\")"
    s.sim.check(lambda v: v.rules == [] and v.tasks == {} and v.cfg is None and v.log == [""],
                "opening the panel changes nothing in the system")
    d.shot("01-start")


def test_panel_enable(screen):
    s, d = screen, screen.desktop
    opened(s)
    ask = "啟用上網時間管理"
    d.click_for(5, MAIN, button("啟用上網時間管理"), ask)
    d.within(2, "the question is a Yes/No box", ask, box_button(YES))
    question = "".join(d.texts(ask, lambda c: c.id == 65535))
    assert question.startswith("啟用後，這台電腦只有在下面設定的時段可以上網。") \
        and question.endswith("要啟用嗎？"), f"the enabling question reads: {question}"
    s.sim.check(lambda v: v.tasks == {} and v.cfg is None, "nothing happens before the answer")
    d.shot("02-enable-question")
    d.click(ask, box_button(YES))
    d.gone_within(5, "the question box closes after Yes", ask)
    s.sim.wait(20, lambda v: v.cfg is not None and v.cfg["enabled"] is True
               and v.cfg["override"] is None and list(v.tasks) == [TASK] and v.task["runs"] == 1,
               "enabling saves config.json with management on and registers the task")
    s.sim.check(lambda v: v.task["command"] == COPY_WIN and v.task["arguments"] == "--enforce",
                "the task runs the guard's copy in the data folder")
    copy = s.data / "LumdraPelarin.exe"
    assert copy.exists() and copy.read_bytes() == EXE.read_bytes(), \
        f"the guard's copy {copy} is missing or differs from the program"
    assert int(copy.stat().st_mtime) == int(EXE.stat().st_mtime), \
        "the guard's copy does not keep the program's modification time"
    s.sim.check(lambda v: any(c["argv"][:3] == ["icacls", "C:\\ProgramData\\LumdraPelarin",
                                                "/inheritance:r"] for c in v.calls),
                "the data folder was locked to SYSTEM and the Administrators")
    s.sim.wait(12, lambda v: v.hb is not None and v.hb["pid"] == v.task["pid"]
               and v.now - v.hb["ts"] < 45, "the guard started by the task writes a fresh heartbeat")
    d.within(10, "the output box ends the job with a verdict line", MAIN, output(
        lambda t: "▶ 啟用上網時間管理\n" in t and re.search(r"\n✅ [^\n\\]+\n$", t)))
    s.sim.check(rule_agrees, "the rule agrees with the schedule right after enabling")
    s.sim.check(lambda v: "啟用／更新背景守護" in v.messages and panel_lines(v) == [],
                "the event log holds the installation line and no settings-screen line")
    d.within(15, "the toggle button offers pausing", MAIN, button("暫停管理"))
    # The rows wait for a reading taken after the job (1.5 s after it, then the reading).
    d.within(15, "after the refresh the guard row reads running", MAIN,
             label("執行中（開機自動執行，每 10 秒照時段檢查一次）"))
    one_rule_at_most(s, "enable")
    d.shot("03-enabled")


def tab_round(d):
    """The control with the panel's keyboard focus: "DeckButton TEXT", "Edit Y X" for a
    day's slots or limit (its place on the screen), or "Output" for the output box."""
    def name(c):
        if c.cls == "Edit":
            return f"Edit {c.y} {c.x}"
        return "Output" if c.cls.startswith("RichEdit") else f"{c.cls} {c.text}"

    def focused():
        rows = d.tree() or []
        return next((name(c) for c in rows[1:] if c.focused), "")

    def tab(was):
        # Presses Tab with the focus at was and waits until it has moved.
        d.key("Tab")
        now = poll(lambda: (lambda f: f if f != was else None)(focused()), 3, PROBE_EVERY)
        assert now, f"Tab did not move the focus from \"{was}\""
        return now
    return focused, tab


def test_panel_by_keyboard(screen):
    """Every control by keyboard, then enabling with Space and Enter."""
    s, d = screen, screen.desktop
    opened(s)
    d.within(15, "the toggle button offers enabling", MAIN, button("啟用上網時間管理"))
    focused, tab = tab_round(d)
    # The account row lists the prefix's one account after the general week.
    user = s.prefix.run("cmd", "/c", "echo %USERNAME%").out.strip()
    d.within(15, "the account row lists the Wine account", MAIN, button(user))
    # One round of Tab from wherever the focus is: 31 stops, then the first again.
    stops = []
    at = focused()
    for _ in range(31):
        at = tab(at)
        stops.append(at)
    toggle = "DeckButton 啟用上網時間管理"
    assert toggle in stops, f"Tab never reached the toggle button; it went: {stops}"
    start = len(stops) - 1 - stops[::-1].index(toggle)
    order = ["Edit" if x.startswith("Edit ") else x for x in stops[start:] + stops[:start]]
    reading = ["DeckButton 啟用上網時間管理", "DeckButton 立即斷網", "DeckButton 暫時開放上網",
               "DeckButton 恢復照時段", "DeckButton 今天多給", "DeckButton 一般時段", f"DeckButton {user}"] + [
                   "Edit"] * 14 + [
        "DeckButton 儲存時段", "DeckButton 平日都跟星期一一樣", "DeckButton 星期日跟星期六一樣",
        "DeckButton 設定管理密碼", "DeckButton 看斷網紀錄", "DeckButton 要注意的紀錄",
        "DeckButton 完全移除", "Output",
        "DeckButton A+", "DeckButton A-"]
    assert order == reading, f"Tab goes: {'|'.join(order)}"
    print("Tab stops in order:", "|".join(order))
    at = tab(at)
    assert at == stops[0], "the 32nd Tab does not come round to the first stop again"
    while at != toggle:
        at = tab(at)
    d.shot("14-keyboard-focus")
    ask = "啟用上網時間管理"
    d.key("space")
    d.within(5, "Space on the focused toggle button asks the enabling question", ask,
             box_button(YES))
    s.sim.check(lambda v: v.tasks == {} and v.cfg is None, "nothing happens before the answer")
    d.key("Return")  # the question's default button, Yes
    d.gone_within(5, "Enter answers the question", ask)
    s.sim.wait(20, lambda v: v.cfg is not None and v.cfg["enabled"] is True
               and v.cfg["override"] is None and list(v.tasks) == [TASK] and v.task["runs"] == 1,
               "enabling by keyboard saves config.json with management on and registers the task")
    s.sim.wait(12, lambda v: v.hb is not None and v.hb["pid"] == v.task["pid"]
               and v.now - v.hb["ts"] < 45, "the guard started by the task writes a fresh heartbeat")
    d.within(15, "after the refresh the toggle button offers pausing", MAIN, button("暫停管理"))
    assert poll(lambda: focused() == "DeckButton 暫停管理", 5, PROBE_EVERY), \
        f"the focus is on \"{focused()}\", not back on the toggle button after the job"
    s.sim.check(rule_agrees, "the rule agrees with the schedule right after enabling")
    one_rule_at_most(s, "enabling by keyboard")
    d.shot("15-enabled-by-keyboard")


# ---- management on --------------------------------------------------------------------

def test_panel_block_now(screen):
    s, d = screen, screen.desktop
    enabled(s)
    ask = "立即斷網"
    d.click_for(5, MAIN, button("立即斷網"), ask)
    assert d.tree(ask)[0].cls == "DeckWindow", "the block prompt is not the integer input"
    d.within(2, "the prompt asks for minutes", ask,
             label("要斷多久？（分鐘）\n\n輸入 0＝一直斷，直到按「恢復照時段」"))
    assert d.texts(ask, edit) == ["0"], "the minutes field does not start at 0"
    d.shot("04-block-prompt")
    d.type_into(ask, edit, 1, "x")
    d.key("Return")

    def refusal_label(c):
        return c.cls == "DeckLabel" and c.text != "" and "要斷多久" not in c.text
    refusal = d.within(5, "a word instead of minutes is refused with a reason under the field",
                       ask, refusal_label).text
    print(f"the integer input refused \"x\" with: {refusal}")
    assert refusal.endswith("\n例如 30、90 或 1.5 小時"), \
        f"the refusal does not say on a line of its own what the field takes: {refusal}"
    s.sim.check(lambda v: v.cfg["override"] is None and panel_lines(v) == [],
                "a refused entry changes nothing")
    d.shot("05-block-refused")
    d.type_into(ask, edit, 1, "0")
    d.key("Return")
    d.gone_within(5, "Enter with 0 closes the prompt", ask)
    s.sim.wait(10, lambda v: v.cfg["override"] == {"mode": "block", "until": 0}
               and v.cfg["enabled"] is True, "block without end is saved")
    s.sim.wait(5, rule_on, "the panel's job adds the rule at once")
    s.sim.wait(5, lambda v: panel_lines(v) == ["（設定畫面）已斷網，按「恢復照時段」才會再通"],
               "the event log gets the settings-screen line")
    d.within(5, "the output box shows the completion line", MAIN,
             output(lambda t: "\n✅ 已斷網，按「恢復照時段」才會再通\n" in t))
    assert d.shows(label("手動斷網")), "the verdict line does not name the manual block"
    s.sim.wait(NEXT_TICK, lambda v: v.hb["reason"] == "manual_block" and v.hb["blocked"] is True
               and rule_on(v), "the guard takes the manual block over at its next tick")
    d.within(12, "the network row reads cut", MAIN, label_is("已斷網"))
    one_rule_at_most(s, "block now")
    d.shot("06-blocked")


def test_panel_block_for_a_while_says_what_follows(screen):
    """A block for 30 minutes that ends while the schedule still blocks says, under the
    verdict, when the schedule opens the internet: the one slot of every day starts three
    hours from now (or early the next day), well after the block."""
    s, d = screen, screen.desktop
    now = time.localtime()
    start = (now.tm_hour * 60 + now.tm_min + 180) % 1380
    enabled(s, week=[[[start, start + 60]]] * 7)
    d.click_for(5, MAIN, button("立即斷網"), "立即斷網")
    d.type_into("立即斷網", edit, 1, "30")
    d.key("Return")
    line = d.within(10, "the line under the verdict says what follows the block", MAIN,
                    lambda c: c.cls == "DeckLabel" and c.text.startswith("到時候照時段仍不能上網，"))
    hours, minutes = divmod(start, 60)
    assert line.text.endswith(f" {hours}:{minutes:02d} 才可以"), \
        f"the line \"{line.text}\" does not name the slot's start"
    d.reveal(MAIN, lambda c: c.text == line.text)  # the job's lines scrolled to the box
    d.shot("06b-block-then-schedule")


def test_panel_resume(screen):
    s, d = screen, screen.desktop
    enabled(s, override={"mode": "block", "until": 0})
    assert d.shows(label("手動斷網")), "the verdict line does not name the manual block at first"
    lines = len(panel_lines(s.sim.view()))
    d.click(MAIN, button("恢復照時段"))
    s.sim.wait(10, lambda v: v.cfg["override"] is None and v.cfg["enabled"] is True,
               "the override is dropped from config.json")
    s.sim.wait(5, lambda v: panel_lines(v)[lines:] == ["（設定畫面）已恢復照時段"],
               "the event log gets the settings-screen line")
    d.within(5, "the output box shows the completion line", MAIN,
             output(lambda t: "\n✅ 已恢復照時段\n" in t))
    s.sim.check(rule_agrees, "the rule follows the schedule again at once")
    s.sim.wait(NEXT_TICK, lambda v: v.hb["reason"] == (
        "schedule_block" if sched_block(v) else "schedule_allow") and rule_agrees(v),
        "the guard follows the schedule at its next tick")
    assert not d.shows(label("手動斷網")), "the verdict line still names the manual block"
    one_rule_at_most(s, "resume")
    d.shot("07-resumed")


def test_panel_save_monday(screen):
    s, d = screen, screen.desktop
    enabled(s)
    week_before = s.sim.view().cfg["week"]
    lines = len(panel_lines(s.sim.view()))
    d.type_into(MAIN, edit, day_field(0), "8-12")
    monday = d.edit_text(day_field(0))
    assert monday == "8-12", f"Monday's entry reads \"{monday}\" after typing 8-12"
    s.sim.check(lambda v: v.cfg["week"] == week_before, "typing alone saves nothing")
    d.shot("08-monday-typed")
    d.click(MAIN, button("儲存時段"))
    s.sim.wait(10, lambda v: v.cfg["week"] == [[[480, 720]]] + week_before[1:],
               "Monday is saved as 8:00 to 12:00, the other days unchanged")
    s.sim.wait(5, lambda v: len(panel_lines(v)) == lines + 1
               and panel_lines(v)[-1].startswith("（設定畫面）時段已儲存。"),
               "the event log gets the settings-screen line with the verdict")
    d.within(5, "the output box shows the completion line", MAIN,
             output(lambda t: "\n✅ 時段已儲存。" in t))
    s.sim.check(rule_agrees, "the rule agrees with the new week")
    one_rule_at_most(s, "save Monday")
    d.shot("09-monday-saved")


def test_panel_daily_limit(screen):
    """A day's limit typed in Chinese numerals as a parent would, saved in minutes by Enter
    in the field, and today's row."""
    s, d = screen, screen.desktop
    enabled(s)
    # xdotool types a character outside the keyboard map by mapping a spare key for a
    # moment; under load the program may read the key after the map is back: type again.
    for _ in range(3):
        d.type_into(MAIN, edit, limit_field(0), "一個半小時")
        typed = d.edit_text(limit_field(0))
        if typed == "一個半小時":
            break
    assert typed == "一個半小時", f"Monday's limit reads \"{typed}\" after typing 一個半小時"
    d.key("Return")
    s.sim.wait(10, lambda v: v.cfg.get("daily_minutes") == [90] + [None] * 6,
               "Enter saves Monday's limit typed as 一個半小時 as 90 minutes, the other days none")
    keys = list(s.sim.view().cfg)
    assert keys == ["v", "enabled", "week", "override", "pw", "daily_minutes"], \
        f"config.json holds its members in the order {keys}"
    d.within(5, "Monday's limit shows its canonical form", MAIN,
             lambda c: c.cls == "Edit" and c.text == "1 小時 30 分")
    # The rows wait for a reading taken after the save's job.
    d.within(15, "the status rows tell today's use", MAIN, label_is("今天上網"))
    d.shot("09b-daily-limit")


def test_panel_notices_a_deleted_rule(screen):
    """The guard puts a deleted rule back and says so once; the panel's 要注意 row counts it
    and its button lists it."""
    s, d = screen, screen.desktop
    enabled(s, {"mode": "block", "until": 0})
    s.sim.wait(NEXT_TICK, rule_on, "the guard blocks")
    d.within(5, "nothing to look at yet", MAIN, label_is("過去 7 天沒有"))
    r = s.prefix.run("netsh", "advfirewall", "firewall", "delete", "rule", f"name={RULE}")
    assert r.rc == 0, f"the rule cannot be deleted behind the guard's back: {r.out}"
    notice = "⚠ 斷網規則被刪掉，已補回"
    s.sim.wait(NEXT_TICK, lambda v: rule_on(v) and v.messages.count(notice) == 1,
               "the guard puts the rule back and writes the notice")
    d.within(15, "the 要注意 row counts the notice and names it", MAIN,
             lambda c: c.cls == "DeckLabel" and c.text.startswith("過去 7 天有 1 件，最近：")
             and c.text.endswith(" 斷網規則被刪掉，已補回"))
    d.click(MAIN, button("要注意的紀錄"))
    d.within(5, "the button lists the notice in the output box", MAIN,
             output(lambda t: "── 要注意（過去 7 天，最近的在前）──" in t
                    and re.search(r"\n\d+/\d+ \d\d:\d\d 斷網規則被刪掉，已補回", t)))
    s.sim.check(lambda v: v.messages.count(notice) == 1, "the notice is written once")
    d.shot("09c-notice")


def stamp(ago):
    """The event log's time stamp of ago seconds before now."""
    return time.strftime("%Y-%m-%d %H:%M:%S", time.localtime(time.time() - ago))


LOG_WINDOW, NOTICES_WINDOW = "斷網紀錄", "要注意的紀錄"


def rich_text(d, title):
    c = d.find(title, lambda c: c.cls.startswith("RichEdit"))
    return c.text if c else None


def shot_of(d, name, rows):
    """A screenshot of one window's content alone: without a window manager the window has
    no frame that would set it apart from the panel behind it."""
    path = d.shot(name)
    body = rows[1]  # the frame that holds everything, inside the window's margins
    subprocess.run(["convert", str(path), "-crop", f"{body.w}x{body.h}+{body.x}+{body.y}",
                    "+repage", str(path)], check=True)


def test_panel_log_windows(desktop):
    """看斷網紀錄 by keys opens the whole event log, both generations, in a window of its
    own: newest first, a failing guard's repeats folded into one line, the keyboard focus in
    the text; a second press brings that window to the front, no second one; Esc closes it.
    要注意的紀錄 opens the notices in a window of the same kind. Screenshots of both go to
    build/e2e-screens/log-windows/."""
    s = desktop(1366, 900, art=BUILD / "e2e-screens" / "log-windows")
    d = s.desktop
    s.data.mkdir(parents=True, exist_ok=True)
    fail = "出錯：加入斷網規則失敗：存取被拒。"
    ticks = [f"{stamp(3000 - 10 * i)} {fail}" for i in range(14)]
    newer = [f"{stamp(3600)} 照時段斷網 → 斷網", *ticks, f"{stamp(1200)} ⚠ 斷網規則被刪掉，已補回",
             f"{stamp(600)} （設定畫面）已恢復照時段"]
    older = [f"{stamp(3 * 86400 - 600 * i)} " + ("照時段可以上網 → 恢復上網" if i % 2 else "照時段斷網 → 斷網")
             for i in range(30)]
    s.sim.write("log.txt.1", "".join(line + "\r\n" for line in older))
    s.sim.write("log.txt", "".join(line + "\r\n" for line in newer))
    opened(s)
    focused, tab = tab_round(d)
    at = focused()
    for _ in range(30):
        if at == "DeckButton 看斷網紀錄":
            break
        at = tab(at)
    assert at == "DeckButton 看斷網紀錄", "Tab never reaches 看斷網紀錄"
    d.key("space")
    folded = f"{ticks[-1]}（{ticks[0][11:16]}–{ticks[-1][11:16]}，14 次）"
    want = "\n".join([newer[-1], newer[-2], folded, newer[0], *reversed(older)]) + "\n"
    assert poll(lambda: rich_text(d, LOG_WINDOW) == want, 10, PROBE_EVERY), \
        f"the log window does not show the log newest first, folded: {rich_text(d, LOG_WINDOW)!r}"
    rows = d.tree(LOG_WINDOW)
    assert "a" in rows[0].flags, "the log window is not at the front"
    assert any(c.cls.startswith("RichEdit") and c.focused for c in rows), \
        "the keyboard focus is not in the log's text"
    assert d.within(2, "the output box keeps the last 40 lines", MAIN,
                    output(lambda t: "── 最近的紀錄 ──\n" + newer[0] in t))
    shot_of(d, "log-window", rows)

    # A second press, with the pointer on the panel behind the window: the log as it is then.
    later = f"{stamp(0)} （設定畫面）已斷網，按「恢復照時段」才會再通"
    s.sim.write("log.txt", "".join(line + "\r\n" for line in [*newer, later]))
    d.click(MAIN, button("看斷網紀錄"))
    assert poll(lambda: rich_text(d, LOG_WINDOW) == later + "\n" + want, 10, PROBE_EVERY), \
        f"a second press does not show the log anew: {rich_text(d, LOG_WINDOW)!r}"
    assert "a" in d.tree(LOG_WINDOW)[0].flags, \
        "a second press does not bring the log window to the front"
    windows = s.prefix.run(PROBE, "windows").out.splitlines()
    assert sum(w.split("\t")[-1] == LOG_WINDOW for w in windows) == 1, \
        f"not exactly one log window: {windows}"
    d.key("Escape")
    d.gone_within(5, "Esc closes the log window", LOG_WINDOW)

    assert poll(lambda: focused() == "DeckButton 看斷網紀錄", 5, PROBE_EVERY), \
        "closing the log window does not give the panel back its focus"
    tab(focused())
    d.key("space")
    assert poll(lambda: rich_text(d, NOTICES_WINDOW) == newer[-2] + "\n", 10, PROBE_EVERY), \
        f"the notices window does not list the notice: {rich_text(d, NOTICES_WINDOW)!r}"
    shot_of(d, "notices-window", d.tree(NOTICES_WINDOW))
    finish(s)


def test_panel_save_today_all_day(screen):
    s, d = screen, screen.desktop
    enabled(s)
    today = time.localtime().tm_wday
    d.type_into(MAIN, edit, day_field(today), "0-24")
    d.click(MAIN, button("儲存時段"))
    s.sim.wait(10, lambda v: v.cfg["week"][today] == [[0, 1440]], "today is saved as the whole day")
    s.sim.wait(5, lambda v: v.rules == [], "the panel's job removes the rule at once")
    d.within(5, "today's entry shows the canonical form", MAIN,
             lambda c: c.cls == "Edit" and c.text == "全天")
    got = d.edit_text(day_field(today))
    assert got == "全天", f"today's entry reads \"{got}\""
    d.within(15, "after the save's job and a reading the network row reads allowed", MAIN,
             label_is("可以上網"))
    # Only the state matters here: the guard logs a line when its reason changes, and the
    # default week may already have let the internet in today.
    s.sim.wait(20, lambda v: v.hb["reason"] == "schedule_allow" and v.hb["blocked"] is False
               and v.rules == [], "the guard keeps the allowed state at its next tick")
    d.shot("10-today-all-day")


def test_panel_pause_and_enable_again(screen):
    """Pause, then enable again with the task there."""
    s, d = screen, screen.desktop
    enabled(s)
    old = s.sim.view().task["pid"]
    assert s.prefix.alive(old), f"the task's guard (pid {old}) is not running before the step"
    d.click_for(5, MAIN, button("暫停管理"), "暫停管理")
    d.click("暫停管理", box_button(YES))
    s.sim.wait(10, lambda v: v.cfg["enabled"] is False and v.rules == [],
               "pausing saves management off")
    d.within(15, "the toggle button offers enabling again", MAIN, button("啟用上網時間管理"))
    d.click_for(5, MAIN, button("啟用上網時間管理"), "啟用上網時間管理")
    d.click("啟用上網時間管理", box_button(YES))
    s.sim.wait(20, lambda v: v.cfg["enabled"] is True and v.task["runs"] == 2
               and v.task["pid"] not in (0, old),
               "enabling again registers and runs the task afresh")
    panel_lives(s, "enabling stopped the old guard")
    assert not s.prefix.alive(old), f"the old guard (pid {old}) outlived enabling again"
    s.sim.wait(12, lambda v: v.hb["pid"] == v.task["pid"], "the new guard writes its heartbeat")
    d.within(15, "the toggle button offers pausing", MAIN, button("暫停管理"))
    d.shot("11-enabled-again")


def test_panel_asks_about_a_changed_zone_and_enter_keeps_the_recorded_one(screen):
    """Opened in another zone than the recorded one, the panel asks first; the question's
    default button is No, so Enter changes nothing. Pressing Yes at the next opening takes
    the zone the computer is in now."""
    s, d = screen, screen.desktop
    s.data.mkdir(parents=True, exist_ok=True)
    cfg = {"v": 1, "enabled": False, "week": DEFAULT_WEEK, "override": None, "pw": None,
           "zone": "Tokyo Standard Time"}
    s.sim.write("config.json", json.dumps(cfg))
    before = (s.data / "config.json").read_bytes()
    # Wine's Windows zone follows the Unix TZ.
    new_york = {"TZ": "America/New_York"}
    s.open_panel(new_york)
    d.within(30, "the panel asks about the changed zone, naming both", "時區換了",
             lambda c: "現在：Eastern Standard Time (UTC-0" in c.text
             and "啟用管理時：Tokyo Standard Time (UTC+09:00)" in c.text)
    d.shot("12-zone-question")
    d.key("Return")
    d.within(30, "the recorded zone is kept and said so", MAIN,
             output(lambda t: "\n時段照舊，照啟用管理時的時區：Tokyo Standard Time (UTC+09:00)" in t))
    assert (s.data / "config.json").read_bytes() == before, "No changed config.json"
    d.key("alt+F4")
    assert s.panel.wait(30) == 0

    s.open_panel(new_york)
    d.click("時區換了", box_button(YES))
    s.sim.wait(15, lambda v: v.cfg.get("zone") == "Eastern Standard Time",
               "Yes records the zone the computer is in")
    d.within(15, "the panel says which zone it now goes by", MAIN,
             output(lambda t: "\n✅ 時段改照現在的時區：" in t))


def test_panel_close_with_an_unsaved_day(screen):
    s, d = screen, screen.desktop
    enabled(s)
    week_before = s.sim.view().cfg["week"]
    d.type_into(MAIN, edit, day_field(1), "7-8")
    ask = "儲存時段"
    d.key("alt+F4")
    d.within(5, "closing with an unsaved day asks first", ask, box_button(CANCEL))
    question = "".join(d.texts(ask, lambda c: c.id == 65535))
    assert question == "時段還沒儲存，要先儲存嗎？", f"the closing question reads: {question}"
    d.shot("11b-close-unsaved")
    d.click(ask, box_button(CANCEL))
    d.gone_within(5, "the question closes after Cancel", ask)
    panel_lives(s, "Cancel was pressed")
    tuesday = d.edit_text(day_field(1))
    assert tuesday == "7-8", f"Tuesday reads \"{tuesday}\" after Cancel"
    d.key("alt+F4")
    d.click(ask, box_button(NO))
    d.gone_within(5, "No closes the panel", MAIN)
    s.sim.check(lambda v: v.cfg["week"] == week_before, "No saves nothing")


ERR = (0xe0, 0x8a, 0x7a)  # the border of a refused field


def colour_at(shot, x, y):
    w, _, rgb = pixels(shot)
    i = 3 * (y * w + x)
    return tuple(rgb[i:i + 3])


def test_panel_zoom_keeps_what_was_typed(screen):
    """A+ makes the body anew at the larger size: a day typed and not saved, and a limit that
    saving refused, come back as they were, the refused one still marked; closing still asks
    about them."""
    s, d = screen, screen.desktop
    opened(s)
    d.type_into(MAIN, edit, day_field(1), "7-8")
    d.type_into(MAIN, edit, limit_field(0), "xyz")
    d.click(MAIN, button("儲存時段"))
    refused = "每天最多的格式不對"
    d.within(5, "saving refuses the unreadable limit", refused, lambda c: "xyz" in c.text)
    d.key("Return")
    d.gone_within(5, "Enter closes the box", refused)
    small = d.find(MAIN, button("A+"))  # in the footer, under the body's scroll view
    s.display.xdotool("mousemove", *small.centre, "click", 1)
    d.within(10, "A+ makes the body larger", MAIN, lambda c: button("A+")(c) and c.w > small.w)
    assert poll(lambda: d.edit_text(day_field(1)) == "7-8"
                and d.edit_text(limit_field(0)) == "xyz", 5, PROBE_EVERY), \
        f"after A+ Tuesday reads \"{d.edit_text(day_field(1))}\" and Monday's limit " \
        f"\"{d.edit_text(limit_field(0))}\""
    d.reveal(MAIN, lambda c: c.cls == "DeckEntry", limit_field(0))
    time.sleep(0.5)
    field = d.find(MAIN, lambda c: c.cls == "DeckEntry", limit_field(0))
    shot = d.shot("11c-zoom-keeps-typing")
    assert colour_at(shot, field.x + 1, field.y + field.h // 2) == ERR, \
        "the refused limit lost its mark in the rebuild"
    d.key("alt+F4")
    d.within(5, "closing still asks about the unsaved edits", "儲存時段", box_button(CANCEL))


def test_panel_removing_the_password_asks_first(screen):
    """A password set twice the same, then a blank entry: the panel asks before removing it,
    No first. No keeps it; Yes removes it with the completion line."""
    s, d = screen, screen.desktop
    opened(s)
    ask = "設定管理密碼"
    d.click_for(5, MAIN, button(ask), ask)
    for prompt in ("新密碼", "再輸入一次"):
        d.within(5, f"the prompt asks: {prompt}", ask, label(prompt))
        d.type_into(ask, edit, 1, "abc")
        d.key("Return")
    s.sim.wait(15, lambda v: v.cfg and v.cfg["pw"] is not None, "the password is saved")
    question = "取消管理密碼"
    for answer in (NO, YES):
        d.within(15, "the panel is ready again", MAIN,
                 lambda c: button(ask)(c) and "e" in c.flags)
        d.click_for(5, MAIN, button(ask), ask)
        d.within(5, "the password prompt opens", ask, label("新密碼"))
        d.key("Return")  # blank
        d.within(5, "a blank entry asks before removing the password", question,
                 box_button(NO))
        text = "".join(d.texts(question, lambda c: c.id == 65535))
        assert text == "確定不用管理密碼了嗎？打開這個程式就不會再問密碼。", \
            f"the question reads: {text}"
        if answer == NO:
            d.shot("11d-remove-password-question")
        d.click(question, box_button(answer))
        d.gone_within(5, "the question closes", question)
        if answer == NO:
            s.sim.check(lambda v: v.cfg["pw"] is not None, "No keeps the password")
    s.sim.wait(15, lambda v: v.cfg["pw"] is None, "Yes removes the password")
    d.within(5, "the output box says so, once: No removed nothing", MAIN,
             output(lambda t: t.count("\n✅ 管理密碼已取消\n") == 1))


def test_panel_updates_an_older_guard(screen):
    """The panel's start replaces an older guard's copy, also one that runs outside the
    task."""
    s, d = screen, screen.desktop
    enabled(s)
    s.prefix.stop(s.panel)
    d.gone_within(5, "the closed panel's window goes", MAIN)
    s.prefix.run("schtasks", "/End", "/TN", TASK)
    copy = s.data / "LumdraPelarin.exe"
    three_days_ago = time.time() - 3 * 86400
    os.utime(copy, (three_days_ago, three_days_ago))
    beat = s.sim.view().hb["ts"]
    s.prefix.start(COPY_WIN, "--enforce")
    v = s.sim.wait(15, lambda v: v.hb["ts"] > beat and v.hb["pid"] != v.task["pid"],
                   "the older guard runs and beats")
    old, runs = v.hb["pid"], v.task["runs"]
    opened(s)
    s.sim.wait(20, lambda v: v.task["runs"] == runs + 1 and v.task["pid"] != old,
               "the start-up replaces the older copy and runs the task again")
    assert int(copy.stat().st_mtime) == int(EXE.stat().st_mtime) \
        and copy.read_bytes() == EXE.read_bytes(), \
        "the guard's copy was not replaced by the running program"
    panel_lives(s, "its start-up update stopped the older guard")
    assert not s.prefix.alive(old), f"the older guard (pid {old}) outlived the update"
    s.sim.wait(12, lambda v: v.hb["pid"] == v.task["pid"], "the new guard writes its heartbeat")
    d.shot("12-updated")


def test_panel_update_deletes_what_was_planted(screen):
    """A library and a stray file put into the data folder (as a child could while it was
    open to them) are gone after the start-up update, the program's own files stay, and the
    output box names what went; settings an older version enabled get the zone recorded."""
    s, d = screen, screen.desktop
    enabled(s)
    s.prefix.stop(s.panel)
    d.gone_within(5, "the closed panel's window goes", MAIN)
    (s.data / "dwmapi.dll").write_bytes(b"MZ planted")
    (s.data / "notes.txt").write_text("stray")
    (s.data / "usage.json").write_text('{"v": 1, "days": []}')
    s.sim.check(lambda v: "zone" not in v.cfg, "enabled as an older version leaves it, no zone")
    copy = s.data / "LumdraPelarin.exe"
    three_days_ago = time.time() - 3 * 86400
    os.utime(copy, (three_days_ago, three_days_ago))
    runs = s.sim.view().task["runs"]
    opened(s)
    s.sim.wait(20, lambda v: v.task["runs"] == runs + 1, "the start-up update runs the task again")
    s.sim.wait(5, lambda v: isinstance(v.cfg.get("zone"), str) and v.cfg["zone"],
               "the update records the computer's zone")
    left = sorted(f.name for f in s.data.iterdir())
    assert "dwmapi.dll" not in left and "notes.txt" not in left, \
        f"the update left what was planted: {left}"
    for own in ("config.json", "log.txt", "usage.json", "zone_right.json", "LumdraPelarin.exe"):
        assert own in left, f"the update deleted the program's own {own}: {left}"
    d.within(10, "the output box names what the update deleted", MAIN,
             output(lambda t: "⚠ 刪掉資料夾裡不是這個程式放的東西：dwmapi.dll、notes.txt\n" in t))
    panel_lives(s, "its start-up update cleaned the data folder")


def test_panel_replaces_a_folder_someone_else_made(screen):
    """A data folder that a standard account made beforehand, with a configuration of its
    own (a password, an always-open week): the panel reads none of it, and its first save
    puts a new folder in its place."""
    s, d = screen, screen.desktop
    s.data.mkdir(parents=True)
    s.sim.write("config.json", json.dumps({"v": 1, "enabled": True, "week": [[[0, 1440]]] * 7,
                                           "override": None,
                                           "pw": {"salt": "00" * 16, "hash": "00" * 32}}))
    (s.data / "dwmapi.dll").write_bytes(b"MZ planted")
    # Wine gives a file of another Unix account the owner ANONYMOUS LOGON, no administrator.
    for f in [s.data, *s.data.iterdir()]:
        os.chown(f, 65534, 65534)
    opened(s)  # no password asked: the main window comes straight up
    d.within(5, "the panel says it did not read the folder", MAIN,
             output(lambda t: "⚠ 資料夾不是這個程式建的，沒有讀裡面的設定" in t))
    d.within(2, "the toggle offers enabling: the folder's enabled is not read", MAIN,
             button("啟用上網時間管理"))
    assert d.edit_text(day_field(0)) == "16-21", "the folder's week was read"
    d.click(MAIN, button("儲存時段"))
    d.within(10, "the save says the folder was replaced", MAIN,
             output(lambda t: "⚠ 資料夾原本不是這個程式建的，已經換成新的\n" in t))
    s.sim.wait(10, lambda v: v.cfg is not None and v.cfg["pw"] is None
               and v.cfg["week"] == DEFAULT_WEEK, "the panel's save lands in the new folder")
    assert s.data.stat().st_uid == os.getuid() and not (s.data / "dwmapi.dll").exists(), \
        "the data folder is still the one someone else made"
    aside = [f.name for f in s.data.parent.iterdir() if f.name.startswith("LumdraPelarin.")]
    assert aside == [], f"the renamed folder was left behind: {aside}"
    panel_lives(s, "it replaced the data folder")


def test_panel_complete_removal(screen):
    """Complete removal with a guard running."""
    s, d = screen, screen.desktop
    enabled(s)
    old = s.sim.view().task["pid"]
    assert s.prefix.alive(old), "no guard runs before the removal"
    d.click_for(5, MAIN, button("完全移除"), "完全移除")
    d.click("完全移除", box_button(YES))
    s.sim.wait(20, lambda v: v.tasks == {} and v.task_folders == [] and v.rules == [],
               "complete removal leaves no task, no task folder and no rule")
    assert poll(lambda: not s.data.exists(), 10), \
        f"complete removal left the data folder: {list(s.data.iterdir())}"
    assert not s.prefix.alive(old), f"the guard (pid {old}) outlived complete removal"
    d.within(10, "the output box ends the job with its completion line", MAIN,
             output(lambda t: "\n✅ 已完全移除，現在隨時可以上網\n" in t))
    panel_lives(s, "complete removal stopped the guard")
    d.within(15, "after the removal the toggle button offers enabling", MAIN,
             button("啟用上網時間管理"))
    d.shot("13-removed")


def test_panel_second_start(screen):
    """A second start while the panel runs brings that panel forward and ends at once with
    exit code 0: one panel per computer, so no schedule is saved over another's."""
    s, d = screen, screen.desktop
    opened(s)
    second = s.prefix.run(EXE, timeout=30)
    assert second.rc == 0, f"the second start ended with exit code {second.rc}"
    panels = [c for c in parse_tree(s.prefix.run(PROBE, "windows").out)
              if c.cls == "DeckWindow" and c.text.startswith(MAIN)]
    assert len(panels) == 1, f"{len(panels)} panel windows are open"
    assert "a" in panels[0].flags, "the running panel is not brought to the front"
    panel_lives(s, "a second start came and went")
    s.sim.check(lambda v: v.cfg is None and v.log == [""], "the second start saved nothing")
    d.click(MAIN, button("儲存時段"))
    s.sim.wait(10, lambda v: v.cfg is not None and len(panel_lines(v)) == 1,
               "the running panel still saves, once")
    # Made by that first save, before any enabling: closed from the start. Wine keeps the
    # access list as the Unix mode, Everyone's entry as the "other" bits.
    mode = stat.S_IMODE(s.data.stat().st_mode)
    assert mode & 0o007 == 0, f"the panel's first save made the data folder open ({mode:o})"

