#!/usr/bin/env python3
"""The Linux side of the simulated Windows system, for the end-to-end tests (tests/e2e).

`Sim(sim_dir, data_dir)` reads and changes the simulated tools' state file under their
lock, and takes snapshots of everything a test can see (`Sim.view()`):

  rules, tasks, task_folders, faults   the simulated firewall and scheduler
  calls                                the calls log, one dict per tool call
  hb_text, hb                          heartbeat.json as text and parsed (None when unreadable)
  log                                  log.txt as a list of lines (CR LF split)
  cfg                                  config.json parsed (None when unreadable)
  usage                                usage.json parsed (None when unreadable)
  data_exists(name="")                 whether the data folder (or a file in it) exists
  now                                  the time of the snapshot, seconds since the epoch

The same from a shell, for looking into a prefix by hand (E2E_SIM: the folder of
state.json and calls.jsonl; E2E_DATA: the data folder):

  simctl.py reset                      no rules, no tasks, firewall running, empty calls log
  simctl.py eval EXPR                  prints EXPR over a snapshot as JSON
  simctl.py report                     the state, the last tool calls and log.txt's end
"""
import inspect
import json
import os
import re
import sys
import time

TASK = "\\Lumdra\\Pelarin"
RULE = "LumdraPelarin-Block-Out"


def read(path, mode="r"):
    try:
        with open(path, mode, **({} if "b" in mode else {"encoding": "utf-8", "newline": ""})) as f:
            return f.read()
    except (OSError, UnicodeDecodeError):
        return None


def parse(text):
    try:
        return json.loads(text) if text is not None else None
    except ValueError:
        return None


def save_atomic(path, text):
    tmp = str(path) + ".e2e-tmp"
    with open(tmp, "w", encoding="utf-8", newline="") as f:
        f.write(text)
    os.replace(tmp, path)


def utf16(text):
    return b"\xff\xfe" + text.encode("utf-16-le")


def _swap_lines(text, a, b):
    lines = text.split("\r\n")
    i = next(k for k, line in enumerate(lines) if a in line)
    j = next(k for k, line in enumerate(lines) if b in line)
    lines[i], lines[j] = lines[j], lines[i]
    return "\r\n".join(lines)


def _drop_line(text, a):
    return "\r\n".join(line for line in text.split("\r\n") if a not in line)


# Changed copies of an accepted task definition that the simulated scheduler must refuse.
VARIANTS = {
    "UTF-8 without byte-order mark": lambda t: t.encode("utf-8"),
    "UTF-16 big-endian": lambda t: b"\xfe\xff" + t.encode("utf-16-be"),
    "LF line ends": lambda t: utf16(t.replace("\r\n", "\n")),
    "no line end at the end": lambda t: utf16(t.rstrip("\r\n")),
    "another priority": lambda t: utf16(t.replace("<Priority>7<", "<Priority>4<")),
    "another account": lambda t: utf16(t.replace(">S-1-5-18<", ">S-1-5-32-545<")),
    "two elements swapped": lambda t: utf16(_swap_lines(t, "<RunOnlyIfIdle>", "<WakeToRun>")),
    "an element missing": lambda t: utf16(_drop_line(t, "<ExecutionTimeLimit>")),
    "an extra element": lambda t: utf16(t.replace("</Priority>", "</Priority><Foo>1</Foo>")),
    "no arguments": lambda t: utf16(t.replace(">--enforce<", "><")),
    "not closed": lambda t: utf16(t.replace("</Settings>", "</Setting>")),
}


class View:
    """One snapshot of the simulated system and the data folder."""

    def __init__(self, sim):
        state = parse(read(sim.state)) or {}
        calls_text = read(sim.calls) or ""
        log_text = read(os.path.join(sim.data, "log.txt")) or ""
        self.rules = state.get("rules", [])
        self.tasks = state.get("tasks", {})
        self.task_folders = state.get("task_folders", [])
        self.faults = state.get("faults", {})
        self.calls = [json.loads(line) for line in calls_text.splitlines() if line.strip()]
        self.hb_text = read(os.path.join(sim.data, "heartbeat.json"))
        self.hb = parse(self.hb_text)
        self.log = log_text.split("\r\n")
        if log_text.endswith("\r\n"):
            self.log = self.log[:-1]
        self.cfg = parse(read(os.path.join(sim.data, "config.json")))
        self.usage = parse(read(os.path.join(sim.data, "usage.json")))
        self.now = time.time()
        self._data = sim.data

    def data_exists(self, name=""):
        return os.path.exists(os.path.join(self._data, name))

    @property
    def task(self):
        """The program's task, or None."""
        return self.tasks.get(TASK)

    @property
    def messages(self):
        """The event log's lines without their time stamps."""
        return [line[20:] for line in self.log]

    def as_dict(self):
        return {k: v for k, v in vars(self).items() if not k.startswith("_")}


