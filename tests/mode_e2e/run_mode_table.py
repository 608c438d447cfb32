#!/usr/bin/env python3
"""End-to-end table of the default machine's display modes: every depth (16, 24, 32 bits), in a window and
full screen, renders frame 30 of the demo, and its capture matches the 32-bit capture of the same frame
within the precision of the depth (no black, partial or differently drawn picture). The supersample group
renders frame 30 at 2 x 2 and 4 x 4 samples a pixel: its capture has the size of the mode and differs from the
plain frame only along edges and in texture detail.

Usage: run_mode_table.py --exe PATH --work DIR
                         --group window|fullscreen|fullscreen-large|fullscreen-1440|fullscreen-2160|supersample
"""
import argparse
import os
import shutil
import subprocess
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "common"))
import bmp  # noqa: E402
from checks import Failure, check, read_bmp24  # noqa: E402

FRAME = 30

# Per depth: (largest mean absolute channel difference, largest share of pixels off by more than 24).
# 16 bits: 5 or 6 bits a channel plus the ordered dither; 24 bits: the same 8 bits a channel as 32.
TOLERANCE = {16: (4.0, 0.01), 24: (0.25, 0.0005)}

GROUPS = {
    # The window takes the desktop's depth: one machine file per depth.
    "window": [("window", bits, 640, 480) for bits in (32, 16, 24)],
    "fullscreen": [("fullscreen", bits, 640, 480) for bits in (32, 16, 24)],
    "fullscreen-large": [("fullscreen", bits, 1920, 1080) for bits in (32, 16, 24)],
    "fullscreen-1440": [("fullscreen", bits, 2560, 1440) for bits in (32, 16, 24)],
    "fullscreen-2160": [("fullscreen", bits, 3840, 2160) for bits in (32, 16, 24)],
}
# (kind, bits, width, height, samples a pixel side): the plain frame first, the reference of the others.
SUPERSAMPLED = [("fullscreen", 32, 1024, 768, 1), ("fullscreen", 32, 1024, 768, 2), ("window", 32, 640, 480, 2),
                ("fullscreen", 16, 1024, 768, 4)]
# Of the pixels that changed by more than 48 in a channel, the share that must lie on an edge or in texture
# detail of the plain frame: where a neighbour within one pixel differs from the pixel by more than 24.
EDGE_SHARE = 0.97


def compare(a_path, b_path):
    """(mean absolute channel difference, share of pixels off by more than 24) over every other row."""
    a, b = read_bmp24(a_path), read_bmp24(b_path)
    check((a.width, a.height) == (b.width, b.height),
          "%s is %dx%d, %s %dx%d" % (a_path, a.width, a.height, b_path, b.width, b.height))
    return bmp.difference(a, b, 24, row_step=2)


def capture(exe, work, kind, bits, width, height, samples=1):
    name = "%s_%dx%dx%d" % (kind, width, height, bits) + ("_ss%d" % samples if samples > 1 else "")
    folder = os.path.join(work, name)
    shutil.rmtree(folder, ignore_errors=True)
    os.makedirs(folder)
    env = {k: v for k, v in os.environ.items()
           if k not in ("DISPLAY", "WAYLAND_DISPLAY", "TORLITH_INPUT", "TORLITH_MACHINE", "TORLITH_MESSAGEBOX")}
    env["TORLITH_PRESENTER"] = "headless"
    machine = os.path.join(folder, "mode.machine")
    with open(machine, "w") as f:
        # The default machine without vertical-blank waits; a window takes the desktop's depth.
        f.write("refresh 0\n")
        if kind == "window":
            f.write("desktop 1024 768 %d\n" % bits)
    env["TORLITH_MACHINE"] = machine
    env.pop("TORLITH_SUPERSAMPLE", None)
    if samples > 1:
        env["TORLITH_SUPERSAMPLE"] = str(samples)
    args = [exe, "-CAPTURE=%d" % FRAME, "-AUTOKILL_TIME=%d" % (FRAME + 1)]
    if kind == "fullscreen":
        args += ["-FULLSCREEN", "-WIDTH=%d" % width, "-HEIGHT=%d" % height, "-BPP=%d" % bits]
    proc = subprocess.run(args, cwd=folder, env=env, stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=240)
    log = proc.stderr.decode("latin-1")
    with open(os.path.join(folder, "log.txt"), "w") as f:
        f.write(log)
    check(proc.returncode == 0, "%s: exit code %d" % (name, proc.returncode), log)
    lines = log.splitlines()
    check("Torlith : Screen capture successful" in lines, "%s: no successful capture" % name, log)
    check("*ERROR*" not in log, "%s: an error was logged" % name, log)
    shot = os.path.join(folder, "Screen00.bmp")
    check(os.path.exists(shot), "%s: no Screen00.bmp" % name, log)
    if kind == "fullscreen" or samples > 1:
        picture = read_bmp24(shot)
        if kind == "window":
            width, height = 640, 480  # the default window's client area
        check((picture.width, picture.height) == (width, height),
              "%s: the capture is %dx%d" % (name, picture.width, picture.height), log)
    return name, shot


