#!/usr/bin/env python3
"""Include circles between the units of one folder.

A unit is a header and the .cpp files named after it (rsxbitmaps.h with rsxbitmaps.cpp and
rsxbitmaps_*.cpp; a private header name_p.h belongs to its unit). Unit A depends on unit B
when any file of A includes B's header. Prints every strongly connected component of more
than one unit (a circle) and exits 1 when there is one.

    scripts/include_cycles.py io

With --allow LIST it checks every folder that has a CMakeLists.txt against LIST, the circles
that are still there (one line each: "folder: unit unit ..."; # starts a comment). It fails
on a circle that is not on the list and on a listed circle that no longer exists, so the list
only shrinks: a circle that lost units is written again with the units it still has, a new
or grown circle is broken up, not listed.

    scripts/include_cycles.py --allow scripts/include_cycles_allowed.txt [root]
"""
import os
import re
import sys

INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"', re.M)


def unit_of(name, units):
    base = os.path.splitext(name)[0]
    if base.endswith("_p"):
        base = base[:-2]
    # the longest unit name the file name starts with (rsxbitmaps_render -> rsxbitmaps)
    best = None
    for u in units:
        if base == u or base.startswith(u + "_"):
            if best is None or len(u) > len(best):
                best = u
    return best


def circles(folder):
    files = sorted(f for f in os.listdir(folder) if f.endswith((".h", ".cpp")))
    units = {os.path.splitext(f)[0] for f in files if f.endswith(".h") and not f.endswith("_p.h")}
    graph = {u: set() for u in units}
    for f in files:
        src = unit_of(f, units)
        if src is None:
            continue
        with open(os.path.join(folder, f), encoding="utf-8") as fh:
            for inc in INCLUDE.findall(fh.read()):
                if not os.path.exists(os.path.join(folder, inc)):
                    continue
                dst = unit_of(inc, units)
                if dst and dst != src:
                    graph[src].add(dst)
    # Tarjan's strongly connected components
    index, low, stack, on, sccs = {}, {}, [], set(), []
    counter = [0]

    def visit(v):
        index[v] = low[v] = counter[0]
        counter[0] += 1
        stack.append(v)
        on.add(v)
        for w in sorted(graph[v]):
            if w not in index:
                visit(w)
                low[v] = min(low[v], low[w])
            elif w in on:
                low[v] = min(low[v], index[w])
        if low[v] == index[v]:
            comp = []
            while True:
                w = stack.pop()
                on.discard(w)
                comp.append(w)
                if w == v:
                    break
            if len(comp) > 1:
                sccs.append(sorted(comp))

    sys.setrecursionlimit(10000)
    for v in sorted(graph):
        if v not in index:
            visit(v)
    return sccs, graph


def main(folder):
    sccs, graph = circles(folder)
    for comp in sccs:
        print(f"{folder}: circle of {len(comp)} units: " + " ".join(comp))
        for u in comp:
            print(f"  {u} -> " + " ".join(sorted(d for d in graph[u] if d in comp)))
    if not sccs:
        print(f"{folder}: no include circles")
    return 1 if sccs else 0


def check_allowed(list_file, root):
    allowed = set()
    with open(list_file, encoding="utf-8") as fh:
        for line in fh:
            line = line.split("#", 1)[0].strip()
            if not line:
                continue
            folder, _, units = line.partition(":")
            allowed.add((folder.strip(), frozenset(units.split())))
    found = set()
    for folder in sorted(os.listdir(root)):
        if os.path.isfile(os.path.join(root, folder, "CMakeLists.txt")):
            sccs, _ = circles(os.path.join(root, folder))
            found |= {(folder, frozenset(c)) for c in sccs}
    bad = 0
    for folder, units in sorted(found - allowed, key=lambda c: (c[0], sorted(c[1]))):
        was = [u for f, u in allowed if f == folder and units < u]
        why = f"shrank from {len(was[0])} units: list it as it is now" if was else "new: break it up"
        print(f"circle check: {folder}/ has a circle not on the list ({why}): {' '.join(sorted(units))}")
        bad = 1
    for folder, units in sorted(allowed - found, key=lambda c: (c[0], sorted(c[1]))):
        print(f"circle check: {list_file} lists a circle that no longer exists, remove it: "
              f"{folder}: {' '.join(sorted(units))}")
        bad = 1
    if not bad:
        print(f"circle check: {len(found)} circles, each on the list ({list_file})")
    return bad


if __name__ == "__main__":
    args = sys.argv[1:]
    if args[:1] == ["--allow"] and len(args) in (2, 3):
        sys.exit(check_allowed(args[1], args[2] if len(args) == 3 else "."))
    sys.exit(max(main(f.rstrip("/")) for f in (args or ["io"])))
