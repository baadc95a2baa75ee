"""Wine prefixes, Windows processes, virtual displays and the window tree, for the
end-to-end tests. The fixtures in conftest.py put these together."""
import os
import re
import shutil
import signal
import subprocess
import time
from dataclasses import dataclass
from pathlib import Path

ROOT = Path(__file__).resolve().parents[2]
BUILD = ROOT / "build"
EXE = BUILD / "windows/src/pelarin/LumdraPelarin.exe"
HELPER = BUILD / "windows/tests/e2e_install.exe"
PROBE = BUILD / "windows/tests/ui_probe.exe"
WINE = "/usr/lib/wine/wine64"
WINESERVER = "/usr/lib/wine/wineserver"

# The program's tick, and the one of the test helper's guard (e2e_install --enforce).
TICK = 10
HELPER_TICK = 1

MAIN = "Lumdra-上網時間管理(便攜版)"
# Between two looks at the window tree: each look starts a Windows program.
PROBE_EVERY = 0.2


def poll(condition, seconds, interval=0.1):
    """condition()'s first true value within seconds, else None."""
    deadline = time.monotonic() + seconds
    while True:
        value = condition()
        if value:
            return value
        if time.monotonic() > deadline:
            return None
        time.sleep(interval)


def winpath(path):
    """The Windows name of a Linux path, through Wine's Z: drive."""
    return "Z:" + str(path).replace("/", "\\")


@dataclass
class Result:
    rc: int
    out: str


class Prefix:
    """A Wine prefix of one test, with its own wineserver and every process it started."""

    def __init__(self, path, display=None):
        self.path = Path(path)
        self.env = dict(os.environ, WINEPREFIX=str(self.path), WINEARCH="win64",
                        WINEDEBUG="-all", WINEDLLOVERRIDES="mscoree,mshtml=")
        self.env.pop("DISPLAY", None)
        if display:
            self.env["DISPLAY"] = display
        self.procs = []
        self._runs = 0

    def c(self, windows_path):
        """The Linux path of a path on drive C: of this prefix."""
        rest = windows_path[3:] if windows_path[:3].upper() == "C:\\" else windows_path
        return self.path / "drive_c" / rest.replace("\\", "/")

    def warm(self):
        # One server for the whole test: every program then starts in a fraction of a second.
        subprocess.run([WINESERVER, "-p"], env=self.env, check=False)

    def relocale(self, lang):
        """Ends every program and the prefix's Wine server, which then starts again under
        the locale lang (LC_ALL) when given: the code page and the fonts' fallbacks of
        every program started after it."""
        self.close()
        if lang:
            self.env["LC_ALL"] = lang
        self.warm()

    def run(self, *args, timeout=60, env=None):
        """Runs a Windows program to its end. Its output goes through a file, not a pipe: a
        guard that it starts keeps Wine's standard handles open."""
        self._runs += 1
        out = self.path.parent / f"run-{os.getpid()}-{self._runs}.out"
        with open(out, "wb") as f:
            p = subprocess.run([WINE, *map(str, args)], stdout=f, stderr=subprocess.STDOUT,
                               stdin=subprocess.DEVNULL, env={**self.env, **(env or {})},
                               timeout=timeout, check=False)
        text = out.read_bytes().decode("utf-8", "replace").replace("\r", "")
        out.unlink()
        return Result(p.returncode, text)

    def install_program(self):
        """The program installed by the helper as enabling leaves it: a test's set-up.
        Now and then, under load, Wine cannot start a process at all ("Internal error",
        1359: once in several runs of the whole suite); the set-up is tried once more for
        that reason only, never for a failure of the program's own."""
        for _ in range(2):
            r = self.run(HELPER, "install-from", winpath(EXE))
            if r.rc == 0 or "(CreateProcessW, 1359)" not in r.out:
                break
        assert r.rc == 0, f"installing the program failed: {r.out}"

    def start(self, *args, out=None, env=None):
        """Starts a Windows program; its Linux process is the Windows process itself."""
        f = open(out, "ab") if out else subprocess.DEVNULL
        p = subprocess.Popen([WINE, *map(str, args)], stdout=f, stderr=subprocess.STDOUT,
                             stdin=subprocess.DEVNULL, env={**self.env, **(env or {})})
        if out:
            f.close()
        self.procs.append(p)
        return p

    def stop(self, p):
        """kill -9, as abrupt as ending a process gets."""
        if p.poll() is None:
            p.send_signal(signal.SIGKILL)
        p.wait()
        if p in self.procs:
            self.procs.remove(p)

    def alive(self, win_pid):
        """Whether the Windows process id runs."""
        return self.run(HELPER, "alive", win_pid).rc == 0

    def reg_add(self, key, name, kind, data):
        r = self.run("reg", "add", key, "/v", name, "/t", kind, "/d", data, "/f")
        assert r.rc == 0, f"reg add {key} {name}: {r.out}"

    def close(self):
        for p in list(self.procs):
            self.stop(p)
        subprocess.run([WINESERVER, "-k"], env=self.env, check=False,
                       stderr=subprocess.DEVNULL)
        subprocess.run([WINESERVER, "-w"], env=self.env, check=False,
                       stderr=subprocess.DEVNULL)


