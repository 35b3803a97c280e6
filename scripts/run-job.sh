#!/usr/bin/env bash
# Sets up a fresh machine, builds the job runner (native, optimised) and runs one job on the
# simulated programmer:
#   ./scripts/run-job.sh                         the built-in default job
#   ./scripts/run-job.sh examples/skip.json      a job file
#   ./scripts/run-job.sh JOB.json --out DIR      outputs in DIR (default progsim-out/)
# The exit status is progsim's: 0 the job passed, 1 it failed, 2 a bad job file or command line.
set -uo pipefail
build="$("$(dirname "$0")/build-release.sh" progsim)" || exit 1
exec "$build/tools/progsim/progsim" run "$@"
