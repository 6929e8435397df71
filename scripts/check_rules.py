#!/usr/bin/env python3
"""The rules of docs/ARCHITECTURE.md ("Rules the checks hold") as checks over the sources.

Each rule is one function below that yields (path, line) for every place that breaks it. The
places still left are listed in scripts/check_rules_allowed.txt, one a line:

    rule | path | the line as it stands, without its leading and trailing blanks

The check fails on a place that is not on the list and on a listed place that no longer
occurs, so the list only shrinks: mend a place and delete its line; a listed line that was
reworded is written again as it is now. A line that occurs twice in a file is listed twice.

    scripts/check_rules.py [root]            every rule
    scripts/check_rules.py [root] RULE ...   the named rules only
    scripts/check_rules.py --list            the rules and what each holds
"""
import os
import re
import subprocess
import sys
from collections import Counter

ALLOW_LIST = "scripts/check_rules_allowed.txt"
CODE = (".cpp", ".h")
# Tests and benchmarks build what they check by hand (numbers of formats, inline texts).
NOT_LIBRARY = ("tests/", "bench/", "build/")


def tracked_files(root):
    try:
        # tracked files and new ones not yet added (a new file is checked before its commit)
        out = subprocess.run(["git", "-C", root, "ls-files", "-z", "--cached", "--others",
                              "--exclude-standard"], check=True, capture_output=True).stdout.decode("utf-8")
        return sorted(f for f in out.split("\0") if f)
    except (OSError, subprocess.CalledProcessError):
        found = []
        for top, dirs, files in os.walk(root):
            dirs[:] = [d for d in dirs if d not in (".git", "build")]
            found += [os.path.relpath(os.path.join(top, f), root) for f in files]
        return sorted(found)


class Sources:
    def __init__(self, root):
        self.root = root
        self.files = tracked_files(root)
        self._text = {}

    def text(self, path):
        if path not in self._text:
            try:
                with open(os.path.join(self.root, path), encoding="utf-8") as fh:
                    self._text[path] = fh.read()
            except (OSError, UnicodeDecodeError):
                self._text[path] = ""
        return self._text[path]

    def lines(self, path):
        return self.text(path).splitlines()

    def library_code(self, *outside):
        for f in self.files:
            if f.endswith(CODE) and not f.startswith(NOT_LIBRARY + outside):
                yield f

    def matches(self, paths, pattern, words=()):
        """Lines of paths that match pattern; a file is searched only when it holds one of
        words (plain substrings every match contains, which are found far faster)."""
        for f in paths:
            text = self.text(f)
            if words and not any(w in text for w in words):
                continue
            if not pattern.search(text):
                continue
            for line in self.lines(f):
                if pattern.search(line):
                    yield f, line


FILE_CODE = re.compile(
    r"\b(FileType|FileFormat|SaveFormat|ImageFormat|format)(\(\))?\s*(==|!=|=)\s*[1-9][0-9]*\b"
    r"|case (4118|8196|8214|8222)\b"
    r"|\?\s*[1-9][0-9]*\s*:\s*\w*FileType\w*\("
    r"|FileType\w*\([^()]*\)\s*:\s*[1-9][0-9]*\b")


def rule_file_codes(src):
    """A format named by its number: a file code compared with or set to a number other than
    0 (no format), a plug-in or image-library code as a case label, a number beside a file-type
    look-up in a choice. Formats are named by their ft:: names (io/rsformats.h)."""
    return src.matches(src.library_code(), FILE_CODE, ("Format", "format", "FileType", "case "))


# The text is the literal (a literal followed by more arguments names a parameter).
INLINE_THROW = re.compile(r'throw\s+[A-Za-z_:]*E[A-Za-z]*\(\s*(std::string\(\s*)?"([^"\\]|\\.)*"\s*[)+]')


def rule_inline_throws(src):
    """An exception text written at the throw site instead of a catalogue entry
    (foundation/rsmessages.h, platform/rtlconsts.h)."""
    return src.matches(src.library_code(), INLINE_THROW, ("throw",))


