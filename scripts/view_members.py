#!/usr/bin/env python3
"""Counts what the image view's class declares itself: data fields and member functions.

Usage: scripts/view_members.py [root]

Reads the class body of TRastrumView in view/rastrumview*.h (comments and inline bodies
left out) and prints "fields F functions M members F+M". Fields of the state records the
view inherits (view/rastrumview_records.h) are not the class's own and are counted apart.
"""
import glob
import re
import sys


def class_body(text, name):
    m = re.search(r"\nclass " + name + r"\b[^;{]*\{", text)
    if not m:
        return ""
    body, depth, i = text[m.end():], 1, 0
    while depth and i < len(body):
        depth += {"{": 1, "}": -1}.get(body[i], 0)
        i += 1
    return body[: i - 1]


def declarations(body):
    body = re.sub(r"//[^\n]*", "", body)
    flat, depth = [], 0
    for ch in body:
        if ch == "{":
            depth += 1
            if depth == 1:
                flat.append(";")
        elif ch == "}":
            depth -= 1
        elif depth == 0:
            flat.append(ch)
    for d in "".join(flat).split(";"):
        d = re.sub(r"^\s*(public|private|protected)\s*:", "", d.strip()).strip()
        if d and not re.match(r"^(using|friend|struct|class|enum|template|static_assert)\b", d):
            yield d


def count(decls):
    fields = functions = 0
    for d in decls:
        head = d.split("(")[0]
        if "(" in d and not re.search(r"\b(f[A-Za-z0-9_]\w*|On\w+)\s*(=|\{|$)", head.strip()) \
                and not head.strip().startswith("std::function"):
            functions += 1
        else:
            fields += max(1, len(re.findall(r"\b(?:f[A-Za-z0-9_]\w*|On\w+)\s*(?:=|,|\{|\[|$)", d)))
    return fields, functions


root = sys.argv[1] if len(sys.argv) > 1 else "."
text = "".join(open(p).read() + "\n" for p in sorted(glob.glob(root + "/view/rastrumview*.h")))
f, m = count(declarations(class_body(text, "TRastrumView")))
print(f"fields {f} functions {m} members {f + m}")
records = 0
for p in glob.glob(root + "/view/rastrumview_records.h"):
    for name in re.findall(r"\nstruct (\w+Record) \{", open(p).read()):
        records += count(declarations(class_body(open(p).read().replace("struct " + name, "class " + name), name)))[0]
print(f"record fields {records}")
