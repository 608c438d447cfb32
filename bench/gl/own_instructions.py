#!/usr/bin/env python3
"""Instructions a frame spent in one object (the program's own code: the driver and the libraries excluded) on
the GPU path, from two callgrind runs of the demo that differ only in their frame count: the difference of
the object's own (exclusive) instruction counts over the frames between them.

Usage: own_instructions.py <callgrind.out of N frames> <callgrind.out of M frames> <M - N> [object, default:
       the program, the first object named in the files' cmd: line]

The runs, for example at 1920 x 1080 (a script closes the demo after N presented frames):
  printf '5 close\\n' > five.txt; printf '10 close\\n' > ten.txt
  TORLITH_PRESENTER=headless TORLITH_RENDERER=opengl TORLITH_MACHINE=tests/machines/vsync-off.machine \\
    TORLITH_INPUT=five.txt valgrind --tool=callgrind --callgrind-out-file=five.out \\
    build/release/d3dmarivo -FULLSCREEN -WIDTH=1920 -HEIGHT=1080 -BPP=32        # and the same with ten
  bench/gl/own_instructions.py five.out ten.out 5
"""
import collections
import re
import sys


def own_costs(path):
    """Exclusive instruction counts per object, and the program's path."""
    names, costs, current, program, skip = {}, collections.Counter(), None, None, False
    with open(path, errors="replace") as f:
        for line in f:
            if skip:  # the line after calls= is the call's inclusive cost: not the caller's own
                skip = False
                continue
            if line.startswith("cmd:"):
                program = line.split()[1]
                continue
            if line.startswith(("cob=", "cfob=")):  # an object's name may first be given where it is called
                m = re.match(r"c?f?ob=\((\d+)\) (.*)$", line.rstrip("\n"))
                if m:
                    names[m.group(1)] = m.group(2)
                continue
            if line.startswith("ob="):
                m = re.match(r"ob=\((\d+)\)(?: (.*))?$", line.rstrip("\n"))
                if m:
                    if m.group(2):
                        names[m.group(1)] = m.group(2)
                    current = names.get(m.group(1))
                else:
                    current = line[3:].strip()
            elif line.startswith("calls="):
                skip = True
            elif current is not None and (line[:1].isdigit() or line[:1] in "+-*"):
                parts = line.split()
                if len(parts) >= 2 and parts[1].isdigit():
                    costs[current] += int(parts[1])
    return costs, program


def main():
    if len(sys.argv) not in (4, 5):
        print(__doc__)
        return 2
    first, program = own_costs(sys.argv[1])
    second, _ = own_costs(sys.argv[2])
    frames = int(sys.argv[3])
    if len(sys.argv) == 5:
        target = sys.argv[4]
    else:  # the object of the program's file, whatever path it was started by
        base = "/" + program.rsplit("/", 1)[-1]
        target = next((o for o in second if o.endswith(base)), program)
    print("%.0f instructions a frame in %s" % ((second[target] - first[target]) / frames, target))
    return 0


if __name__ == "__main__":
    sys.exit(main())
