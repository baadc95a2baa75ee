"""The control panel on the screens of common laptops, with real windows and pointer: 144
dpi on 1366x900 under the Traditional Chinese code page (950), and 96 dpi on 1366x768 after
two presses of A+. On each, the status sentence, every status row and the action buttons
show whole without scrolling; every button keeps its full size; and every label and button
shows whole either at the top or once the wheel has scrolled the body to its end. The week's
chart, at 96 and 144 dpi, draws a seeded week of use in bars as tall as the figures, each
past day's limit that the guard recorded as a mark at its height, the day over its limit in
red, a legend under it, and reads them out. The status rows' marks look the same whatever
the code page and the fonts' fallbacks. Slots typed with the 12-hour clock get a hint in the
refusal, and slots that merge a line after the save line. A forgotten password is cleared by
a Windows administrator. The status display as a parent sees it around the actions (the
rows an action may change waiting with the busy light, the paused line) with the time each
action's rows wait, and with the simulated netsh refusing every add (the block-refused
warning line, and its recovery). Screenshots go to build/e2e-screens/."""
import hashlib
import json
import time

import pytest

from harness import (BUILD, MAIN, PROBE_EVERY, TICK, YES, box_button, button, edit, label,
                     label_is, output, pixels, poll)

# Design sizes of the buttons, before scaling.
DESIGN = {"啟用上網時間管理": (178, 40), "暫停管理": (178, 40), "立即斷網": (178, 40),
          "暫時開放上網": (178, 40), "恢復照時段": (178, 40), "儲存時段": (210, 36),
          "平日都跟星期一一樣": (210, 36), "星期日跟星期六一樣": (210, 36),
          "設定管理密碼": (178, 36), "看斷網紀錄": (178, 36), "要注意的紀錄": (178, 36),
          "完全移除": (178, 36),
          "A-": (40, 30), "A+": (40, 30)}


def chosen_scale(dpi, sh, presses):
    """The scale the panel chose: the screen's factor, the fit to the screen's height, the
    presses of A+."""
    base = min(max(dpi / 96, 1.0), 2.0)
    avail = sh - 120
    zoom = 1.0
    if round(940 * base) > avail:
        zoom = min(max(round(avail / round(940 * base), 2), 0.8), 1.6)
    zoom = min(round(zoom + 0.1 * presses, 2), 1.6)
    return base * zoom


def visible_area(rows, sw, sh):
    """The scroll view's inside on the screen, without its own bars (along its right and
    bottom edges; the output box has one too)."""
    win = rows[0]
    view = next((r for r in rows if r.cls == "DeckScrollView"), None)
    assert view is not None, "no scroll view"
    x1, y1, x2, y2 = view.x, view.y, view.x + view.w, view.y + view.h
    for r in rows:
        if r.cls == "DeckVScrollBar" and r.visible and r.x + r.w == x2:
            x2 = r.x
        if r.cls == "DeckHScrollBar" and r.visible and r.y + r.h == y2:
            y2 = r.y
    return (max(x1, win.x, 0), max(y1, win.y, 0), min(x2, win.x + win.w, sw),
            min(y2, win.y + win.h, sh))


def whole(r, area):
    x1, y1, x2, y2 = area
    return r.w > 0 and r.h > 0 and r.x >= x1 and r.y >= y1 and r.x + r.w <= x2 \
        and r.y + r.h <= y2


def in_window(r, win, sw, sh):
    return r.x >= max(win.x, 0) and r.y >= max(win.y, 0) \
        and r.x + r.w <= min(win.x + win.w, sw) and r.y + r.h <= min(win.y + win.h, sh)


def shown(rows):
    return [r for r in rows[1:] if r.visible and r.cls in ("DeckLabel", "DeckButton")]


# The first under the Traditional Chinese code page (950), as on a parent's PC.
@pytest.mark.parametrize("dpi, sw, sh, presses, lang",
                         [(144, 1366, 900, 0, "zh_TW.UTF-8"), (96, 1366, 768, 2, None)],
                         ids=["144dpi-1366x900-cp950", "96dpi-1366x768-two-A+"])