# Wine's programs, libraries and fonts, 700 MB of a prefix, are never written to in place:
# a copy links them and copies the rest (the registry, the settings, the test's files).
LINKED = (".dll", ".exe", ".drv", ".sys", ".acm", ".ocx", ".cpl", ".tlb", ".ttf")


def copy_tree(src, dst):
    if dst.exists():
        shutil.rmtree(dst)
    dst.parent.mkdir(parents=True, exist_ok=True)

    def copy(a, b):
        if a.lower().endswith(LINKED):
            os.link(a, b)
        else:
            shutil.copy2(a, b)
    shutil.copytree(src, dst, symlinks=True, copy_function=copy)


class Display:
    """A virtual X display (Xvfb) of a given size, without a window manager."""

    def __init__(self, width, height):
        self.size = (width, height)
        read, write = os.pipe()
        self.proc = subprocess.Popen(
            ["Xvfb", "-displayfd", str(write), "-screen", "0", f"{width}x{height}x24",
             "-nolisten", "tcp"], pass_fds=(write,), stdout=subprocess.DEVNULL,
            stderr=subprocess.DEVNULL)
        os.close(write)
        number = b""
        with os.fdopen(read, "rb") as f:
            while not number.endswith(b"\n"):
                chunk = f.read(1)
                if not chunk:
                    raise RuntimeError("Xvfb did not start")
                number += chunk
        self.name = ":" + number.decode().strip()
        self.env = dict(os.environ, DISPLAY=self.name)

    def shot(self, path):
        path = Path(path)
        path.parent.mkdir(parents=True, exist_ok=True)
        subprocess.run(["import", "-window", "root", str(path)], env=self.env, check=False,
                       stderr=subprocess.DEVNULL)
        return path

    def xdotool(self, *args):
        subprocess.run(["xdotool", *map(str, args)], env=self.env, check=True)

    def close(self):
        self.proc.terminate()
        try:
            self.proc.wait(5)
        except subprocess.TimeoutExpired:
            self.proc.kill()
            self.proc.wait()


@dataclass
class Control:
    """One window of the probe's tree: class, id, screen rectangle, flags, text."""
    cls: str
    id: int
    x: int
    y: int
    w: int
    h: int
    flags: str
    text: str

    @property
    def visible(self):
        return "v" in self.flags

    @property
    def focused(self):
        return "f" in self.flags

    @property
    def centre(self):
        return self.x + self.w // 2, self.y + self.h // 2


def button(text):
    return lambda c: c.cls == "DeckButton" and c.text == text


def label(part):
    return lambda c: c.cls == "DeckLabel" and part in c.text


def label_is(text):
    return lambda c: c.cls == "DeckLabel" and c.text == text


def output(condition):
    """The output box (a RichEdit) with a text for which condition holds. The text starts
    with a line break, so that every line, the first too, follows one."""
    return lambda c: c.cls.startswith("RichEdit") and condition("\n" + c.text)


def box_button(ctl_id):
    """A standard button of a message box: 6 Yes, 7 No, 2 Cancel."""
    return lambda c: c.cls == "Button" and c.id == ctl_id


def edit(c):
    return c.cls == "Edit"


YES, NO, CANCEL = 6, 7, 2


def parse_tree(text):
    rows = []
    for line in text.splitlines():
        f = line.split("\t")
        if len(f) >= 8:
            body = "\t".join(f[7:]).replace("\\n", "\n").replace("\\t", "\t")
            rows.append(Control(f[0], int(f[1]), int(f[2]), int(f[3]), int(f[4]), int(f[5]),
                                f[6], body))
    return rows


