#!/usr/bin/env bash
# Installs what is missing, builds everything and runs all tests: every suite under the
# address, behaviour and leak sanitizers, the concurrency suite under the thread sanitizer.
# The benchmarks are compiled and linked in the sanitizer build as a check (CI never runs
# them; the README's Release build gives the figures).
source "$(dirname "$0")/common.sh"
rs_install_deps

# The time of each step, printed at the end (the CI's cost is watched step by step): wall
# seconds, and the CPU seconds (user + system) of the processes the step waited for. The
# background ThreadSanitizer build is counted in the step that waits for it, the last one.
STEP_TIMES=()
STEP_CPU_FILE=$(mktemp)
# CHILD_CPU: "user system" seconds of the waited-for child processes so far (bash's times,
# run in this shell: a command substitution would count its own subshell's children).
rs_child_cpu() {
  times >"$STEP_CPU_FILE"
  CHILD_CPU=$(tail -1 "$STEP_CPU_FILE" | awk '{ for (i = 1; i <= 2; ++i) {
      split($i, p, "m"); sub("s", "", p[2]); v[i] = p[1] * 60 + p[2] }
    printf "%.1f %.1f\n", v[1], v[2] }')
}
step_start() {
  STEP_NAME=$1
  STEP_T0=$(date +%s)
  rs_child_cpu
  STEP_CPU0=$CHILD_CPU
  echo "== $1"
}
step_end() {
  rs_child_cpu
  STEP_TIMES+=("$STEP_NAME: $(( $(date +%s) - STEP_T0 )) s wall, $(echo "$STEP_CPU0 $CHILD_CPU" |
    awk '{ printf "%.0f s user + %.0f s sys", $3 - $1, $4 - $2 }')")
}
TSAN_PID=
rs_test_exit() {
  if [ -n "$TSAN_PID" ] && kill -0 "$TSAN_PID" 2>/dev/null; then
    kill -- "-$TSAN_PID" 2>/dev/null || true
  fi
  printf "%s\n" "${STEP_TIMES[@]}"
  rm -f "$STEP_CPU_FILE"
}
trap rs_test_exit EXIT

# 0. Layout: every C++ file as the repository's .clang-format lays it out.
step_start "clang-format check"
( cd "$ROOT"
  if git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
    git ls-files -z '*.cpp' '*.h'
  else
    find . -path ./build -prune -o \( -name '*.cpp' -o -name '*.h' \) -print0
  fi | xargs -0 -n 40 -P "$JOBS" clang-format --dry-run --Werror )
step_end

# 0b. Layers: no library folder includes a header of a floor above it.
step_start "layer check"
bash "$ROOT/scripts/check_layers.sh" "$ROOT"
step_end

# 0b'. Include circles between the units of a folder: only those still on the list.
step_start "include circle check"
python3 "$ROOT/scripts/include_cycles.py" --allow "$ROOT/scripts/include_cycles_allowed.txt" "$ROOT"
step_end

# 0c. Unity batches: no file-local name twice in one library folder.
step_start "unity-name check"
python3 "$ROOT/scripts/check_unity_names.py" "$ROOT"
step_end

# 0d. The architecture's rules (docs/ARCHITECTURE.md): only the places still on the list.
step_start "rule check"
python3 "$ROOT/scripts/check_rules.py" "$ROOT"
step_end
BUILD=${RS_TEST_BUILD_DIR:-$ROOT/build/test}
TSAN_BUILD=${RS_TSAN_BUILD_DIR:-$ROOT/build/tsan}
export QT_QPA_PLATFORM=offscreen
# A freed block waits in a 32 MiB quarantine (the default is 256 MiB) before its memory is
# handed out again: a use after free of anything freed since is still caught, and the tests
# touch a fifth fewer fresh pages (on these machines a page's first touch costs 12-17 us: the
# codecs shard, 24 against 16 system seconds).
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=0:quarantine_size_mb=32:thread_local_quarantine_size_kb=256
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
export TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1
# The tests' python3 is the system's, for which scripts/deps.txt installs the modules: a
# version manager's shim first on PATH starts some thirty processes for every interpreter a
# test starts (the bitmap suite: 8 % of its CPU time). Only python3 is redirected; every other
# program is found as before.
if [ -x /usr/bin/python3 ]; then
  PY_DIR=$BUILD/system-python
  mkdir -p "$PY_DIR"
  ln -sf /usr/bin/python3 "$PY_DIR/python3"
  export PATH="$PY_DIR:$PATH"
