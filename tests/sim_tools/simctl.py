#!/usr/bin/env python3
"""The Linux side of the simulated Windows system, for tools/e2e.sh.

Reads and changes the simulated tools' state file under their lock, and evaluates
conditions over everything the test can see:

  rules, tasks, task_folders, faults   the simulated firewall and scheduler
  calls                                the calls log, one dict per tool call
  hb_text, hb                          heartbeat.json as text and parsed (None when unreadable)
  log                                  log.txt as a list of lines (CR LF split)
  cfg                                  config.json parsed (None when unreadable)
  data_exists(name="")                 whether the data folder (or a file in it) exists
  now                                  the current time, seconds since the epoch

Environment: E2E_SIM (folder of state.json and calls.jsonl), E2E_DATA (the data folder).

  simctl.py reset                      no rules, no tasks, firewall running, empty calls log
  simctl.py edit CODE                  runs CODE with the state as `s` (a dict) and saves it
  simctl.py eval EXPR                  prints EXPR as JSON
  simctl.py check EXPR                 exit 0 when EXPR is true
  simctl.py wait SECONDS EXPR          polls EXPR until true; exit 1 when time runs out
  simctl.py write FILE TEXT            replaces data-folder FILE with TEXT atomically
  simctl.py whole FILE...              exit 0 when every data-folder FILE parses as JSON
"""
import json
import os
import sys
import time

SIM = os.environ["E2E_SIM"]
DATA = os.environ["E2E_DATA"]
STATE = os.path.join(SIM, "state.json")
CALLS = os.path.join(SIM, "calls.jsonl")
LOCK = STATE + ".lock"


class Lock:
    """The simulated tools' lock: a folder whose creation is atomic."""

    def __enter__(self):
        os.makedirs(SIM, exist_ok=True)
        while True:
            try:
                os.mkdir(LOCK)
                return self
            except FileExistsError:
                try:
                    if time.time() - os.path.getmtime(LOCK) > 10:
                        os.rmdir(LOCK)
                except OSError:
                    pass
                time.sleep(0.005)

    def __exit__(self, *exc):
        os.rmdir(LOCK)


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


def load_state():
    return parse(read(STATE)) or {}


def save_atomic(path, text):
    tmp = path + ".e2e-tmp"
    with open(tmp, "w", encoding="utf-8", newline="") as f:
        f.write(text)
    os.replace(tmp, path)


def context():
    state = load_state()
    calls_text = read(CALLS) or ""
    log_text = read(os.path.join(DATA, "log.txt")) or ""
    hb_text = read(os.path.join(DATA, "heartbeat.json"))
    return {
        "rules": state.get("rules", []),
        "tasks": state.get("tasks", {}),
        "task_folders": state.get("task_folders", []),
        "faults": state.get("faults", {}),
        "calls": [json.loads(line) for line in calls_text.splitlines() if line.strip()],
        "hb_text": hb_text,
        "hb": parse(hb_text),
        "log": log_text.split("\r\n")[:-1] if log_text.endswith("\r\n") else log_text.split("\r\n"),
        "cfg": parse(read(os.path.join(DATA, "config.json"))),
        "data_exists": lambda name="": os.path.exists(os.path.join(DATA, name)),
        "now": time.time(),
        "re": __import__("re"),
    }


def evaluate(expr):
    return eval("(" + expr + ")", context())  # the harness's own, maybe over several lines


def main(argv):
    cmd, args = argv[0], argv[1:]
    if cmd == "reset":
        with Lock():
            save_atomic(STATE, json.dumps({"firewall_service": "running", "rules": [],
                                           "tasks": {}, "task_folders": [], "faults": {}}))
            open(CALLS, "w").close()
    elif cmd == "edit":
        with Lock():
            s = load_state()
            exec(args[0], {"s": s})
            save_atomic(STATE, json.dumps(s, ensure_ascii=False, indent=1))
    elif cmd == "eval":
        print(json.dumps(evaluate(args[0]), ensure_ascii=False))
    elif cmd == "check":
        return 0 if evaluate(args[0]) else 1
    elif cmd == "wait":
        deadline = time.time() + float(args[0])
        while not evaluate(args[1]):
            if time.time() > deadline:
                return 1
            time.sleep(0.2)
    elif cmd == "write":
        save_atomic(os.path.join(DATA, args[0]), args[1])
    elif cmd == "whole":
        bad = [f for f in args if parse(read(os.path.join(DATA, f))) is None]
        for f in bad:
            print(f"{f} does not parse: {read(os.path.join(DATA, f), 'rb')!r}")
        return 1 if bad else 0
    else:
        print(__doc__)
        return 2
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
