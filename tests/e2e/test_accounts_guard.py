"""The program's own guard (LumdraPelarin.exe --enforce) on a computer whose accounts the
parent has set apart: it asks who is signed in at every tick, and Wine answers its own
account, S-1-5-21-0-0-0-1000, for every session. Set free of limits, that account keeps the
internet open against a general week that blocks all day; given a week of its own that
blocks all day, it brings the rule within one tick against a general week open all day, and
the state line names it."""
import json

from harness import TICK

WINE_SID = "S-1-5-21-0-0-0-1000"
ALL_DAY = [[[0, 1440]]] * 7
NEVER = [[]] * 7


def config(general, account):
    return json.dumps({"v": 1, "enabled": True, "week": general, "override": None, "pw": None,
                       "accounts": {WINE_SID: account}})


def test_the_wine_account_decides_by_its_own_rules(headless):
    h = headless
    user = h.prefix.run("cmd", "/c", "echo %USERNAME%").out.strip()
    assert user and "%" not in user, f"the prefix names no user: {user!r}"
    h.fresh_data()
    h.sim.write("config.json", config(NEVER, {"name": user, "free": True}))
    h.product_guard()
    v = h.sim.wait(TICK + 2, lambda v: v.hb is not None, "the guard beats at its first tick")
    assert v.hb["reason"] == "free_account" and not v.hb["blocked"], f"heartbeat {v.hb}"
    assert v.rules == [], f"a free account's internet is blocked: {v.rules}"
    assert f"{user}：家長的帳號在用 → 可上網" in v.messages, f"log {v.messages}"

    beat = v.hb["ts"]
    h.sim.write("config.json", config(ALL_DAY, {"name": user, "week": NEVER}))
    v = h.sim.wait(TICK + 2, lambda v: len(v.rules) == 1 and v.hb["ts"] > beat,
                   "the account's own week brings the rule within one tick")
    assert v.hb["reason"] == "schedule_block" and v.hb["blocked"], f"heartbeat {v.hb}"
    assert v.messages[-1] == f"{user}：時段外 → 斷網", f"log {v.messages}"
