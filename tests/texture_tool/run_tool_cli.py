#!/usr/bin/env python3
"""End-to-end cases of torlith-texture as a user meets it: bad inputs in a batch, folders it cannot
write, the progress line on a terminal, --info, the round trip of every format through DDS and back to
PNG, and our DDS files opened by other programs' readers (Pillow, ImageMagick, OpenImageIO).

Usage: run_tool_cli.py --tool PATH --resources DIR --work DIR --case NAME
"""
import argparse
import io
import os
import pty
import resource
import shutil
import subprocess
import sys
import tempfile

TOOL = RESOURCES = WORK = None

try:
    from PIL import Image
except ImportError:  # the system's Python may have it when the one running us does not
    if os.path.exists("/usr/bin/python3") and os.path.realpath(sys.executable) != "/usr/bin/python3" and \
            subprocess.run(["/usr/bin/python3", "-c", "import PIL"], stderr=subprocess.DEVNULL).returncode == 0:
        os.execv("/usr/bin/python3", ["/usr/bin/python3"] + sys.argv)
    Image = None


class Failure(Exception):
    pass


def check(condition, what):
    if not condition:
        raise Failure(what)


def run(args, folder=None, limit_file_size=None, user=None):
    """Runs the converter; returns (exit code, standard output, standard error)."""
    def limits():
        if limit_file_size is not None:
            # SIGXFSZ stays as the system leaves it (it would end the process): the converter must ignore it.
            resource.setrlimit(resource.RLIMIT_FSIZE, (limit_file_size, limit_file_size))
    command = [TOOL] + args
    if user is not None:
        import pwd
        entry = pwd.getpwnam(user)
        command = ["setpriv", "--reuid=%d" % entry.pw_uid, "--regid=%d" % entry.pw_gid, "--clear-groups"] + command
    proc = subprocess.run(command, cwd=folder or WORK, stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=240,
                          preexec_fn=limits)
    return proc.returncode, proc.stdout.decode("latin-1"), proc.stderr.decode("latin-1")


def fresh(name):
    path = os.path.join(WORK, name)
    shutil.rmtree(path, ignore_errors=True)
    os.makedirs(path)
    return path


def picture(name):
    return os.path.join(RESOURCES, name + ".bmp")


def make_png(folder, name, width, height, source="BMP_TIRE"):
    """A real PNG made by the converter itself: a picture into 8888 DDS, then the DDS back to PNG."""
    work = os.path.join(folder, "make_" + name)
    code, _, err = run(["-f", "8888", "--resize", str(width), str(height), "-o", work, picture(source)])
    check(code == 0, "could not make %s: %s" % (name, err))
    code, _, err = run(["-o", work, os.path.join(work, source + ".dds")])
    check(code == 0, "could not decode %s: %s" % (name, err))
    path = os.path.join(folder, name)
    shutil.move(os.path.join(work, source + ".png"), path)
    shutil.rmtree(work)
    return path


def no_leftovers(folder, allowed):
    left = sorted(os.listdir(folder)) if os.path.isdir(folder) else []
    check(left == sorted(allowed), "the folder holds %s, wanted %s" % (left, sorted(allowed)))


