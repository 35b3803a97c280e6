#!/usr/bin/env bash
# Sets up a fresh machine, builds the job runner (native, optimised) and runs one job on the
# simulated programmer:
#   ./scripts/run-job.sh                         the built-in default job
#   ./scripts/run-job.sh examples/skip.json      a job file
#   ./scripts/run-job.sh JOB.json --out DIR      outputs in DIR (default progsim-out/)
# The exit status is progsim's: 0 the job passed, 1 it failed, 2 a bad job file or command line.
set -uo pipefail
top="$(cd "$(dirname "$0")/.." && pwd)"
build="${BUILD_ROOT:-$top/build}/release"
jobs="${JOBS:-$(nproc)}"
"$top/scripts/setup.sh" || exit 1
if ! { cmake -S "$top" -B "$build" -DCMAKE_BUILD_TYPE=Release >/dev/null &&
       cmake --build "$build" -j "$jobs" --target progsim -- --no-print-directory >/dev/null; }; then
  echo "run-job: the build of progsim failed" >&2
  exit 1
fi
exec "$build/tools/progsim/progsim" run "$@"
