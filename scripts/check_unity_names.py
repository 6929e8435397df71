#!/usr/bin/env python3
"""The unity-name check: the files of one library compile in batches
(docs/decisions/unity-batches-and-file-local-names.md), so a file-local name (anonymous
namespace or `static`) that two files of one folder both define either fails the batch that
holds both or, with different parameter lists, overloads the other file's helper without a
word. Which files share a batch changes as
files are added, so the check looks at the whole folder, not at today's batches.

Usage: scripts/check_unity_names.py [root]   (prints each name with its files, exits 1 on any)

The test files compile in batches per suite too (tests/<suite>/*.cpp), so every suite folder
is checked the same way; the fuzz harnesses are programs of their own and are left out.

A file-local function also must not take the name of a public function that a header of the
same folder or suite declares: once a batch holds the file that includes the header, the two
overload each other silently, and a call meant for one may pick the other (a file-local
`ToQColor` beside the platform's public one did).

Files a folder's CMakeLists.txt lists after NO_UNITY compile alone and are left out, and so are
the sources of our modules (rs_add_own_module, add_library(... MODULE ...)), which are no
library's batch. The check reads the layout clang-format gives the code: file-scope declarations
start in column 0 (members and bodies are indented); braces are counted outside comments and
literals to find where an anonymous namespace ends.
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


# A function declared or defined at namespace scope of a header: its name before "(".
HEADER_FN = re.compile(
    r"^(?:template\s*<.*?>\s*)?(?:(?:static|inline|constexpr|consteval|extern|\[\[\w+\]\])\s+)*"
    r"[\w:<>,\*&\s]+?[\s\*&](\w+)\s*\(")


def files_alone(folder):
    """The .cpp files of the folder that compile outside every batch (NO_UNITY, modules)."""
    path = os.path.join(folder, "CMakeLists.txt")
    if not os.path.isfile(path):
        return set()
    text = open(path, encoding="utf-8", errors="replace").read()
    names = set()
    for m in re.finditer(r"NO_UNITY((?:\s+[\w.]+\.cpp)+)", text):
        names.update(m.group(1).split())
    for m in re.finditer(r"rs_add_own_module\([^)]*?SOURCES((?:\s+[\w.]+\.cpp)+)", text):
        names.update(m.group(1).split())
    for m in re.finditer(r"add_library\(\s*\w+\s+MODULE((?:\s+[\w.]+\.cpp)+)", text):
        names.update(m.group(1).split())
    return names


def header_functions(folder):
    """Names of the functions the folder's headers declare at namespace scope."""
    names = set()
    for entry in os.listdir(folder):
        if not entry.endswith(".h"):
            continue
        for line in open(os.path.join(folder, entry), encoding="utf-8", errors="replace"):
            if not line or line[0] in " \t#/}\n":
                continue
            if line.split(None, 1)[0] in KEYWORDS:
                continue
            m = HEADER_FN.match(line)
            if m and m.group(1) not in KEYWORDS:
                names.add(m.group(1))
    return names


# What counts as code when braces are counted: comments, string and character literals go.
LITERALS = re.compile(r'//.*|/\*.*?\*/|"(?:\\.|[^"\\])*"|\'(?:\\.|[^\'\\])*\'')


def code_lines(path):
    """The file's lines, each with its braces counted in code only: (line, opened, closed)."""
    in_comment = False
    for line in open(path, encoding="utf-8", errors="replace"):
        if not in_comment and "{" not in line and "}" not in line and "/*" not in line:
            yield line, 0, 0
            continue
        code = line
        if in_comment:
            end = code.find("*/")
            if end < 0:
                yield line, 0, 0
                continue
            code = code[end + 2:]
            in_comment = False
        code = LITERALS.sub("", code)
        start = code.find("/*")
        if start >= 0:
            code = code[:start]
            in_comment = True
        yield line, code.count("{"), code.count("}")


def local_names(path):
    """The file-local names of a file, each with whether it names a function."""
    names = {}
    depth = 0
    anon = []  # the brace depths at which anonymous namespaces opened
    for line, opened, closed in code_lines(path):
        at = depth
        depth += opened - closed
        while anon and depth <= anon[-1]:
            anon.pop()
        if re.match(r"^namespace\s*\{", line):
            if depth > at:
                anon.append(at)
            continue
        if not line or line[0] in " \t#/}\n":
            continue
        if not (anon or line.startswith("static ")):
            continue
        # using-directives and aliases: the same alias twice is allowed, a different one fails.
        if line.startswith("using "):
            continue
        m = DEF.match(line)
        if m:
            name = m.group(1) or m.group(2)
            if name and name not in KEYWORDS:
                function = m.group(2) is not None and line[m.end() - 1] == "("
                names[name] = names.get(name, False) or function
    return names


def check_folder(folder, label):
    """Prints each file-local name that two files of the folder define, and each file-local
    function named like a function of the folder's headers; returns their number."""
    alone = files_alone(folder)
    public = header_functions(folder)
    owners = defaultdict(list)
    bad = 0
    for name in sorted(os.listdir(folder)):
        if name.endswith(".cpp") and name not in alone:
            for n, function in sorted(local_names(os.path.join(folder, name)).items()):
                owners[n].append(name)
                if function and n in public:
                    print(f"{label}: file-local function '{n}' in {name} has the name of a function a header "
                          f"of the folder declares: rename it (or call the public one)")
                    bad += 1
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
