#!/usr/bin/env python3
"""The demo drawn by both back ends: frames 1, 30 and 300 of one full-screen mode, captured by an input script's
screenshots in one run on the software rasterizer and one on OpenGL (TORLITH_RENDERER), compared: PSNR over the
colour channels at least 40 dB each. A failing frame leaves `<mode>_diff_<frame>.bmp` (the difference × 8)
beside the captures. The OpenGL run also shows, in its log, which back end drew.

Usage: run_demo_fidelity.py --exe PATH --work DIR --mode WxHxBITS
"""
import argparse
import math
import os
import shutil
import struct
import subprocess
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "common"))
import bmp  # noqa: E402

FRAMES = (1, 30, 300)
MIN_PSNR = 40.0


SKIPPED = 77  # no OpenGL on this machine


class Failure(Exception):
    pass


class NoOpenGL(Exception):
    pass


def run(exe, folder, renderer, width, height, bits):
    os.makedirs(folder)
    with open(os.path.join(folder, "script.txt"), "w") as f:
        for frame in FRAMES:
            f.write("%d screenshot frame%03d.bmp\n" % (frame, frame))
        f.write("%d close\n" % (FRAMES[-1] + 1))
    with open(os.path.join(folder, "mode.machine"), "w") as f:
        f.write("refresh 0\n")  # no vertical-blank waits
    env = {k: v for k, v in os.environ.items()
           if k not in ("DISPLAY", "WAYLAND_DISPLAY", "TORLITH_MACHINE", "TORLITH_MESSAGEBOX")}
    env.update(TORLITH_PRESENTER="headless", TORLITH_RENDERER=renderer, TORLITH_INPUT="script.txt",
               TORLITH_MACHINE="mode.machine")
    args = [exe, "-FULLSCREEN", "-WIDTH=%d" % width, "-HEIGHT=%d" % height, "-BPP=%d" % bits]
    proc = subprocess.run(args, cwd=folder, env=env, stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=600)
    log = proc.stderr.decode("latin-1")
    with open(os.path.join(folder, "log.txt"), "w") as f:
        f.write(log)
    if proc.returncode != 0:
        raise Failure("%s: exit code %d\n%s" % (folder, proc.returncode, log[-2000:]))
    if renderer == "opengl" and "draws with the software rasterizer (no OpenGL" in log:
        raise NoOpenGL()
    wanted = "draws with OpenGL" if renderer == "opengl" else "draws with the software rasterizer"
    if wanted not in log:
        raise Failure("%s: the log does not say it %s\n%s" % (folder, wanted, log[-2000:]))
    return log


def psnr(a_path, b_path, diff_path):
    """PSNR over the colour channels and the largest difference of one channel; a failing pair leaves its
    difference × 8 at `diff_path`."""
    try:
        a, b = bmp.read(a_path), bmp.read(b_path)
    except bmp.BmpError as e:
        raise Failure(str(e))
    if (a.width, a.height) != (b.width, b.height):
        raise Failure("%s is %dx%d, %s %dx%d" % (a_path, a.width, a.height, b_path, b.width, b.height))
    squares = 0
    worst = 0
    for ra, rb in zip(a.rows, b.rows):
        if ra == rb:
            continue
        diffs = [abs(x - y) for x, y in zip(ra, rb)]
        squares += sum(d * d for d in diffs)
        worst = max(worst, max(diffs))
    mse = squares / (3.0 * a.width * a.height)
    value = 99.0 if mse == 0 else 10.0 * math.log10(255.0 * 255.0 / mse)
    if value < MIN_PSNR:
        stride = bmp.row_bytes(a.width)
        with open(diff_path, "wb") as f:
            f.write(b"BM" + struct.pack("<IHHI", bmp.HEADER_BYTES + stride * a.height, 0, 0, bmp.HEADER_BYTES))
            f.write(struct.pack("<IiiHHIIiiII", 40, a.width, a.height, 1, 24, 0, stride * a.height, 0, 0, 0, 0))
            pad = b"\0" * (stride - 3 * a.width)
            for ra, rb in zip(a.rows, b.rows):
                f.write(bytes(min(255, 8 * abs(x - y)) for x, y in zip(ra, rb)) + pad)
    return value, worst


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--exe", required=True)
    parser.add_argument("--work", required=True)
    parser.add_argument("--mode", required=True)
    options = parser.parse_args()
    width, height, bits = (int(v) for v in options.mode.split("x"))
    exe = os.path.abspath(options.exe)
    work = os.path.join(os.path.abspath(options.work), options.mode)
    shutil.rmtree(work, ignore_errors=True)
    try:
        for renderer in ("software", "opengl"):
            run(exe, os.path.join(work, renderer), renderer, width, height, bits)
        failed = []
        for frame in FRAMES:
            name = "frame%03d.bmp" % frame
            value, worst = psnr(os.path.join(work, "software", name), os.path.join(work, "opengl", name),
                                os.path.join(work, "%s_diff_%03d.bmp" % (options.mode, frame)))
            print("%s frame %3d: %6.2f dB, largest difference %d" % (options.mode, frame, value, worst))
            if value < MIN_PSNR:
                failed.append(frame)
        if failed:
            raise Failure("frames %s below %.0f dB (difference pictures in %s)" % (failed, MIN_PSNR, work))
    except NoOpenGL:
        print("no OpenGL here: nothing compared")
        return SKIPPED
    except (Failure, subprocess.TimeoutExpired) as e:
        print("FAILED: %s" % e)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
