#!/usr/bin/env python3
"""The views' shape in figures: members with their bases, fields, header lines, includers.

Usage: scripts/view_figures.py [--class TRastrumView] [--header view/rastrumview.h] [--details] [root]

The image view first (the class and header given), then the thumbnail view (TRSCustomMView,
multiview/rsmview.h, whose own headers are multiview/rsmview*.h).

Prints, for the class and each of its bases whose definition lies in the view's headers
(view/*.h; interfaces from other folders are left out):
  - fields (data members and events; static constants not counted),
  - one-line members: functions whose body is at most one statement (forwards to a part,
    plain accessors), inline or in a .cpp file,
  - members with a body: functions with more than one statement, and functions declared
    without a body that none of the sources defines in one statement,
  - the bases that are mixins with friend access (a base that the class names as a friend).
Then the fields declared in all of view/*.h (every class and struct; for the thumbnail view
multiview/rsmview*.h, its parts' headers counted apart), the project header lines
an includer of the header compiles (a one-line file including it, preprocessed with the view
library's include flags; every project header it reaches counted once by its lines) and the
number of sources that include the header. For the image view then: the parts that hold the
whole view, the calls their member functions make into it, the methods of the parts' host
interfaces, and the host calls of a view name that only forwards to a part.
"""
import argparse
import glob
import os
import re
import subprocess
import sys
import tempfile


def strip_comments(text):
    text = re.sub(r"/\*.*?\*/", "", text, flags=re.S)
    return re.sub(r"//[^\n]*", "", text)


def match_close(text, i, open_ch, close_ch):
    """Index just past the bracket that closes text[i] (an open_ch)."""
    depth = 0
    while i < len(text):
        c = text[i]
        if c == open_ch:
            depth += 1
        elif c == close_ch:
            depth -= 1
            if depth == 0:
                return i + 1
        elif c == '"' or c == "'":
            j = i + 1
            while j < len(text) and text[j] != c:
                j += 2 if text[j] == "\\" else 1
            i = j
        i += 1
    return len(text)


def class_defs(text):
    """{name: (bases text, body text)} for every class or struct defined in text."""
    out = {}
    for m in re.finditer(r"(?:^|[;}\s])(class|struct)\s+(\w+(?:::\w+)*)\s*(?:final\s*)?(:[^;{]*)?\{", text):
        start = m.end() - 1
        end = match_close(text, start, "{", "}")
        out.setdefault(m.group(2), (m.group(3) or "", text[start + 1:end - 1], m.group(1)))
    return out


def strip_angles(s):
    out, depth = [], 0
    for c in s:
        if c == "<":
            depth += 1
        elif c == ">" and depth:
            depth -= 1
        elif depth == 0:
            out.append(c)
    return "".join(out)


def split_top(s, sep):
    parts, depth, cur = [], 0, []
    for c in s:
        if c in "([{<":
            depth += 1
        elif c in ")]}>":
            depth -= 1
        if c == sep and depth == 0:
            parts.append("".join(cur))
            cur = []
        else:
            cur.append(c)
    parts.append("".join(cur))
    return parts


def statements(body):
    """How many statements a function body holds (nested blocks count their statements)."""
    body = body.strip()
    if not body:
        return 0
    n, depth, i = 0, 0, 0
    control = len(re.findall(r"\b(if|for|while|switch|do|try)\b", body))
    while i < len(body):
        c = body[i]
        if c in "(":
            i = match_close(body, i, "(", ")")
            continue
        if c == ";":
            n += 1
        i += 1
    return n + control


def members(body):
    """Yields (kind, name, inline body or None) for the declarations of a class body."""
    i, cur = 0, []
    while i < len(body):
        c = body[i]
        if c == "{":
            head = "".join(cur).strip()
            end = match_close(body, i, "{", "}")
            block = body[i + 1:end - 1]
            head_na = strip_angles(re.sub(r"^\s*(public|private|protected)\s*:", "", head).strip())
            head_na = re.sub(r"^(public|private|protected)\s*:\s*", "", head_na)
            is_type = re.match(r"^(template\s*)?(struct|class|enum|union)\b", head_na)
            func = (not is_type and "(" in head_na and re.search(
                r"\)\s*(const|override|final|noexcept|mutable|\s|->\s*[\w:&*<>]+)*$", head_na)
                and "=" not in head_na.split("(")[0])
            ctor_init = (not is_type and re.search(r"\)\s*:\s*\w", head_na) is not None)
            if func or ctor_init:
                yield from classify(head, block)
                cur = []
                i = end
                # a stray ';' after an inline body
                while i < len(body) and body[i] in " \t\n;":
                    i += 1
                continue
            cur.append(body[i:end])
            i = end
            continue
        if c == ";":
            yield from classify("".join(cur), None)
            cur = []
        else:
            cur.append(c)
        i += 1