def test_panel_fits_the_screen(desktop, dpi, sw, sh, presses, lang):
    name = f"{dpi}dpi-{sw}x{sh}"
    s = desktop(sw, sh, dpi, art=BUILD / "e2e-screens" / name, lang=lang)
    d = s.desktop

    def settled():
        """The window tree once the layout has settled: the same twice in a row."""
        a = d.tree()
        for _ in range(20):
            time.sleep(0.3)
            b = d.tree()
            if a == b:
                return a
            a = b
        raise AssertionError("the window keeps changing")

    s.open_panel()
    assert poll(lambda: d.find(MAIN, lambda c: c.text == "管控環境"), 40, PROBE_EVERY), \
        "the main window shows no status (管控環境 row) within 40 s"
    for i in range(presses):
        before = settled()
        plus = d.find(MAIN, lambda c: c.cls == "DeckButton" and c.text == "A+", rows=before)
        assert plus, "no A+ button to press"
        s.display.xdotool("mousemove", *plus.centre, "click", 1)
        assert poll(lambda: d.tree() != before, 10, 0.2), f"A+ press {i + 1} changed nothing"
    top = settled()
    d.shot("top")

    # Scroll to the end with the wheel over the body's middle.
    view = next((r for r in top if r.cls == "DeckScrollView"), None)
    assert view, "no scroll view in the main window"
    s.display.xdotool("mousemove", view.x + view.w // 2, view.y + view.h // 3)
    s.display.xdotool("click", "--repeat", 40, 5)
    bottom = settled()
    d.shot("end")

    scale = chosen_scale(dpi, sh, presses)
    win = top[0]
    assert win.x >= 0 and win.y >= 0 and win.x + win.w <= sw and win.y + win.h <= sh, \
        f"the window {win.w}x{win.h} at {win.x},{win.y} leaves the screen"
    area_t, area_b = visible_area(top, sw, sh), visible_area(bottom, sw, sh)
    actions_y = min((r.y for r in shown(top) if r.text in ("啟用上網時間管理", "暫停管理",
                                                           "修好背景守護")), default=None)
    assert actions_y is not None, "no main action button"
    checked = 0
    for r in shown(top):
        footer = r.text in ("A-", "A+") or r.text.startswith(("🛡", "⚠️"))
        if r.cls == "DeckButton" and r.text in DESIGN:
            want = tuple(round(n * scale) for n in DESIGN[r.text])
            assert (r.w, r.h) == want, \
                f"button {r.text} is {r.w}x{r.h}, not its full {want[0]}x{want[1]}"
        if footer:
            assert in_window(r, win, sw, sh), f"{r.text} in the footer is not whole in the window"
            continue
        if r.y <= actions_y:
            assert whole(r, area_t), f"{r.cls} \"{r.text}\" at {r.x},{r.y} {r.w}x{r.h} does " \
                f"not show whole without scrolling in {area_t}"
        at_end = next((b for b in shown(bottom) if (b.cls, b.text) == (r.cls, r.text)), None)
        assert whole(r, area_t) or (at_end and whole(at_end, area_b)), \
            f"{r.cls} \"{r.text}\" shows whole neither at the top nor at the end"
        checked += 1
    print(f"scale {scale:.2f}: window {win.w}x{win.h}, {checked} labels and buttons seen whole")
    print("screenshots:", *map(str, d.shots), sep="\n  ")


# Minutes of use, oldest first: today last. Today's limit is 120 minutes, from the
# settings; the days before have the limits the guard recorded for them, none for the first
# (counted before limits were recorded), and the sixth went over its limit.
WEEK = [30, 60, 90, 120, 45, 150, 75]
PAST_LIMITS = [None, 60, 120, 120, 60, 120]
OVER = 5
BAR_COLOURS = ((0x8a, 0x6f, 0x2f), (0xd4, 0xa9, 0x4a), (0xc9, 0x56, 0x4e))  # before, today, over
MARK = (0xe8, 0xe6, 0xe0)


def near(rgb, i, colour):
    return abs(rgb[i] - colour[0]) + abs(rgb[i + 1] - colour[1]) + abs(rgb[i + 2] - colour[2]) < 30


def bar_rows(shot, x, top, bottom, colours=BAR_COLOURS):
    """The rows of bar colour in column x between top and bottom of the screenshot."""
    w, _, rgb = pixels(shot)
    return [y for y in range(top, bottom)
            if any(near(rgb, 3 * (y * w + x), c) for c in colours)]


def mark_rows(shot, x1, x2, top, bottom):
    """The rows between top and bottom where a dashed line in the mark's colour runs
    across a third of x1 … x2."""
    w, _, rgb = pixels(shot)
    return [y for y in range(top, bottom)
            if sum(near(rgb, 3 * (y * w + x), MARK) for x in range(x1, x2)) * 3 >= x2 - x1]


@pytest.mark.parametrize("dpi, lang", [(96, None), (144, "zh_TW.UTF-8")],
                         ids=["96dpi", "144dpi-cp950"])
def test_week_chart(desktop, dpi, lang):
    s = desktop(1366, 900, dpi, art=BUILD / "e2e-screens" / f"week-{dpi}dpi", lang=lang)
    d = s.desktop
    s.data.mkdir(parents=True, exist_ok=True)
    today = time.localtime()
    limits = [None] * 7
    limits[today.tm_wday] = 120
    s.sim.write("config.json", json.dumps({
        "v": 1, "enabled": True, "week": [[[0, 1440]]] * 7, "override": None, "pw": None,
        "daily_minutes": limits}))
    day = 86400
    days = {}
    for i, (m, limit) in enumerate(zip(WEEK, PAST_LIMITS + [None])):
        record = {"used": m * 60}
        if limit is not None:
            record["limit"] = limit
        days[time.strftime("%Y-%m-%d", time.localtime(time.time() - (6 - i) * day))] = record
    s.sim.write("usage.json", json.dumps({"v": 2, "days": days}))
    # Management on as enabling leaves it, the guard beating: the panel as a parent sees it.
    s.prefix.install_program()
    s.sim.wait(TICK + 2, lambda v: v.task and v.hb and v.hb["pid"] == v.task["pid"],
               "the task's guard beats")
    s.open_panel()
    # Before the panel's first reading the chart names seven days of nothing: its name
    # tells when the reading has come in.
    amount = lambda m: (f"{m // 60} 小時 {m % 60} 分" if m % 60 and m >= 60 else  # noqa: E731
                        f"{m // 60} 小時" if m >= 60 else f"{m} 分")
    figures = [amount(m) for m in WEEK]
    named = lambda c: c.cls == "DeckChart" and "今天" in c.text  # noqa: E731
    chart = poll(lambda: (c := d.find(MAIN, named)) and all(w in c.text for w in figures) and c,
                 40, PROBE_EVERY)
    last = d.find(MAIN, named)
    assert chart, f"the chart's name lacks this week's figures {figures} within 40 s: " \
        f"{last.text if last else 'no chart'}"
    assert "最多 2 小時" in chart.text, f"the chart's name lacks today's limit: {chart.text}"
    over = f"{amount(WEEK[OVER])}，最多 {amount(PAST_LIMITS[OVER])}（超過上限）"
    assert over in chart.text, f"the chart's name lacks the day over its limit: {chart.text}"
    assert d.find(MAIN, lambda c: c.cls == "DeckLabel" and c.text == "虛線＝當天的上網上限"), \
        "no legend under the chart"

    # Scroll until the chart and its legend show whole.
    view = next(r for r in d.tree() if r.cls == "DeckScrollView")
    legend = lambda: d.find(MAIN, lambda c: c.text == "虛線＝當天的上網上限")  # noqa: E731
    for _ in range(30):
        chart, below = d.find(MAIN, lambda c: c.cls == "DeckChart"), legend()
        if chart.y >= view.y and below.y + below.h <= view.y + view.h:
            break
        s.display.xdotool("mousemove", view.x + view.w // 2, view.y + view.h // 3, "click", 5)
        time.sleep(0.3)
    time.sleep(1)
    chart, below = d.find(MAIN, lambda c: c.cls == "DeckChart"), legend()
    shot = d.shot("week")
    # The chart takes the body's width: the legend's left edge to the view's right margin.
    assert chart.w >= view.w - 2 * round(18 * dpi / 96) - 40 * dpi / 96, \
        f"the chart is {chart.w} wide in a view {view.w} wide"
    assert chart.x == below.x and below.y >= chart.y + chart.h, \
        f"the legend at {below.x},{below.y} is not under the chart at {chart.x},{chart.y}"
    columns = [(chart.x + chart.w * i // 7, chart.x + chart.w * (i + 1) // 7) for i in range(7)]
    rows = [bar_rows(shot, (x1 + x2) // 2, chart.y, chart.y + chart.h) for x1, x2 in columns]
    heights = [max(r) - min(r) + 1 if r else 0 for r in rows]  # a mark may cross a bar
    tallest = max(heights)
    assert tallest > 40 * dpi / 96, f"the bars are hardly drawn: {heights}"
    for m, h in zip(WEEK, heights):
        want = m / max(WEEK) * tallest
        assert abs(h - want) <= 2, f"bars {heights} are not as tall as the minutes {WEEK}"
    red = [len(bar_rows(shot, (x1 + x2) // 2, chart.y, chart.y + chart.h, BAR_COLOURS[2:]))
           for x1, x2 in columns]
    assert [h > 0 for h in red] == [i == OVER for i in range(7)], \
        f"red bar rows {red}: only the day over its limit is red"
    base = max(rows[0]) + 1  # the first bar's bottom is the line all bars stand on
    marks = [mark_rows(shot, x1, x2, chart.y, base + 2) for x1, x2 in columns[:6]]
    assert marks[0] == [], f"a mark on the day that recorded no limit: rows {marks[0]}"
    for i, (limit, found) in enumerate(zip(PAST_LIMITS, marks)):
        if limit is None:
            continue
        assert found, f"no mark on day {i}, whose limit was {limit}"
        want = base - limit / max(WEEK) * tallest
        middle = (min(found) + max(found)) / 2
        assert abs(middle - want) <= 3, \
            f"day {i}'s mark at row {middle}, not at its limit {limit} (row {want:.0f})"
    print(f"{dpi} dpi: bar heights {heights} for minutes {WEEK}, marks {marks}")


MARKS = ("✔", "✘", "⚠")


def mark_pixels(shot, c):
    """The mark's rectangle of the screenshot, row by row."""
    w, _, rgb = pixels(shot)
    return [bytes(rgb[3 * (y * w + c.x):3 * (y * w + c.x + c.w)]) for y in range(c.y, c.y + c.h)]


def inked(block):
    """Pixels that differ from the block's first one, the background."""
    bg = block[0][:3]
    return sum(1 for row in block for i in range(0, len(row), 3) if row[i:i + 3] != bg)


# The faces the rows' text asks for, and the fallbacks the test prefix gives them.
UI_FACES = ("Microsoft JhengHei UI", "Microsoft JhengHei", "Noto Sans CJK TC",
            "Microsoft JhengHei UI Bold", "Microsoft JhengHei Bold", "Noto Sans CJK TC Bold")
FONT_LINKS = r"HKLM\Software\Microsoft\Windows NT\CurrentVersion\FontLink\SystemLink"


def test_status_marks_draw_alike_under_every_code_page(desktop):
    """The status rows' marks look the same under the Traditional Chinese code page (950),
    on a system whose text faces have no fallback for them, as under UTF-8 with every
    fallback: the kit draws them, whatever glyphs the fonts have."""
    s = desktop(1366, 900, 96, art=BUILD / "e2e-screens" / "marks")
    d = s.desktop
    # Enabled, but with no guard installed: its row shows ✘.
    s.data.mkdir(parents=True, exist_ok=True)
    s.sim.write("config.json", json.dumps({
        "v": 1, "enabled": True, "week": [[[0, 1440]]] * 7, "override": None, "pw": None,
        "daily_minutes": None}))
    drawn = {}
    for lang in ("C.UTF-8", "zh_TW.UTF-8"):
        if lang != "C.UTF-8":
            for face in UI_FACES:
                s.prefix.run("reg", "delete", FONT_LINKS, "/v", face, "/f")
        s.prefix.relocale(lang)
        s.open_panel()
        marks = poll(lambda: [c for c in d.tree() or [] if c.cls == "DeckLabel"
                              and c.text in MARKS and c.visible] or None, 40, PROBE_EVERY)
        assert marks, f"no status row shows a mark under {lang}"
        time.sleep(1)  # the rows' first reading drawn
        shot = d.shot(f"panel-{lang}")
        drawn[lang] = [(c.text, mark_pixels(shot, c)) for c in d.tree()
                       if c.cls == "DeckLabel" and c.text in MARKS and c.visible]
        s.prefix.stop(s.panel)
    assert {t for t, _ in drawn["C.UTF-8"]} >= {"✔", "✘"}
    for text, block in drawn["C.UTF-8"]:
        assert inked(block) >= 12, f"the mark {text} is hardly drawn"
    assert [t for t, _ in drawn["zh_TW.UTF-8"]] == [t for t, _ in drawn["C.UTF-8"]]
    for (text, cp950), (_, utf8) in zip(drawn["zh_TW.UTF-8"], drawn["C.UTF-8"]):
        assert cp950 == utf8, f"the mark {text} looks different under code page 950"


def test_typing_hints(desktop):
    s = desktop(1366, 900, art=BUILD / "e2e-screens" / "typing")
    d = s.desktop
    s.open_panel()
    d.within(40, "the main window shows its first status (管控環境 row)", MAIN, label("管控環境"))
    d.type_into(MAIN, edit, 1, "4pm-9pm")
    d.key("Return")
    box = "時段格式不對"
    d.within(10, "Enter in Monday's field refuses a 12-hour slot in a warning box", box,
             lambda c: c.id == 65535 and c.text)
    said = "".join(d.texts(box, lambda c: c.id == 65535))
    assert said == "星期一：「4pm-9pm」看不懂，格式是「開始-結束」，例如 8-12 或 13:30-21\n" \
        "請用 24 小時制，例如 16-21", f"the warning box reads: {said}"
    d.shot("12-hour-hint")
    d.key("Return")
    d.gone_within(5, "Enter closes the warning box", box)
    d.type_into(MAIN, edit, 1, "16-21, 18-22")
    d.key("Return")
    d.within(10, "the merged slots get a line after the save line", MAIN, output(
        lambda t: "\n✅ 時段已儲存。（還沒啟用管理）\n星期一的 16-21、18-22 合併成 16-22\n" in t))
    assert d.edit_text(1) == "16-22", f"Monday reads \"{d.edit_text(1)}\" after saving"
    d.reveal(MAIN, lambda c: c.cls.startswith("RichEdit"))
    d.shot("merged")


PROMPT = "Lumdra-上網時間管理"
FORGOT = "忘記密碼"


def test_forgotten_password(desktop):
    """A parent who forgot the management password: one wrong try, then 忘記密碼… and a
    Windows administrator's name and password, typed with real keys. Wine's LogonUserW and
    NetUserGetLocalGroups accept every account as an administrator, so this goes through
    the real calls to the reset; the refusals are the Windows tests' (an injected account
    check). The prompt, with its button and tries line, and the account dialog are shot."""
    s = desktop(1366, 900, art=BUILD / "e2e-screens" / "forgotten-password")
    d = s.desktop
    salt = bytes(range(16))
    key = hashlib.pbkdf2_hmac("sha256", b"right", salt, 200000, 32)
    cfg = {"v": 1, "enabled": False, "week": [[[960, 1260]]] * 5 + [[[540, 1260]]] * 2,
           "override": None, "pw": {"salt": salt.hex(), "hash": key.hex()}}
    s.data.mkdir(parents=True, exist_ok=True)
    s.sim.write("config.json", json.dumps(cfg))
    user = s.prefix.run("cmd", "/c", "echo %USERNAME%").out.strip()
    s.open_panel()
    d.within(30, "the password prompt offers 忘記密碼…", PROMPT, button("忘記密碼…"))
    assert not d.shows(label("還可以再試"), PROMPT), "the first prompt counts tries"
    d.type_into(PROMPT, edit, 1, "wrong")
    d.key("Return")
    d.within(20, "the second prompt says how many tries are left", PROMPT,
             label_is("還可以再試 2 次"))
    d.within(2, "the second prompt says the last one was wrong", PROMPT,
             label_is("請輸入管理密碼（剛才不對）"))
    time.sleep(0.5)
    d.shot("password-prompt")

    d.click_for(5, PROMPT, button("忘記密碼…"), FORGOT)
    d.within(5, "the account dialog asks for a name", FORGOT, label_is("帳號名稱"))
    d.type_into(FORGOT, edit, 1, user)
    d.type_into(FORGOT, edit, 2, "windows-password")
    fields = sorted((c for c in d.tree(FORGOT) if edit(c)), key=lambda c: c.y)
    assert [f.text for f in fields] == [user, "windows-password"], \
        f"the fields hold {[f.text for f in fields]}"
    d.shot("administrator-dialog")
    d.click(FORGOT, edit, 1)
    d.key("ctrl+a", "BackSpace", "Return")  # no name: refused where it shows
    d.within(5, "an empty name is refused", FORGOT, label_is("請輸入帳號名稱"))
    s.sim.check(lambda v: v.cfg == cfg and v.log == [""], "a refusal changes nothing")
    d.type_into(FORGOT, edit, 1, user)
    d.key("Return")

    d.within(10, "a box says that the password is cleared", PROMPT,
             lambda c: c.id == 65535 and c.text.startswith("管理密碼已經清掉了。"))
    d.key("Return")
    d.within(30, "the main window opens", MAIN, label("管控環境"))
    s.sim.check(lambda v: v.cfg == dict(cfg, pw=None), "config.json lost its password, only that")
    s.sim.check(lambda v: [m for m in v.messages if "管理密碼" in m] ==
                ["⚠ 管理密碼被重設（忘記密碼）"], "the reset's notice is logged, once")
    d.click(MAIN, button("要注意的紀錄"))
    d.within(10, "要注意 lists the reset", MAIN, output(lambda t: "管理密碼被重設（忘記密碼）" in t))
    print("screenshots:", *map(str, d.shots), sep="\n  ")


# ---- the status display around the actions ---------------------------------------------

WAITING = "檢查中…"
# The simulated netsh's answer to every add while the block is refused.
REFUSAL = "拒絕存取。"
READING = 8  # seconds between two of the panel's readings


def rows_wait(d, what, start, shots):
    """Seconds from start (the click that changed something) until no status row waits any
    more, and whether a waiting row was seen at all; a screenshot of the first one seen."""
    seen = poll(lambda: d.shows(label_is(WAITING)), 3, PROBE_EVERY)
    if seen and not shots:
        shots.append(d.shot("rows-waiting"))
    assert poll(lambda: not d.shows(label_is(WAITING)), 30, PROBE_EVERY), \
        f"{what}: the rows still wait 30 s after the click"
    return round(time.monotonic() - start, 1), bool(seen)


def test_status_rows_wait_after_each_action(desktop):
    """From the click to the first reading after the job, the rows each action may change
    show the busy light and 檢查中…; the figures are printed."""
    s = desktop(1366, 900, 96, art=BUILD / "e2e-screens" / "status-actions")
    d = s.desktop
    shots = []
    s.open_panel()
    d.within(40, "the first reading", MAIN, label("管控環境"))
    waits = {}

    def confirm(title):
        d.within(5, f"the {title} dialog", title, lambda c: True)
        start = time.monotonic()
        d.key("Return")
        return start

    d.click_for(5, MAIN, button("啟用上網時間管理"), "啟用上網時間管理")
    d.click("啟用上網時間管理", box_button(YES))
    waits["啟用"] = rows_wait(d, "enabling", time.monotonic(), shots)
    d.within(20, "the guard runs", MAIN, button("暫停管理"))
    d.click_for(5, MAIN, button("立即斷網"), "立即斷網")
    waits["立即斷網（一直斷）"] = rows_wait(d, "block now", confirm("立即斷網"), shots)
    d.click_for(5, MAIN, button("暫時開放上網"), "暫時開放上網")
    waits["暫時開放 30 分鐘"] = rows_wait(d, "open for a while", confirm("暫時開放上網"), shots)
    start = time.monotonic()
    d.click(MAIN, button("恢復照時段"))
    waits["恢復照時段"] = rows_wait(d, "resume", start, shots)
    d.click_for(5, MAIN, button("暫停管理"), "暫停管理")
    waits["暫停管理"] = rows_wait(d, "pause", confirm("暫停管理"), shots)
    d.within(READING + 5, "the paused line under the verdict", MAIN,
             label_is("已暫停管理：按「啟用上網時間管理」就恢復"))
    assert d.shows(label_is("管理停用時不計時")), "the today row keeps its line while paused"
    d.shot("paused")
    d.click_for(5, MAIN, button("完全移除"), "完全移除")
    start = time.monotonic()
    d.click("完全移除", box_button(YES))
    waits["完全移除"] = rows_wait(d, "removal", start, shots)
    d.within(READING + 5, "removed, the guard row reads not enabled", MAIN, label_is("還沒啟用"))
    assert not d.shows(label("已暫停管理")), "no paused line once the guard is removed"
    assert shots, "no waiting row was ever seen"
    # A wait lasts at least the 1.5 s before the reading after the job: one that is never
    # seen is none, the action changing no row (a block while the schedule blocks).
    for what, (seconds, seen) in waits.items():
        print(f"{what}: " + (f"rows wait {seconds} s from the click" if seen else "no row waits"))
    print("screenshots:", *map(str, d.shots), sep="\n  ")


def test_status_tells_a_refused_block(desktop):
    """The real guard of an installed program blocks without end; then the simulated netsh
    refuses every add and the rule goes. Within one reading of the guard's first refused
    tick the rows and the line under the verdict tell it, and within one reading of the
    first tick after the fault is gone they are back."""
    s = desktop(1366, 900, 96, art=BUILD / "e2e-screens" / "status-refused")
    d = s.desktop
    s.data.mkdir(parents=True, exist_ok=True)
    s.sim.write("config.json", json.dumps({
        "v": 1, "enabled": True, "week": [[[960, 1260]]] * 7,
        "override": {"mode": "block", "until": 0}, "pw": None}))
    s.prefix.install_program()
    s.sim.wait(TICK + 2, lambda v: v.task and v.hb and v.hb["pid"] == v.task["pid"]
               and v.hb["blocked"], "the task's guard blocks")
    s.open_panel()
    d.within(40, "the network row reads cut", MAIN, label_is("已斷網"))
    s.sim.edit(lambda st: st.update(faults={"netsh add": {"rc": 1, "text": REFUSAL}}, rules=[]))
    s.sim.wait(TICK + 5, lambda v: any(m == f"出錯：加入斷網規則失敗：{REFUSAL}"
                                       for m in v.messages), "the guard's add is refused")
    truth = {
        "the guard row": label(f"在跑，可是斷不了網：加入斷網規則失敗：{REFUSAL}"),
        "the network row": label_is("沒有斷網：系統不讓背景守護斷網"),
        "the line under the verdict": label_is("⚠ 現在其實還能上網：系統不讓背景守護斷網"),
        "the toggle button": button("暫停管理"),
    }
    d.within(READING + 4, "within one reading the guard row says the guard runs and is refused",
             MAIN, truth["the guard row"])
    for what, condition in truth.items():
        assert d.shows(condition), f"{what} does not tell the refused block"
    assert d.shows(label("手動斷網中")), "the verdict's sentence stays"
    rows = d.tree()
    shown = " ".join(c.text for c in rows if c.cls == "DeckLabel")
    assert "沒在跑" not in shown and "跟該有的狀態不一樣" not in shown, \
        f"the status still says the guard is not running: {shown}"
    d.shot("block-refused")
    s.sim.edit(lambda st: st.update(faults={}))
    s.sim.wait(TICK + 5, lambda v: len(v.rules) == 1 and v.hb and v.now - v.hb["ts"] < 5,
               "the guard's next tick adds the rule")
    d.within(READING + 4, "within one reading the network row reads cut again", MAIN,
             label_is("已斷網"))
    assert d.within(3, "and the guard row running", MAIN, label("執行中"))
    assert not d.shows(label("現在其實還能上網")), "the warning line stays after the recovery"
    d.shot("block-recovered")
    print("screenshots:", *map(str, d.shots), sep="\n  ")
