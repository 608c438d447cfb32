#!/usr/bin/env python3
"""The demo on the GPU path (TORLITH_RENDERER=opengl), headless through EGL: 1000 full-screen toggles by Alt+Enter
leave no GL object behind and compile a bounded number of programs; every device, depth format, buffering and
mode of the menus, a desktop change, lost surfaces and captures work as on the software path.

Usage: run_gpu_e2e.py --exe PATH --work DIR --case thousand_toggles|menus_and_losses
"""
import argparse
import os
import re
import shutil
import subprocess
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "common"))
import bmp  # noqa: E402

SKIPPED = 77
MACHINES = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "machines")
# Every key the demo can be drawn with links at most this many programs (the scene, the overlay, the clears of
# each device and target format): a bound, not a count to keep.
MAX_PROGRAMS = 64
EXIT_LINE = re.compile(r"^OpenGL: (\d+) programs compiled; left at exit: (\d+) textures, (\d+) framebuffers, "
                       r"(\d+) buffers, (\d+) samplers$", re.M)


class Failure(Exception):
    pass


class NoOpenGL(Exception):
    pass


def check(condition, what, log=""):
    if not condition:
        raise Failure(what + ("\n--- last lines of the log ---\n" + "\n".join(log.splitlines()[-30:]) if log else ""))


def run(exe, folder, script, args=()):
    os.makedirs(folder)
    with open(os.path.join(folder, "script.txt"), "w") as f:
        f.write(script)
    env = {k: v for k, v in os.environ.items() if not k.startswith("TORLITH_") and k not in ("DISPLAY", "WAYLAND_DISPLAY")}
    env.update(TORLITH_PRESENTER="headless", TORLITH_RENDERER="opengl", TORLITH_INPUT="script.txt",
               TORLITH_MACHINE=os.path.join(MACHINES, "vsync-off.machine"))
    proc = subprocess.run([exe] + list(args), cwd=folder, env=env, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                          timeout=540)
    log = proc.stderr.decode("latin-1")
    with open(os.path.join(folder, "log.txt"), "w") as f:
        f.write(log)
    if "draws with the software rasterizer (no OpenGL" in log:
        raise NoOpenGL()
    check(proc.returncode == 0, "exit code %d" % proc.returncode, log)
    check("draws with OpenGL" in log, "the program did not draw with OpenGL", log)
    check("ERROR" not in log, "an error was logged", log)
    return log


def check_exit_line(log):
    m = EXIT_LINE.search(log)
    check(m is not None, "no line of the GL objects at exit", log)
    programs, textures, framebuffers, buffers, samplers = (int(v) for v in m.groups())
    print("%d programs compiled; left at exit: %d textures, %d framebuffers, %d buffers, %d samplers"
          % (programs, textures, framebuffers, buffers, samplers))
    check((textures, framebuffers, buffers, samplers) == (0, 0, 0, 0), "GL objects left at exit", log)
    check(0 < programs <= MAX_PROGRAMS, "%d programs compiled (at most %d)" % (programs, MAX_PROGRAMS), log)


def case_thousand_toggles(exe, work):
    script = "".join("%d alt RETURN\n" % (2 * i) for i in range(1, 1001)) + "2004 key ESCAPE\n"
    log = run(exe, os.path.join(work, "toggles"), script)
    check(log.splitlines().count("** Torlith Initialising D3D **") == 1001, "not 1001 set-ups", log)
    check_exit_line(log)


def case_menus_and_losses(exe, work):
    # In the window: every surface lost, a desktop change, lost again; then every device (the RGB device on the
    # rasterizer between them), depth format, buffering and two modes, full screen, lost once more, and a
    # capture at the end.
    events = ["lose", "desktop 800 600 32", "lose", "command 29820", "command 29821", "command 29822",
              "command 39812", "command 39813", "command 39814", "command 39811", "command 39810", "command 39810",
              "command 49809", "command 39820", "command 39821", "command 39822", "command 49814", "lose", "key F12"]
    script = "".join("%d %s\n" % (10 + 10 * i, e) for i, e in enumerate(events))
    end = 10 + 10 * len(events)
    script += "%d key ESCAPE\n" % (end + 20)
    folder = os.path.join(work, "menus")
    log = run(exe, folder, script)
    check("Torlith : Screen capture successful" in log.splitlines(), "no successful capture", log)
    shot = bmp.read(os.path.join(folder, "Screen00.bmp"))
    rows = shot.rows
    values = set(rows[len(rows) // 2][::97])
    check(len(values) > 10, "the capture is nearly uniform: the GPU's picture did not reach the screen", log)
    check_exit_line(log)


CASES = {"thousand_toggles": case_thousand_toggles, "menus_and_losses": case_menus_and_losses}


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--exe", required=True)
    parser.add_argument("--work", required=True)
    parser.add_argument("--case", required=True, choices=sorted(CASES))
    a = parser.parse_args()
    work = os.path.join(os.path.abspath(a.work), a.case)
    shutil.rmtree(work, ignore_errors=True)
    try:
        CASES[a.case](os.path.abspath(a.exe), work)
    except NoOpenGL:
        print("no OpenGL here: nothing run")
        return SKIPPED
    except (Failure, bmp.BmpError, subprocess.TimeoutExpired) as e:
        print("FAILED: %s" % e)
        return 1
    print("PASS")
    return 0


if __name__ == "__main__":
    sys.exit(main())