def classify(decl, inline):
    d = decl.strip()
    while True:
        m = re.match(r"^(public|private|protected)\s*:\s*", d)
        if not m:
            break
        d = d[m.end():]
    if not d:
        return
    if re.match(r"^(using|friend|typedef|static_assert)\b", d):
        return
    if re.match(r"^(template\s*<.*?>\s*)?(struct|class|enum|union)\b", d, re.S):
        # a nested type; "struct X {...} fName" declares a field too
        if re.search(r"\}\s*\w+\s*$", d):
            yield ("field", re.search(r"(\w+)\s*$", d).group(1), None)
        return
    if re.match(r"^static\s+(constexpr|const|inline\s+constexpr)\b", d):
        return
    flat = strip_angles(re.sub(r"^template\s*<.*?>\s*", "", d, flags=re.S))
    paren, eq = flat.find("("), flat.find("=")
    is_func = paren >= 0 and (eq < 0 or paren < eq or re.search(r"\boperator\s*\S*=", flat))
    if is_func:
        name = re.search(r"(~?\w+|operator\s*\S+)\s*$", flat[:paren].strip())
        name = name.group(1) if name else "?"
        if inline is None and re.search(r"=\s*(0|default|delete)\s*$", flat):
            return
        yield ("func", name, inline)
        return
    for part in split_top(d, ","):
        m = re.search(r"(\w+)\s*(?:\[[^\]]*\])?\s*(?:=.*|\{.*\})?$", part.strip(), re.S)
        yield ("field", m.group(1) if m else "?", None)


def cpp_definitions(root, cls):
    """{member name: [statement counts]} of the out-of-line definitions of cls's members."""
    defs = {}
    pat = re.compile(r"\b" + re.escape(cls) + r"::(~?\w+|operator\s*[^\s(]+)\s*\(")
    for path in source_files(root, (".cpp",)):
        text = open(path, encoding="utf-8", errors="replace").read()
        if cls + "::" not in text:
            continue
        text = strip_comments(text)
        for m in pat.finditer(text):
            j = match_close(text, m.end() - 1, "(", ")")
            k = j
            # qualifiers, a trailing return type, then an initializer list or the body
            while k < len(text):
                mm = re.match(r"\s*(const|override|noexcept|final|->\s*[\w:&*<> ,]+?(?=\s*\{))\s*", text[k:])
                if not mm or not mm.group(0).strip():
                    break
                k += mm.end()
            rest = text[k:].lstrip()
            k = len(text) - len(rest)
            if rest.startswith(":") and not rest.startswith("::"):
                k += 1
                while True:
                    mm = re.match(r"\s*[\w:<>]+\s*", text[k:])
                    if not mm:
                        break
                    k += mm.end()
                    if k < len(text) and text[k] == "(":
                        k = match_close(text, k, "(", ")")
                    elif k < len(text) and text[k] == "{":
                        k = match_close(text, k, "{", "}")
                    mm = re.match(r"\s*,", text[k:])
                    if not mm:
                        break
                    k += mm.end()
                rest = text[k:].lstrip()
                k = len(text) - len(rest)
            if not rest.startswith("{"):
                continue
            end = match_close(text, k, "{", "}")
            defs.setdefault(m.group(1), []).append(statements(text[k + 1:end - 1]))
    return defs


_SOURCES = {}


def source_files(root, exts):
    key = (root, exts)
    if key not in _SOURCES:
        out = []
        for dirpath, dirnames, filenames in os.walk(root):
            dirnames[:] = [d for d in dirnames if not d.startswith(".") and d != "build" and d != "tests"]
            out += [os.path.join(dirpath, f) for f in filenames if f.endswith(exts)]
        _SOURCES[key] = sorted(out)
    return _SOURCES[key]


def count_class(root, classes, name, details):
    bases_text, body, _ = classes[name]
    fields = one_line = with_body = 0
    defs = None
    for kind, mname, inline in members(body):
        if kind == "field":
            fields += 1
            continue
        if inline is not None:
            n = statements(inline)
        else:
            if defs is None:
                defs = cpp_definitions(root, name)
            counts = defs.get(mname)
            n = max(counts) if counts else 99
        if n <= 1:
            one_line += 1
        else:
            with_body += 1
            if details:
                print(f"    body: {name}::{mname}")
    return fields, one_line, with_body


def base_names(bases_text):
    out = []
    for part in split_top(bases_text.lstrip(":"), ","):
        m = re.search(r"(\w+)\s*(?:<.*>)?\s*$", part.strip())
        if m:
            out.append(m.group(1))
    return out


