#!/usr/bin/env bash
# Runs a test program, and runs it once more when what failed was the leak checker's own
# thread tracer ("Tracer caught signal 11", then "LeakSanitizer has encountered a fatal
# error"): a rare crash inside the sanitizer run time during its check at exit, after the
# tests themselves ran, seen in processes with many threads. Any other failure stands, and so
# does the second run's result. The output goes through a file, not a pipe: a program a test
# started that outlives it would hold a pipe open.
out=$(mktemp)
trap 'rm -f "$out"' EXIT
"$@" >"$out" 2>&1
rc=$?
cat "$out"
if [ "$rc" -ne 0 ] && grep -q "LeakSanitizer has encountered a fatal error" "$out" &&
  grep -q "Tracer caught signal" "$out"; then
  echo "== the leak checker's tracer crashed, not a test: running the program once more"
  "$@" >"$out" 2>&1
  rc=$?
  cat "$out"
fi
exit "$rc"
