"""The status display of a computer whose accounts the parent has set apart, on a virtual
display at 96 dpi under the Traditional Chinese locale: the panel reads who is signed in
itself, and Wine answers its own account, S-1-5-21-0-0-0-1000, for every session. With
that account given a week of its own, the "現在誰在用" row names it, the administrator it
is gets flagged, and the overrides say that they hold for every account. Screenshots go to
build/e2e-panel/<test>/."""
import json

from harness import MAIN, TICK, label, label_is

WINE_SID = "S-1-5-21-0-0-0-1000"
ALL_DAY = [[[0, 1440]]] * 7


def test_accounts_status_names_the_wine_account(desktop):
    s = desktop(dpi=96, lang="zh_TW.UTF-8")
    d = s.desktop
    user = s.prefix.run("cmd", "/c", "echo %USERNAME%").out.strip()
    assert user and "%" not in user, f"the prefix names no user: {user!r}"
    s.data.mkdir(parents=True, exist_ok=True)
    s.sim.write("config.json", json.dumps({
        "v": 1, "enabled": True, "week": ALL_DAY, "override": None, "pw": None,
        "accounts": {WINE_SID: {"name": user, "week": ALL_DAY}}}))
    # Management on as enabling leaves it, the guard beating: the panel as a parent sees it.
    s.prefix.install_program()
    s.sim.wait(TICK + 2, lambda v: v.task and v.hb and v.hb["pid"] == v.task["pid"],
               "the task's guard beats")
    s.open_panel()
    d.within(30, "the \"現在誰在用\" row names the Wine account with its own week", MAIN,
             label_is(f"{user}（自己的時段）"))
    assert d.shows(label_is("現在誰在用")), "no \"現在誰在用\" row"
    assert d.shows(label(f"{user} 的帳號是系統管理員：用它可以把管理關掉")), \
        "the Wine account, an administrator with rules, is not flagged under 管控環境"
    assert d.shows(label_is("對這台電腦的所有帳號")), "the overrides do not say whom they hold for"
    d.within(5, "the verdict names the account", MAIN, label(f"🟢 {user} 現在可以上網"))
    d.shot("01-accounts-status")
    s.prefix.close()
    print("screenshots:", *map(str, d.shots), sep="\n  ")
