#!/usr/bin/env bash
# The layer check: a library folder includes only headers of its own floor and the floors
# below it (docs/ARCHITECTURE.md, "Layers"). Headers are included by bare name, so each
# quoted include is looked up among the folders' headers; one that lives on a higher floor
# fails the check. A folder with a CMakeLists.txt that has no floor yet fails too: a new
# folder is given its place here and in the architecture note first.
# Usage: scripts/check_layers.sh [root]   (prints each offending include, exits 1 on any)
set -euo pipefail
ROOT=${1:-$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)}
cd "$ROOT"

# The floors, lowest first. Folders of one line share a floor and may include each other.
FLOORS=(
  "platform"
  "foundation"
  "bitmap"
  "io"
  "codecs"
  "layers"
  "view"
  "viewtools"
  "processing"
  "dialogs"
  "app"
  "formats"
)
# Programs, benchmarks and tests stand on top of everything and are not checked.
TOP="tools bench tests cmake scripts docs build"
# Program entries that live in a library's folder but belong to no library: like the programs
# above they may start units of any floor (the painter binds the metafile player of formats/).
PROGRAM_ENTRIES="app/rastrum_painter.cpp"

declare -A FLOOR_OF
for i in "${!FLOORS[@]}"; do
  for d in ${FLOORS[$i]}; do FLOOR_OF[$d]=$i; done
done

fail=0
for cm in */CMakeLists.txt; do
  d=${cm%%/*}
  case " $TOP " in *" $d "*) continue ;; esac
  if [ -z "${FLOOR_OF[$d]+x}" ]; then
    echo "layer check: folder $d/ has no floor (scripts/check_layers.sh, docs/ARCHITECTURE.md)"
    fail=1
  fi
done

# One pass: "H floor folder name" for every header, then "I floor folder file:line:text" for
# every quoted include; a header name belongs to the lowest folder that has it.
listing() {
  local d
  for d in "${!FLOOR_OF[@]}"; do
    [ -d "$d" ] || continue
    find "$d" -maxdepth 1 -name '*.h' -printf "H ${FLOOR_OF[$d]} $d %f\n"
  done
  for d in "${!FLOOR_OF[@]}"; do
    [ -d "$d" ] || continue
    find "$d" -maxdepth 1 \( -name '*.h' -o -name '*.cpp' \) -print0 |
      { grep -zvxF -f <(printf '%s\n' $PROGRAM_ENTRIES) || true; } |
      xargs -0 -r grep -nHE '^[[:space:]]*#[[:space:]]*include[[:space:]]*"' |
      sed "s|^|I ${FLOOR_OF[$d]} $d |"
  done
}
if ! listing | awk '
  $1 == "H" { if (!($4 in floor) || $2 < floor[$4]) { floor[$4] = $2; dir[$4] = $3 } next }
  $1 == "I" {
    split($0, q, "\""); n = q[2]; sub(/.*\//, "", n)
    if ((n in floor) && floor[n] > $2) {
      split($4, at, ":")
      printf "layer check: %s:%s includes %s of %s/, a floor above %s/\n", at[1], at[2], n, dir[n], $3
      bad = 1
    }
  }
  END { exit bad }'; then
  fail=1
fi

[ "$fail" -eq 0 ] && echo "layer check: every include stays on its floor or below"
exit "$fail"