def edge_changes(plain_path, other_path):
    """(share of pixels changed by more than 48 in a channel, share of those on an edge or in detail of the
    plain frame, mean absolute channel difference)."""
    a, b = read_bmp24(plain_path), read_bmp24(other_path)
    check((a.width, a.height) == (b.width, b.height), "%s and %s differ in size" % (plain_path, other_path))
    w, h = a.width, a.height
    changed = on_edge = total = 0
    for y in range(1, h - 1):
        ra, rb = a.rows[y], b.rows[y]
        around = (a.rows[y - 1], ra, a.rows[y + 1])
        for x in range(1, w - 1):
            i = 3 * x
            d = max(abs(ra[i] - rb[i]), abs(ra[i + 1] - rb[i + 1]), abs(ra[i + 2] - rb[i + 2]))
            total += abs(ra[i] - rb[i]) + abs(ra[i + 1] - rb[i + 1]) + abs(ra[i + 2] - rb[i + 2])
            if d <= 48:
                continue
            changed += 1
            edge = False
            for row in around:
                for j in (i - 3, i, i + 3):
                    if max(abs(row[j] - ra[i]), abs(row[j + 1] - ra[i + 1]), abs(row[j + 2] - ra[i + 2])) > 24:
                        edge = True
            on_edge += edge
    pixels = (w - 2) * (h - 2)
    return changed / float(pixels), (on_edge / float(changed) if changed else 1.0), total / (3.0 * pixels)


def supersampled(exe, work):
    plain = {}
    for kind, bits, width, height, samples in SUPERSAMPLED:
        name, shot = capture(exe, work, kind, bits, width, height, samples)
        if samples == 1:
            plain[(kind, bits)] = shot
            continue
        reference = plain.get((kind, bits))
        if reference is None:
            _, reference = capture(exe, work, kind, bits, width, height)
            plain[(kind, bits)] = reference
        share, edges, mean = edge_changes(reference, shot)
        print("%s: mean difference %.3f, %.3f%% of pixels changed by more than 48, %.1f%% of them on edges or "
              "texture detail (limit %.0f%%)" % (name, mean, 100 * share, 100 * edges, 100 * EDGE_SHARE))
        check(share > 0.0005, "%s: supersampling changed nearly nothing" % name)
        check(share < 0.05 and mean < 4.0, "%s: supersampling changed more than edges and detail" % name)
        check(edges >= EDGE_SHARE, "%s: changes away from edges and texture detail" % name)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--exe", required=True)
    parser.add_argument("--work", required=True)
    parser.add_argument("--group", required=True, choices=sorted(GROUPS) + ["supersample"])
    options = parser.parse_args()
    exe = os.path.abspath(options.exe)
    work = os.path.abspath(options.work)
    os.makedirs(work, exist_ok=True)
    try:
        if options.group == "supersample":
            supersampled(exe, work)
            return 0
        reference = None
        for kind, bits, width, height in GROUPS[options.group]:
            name, shot = capture(exe, work, kind, bits, width, height)
            if bits == 32:
                reference = shot
                # A black or nearly uniform picture is no reference.
                rows = read_bmp24(shot).rows
                values = set(rows[len(rows) // 2][::97])
                check(len(values) > 10, "%s: the picture is nearly uniform" % name)
                print("%s: reference" % name)
                continue
            mean, share = compare(shot, reference)
            limit_mean, limit_share = TOLERANCE[bits]
            print("%s: mean difference %.3f (limit %.2f), %.4f%% of pixels off by more than 24 (limit %.2f%%)"
                  % (name, mean, limit_mean, 100 * share, 100 * limit_share))
            check(mean <= limit_mean and share <= limit_share,
                  "%s: %s differs from the 32-bit capture %s beyond the depth's tolerance" % (name, shot, reference))
    except (Failure, subprocess.TimeoutExpired) as e:
        print("FAILED: %s" % e)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
