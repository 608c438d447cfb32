#!/usr/bin/env python3
"""The program in a real window on a private virtual X server (Xvfb, driven with xdotool), one case a run:

  keys_and_close      the window appears with its caption and the frame rate in its title, Tab writes the
                      frame-rate line, the window shows pixel for pixel what the program's own capture of its
                      client area holds, and Alt+F4 ends the program with code 0
  fallback            a display that cannot be reached: one line on standard error, then the headless run
  dialog              questions are dialogs over the window, answered with Escape, a click and Return (the last
                      ends the program through its error path)
  refusal             a start-up refusal before the main window is a dialog with the keyboard; Return ends it
  menus               F2 pages the information window; the menu bar takes the program to full screen and back
                      with the mouse and with the keyboard
  full_screen         Alt+Enter and back ten times: the picture covers the display exactly as the program's own
                      capture holds it (scaled, no row lost), and the window comes back to its place and size
  resize              dragging the border is limited to the smallest client area
  manager             minimised, the program stops rendering until restored; the close button ends it

With --wm openbox a real, reparenting window manager runs on the case's X server (started by the case, with its
own home folder there), so the window has a frame and full screen is the window manager's.

Every wait is for a condition (a window found, a size reached, a line logged, a picture shown) with a
generous deadline, never a fixed sleep, so a loaded machine makes a case slower, not failed.

Usage: run_window.py --exe PATH --work DIR --case NAME [--sdl sdl|nosdl] [--manager PATH] [--wm none|openbox]
Exit code 77: skipped (no SDL2 in the build, or no Xvfb, xdotool, xwininfo, or openbox and xprop for --wm).
"""
import argparse
import os
import re
import select
import shutil
import subprocess
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
sys.path.insert(0, os.path.join(HERE, "..", "common"))
import bmp  # noqa: E402
from compare_shot import read_xwd  # noqa: E402

DEADLINE = 120.0  # seconds any one condition may take
BAR = 19  # rows of the menu bar above the client area
WINDOW = "640x499"  # the 640 x 480 client area under the bar
SCREEN = (1280, 1024)  # the virtual display


class Skip(Exception):
    pass


class Failure(Exception):
    pass


def wait_until(condition, what, app=None, deadline=DEADLINE, every=0.05):
    """Polls `condition` until it gives a true value, which is returned."""
    end = time.monotonic() + deadline
    while True:
        value = condition()
        if value:
            return value
        if app is not None and app.ended():
            # What it wrote just before it ended may be the very thing waited for.
            value = condition()
            if value:
                return value
            raise Failure("the program ended (code %s) while waiting for %s" % (app.proc.returncode, what))
        if time.monotonic() > end:
            raise Failure("no %s within %d s" % (what, deadline))
        time.sleep(every)


def repeat_until(action, condition, what, app=None, every=3.0, deadline=DEADLINE):
    """Does `action` until `condition` holds, waiting `every` seconds for it after each time."""
    end = time.monotonic() + deadline
    while True:
        action()
        try:
            return wait_until(condition, what, app, deadline=every)
        except Failure:
            if time.monotonic() > end or (app is not None and app.ended()):
                raise


