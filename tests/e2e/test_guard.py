"""The program's own background guard (LumdraPelarin.exe --enforce): two at once, where the
second ends at once with exit code 0 and writes nothing and, once the first is gone, a new
one runs again; and a damaged config.json, which leaves the rule in force."""
import json
import shutil

from harness import EXE, TICK, poll, winpath


def test_two_guards(headless):
    p = headless.prefix
    # Chosen through the environment on the Windows side (Wine sets ProgramData itself for
    # a program started from Linux), on the Z: drive.
    work = p.path.parent / "guard-work"
    data = work / "LumdraPelarin"
    data.mkdir(parents=True)  # the guard never creates its data folder

    def guard(*args):
        return ("cmd", "/c", f"set ProgramData={winpath(work)}&& {winpath(EXE)} {' '.join(args)}")

    def starts():
        try:
            return (data / "log.txt").read_text(encoding="utf-8").count("背景守護啟動")
        except OSError:
            return 0

    def hb_pid():
        try:
            return json.loads((data / "heartbeat.json").read_text(encoding="utf-8"))["pid"]
        except (OSError, ValueError, KeyError):
            return None

    p.start(*guard("--enforce"))
    first = poll(hb_pid, 60)
    assert first, "the first guard wrote no heartbeat"
    assert starts() == 1, f"start lines: {starts()}"

    # A second guard while the first runs ends at once and writes nothing.
    before = (data / "log.txt").read_bytes()
    r = p.run(*guard("--enforce"))
    assert r.rc == 0, f"second guard exit code {r.rc}"
    assert (data / "log.txt").read_bytes() == before, "the second guard wrote to the log"
    assert hb_pid() == first, "the heartbeat is not the first guard's"

    # Once the first is gone, a new one runs (--enforce wins over --selftest).
    p.run("taskkill", "/F", "/PID", first)
    (data / "heartbeat.json").unlink()
    p.start(*guard("--selftest", "--enforce"))
    second = poll(hb_pid, 60)
    assert second, "no guard took over"
    assert second != first, "the old guard still ticks"
    assert starts() == 2, f"start lines: {starts()}"
    shutil.rmtree(work, ignore_errors=True)


CFG_BLOCK = ('{"v": 1, "enabled": true, "week": [[[960, 1260]], [[960, 1260]], [[960, 1260]], '
             '[[960, 1260]], [[960, 1260]], [[540, 1260]], [[540, 1260]]], '
             '"override": {"mode": "block", "until": 0}, "pw": null}')
DAMAGED = "⚠ 設定檔損壞，先照上次的設定管理（請打開「上網時間管理」再儲存一次）"


def test_guard_keeps_the_rule_through_a_damaged_config(headless):
    """The program's own guard: a config.json cut short goes by the last sound one, which
    every sound read keeps as config.good.json, and a re-enable that fails while the rule is
    there leaves the rule alone instead of writing it afresh."""
    h = headless
    h.fresh_data()
    h.sim.write("config.json", CFG_BLOCK)
    h.product_guard()
    v = h.sim.wait(TICK + 2, lambda v: len(v.rules) == 1 and v.hb is not None,
                   "the guard blocks at its first tick")
    kept = h.data / "config.good.json"
    assert json.loads(kept.read_text(encoding="utf-8")) == json.loads(CFG_BLOCK), \
        "the sound configuration is kept"
    assert kept.read_bytes().startswith(b'{\r\n "v": 1,\r\n "enabled": true,\r\n'), \
        "in config.json's own form"
    beat = v.hb["ts"]

    h.sim.edit(lambda s: s.update(faults={"netsh set": {"rc": 1, "text": "拒絕存取。"}}))
    calls = len(v.calls)
    h.sim.write("config.json", CFG_BLOCK[:60])  # a hand edit cut short
    v = h.sim.wait(2 * TICK + 5, lambda v: v.hb and v.hb["ts"] > beat + 1.5 * TICK
                   and v.messages.count(DAMAGED) == 1,
                   "two ticks go by the kept configuration and say so once")
    assert len(v.rules) == 1 and v.rules[0]["enabled"], "the rule is kept"
    assert v.hb["blocked"] and v.hb["reason"] == "manual_block", f"heartbeat {v.hb}"
    verbs = [c["argv"][3] for c in v.calls[calls:] if c["argv"][0] == "netsh"]
    assert "set" in verbs and "show" in verbs, f"a failed re-enable asks for the rule: {verbs}"
    assert "delete" not in verbs and "add" not in verbs, \
        f"a rule that is there is not written afresh: {verbs}"
    assert (h.data / "config.json").read_text(encoding="utf-8") == CFG_BLOCK[:60], \
        "the damaged file is the parent's to save again"
