#!/usr/bin/env python3
"""End-to-end cases: runs d3dmarivo headless on described machines with scripted input and checks its
exit code, its log on standard error and its captures. Every wait is counted in frames, never in time.

Usage: run_e2e.py --exe PATH --machines DIR --work DIR --case NAME
"""
import argparse
import os
import random
import re
import resource
import shutil
import signal
import stat
import subprocess
import sys
import tempfile
import threading

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "common"))
import bmp  # noqa: E402
import checks  # noqa: E402
from checks import Failure  # noqa: E402

EXE = MACHINES = WORK = None


def check(condition, what, log=""):
    checks.check(condition, what, log, tail=40)


# What the sanitizers print when they find something (the sanitizer build runs some of these cases).
SANITIZER_REPORT = re.compile(r"runtime error:|ERROR: (Address|Leak|UndefinedBehavior)Sanitizer")


def run(args, machine="vsync-off", script=None, answer=None, folder=None, limit_file_size=None, env_extra=None,
        user=None, exe=None, limit_processes=None):
    """Runs the program in `folder` (a fresh one by default); returns (exit code, standard error, folder).
    `user` is a (uid, gid) to run as; `exe` another copy of the program; `limit_processes` the user's limit
    on processes and threads (ulimit -u, which binds only users other than root)."""
    if folder is None:
        folder = fresh_folder("run")
    env = {k: v for k, v in os.environ.items() if k not in ("DISPLAY", "WAYLAND_DISPLAY")}
    env["TORLITH_PRESENTER"] = "headless"
    env["TORLITH_MACHINE"] = os.path.join(MACHINES, machine + ".machine") if "/" not in machine else machine
    env.pop("TORLITH_INPUT", None)
    env.pop("TORLITH_MESSAGEBOX", None)
    if script is not None:
        path = os.path.join(folder, "input.script")
        with open(path, "w") as f:
            f.write(script)
        env["TORLITH_INPUT"] = path
    if answer:
        env["TORLITH_MESSAGEBOX"] = answer
    if env_extra:
        env.update(env_extra)

    def limits():
        if limit_file_size is not None:
            # SIGXFSZ stays as the system leaves it (it would end the process): the program must ignore it itself.
            resource.setrlimit(resource.RLIMIT_FSIZE, (limit_file_size, limit_file_size))
        if limit_processes is not None:
            resource.setrlimit(resource.RLIMIT_NPROC, (limit_processes, limit_processes))
        if user is not None:
            os.setgroups([])
            os.setgid(user[1])
            os.setuid(user[0])

    proc = subprocess.run([exe or EXE] + args, cwd=folder, env=env, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                          timeout=240, preexec_fn=limits)
    log = proc.stderr.decode("latin-1")
    check(not SANITIZER_REPORT.search(log), "a sanitizer reported a fault", log)
    return proc.returncode, log, folder


_folders = 0


def fresh_folder(name):
    global _folders
    _folders += 1
    path = os.path.join(WORK, "%s-%d" % (name, _folders))
    shutil.rmtree(path, ignore_errors=True)
    os.makedirs(path)
    return path


def lines(log):
    return log.splitlines()


def has_line(log, line):
    return line in lines(log)


def count_line(log, line):
    return lines(log).count(line)


def box(log, caption, text, answer="OK"):
    """A message box as the headless stand-in writes it: "[caption] text" then "[caption] -> answer"."""
    shown = "[%s] %s\n[%s] -> %s" % (caption, text.rstrip("\n"), caption, answer)
    return shown in log


def info_lines(log):
    return [l for l in lines(log) if re.fullmatch(r"\d+x\d+x\d+  [Z ]  (SB|DB|TB|)   -?\d+ fps", l)]


