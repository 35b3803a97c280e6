#!/usr/bin/env bash
# Sets up a fresh machine and builds one target natively, optimised, in build/release/.
#   ./scripts/build-release.sh TARGET
# Prints the build folder on success.
set -uo pipefail
target="$1"
top="$(cd "$(dirname "$0")/.." && pwd)"
build="${BUILD_ROOT:-$top/build}/release"
jobs="${JOBS:-$(nproc)}"
"$top/scripts/setup.sh" >&2 || exit 1
if ! { cmake -S "$top" -B "$build" -DCMAKE_BUILD_TYPE=Release >/dev/null &&
       cmake --build "$build" -j "$jobs" --target "$target" -- --no-print-directory >/dev/null; }; then
  echo "the build of $target failed" >&2
  exit 1
fi
echo "$build"
