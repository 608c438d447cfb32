#!/usr/bin/env python3
"""Installs the build and uses what was installed, from `cmake --install --strip` into a temporary prefix
(case install) or from the Debian package `cpack -G DEB` makes, unpacked into a clean folder (case package):
every file is there and the programs are stripped, the desktop entry passes desktop-file-validate and names
the installed program and icon, man renders the manual page without warnings, the installed d3dmarivo runs
headless to its automatic exit with code 0 and the installed converter converts a picture; the converter's
manual page renders without warnings too and names every option its --help lists.

Usage: run_install.py --build DIR --work DIR [--case install|package]. Exit code 77: skipped (a tool missing).
"""
import argparse
import os
import re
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
    "share/doc/d3dmarivo/docs/menu.png",
    "share/doc/d3dmarivo/docs/dialog.png",
]


def fail(what, detail=""):
    print("FAILED: " + what + ("\n" + detail if detail else ""))
    sys.exit(1)


def run(command, **kwargs):
    return subprocess.run(command, stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=240, **kwargs)


def rendered_page(page):
    """The manual page as man shows it, wide enough that no option is broken across lines; a warning fails."""
    env = dict(os.environ, MANWIDTH="200", MANPAGER="cat", PAGER="cat", LC_ALL="C.UTF-8")
    out = run(["man", "--warnings", "-l", page], env=env)
    if out.returncode != 0 or out.stderr.strip():
        fail("man -l %s: exit code %d" % (page, out.returncode), out.stderr.decode())
    return out.stdout.decode("utf-8", "replace")


def check_installed(prefix, build, work, name):
    """The files of an installed tree (`prefix`: bin, share ...) and the programs in it at work."""
    files = FILES + (["bin/torlith-texture", "share/man/man1/torlith-texture.1"]
                     if os.path.exists(os.path.join(build, "apps/texture/torlith-texture")) else [])
    missing = [f for f in files if not os.path.isfile(os.path.join(prefix, f))]
    if missing:
        fail("%s: not installed: %s" % (name, ", ".join(missing)))
    for program in [f for f in files if f.startswith("bin/")]:
        path = os.path.join(prefix, program)
        if not os.access(path, os.X_OK):
            fail("%s: %s is not executable" % (name, program))
        sections = run(["readelf", "-S", "-W", path]).stdout.decode()
        if ".symtab" in sections or ".debug_info" in sections:
            fail("%s: %s is not stripped" % (name, program))

    desktop = os.path.join(prefix, "share/applications/d3dmarivo.desktop")
    out = run(["desktop-file-validate", desktop])
    if out.returncode != 0 or b"error" in out.stdout + out.stderr:
        fail("desktop-file-validate refuses the entry", out.stdout.decode() + out.stderr.decode())
    entry = dict(line.split("=", 1) for line in open(desktop).read().splitlines() if "=" in line)
    if entry.get("Exec", "").split()[0] != "d3dmarivo" or entry.get("Icon") != "d3dmarivo":
        fail("the entry does not name the installed program and icon: %s" % entry)

    text = rendered_page(os.path.join(prefix, "share/man/man6/d3dmarivo.6"))
    for heading in ("NAME", "SYNOPSIS", "OPTIONS", "KEYS", "ENVIRONMENT", "EXIT STATUS", "-FULLSCREEN", "F12"):
        if heading not in text:
            fail("the rendered page lacks %s" % heading, text)
    converter = os.path.join(prefix, "bin/torlith-texture")
    if os.path.exists(converter):
        text = rendered_page(os.path.join(prefix, "share/man/man1/torlith-texture.1"))
        usage = run([converter, "--help"]).stdout.decode()
        options = set(re.findall(r"(?<![\w-])(--?[A-Za-z][\w-]*)", usage))
        missing = sorted(o for o in options if not re.search(r"(?<![\w-])" + re.escape(o) + r"(?![\w-])", text))
        if not options or missing:
            fail("the converter's manual page lacks %s" % ", ".join(missing or ["every option"]), text)

    exe = os.path.join(prefix, "bin/d3dmarivo")
    folder = os.path.join(work, name + " run")
    os.makedirs(folder)
    env = {k: v for k, v in os.environ.items()
           if not k.startswith("TORLITH_") and k not in ("DISPLAY", "WAYLAND_DISPLAY")}
    env["TORLITH_PRESENTER"] = "headless"
    out = run([exe, "-AUTOKILL_TIME=5"], cwd=folder, env=env)
    log = out.stderr.decode("latin-1")
    if out.returncode != 0:
        fail("%s: the installed program ended with exit code %d" % (name, out.returncode), log)
    if "Torlith AUTOKILL : 6 frames elapsed, quitting application" not in log.splitlines():
        fail("%s: the installed program did not render to its automatic exit" % name, log)
    out = run([exe, "--help"], env=env)
    if out.returncode != 0 or b"TORLITH_MACHINE" not in out.stdout:
        fail("%s: the installed program's --help" % name, out.stdout.decode())
    converter = os.path.join(prefix, "bin/torlith-texture")
    if os.path.exists(converter):
        source = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "resources", "BMP_LOGO.bmp")
        out = run([converter, "-f", "DXT1", "-o", folder, source], env=env)
        if out.returncode != 0 or not os.path.isfile(os.path.join(folder, "BMP_LOGO.dds")):
            fail("%s: the installed converter" % name, out.stdout.decode() + out.stderr.decode())


