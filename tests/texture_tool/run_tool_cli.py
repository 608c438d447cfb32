#!/usr/bin/env python3
"""End-to-end cases of torlith-texture as a user meets it: bad inputs in a batch, folders it cannot
write, the progress line on a terminal, --info, the round trip of every format through DDS and back to
PNG, and our DDS files opened by other programs' readers (Pillow, ImageMagick).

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
        os.execv(TOOL, [TOOL] + args)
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
