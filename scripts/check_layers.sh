#!/usr/bin/env bash
# The layer check: a library folder includes only headers of its own floor and the floors
# below it (docs/ARCHITECTURE.md, "Floors and folders"). Headers are included by bare name, so
# each quoted include is looked up among the folders' headers; one that lives on a higher floor
# fails the check, and so does one of a sibling (a folder on the same floor that must not
# include it). A program-only library is included by programs alone: by no library folder and
# only by the program and test folders listed for it. A folder with a CMakeLists.txt that has
# no floor yet fails too: a new folder is given its place here and in the architecture note
# first. Floors of folders that do not exist yet are kept ready for them.
# Usage: scripts/check_layers.sh [root]   (prints each offending include, exits 1 on any)
set -euo pipefail
ROOT=${1:-$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)}
cd "$ROOT"

# The floors, lowest first. Folders on one line share a floor: those joined by a space may
# include each other, those split by "|" are siblings and may not.
FLOORS=(
  "platform"
  "foundation"
  "bitmap"
  "io"
  "codecs"
  "pdfwrite | richtext"
  "layers | transitions"
  "view"
  "viewtools | pdfview"
  "processing"
  "formats | dialogs"
  "acquire | adjustdialogs"
  "multiview | vector"
  "actions"
  "app"
)
# Program-only libraries: folder, then the program and test folders that may include it.
PROGRAM_ONLY=(
  "app: painter tools bench tests/app tests/common tests/dialogs"
)
# Programs, benchmarks and tests stand on top of everything and are not checked for floors.
TOP="tools painter bench tests cmake scripts docs build"

declare -A FLOOR_OF GROUP_OF
for i in "${!FLOORS[@]}"; do
  IFS='|' read -ra groups <<<"${FLOORS[$i]}"
  for j in "${!groups[@]}"; do
    for d in ${groups[$j]}; do FLOOR_OF[$d]=$i; GROUP_OF[$d]=$i.$j; done
  done
done
declare -A USERS_OF
for line in "${PROGRAM_ONLY[@]}"; do USERS_OF[${line%%:*}]=${line#*:}; done

fail=0
for cm in */CMakeLists.txt; do
  d=${cm%%/*}
  case " $TOP " in *" $d "*) continue ;; esac
  if [ -z "${FLOOR_OF[$d]+x}" ]; then
    echo "layer check: folder $d/ has no floor (give it one in FLOORS of scripts/check_layers.sh and in docs/ARCHITECTURE.md, \"Floors and folders\")"
    fail=1
  fi
done

# One pass: "H group folder name" for every header, then "I group folder file:line:text" for
# every quoted include of a library folder; a header name belongs to the lowest folder that
# has it. A group is "floor.sibling".
listing() {
  local d
  for d in "${!FLOOR_OF[@]}"; do
    [ -d "$d" ] || continue
    find "$d" -maxdepth 1 -name '*.h' -printf "H ${GROUP_OF[$d]} $d %f\n"
  done
  for d in "${!FLOOR_OF[@]}"; do
    [ -d "$d" ] || continue
    find "$d" -maxdepth 1 \( -name '*.h' -o -name '*.cpp' \) -print0 |
      xargs -0 -r grep -nHE '^[[:space:]]*#[[:space:]]*include[[:space:]]*"' |
      sed "s|^|I ${GROUP_OF[$d]} $d |"
  done
}
if ! listing | awk -v only="${!USERS_OF[*]}" '
  BEGIN { n = split(only, o, " "); for (i = 1; i <= n; ++i) programonly[o[i]] = 1 }
  $1 == "H" {
    if (!($4 in group) || int($2) < int(group[$4])) { group[$4] = $2; dir[$4] = $3 }
    next
  }
  $1 == "I" {
    split($0, q, "\""); n = q[2]; sub(/.*\//, "", n)
    if (!(n in group) || dir[n] == $3) next
    split($4, at, ":")
    if (dir[n] in programonly) {
      printf "layer check: %s:%s includes %s of %s/, a library for programs only\n", at[1], at[2], n, dir[n]
      bad = 1
    } else if (int(group[n]) > int($2)) {
      printf "layer check: %s:%s includes %s of %s/, a floor above %s/\n", at[1], at[2], n, dir[n], $3
      bad = 1
    } else if (int(group[n]) == int($2) && group[n] != $2) {
      printf "layer check: %s:%s includes %s of %s/, a sibling of %s/\n", at[1], at[2], n, dir[n], $3
      bad = 1
    }
  }
  END { exit bad }'; then
  fail=1
fi

# The programs and tests that include a program-only library must be listed for it.
for lib in "${!USERS_OF[@]}"; do
  [ -d "$lib" ] || continue
  headers=$(find "$lib" -maxdepth 1 -name '*.h' -printf '%f\n' | sed 's/[.]/[.]/g' | paste -sd'|')
  [ -n "$headers" ] || continue
  while IFS= read -r hit; do
    file=${hit%%:*}
    ok=0
    for user in ${USERS_OF[$lib]}; do
      case "$file" in "$user"/*) ok=1 ;; esac
    done
    if [ "$ok" -eq 0 ]; then
      echo "layer check: $hit: includes a header of $lib/, which only $(echo ${USERS_OF[$lib]}) may include"
      fail=1
    fi
  done < <(for t in $TOP; do [ -d "$t" ] && [ "$t" != build ] && [ "$t" != "$lib" ] && echo "$t"; done |
    xargs -r grep -rnHE --include='*.h' --include='*.cpp' "^[[:space:]]*#[[:space:]]*include[[:space:]]*\"($headers)\"" || true)
done

[ "$fail" -eq 0 ] && echo "layer check: every include stays on its floor or below"
exit "$fail"