def describe(condition):
    """The source text of a condition, for failure messages."""
    try:
        text = inspect.getsource(condition).strip()
    except (OSError, TypeError):
        return repr(condition)
    return re.sub(r"\s+", " ", text)


class Sim:
    """The simulated tools' state folder and the program's data folder of one prefix."""

    def __init__(self, sim_dir, data_dir):
        self.dir = str(sim_dir)
        self.data = str(data_dir)
        self.state = os.path.join(self.dir, "state.json")
        self.calls = os.path.join(self.dir, "calls.jsonl")
        self.lock = self.state + ".lock"

    def _locked(self, change):
        # The tools' lock: a folder whose creation is atomic; one older than 10 s is stale.
        os.makedirs(self.dir, exist_ok=True)
        while True:
            try:
                os.mkdir(self.lock)
                break
            except FileExistsError:
                try:
                    if time.time() - os.path.getmtime(self.lock) > 10:
                        os.rmdir(self.lock)
                except OSError:
                    pass
                time.sleep(0.005)
        try:
            change()
        finally:
            os.rmdir(self.lock)

    def reset(self):
        def change():
            save_atomic(self.state, json.dumps({"firewall_service": "running", "rules": [],
                                                "tasks": {}, "task_folders": [], "faults": {}}))
            open(self.calls, "w").close()
        self._locked(change)

    def edit(self, fn):
        """Runs fn(state) on the state as a dict and saves it."""
        def change():
            s = parse(read(self.state)) or {}
            fn(s)
            save_atomic(self.state, json.dumps(s, ensure_ascii=False, indent=1))
        self._locked(change)

    def view(self):
        return View(self)

    def write(self, name, text):
        """Replaces the data-folder file name with text at once."""
        save_atomic(os.path.join(self.data, name), text)

    def whole(self, *names):
        """The names of data-folder files that do not parse as JSON, with their bytes."""
        return {f: read(os.path.join(self.data, f), "rb") for f in names
                if parse(read(os.path.join(self.data, f))) is None}

    def check(self, condition, message):
        """condition(view) must hold now."""
        v = self.view()
        assert condition(v), f"{message} [{describe(condition)}]"
        return v

    def wait(self, seconds, condition, message, interval=0.1):
        """condition(view) must come to hold within seconds; returns that view."""
        deadline = time.monotonic() + seconds
        while True:
            v = self.view()
            if condition(v):
                return v
            if time.monotonic() > deadline:
                raise AssertionError(f"{message} (waited {seconds} s) [{describe(condition)}]")
            time.sleep(interval)

    def write_variant(self, name):
        """Writes variant.xml beside the state: the last accepted definition, changed as
        VARIANTS[name] says, or as it was for any other name."""
        with open(os.path.join(self.dir, "last_definition.xml"), "rb") as f:
            text = f.read()[2:].decode("utf-16-le")
        with open(os.path.join(self.dir, "variant.xml"), "wb") as f:
            f.write(VARIANTS[name](text) if name in VARIANTS else utf16(text))

    def report(self, calls=8, lines=12):
        """The simulated state, the last tool calls and the event log's end, as text."""
        v = self.view()
        out = ["simulated state: " + json.dumps({"rules": v.rules, "tasks": v.tasks,
                                                  "task_folders": v.task_folders,
                                                  "faults": v.faults}, ensure_ascii=False)]
        out.append(f"-- last tool calls ({len(v.calls)} in all):")
        out += [json.dumps(c, ensure_ascii=False) for c in v.calls[-calls:]]
        out.append(f"-- last lines of log.txt ({self.data}):")
        out += v.log[-lines:] if v.data_exists("log.txt") else ["(no log.txt)"]
        out.append(f"-- heartbeat.json: {v.hb_text}")
        out.append(f"-- config.json: {read(os.path.join(self.data, 'config.json'))}")
        return "\n".join(out)


def main(argv):
    sim = Sim(os.environ["E2E_SIM"], os.environ["E2E_DATA"])
    cmd, args = (argv[0], argv[1:]) if argv else ("", [])
    if cmd == "reset":
        sim.reset()
    elif cmd == "eval" and len(args) == 1:
        v = sim.view()
        print(json.dumps(eval("(" + args[0] + ")", {"re": re, "data_exists": v.data_exists},
                              v.as_dict()), ensure_ascii=False))
    elif cmd == "report":
        print(sim.report())
    else:
        print(__doc__)
        return 2
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