def case_install(build, work):
    """cmake --install --strip into a prefix with a space in its name."""
    prefix = os.path.join(work, "prefix with space")
    os.makedirs(prefix)
    out = run(["cmake", "--install", build, "--prefix", prefix, "--strip"])
    if out.returncode != 0:
        fail("cmake --install exit code %d" % out.returncode, out.stdout.decode() + out.stderr.decode())
    check_installed(prefix, build, work, "install")
    print("PASS: installed into %s and ran what was installed" % prefix)


def case_package(build, work):
    """cpack -G DEB: a package whose dependencies dpkg-shlibdeps found, unpacked into a clean folder and run."""
    out = run(["cpack", "-G", "DEB", "--config", os.path.join(build, "CPackConfig.cmake"), "-B", work])
    if out.returncode != 0:
        fail("cpack exit code %d" % out.returncode, out.stdout.decode() + out.stderr.decode())
    packages = [f for f in os.listdir(work) if f.endswith(".deb")]
    if len(packages) != 1:
        fail("cpack made %s, wanted one .deb" % packages, out.stdout.decode())
    package = os.path.join(work, packages[0])
    depends = run(["dpkg-deb", "-f", package, "Depends"]).stdout.decode()
    for library in ["libc6"] + (["libsdl2-2.0-0"] if "SDL2" in run(["ldd", os.path.join(build, "d3dmarivo")])
                                .stdout.decode() else []):
        if library not in depends:
            fail("the package's dependencies lack %s: %s" % (library, depends.strip()))
    root = os.path.join(work, "root")
    out = run(["dpkg-deb", "-x", package, root])
    if out.returncode != 0:
        fail("dpkg-deb -x exit code %d" % out.returncode, out.stderr.decode())
    check_installed(os.path.join(root, "usr"), build, work, "package")
    print("PASS: %s (Depends: %s) unpacked and run" % (packages[0], depends.strip()))


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--build", required=True)
    parser.add_argument("--work", required=True)
    parser.add_argument("--case", choices=["install", "package"], default="install")
    a = parser.parse_args()
    needed = ("desktop-file-validate", "man", "readelf") + (("cpack", "dpkg-deb", "dpkg-shlibdeps")
                                                            if a.case == "package" else ())
    for tool in needed:
        if not shutil.which(tool):
            print("SKIP: %s is not installed (./test.sh installs it)" % tool)
            return 77
    work = os.path.join(os.path.abspath(a.work), a.case)
    shutil.rmtree(work, ignore_errors=True)
    os.makedirs(work)
    globals()["case_" + a.case](os.path.abspath(a.build), work)
    return 0


if __name__ == "__main__":
    sys.exit(main())
