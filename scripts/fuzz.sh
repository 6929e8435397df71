#!/usr/bin/env bash
# Builds the fuzz harnesses as libFuzzer programs (clang, RS_FUZZ=ON) in build/fuzz and runs
# each for a given time, then prints per harness the inputs executed and the findings.
#
#   scripts/fuzz.sh [-t SECONDS] [-j JOBS] [-n | -r] [-s REF] [HARNESS ...]
#     -t  time per harness (default 600)
#     -j  build jobs (default: the processors)
#     -n  build only, run nothing
#     -r  run only the harnesses built before (no configure, no build): several runs at once,
#         each pinned to a core of its own, share one build
#     -s  only the harnesses whose source changed since the git revision REF (all of them when
#         a header they share changed; none: nothing to do)
#     HARNESS: short names (tiff, dicom, layers_stream ...); all of tests/fuzz/ by default
#
# The harnesses run one after another. A run's own corpus is build/fuzz/corpus/<name> (the
# committed seeds in tests/fuzz/corpus/<name> are read, never written); what a run finds
# (crash-*, leak-*, oom-*, timeout-*) lands in build/fuzz/findings/<name>/. After a finding
# the harness starts again for the rest of its time, so one fault does not hide the others.
# Mend each finding and copy its file into tests/fuzz/corpus/<name>/: the replay build runs
# it from then on.
source "$(dirname "$0")/common.sh"

SECONDS_EACH=600
BUILD_ONLY=0
RUN_ONLY=0
SINCE=""
while getopts "t:j:nrs:" opt; do
  case $opt in
    t) SECONDS_EACH=$OPTARG ;;
    j) JOBS=$OPTARG ;;
    n) BUILD_ONLY=1 ;;
    r) RUN_ONLY=1 ;;
    s) SINCE=$OPTARG ;;
    *) echo "usage: $0 [-t seconds] [-j jobs] [-n | -r] [-s ref] [harness ...]" >&2; exit 2 ;;
  esac
done
shift $((OPTIND - 1))

BUILD=$ROOT/build/fuzz
if [ -n "$SINCE" ]; then
  changed=$(git -C "$ROOT" diff --name-only "$SINCE" -- tests/fuzz/)
  NAMES=()
  if echo "$changed" | grep -q '^tests/fuzz/[^/]*\.h$'; then
    for f in "$ROOT"/tests/fuzz/*_fuzz.cpp; do NAMES+=("$(basename "$f" _fuzz.cpp)"); done
  else
    for f in $(echo "$changed" | grep '^tests/fuzz/[^/]*_fuzz\.cpp$'); do
      [ -f "$ROOT/$f" ] && NAMES+=("$(basename "$f" _fuzz.cpp)")
    done
  fi
  if [ ${#NAMES[@]} -eq 0 ]; then
    echo "no harness changed since $SINCE"
    exit 0
  fi
elif [ $# -gt 0 ]; then
  NAMES=("$@")
else
  NAMES=()
  for f in "$ROOT"/tests/fuzz/*_fuzz.cpp; do
    n=$(basename "$f" _fuzz.cpp)
    NAMES+=("$n")
  done
fi
for n in "${NAMES[@]}"; do
  [ -f "$ROOT/tests/fuzz/${n}_fuzz.cpp" ] || { echo "no harness tests/fuzz/${n}_fuzz.cpp" >&2; exit 2; }
done

if [ "$RUN_ONLY" = 1 ]; then
  for n in "${NAMES[@]}"; do
    [ -x "$BUILD/tests/fuzz/${n}_fuzz" ] || { echo "not built: $BUILD/tests/fuzz/${n}_fuzz" >&2; exit 2; }
  done
else
  cmake -S "$ROOT" -B "$BUILD" -G Ninja -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
    -DRS_FUZZ=ON -DRS_BUILD_BENCH=OFF -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
  TARGETS=()
  for n in "${NAMES[@]}"; do TARGETS+=("${n}_fuzz"); done
  cmake --build "$BUILD" -j "$JOBS" --target "${TARGETS[@]}"
  [ "$BUILD_ONLY" = 1 ] && exit 0
fi

export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=0}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
export QT_QPA_PLATFORM=offscreen
SUMMARY=()
TOTAL_FINDINGS=0
for n in "${NAMES[@]}"; do
  prog=$BUILD/tests/fuzz/${n}_fuzz
  work=$BUILD/corpus/$n
  found=$BUILD/findings/$n
  log=$BUILD/logs/$n.log
  mkdir -p "$work" "$found" "$(dirname "$log")"
  : >"$log"
  seeds=()
  [ -d "$ROOT/tests/fuzz/corpus/$n" ] && seeds+=("$ROOT/tests/fuzz/corpus/$n")
  extra=()
  [ -f "$ROOT/tests/fuzz/$n.dict" ] && extra+=("-dict=$ROOT/tests/fuzz/$n.dict")
  before=$(find "$found" -maxdepth 1 -type f | wc -l)
  execs=0
  runs=0
  end=$(( $(date +%s) + SECONDS_EACH ))
  # Started again after each finding, at most 20 times, until the harness's time is spent.
  while [ "$runs" -lt 20 ]; do
    left=$(( end - $(date +%s) ))
    [ "$left" -lt 1 ] && break
    runs=$((runs + 1))
    listed=$(mktemp)
    find "$found" -maxdepth 1 -type f | sort >"$listed"
    set +e
    "$prog" -max_total_time="$left" -rss_limit_mb=2048 -malloc_limit_mb=2048 -timeout=25 \
      -print_final_stats=1 -artifact_prefix="$found/" "${extra[@]}" "$work" "${seeds[@]}" \
      >>"$log" 2>&1
    rc=$?
    set -e
    # The executions of this run: its final statistics, else its last status line.
    n_exec=$(grep -a '^stat::number_of_executed_units:' "$log" | tail -1 | awk '{ print $2 }')
    [ -z "$n_exec" ] && n_exec=0
    execs=$((execs + n_exec))
    # Each run's statistics are counted once.
    sed -i 's/^stat::number_of_executed_units:/counted::number_of_executed_units:/' "$log"
    if [ "$rc" -eq 0 ]; then
      # A run that ended well found nothing: files written meanwhile come from the decoding
      # children (they inherit libFuzzer's signal handlers; a library's stop there is a failed
      # decode the harness accepts). They are kept aside, not counted.
      mkdir -p "$found/children"
      find "$found" -maxdepth 1 -type f | sort | comm -13 "$listed" - | xargs -r mv -t "$found/children"
      rm -f "$listed"
      break
    fi
    rm -f "$listed"
  done
  after=$(find "$found" -maxdepth 1 -type f | wc -l)
  new=$((after - before))
  TOTAL_FINDINGS=$((TOTAL_FINDINGS + new))
  line=$(printf "%-16s %12d executions  %3d findings" "$n" "$execs" "$new")
  [ "$new" -gt 0 ] && line="$line  ($found)"
  echo "$line"
  SUMMARY+=("$line")
done
echo "== ${SECONDS_EACH} s per harness"
printf "%s\n" "${SUMMARY[@]}"
[ "$TOTAL_FINDINGS" -eq 0 ]
