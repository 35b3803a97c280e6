#!/usr/bin/env bash
# Sets up a fresh machine, builds the benchmark (native, optimised) and runs it: a whole-device
# job on four sockets on the state-machine path and the software path, with its device floor.
#   ./scripts/bench.sh [sm|sw]...
set -uo pipefail
top="$(cd "$(dirname "$0")/.." && pwd)"
build="${BUILD_ROOT:-$top/build}/release"
jobs="${JOBS:-$(nproc)}"
"$top/scripts/setup.sh" || exit 1
if ! { cmake -S "$top" -B "$build" -DCMAKE_BUILD_TYPE=Release >/dev/null &&
       cmake --build "$build" -j "$jobs" --target lm_bench -- --no-print-directory >/dev/null; }; then
  echo "bench: the build of lm_bench failed" >&2
  exit 1
fi
exec "$build/bench/lm_bench" "$@"