class Session:
    """A private X server and the programs run on it."""

    def __init__(self, work, wm="none"):
        self.work = work
        self.xvfb = None
        self.wm = wm if wm != "none" else None
        self.wm_proc = None
        self.screen_file = None
        self.apps = []
        self.env = {k: v for k, v in os.environ.items()
                    if not k.startswith("TORLITH_") and k not in ("DISPLAY", "WAYLAND_DISPLAY")}

    def start_x(self):
        for tool in ("Xvfb", "xdotool", "xwininfo") + ((self.wm, "xprop") if self.wm else ()):
            if not shutil.which(tool):
                raise Skip("no " + tool)
        # Two servers started side by side can race for a display number, and one may then report a display
        # that takes no client; such a server is replaced by a new one before any program is started.
        for attempt in range(3):
            n = self.launch_xvfb(os.path.join(self.work, "fb%d" % attempt))
            self.env["DISPLAY"] = ":" + n
            try:
                wait_until(lambda: self.owns_display(n), "display :%s listening in our server" % n, deadline=30)
                wait_until(lambda: self.xdo("getdisplaygeometry"), "client taken by display :" + n, deadline=30)
                break
            except Failure:
                self.stop_xvfb()
        else:
            raise Failure("no X server took a client in three starts")
        if self.wm:
            self.start_wm()

    def start_wm(self):
        """Starts the window manager on this server, its settings and caches in the case's own folder, and waits
        until it has announced itself on the root window and finished starting."""
        home = os.path.join(self.work, "wm-home")
        os.makedirs(home)
        env = dict(self.env, HOME=home, XDG_CONFIG_HOME=os.path.join(home, "config"),
                   XDG_CACHE_HOME=os.path.join(home, "cache"), XDG_DATA_HOME=os.path.join(home, "data"))
        self.wm_proc = subprocess.Popen([self.wm, "--sm-disable"], env=env, stdout=open(home + ".log", "w"),
                                        stderr=subprocess.STDOUT)

        def announced():
            if self.wm_proc.poll() is not None:
                raise Failure("%s ended (code %s) at start" % (self.wm, self.wm_proc.returncode))
            root = self.xprop("-root", "_NET_SUPPORTING_WM_CHECK", "_NET_CLIENT_LIST")
            check = re.search(r"_NET_SUPPORTING_WM_CHECK\(WINDOW\): window id # (0x[0-9a-f]+)", root)
            # The check window names itself too; the client list comes once the manager has taken the windows
            # already there and manages (and focuses) new ones: a window mapped before may never get the focus.
            return (check and "_NET_CLIENT_LIST(WINDOW)" in root
                    and check.group(1) in self.xprop("-id", check.group(1), "_NET_SUPPORTING_WM_CHECK"))

        wait_until(announced, "%s managing display %s" % (self.wm, self.env["DISPLAY"]))

    def launch_xvfb(self, fb):
        """Starts Xvfb and returns its display number once its socket is there."""
        os.makedirs(fb)
        # Xvfb picks a free display itself and writes its number to -displayfd: cases side by side never share
        # a server. Without -noreset the server resets whenever its last client leaves (each xdotool call), and
        # a program connecting during that reset is refused.
        read_end, write_end = os.pipe()
        self.xvfb = subprocess.Popen(
            ["Xvfb", "-displayfd", str(write_end), "-screen", "0", "1280x1024x24", "-nolisten", "tcp", "-noreset",
             "-fbdir", fb],
            pass_fds=(write_end,), stdout=open(fb + ".log", "w"), stderr=subprocess.STDOUT)
        os.close(write_end)
        number = b""
        end = time.monotonic() + DEADLINE
        while not number.endswith(b"\n") and time.monotonic() < end and self.xvfb.poll() is None:
            ready, _, _ = select.select([read_end], [], [], 1.0)
            if ready:
                chunk = os.read(read_end, 16)
                if not chunk:
                    break
                number += chunk
        os.close(read_end)
        if not number.strip().isdigit():
            raise Skip("Xvfb could not start")
        n = number.strip().decode()
        wait_until(lambda: os.path.exists("/tmp/.X11-unix/X" + n), "socket of display :" + n)
        self.screen_file = os.path.join(fb, "Xvfb_screen0")
        return n

    def owns_display(self, n):
        """Whether every socket listening for display :n (the file and the abstract one) is our server's: a
        client must never reach another case's server that answers on the same number."""
        if self.xvfb.poll() is not None:
            raise Failure("Xvfb ended (code %s) at start" % self.xvfb.returncode)
        names = ("/tmp/.X11-unix/X" + n, "@/tmp/.X11-unix/X" + n)
        with open("/proc/net/unix") as f:
            listening = {fields[6] for fields in (line.split() for line in f.readlines()[1:])
                         if len(fields) >= 8 and fields[7] in names and fields[5] == "01"}
        ours = set()
        fds = "/proc/%d/fd" % self.xvfb.pid
        for fd in os.listdir(fds):
            try:
                link = os.readlink(os.path.join(fds, fd))
            except OSError:
                continue
            if link.startswith("socket:["):
                ours.add(link[8:-1])
        return bool(listening) and listening <= ours

    def stop_xvfb(self):
        if self.xvfb is not None and self.xvfb.poll() is None:
            self.xvfb.terminate()
            self.xvfb.wait(60)

    def close(self):
        for app in self.apps:
            app.kill()
        if self.wm_proc is not None and self.wm_proc.poll() is None:
            self.wm_proc.terminate()
            self.wm_proc.wait(60)
        self.stop_xvfb()

    # --- xdotool ---------------------------------------------------------------------------------------
    def xdo(self, *args):
        out = subprocess.run(["xdotool"] + [str(a) for a in args], env=self.env, stdout=subprocess.PIPE,
                             stderr=subprocess.PIPE, timeout=60)
        return out.stdout.decode().strip() if out.returncode == 0 else None

    def windows_named(self, pattern):
        found = self.xdo("search", "--name", pattern)
        return found.split() if found else []

    def name(self, window):
        return self.xdo("getwindowname", window) or ""

    def geometry(self, window):
        """(x, y, width, height) of a window on the screen, or None. (xwininfo, since xdotool counts a window
        manager's frame twice in the position.)"""
        out = subprocess.run(["xwininfo", "-id", str(window)], env=self.env, stdout=subprocess.PIPE,
                             stderr=subprocess.PIPE, timeout=60)
        info = dict(re.findall(r"^\s*(Absolute upper-left X|Absolute upper-left Y|Width|Height):\s*(-?\d+)$",
                               out.stdout.decode(), re.M))
        if out.returncode != 0 or len(info) != 4:
            return None
        return (int(info["Absolute upper-left X"]), int(info["Absolute upper-left Y"]), int(info["Width"]),
                int(info["Height"]))

    def size_is(self, window, size):
        g = self.geometry(window)
        return g is not None and "%dx%d" % (g[2], g[3]) == size

    def wait_size(self, window, size, what, app):
        try:
            wait_until(lambda: self.size_is(window, size), "%s (%s)" % (what, size), app)
        except Failure as failure:
            raise Failure("%s; the window is %s, named %r" % (failure, self.geometry(window), self.name(window)))

    def wait_geometry(self, window, geometry, what, app):
        """Waits until the window is at (x, y, width, height)."""
        try:
            wait_until(lambda: self.geometry(window) == geometry, "%s at %s" % (what, geometry), app)
        except Failure as failure:
            raise Failure("%s; the window is at %s" % (failure, self.geometry(window)))

    def focus(self, window):
        if self.xdo("windowfocus", "--sync", window) is None:
            self.xdo("windowfocus", window)

    # --- The window manager's view of a window (xprop) -------------------------------------------------
    def xprop(self, *args):
        out = subprocess.run(["xprop"] + [str(a) for a in args], env=self.env, stdout=subprocess.PIPE,
                             stderr=subprocess.PIPE, timeout=60)
        return out.stdout.decode() if out.returncode == 0 else ""

    def wait_managed(self, window, app):
        """With a window manager: waits until it has taken the window (it sets WM_STATE on the windows it
        manages, and _NET_FRAME_EXTENTS once it has framed it)."""
        if not self.wm:
            return

        def managed():
            props = self.xprop("-id", window, "WM_STATE", "_NET_FRAME_EXTENTS")
            return "window state: Normal" in props and re.search(r"_NET_FRAME_EXTENTS\(CARDINAL\) = \d", props)

        wait_until(managed, "window taken by " + self.wm, app)

    def full_screen_state(self, window):
        """Whether the window manager holds the window full screen (always False without one)."""
        return "_NET_WM_STATE_FULLSCREEN" in self.xprop("-id", window, "_NET_WM_STATE")

    # --- The screen as the X server holds it -----------------------------------------------------------
    def screen(self):
        return read_xwd(self.screen_file)

    def pixel(self, x, y):
        _, _, p = self.screen()
        return "%02x%02x%02x" % p(x, y)

    def blue_share(self, x0, y0, x1, y1):
        """Percent of the rectangle in the information window's blue."""
        _, _, p = self.screen()
        blue = sum(1 for y in range(y0, y1) for x in range(x0, x1)
                   if (lambda c: c[2] > 120 and c[0] < 80 and c[1] < 80)(p(x, y)))
        return int(100 * blue / ((x1 - x0) * (y1 - y0)))

    # --- The program -------------------------------------------------------------------------------------
    def start(self, exe, args=(), script=None, env=None):
        self.apps.append(App(self, exe, list(args), script, env or {}))
        return self.apps[-1]


