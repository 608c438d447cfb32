#!/usr/bin/env python3
"""Installs the build into a temporary prefix and uses what was installed: the desktop entry passes
desktop-file-validate and names the installed program and icon, man renders the manual page without
warnings, and the installed d3dmarivo runs headless to its automatic exit with code 0.

Usage: run_install.py --build DIR --work DIR. Exit code 77: skipped (desktop-file-validate or man missing).
"""
import argparse
import os
import shutil
import subprocess
import sys

FILES = [
    "bin/d3dmarivo",
    "share/applications/d3dmarivo.desktop",
    "share/icons/hicolor/128x128/apps/d3dmarivo.png",
    "share/man/man6/d3dmarivo.6",
    "share/doc/d3dmarivo/README.md",
    "share/doc/d3dmarivo/docs/demo.png",
]


def fail(what, detail=""):
    print("FAILED: " + what + ("\n" + detail if detail else ""))
    sys.exit(1)


def run(command, **kwargs):
    return subprocess.run(command, stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=240, **kwargs)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--build", required=True)
    parser.add_argument("--work", required=True)
    a = parser.parse_args()
    for tool in ("desktop-file-validate", "man"):
        if not shutil.which(tool):
            print("SKIP: %s is not installed (./test.sh installs it)" % tool)
            return 77
    work = os.path.abspath(a.work)
    shutil.rmtree(work, ignore_errors=True)
    prefix = os.path.join(work, "prefix with space")
    os.makedirs(prefix)

    out = run(["cmake", "--install", a.build, "--prefix", prefix])
    if out.returncode != 0:
        fail("cmake --install exit code %d" % out.returncode, out.stdout.decode() + out.stderr.decode())
    missing = [f for f in FILES if not os.path.isfile(os.path.join(prefix, f))]
    if missing:
        fail("not installed: %s" % ", ".join(missing))
    if not os.access(os.path.join(prefix, "bin/d3dmarivo"), os.X_OK):
        fail("the installed program is not executable")

    desktop = os.path.join(prefix, "share/applications/d3dmarivo.desktop")
    out = run(["desktop-file-validate", desktop])
    if out.returncode != 0 or b"error" in out.stdout + out.stderr:
        fail("desktop-file-validate refuses the entry", out.stdout.decode() + out.stderr.decode())
    entry = dict(line.split("=", 1) for line in open(desktop).read().splitlines() if "=" in line)
    if entry.get("Exec", "").split()[0] != "d3dmarivo" or entry.get("Icon") != "d3dmarivo":
        fail("the entry does not name the installed program and icon: %s" % entry)

    page = os.path.join(prefix, "share/man/man6/d3dmarivo.6")
    env = dict(os.environ, MANWIDTH="80", MANPAGER="cat", PAGER="cat", LC_ALL="C.UTF-8")
    out = run(["man", "--warnings", "-l", page], env=env)
    text = out.stdout.decode("utf-8", "replace")
    if out.returncode != 0 or out.stderr.strip():
        fail("man -l exit code %d" % out.returncode, out.stderr.decode())
    for heading in ("NAME", "SYNOPSIS", "OPTIONS", "KEYS", "ENVIRONMENT", "EXIT STATUS", "-FULLSCREEN", "F12"):
        if heading not in text:
            fail("the rendered page lacks %s" % heading, text)

    exe = os.path.join(prefix, "bin/d3dmarivo")
    folder = os.path.join(work, "run")
    os.makedirs(folder)
    env = {k: v for k, v in os.environ.items()
           if not k.startswith("TORLITH_") and k not in ("DISPLAY", "WAYLAND_DISPLAY")}
    env["TORLITH_PRESENTER"] = "headless"
    out = run([exe, "-AUTOKILL_TIME=5"], cwd=folder, env=env)
    log = out.stderr.decode("latin-1")
    if out.returncode != 0:
        fail("the installed program ended with exit code %d" % out.returncode, log)
    if "Torlith AUTOKILL : 6 frames elapsed, quitting application" not in log.splitlines():
        fail("the installed program did not render to its automatic exit", log)
    out = run([exe, "--help"], env=env)
    if out.returncode != 0 or b"TORLITH_MACHINE" not in out.stdout:
        fail("the installed program's --help", out.stdout.decode())
    print("PASS: installed into %s and ran %s" % (prefix, exe))
    return 0


if __name__ == "__main__":
    sys.exit(main())
