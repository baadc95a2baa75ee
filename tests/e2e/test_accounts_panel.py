"""The week editor's account row as a parent uses it: LumdraPelarin.exe on a virtual display
at 96 dpi under the Traditional Chinese locale, with real pointer clicks and key presses
(xdotool). The prefix's own account (the Unix user's, S-1-5-21-0-0-0-1000, the one account
Wine lists) is chosen, given a week of its own, its Monday typed and saved; config.json then
holds that week under its SID and the general week as it was. Screenshots go to
build/e2e-panel/<test>/."""
from harness import MAIN, button, edit, label, output

WINE_SID = "S-1-5-21-0-0-0-1000"
DEFAULT_WEEK = [[[960, 1260]]] * 5 + [[[540, 1260]]] * 2


def edits(d):
    return sum(1 for c in d.tree() or [] if c.cls == "Edit" and c.visible)


def test_accounts_panel_own_week(desktop):
    s = desktop(lang="zh_TW.UTF-8")
    d = s.desktop
    user = s.prefix.run("cmd", "/c", "echo %USERNAME%").out.strip()
    s.open_panel()
    d.within(30, "the main window shows its first status (管控環境 row)", MAIN, label("管控環境"))
    d.within(15, "the account row lists the Wine account", MAIN, button(user))
    assert d.shows(label("要設定哪個帳號：")) and d.shows(button("一般時段")), \
        "the account row has no heading or no 一般時段 choice"
    assert edits(d) == 14, "with 一般時段 chosen the week table shows as today"
    d.shot("01-account-row")

    d.click(MAIN, button(user))
    d.within(5, "the chosen account follows the general week: a line, no table", MAIN,
             label(f"{user} 照一般時段上網"))
    assert edits(d) == 0, "an account that follows the general week shows a table"
    assert s.sim.view().cfg is None, "choosing an account saves something"
    d.shot("02-account-chosen")

    d.click(MAIN, button("自己的時段"))
    s.sim.wait(10, lambda v: v.cfg is not None and v.cfg.get("accounts", {}).get(WINE_SID)
               == {"name": user, "week": DEFAULT_WEEK},
               "a week of its own is stored at once, started from the general week")
    d.within(5, "the account's own table shows", MAIN, lambda c: c.cls == "Edit" and c.visible)
    assert edits(d) == 14, "the account's own table does not have the week's 14 fields"

    # Monday's slots and its limit typed with the keys, saved by Enter in the field.
    d.type_into(MAIN, edit, 1, "17-19")
    d.key("Tab")
    d.display.xdotool("key", "ctrl+a", "type", "--delay", 40, "60")
    d.key("Return")
    s.sim.wait(10, lambda v: v.cfg["accounts"][WINE_SID]["week"] == [[[1020, 1140]]]
               + DEFAULT_WEEK[1:] and v.cfg["accounts"][WINE_SID].get("daily_minutes")
               == [60] + [None] * 6, "Enter saves the account's Monday under its SID")
    cfg = s.sim.view().cfg
    assert cfg["week"] == DEFAULT_WEEK and "daily_minutes" not in cfg, \
        f"saving the account's week changed the general one: {cfg}"
    assert list(cfg) == ["v", "enabled", "week", "override", "pw", "accounts"], \
        f"config.json holds its members in the order {list(cfg)}"
    assert list(cfg["accounts"]) == [WINE_SID] \
        and list(cfg["accounts"][WINE_SID]) == ["name", "week", "daily_minutes"], \
        f"the account's record reads {cfg['accounts']}"
    s.sim.wait(5, lambda v: f"（設定畫面）{user} 的時段已儲存。（還沒啟用管理）" in v.messages,
               "the event log gets the settings-screen line naming the account")
    d.within(5, "the output box shows the save naming the account", MAIN,
             output(lambda t: f"\n✅ {user} 的時段已儲存。" in t))
    d.within(5, "Monday's limit shows its canonical form", MAIN,
             lambda c: c.cls == "Edit" and c.text == "1 小時")
    d.shot("03-own-week-saved")

    d.click(MAIN, button("一般時段"))
    d.within(5, "the general week shows again, as it was", MAIN,
             lambda c: c.cls == "Edit" and c.text == "16-21")
    assert d.edit_text(1) == "16-21" and d.edit_text(2) == "", \
        "the general Monday does not show as it was saved"
    d.shot("04-general-again")