fi

# 2. ThreadSanitizer: the concurrency suite alone, unoptimised (-O0: a fifth less compile
#    time than -O1 on the batches the optimiser works hardest, and the suite is a few seconds
#    either way; reports keep files and lines). Its build
#    runs beside the sanitizer build and the tests at the lowest priority (nice 19): it takes
#    only the cores they leave idle (configure steps, the last links, tests waiting for a
#    child, an X server or the disk) and is finished, or nearly, when the tests end. Its output
#    goes to build.log in its folder and is printed when it is waited for.
TSAN_LOG=$TSAN_BUILD/build.log
if [ -n "$(ls "$ROOT"/tests/threads/*.cpp 2>/dev/null)" ]; then
  mkdir -p "$TSAN_BUILD"
  # Its own process group (job control for this one start), so that a failed step ends the
  # whole build with it (EXIT trap). Not its own session: the scheduler groups the processes
  # of a session, and a session of its own would share the cores equally whatever its nice.
  # Its exit status goes to a file: a `wait` on a job that ended before the tests did may find
  # it already reaped under job control (status 127), which says nothing of the build.
  rm -f "$TSAN_BUILD/build.rc"
  set -m
  ( rc=0; bash -c 'set -e
    t0=$(date +%s)
    nice -n 19 cmake -S "$1" -B "$2" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DRS_TSAN=ON \
      -DRS_BUILD_TESTS=ON -DRS_BUILD_BENCH=OFF \
      "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-O0 -g -DNDEBUG" "-DCMAKE_C_FLAGS_RELWITHDEBINFO=-O0 -g -DNDEBUG"
    nice -n 19 cmake --build "$2" -j "$3" --target test_threads
    echo "ThreadSanitizer build ended after $(( $(date +%s) - t0 )) s"' \
    tsan-build "$ROOT" "$TSAN_BUILD" "$JOBS" || rc=$?; echo "$rc" >"$TSAN_BUILD/build.rc" ) >"$TSAN_LOG" 2>&1 </dev/null &
  TSAN_PID=$!
  set +m
fi

# 1. AddressSanitizer + UndefinedBehaviorSanitizer + LeakSanitizer: every suite (and the
#    peer benchmark program, which the tools suite runs). The benchmark programs are built
#    here too, as a compile-and-link check against these libraries (RS_BENCH_CHECK: their
#    own files unoptimised and uninstrumented), instead of a third build of every library.
step_start "sanitizer build"
#    Every warning fails the build (-Werror through CMake's own switch, for our targets only).
cmake -S "$ROOT" -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DRS_SANITIZE=ON -DRS_BUILD_TESTS=ON \
  -DRS_BUILD_BENCH=ON -DRS_BENCH_CHECK=ON -DRS_TEST_UNITY=32 -DCMAKE_COMPILE_WARNING_AS_ERROR=ON
cmake --build "$BUILD" -j "$JOBS"
step_end

# Each test case stops itself after RS_TEST_CASE_LIMIT seconds (tests/common/test_watchdog.cpp);
# a test that hangs anywhere else is stopped by CTest after 30 minutes.
# One test more than there are cores: the painter's end-to-end run (a test of its own, started
# first) spends most of its minutes waiting for the window system, and would otherwise hold a
# core's slot idle for all of them.
step_start "tests"
( cd "$BUILD" && ctest --output-on-failure --timeout 1800 -j "$((JOBS + 1))" "$@" )
step_end

if [ -n "$TSAN_PID" ]; then
  step_start "ThreadSanitizer build (the rest after the tests) and tests/threads"
  wait "$TSAN_PID" 2>/dev/null || true
  TSAN_RC=$(cat "$TSAN_BUILD/build.rc" 2>/dev/null || echo 1)
  cat "$TSAN_LOG"
  [ "$TSAN_RC" -eq 0 ] || { echo "ThreadSanitizer build failed ($TSAN_RC)"; exit "$TSAN_RC"; }
  "$TSAN_BUILD/tests/test_threads" --gtest_brief=1
  step_end
fi