class Desktop:
    """Windows of one prefix on one display, read through the window tree
    (tests/win_helpers/ui_probe.cpp) and driven with the real pointer and keys (xdotool).
    With no window manager the probe's screen rectangles are the X root's coordinates."""

    def __init__(self, prefix, display, art):
        self.prefix = prefix
        self.display = display
        self.art = Path(art)
        self.shots = []

    def tree(self, title=MAIN):
        """The top-level window whose title begins with title, then its children; None
        when there is no such window."""
        r = self.prefix.run(PROBE, "tree", title)
        return parse_tree(r.out) if r.rc == 0 else None

    def find(self, title, condition, n=1, rows=None):
        """The nth visible control (top to bottom, then left to right) for which the
        condition holds, or None."""
        rows = self.tree(title) if rows is None else rows
        if rows is None:
            return None
        hits = sorted((c for c in rows[1:] if c.visible and condition(c)), key=lambda c: (c.y, c.x))
        return hits[n - 1] if len(hits) >= n else None

    def shows(self, condition, title=MAIN):
        return self.find(title, condition) is not None

    def within(self, seconds, message, title, condition, n=1):
        c = poll(lambda: self.find(title, condition, n), seconds, PROBE_EVERY)
        assert c, f"{message} (waited {seconds} s) [{title}]"
        return c

    def gone_within(self, seconds, message, title):
        assert poll(lambda: self.tree(title) is None, seconds, PROBE_EVERY), f"{message} (waited {seconds} s)"

    def click(self, title, condition, n=1):
        c = poll(lambda: self.find(title, condition, n), 10, PROBE_EVERY)
        assert c, f"no such control in \"{title}\" to click"
        c = self.reveal(title, condition, n) or c
        self.display.xdotool("mousemove", *c.centre, "click", 1)

    def reveal(self, title, condition, n=1):
        """Scrolls the window's body with the wheel, as a parent would, until the control
        shows whole; returns it where it then is (None without a scroll view)."""
        for _ in range(40):
            rows = self.tree(title) or []
            c = self.find(title, condition, n, rows)
            view = next((r for r in rows if r.cls == "DeckScrollView"), None)
            if c is None or view is None:
                return c
            if c.y >= view.y and c.y + c.h <= view.y + view.h:
                return c
            wheel = 5 if c.y + c.h > view.y + view.h else 4
            self.display.xdotool("mousemove", view.x + view.w // 2, view.y + view.h // 3,
                                 "click", wheel)
            time.sleep(0.2)
        raise AssertionError(f"the wheel does not bring the control into view in \"{title}\"")

    def click_for(self, seconds, title, condition, dialog):
        """Clicks until the top-level window dialog opens: a click that lands while the
        previous job is ending is ignored by a busy button."""
        for _ in range(3):
            self.click(title, condition)
            if poll(lambda: self.tree(dialog), seconds, PROBE_EVERY):
                return
        raise AssertionError(f"clicking three times did not open \"{dialog}\"")

    def type_into(self, title, condition, n, text):
        """Clicks into an edit field, selects all and types."""
        self.click(title, condition, n)
        self.display.xdotool("key", "ctrl+a", "type", "--delay", 40, text)

    def key(self, *keys):
        self.display.xdotool("key", *keys)

    def edit_text(self, n):
        """The text of the nth edit field of the main window, top down."""
        rows = self.tree() or []
        edits = sorted((c for c in rows if c.cls == "Edit"), key=lambda c: (c.y, c.x))
        return edits[n - 1].text if len(edits) >= n else None

    def texts(self, title, condition):
        rows = self.tree(title) or []
        return [c.text for c in rows if condition(c)]

    def shot(self, name):
        path = self.display.shot(self.art / f"{name}.png")
        self.shots.append(path)
        return path


def pixels(path):
    """A PNG's pixels as (width, height, rgb bytes), through ImageMagick's PPM."""
    ppm = subprocess.run(["convert", str(path), "-depth", "8", "ppm:-"], check=True,
                         capture_output=True).stdout
    fields, at = [], 0
    while len(fields) < 4:  # P6, width, height, maximum, each after white space
        while ppm[at:at + 1].isspace():
            at += 1
        end = at
        while not ppm[end:end + 1].isspace():
            end += 1
        fields.append(ppm[at:end])
        at = end
    return int(fields[1]), int(fields[2]), ppm[at + 1:]


STAMPED = re.compile(r"\d{4}-\d\d-\d\d \d\d:\d\d:\d\d .+")
