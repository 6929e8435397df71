#!/usr/bin/env python3
"""The unity-name check: the files of one library compile in batches (docs/ARCHITECTURE.md,
"Tests and benchmarks"), so a file-local name (anonymous namespace or `static`) that two files
of one folder both define either fails the batch that holds both or, with different parameter
lists, overloads the other file's helper without a word. Which files share a batch changes as
files are added, so the check looks at the whole folder, not at today's batches.

Usage: scripts/check_unity_names.py [root]   (prints each name with its files, exits 1 on any)

The test files compile in batches per suite too (tests/<suite>/*.cpp), so every suite folder
is checked the same way; the fuzz harnesses are programs of their own and are left out.

Files a folder's CMakeLists.txt lists after NO_UNITY compile alone and are left out. The check
reads the layout clang-format gives the code: file-scope declarations start in column 0 and an
anonymous namespace closes with "} // namespace".
"""
import os
import re
import sys
from collections import defaultdict

ROOT = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(os.path.abspath(__file__)), "..")
# Programs and benchmarks compile file by file; tests/ is walked suite by suite below.
NOT_LIBRARIES = {"tools", "bench", "tests", "cmake", "scripts", "docs", "build"}
# Folders of tests/ that are not a batched suite: shared headers, data, the fuzz harnesses.
NOT_SUITES = {"common", "data", "fuzz"}
KEYWORDS = {"namespace", "enum", "operator", "return", "if", "else", "for", "while", "switch", "case", "default",
            "struct", "class", "union", "using", "typedef", "template", "extern", "friend", "static_assert"}

DEF = re.compile(
    r"^(?:template\s*<.*?>\s*)?(?:(?:static|inline|constexpr|const|thread_local|\[\[\w+\]\])\s+)*"
    r"(?:(?:struct|class|union|enum(?:\s+class)?)\s+(\w+)\s*(?:final\s*)?[:{;]"
    r"|[\w:<>,\*&\s]+?[\s\*&](\w+)\s*(?:\(|=|\{|;|\[))")


def no_unity_files(folder):
    path = os.path.join(folder, "CMakeLists.txt")
    if not os.path.isfile(path):
        return set()
    text = open(path, encoding="utf-8", errors="replace").read()
    names = set()
    for m in re.finditer(r"NO_UNITY((?:\s+[\w.]+\.cpp)+)", text):
        names.update(m.group(1).split())
    return names


def local_names(path):
    names = set()
    in_anon = False
    for line in open(path, encoding="utf-8", errors="replace"):
        if re.match(r"^namespace\s*\{", line):
            in_anon = True
            continue
        if in_anon and re.match(r"^\}\s*//\s*namespace\s*$", line):
            in_anon = False
            continue
        if not line or line[0] in " \t#/}\n":
            continue
        if not (in_anon or line.startswith("static ")):
            continue
        # using-directives and aliases: the same alias twice is allowed, a different one fails.
        if line.startswith("using "):
            continue
        m = DEF.match(line)
        if m:
            name = m.group(1) or m.group(2)
            if name and name not in KEYWORDS:
                names.add(name)
    return names


def check_folder(folder, label):
    """Prints each file-local name that two files of the folder define; returns their number."""
    alone = no_unity_files(folder)
    owners = defaultdict(list)
    for name in sorted(os.listdir(folder)):
        if name.endswith(".cpp") and name not in alone:
            for n in local_names(os.path.join(folder, name)):
                owners[n].append(name)
    bad = 0
    for n, files in sorted(owners.items()):
        if len(files) > 1:
            print(f"{label}: file-local name '{n}' in {', '.join(files)}: rename it in the newer file "
                  f"(or fold the copies into one helper)")
            bad += 1
    return bad


def main():
    bad = 0
    for entry in sorted(os.listdir(ROOT)):
        folder = os.path.join(ROOT, entry)
        if entry in NOT_LIBRARIES or entry.startswith(".") or not os.path.isfile(os.path.join(folder, "CMakeLists.txt")):
            continue
        bad += check_folder(folder, f"{entry}/")
    tests = os.path.join(ROOT, "tests")
    if os.path.isdir(tests):
        for entry in sorted(os.listdir(tests)):
            folder = os.path.join(tests, entry)
            if entry in NOT_SUITES or entry.startswith(".") or not os.path.isdir(folder):
                continue
            bad += check_folder(folder, f"tests/{entry}/")
    return 1 if bad else 0


if __name__ == "__main__":
    sys.exit(main())