def case_bad_inputs():
    folder = fresh("bad_inputs")
    out = os.path.join(folder, "out")
    good_bmp = os.path.join(folder, "good.bmp")
    shutil.copy(picture("BMP_LOGO"), good_bmp)
    good_png = make_png(folder, "good_png.png", 64, 64)
    odd = make_png(folder, "odd.png", 300, 200)
    with open(picture("BMP_GROUND"), "rb") as f:
        data = f.read()
    with open(os.path.join(folder, "cut.bmp"), "wb") as f:
        f.write(data[:len(data) // 3])
    with open(good_png, "rb") as f:
        data = f.read()
    with open(os.path.join(folder, "half.png"), "wb") as f:
        f.write(data[:len(data) // 2])
    with open(os.path.join(folder, "text.bmp"), "w") as f:
        f.write("not a picture at all\n")
    os.makedirs(os.path.join(folder, "other"))
    shutil.copy(good_bmp, os.path.join(folder, "other", "good.bmp"))  # the same output name as good.bmp
    inputs = ["good.bmp", "missing.png", "cut.bmp", "half.png", "text.bmp", "odd.png", "good_png.png",
              "other/good.bmp"]
    code, stdout, stderr = run(["-f", "DXT1", "-m", "box2", "-o", out] + inputs, folder=folder)
    check(code == 1, "exit code %d, wanted 1\n%s" % (code, stderr))
    for name, reason in [("missing.png", "cannot open: No such file"), ("cut.bmp", "not a BMP file"),
                         ("half.png", "PNG"), ("text.bmp", "neither a BMP nor a PNG"),
                         ("odd.png", "300 x 200 is not a power of two"),
                         ("other/good.bmp", "is already the output of good.bmp")]:
        check(any(line.startswith("torlith-texture: " + name + ": ") and reason in line
                  for line in stderr.splitlines()), "no message naming %s (%s) in:\n%s" % (name, reason, stderr))
    check("Converted 2 of 8 files (6 failed)" in stdout, "summary:\n" + stdout)
    no_leftovers(out, ["good.dds", "good_png.dds"])


def case_unknown_format():
    folder = fresh("unknown_format")
    code, stdout, stderr = run(["-f", "DXT7", "-o", "out", picture("BMP_LOGO")], folder=folder)
    check(code == 2, "exit code %d, wanted 2" % code)
    check('unknown format "DXT7"' in stderr and "--help" in stderr, stderr)
    check(stdout == "" and not os.path.exists(os.path.join(folder, "out")), "something was written")


def case_unwritable_folder():
    global TOOL
    # A folder the converter may not write into. As root (CI) the converter runs as nobody, on copies of
    # itself and the pictures in a folder everyone can reach; otherwise the folder is made read-only.
    folder = fresh("unwritable")
    base = tempfile.mkdtemp(prefix="torlith_texture_") if os.geteuid() == 0 else folder
    locked = os.path.join(base, "locked")
    os.makedirs(locked)
    saved, user = TOOL, None
    inputs = [picture("BMP_LOGO"), picture("BMP_TIRE")]
    if os.geteuid() == 0:
        user = "nobody"  # with nobody's group
        os.chmod(base, 0o755)
        TOOL = os.path.join(base, "torlith-texture")
        shutil.copy(saved, TOOL)
        os.chmod(TOOL, 0o755)
        for path in inputs:
            shutil.copy(path, base)
            os.chmod(os.path.join(base, os.path.basename(path)), 0o644)
        inputs = [os.path.join(base, os.path.basename(path)) for path in inputs]
    else:
        os.chmod(locked, 0o555)
    try:
        code, stdout, stderr = run(["-f", "565", "-o", locked] + inputs, folder=base, user=user)
    finally:
        TOOL = saved
        os.chmod(locked, 0o755)
    try:
        check(code == 1, "exit code %d, wanted 1\n%s" % (code, stderr))
        for path in inputs:
            name = os.path.basename(path)[:-4]
            wanted = "torlith-texture: %s: cannot write %s/%s.dds: Permission denied" % (path, locked, name)
            check(wanted in stderr, "no message %r in:\n%s" % (wanted, stderr))
        no_leftovers(locked, [])
    finally:
        if base != folder:
            shutil.rmtree(base, ignore_errors=True)
    # A folder that cannot be made (a file stands in its way).
    with open(os.path.join(folder, "file"), "w") as f:
        f.write("x")
    code, _, stderr = run(["-o", os.path.join(folder, "file", "sub"), picture("BMP_LOGO")])
    check(code == 1 and "cannot make the folder" in stderr and "BMP_LOGO.bmp" in stderr, stderr)


def case_full_disk():
    folder = fresh("full_disk")
    # Files may grow to 20 000 bytes: the small texture fits, the large one cannot be written.
    code, stdout, stderr = run(["-f", "8888", "-o", "out", picture("BMP_ENVMAP"), picture("BMP_GROUND")],
                               folder=folder, limit_file_size=20000)
    check(code == 1, "exit code %d, wanted 1\n%s" % (code, stderr))
    check("BMP_GROUND.bmp: cannot write out/BMP_GROUND.dds: File too large" in stderr, stderr)
    no_leftovers(os.path.join(folder, "out"), ["BMP_ENVMAP.dds"])


def case_progress_line():
    folder = fresh("progress")
    args = ["-f", "DXT1", "-j", "2", "-o", "out", picture("BMP_LOGO"), picture("BMP_TIRE"), picture("BMP_GROUND")]
    # Not a terminal: no progress line, nothing but messages on standard error.
    code, stdout, stderr = run(args, folder=folder)
    check(code == 0 and "\r" not in stderr and stderr == "", repr(stderr))
    check(stdout.count(" -> ") == 3 and "Converted 3 of 3 files" in stdout, stdout)
    # On a terminal the progress line is drawn and cleared.
    pid, fd = pty.fork()
    if pid == 0:
        os.chdir(folder)
        os.execv(TOOL, [TOOL, "-y"] + args)  # over the files of the first run
    output = b""
    while True:
        try:
            chunk = os.read(fd, 4096)
        except OSError:
            break
        if not chunk:
            break
        output += chunk
    _, status = os.waitpid(pid, 0)
    text = output.decode("latin-1")
    check(os.WEXITSTATUS(status) == 0, text)
    # Drawn at the start, and cleared before every result line and the summary: what stays on each line
    # of the terminal is the result alone.
    check("\r\x1b[K[0/3] " in text, repr(text))
    visible = [line.rsplit("\r\x1b[K", 1)[-1] for line in text.split("\r\n") if line]
    check(len(visible) == 4 and all(" -> " in line for line in visible[:3]), "lines: %r" % visible)
    check(visible[3].startswith("Converted 3 of 3 files"), "lines: %r" % visible)


def case_info():
    folder = fresh("info")
    code, _, err = run(["-f", "DXT1", "-m", "box2", "-o", "out", picture("BMP_GROUND")], folder=folder)
    check(code == 0, err)
    code, stdout, stderr = run(["--info", "out/BMP_GROUND.dds", "missing.dds", picture("BMP_TIRE")], folder=folder)
    check(code == 1, "exit code %d" % code)
    for wanted in ["out/BMP_GROUND.dds:", "256 x 256, DXT1, 9 levels, 43832 bytes", "FourCC DXT1",
                   "MIPMAPCOUNT LINEARSIZE", "caps: 0x00401008 (COMPLEX TEXTURE MIPMAP)",
                   "level 0: 256 x 256, 32768 bytes at offset 128", "level 8: 1 x 1, 8 bytes at offset 43824"]:
        check(wanted in stdout, "no %r in:\n%s" % (wanted, stdout))
    check("missing.dds: cannot open" in stderr and "BMP_TIRE.bmp: not a DDS file" in stderr, stderr)
    code, stdout, _ = run(["--help"])
    check(code == 0 and stdout.startswith("Usage: torlith-texture") and "--mipmaps" in stdout, stdout)
    code, stdout, _ = run(["--version"])
    check(code == 0 and stdout.startswith("torlith-texture "), stdout)


def read(path):
    with open(path, "rb") as f:
        return f.read()


def no_temporary_files(folder):
    left = [name for name in os.listdir(folder) if name.endswith(".tmp")]
    check(not left, "temporary files left in %s: %s" % (folder, left))


def case_overwrite():
    """No input is ever written over, however its name is spelled, and files already at an output's name are
    kept unless -y is given."""
    folder = fresh("overwrite")
    d = os.path.join(folder, "dir")
    os.makedirs(d)
    x_png = make_png(d, "x.png", 64, 64)
    picture_bytes = read(x_png)
    code, _, err = run(["-f", "DXT1", "-o", "dir", "dir/x.png"], folder=folder)
    check(code == 0, err)
    # Decoding the texture next to the picture it was made from keeps the picture.
    code, out, err = run(["-o", "dir", "dir/x.dds"], folder=folder)
    check(code == 1, "exit code %d, wanted 1\n%s" % (code, err))
    check("torlith-texture: dir/x.dds: dir/x.png is already there: kept (-y replaces it)" in err, err)
    check("Converted 0 of 1 file (1 kept what was there)" in out, out)
    check(read(x_png) == picture_bytes, "the picture was replaced")
    # One batch whose jobs would each write the other's input: both refused, even with -y, and however the
    # output folder is spelled (a link to it).
    shutil.copy(x_png, os.path.join(d, "y.png"))
    shutil.copy(os.path.join(d, "x.dds"), os.path.join(d, "y.dds"))
    os.symlink("dir", os.path.join(folder, "alias"))
    texture_bytes = read(os.path.join(d, "y.dds"))
    for out_folder in ("dir", "alias"):
        code, out, err = run(["-y", "-o", out_folder, "dir/y.png", "dir/y.dds"], folder=folder)
        check(code == 1, "exit code %d, wanted 1\n%s" % (code, err))
        for name, output, other in (("y.png", "y.dds", "y.dds"), ("y.dds", "y.png", "y.png")):
            wanted = "torlith-texture: dir/%s: its output %s/%s is the input dir/%s, never written over" % (
                name, out_folder, output, other)
            check(wanted in err, "no %r in:\n%s" % (wanted, err))
        check(read(os.path.join(d, "y.png")) == picture_bytes and read(os.path.join(d, "y.dds")) == texture_bytes,
              "an input was written over")
    # A DDS file under a picture's name decodes into its own name; the --alpha picture is an input too.
    shutil.copy(os.path.join(d, "x.dds"), os.path.join(d, "z.png"))
    code, _, err = run(["-y", "-o", "dir", "dir/z.png"], folder=folder)
    check(code == 1 and "its output dir/z.png is the file it is read from, never written over" in err, err)
    check(read(os.path.join(d, "z.png")) == texture_bytes, "the DDS file was written over")
    code, _, err = run(["-y", "-f", "8888", "--alpha", "dir/x.png", "-o", "dir", "dir/x.dds"], folder=folder)
    check(code == 1 and "its output dir/x.png is the --alpha picture, never written over" in err, err)
    check(read(x_png) == picture_bytes, "the --alpha picture was written over")
    # -y replaces what is not an input.
    code, _, err = run(["-y", "-o", "dir", "dir/x.dds"], folder=folder)
    check(code == 0 and read(x_png) != picture_bytes, "-y did not replace the picture: " + err)
    no_temporary_files(d)

    # Previews are outputs too: each one already there is named and kept, the others written.
    args = ["--preview", "-f", "8888", "-m", "box2", "-o", "out", "dir/y.png"]
    code, _, err = run(args, folder=folder)
    check(code == 0, err)
    out_folder = os.path.join(folder, "out")
    names = ["y.dds"] + ["y.level%d.png" % k for k in range(7)]
    before = {name: read(os.path.join(out_folder, name)) for name in names}
    os.remove(os.path.join(out_folder, "y.level3.png"))
    with open(os.path.join(out_folder, "y.dds"), "wb") as f:
        f.write(b"an older file")
    code, out, err = run(args, folder=folder)
    check(code == 1, "exit code %d, wanted 1\n%s" % (code, err))
    kept = [line for line in err.splitlines() if line.endswith("is already there: kept (-y replaces it)")]
    check(len(kept) == 7 and "out/y.level3.png" not in err, err)
    check(read(os.path.join(out_folder, "y.dds")) == b"an older file", "the texture there was replaced")
    check(read(os.path.join(out_folder, "y.level3.png")) == before["y.level3.png"], "the missing preview")
    code, out, err = run(["-y"] + args, folder=folder)
    check(code == 0 and err == "", err)
    check(all(read(os.path.join(out_folder, name)) == before[name] for name in names), "-y: not every file")
    no_temporary_files(out_folder)


def case_determinism():
    """A picture's bytes are the same converted alone, in a batch, on one process or on several, in both DXT
    modes (one mode for every batch unless --dxt says otherwise)."""
    folder = fresh("determinism")
    inputs = [picture(name) for name in ("BMP_TIRE", "BMP_GROUND", "BMP_LOGO")]
    for extra in ([], ["--dxt", "fast"]):
        mode = "fast" if extra else "careful"
        runs = {"alone": (["-j", "1"], [picture("BMP_GROUND")]), "batch, 1 process": (["-j", "1"], inputs),
                "batch, 2 processes": (["-j", "2"], inputs)}
        files = {}
        for label, (jobs, names) in runs.items():
            out = os.path.join(folder, mode + " " + label)
            code, stdout, err = run(["-f", "DXT1", "-m", "fourier"] + extra + jobs + ["-o", out] + names)
            check(code == 0, label + ": " + err)
            check("DXT %s)" % mode in stdout, label + ": " + stdout)
            files[label] = {name: read(os.path.join(out, name)) for name in os.listdir(out)}
        ground = {label: f["BMP_GROUND.dds"] for label, f in files.items()}
        check(len(set(ground.values())) == 1, "%s: BMP_GROUND.dds differs between %s" % (mode, list(ground)))
        check(files["batch, 1 process"] == files["batch, 2 processes"], mode + ": the batches differ")


def case_fifo():
    """A pipe among the inputs, as --alpha or under --info is refused at once; the rest is converted."""
    folder = fresh("fifo")
    os.mkfifo(os.path.join(folder, "pipe.png"))
    os.mkfifo(os.path.join(folder, "pipe.dds"))
    good = os.path.join(folder, "good.bmp")
    shutil.copy(picture("BMP_LOGO"), good)
    code, out, err = run(["-f", "8888", "-o", "out", "pipe.png", "good.bmp"], folder=folder)
    check(code == 1 and "torlith-texture: pipe.png: is not a regular file" in err, err)
    check("Converted 1 of 2 files (1 failed)" in out, out)
    code, out, err = run(["-f", "8888", "--alpha", "pipe.png", "-o", "out2", "good.bmp"], folder=folder)
    check(code == 1 and "the alpha picture pipe.png: is not a regular file" in err, err)
    code, out, err = run(["--info", "pipe.dds", "out/good.dds"], folder=folder)
    check(code == 1 and "pipe.dds: is not a regular file" in err and "out/good.dds:" in out, err + out)


def case_preview_clash():
    """A preview's name is claimed like any output: a later job that would write it is refused."""
    folder = fresh("preview_clash")
    make_png(folder, "a.png", 64, 64)
    code, _, err = run(["-f", "565", "-o", "made", "a.png"], folder=folder)
    check(code == 0, err)
    shutil.copy(os.path.join(folder, "made", "a.dds"), os.path.join(folder, "a.level0.dds"))
    for order in (["a.png", "a.level0.dds"], ["a.level0.dds", "a.png"]):
        out = os.path.join(folder, "out_" + order[0])
        code, stdout, err = run(["--preview", "-f", "8888", "-m", "box2", "-o", out] + order, folder=folder)
        check(code == 1, "exit code %d, wanted 1\n%s" % (code, err))
        clash = os.path.join(out, "a.level0.png")
        if order[0] == "a.png":
            wanted = "a.level0.dds: its output %s is already a preview of a.png" % clash
        else:
            wanted = "a.png: its preview %s is already the output of a.level0.dds" % clash
        check(wanted in err, "no %r in:\n%s" % (wanted, err))
        check("Converted 1 of 2 files (1 failed)" in stdout, stdout)
        # What is there is the first job's: level 0 of a 64 x 64 picture or the 565 texture decoded.
        check(os.path.exists(clash), "no " + clash)


def run_measured(args, folder):
    """Runs the converter; returns (exit code, standard error, its peak resident memory in MB)."""
    with tempfile.TemporaryFile() as err:
        proc = subprocess.Popen([TOOL] + args, cwd=folder, stdout=subprocess.DEVNULL, stderr=err)
        _, status, usage = os.wait4(proc.pid, 0)
        proc.returncode = os.waitstatus_to_exitcode(status)
        err.seek(0)
        return proc.returncode, err.read().decode("latin-1"), usage.ru_maxrss / 1024.0


def png_file(path, width, height):
    """A black-and-white PNG, all black: 8 KiB for 8192 x 8192."""
    import struct
    import zlib

    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)
    compressor = zlib.compressobj(9)
    row = b"\0" * (1 + (width + 7) // 8)
    body = b"".join(compressor.compress(row) for _ in range(height)) + compressor.flush()
    with open(path, "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 1, 0, 0, 0, 0)) +
                chunk(b"IDAT", body) + chunk(b"IEND", b""))


def case_large_picture():
    """A picture larger than any texture is refused from its header, before it is decoded: a small file can
    say 8192 x 8192, which decoded would take over 400 MB."""
    folder = fresh("large_picture")
    png_file(os.path.join(folder, "big.png"), 8192, 8192)
    size = os.path.getsize(os.path.join(folder, "big.png"))
    check(size < 10000, "the picture is %d bytes" % size)
    code, err, megabytes = run_measured(["-o", "out", "big.png"], folder)
    check(code == 1 and "big.png: 8192 x 8192 is larger than the toolkit's textures" in err, err)
    check(megabytes < 150, "%.0f MB used before the picture was refused" % megabytes)
    no_leftovers(os.path.join(folder, "out"), [])


def case_long_names():
    """Base names as long as the folder takes, with the temporary file's name beside them."""
    folder = fresh("long_names")
    for length in (244, 251):
        name = "n" * length
        shutil.copy(picture("BMP_LOGO"), os.path.join(folder, name + ".bmp"))
        code, _, err = run(["-f", "565", "-o", "out", name + ".bmp"], folder=folder)
        check(code == 0, "%d: %s" % (length, err))
        code, _, err = run(["-o", "back", os.path.join("out", name + ".dds")], folder=folder)
        check(code == 0, "%d: %s" % (length, err))
    no_leftovers(os.path.join(folder, "out"), ["n" * 244 + ".dds", "n" * 251 + ".dds"])
    no_leftovers(os.path.join(folder, "back"), ["n" * 244 + ".png", "n" * 251 + ".png"])


def case_interrupted():
    """SIGINT to the whole batch (Ctrl-C) and SIGTERM to the converter alone, while files are being written:
    the converter and its workers end by the signal and no temporary file is left."""
    import signal
    import time
    folder = fresh("interrupted")
    inputs = [picture(name) for name in ("BMP_TIRE", "BMP_GROUND", "BMP_REFLECT", "BMP_LOGO", "BMP_ENVMAP")]
    for sig, group in ((signal.SIGINT, True), (signal.SIGTERM, False)):
        out = os.path.join(folder, "out_%d" % sig)
        os.makedirs(out)
        proc = subprocess.Popen([TOOL, "-f", "8888", "-m", "box2", "--preview", "--resize", "1024", "1024",
                                 "-j", "2", "-o", out] + inputs, cwd=folder, stdout=subprocess.DEVNULL,
                                stderr=subprocess.DEVNULL, start_new_session=True)
        # Wait until a file is being written (a temporary name in the folder), then interrupt.
        seen = False
        while proc.poll() is None and not seen:
            seen = any(name.endswith(".tmp") for name in os.listdir(out))
        check(seen, "the batch ended before a file was seen being written")
        if group:
            os.killpg(proc.pid, sig)
        else:
            proc.send_signal(sig)
        proc.wait(timeout=120)
        check(proc.returncode == -sig, "exit %d after signal %d" % (proc.returncode, sig))
        # The workers end with the converter: wait until none of the session is left.
        deadline = time.monotonic() + 120
        while True:
            try:
                os.killpg(proc.pid, 0)
            except ProcessLookupError:
                break
            check(time.monotonic() < deadline, "a worker outlived the converter")
            time.sleep(0.01)
        no_temporary_files(out)


def decoded(path):
    image = Image.open(path)
    image.load()
    return image.convert("RGBA")


def psnr(a, b):
    total = 0
    pixels = 0
    for p, q in zip(a.getdata(), b.getdata()):
        total += sum((x - y) ** 2 for x, y in zip(p[:3], q[:3]))
        pixels += 1
    if total == 0:
        return 99.0
    import math
    return 10 * math.log10(255 * 255 * 3 * pixels / total)


def case_round_trip():
    """Every format into DDS and back to PNG through our reader: the picture comes back as closely as
    the format allows, and --preview writes the same picture for level 0."""
    if Image is None:
        print("note: Pillow is not installed; the round trip is not examined")
        return
    folder = fresh("round_trip")
    # The picture at 64 x 64 (a PNG the converter makes), so the round trips stay quick.
    source = make_png(folder, "BMP_REFLECT.png", 64, 64, "BMP_REFLECT")
    original = decoded(source)
    grey = original.convert("L").convert("RGBA")
    floors = {"565": 38, "555": 36, "1555": 36, "4444": 28, "332": 20, "8888": 99, "X888": 99, "P8": 30,
              "P4": 18, "L8": 40, "A8L8": 40, "A4L4": 26, "YUY2": 26, "UYVY": 26, "DXT1": 34, "DXT2": 34,
              "DXT3": 34, "DXT4": 34, "DXT5": 34}
    for fmt in list(floors) + ["DUDV88", "L6V5U5", "X8L8V8U8"]:
        out = os.path.join(folder, fmt)
        code, _, err = run(["-f", fmt, "-m", "box2", "--preview", "-o", out, source])
        check(code == 0, fmt + ": " + err)
        code, stdout, err = run(["-o", os.path.join(out, "back"), os.path.join(out, "BMP_REFLECT.dds")])
        check(code == 0 and "7 levels" in stdout, fmt + ": " + err + stdout)
        back = decoded(os.path.join(out, "back", "BMP_REFLECT.png"))
        check(back.size == original.size, fmt + ": size %s" % (back.size,))
        check(list(back.getdata()) == list(decoded(os.path.join(out, "BMP_REFLECT.level0.png")).getdata()),
              fmt + ": the preview of level 0 differs from the decoded file")
        # An opaque picture stays opaque in every format with alpha.
        check(all(p[3] == 255 for p in back.getdata()), fmt + ": transparent texels from an opaque picture")
        if fmt in floors:
            reference = grey if fmt in ("L8", "A8L8", "A4L4") else original
            value = psnr(back, reference)
            check(value >= floors[fmt], "%s comes back at %.1f dB, below %d" % (fmt, value, floors[fmt]))
        else:
            # A height map's bumps: flat regions give du = dv = 0, shown as 128.
            flat = sum(1 for p in back.getdata() if p[0] == 128 and p[1] == 128)
            check(flat > 0, fmt + ": no flat texel")
        check(len([n for n in os.listdir(out) if n.startswith("BMP_REFLECT.level")]) == 7, fmt + ": previews")


# Which of our formats each reader opens correctly (Pillow 9 reads 32-bit RGB without alpha as 24-bit,
# and 16-bit RGB not at all; ImageMagick 6 reads no luminance with alpha).
READERS = {
    "Pillow": ["DXT1", "DXT3", "DXT5", "8888", "L8", "A8L8"],
    "ImageMagick": ["DXT1", "DXT3", "DXT5", "8888", "X888", "565", "1555", "4444", "L8"],
}
NEEDED = ["DXT1", "DXT3", "DXT5", "8888", "X888", "565"]


def read_with(reader, path):
    if reader == "Pillow":
        return decoded(path)
    if reader == "OpenImageIO":
        png = path + ".oiio.png"
        proc = subprocess.run(["oiiotool", path, "-o", png], stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                              timeout=120)
        check(proc.returncode == 0, "OpenImageIO could not read %s: %s" % (path, proc.stderr.decode()))
        return decoded(png)
    proc = subprocess.run(["convert", path, "png:-"], stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=120)
    check(proc.returncode == 0, "ImageMagick could not read %s: %s" % (path, proc.stderr.decode()))
    return Image.open(io.BytesIO(proc.stdout)).convert("RGBA")


def case_other_readers():
    if Image is None:
        print("note: Pillow is not installed; no other reader is tried")
        return
    present = ["Pillow"] + (["ImageMagick"] if shutil.which("convert") else [])
    if "ImageMagick" not in present:
        print("note: ImageMagick is not installed; only Pillow's reader is tried")
    folder = fresh("other_readers")
    alpha_png = make_png(folder, "alpha_source.png", 64, 64, "BMP_LOGO")
    logo = make_png(folder, "BMP_LOGO.png", 64, 64, "BMP_LOGO")
    checked = set()
    for fmt in sorted(set(READERS["Pillow"]) | set(READERS["ImageMagick"])):
        out = os.path.join(folder, fmt)
        # A picture with a key colour where the format has alpha, so alpha is compared too.
        extra = ["--alpha", "#000000"] if fmt in ("DXT1", "DXT3", "DXT5", "8888", "1555", "4444", "A8L8") else []
        code, _, err = run(["-f", fmt, "-j", "1", "-o", out] + extra + [logo, alpha_png])
        check(code == 0, fmt + ": " + err)
        for name in ("BMP_LOGO", "alpha_source"):
            dds = os.path.join(out, name + ".dds")
            code, _, err = run(["-o", os.path.join(out, "ours"), dds])
            check(code == 0, err)
            ours = decoded(os.path.join(out, "ours", name + ".png"))
            # Our decoding scales channels of fewer than 8 bits with rounding, ImageMagick truncates.
            tolerance = 1 if fmt in ("565", "1555", "4444") else 0
            for reader in present:
                if fmt not in READERS[reader]:
                    continue
                theirs = read_with(reader, dds)
                check(theirs.size == ours.size, "%s, %s: size %s" % (fmt, reader, theirs.size))
                worst = max(max(abs(x - y) for x, y in zip(p, q)) for p, q in zip(theirs.getdata(), ours.getdata()))
                check(worst <= tolerance, "%s read by %s differs from our decoding by up to %d" % (fmt, reader, worst))
                checked.add(fmt)
    missing = [f for f in NEEDED if f not in checked]
    check(not missing or "ImageMagick" not in present, "formats no reader checked: %s" % missing)
    # BC4 and BC5 under the FourCCs ATI1 and ATI2 and with the DX10 header, by the readers that know them
    # (Pillow 9 reads BC4 only as ATI1; OpenImageIO 2.4 reads BC4 both ways and BC5 as something else).
    channel_readers = {"Pillow": [("BC4", False), ("BC5", False), ("BC5", True)],
                       "OpenImageIO": [("BC4", False), ("BC4", True)]}
    if not shutil.which("oiiotool"):
        print("note: OpenImageIO's oiiotool is not installed; BC4 is read by Pillow alone")
        del channel_readers["OpenImageIO"]
    for reader, cases in channel_readers.items():
        for fmt, dx10 in cases:
            out = os.path.join(folder, "%s_%s%s" % (reader, fmt, "_dx10" if dx10 else ""))
            code, _, err = run(["-f", fmt, "-m", "box2", "-o", out] + (["--dx10"] if dx10 else []) + [logo])
            check(code == 0, fmt + ": " + err)
            dds = os.path.join(out, "BMP_LOGO.dds")
            code, _, err = run(["-o", os.path.join(out, "ours"), dds])
            check(code == 0, err)
            ours = decoded(os.path.join(out, "ours", "BMP_LOGO.png"))
            theirs = read_with(reader, dds)
            check(theirs.size == ours.size, "%s, %s: size %s" % (fmt, reader, theirs.size))
            # OpenImageIO rounds the interpolated values, we (and Pillow) truncate them, as DXT5's alpha is.
            tolerance = 1 if reader == "OpenImageIO" else 0
            worst = max(max(abs(x - y) for x, y in zip(p, q)) for p, q in zip(theirs.getdata(), ours.getdata()))
            check(worst <= tolerance, "%s%s read by %s differs from our decoding by up to %d" %
                  (fmt, " (DX10)" if dx10 else "", reader, worst))

    if "ImageMagick" in present:
        # The other way round: DDS files ImageMagick writes, read by our reader, decoded as it decodes them.
        for compression in ("dxt1", "dxt5", "none"):
            dds = os.path.join(folder, "by_imagemagick_%s.dds" % compression)
            proc = subprocess.run(["convert", alpha_png, "-define", "dds:compression=" + compression,
                                   "-define", "dds:mipmaps=0", dds], stderr=subprocess.PIPE, timeout=120)
            check(proc.returncode == 0, proc.stderr.decode())
            out = os.path.join(folder, "from_imagemagick")
            code, stdout, err = run(["-o", out, dds])
            check(code == 0, compression + ": " + err)
            ours = decoded(os.path.join(out, os.path.basename(dds)[:-4] + ".png"))
            theirs = read_with("ImageMagick", dds)
            worst = max(max(abs(x - y) for x, y in zip(p, q)) for p, q in zip(theirs.getdata(), ours.getdata()))
            check(worst == 0, "ImageMagick's %s file decodes differently here, by up to %d" % (compression, worst))


def main():
    global TOOL, RESOURCES, WORK
    parser = argparse.ArgumentParser()
    parser.add_argument("--tool", required=True)
    parser.add_argument("--resources", required=True)
    parser.add_argument("--work", required=True)
    parser.add_argument("--case", required=True)
    args = parser.parse_args()
    TOOL, RESOURCES, WORK = os.path.abspath(args.tool), os.path.abspath(args.resources), os.path.abspath(args.work)
    os.makedirs(WORK, exist_ok=True)
    try:
        globals()["case_" + args.case]()
    except Failure as failure:
        print("FAILED: %s: %s" % (args.case, failure))
        return 1
    print("passed: " + args.case)
    return 0


if __name__ == "__main__":
    sys.exit(main())