IMAGE_VIEW_DIRS = ["view", "layers", "pdfwrite", "codecs", "io", "bitmap", "foundation", "platform", "transitions"]


def library_dirs(root):
    """Every library folder (a top-level folder holding headers; not the tests, the benchmarks
    or the painter)."""
    out = []
    for d in sorted(os.listdir(root)):
        if d.startswith(".") or d in ("build", "tests", "bench", "app"):
            continue
        if glob.glob(os.path.join(root, d, "*.h")):
            out.append(d)
    return out


def header_lines(root, header, dirs=IMAGE_VIEW_DIRS):
    flags = []
    for d in dirs:
        flags.append("-I" + os.path.join(root, d))
    with tempfile.TemporaryDirectory() as tmp:
        tu = os.path.join(tmp, "includer.cpp")
        with open(tu, "w") as f:
            f.write(f'#include "{os.path.basename(header)}"\n')
        out = subprocess.run(["g++", "-std=c++20", "-M", "-MT", "x"] + flags + [tu], capture_output=True,
                             text=True, check=True).stdout
    files = set()
    root_abs = os.path.abspath(root) + os.sep
    for tok in out.replace("\\\n", " ").split()[1:]:
        p = os.path.abspath(tok)
        if p.startswith(root_abs) and p != tu:
            files.add(p)
    lines = sum(sum(1 for _ in open(p, encoding="utf-8", errors="replace")) for p in files)
    return len(files), lines


def includer_count(root, header):
    base = re.escape(os.path.basename(header))
    folder = re.escape(os.path.dirname(header))
    rx = re.compile(r'#include [<"](' + folder + r'/)?' + base + r'[>"]')
    includers = 0
    for dirpath, dirnames, filenames in os.walk(root):
        dirnames[:] = [d for d in dirnames if not d.startswith(".") and d != "build"]
        for f in filenames:
            if f.endswith((".h", ".cpp")):
                with open(os.path.join(dirpath, f), encoding="utf-8", errors="replace") as fh:
                    if rx.search(fh.read()):
                        includers += 1
    return includers


def read_classes(paths):
    text = "\n".join(strip_comments(open(p).read()) for p in paths)
    return class_defs(text)


def field_count(classes):
    return sum(sum(1 for k, _, _ in members(body) if k == "field") for _, body, _ in classes.values())


def report_thumbnail_view(root, details):
    cls, header = "TRSCustomMView", "multiview/rsmview.h"
    own_headers = sorted(glob.glob(root + "/multiview/rsmview*.h"))
    classes = read_classes(own_headers)
    if cls not in classes:
        sys.exit(f"{cls} not found in multiview/rsmview*.h")
    # Its bases are interfaces and controls of other folders: the class is counted alone.
    f, o, w = count_class(root, classes, cls, details)
    print(f"{cls}: fields {f} one-line {o} with-body {w} members {f + o + w}")
    print(f"fields declared in multiview/rsmview*.h (every class and struct): {field_count(classes)}")
    # The parts the view holds in headers of their own: the multiview/ headers its private
    # holder of parts (multiview/rsmview_parts_p.h) includes.
    holder = os.path.join(root, "multiview/rsmview_parts_p.h")
    parts = []
    if os.path.exists(holder):
        for name in re.findall(r'#include "(rsm[a-z_]*\.h)"', open(holder, encoding="utf-8").read()):
            p = os.path.join(root, "multiview", name)
            if os.path.exists(p) and p not in own_headers and not name.startswith("rsmview"):
                parts.append(p)
    parts.sort()
    if parts:
        print(f"fields declared in the thumbnail view's part headers "
              f"({', '.join(os.path.relpath(p, root) for p in parts)}): {field_count(read_classes(parts))}")
    n, lines = header_lines(root, header, library_dirs(root))
    print(f"project headers an includer of {header} compiles: {n} files, {lines} lines")
    print(f"includers of {header}: {includer_count(root, header)}")


