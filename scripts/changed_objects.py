#!/usr/bin/env python3
"""The objects of a configured build whose compile may differ since a git revision.

    changed_objects.py [--root DIR] [--stat] [--whole] [--cap N] BUILD REF

Prints, one a line, the object files (paths relative to BUILD, as its build.ninja names them)
that compile a source file changed since REF (the work tree against REF, untracked files
included), or a source that includes a changed header, directly or through other headers. A
unity batch is one object: it is listed when any of its files is. A changed file that is not
C++ (a folder's CMakeLists.txt, its resources, a script a folder's build runs) lists every
object of that folder; a change to the build's shared settings (the top CMakeLists.txt, cmake/)
lists every object (with --whole, the one word ALL instead: build everything, links included).
With --cap N, at most N objects: those that compile a changed source file itself first, then
those a changed header reaches, each group taken from a place that the HEAD commit picks (so
the landings after one another check different objects of a wide change); --whole is then
ignored.
Tests, benchmarks, documents and scripts no folder's build reads list nothing. --stat prints
the counts to standard error as well.

The project's own headers are included by their file name, which is unique in the tree (the
include roots are the folders), so a quoted include is resolved by its name alone; a name that
is no header of ours (a system or third-party header) is left out.
"""
import argparse
import json
import os
import re
import subprocess
import sys

INCLUDE = re.compile(r'^\s*#\s*include\s*"([^"]+)"', re.M)
CODE = (".cpp", ".h")
# Changes there never reach a library or program of the build (the tests and benchmarks are
# not part of the builds this serves); a script is looked up in the folders' CMakeLists.txt.
OUTSIDE = ("tests/", "bench/", "docs/", ".ci/", ".github/")
SHARED = ("CMakeLists.txt", "cmake/")


def git(root, *args):
    return subprocess.run(["git", "-C", root, *args], check=True, capture_output=True,
                          text=True).stdout.split("\n")


def changed_files(root, ref):
    names = git(root, "diff", "--name-only", ref, "--")
    names += git(root, "ls-files", "--others", "--exclude-standard")
    return sorted({n for n in names if n})


def folder_of(path):
    return path.split("/", 1)[0] if "/" in path else ""


def affected_sources(root, changed):
    """The C++ files (relative to root) a changed C++ file reaches, and the folders whose
    objects are all affected (None: every object)."""
    tracked = [n for n in git(root, "ls-files", "--cached", "--others", "--exclude-standard")
               if n.endswith(CODE) and os.path.isfile(os.path.join(root, n))]
    by_name = {}
    for n in tracked:
        if n.endswith(".h"):
            by_name.setdefault(os.path.basename(n), []).append(n)
    includers = {}
    for n in tracked:
        with open(os.path.join(root, n), encoding="utf-8", errors="replace") as f:
            text = f.read()
        for inc in INCLUDE.findall(text):
            for h in by_name.get(os.path.basename(inc), []):
                includers.setdefault(h, set()).add(n)
    reached = set()
    todo = [n for n in changed if n.endswith(CODE)]
    while todo:
        n = todo.pop()
        if n in reached:
            continue
        reached.add(n)
        todo.extend(includers.get(n, ()))
    folders = set()
    cmake_lists = [n for n in git(root, "ls-files", "*/CMakeLists.txt") if n]
    for n in changed:
        if n.endswith(CODE) or n.startswith(OUTSIDE) or n.endswith(".md"):
            continue
        if n in SHARED or n.startswith(SHARED[1]):
            return reached, None
        if folder_of(n) and os.path.isfile(os.path.join(root, folder_of(n), "CMakeLists.txt")) \
                and not n.startswith("scripts/"):
            folders.add(folder_of(n))
            continue
        # A script or data file outside the folders: the folders whose build names it.
        for cm in cmake_lists:
            if cm.startswith(OUTSIDE):
                continue
            with open(os.path.join(root, cm), encoding="utf-8") as f:
                if n in f.read():
                    folders.add(folder_of(cm))
    return reached, folders


def objects(build):
    """(object, [source files], generated) of every compile of the build."""
    with open(os.path.join(build, "compile_commands.json"), encoding="utf-8") as f:
        entries = json.load(f)
    out = []
    build_abs = os.path.realpath(build)
    for e in entries:
        m = re.search(r"\s-o\s+(\S+)", e["command"])
        if not m:
            continue
        src = os.path.realpath(os.path.join(e["directory"], e["file"]))
        obj = os.path.relpath(os.path.realpath(os.path.join(e["directory"], m.group(1))), build_abs)
        generated = src.startswith(build_abs + os.sep)
        files = [src]
        if generated and re.search(r"/Unity/unity_\d+_cxx\.cxx$", src):
            with open(src, encoding="utf-8") as f:
                files = [os.path.realpath(p) for p in INCLUDE.findall(f.read())]
            generated = False
        out.append((obj, files, generated))
    return out


def main():
    ap = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    ap.add_argument("--root", default=os.path.join(os.path.dirname(__file__), ".."))
    ap.add_argument("--stat", action="store_true")
    ap.add_argument("--whole", action="store_true")
    ap.add_argument("--cap", type=int, default=0)
    ap.add_argument("build")
    ap.add_argument("ref")
    a = ap.parse_args()
    root = os.path.realpath(a.root)
    changed = changed_files(root, a.ref)
    reached, folders = affected_sources(root, changed)
    sources = {n for n in reached if n.endswith(".cpp")}
    # A generated source (the meta-object compiler's) is made from the folder's headers.
    header_folders = {folder_of(n) for n in reached if n.endswith(".h")}
    chosen = []
    direct = []
    edited = set(changed)
    every = objects(a.build)
    for obj, files, generated in every:
        rel = [os.path.relpath(f, root) for f in files]
        # The object's folder in the build tree is its library's folder in the source tree.
        folder = folder_of(obj)
        if folders is None or folder in folders or any(r in sources for r in rel) \
                or (generated and folder in header_folders):
            chosen.append(obj)
            if any(r in edited for r in rel):
                direct.append(obj)
    selected = len(chosen)
    capped = bool(a.cap) and selected > a.cap
    if capped and len(chosen) > a.cap:
        head = git(root, "rev-parse", "HEAD")[0]
        rest = [o for o in chosen if o not in direct]
        chosen = []
        for group in (direct, rest):
            start = int(head[:8], 16) % len(group) if group else 0
            chosen += (group[start:] + group[:start])[:a.cap - len(chosen)]
    elif a.whole and folders is None:
        chosen = ["ALL"]
    for obj in chosen:
        print(obj)
    if a.stat:
        print(f"{len(changed)} files changed since {a.ref}: {len(sources)} sources reached, "
              f"{'every folder' if folders is None else str(len(folders)) + ' folders'} whole; "
              f"{selected} of {len(every)} objects ({len(direct)} with a changed file of their own)"
              + (f", {len(chosen)} of them chosen (the cap)" if capped else ""),
              file=sys.stderr)


if __name__ == "__main__":
    main()
