#!/usr/bin/env bash
# Installs what is missing, builds everything with the sanitizers and runs all tests.
source "$(dirname "$0")/common.sh"
rs_install_deps

# 0. Layout: every C++ file as the repository's .clang-format lays it out.
echo "== clang-format check"
( cd "$ROOT"
  if git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
    git ls-files -z '*.cpp' '*.h'
  else
    find . -path ./build -prune -o \( -name '*.cpp' -o -name '*.h' \) -print0
  fi | xargs -0 clang-format --dry-run --Werror )
BUILD=${RS_TEST_BUILD_DIR:-$ROOT/build/test}
TSAN_BUILD=${RS_TSAN_BUILD_DIR:-$ROOT/build/tsan}
export QT_QPA_PLATFORM=offscreen
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=0
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
export TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1

# 1. AddressSanitizer + UndefinedBehaviorSanitizer + LeakSanitizer: every suite.
cmake -S "$ROOT" -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DRS_SANITIZE=ON -DRS_BUILD_TESTS=ON -DRS_BUILD_BENCH=ON \
  -DRS_TEST_UNITY=8
cmake --build "$BUILD" -j "$JOBS"

# 2. ThreadSanitizer: the concurrency suite alone.
cmake -S "$ROOT" -B "$TSAN_BUILD" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DRS_TSAN=ON -DRS_BUILD_TESTS=ON -DRS_BUILD_BENCH=OFF
if [ -n "$(ls "$ROOT"/tests/threads/*.cpp 2>/dev/null)" ]; then
  cmake --build "$TSAN_BUILD" -j "$JOBS" --target test_threads
  echo "== ThreadSanitizer: tests/threads"
  "$TSAN_BUILD/tests/test_threads" --gtest_brief=1
fi

cd "$BUILD"
ctest --output-on-failure -j "$JOBS" "$@"
