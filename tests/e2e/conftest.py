"""Fixtures of the end-to-end tests: Wine prefixes with the simulated system tools, guard
processes, and the control panel on a virtual display. Every test gets a prefix of its own,
copied from a template made once per session, so each runs alone (pytest -k NAME)."""
import os
import fcntl
import random
import shutil
import subprocess
import threading
import uuid

import pytest

from harness import (BUILD, EXE, HELPER, PROBE, ROOT, WINESERVER, Desktop, Display, Prefix,
                     copy_tree)
from simctl import Sim

WORK = BUILD / "e2e"
# The headless scenarios move ProgramData, so the program is seen to follow it.
HEADLESS_PROGRAM_DATA = "C:\\e2e\\ProgramData"
REPORTERS = pytest.StashKey[list]()


def pytest_addoption(parser):
    parser.addoption("--e2e-seed", type=int, default=None,
                     help="seed of the crash loop's random kill moments (or E2E_SEED)")


def pytest_configure(config):
    seed = config.getoption("--e2e-seed")
    if seed is None and os.environ.get("E2E_SEED"):
        seed = int(os.environ["E2E_SEED"])
    config.e2e_seed = seed if seed is not None else random.SystemRandom().randrange(1 << 31)
    # Parallel workers (pytest -n) start later from this environment: one seed for all.
    os.environ["E2E_SEED"] = str(config.e2e_seed)
    # One run, one set of templates, whichever worker makes them.
    os.environ.setdefault("PYTEST_XDIST_TESTRUNUID", uuid.uuid4().hex)


# The longest first, so that parallel workers (pytest -n) end at about the same time.
FIRST = ("test_kills_while_writing", "test_guard_kills_at_start",
         "test_guard_ends_the_days_time", "test_panel_")


def pytest_collection_modifyitems(items):
    def rank(item):
        return next((i for i, p in enumerate(FIRST) if item.name.startswith(p)), len(FIRST))
    items.sort(key=rank)


def pytest_report_header(config):
    return f"crash-loop seed: {config.e2e_seed} (again with --e2e-seed={config.e2e_seed})"


@pytest.fixture
def seed(request):
    return request.config.e2e_seed


@pytest.hookimpl(hookwrapper=True)
def pytest_runtest_makereport(item, call):
    outcome = yield
    rep = outcome.get_result()
    if rep.failed:
        item.e2e_failed = True
    if rep.failed and rep.when in ("setup", "call"):
        for title, report in item.stash.get(REPORTERS, []):
            try:
                rep.sections.append((title, report()))
            except Exception as e:  # the report must not hide the failure
                rep.sections.append((title, f"(no report: {e})"))


def on_failure(request, title, report):
    request.node.stash.setdefault(REPORTERS, []).append((title, report))


# ---- templates, made once per session -------------------------------------------------

