"""Nothing is loaded from the program's own folder. The program file imports KnownDLLs
only, which Windows never looks for beside a program, and loads every other DLL from
System32. Checked on the import table, and under Wine with canary DLLs (tests/canary)
beside the program under the names of those it loads, Wine told to prefer a DLL from the
program's folder as Windows does for every name that is not a KnownDLL: the self-check
passes, a guard beats and the panel opens and draws, and no canary leaves its marker; the
guard maps none of the drawing libraries, and the panel still gets the common controls
of its manifest."""
import os
import re
import shutil
import subprocess
from pathlib import Path

from harness import BUILD, EXE, MAIN, label, pixels, poll

KNOWN_DLLS = {"kernel32.dll", "user32.dll", "gdi32.dll", "advapi32.dll", "shell32.dll",
              "ole32.dll", "oleaut32.dll", "msvcrt.dll", "ws2_32.dll"}
CANARIES = sorted((BUILD / "windows/tests/canary").glob("*.dll"))
# The panel's drawing stack, and what Wine puts under it.
DRAWING = {"d2d1", "dwrite", "gdiplus", "usp10", "oleacc", "msftedit", "riched20", "uxtheme",
           "comctl32", "d3d10_1", "d3d10core", "d3d11", "dxgi", "wined3d", "opengl32",
           "windowscodecs"}


def headers():
    return subprocess.run(["x86_64-w64-mingw32-objdump", "-p", str(EXE)], capture_output=True,
                          text=True, check=True).stdout


def test_import_table_names_known_dlls_only():
    names = {n.lower() for n in re.findall(r"DLL Name: (\S+)", headers())}
    assert "kernel32.dll" in names, f"no import table read from {EXE}"
    others = sorted(n for n in names - KNOWN_DLLS if not n.startswith("api-ms-win-"))
    assert not others, f"the program file imports DLLs that are not KnownDLLs: {others}"


def test_program_file_is_marked_for_the_systems_defences():
    flags = int(re.search(r"DllCharacteristics\s+([0-9a-fA-F]+)", headers()).group(1), 16)
    wanted = {"HIGH_ENTROPY_VA": 0x20, "DYNAMIC_BASE": 0x40, "NX_COMPAT": 0x100,
              "TERMINAL_SERVICE_AWARE": 0x8000}
    missing = [name for name, bit in wanted.items() if not flags & bit]
    assert not missing, f"the program file is not marked {missing} ({flags:#06x})"


def beside(folder, program):
    """A copy of program in folder, with every canary beside it; Wine then prefers a DLL of
    that folder to its own for each canary's name."""
    assert len(CANARIES) >= 10, f"the canary DLLs are not built: {CANARIES}"
    folder.mkdir(parents=True, exist_ok=True)
    for c in CANARIES:
        shutil.copy2(c, folder / c.name)
    shutil.copy2(program, folder / program.name)
    names = ",".join(c.stem.lower() for c in CANARIES)
    return folder / program.name, {"WINEDLLOVERRIDES": f"mscoree,mshtml=;{names}=n,b"}


def markers(folder):
    return sorted(m.name for m in folder.glob("*.loaded"))


def mapped(linux_pid):
    """The base names of the DLLs a process has mapped, without their extension."""
    files = {line.split(None, 5)[5] for line in
             Path(f"/proc/{linux_pid}/maps").read_text().splitlines()
             if len(line.split(None, 5)) == 6}
    return {os.path.basename(f).lower().split(".")[0] for f in files
            if re.search(r"\.(dll|drv)(\.so)?$", f, re.I)}


def test_guard_and_self_check_load_nothing_beside_them(headless):
    p, data = headless.prefix, headless.data
    headless.fresh_data()
    guard, env = beside(data, EXE)

    out = p.path.parent / "selftest-output.txt"
    check = p.start(guard, "--selftest", out=out, env=env)
    poll(lambda: markers(data) or check.poll() is not None, 120)
    assert not markers(data), f"the self-check loaded DLLs from its own folder: {markers(data)}"
    assert check.poll() == 0, f"the self-check did not pass beside the canaries (exit " \
        f"{check.poll()}):\n{out.read_text(encoding='utf-8', errors='replace')[-3000:]}"

    g = p.start(guard, "--enforce", env=env)
    poll(lambda: markers(data) or headless.sim.view().hb, 60)
    assert not markers(data), f"the guard loaded DLLs from its own folder: {markers(data)}"
    headless.sim.wait(5, lambda v: v.hb and v.hb["pid"], "the guard beats")
    drawing = sorted(mapped(g.pid) & DRAWING)
    assert not drawing, f"the guard maps drawing libraries: {drawing}"


def test_panel_loads_nothing_beside_it(desktop):
    s = desktop()
    folder = s.prefix.c("C:\\e2e\\downloads")
    panel, env = beside(folder, EXE)
    out = s.art / "panel-output.txt"
    # Wine names every DLL it loads, and from where.
    s.panel = s.prefix.start(panel, out=out, env={**env, "WINEDEBUG": "+loaddll"})
    poll(lambda: markers(folder) or s.desktop.find(MAIN, label("管控環境")), 60)
    assert not markers(folder), f"the panel loaded DLLs from its own folder: {markers(folder)}"
    rows = s.desktop.tree()
    assert rows and s.desktop.find(MAIN, label("管控環境"), rows=rows), \
        "the panel shows no status (管控環境 row)"

    win = rows[0]
    w, h, rgb = pixels(s.desktop.shot("from-downloads"))
    colours = {rgb[3 * (y * w + x):3 * (y * w + x) + 3]
               for y in range(max(win.y, 0), min(win.y + win.h, h), 4)
               for x in range(max(win.x, 0), min(win.x + win.w, w), 4)}
    assert len(colours) > 16, f"the panel's window is not drawn ({len(colours)} colours)"

    loaded = re.findall(r'Loaded L"([^"]+)"', out.read_text(encoding="utf-8", errors="replace"))
    beside_it = [f for f in loaded if f.lower().startswith("c:\\\\e2e\\\\downloads\\\\")
                 and not f.lower().endswith(".exe")]
    assert not beside_it, f"the panel loaded DLLs from its own folder: {beside_it}"
    comctl = [f for f in loaded if f.lower().endswith("\\\\comctl32.dll")]
    assert comctl and all("\\\\winsxs\\\\" in f.lower() for f in comctl), \
        f"the common controls are not those of the manifest: {comctl}"
