#!/usr/bin/env python3
"""The layers hold: no #include runs upward between folders, and the CMake target graph has no cycle.

Usage: check_layers.py --source <root> [--graph <targets.dot> | --cmake <cmake> --work <folder> [cmake options]]

Layers, top to bottom: the demo's program (apps/d3dmarivo) -> scene and apps/texture -> shell -> overlay,
texture, math -> platform. Inside platform: d3d -> gl -> ddraw, raster -> pipeline, win32 -> host, and api/ (the
public interfaces) is included by
every folder while it includes only itself. A folder includes only folders of a lower rank (or itself), so
the include graph between folders has no upward arrow and no cycle. The folders of the application, its
libraries and the programs beside it (scene, apps/texture, shell, overlay, texture, math) reach the platform
only through platform/api/.

With --graph (the output of `cmake --graphviz`), or with --cmake, which configures the source in a
throwaway folder (tests and benchmarks off: the program, the converter and their libraries) to write that
graph, the target graph is checked for a cycle and for a library that links one of a higher layer.
Exit 0 when all holds, 1 with one line a fault otherwise.
"""
import argparse
import os
import re
import subprocess
import sys

RANKS = {
    "apps/d3dmarivo": 10,
    "scene": 9,
    "apps/texture": 9,
    "shell": 8,
    "overlay": 7,
    "texture": 7,
    "math": 7,
    "platform/d3d": 6,
    "platform/gl": 5,
    "platform/ddraw": 4,
    "platform/raster": 4,
    "platform/pipeline": 3,
    "platform/win32": 2,
    "platform/host": 1,
}
API = "platform/api"
PARTS = {"scene", "apps/texture", "shell", "overlay", "texture", "math"}
# The libraries' targets and the folders they are built from.
TARGETS = {
    "d3dmarivo_front_door": "apps/d3dmarivo",
    "scene": "scene",
    "texture_tool": "apps/texture",
    "shell": "shell",
    "overlay": "overlay",
    "texture": "texture",
    "math": "math",
    "platform_d3d": "platform/d3d",
    "platform_gl": "platform/gl",
    "platform_ddraw": "platform/ddraw",
    "platform_raster": "platform/raster",
    "platform_pipeline": "platform/pipeline",
    "platform_win32": "platform/win32",
    "platform_host": "platform/host",
}
INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"')


def include_faults(root):
    faults = []
    for folder in list(RANKS) + [API]:
        path = os.path.join(root, folder)
        for name in sorted(os.listdir(path)):
            if not name.endswith((".h", ".cpp", ".inc", ".c")):
                continue
            source = f"{folder}/{name}"
            with open(os.path.join(path, name), encoding="utf-8", errors="replace") as f:
                for number, line in enumerate(f, 1):
                    m = INCLUDE.match(line)
                    if not m:
                        continue
                    target = os.path.dirname(m.group(1))
                    fault = include_fault(folder, target)
                    if fault:
                        faults.append(f"{source}:{number}: includes {m.group(1)}: {fault}")
    return faults


def include_fault(folder, target):
    if target in ("", folder, API):
        return None
    if folder == API:
        return "platform/api includes only platform/api"
    if target not in RANKS:
        return "a folder outside the layers"
    if folder in PARTS and target.startswith("platform/"):
        return "the application and its libraries reach the platform through platform/api only"
    if RANKS[target] >= RANKS[folder]:
        return "runs upward or sideways between layers"
    return None


def read_graph(path):
    names, edges = {}, []
    node = re.compile(r'^\s*"(\w+)"\s*\[\s*label\s*=\s*"([^"]+)"')
    edge = re.compile(r'^\s*"(\w+)"\s*->\s*"(\w+)"')
    with open(path, encoding="utf-8") as f:
        for line in f:
            m = node.match(line)
            if m:
                names[m.group(1)] = m.group(2).replace("\\n", "")
                continue
            m = edge.match(line)
            if m:
                edges.append((m.group(1), m.group(2)))
    graph = {names[n]: set() for n in names}
    for a, b in edges:
        graph.setdefault(names.get(a, a), set()).add(names.get(b, b))
    return graph


def graph_faults(graph):
    faults = []
    for target, links in sorted(graph.items()):
        for linked in sorted(links):
            if target in TARGETS and linked in TARGETS and RANKS[TARGETS[linked]] >= RANKS[TARGETS[target]]:
                faults.append(f"target {target} links {linked}, which is not below it")
    # Depth-first search; a node met again while it is on the path closes a cycle.
    state, path = {}, []

    def visit(n):
        state[n] = 1
        path.append(n)
        for m in sorted(graph.get(n, ())):
            if state.get(m) == 1:
                faults.append("link cycle: " + " -> ".join(path[path.index(m):] + [m]))
            elif m not in state:
                visit(m)
        path.pop()
        state[n] = 2

    for n in sorted(graph):
        if n not in state:
            visit(n)
    return faults


def write_graph(cmake, source, work, options):
    os.makedirs(work, exist_ok=True)
    graph = os.path.join(work, "targets.dot")
    command = [cmake, "-S", source, "-B", work, "-DTORLITH_TESTS=OFF", "-DTORLITH_BENCH=OFF",
               f"--graphviz={graph}"] + options
    run = subprocess.run(command, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
    if run.returncode != 0:
        sys.exit(f"{' '.join(command)} failed:\n{run.stdout}")
    return graph


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--source", required=True)
    parser.add_argument("--graph")
    parser.add_argument("--cmake")
    parser.add_argument("--work")
    args, options = parser.parse_known_args()
    if args.cmake:
        args.graph = write_graph(args.cmake, args.source, args.work, options)
    faults = include_faults(args.source)
    checked = "includes"
    if args.graph:
        graph = read_graph(args.graph)
        if not any(t in graph for t in TARGETS):
            faults.append(f"{args.graph}: none of the project's libraries is in the graph")
        faults += graph_faults(graph)
        checked += f" and {len(graph)} targets"
    for fault in faults:
        print(fault)
    if faults:
        return 1
    print(f"layers hold: {checked} checked")
    return 0


if __name__ == "__main__":
    sys.exit(main())