def report_parts(root):
    """The image view's parts: which hold the whole view, the calls their units make into it,
    their hosts' methods, and the host bodies that call a view name only forwarding to a part
    (a host should call that part itself; names a descendant may override stay on the view)."""
    read = {p: open(p).read() for p in glob.glob(root + "/view/*.h") + glob.glob(root + "/view/*.cpp")}
    view_header = read[os.path.join(root, "view/rastrumview.h")] if os.path.join(root, "view/rastrumview.h") in read \
        else open(root + "/view/rastrumview.h").read()
    holders = sorted(os.path.basename(p) for p, t in read.items()
                     if p.endswith(".h") and not os.path.basename(p).startswith("rastrumview")
                     and re.search(r"TRastrumView&\s+V;", t))
    # the calls the parts' member functions make through a view they hold (V.)
    parts = set()
    for p, t in read.items():
        if p.endswith(".h") and not os.path.basename(p).startswith("rastrumview"):
            parts |= set(re.findall(r"^class (TRSView\w+)\s*(?::[^{]*)?\{", t, re.M))
    into_view = 0
    for p, t in read.items():
        if not p.endswith(".cpp"):
            continue
        t = strip_comments(t)
        for m in re.finditer(r"\b(TRSView\w+)::~?\w+\([^;{]*?\)[^;{]*\{", t, re.S):
            if m.group(1) not in parts:
                continue
            i, depth = m.end(), 1
            while depth and i < len(t):
                depth += (t[i] == "{") - (t[i] == "}")
                i += 1
            into_view += len(re.findall(r"\bV\.", t[m.end():i]))
    host_methods = sum(len(re.findall(r"=\s*0\s*;", strip_comments(t))) for p, t in read.items()
                       if p.endswith(".h") and re.search(r"class IRSView\w*Host\b", t))
    # the view's one-statement forwards to a part, and the names a descendant may override
    forwards = set()
    for t in read.values():
        forwards |= set(re.findall(r"TRastrumView::(\w+)\([^;{]*?\)\s*(?:const)?\s*\{\s*(?:return\s+)?"
                                   r"fParts->[^;]*;\s*\}", t, re.S))
    forwards |= set(re.findall(r"(\w+)\([^;{]*?\)\s*(?:const)?\s*\{\s*(?:return\s+)?fParts->[^;]*;\s*\}",
                               view_header, re.S))
    virtual = set()
    for p, t in read.items():
        if p.endswith(".h"):
            virtual |= set(re.findall(r"virtual[^;(]*?\b(\w+)\s*\(", t))
    virtual |= set(re.findall(r"\b(\w+)\s*\([^;{)]*\)[^;{]*\boverride\b", view_header))
    through = 0
    for t in read.values():
        for m in re.finditer(r"class TRastrumView::\w+\s+final[^{]*\{", t):
            i, depth = m.end(), 1
            while depth and i < len(t):
                depth += (t[i] == "{") - (t[i] == "}")
                i += 1
            through += sum(1 for n in re.findall(r"\bV\.(\w+)\(", t[m.end():i])
                           if n in forwards and n not in virtual)
    print(f"image view parts holding the whole view: {len(holders)}" + (f" ({', '.join(holders)})" if holders else ""))
    print(f"calls into the whole view from the parts' member functions: {into_view}")
    print(f"methods of the parts' host interfaces: {host_methods}")
    print(f"host calls of a view name that only forwards to a part: {through}")


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("root", nargs="?", default=".")
    ap.add_argument("--class", dest="cls", default="TRastrumView")
    ap.add_argument("--header", default="view/rastrumview.h")
    ap.add_argument("--details", action="store_true", help="list the members with a body")
    a = ap.parse_args()
    root = a.root
    text = "\n".join(strip_comments(open(p).read()) for p in sorted(glob.glob(root + "/view/*.h")))
    classes = class_defs(text)
    if a.cls not in classes:
        sys.exit(f"{a.cls} not found in view/*.h")

    friends = set(re.findall(r"\bfriend\s+class\s+(\w+)", classes[a.cls][1]))
    seen, order = set(), [a.cls]
    todo = [a.cls]
    while todo:
        c = todo.pop(0)
        for b in base_names(classes[c][0]):
            if b in classes and b not in seen and b != a.cls:
                seen.add(b)
                order.append(b)
                todo.append(b)
    total = [0, 0, 0]
    for c in order:
        f, o, w = count_class(root, classes, c, a.details)
        total = [total[0] + f, total[1] + o, total[2] + w]
        tag = " (mixin with friend access)" if c in friends else ""
        print(f"  {c}: fields {f} one-line {o} with-body {w}{tag}")
    print(f"{a.cls} with bases: classes {len(order)} fields {total[0]} one-line {total[1]} "
          f"with-body {total[2]} members {sum(total)}")
    print(f"mixin bases with friend access: {len([c for c in order if c in friends])}")
    own = count_class(root, classes, a.cls, False)
    print(f"{a.cls} itself: fields {own[0]} one-line {own[1]} with-body {own[2]} members {sum(own)}")

    print(f"fields declared in view/*.h (every class and struct): {field_count(classes)}")

    n, lines = header_lines(root, a.header)
    print(f"project headers an includer of {a.header} compiles: {n} files, {lines} lines")
    print(f"includers of {a.header}: {includer_count(root, a.header)}")
    if a.cls == "TRastrumView":
        report_parts(root)

    print()
    report_thumbnail_view(root, a.details)


if __name__ == "__main__":
    main()
