#!/usr/bin/env python3
"""End-to-end captures of the demo scene at fixed frames, compared with committed references.

Each case runs d3dmarivo headless, captures one frame and compares it with references/<case>.bmp. The demo
draws the same pixels on every run, so on a processor with AVX2 and FMA (where the references are made, and
the demo's draws take the fused span shaders) every pixel must match. Elsewhere the general shaders round
differently: there small differences pass, a different path or a wheel in another place fails. Every wait is
counted in frames, never in time, so the captures do not depend on the machine's speed.

Usage: run_scene_e2e.py --exe PATH --machines DIR --work DIR (--case NAME | --all | --update)
  --update  runs every case and writes its capture as the new reference (look at them before committing)
"""
import argparse
import os
import shutil
import subprocess
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "common"))
import bmp  # noqa: E402
from checks import Failure, check, read_bmp24  # noqa: E402

# Without the fused shaders: at most this share of pixels may differ by more than PIXEL_LIMIT in some channel,
# and the mean absolute difference over all channels must stay below MEAN_LIMIT. Losing the bump mapping of the
# ground and the tyre alone moves the mean by about 2.4, so MEAN_LIMIT stays well under that. The same limits
# tell two references apart.
PIXEL_LIMIT = 24
SHARE_LIMIT = 0.005
MEAN_LIMIT = 1.0


def fused_shaders():
    """Whether this processor runs the fused span shaders the references were drawn with (AVX2 and FMA)."""
    try:
        with open("/proc/cpuinfo") as f:
            for line in f:
                if line.startswith("flags"):
                    flags = line.split(":", 1)[1].split()
                    return "avx2" in flags and "fma" in flags
    except OSError:
        pass
    return False


EXACT = fused_shaders()

# name: (machine file or None for the built-in default, extra options, input script, capture frame,
#        references the capture must NOT match, so that a silently wrong path is caught)
CASES = {
    "bump": (None, [], None, 30, []),
    "fallback_rgb": (None, ["-RGBDEVICE"], None, 30, ["bump"]),
    "fallback_nobump": ("nobump", [], None, 30, ["bump"]),
    # F2 twice: page 2, the plain environment-mapped path on a bump-capable device.
    "page2": (None, [], "5 key F2\n10 key F2\n", 30, ["bump", "fallback_rgb"]),
    # Steering: the wheel turns left while the key is held, then keeps rolling.
    "steering": (None, [], "5 down LEFT\n15 up LEFT\n", 30, ["bump"]),
    # Manual mode stops the roll; holding the up arrow rolls the wheel forward again.
    "manual": (None, [], "5 key SPACE\n10 down UP\n50 up UP\n", 60, ["bump", "steering"]),
}

EXE = MACHINES = WORK = REFERENCES = None


def difference(a_path, b_path):
    """Returns (share of pixels differing by more than PIXEL_LIMIT, mean absolute channel difference)."""
    a, b = read_bmp24(a_path), read_bmp24(b_path)
    if (a.width, a.height) != (b.width, b.height):
        return 1.0, 255.0
    mean, share = bmp.difference(a, b, PIXEL_LIMIT)
    return share, mean


def within(share, mean):
    return share <= SHARE_LIMIT and mean < MEAN_LIMIT


def capture(name):
    """Runs the case and returns the path of its capture."""
    machine, options, script, frame, _ = CASES[name]
    folder = os.path.join(WORK, name)
    shutil.rmtree(folder, ignore_errors=True)
    os.makedirs(folder)
    env = {k: v for k, v in os.environ.items()
           if k not in ("DISPLAY", "WAYLAND_DISPLAY", "TORLITH_INPUT", "TORLITH_MACHINE", "TORLITH_MESSAGEBOX")}
    env["TORLITH_PRESENTER"] = "headless"
    if machine:
        env["TORLITH_MACHINE"] = os.path.join(MACHINES, machine + ".machine")
    if script:
        path = os.path.join(folder, "input.script")
        with open(path, "w") as f:
            f.write(script)
        env["TORLITH_INPUT"] = path
    args = [EXE, "-CAPTURE=%d" % frame, "-AUTOKILL_TIME=%d" % (frame + 1)] + options
    proc = subprocess.run(args, cwd=folder, env=env, stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=240)
    log = proc.stderr.decode("latin-1")
    with open(os.path.join(folder, "log.txt"), "w") as f:
        f.write(log)
    check(proc.returncode == 0, "%s: exit code %d" % (name, proc.returncode), log)
    lines = log.splitlines()
    check("Torlith : Screen capture successful" in lines, "%s: no successful capture" % name, log)
    check("Torlith AUTOKILL : %d frames elapsed, quitting application" % (frame + 2) in lines,
          "%s: the run did not end by AUTOKILL" % name, log)
    check("*ERROR*" not in log, "%s: an error was logged" % name, log)
    shot = os.path.join(folder, "Screen00.bmp")
    check(os.path.exists(shot), "%s: no Screen00.bmp" % name, log)
    return shot


def run_case(name):
    shot = capture(name)
    reference = os.path.join(REFERENCES, name + ".bmp")
    check(os.path.exists(reference), "%s: no reference %s (run with --update, then look at it)" % (name, reference))
    if EXACT:
        a, b = read_bmp24(shot), read_bmp24(reference)
        check((a.width, a.height) == (b.width, b.height), "%s: %s is not the size of %s" % (name, shot, reference))
        mean, share = bmp.difference(a, b, 0)
        print("%s: %.4f%% of pixels differ, mean difference %.4f" % (name, 100 * share, mean))
        check(share == 0, "%s: %s differs from %s (every pixel must match)" % (name, shot, reference))
    else:
        share, mean = difference(shot, reference)
        print("%s: %.4f%% of pixels off by more than %d, mean difference %.3f" % (name, 100 * share, PIXEL_LIMIT, mean))
        check(within(share, mean), "%s: %s differs from %s beyond the tolerance" % (name, shot, reference))
    for other in CASES[name][4]:
        other_reference = os.path.join(REFERENCES, other + ".bmp")
        check(os.path.exists(other_reference), "%s: no reference %s" % (name, other_reference))
        share, mean = difference(shot, other_reference)
        check(not within(share, mean), "%s: the capture also matches the %s reference (share %.4f, mean %.3f)"
              % (name, other, share, mean))


def main():
    global EXE, MACHINES, WORK, REFERENCES
    here = os.path.dirname(os.path.abspath(__file__))
    parser = argparse.ArgumentParser()
    parser.add_argument("--exe", required=True)
    parser.add_argument("--machines", default=os.path.join(here, "..", "machines"))
    parser.add_argument("--work", required=True)
    parser.add_argument("--references", default=os.path.join(here, "references"))
    group = parser.add_mutually_exclusive_group(required=True)
    group.add_argument("--case", choices=sorted(CASES))
    group.add_argument("--all", action="store_true")
    group.add_argument("--update", action="store_true")
    options = parser.parse_args()
    EXE = os.path.abspath(options.exe)
    MACHINES = os.path.abspath(options.machines)
    WORK = os.path.abspath(options.work)
    REFERENCES = os.path.abspath(options.references)
    os.makedirs(WORK, exist_ok=True)
    try:
        if options.update:
            os.makedirs(REFERENCES, exist_ok=True)
            for name in CASES:
                shutil.copyfile(capture(name), os.path.join(REFERENCES, name + ".bmp"))
                print("%s: reference written" % name)
            return 0
        for name in ([options.case] if options.case else list(CASES)):
            run_case(name)
    except (Failure, subprocess.TimeoutExpired) as e:
        print("FAILED: %s" % e)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