LAYER_KIND = re.compile(
    r"\b(dynamic|static)_cast<\s*(const\s+)?TRS[A-Za-z]*Layer\s*[&*]"
    r"|\bKind\(\)\s*(==|!=)\s*TRSLayerKind::|TRSLayerKind::\w+\s*(==|!=)\s*\w+(\.|->)\w*Kind\(\)"
    r"|\bswitch\s*\(\s*\w+(\.|->)(Layer)?Kind\(\)\s*\)")


def rule_layer_kinds(src):
    """A layer's kind asked outside layers/ (a cast to a layer class, a comparison of a layer's
    Kind(), a switch over it): what differs by kind is a virtual of the layer."""
    return src.matches(src.library_code("layers/"), LAYER_KIND, ("Layer", "Kind()"))


CONTROL_LOOKUP = re.compile(r'\bControl\("')


def rule_control_lookups(src):
    """A dialog control looked up by its name; dialogs bind their controls through a form page."""
    return src.matches(src.library_code(), CONTROL_LOOKUP, ('Control("',))


WHOLE_VIEW = re.compile(r"^\s*TRastrumView\s*&\s*\w+\s*;", re.M)


def rule_parts_hold_view(src):
    """A part of the image view (a header of view/ other than the view's own) holding the whole
    view: parts reach each other through their shared context."""
    parts = (f for f in src.library_code() if f.startswith("view/") and f.endswith(".h")
             and not os.path.basename(f).startswith("rastrumview"))
    return src.matches(parts, WHOLE_VIEW)


MENU_ITEM = re.compile(r"\bItems\(\)\.Add\(|make_unique<TMenuItem>|\bnew TMenuItem\b|\b[wm]\.Action\(")
LAYOUT_FILES = ("actions/rsxtoolbars_catalogue.cpp", "actions/rsxpopupmenus.cpp")


def rule_menu_items(src):
    """A menu item or toolbar button made outside the layout of the toolbars and context menus
    (the toolbar catalogue and the popup menu builders; platform/ holds the classes)."""
    places = (f for f in src.library_code("platform/") if f not in LAYOUT_FILES)
    return src.matches(places, MENU_ITEM, ("Items().Add(", "TMenuItem", ".Action("))


FORMAT_SWITCH = re.compile(r"\bswitch\s*\((.*?)\)\s*\{?(.*)$")
FORMAT_VALUE = re.compile(r"\b(FileType|FileFormat|SaveFormat|ImageFormat)\w*\b")
CASE_LABEL = re.compile(r"\bcase\s+((?:[^:]|::)+?)\s*:(?!:)")
FORMAT_LABEL = re.compile(r"^(ft::\w+|4118|8196|8214|8222)$")


def rule_format_switches(src):
    """A switch over format codes outside io/ and the codecs (codecs/, formats/): what a
    component asks of a format is a field of its format record."""
    for f in src.library_code("io/", "codecs/", "formats/"):
        lines = src.lines(f)
        for i, line in enumerate(lines):
            m = FORMAT_SWITCH.search(line)
            if not m:
                continue
            if FORMAT_VALUE.search(m.group(1)):
                yield f, line
                continue
            # the first case label, on the switch's line or one of the next
            for after in [m.group(2)] + lines[i + 1:i + 8]:
                label = CASE_LABEL.search(after)
                if label:
                    if FORMAT_LABEL.match(label.group(1)):
                        yield f, line
                    break


# Words that point at the outside requirements text rather than name a behaviour: its
# sections ("the P" "art", numbered ones), its files and the short word for it.
OUTSIDE_WORDS = re.compile(
    r"\bthe " + "Pa" + r"rts?\b|\b" + "Pa" + r"rts? [0-9]+\.[0-9]*"
    r"|\b" + "pie" + r"ce-?[0-9]+\b|\b(the|per|our|this|in|see) " + "sp" + r"ec\b"
    r"|\b" + "sp" + r"ec(\.md|/)|shared/" + "sp" + r"ec|\boverview\.md\b")
TEXT = (".cpp", ".h", ".md", ".txt", ".sh", ".py", ".cmake", ".in", ".json", ".toml", ".yml")
OWN_FILES = ("scripts/check_rules.py", ALLOW_LIST)