class App:
    def __init__(self, session, exe, args, script, env):
        self.session = session
        env = dict(session.env, TORLITH_PRESENTER="window", **env)
        if script is not None:
            path = os.path.join(session.work, "script-%d.txt" % id(self))
            with open(path, "w") as f:
                f.write(script)
            env["TORLITH_INPUT"] = path
        self.err_path = os.path.join(session.work, "err-%d.log" % id(self))
        self.proc = subprocess.Popen([exe] + args, cwd=session.work, env=env, stdout=subprocess.DEVNULL,
                                     stderr=open(self.err_path, "w"))
        self.window = None

    def log(self):
        with open(self.err_path, encoding="latin-1") as f:
            return f.read()

    def ended(self):
        return self.proc.poll() is not None

    def setups(self):
        return self.log().count("** Torlith Initialising D3D **")

    def find_window(self):
        """The main window, once it shows frames (its title carries the frame rate) at its first size with the
        menu bar. (The window made first may be replaced by another as the renderer starts: only the one that
        shows frames counts.)"""
        s = self.session

        def rendering():
            for window in s.windows_named("^D3DMarivo - [0-9]+ fps$"):
                if s.size_is(window, WINDOW):
                    return window
            return None

        try:
            self.window = wait_until(rendering, "window D3DMarivo showing frames at %s" % WINDOW, self)
        except Failure as failure:
            seen = ["%s %r %s" % (w, s.name(w), s.geometry(w)) for w in s.windows_named("^D3DMarivo")]
            raise Failure("%s; windows named D3DMarivo: %s" % (failure, seen or "none"))
        if "running headless" in self.log():
            raise Failure("the window presenter fell back to headless")
        s.wait_managed(self.window, self)
        s.focus(self.window)
        return self.window

    def wait_end(self, what, code=0):
        wait_until(self.ended, "end of the program after " + what)
        log = self.log()
        if self.proc.returncode != code:
            raise Failure("exit code %d after %s, expected %d\n%s" % (self.proc.returncode, what, code, log))
        if "Torlith : End of program" not in log:
            raise Failure("no \"Torlith : End of program\" after " + what)

    def close_with_alt_f4(self):
        self.session.focus(self.window)
        self.session.xdo("key", "alt+F4")
        self.wait_end("Alt+F4")

    def kill(self):
        if self.proc.poll() is None:
            self.proc.kill()
            self.proc.wait()


