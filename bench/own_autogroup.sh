#!/usr/bin/env bash
# Runs COMMAND in a session of its own whose scheduling group has the nice value N (default
# -10; a negative value needs root), for thread-scaling figures on a busy machine.
#
# With the kernel's automatic grouping (/proc/sys/kernel/sched_autogroup_enabled = 1) the
# scheduler shares the cores between sessions, not between threads: every thread of a session
# draws on one group's weight, so on cores that other sessions keep busy a second thread of a
# benchmark adds next to nothing (measured at load 18-40: 0.5 to 0.76 CPUs used at 1, 2 and 4
# threads alike, and 2 threads no faster than 1). In a group of its own with a raised weight
# the same kernels scale as their bands allow. Say the load (uptime) beside the figures.
#
# usage: bench/own_autogroup.sh [-n N] COMMAND [ARGUMENTS]
#   e.g. bench/own_autogroup.sh taskset -c 6,7 build/peerbench/bench/threads_bench \
#          --benchmark_filter='threads:2/'
set -euo pipefail
nice_value=-10
if [ "${1:-}" = "-n" ]; then
  nice_value=$2
  shift 2
fi
[ $# -gt 0 ] || { echo "usage: $0 [-n N] COMMAND [ARGUMENTS]" >&2; exit 2; }
if [ "${RS_OWN_AUTOGROUP_INNER:-}" != 1 ]; then
  RS_OWN_AUTOGROUP_INNER=1 exec setsid -w "$0" -n "$nice_value" "$@"
fi
unset RS_OWN_AUTOGROUP_INNER
if [ -w /proc/self/autogroup ]; then
  echo "$nice_value" >/proc/self/autogroup 2>/dev/null ||
    echo "own_autogroup: the group's nice stays as it is (raising it needs root)" >&2
else
  echo "own_autogroup: no automatic grouping here: the command runs as it is" >&2
fi
exec "$@"
