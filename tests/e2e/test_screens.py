"""The control panel on the screens of common laptops, with real windows and pointer: 144
dpi on 1366x900, and 96 dpi on 1366x768 after two presses of A+. On each, the status
sentence, every status row and the action buttons show whole without scrolling; every
button keeps its full size; and every label and button shows whole either at the top or
once the wheel has scrolled the body to its end. Screenshots go to build/e2e-screens/."""
import time

import pytest

from harness import BUILD, MAIN, PROBE_EVERY, poll

# Design sizes of the buttons, before scaling.
DESIGN = {"啟用上網時間管理": (178, 40), "暫停管理": (178, 40), "立即斷網": (178, 40),
          "暫時開放上網": (178, 40), "恢復照時段": (178, 40), "儲存時段": (210, 36),
          "平日都跟星期一一樣": (210, 36), "星期日跟星期六一樣": (210, 36),
          "設定管理密碼": (238, 36), "看斷網紀錄": (238, 36), "完全移除": (238, 36),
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


@pytest.mark.parametrize("dpi, sw, sh, presses", [(144, 1366, 900, 0), (96, 1366, 768, 2)],
                         ids=["144dpi-1366x900", "96dpi-1366x768-two-A+"])
def test_panel_fits_the_screen(desktop, dpi, sw, sh, presses):
    name = f"{dpi}dpi-{sw}x{sh}"
    s = desktop(sw, sh, dpi, art=BUILD / "e2e-screens" / name)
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