# --------------------------------------------------------------------------------------------------------
# The cases
# --------------------------------------------------------------------------------------------------------
def case_keys_and_close(s, exe, _):
    # Later on, the program loses the focus (it holds and paints its paused picture) and captures its client
    # area as the screen shows it.
    own = os.path.join(s.work, "own.bmp")
    app = s.start(exe, ["-AUTOKILL_TIME=100000"], script="300 deactivate\n360 screenshot %s\n" % own)
    window = app.find_window()  # found by the frame rate in its title
    print("window %s: %r, %s" % (window, s.name(window), s.geometry(window)))
    # Tab writes the mode and frame-rate line.
    repeat_until(lambda: s.xdo("key", "--window", window, "Tab"),
                 lambda: re.search(r"^\d+x\d+x\d+  [Z ]  (SB|DB|TB|)   -?\d+ fps$", app.log(), re.M),
                 "frame-rate line after Tab", app)
    size = 54 + 640 * 3 * 480
    wait_until(lambda: os.path.exists(own) and os.path.getsize(own) == size, "capture of the client area", app)
    x, y, _, _ = s.geometry(window)
    picture = bmp.read(own)
    w, h, mine = picture.width, picture.height, picture.pixel

    def differing():
        sw, sh, screen = s.screen()
        return sum(1 for j in range(0, h, 2) for i in range(0, w, 2)
                   if max(abs(a - b) for a, b in zip(screen(x + i, y + BAR + j), mine(i, j))) > 8)

    wait_until(lambda: differing() <= 0.01 * (w // 2) * (h // 2), "window showing the client area", app,
               every=0.5)
    app.close_with_alt_f4()


def case_fallback(s, exe, _):
    env = dict(s.env, DISPLAY=":9999", TORLITH_PRESENTER="window")
    out = subprocess.run([exe, "-AUTOKILL_TIME=30"], cwd=s.work, env=env, stdout=subprocess.DEVNULL,
                         stderr=subprocess.PIPE, timeout=600)
    log = out.stderr.decode("latin-1")
    if out.returncode != 0:
        raise Failure("exit code %d\n%s" % (out.returncode, log))
    if log.count("running headless") != 1:
        raise Failure("not one line about running headless\n" + log)
    if "Torlith : End of program" not in log:
        raise Failure("no \"Torlith : End of program\"\n" + log)


def case_dialog(s, exe, _):
    # A desktop switched to 256 colours makes the program ask whether to end; the question is a dialog over the
    # window. Escape answers Cancel and the program goes on; the desktop comes back and drops again, and a click on
    # Cancel answers the second question; Return answers the third OK, which ends the program through its error
    # path.
    script = "".join("%d desktop 1024 768 %d\n" % (100 + 30 * i, 8 if i % 2 == 0 else 32) for i in range(5))
    app = s.start(exe, ["-AUTOKILL_TIME=100000"], script=script)
    app.find_window()
    for number, (how, answer) in enumerate((("Escape", "Cancel"), ("a click on Cancel", "Cancel"), ("Return", "OK"))):
        box = wait_dialog(s, app, "D3DMarivo", number)
        x, y, w, h = s.geometry(box)
        main = s.geometry(app.window)
        centre = (main[0] + main[2] // 2, main[1] + main[3] // 2)
        if abs(x + w // 2 - centre[0]) > 2 or abs(y + h // 2 - centre[1]) > 2:
            raise Failure("the dialog at %s is not centred over the window at %s" % ((x, y, w, h), main))
        if how == "Escape":
            s.xdo("key", "Escape")
        elif how == "Return":
            s.xdo("key", "Return")
        else:
            # Two 75 x 23 buttons 6 apart, centred, 12 pixels above the dialog's 3-pixel frame: Cancel's middle.
            s.xdo("mousemove", "--window", box, w // 2 + 3 + 37, h - 3 - 12 - 11, "click", 1)
        wait_until(lambda: len(re.findall(r"^\[D3DMarivo\] -> ", app.log(), re.M)) > number,
                   "the answer to question %d after %s" % (number + 1, how), app)
        answers = re.findall(r"^\[D3DMarivo\] -> (.*)$", app.log(), re.M)
        if answers[number] != answer:
            raise Failure("%s answered %s, not %s" % (how, answers[number], answer))
    app.wait_end("Return in the dialog", code=1)


def case_refusal(s, exe, _):
    # A refusal at start-up (an 8-bit desktop) before any main window: the box is a dialog of its own that has the
    # keyboard, and Return dismisses it; the program ends with code 1.
    machine = os.path.join(HERE, "..", "machines", "desktop8.machine")
    app = s.start(exe, [], env={"TORLITH_MACHINE": machine})
    box = wait_dialog(s, app, "Torlith", 0)
    if s.windows_named("^D3DMarivo"):
        raise Failure("a main window came with the start-up refusal")
    s.xdo("key", "Return")
    app.wait_end("Return in the start-up dialog", code=1)
    if not re.search(r"^\[Torlith\] -> OK$", app.log(), re.M):
        raise Failure("the dialog's answer was not OK")
    print("dialog %s answered by Return" % box)


def wait_dialog(s, app, caption, answered):
    """The program's next dialog (named `caption`, not the main window) once it is shown with the keyboard and
    `answered` questions are answered so far."""
    def dialog():
        focus = s.xdo("getwindowfocus")
        return focus if focus in s.windows_named("^%s$" % caption) and focus != app.window else None

    box = wait_until(dialog, "dialog %d named %s with the keyboard" % (answered + 1, caption), app)
    log = app.log()
    if "No dialog" in log:
        raise Failure("the box was not shown as a dialog")
    if len(re.findall(r"^\[%s\] -> " % caption, log, re.M)) != answered:
        raise Failure("the question was answered before the dialog was")
    return box


def case_menus(s, exe, _):
    app = s.start(exe, ["-AUTOKILL_TIME=100000"])
    window = app.find_window()
    x, y, _, _ = s.geometry(window)
    # The first page's window is shown (its title bar in blue); F2 twice pages to the second, whose text line
    # covers the rectangle 240-350 x 40-58 of the client area, where the first page shows the ground.
    wait_until(lambda: s.blue_share(x + 10, y + BAR + 6, x + 200, y + BAR + 20) > 50, "first information page", app)
    area = (x + 240, y + BAR + 40, x + 350, y + BAR + 58)
    before = s.blue_share(*area)
    s.xdo("key", "--window", window, "F2", "F2")
    after = wait_until(lambda: (lambda share: share > 50 and share)(s.blue_share(*area)), "second information page",
                       app)
    print("information window's blue in the rectangle: %d %% before F2 F2, %d %% after" % (before, after))
    if before >= 20:
        raise Failure("the rectangle was already blue before F2 F2 (%d %%)" % before)

    # Bar items are their text in the UI font and 6 pixels each side: Modes spans x 151-200 of the bar; its popup
    # starts at the bar's foot with a 3-pixel frame, Full Screen its first 17-pixel row, then a separator of 9
    # rows, face grey but for its two middle ones.
    popup = (x + 199, y + BAR + 3 + 17 + 1)
    if s.pixel(*popup) == "c0c0c0":
        raise Failure("the picture already has the menu's grey")
    s.xdo("mousemove", "--window", window, 177, 9, "click", 1)
    wait_until(lambda: s.pixel(*popup) == "c0c0c0", "Modes popup after a click", app)
    s.xdo("mousemove", "--window", window, 190, 30, "click", 1)
    s.wait_size(window, "1280x1024", "full screen covering the display after picking Full Screen", app)
    wait_until(lambda: "Full screen 640x480 shown scaled on the 1280x1024 display" in app.log(),
               "line saying 640x480 is shown scaled", app)

    # Full screen: the 640 x 480 picture is scaled by 2 and centred (32 rows above it).
    def full_screen_shown():
        return s.blue_share(2 * 10, 32 + 2 * 6, 2 * 200, 32 + 2 * 20) > 50

    wait_until(full_screen_shown, "picture in full screen", app)
    s.xdo("mousemove", 354, 50, "click", 1)  # the bar's place, on Modes
    wait_until(lambda: s.pixel(2 * 199, 32 + 2 * (BAR + 3 + 17 + 1)) == "c0c0c0",
               "Modes popup after a click at the bar's place", app)
    s.xdo("mousemove", 380, 92, "click", 1)
    s.wait_size(window, WINDOW, "the window again after picking Full Screen in full screen", app)

    # The keyboard: Alt+M opens Modes on Full Screen, Return picks it; Alt+Enter comes back.
    wait_until(lambda: s.blue_share(x + 10, y + BAR + 6, x + 200, y + BAR + 20) > 50, "picture in the window", app)
    s.focus(window)
    s.xdo("key", "alt+m")
    wait_until(lambda: s.pixel(*popup) == "c0c0c0", "Modes popup after Alt+M", app)
    s.xdo("key", "Return")
    s.wait_size(window, "1280x1024", "full screen after Alt+M, Return", app)
    wait_until(full_screen_shown, "picture in full screen", app)
    s.xdo("key", "alt+Return")
    s.wait_size(window, WINDOW, "the window after Alt+Enter", app)
    wait_until(lambda: app.setups() >= 5, "a set-up for each of the four changes", app)
    app.close_with_alt_f4()


def case_full_screen(s, exe, _):
    # The wheel is driven by hand (Space) and stands, so the picture holds still for the comparisons below.
    app = s.start(exe, ["-AUTOKILL_TIME=100000"])
    window = app.find_window()
    s.xdo("key", "--window", window, "space")
    placed = s.geometry(window)
    print("window %s at %s%s" % (window, placed, " under " + s.wm if s.wm else ""))
    for trip in range(10):
        setups = app.setups()
        s.focus(window)
        s.xdo("key", "alt+Return")
        wait_full_screen(s, app, window, "after Alt+Enter %d" % (trip + 1))
        wait_until(lambda: app.setups() > setups, "a set-up in full screen", app)
        if trip == 0:
            compare_full_screen_with_capture(s, app)
            # The menu bar comes over the picture's top with F10 and with Alt alone, and goes with them again.
            bar = (SCREEN[0] // 2 + 200, 32 + 2 * (BAR // 2))  # right of the bar's items, in the scaled picture
            for key in ("F10", "alt"):
                s.xdo("key", key)
                wait_until(lambda: s.pixel(*bar) == "c0c0c0", "the menu bar in full screen after " + key, app)
                s.xdo("key", key)
                wait_until(lambda: s.pixel(*bar) != "c0c0c0", "the menu bar gone after a second " + key, app)
        setups = app.setups()
        s.xdo("key", "alt+Return")
        s.wait_geometry(window, placed, "the window back in its place after Alt+Enter %d" % (trip + 1), app)
        if s.wm and s.full_screen_state(window):
            raise Failure("the window manager still holds the window full screen after round trip %d" % (trip + 1))
        wait_until(lambda: app.setups() > setups, "a set-up in the window", app)
    app.close_with_alt_f4()

    # Full screen from the start (-FULLSCREEN), then a window, then full screen again.
    app = s.start(exe, ["-AUTOKILL_TIME=100000", "-FULLSCREEN"])
    app.window = wait_until(lambda: next(iter(s.windows_named("^D3DMarivo - [0-9]+ fps$")), None),
                            "the window of -FULLSCREEN showing frames", app)
    wait_full_screen(s, app, app.window, "at start with -FULLSCREEN")
    s.focus(app.window)
    setups = app.setups()
    s.xdo("key", "alt+Return")
    s.wait_size(app.window, WINDOW, "a window after Alt+Enter from -FULLSCREEN", app)
    s.wait_managed(app.window, app)
    wait_until(lambda: app.setups() > setups, "a set-up in the window", app)
    s.xdo("key", "alt+Return")
    wait_full_screen(s, app, app.window, "after Alt+Enter from the window")
    app.close_with_alt_f4()


def wait_full_screen(s, app, window, when):
    """Waits until the window covers the display (held full screen by the window manager, when one runs)."""
    s.wait_geometry(window, (0, 0) + SCREEN, "full screen covering the display " + when, app)
    if s.wm:
        wait_until(lambda: s.full_screen_state(window), "_NET_WM_STATE_FULLSCREEN on the window " + when, app)


def compare_full_screen_with_capture(s, app):
    """F12 captures the 640 x 480 picture; the display shows it scaled by 2 between two 32-row black bands:
    every one of its rows is there, none moved or cut off. (A capture taken before the back buffer holds a
    second frame is still blank: F12 is pressed again then.)"""
    end = time.monotonic() + DEADLINE
    for number in range(99):
        capture = os.path.join(s.work, "Screen%02d.bmp" % number)
        s.xdo("key", "F12")
        wait_until(lambda: app.log().count("Torlith : Screen capture successful") > number and os.path.exists(capture),
                   "capture %s after F12" % os.path.basename(capture), app)
        picture = bmp.read(capture)
        w, h, own = picture.width, picture.height, picture.pixel
        scale = min(SCREEN[0] // w, SCREEN[1] // h)
        left, top = (SCREEN[0] - scale * w) // 2, (SCREEN[1] - scale * h) // 2

        def rows_differing():
            _, _, shown = s.screen()
            bad = [j for j in range(h)
                   if sum(1 for i in range(0, w, 4)
                          if max(abs(a - b) for a, b in zip(shown(left + scale * i, top + scale * j), own(i, j))) > 8)
                   > w // 4 // 100]
            bands = [y for y in list(range(top)) + list(range(top + scale * h, SCREEN[1]))
                     if shown(SCREEN[0] // 2, y) != (0, 0, 0)]
            return bad, bands

        if all(own(i, j) == (0, 0, 0) for j in range(0, h, 16) for i in range(0, w, 16)):
            continue
        try:
            wait_until(lambda: rows_differing() == ([], []), "the display showing the capture's rows", app,
                       deadline=5, every=0.5)
            return
        except Failure:
            if time.monotonic() < end:
                continue
            bad, bands = rows_differing()
            raise Failure("%d of the capture's %d rows are not on the display where they belong (first %s); %d rows "
                          "of the black bands are not black" % (len(bad), h, bad[:5], len(bands)))


def case_resize(s, exe, _):
    # Dragging the border: the client area follows, but never below the shell's 128 x 128.
    app = s.start(exe, ["-AUTOKILL_TIME=100000"])
    window = app.find_window()
    s.xdo("windowsize", window, 400, 300)
    s.wait_size(window, "400x300", "the window at the dragged size", app)
    # The next drag only once the program has set up at this size: drags close together may reach it as one.
    wait_until(lambda: app.setups() >= 2, "a set-up at the dragged size", app)
    s.xdo("windowsize", window, 50, 50)
    s.wait_size(window, "128x147", "the window at its smallest (128 x 128 and the bar)", app)
    wait_until(lambda: app.setups() >= 3, "a set-up at each size", app)
    app.close_with_alt_f4()


def case_manager(s, exe, manager):
    if not manager or not os.access(manager, os.X_OK):
        raise Skip("no X client to play the window manager (libx11-dev missing)")

    def manage(request, window):
        out = subprocess.run([manager, request, window], env=s.env, stdout=subprocess.PIPE,
                             stderr=subprocess.STDOUT, timeout=60)
        if out.returncode != 0:
            raise Failure("could not %s the window: %s" % (request, out.stdout.decode()))

    # Minimised, the program presents no frame, so its title loses the frame rate and its 240 frames are not
    # reached; restored, it renders them and ends.
    app = s.start(exe, ["-AUTOKILL_TIME=240"])
    window = app.find_window()
    manage("minimise", window)
    wait_until(lambda: s.name(window) == "D3DMarivo", "title without a frame rate while minimised", app)
    if "AUTOKILL" in app.log():
        raise Failure("the program went on rendering while minimised")
    manage("restore", window)
    app.wait_end("restoring and rendering 240 frames")
    # The close button (the window manager's WM_DELETE_WINDOW) ends the program through its close command.
    app = s.start(exe, ["-AUTOKILL_TIME=100000"])
    window = app.find_window()
    manage("close", window)
    app.wait_end("the close button")


CASES = {
    "keys_and_close": case_keys_and_close,
    "fallback": case_fallback,
    "dialog": case_dialog,
    "refusal": case_refusal,
    "menus": case_menus,
    "full_screen": case_full_screen,
    "resize": case_resize,
    "manager": case_manager,
}


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--exe", required=True)
    parser.add_argument("--work", required=True)
    parser.add_argument("--case", required=True, choices=sorted(CASES))
    parser.add_argument("--sdl", default="sdl")
    parser.add_argument("--manager", default="")
    parser.add_argument("--wm", default="none", choices=("none", "openbox"))
    parser.add_argument("--renderer", default="", help="TORLITH_RENDERER for the program (default: unset)")
    a = parser.parse_args()
    work = os.path.abspath(os.path.join(a.work, a.case + ("" if a.wm == "none" else "-" + a.wm)))
    shutil.rmtree(work, ignore_errors=True)
    os.makedirs(work)
    session = Session(work, a.wm)
    if a.renderer:
        session.env["TORLITH_RENDERER"] = a.renderer
    try:
        if a.sdl != "sdl":
            raise Skip("built without SDL2")
        if a.case != "fallback":
            session.start_x()
        CASES[a.case](session, os.path.abspath(a.exe), a.manager)
        if a.renderer == "opengl":
            logs = "".join(app.log() for app in session.apps)
            if "draws with the software rasterizer (no OpenGL" in logs:
                raise Skip("no OpenGL here")
            if "draws with OpenGL" not in logs:
                raise Failure("the program did not draw with OpenGL")
    except Skip as skip:
        print("SKIP: %s" % skip)
        return 77
    except Failure as failure:
        print("FAIL: %s" % failure)
        if session.screen_file and os.path.exists(session.screen_file):
            kept = os.path.join(work, "screen-at-failure.xwd")
            shutil.copy(session.screen_file, kept)
            print("The screen at the failure: %s" % kept)
        for app in session.apps:
            print("--- standard error of the program ---\n" + "\n".join(app.log().splitlines()[-40:]))
        return 1
    finally:
        session.close()
    print("PASS")
    return 0


if __name__ == "__main__":
    sys.exit(main())
