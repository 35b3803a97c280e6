#!/usr/bin/env bash
# Sets up a fresh machine, builds the benchmark (native, optimised) and runs it: a whole-device
# job on four sockets on the state-machine path and the software path, with its device floor,
# and the memory pass (peak and growth over repeated steps of a whole-device job).
#   ./scripts/bench.sh [sm|sw|memory]...
set -uo pipefail
build="$("$(dirname "$0")/build-release.sh" lm_bench)" || exit 1
exec "$build/bench/lm_bench" "$@"
