#!/usr/bin/env bash
# Writes cmake/startup-order.txt: the functions the light programs (the converter and the peer
# benchmark driver) run on small conversions (pictures, a PDF page), from their start to their
# exit, one symbol a line. The link places these functions side by side ahead of the rest of the code
# (rs_light_program, cmake/Rastrum.cmake), so a start touches a few dozen pages of code instead
# of one in every part of the program. A name that no longer exists only loses its place; run
# this again when the start chain or the registration of formats changes.
#
# usage: scripts/startup_order.sh [BUILD_DIR]
#   BUILD_DIR: a build of the light programs (default build/peerbench; configured if missing).
# Needs valgrind (callgrind).
set -euo pipefail
ROOT=$(cd "$(dirname "$0")/.." && pwd)
BUILD=${1:-$ROOT/build/peerbench}
OUT=$ROOT/cmake/startup-order.txt
command -v valgrind >/dev/null || { echo "startup_order.sh: valgrind is needed" >&2; exit 1; }
if [ ! -f "$BUILD/CMakeCache.txt" ]; then
  cmake -S "$ROOT" -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
fi
cmake --build "$BUILD" --target rastrum rastrum_peerbench rs_pdfpage_module >/dev/null
CONV=$BUILD/tools/rastrum
DRIVER=$BUILD/bench/rastrum_peerbench

WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT
printf 'P6\n4 4\n255\n' >"$WORK/tiny.ppm"
head -c 48 /dev/zero | tr '\0' '\200' >>"$WORK/tiny.ppm"

# Each run: (program, arguments...). The names come from callgrind's record of every
# function entered, unmangled names kept (the linker matches sections by them).
run() {
  local prog=$1
  shift
  valgrind --tool=callgrind --demangle=no --callgrind-out-file="$WORK/cg.$#.$RANDOM" \
    "$prog" "$@" >/dev/null 2>&1
}
run "$DRIVER" --threads 1 start "$WORK/tiny.ppm" "$WORK/a.ppm"
run "$CONV" convert "$WORK/tiny.ppm" "$WORK/b.png"
run "$CONV" convert "$WORK/b.png" "$WORK/c.jpg"
run "$CONV" convert "$WORK/c.jpg" "$WORK/d.ppm"
# A page of a PDF document: detection asks every format before PDF, then the page module draws.
python3 - "$ROOT/bench" "$WORK/t.pdf" <<'PYEOF'
import sys
sys.path.insert(0, sys.argv[1])
from hostile_files import pdf
open(sys.argv[2], "wb").write(pdf([
    b"<< /Type /Catalog /Pages 2 0 R >>", b"<< /Type /Pages /Count 1 /Kids [3 0 R] >>",
    b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 72 72] /Contents 4 0 R "
    b"/Resources << /Font << /F1 5 0 R >> >> >>",
    b"<< /Length 33 >>\nstream\nBT /F1 12 Tf 8 30 Td (page) Tj ET\nendstream",
    b"<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"]))
PYEOF
run "$CONV" --threads 1 convert --page 1 "$WORK/t.pdf" "$WORK/e.ppm"

python3 - "$WORK" "$OUT" "$CONV" "$DRIVER" <<'EOF'
import glob, os, re, subprocess, sys
work, out, programs = sys.argv[1], sys.argv[2], sys.argv[3:]
names = set()
for f in glob.glob(os.path.join(work, "cg.*")):
    lines = open(f, errors="replace").read().splitlines()
    obs, fns = {}, {}
    for l in lines:
        m = re.match(r"^c?ob=\((\d+)\) (.*)", l)
        if m:
            obs[m.group(1)] = m.group(2)
        m = re.match(r"^c?fn=\((\d+)\) (.*)", l)
        if m:
            fns[m.group(1)] = m.group(2)
    ob = ""
    for l in lines:
        m = re.match(r"^ob=\((\d+)\)", l)
        if m:
            ob = obs[m.group(1)]
            continue
        m = re.match(r"^fn=\((\d+)\)", l)
        # Code placed by an earlier list sits in a section of its own, which callgrind does
        # not name ("???"): such names count when the programs define them (below).
        if m and os.path.basename(ob) in ("rastrum", "rastrum_peerbench", "???"):
            names.add(fns[m.group(1)])
# Only functions the programs define (not addresses, not the loader's).
defined, resolvers = set(), set()
for p in programs:
    for l in subprocess.run(["nm", "--defined-only", p], capture_output=True, text=True).stdout.splitlines():
        parts = l.split()
        if len(parts) == 3 and parts[1] in "tTwW":
            defined.add(parts[2])
        elif len(parts) == 3 and parts[1] == "i":
            # A function with one body per processor kind: its chooser runs as the loader
            # binds it, under the plain name.
            resolvers.add(parts[2])
keep = set(n for n in names if n in defined) | set(n + ".resolver" for n in names if n in resolvers)
# A complete-object constructor or destructor (C1, D1) is an alias in the section of the
# base-object one (C2, D2), which carries the section's name.
keep |= set(re.sub(r"(C|D)1(E|I)", r"\g<1>2\2", n) for n in keep)
keep = sorted(keep)
keep = [n for n in keep if re.fullmatch(r"[A-Za-z0-9_.$]+", n)]
with open(out, "w") as f:
    for n in keep:
        f.write(n + "\n")
print("%s: %d functions" % (out, len(keep)))
EOF
