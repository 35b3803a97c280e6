#!/usr/bin/env bash
# Sets up a fresh machine, builds the benchmark (native, optimised) and runs it: a whole-device
# job on four sockets on the state-machine path and the software path, with its device floor.
#   ./scripts/bench.sh [sm|sw]...
set -uo pipefail
build="$("$(dirname "$0")/build-release.sh" lm_bench)" || exit 1
exec "$build/bench/lm_bench" "$@"
