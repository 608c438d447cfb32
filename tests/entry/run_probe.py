#!/usr/bin/env python3
"""The entry point end to end, with a probe WinMain that prints its command line and runs a loop until its
window is closed (quit code 7). Each case runs the probe once and checks its exit code and output; signals
are sent while the probe has them blocked, so they wait for the entry point to take them (no timing).

Usage: run_probe.py --probe PATH --scripts DIR
"""
import argparse
import os
import re
import signal
import subprocess
import sys

PROBE = SCRIPTS = None


def script(name):
    return os.path.join(SCRIPTS, name)


# name, arguments, environment, signal sent at start (blocked until the entry point takes it), exit code,
# patterns the standard output must hold, patterns standard error must hold, patterns neither may hold.
def cases():
    return [
        ("command line joined", ["-A", "b  c", "-D"], {"TORLITH_INPUT": script("close.txt")}, None, 7,
         [r"line=\[-A b  c -D\]", r"key 32 at frame 2", r"^end$"], [], []),
        ("help", ["-FULLSCREEN", "--help"], {}, None, 0,
         [r"^Usage: d3dmarivo", r"-FULLSCREEN", r"TORLITH_MACHINE", r"F12", r"Exit status"], [], [r"line="]),
        ("version", ["--version"], {}, None, 0, [r"^d3dmarivo \(Torlith\) \d+\.\d+"], [], [r"line="]),
        ("misspelt option", ["-WIDHT=800"], {"TORLITH_INPUT": script("close.txt")}, None, 7,
         [r"line=\[-WIDHT=800\]"],
         [r"^d3dmarivo: unknown option -WIDHT=800 ignored \(did you mean -WIDTH=800\?\)$"], []),
        ("bad input script", [], {"TORLITH_INPUT": script("bad.txt")}, None, 2, [], [r"bad.txt:2: unknown event"],
         [r"line="]),
        ("unknown presenter", [], {"TORLITH_PRESENTER": "bogus"}, None, 2, [], [r"TORLITH_PRESENTER=bogus"],
         [r"line="]),
        ("unknown box answer", [], {"TORLITH_MESSAGEBOX": "maybe"}, None, 2, [], [r"TORLITH_MESSAGEBOX=maybe"],
         [r"line="]),
        ("box answer in capitals", [], {"TORLITH_MESSAGEBOX": "Cancel", "TORLITH_INPUT": script("close.txt")}, None,
         7, [r"^end$"], [], []),
        ("start-up refused", [], {"PROBE_START_FAILS": "1"}, None, 1, [r"line="], [], [r"^end$"]),
        ("error box", [], {"PROBE_ERROR_BOX": "1", "TORLITH_INPUT": script("close.txt")}, None, 1, [r"^end$"],
         [r"\[Probe\] Probe failure"], []),
        ("capture lost", [], {"PROBE_CAPTURE_FAILS": "1", "TORLITH_INPUT": script("close.txt")}, None, 3, [r"^end$"],
         [r"Unable to write"], []),
        ("SIGTERM at start", [], {}, signal.SIGTERM, 7, [r"^end$"], [], []),
        ("SIGINT at start", [], {}, signal.SIGINT, 7, [r"^end$"], [], []),
    ]


def run_case(name, args, env_extra, sig, code, out_patterns, err_patterns, absent):
    env = {k: v for k, v in os.environ.items()
           if not k.startswith("TORLITH_") and not k.startswith("PROBE_") and k not in ("DISPLAY", "WAYLAND_DISPLAY")}
    env.update(env_extra)
    preexec = (lambda: signal.pthread_sigmask(signal.SIG_BLOCK, {sig})) if sig else None
    proc = subprocess.Popen([PROBE] + args, env=env, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                            preexec_fn=preexec)
    if sig:
        os.kill(proc.pid, sig)  # the probe runs (exec is done) with the signal blocked: it stays pending
    try:
        out, err = proc.communicate(timeout=120)
    except subprocess.TimeoutExpired:
        proc.kill()
        out, err = proc.communicate()
        return "did not end within 120 s\n" + out.decode() + err.decode()
    out, err = out.decode("latin-1"), err.decode("latin-1")
    problems = []
    if proc.returncode != code:
        problems.append("exit code %d, expected %d" % (proc.returncode, code))
    for p in out_patterns:
        if not re.search(p, out, re.M):
            problems.append("standard output lacks /%s/" % p)
    for p in err_patterns:
        if not re.search(p, err, re.M):
            problems.append("standard error lacks /%s/" % p)
    for p in absent:
        if re.search(p, out + err, re.M):
            problems.append("the output holds /%s/" % p)
    if problems:
        return "; ".join(problems) + "\n--- stdout ---\n" + out + "--- stderr ---\n" + err
    return None


def main():
    global PROBE, SCRIPTS
    parser = argparse.ArgumentParser()
    parser.add_argument("--probe", required=True)
    parser.add_argument("--scripts", required=True)
    a = parser.parse_args()
    PROBE, SCRIPTS = os.path.abspath(a.probe), os.path.abspath(a.scripts)
    failed = 0
    for case in cases():
        problem = run_case(*case)
        print("%s: %s" % (case[0], "FAILED " + problem if problem else "passed"))
        failed += problem is not None
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