def _build_headless(path):
    base = BUILD / "wineprefix"
    if not (base / ".pl-ready").exists():
        subprocess.run([str(ROOT / "tools/wine-run.sh"), "cmd", "/c", "exit", "0"],
                       env=dict(os.environ, PL_WINEPREFIX=str(base)), check=False,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    # Its registry reaches the disk only when its server ends (tools/test.sh keeps one).
    for flag in ("-k", "-w"):
        subprocess.run([WINESERVER, flag], env=dict(os.environ, WINEPREFIX=str(base)),
                       check=False, stderr=subprocess.DEVNULL)
    copy_tree(base, path)
    p = Prefix(path)
    # Wine sets ProgramData from the profile list, whatever the environment says.
    p.reg_add(r"HKLM\Software\Microsoft\Windows NT\CurrentVersion\ProfileList", "ProgramData",
              "REG_EXPAND_SZ", HEADLESS_PROGRAM_DATA)
    _add_sim_tools(path)


def _build_desktop(path):
    # The desktop base is kept between runs: a copy takes ~2 s, a new prefix ~40 s.
    base = BUILD / "wineprefix-panel-base"
    subprocess.run([str(ROOT / "tools/wine-prefix-desktop.sh"), str(base)], check=True,
                   stdout=subprocess.DEVNULL)
    copy_tree(base, path)
    _add_sim_tools(path)


def _add_sim_tools(path):
    subprocess.run([str(ROOT / "tools/wine-prefix-sim.sh"), str(path)], check=True,
                   stdout=subprocess.DEVNULL)


class Templates:
    """Templates are made once per run on first demand, side by side (most of it is waiting
    for Wine), but only those the collected tests use. Parallel workers share them: the
    first to ask makes one under a lock, the others wait for it."""

    BUILDERS = {"headless": _build_headless, "desktop": _build_desktop}

    def __init__(self, kinds):
        self.kinds = kinds
        self.threads = {}
        self.errors = {}
        self.run = os.environ["PYTEST_XDIST_TESTRUNUID"]

    def _make(self, kind):
        where = WORK / "templates" / kind
        marker = where / ".e2e-run"
        try:
            where.parent.mkdir(parents=True, exist_ok=True)
            with open(where.parent / f"{kind}.lock", "w") as lock:
                fcntl.flock(lock, fcntl.LOCK_EX)
                if not (marker.exists() and marker.read_text() == self.run):
                    self.BUILDERS[kind](where)
                    marker.write_text(self.run)
        except BaseException as e:
            self.errors[kind] = e

    def get(self, kind):
        if not self.threads:
            for k in self.kinds | {kind}:
                t = threading.Thread(target=self._make, args=(k,))
                t.start()
                self.threads[k] = t
        self.threads[kind].join()
        if kind in self.errors:
            raise RuntimeError(f"the {kind} template prefix could not be made") from \
                self.errors[kind]
        return WORK / "templates" / kind


@pytest.fixture(scope="session")
def templates(request):
    missing = [str(f) for f in (EXE, HELPER, PROBE) if not f.exists()]
    if missing:
        pytest.exit(f"missing {', '.join(missing)}; build the windows preset first", 1)
    kinds = set()
    for item in request.session.items:
        if "headless" in item.fixturenames:
            kinds.add("headless")
        if "desktop" in item.fixturenames:
            kinds.add("desktop")
    made = Templates(kinds)
    yield made
    for t in made.threads.values():
        t.join()


def _test_dir(request):
    name = request.node.name.replace("/", "_").replace("[", "-").replace("]", "")
    return WORK / "run" / name


def _prefix_from(request, templates, kind, display=None):
    where = _test_dir(request)
    if where.exists():
        shutil.rmtree(where)
    copy_tree(templates.get(kind), where / "prefix")
    p = Prefix(where / "prefix", display)
    p.warm()
    return p


def _drop(request, prefix):
    """Removes a passed test's prefix; a failed one stays for a look."""
    if not getattr(request.node, "e2e_failed", False):
        shutil.rmtree(prefix.path.parent, ignore_errors=True)


class Headless:
    """A prefix of the null graphics driver with the simulated tools, ProgramData moved."""

    def __init__(self, prefix):
        self.prefix = prefix
        self.sim = Sim(prefix.c("C:\\sim"), prefix.c(HEADLESS_PROGRAM_DATA + "\\LumdraPelarin"))
        self.data_win = HEADLESS_PROGRAM_DATA + "\\LumdraPelarin"
        self.data = prefix.c(self.data_win)
        self._helper_guard = None

    def fresh_data(self):
        shutil.rmtree(self.data, ignore_errors=True)
        self.data.mkdir(parents=True)

    def product_guard(self, env=None):
        """LumdraPelarin.exe --enforce, the program itself with its 10-second tick."""
        return self.prefix.start(EXE, "--enforce", env=env)

    def helper_guard(self):
        """The test helper's guard (one-second tick), under the program's file name and
        outside the data folder."""
        if self._helper_guard is None:
            self._helper_guard = self.prefix.c("C:\\e2e\\bin\\LumdraPelarin.exe")
            self._helper_guard.parent.mkdir(parents=True, exist_ok=True)
            shutil.copy2(HELPER, self._helper_guard)
        return self.prefix.start(self._helper_guard, "--enforce")


@pytest.fixture
def headless(request, templates):
    p = _prefix_from(request, templates, "headless")
    h = Headless(p)
    h.sim.reset()
    on_failure(request, "simulated system and event log", h.sim.report)
    on_failure(request, "prefix", lambda: f"kept at {p.path}")
    yield h
    p.close()
    _drop(request, p)


class Screen:
    """A display with a desktop prefix (fonts, no null driver, simulated tools) and the
    control panel on it."""

    def __init__(self, prefix, display, art):
        self.prefix = prefix
        self.display = display
        self.desktop = Desktop(prefix, display, art)
        self.sim = Sim(prefix.c("C:\\sim"), prefix.c("C:\\ProgramData\\LumdraPelarin"))
        self.data = prefix.c("C:\\ProgramData\\LumdraPelarin")
        self.art = art
        self.panel = None

    def open_panel(self, env=None):
        # Appended to: a test may open the panel more than once.
        self.panel = self.prefix.start(EXE, out=self.art / "panel-output.txt", env=env)
        return self.panel


@pytest.fixture
def desktop(request, templates):
    """make(width, height, dpi=96, lang=None): the screen of this test, its programs under
    the locale lang (LC_ALL) when given; one per test."""
    made = []

    def make(width=1366, height=900, dpi=None, art=None, lang=None):
        display = Display(width, height)
        try:
            p = _prefix_from(request, templates, "desktop", display.name)
            if dpi:
                p.reg_add(r"HKCU\Control Panel\Desktop", "LogPixels", "REG_DWORD", str(dpi))
            if dpi or lang:
                p.relocale(lang)
        except BaseException:
            display.close()
            raise
        art_dir = art or (BUILD / "e2e-panel" / request.node.name)
        if art_dir.exists():
            shutil.rmtree(art_dir)
        art_dir.mkdir(parents=True)
        s = Screen(p, display, art_dir)
        s.sim.reset()
        made.append(s)

        def failed_screen():
            return f"screen at the failure: {display.shot(art_dir / 'FAILED.png')}\n" \
                   f"panel output: {art_dir / 'panel-output.txt'}\nprefix kept at {p.path}"
        on_failure(request, "screenshot", failed_screen)
        on_failure(request, "simulated system and event log", s.sim.report)
        return s

    yield make
    for s in made:
        s.prefix.close()
        s.display.close()
        _drop(request, s.prefix)

