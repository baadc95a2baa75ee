"""Two background guards (LumdraPelarin.exe --enforce) at once: the second ends at once with
exit code 0 and writes nothing; once the first is gone, a new one runs again."""
import json
import shutil

from harness import EXE, poll, winpath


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