def read_bmp_elsewhere(path):
    """Reads a BMP with another program's reader (Pillow, possibly in the system's Python); None when missing."""
    code = ("import sys\nfrom PIL import Image\nim = Image.open(sys.argv[1])\nim.load()\n"
            "print(im.size[0], im.size[1], im.mode)\n")
    for python in (sys.executable, "/usr/bin/python3"):
        if not os.path.exists(python):
            continue
        probe = subprocess.run([python, "-c", "import PIL"], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        if probe.returncode != 0:
            continue
        out = subprocess.run([python, "-c", code, path], stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        check(out.returncode == 0, "Pillow could not read %s: %s" % (path, out.stderr.decode()))
        w, h, mode = out.stdout.decode().split()
        return int(w), int(h), mode
    print("note: Pillow is not installed; the check with another program's reader is skipped")
    return None


def check_bmp(path, width, height):
    check(os.path.exists(path), "no capture " + path)
    expected = bmp.HEADER_BYTES + bmp.row_bytes(width) * height
    size = os.path.getsize(path)
    check(size == expected, "%s is %d bytes, expected %d" % (path, size, expected))
    read = read_bmp_elsewhere(path)
    if read:
        check(read[:2] == (width, height) and read[2] == "RGB", "Pillow reads %s as %s" % (path, read))


def autokill_line(frames):
    return "Torlith AUTOKILL : %d frames elapsed, quitting application" % frames


# --------------------------------------------------------------------------------------------------
# Start-up, frames and captures
# --------------------------------------------------------------------------------------------------
def case_autokill():
    rc, log, _ = run(["-AUTOKILL_TIME=20"])
    check(rc == 0, "exit code %d" % rc, log)
    check(has_line(log, autokill_line(21)), "no AUTOKILL line with 21", log)
    check(lines(log)[-1] == "Torlith : End of program", "the last line is not the end of program", log)
    check(count_line(log, "** Torlith Initialising D3D **") == 1, "Direct3D set up more than once", log)


def case_capture_numbering():
    folder = fresh_folder("captures")
    rc, log, _ = run(["-CAPTURE=0", "-AUTOKILL_TIME=3"], folder=folder)
    check(rc == 0, "exit code %d" % rc, log)
    check(has_line(log, "Torlith : Saving Screen00.bmp"), "first run did not save Screen00.bmp", log)
    check_bmp(os.path.join(folder, "Screen00.bmp"), 640, 480)
    rc, log, _ = run(["-CAPTURE=0", "-AUTOKILL_TIME=3"], folder=folder)
    check(rc == 0 and has_line(log, "Torlith : Saving Screen01.bmp"), "second run did not save Screen01.bmp", log)
    check_bmp(os.path.join(folder, "Screen01.bmp"), 640, 480)
    check(has_line(log, "Torlith : Screen capture successful"), "no success line", log)


def case_fullscreen_800():
    rc, log, folder = run(["-FULLSCREEN", "-WIDTH=800", "-HEIGHT=600", "-CAPTURE=2", "-AUTOKILL_TIME=6"],
                          machine="fullscreen16", script="4 key TAB\n")
    check(rc == 0, "exit code %d" % rc, log)
    infos = info_lines(log)
    check(infos and infos[0].startswith("800x600x16  Z  TB   "), "info line %s" % infos, log)
    check_bmp(os.path.join(folder, "Screen00.bmp"), 800, 600)


def case_desktop8():
    rc, log, _ = run(["-AUTOKILL_TIME=5"], machine="desktop8")
    check(rc == 1, "exit code %d after the refusal" % rc, log)
    check(has_line(log, "Torlith *ERROR* : Color depth is lower than 16 bpp."), "no depth error line", log)
    check(box(log, "Torlith", "Can not run program with a color depth of 8\nColor depth must be at least 16 bpp"),
          "no colour-depth box", log)
    check("Initialising" not in log, "Direct3D was set up", log)


def case_secondary_one_driver():
    rc, log, _ = run(["-SECONDARY", "-AUTOKILL_TIME=5"], machine="onedriver")
    check(rc == 1, "exit code %d after the refusal" % rc, log)
    check(has_line(log, "Torlith *ERROR* : No secondary device exists so it can't be forced On!"), "no error line", log)
    check(box(log, "D3DMarivo", "Secondary device has been selected in the User Preferences\nbut no secondary device "
              "is available. Exiting program"), "no secondary-device box", log)
    check(count_line(log, "Torlith : End of program") == 1, "end of program not logged once", log)
    check("Initialising" not in log, "Direct3D was set up", log)


def case_six_drivers():
    rc, log, _ = run(["-AUTOKILL_TIME=3"], machine="sixdrivers")
    check(rc == 0, "exit code %d" % rc, log)
    check(count_line(log, "Torlith *WARNING* : Reached maximum number of DirectDraw drivers.") == 1,
          "the driver warning is not logged exactly once", log)
    check(has_line(log, autokill_line(4)), "no AUTOKILL line", log)


# --------------------------------------------------------------------------------------------------
# Bad input
# --------------------------------------------------------------------------------------------------
def case_long_command_line():
    rng = random.Random(11)
    alphabet = "xyz=\"\\-9 _:"
    garbage = ["".join(rng.choice(alphabet) for _ in range(rng.randint(1, 60000))) for _ in range(12)]
    garbage.append("-CAPTURE_DIR=" + "d" * 5000)
    garbage.append("-WIDTH=" + "9" * 400)
    rc, log, _ = run(["-AUTOKILL_TIME=3"] + garbage)
    check(rc == 0, "exit code %d" % rc, log)
    check(has_line(log, autokill_line(4)), "no AUTOKILL line", log)


def case_missing_capture_folder():
    rc, log, folder = run(["-CAPTURE_DIR=missing_folder", "-CAPTURE=1", "-AUTOKILL_TIME=5"])
    check(rc == 3, "exit code %d after a lost capture" % rc, log)
    check(has_line(log, "Torlith *WARNING* : Unable to write MISSING_FOLDER\\Screen00.bmp."), "no warning", log)
    check(has_line(log, "d3dmarivo: cannot write missing_folder/Screen00.bmp: No such file or directory"),
          "no reason with the path as written", log)
    check(has_line(log, autokill_line(6)), "rendering did not go on", log)
    check(sorted(os.listdir(folder)) == [], "files were left: %s" % os.listdir(folder))
    # A folder the user may read but not write. Root writes anywhere: then the program runs as an unprivileged
    # user, from a copy in a place that user can reach.
    with Unprivileged() as who:
        folder = who.folder
        locked = os.path.join(folder, "locked")
        os.makedirs(locked)
        os.chmod(locked, 0o555)
        rc, log, _ = run(["-CAPTURE_DIR=locked", "-CAPTURE=1", "-AUTOKILL_TIME=3"], folder=folder, **who.run_args)
        os.chmod(locked, 0o755)
        check(rc == 3 and has_line(log, "Torlith *WARNING* : Unable to write LOCKED\\Screen00.bmp."),
              "no warning for an unwritable folder", log)
        check(has_line(log, "d3dmarivo: cannot write locked/Screen00.bmp: Permission denied"), "no reason", log)
        check(has_line(log, autokill_line(4)), "rendering did not go on", log)
        check(os.listdir(locked) == [], "a file was written into the unwritable folder")


def case_desktop_out_of_memory():
    """A desktop larger than the address space the program may take is named as memory, not as a colour depth."""
    folder = fresh_folder("big-desktop")
    machine = os.path.join(folder, "big.machine")
    with open(machine, "w") as f:
        f.write("desktop 16384 16384 32\n")  # 1 GiB of address space

    def limit():
        resource.setrlimit(resource.RLIMIT_AS, (768 << 20, 768 << 20))

    env = headless_env(TORLITH_MACHINE=machine)
    proc = subprocess.run([EXE, "-AUTOKILL_TIME=2"], cwd=folder, env=env, stdout=subprocess.PIPE,
                          stderr=subprocess.PIPE, timeout=240, preexec_fn=limit)
    log = proc.stderr.decode("latin-1")
    check(proc.returncode == 1, "exit code %d, wanted 1" % proc.returncode, log)
    check(has_line(log, "d3dmarivo: not enough memory for the 16384x16384x32 desktop (1024 MiB of address space)"),
          "no line naming the memory", log)
    check("color depth" not in log, "the missing desktop was taken for a colour depth", log)


def case_thread_limit():
    """With no thread to spare (ulimit -u 1), the program renders on the calling thread alone and ends 0."""
    with Unprivileged() as who:
        folder = os.path.join(who.folder, "open")
        os.makedirs(folder)
        os.chmod(folder, 0o777)
        # The leak checker of the sanitizer build needs a thread of its own at the end, which the limit forbids.
        asan = os.environ.get("ASAN_OPTIONS")
        extra = {"ASAN_OPTIONS": asan + ":detect_leaks=0"} if asan else None
        rc, log, _ = run(["-CAPTURE=3", "-AUTOKILL_TIME=5"], folder=folder, limit_processes=1, env_extra=extra,
                         **who.run_args)
        check(rc == 0, "exit code %d under a thread limit" % rc, log)
        check(has_line(log, autokill_line(6)), "rendering did not go on", log)
        check_bmp(os.path.join(folder, "Screen00.bmp"), 640, 480)
        if len(os.sched_getaffinity(0)) > 1:
            told = [l for l in lines(log) if l.startswith("Rendering on 1 of ")]
            check(len(told) == 1, "not one line about the threads that could not be started", log)


class Unprivileged:
    """The current user when it is not root; else `nobody`, with the program and the machine file copied into a
    fresh folder that user can reach. `run_args` are the extra arguments of run(); `folder` a folder to run in."""

    def __enter__(self):
        self.root = None
        if os.geteuid() != 0:
            self.folder = fresh_folder("unprivileged")
            self.run_args = {}
            return self
        import pwd
        nobody = pwd.getpwnam("nobody")
        self.root = tempfile.mkdtemp(prefix="torlith-e2e-")
        os.chmod(self.root, 0o755)
        exe = os.path.join(self.root, os.path.basename(EXE))
        shutil.copy2(EXE, exe)
        machine = os.path.join(self.root, "vsync-off.machine")
        shutil.copy2(os.path.join(MACHINES, "vsync-off.machine"), machine)
        os.chmod(machine, 0o644)
        self.folder = os.path.join(self.root, "run")
        os.makedirs(self.folder)
        os.chmod(self.folder, 0o755)
        self.run_args = {"user": (nobody.pw_uid, nobody.pw_gid), "exe": exe, "machine": machine}
        print("note: running as root, the program runs as nobody here")
        return self

    def __exit__(self, *error):
        if self.root:
            shutil.rmtree(self.root, ignore_errors=True)
        return False


def case_full_disk():
    rc, log, folder = run(["-CAPTURE=1", "-AUTOKILL_TIME=4"], limit_file_size=100000)
    check(rc == 3, "exit code %d after a lost capture" % rc, log)
    check(has_line(log, "Torlith *WARNING* : Error in writing Screen00.bmp."), "no write error", log)
    check(not os.path.exists(os.path.join(folder, "Screen00.bmp")), "a partial capture was left")
    check(temporaries(folder) == [], "temporary files were left: %s" % temporaries(folder))
    check(has_line(log, autokill_line(5)), "rendering did not go on", log)


def case_no_overwrite():
    folder = fresh_folder("race")
    # A name that looks free (nothing to read) but exists: creating it must not follow or replace it.
    os.symlink(os.path.join(folder, "target.bmp"), os.path.join(folder, "Screen00.bmp"))
    rc, log, _ = run(["-CAPTURE=0", "-AUTOKILL_TIME=2"], folder=folder)
    check(rc == 0, "exit code %d" % rc, log)
    check(not os.path.exists(os.path.join(folder, "target.bmp")), "the capture was written through the link", log)
    check(os.path.islink(os.path.join(folder, "Screen00.bmp")), "the existing name was replaced", log)
    check_bmp(os.path.join(folder, "Screen01.bmp"), 640, 480)


def bmp_size(path):
    """Width and height of a 24-bit BMP file."""
    picture = checks.read_bmp24(path)
    return picture.width, picture.height


def case_window_larger_than_desktop():
    # The window starts at the desktop's corner (client top 38) with the desktop's size, and renders.
    for args, capture, shown in ((["-WIDTH=2000", "-HEIGHT=2000"], (1024, 768), (1024, 730)),
                                 (["-WIDTH=100000"], (1024, 480), (1024, 480))):
        rc, log, folder = run(args + ["-CAPTURE=2", "-AUTOKILL_TIME=3"], script="2 screenshot shown.bmp\n")
        check(rc == 0, "%s: exit code %d" % (args, rc), log)
        check(has_line(log, autokill_line(4)), "%s: no AUTOKILL line" % args, log)
        check_bmp(os.path.join(folder, "Screen00.bmp"), *capture)
        check(os.path.exists(os.path.join(folder, "shown.bmp")), "%s: the window is not on the screen" % args, log)
        got = bmp_size(os.path.join(folder, "shown.bmp"))
        check(got == shown, "%s: the screen shows %s of the window, expected %s" % (args, got, shown), log)


def take_all_names(folder):
    for n in range(99):
        with open(os.path.join(folder, "Screen%02d.bmp" % n), "wb") as f:
            f.write(b"old %d" % n)


def temporaries(folder):
    return [name for name in os.listdir(folder) if name.endswith(".tmp")]


def case_capture_all_taken_link():
    folder = fresh_folder("all-taken")
    take_all_names(folder)
    outside = os.path.join(WORK, "outside.bmp")
    with open(outside, "wb") as f:
        f.write(b"precious")
    screen00 = os.path.join(folder, "Screen00.bmp")
    os.remove(screen00)
    os.symlink(outside, screen00)
    rc, log, _ = run(["-CAPTURE=1", "-AUTOKILL_TIME=3"], folder=folder)
    check(rc == 0, "exit code %d" % rc, log)
    check(has_line(log, "Torlith *WARNING* : Overwriting Screen00.bmp"), "no overwriting warning", log)
    with open(outside, "rb") as f:
        check(f.read() == b"precious", "the file the link pointed to was changed", log)
    check(not os.path.islink(screen00), "the link is still there", log)
    check_bmp(screen00, 640, 480)
    check(temporaries(folder) == [], "temporary files were left: %s" % temporaries(folder))


class SmallDisk:
    """A folder on a nearly full file system: a 1 MB tmpfs when one can be mounted, else an ordinary folder with
    a limit on the size of the files the program writes (`limit`)."""

    def __enter__(self):
        self.folder = fresh_folder("small-disk")
        self.limit = None
        self.mounted = os.geteuid() == 0 and subprocess.run(
            ["mount", "-t", "tmpfs", "-o", "size=1m,mode=0755", "tmpfs", self.folder], stdout=subprocess.DEVNULL,
            stderr=subprocess.DEVNULL).returncode == 0
        if not self.mounted:
            self.limit = 100000
            print("note: no tmpfs could be mounted; a file-size limit stands for the full disk")
        return self

    def __exit__(self, *error):
        if self.mounted:
            subprocess.run(["umount", self.folder])
        return False


def case_capture_all_taken_full_disk():
    with SmallDisk() as disk:
        take_all_names(disk.folder)  # 99 small files: most of the 1 MB is left, not a whole capture
        rc, log, _ = run(["-CAPTURE=1", "-AUTOKILL_TIME=3"], folder=disk.folder, limit_file_size=disk.limit)
        check(rc == 3, "exit code %d (a capture not written ends with 3)" % rc, log)
        check(has_line(log, "Torlith *WARNING* : Error in writing Screen00.bmp."), "no write error", log)
        screen00 = os.path.join(disk.folder, "Screen00.bmp")
        check(os.path.exists(screen00), "the old Screen00.bmp was deleted", log)
        with open(screen00, "rb") as f:
            check(f.read() == b"old 0", "the old Screen00.bmp was changed", log)
        check(temporaries(disk.folder) == [], "temporary files were left: %s" % temporaries(disk.folder))
        check(has_line(log, autokill_line(4)), "rendering did not go on", log)


def case_screenshot_faults():
    """An input script's screenshot replaces a file only with a whole picture, never writes through a link and
    never replaces what is not a file; a screenshot that fails ends the run with 3, and rendering goes on."""
    def left_behind(folder):
        return [name for name in os.listdir(folder) if name.endswith(".tmp")]

    # Onto an existing file on a full file system: the file stays as it was.
    with SmallDisk() as disk:
        if disk.mounted:  # most of the megabyte taken, so the picture cannot fit
            with open(os.path.join(disk.folder, "filler"), "wb") as f:
                f.write(bytes(400000))
        shot = os.path.join(disk.folder, "shot.bmp")
        with open(shot, "wb") as f:
            f.write(b"precious")
        rc, log, _ = run(["-AUTOKILL_TIME=4"], script="2 screenshot shot.bmp\n", folder=disk.folder,
                         limit_file_size=disk.limit)
        check(rc == 3, "exit code %d after a failed screenshot" % rc, log)
        check(re.search(r"input\.script:1: screenshot failed: cannot write shot\.bmp: ", log), "no failure line", log)
        with open(shot, "rb") as f:
            check(f.read() == b"precious", "the existing file was changed", log)
        check(left_behind(disk.folder) == [], "temporary files were left: %s" % left_behind(disk.folder))
        check(has_line(log, autokill_line(5)), "rendering did not go on", log)

    # Onto a link: the link is replaced by the picture, what it pointed to is untouched.
    folder = fresh_folder("shot-link")
    outside = os.path.join(WORK, "outside.bmp")
    with open(outside, "wb") as f:
        f.write(b"precious")
    os.symlink(outside, os.path.join(folder, "shot.bmp"))
    rc, log, _ = run(["-AUTOKILL_TIME=4"], script="2 screenshot shot.bmp\n", folder=folder)
    check(rc == 0, "exit code %d" % rc, log)
    with open(outside, "rb") as f:
        check(f.read() == b"precious", "the file the link pointed to was changed", log)
    check(not os.path.islink(os.path.join(folder, "shot.bmp")), "the link is still there", log)
    check_bmp(os.path.join(folder, "shot.bmp"), 640, 480)

    # Onto something that is not a file (a pipe stands for a device node): refused, left in place.
    folder = fresh_folder("shot-pipe")
    pipe = os.path.join(folder, "shot.bmp")
    os.mkfifo(pipe)
    rc, log, _ = run(["-AUTOKILL_TIME=4"], script="2 screenshot shot.bmp\n", folder=folder)
    check(rc == 3, "exit code %d after a refused screenshot" % rc, log)
    check(any(l.endswith("input.script:1: screenshot failed: cannot write shot.bmp: not a regular file")
              for l in lines(log)), "no refusal line", log)
    check(stat.S_ISFIFO(os.lstat(pipe).st_mode), "the pipe was replaced", log)
    check(left_behind(folder) == [], "temporary files were left: %s" % left_behind(folder))


def case_hostile_values():
    """Out-of-range, wrapping and enormous numbers in machine files and input scripts: each stops at its line with
    exit code 2, or the program runs as usual, in ordinary memory."""
    device = 'driver "d" "display"\ndevice "x" hal\n'
    machines = [
        ("refresh 1000000001\n", 1),
        ("refresh 4294967296\n", 1),
        (device + "depthformat 4294967280 48\n", 3),
        ("desktop 16385 768 32\n", 1),
        ("desktop 1024 99999999999999999999999 32\n", 1),
        ('driver "d" "display"\nmode 65536 480 16\n', 2),
        (device + "texturesize 1 4294967295\n", 3),
        ('driver "d" "display"\nvideomemory 17179869184G\n', 2),
        ("windows 4 10 4294967295\n", 1),
        ("refresh 0\ndesktop 16384 16384 32\n", None),
        ("refresh 1000\n", None),
        ("refresh 0\nwindows 4294967295 4294967295 2 4294967295\nbuild 4294967295\n", None),
        ('refresh 0\ndriver "d" "display"\nvideomemory 4294967295\ndevice "x" tnl\ntexturesize 16384 16384\n', None),
    ]
    scripts = [
        ("2 desktop 16385 768 32\n", 1),
        ("99999999999999999999 key F2\n", 1),
        ("1 command 65536\n", 1),
        ("1 size 1 4294967296\n", 1),
        ("2 desktop 16384 16384 32\n60 close\n", None),
        ("2 size 32767 32767\n60 close\n", None),
    ]
    cases = [("machine", text, line) for text, line in machines] + [("script", text, line) for text, line in scripts]
    for kind, text, line in cases:
        folder = fresh_folder("hostile")
        if kind == "machine":
            machine = os.path.join(folder, "hostile.machine")
            with open(machine, "w") as f:
                f.write(text)
            rc, log, _ = run(["-AUTOKILL_TIME=3"], machine=machine, folder=folder)
            where = "hostile.machine:%d: " % line if line else None
        else:
            rc, log, _ = run(["-AUTOKILL_TIME=3"], script=text, folder=folder)
            where = "input.script:%d: " % line if line else None
        what = "%s %r" % (kind, text)
        if where:
            check(rc == 2, "%s: exit code %d, expected 2" % (what, rc), log)
            check(where in log, "%s: the error does not name the file and line" % what, log)
        else:
            check(rc == 0, "%s: exit code %d" % (what, rc), log)
            check(lines(log)[-1] == "Torlith : End of program", "%s: did not end normally" % what, log)
    # No run committed a desktop-sized block (1 GB at 16384 x 16384 x 32).
    peak = resource.getrusage(resource.RUSAGE_CHILDREN).ru_maxrss // 1024
    print("largest run: %d MB" % peak)
    check(peak < 700, "a run took %d MB" % peak)


def case_malformed_machine():
    folder = fresh_folder("machine")
    path = os.path.join(folder, "bad.machine")
    with open(path, "w") as f:
        f.write("# broken\ndesktop 1024 768 16\ndesktop wide tall deep\n")
    rc, log, _ = run(["-AUTOKILL_TIME=2"], machine=path, folder=folder)
    check(rc != 0, "a malformed machine file was accepted", log)
    check("bad.machine:3" in log, "the error does not name the file and line", log)


# --------------------------------------------------------------------------------------------------
# Window procedure, menus and accelerators
# --------------------------------------------------------------------------------------------------
def case_keys_fullscreen():
    script = "5 command 39821\n150 key TAB\n160 key F12\n170 key ESCAPE\n"
    rc, log, folder = run(["-FULLSCREEN"], machine="fullscreen16", script=script)
    check(rc == 0, "exit code %d" % rc, log)
    infos = info_lines(log)
    check(len(infos) == 1, "expected one info line, found %s" % infos, log)
    match = re.fullmatch(r"640x480x16  Z  DB   (\d+) fps", infos[0])
    check(match is not None, "info line reads %r" % infos[0], log)
    print("info line: %r" % infos[0])
    check(has_line(log, "Torlith : Screen capture occuring"), "F12 did not capture", log)
    check_bmp(os.path.join(folder, "Screen00.bmp"), 640, 480)
    check("AUTOKILL" not in log, "ended by the automatic exit, not by Escape", log)


def case_alt_enter():
    script = "10 alt RETURN\n20 key TAB\n30 alt RETURN\n40 key TAB\n50 key ESCAPE\n"
    rc, log, _ = run([], script=script)
    check(rc == 0, "exit code %d" % rc, log)
    check(count_line(log, "** Torlith Initialising D3D **") == 3, "Direct3D not set up three times", log)
    infos = info_lines(log)
    check(len(infos) == 2, "info lines %s" % infos, log)
    check(infos[0].startswith("640x480x32  Z  TB   "), "not full screen after the first Alt+Enter: %r" % infos[0], log)
    check(infos[1].startswith("640x480x32  Z     "), "not in a window after the second: %r" % infos[1], log)


def case_menu_picks():
    # Modes of the default driver after sorting: 32-bit (0-7), 24-bit (8-15), 16-bit (16-23), largest first.
    steps = [
        ("command 29822", 0),  # current device (T&L HAL): nothing
        ("command 29820", 1), ("command 29821", 1), ("command 29822", 1),  # every device
        ("command 39811", 0),  # current depth format: nothing
        ("command 39812", 1), ("command 39813", 1), ("command 39814", 1), ("command 39811", 1),
        ("command 39810", 1), ("command 39810", 1),  # depth buffer off and on
        ("command 49809", 1),  # full screen
        ("command 39822", 0),  # current buffering (triple): nothing
        ("command 39820", 1), ("command 39821", 1), ("command 39822", 1),
        ("command 49817", 1),  # the current mode (640 x 480 x 32): re-created anyway
        ("command 49816", 1),  # 800 x 600 x 32
        ("command 29810", 0),  # current driver: nothing
        ("key TAB", 0),
    ]
    script = ""
    expected = 1
    frame = 5
    for event, recreations in steps:
        script += "%d %s\n" % (frame, event)
        expected += recreations
        frame += 5
    script += "%d key ESCAPE\n" % frame
    rc, log, _ = run([], script=script)
    check(rc == 0, "exit code %d" % rc, log)
    got = count_line(log, "** Torlith Initialising D3D **")
    check(got == expected, "Direct3D set up %d times, expected %d" % (got, expected), log)
    infos = info_lines(log)
    check(infos and infos[-1].startswith("800x600x32  Z  TB   "), "final set-up reads %s" % infos, log)
    check("ignored" not in log, "a scripted pick was ignored", log)


def case_desktop8_cancel():
    script = "10 desktop 1024 768 8\n40 screenshot held.bmp\n60 close\n"
    rc, log, folder = run(["-AUTOKILL_TIME=1000"], script=script, answer="cancel")
    check(rc == 1, "exit code %d after the error box" % rc, log)
    check(box(log, "D3DMarivo", "This color depth (8 bpp) is not supported by any 3D device. Exiting program.",
              "Cancel"), "no colour-depth box", log)
    check("AUTOKILL" not in log, "rendering went on after Cancel", log)
    shot = os.path.join(folder, "held.bmp")
    check(os.path.exists(shot), "no screenshot of the held window", log)
    check_paused_picture(shot)


def check_paused_picture(path):
    """The held window is black with the paused message in white in its middle."""
    picture = checks.read_bmp24(path)
    w, h = picture.width, picture.height
    white = black = 0
    for y in range(h):
        for x in range(w):
            p = picture.pixel(x, y)
            if p == (0, 0, 0):
                black += 1
            elif min(p) > 200:
                white += 1
    check(black > w * h * 0.9 and white > 10, "held window: %d white and %d black of %dx%d" % (white, black, w, h))


def case_desktop8_ok():
    script = "10 desktop 1024 768 8\n200 key ESCAPE\n"
    rc, log, _ = run(["-AUTOKILL_TIME=1000"], script=script, answer="ok")
    check(rc == 1, "exit code %d after the error box" % rc, log)
    check(box(log, "D3DMarivo", "This color depth (8 bpp) is not supported by any 3D device. Exiting program."),
          "no colour-depth box", log)
    check(lines(log)[-1] == "Torlith : End of program", "did not end", log)


def case_resize_minimum():
    rc, log, _ = run([], script="5 size 50 50\n10 key TAB\n15 key ESCAPE\n")
    check(rc == 0, "exit code %d" % rc, log)
    infos = info_lines(log)
    check(infos and infos[0].startswith("128x128x32  Z     "), "after dragging to 50 x 50: %s" % infos, log)


def case_minimise_restore():
    rc, log, _ = run(["-AUTOKILL_TIME=60"], script="5 minimise\n30 restore\n")
    check(rc == 0, "exit code %d" % rc, log)
    check(has_line(log, autokill_line(61)), "rendering did not resume", log)
    check("ignored" not in log, "an event was ignored", log)


def case_lost_surfaces():
    rc, log, _ = run(["-AUTOKILL_TIME=20"], script="5 lose\n")
    check(rc == 0, "exit code %d" % rc, log)
    check(has_line(log, autokill_line(21)), "rendering did not go on", log)
    check("Rendering has failed" not in log, "the frame failed", log)


def case_thousand_toggles():
    script = "".join("%d alt RETURN\n" % (2 * i) for i in range(1, 1001)) + "2004 key ESCAPE\n"
    rc, log, _ = run([], script=script)
    check(rc == 0, "exit code %d" % rc, log)
    check(count_line(log, "** Torlith Initialising D3D **") == 1001, "not 1001 set-ups", log)
    check("ERROR" not in log, "an error was logged", log)


# --------------------------------------------------------------------------------------------------
# The front door, exit codes and signals
# --------------------------------------------------------------------------------------------------
def headless_env(**extra):
    env = {k: v for k, v in os.environ.items()
           if not k.startswith("TORLITH_") and k not in ("DISPLAY", "WAYLAND_DISPLAY")}
    env["TORLITH_PRESENTER"] = "headless"
    env["TORLITH_MACHINE"] = os.path.join(MACHINES, "vsync-off.machine")
    env.update(extra)
    return env


def case_front_door():
    folder = fresh_folder("front")
    for ask in (["--help"], ["-h"], ["-?"], ["-HELP"]):
        out = subprocess.run([EXE] + ask, cwd=folder, env=headless_env(), stdout=subprocess.PIPE,
                             stderr=subprocess.PIPE, timeout=60)
        text = out.stdout.decode()
        check(out.returncode == 0, "%s: exit code %d" % (ask, out.returncode))
        for word in ("-FULLSCREEN", "TORLITH_MACHINE", "F12", "Exit status"):
            check(word in text, "%s does not mention %s:\n%s" % (ask, word, text))
    for ask in ("--version", "-V"):
        out = subprocess.run([EXE, ask], env=headless_env(), stdout=subprocess.PIPE, timeout=60)
        check(out.returncode == 0 and out.stdout.decode().startswith("d3dmarivo"), "%s: %r" % (ask, out.stdout))

    # Quiet: a clean run prints nothing, by the option or the variable; a warning still shows.
    for args, extra in ((["-q", "-AUTOKILL_TIME=5"], {}), (["-AUTOKILL_TIME=5"], {"TORLITH_QUIET": "1"})):
        rc, log, _ = run(args, env_extra=extra)
        check(rc == 0 and log == "", "%s %s: exit code %d, printed %r" % (args, extra, rc, log))
    rc, log, _ = run(["--quiet", "-AUTOKILL_TIME=3", "-CAPTURE=1", "-CAPTURE_DIR=nowhere"])
    check(rc == 3 and lines(log) == ["Torlith *WARNING* : Unable to write NOWHERE\\Screen00.bmp.",
                                     "d3dmarivo: cannot write nowhere/Screen00.bmp: No such file or directory"],
          "a quiet run's failed capture: exit code %d" % rc, log)

    # Without a display and without a presenter chosen, the first line says the run is headless and how it ends.
    env = headless_env()
    del env["TORLITH_PRESENTER"]
    out = subprocess.run([EXE, "-AUTOKILL_TIME=2"], cwd=folder, env=env, stderr=subprocess.PIPE, timeout=120)
    first = lines(out.stderr.decode("latin-1"))[:1]
    check(out.returncode == 0 and first and first[0].startswith("d3dmarivo: no display: rendering headless")
          and "Ctrl-C" in first[0], "no headless line first: %s" % first, out.stderr.decode("latin-1"))

    rc, log, _ = run(["-WIDHT=800", "-AUTOKILL_TIME=2"])
    check(rc == 0, "exit code %d" % rc, log)
    named = [l for l in lines(log) if "-WIDHT=800" in l]
    check(named == ["d3dmarivo: unknown option -WIDHT=800 ignored (did you mean -WIDTH=800?)"],
          "the misspelt option is not named once: %s" % named, log)

    for variable in ("TORLITH_PRESENTER", "TORLITH_MESSAGEBOX", "TORLITH_RENDERER", "TORLITH_SUPERSAMPLE"):
        rc, log, _ = run(["-AUTOKILL_TIME=2"], env_extra={variable: "bogus"})
        check(rc == 2, "%s=bogus: exit code %d" % (variable, rc), log)
        check(("%s=bogus is not understood" % variable) in log, "no message naming %s" % variable, log)
        check("Initialising" not in log, "the program ran anyway", log)


def case_sigterm():
    """SIGTERM while rendering ends the program through its close path with code 0."""
    folder = fresh_folder("sigterm")
    path = os.path.join(folder, "input.script")
    with open(path, "w") as f:
        f.write("5 key TAB\n")
    proc = subprocess.Popen([EXE, "-AUTOKILL_TIME=100000"], cwd=folder, env=headless_env(TORLITH_INPUT=path),
                            stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
    log = []
    rendering = threading.Event()

    def read():
        for raw in proc.stderr:
            log.append(raw.decode("latin-1").rstrip("\n"))
            if info_lines(log[-1]):
                rendering.set()

    reader = threading.Thread(target=read)
    reader.start()
    try:
        check(rendering.wait(240), "the program wrote no frame-rate line", "\n".join(log))
        proc.send_signal(signal.SIGTERM)
        rc = proc.wait(240)
    finally:
        if proc.poll() is None:
            proc.kill()
        reader.join()
    text = "\n".join(log)
    check(rc == 0, "exit code %d after SIGTERM" % rc, text)
    check(log[-1] == "Torlith : End of program", "the program did not end through its close path", text)
    check("AUTOKILL" not in text, "the automatic exit ended it, not the signal", text)


def case_signal_at_start():
    """A signal in the program's first moments (blocked until its entry point takes it) still closes it
    through the normal path with code 0."""
    for sig in (signal.SIGTERM, signal.SIGINT):
        folder = fresh_folder("early")
        proc = subprocess.Popen([EXE, "-AUTOKILL_TIME=100000"], cwd=folder, env=headless_env(),
                                stdout=subprocess.DEVNULL, stderr=subprocess.PIPE,
                                preexec_fn=lambda: signal.pthread_sigmask(signal.SIG_BLOCK, {sig}))
        proc.send_signal(sig)
        try:
            _, err = proc.communicate(timeout=240)
        finally:
            if proc.poll() is None:
                proc.kill()
        log = err.decode("latin-1")
        check(proc.returncode == 0, "exit code %d after %s at start" % (proc.returncode, sig.name), log)
        check(lines(log)[-1] == "Torlith : End of program", "no normal end after %s" % sig.name, log)
        check("AUTOKILL" not in log and "ERROR" not in log, "not ended by the signal alone", log)


def share(path, rect, test):
    """Percent of the pixels of a 24-bit BMP capture in rect (x0, y0, x1, y1, from the top) that pass test."""
    picture = checks.read_bmp24(path)
    x0, y0, x1, y1 = rect
    hits = sum(1 for y in range(y0, y1) for x in range(x0, x1) if test(*picture.pixel(x, y)))
    return 100 * hits // ((x1 - x0) * (y1 - y0))


def case_controls_window():
    """H shows the keys window (blue, top right) and the controls window (red, bottom left); unattended
    captures show neither."""
    keys = (380, 60, 600, 220)
    controls = (10, 420, 280, 470)

    def blue(r, g, b):
        return b > 120 and r < 80 and g < 80

    def red(r, g, b):
        return r > 100 and g < 60 and b < 60

    shown = {}
    for name, script in (("plain", None), ("with_h", "2 key H\n")):
        rc, log, folder = run(["-CAPTURE=10", "-AUTOKILL_TIME=10"], script=script)
        check(rc == 0, "exit code %d" % rc, log)
        path = os.path.join(folder, "Screen00.bmp")
        check_bmp(path, 640, 480)
        shown[name] = (share(path, keys, blue), share(path, controls, red))
    print("keys window's blue and controls window's red, in %%: %s" % shown)
    check(shown["plain"][0] < 10 and shown["plain"][1] < 10, "a capture without H shows the controls: %s" % shown)
    check(shown["with_h"][0] > 50 and shown["with_h"][1] > 50, "H did not show both windows: %s" % shown)


def main():
    global EXE, MACHINES, WORK
    parser = argparse.ArgumentParser()
    parser.add_argument("--exe", required=True)
    parser.add_argument("--machines", required=True)
    parser.add_argument("--work", required=True)
    parser.add_argument("--case", required=True)
    a = parser.parse_args()
    EXE, MACHINES = os.path.abspath(a.exe), os.path.abspath(a.machines)
    WORK = os.path.join(os.path.abspath(a.work), a.case)
    shutil.rmtree(WORK, ignore_errors=True)
    os.makedirs(WORK)
    try:
        globals()["case_" + a.case]()
    except Failure as failure:
        print("FAILED %s: %s" % (a.case, failure))
        return 1
    print("passed %s" % a.case)
    return 0


if __name__ == "__main__":
    sys.exit(main())