def rule_outside_words(src):
    """Words of the requirements text the system was written from in code, comments, docs,
    scripts or test sources: name the behaviour instead. Test data from outside is left out."""
    places = (f for f in src.files
              if (f.endswith(TEXT) or os.path.basename(f) == "CMakeLists.txt")
              and f not in OWN_FILES and not f.startswith(("tests/data/", "tests/fuzz/corpus/", "build/")))
    return src.matches(places, OUTSIDE_WORDS, ("Pa" + "rt", "pie" + "ce", "sp" + "ec", "overview"))


DECISIONS = "docs/decisions/"
STATUS = re.compile(r"^Status: (current|replaced by ([\w.-]+\.md))$")


def rule_decision_records(src):
    """A decision record (docs/decisions/*.md) carries, in its first lines, the status line
    "Status: current" or "Status: replaced by <file>.md" naming a record that exists, and the
    index docs/decisions/README.md lists it."""
    records = [f for f in src.files if f.startswith(DECISIONS) and f.endswith(".md")
               and "/" not in f[len(DECISIONS):] and not f.endswith("/README.md")]
    index = src.text(DECISIONS + "README.md")
    for f in records:
        lines = src.lines(f)
        if not lines:
            continue  # deleted in the working tree
        status = [STATUS.match(line) for line in lines[:6] if line.startswith("Status:")]
        if not status or not status[0]:
            yield f, "no status line (Status: current, or Status: replaced by <file>.md)"
        elif status[0].group(2) and DECISIONS + status[0].group(2) not in records:
            yield f, f"replaced by a record that does not exist: {status[0].group(2)}"
        name = f[len(DECISIONS):]
        if f"({name})" not in index:
            yield f, f"not listed in {DECISIONS}README.md"


RULES = {
    "file-codes": rule_file_codes,
    "inline-throws": rule_inline_throws,
    "layer-kinds": rule_layer_kinds,
    "control-lookups": rule_control_lookups,
    "parts-hold-view": rule_parts_hold_view,
    "menu-items": rule_menu_items,
    "format-switches": rule_format_switches,
    "outside-words": rule_outside_words,
    "decision-records": rule_decision_records,
}


def read_allowed(path):
    allowed = Counter()
    with open(path, encoding="utf-8") as fh:
        for n, raw in enumerate(fh, 1):
            line = raw.rstrip("\n")
            if not line.strip() or line.lstrip().startswith("#"):
                continue
            parts = line.split(" | ", 2)
            if len(parts) != 3 or parts[0].strip() not in RULES:
                sys.exit(f"rule check: {path}:{n}: not 'rule | path | line' with a known rule: {line}")
            allowed[(parts[0].strip(), parts[1].strip(), parts[2].strip())] += 1
    return allowed


def main(args):
    if args[:1] == ["--list"]:
        for name, fn in RULES.items():
            print(f"{name}: {' '.join(fn.__doc__.split())}")
        return 0
    root = "."
    if args and os.path.isdir(args[0]):
        root, args = args[0], args[1:]
    names = args or list(RULES)
    unknown = [a for a in names if a not in RULES]
    if unknown:
        print(f"rule check: unknown rules: {' '.join(unknown)} (--list names them)")
        return 2
    src = Sources(root)
    allowed = read_allowed(os.path.join(root, ALLOW_LIST))
    bad = 0
    for name in names:
        found = Counter((name, f, line.strip()) for f, line in RULES[name](src))
        listed = Counter({k: v for k, v in allowed.items() if k[0] == name})
        for (rule, f, line), n in sorted((found - listed).items()):
            for _ in range(n):
                print(f"rule check: {rule}: {f}: not on the list: {line}")
            bad = 1
        for (rule, f, line), n in sorted((listed - found).items()):
            for _ in range(n):
                print(f"rule check: {ALLOW_LIST} lists a place of {rule} that no longer occurs, "
                      f"remove it: {f} | {line}")
            bad = 1
        if not bad:
            print(f"rule check: {name}: {sum(found.values())} places, each on the list")
    return bad


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
