#!/usr/bin/env bash
# Sets up a fresh machine and runs every test configuration:
#   native   x86-64 with AddressSanitizer and UndefinedBehaviorSanitizer
#   ppc      32-bit big-endian PowerPC, cross-built, run under user-mode emulation
#   target   the module alone with the controller back-end (compile only)
# Exits non-zero when any configuration fails.
set -uo pipefail
top="$(cd "$(dirname "$0")/.." && pwd)"
out="${BUILD_ROOT:-$top/build}"
jobs="${JOBS:-$(nproc)}"
"$top/scripts/setup.sh" || exit 1

status=0
run() {
  local name="$1"; shift
  echo "=== $name ==="
  if ! "$@"; then
    echo "=== $name: FAILED ==="
    status=1
  fi
}

build_and_test() {
  local dir="$1"; shift
  cmake -S "$top" -B "$dir" "$@" >/dev/null &&
    cmake --build "$dir" -j "$jobs" -- --no-print-directory >/dev/null &&
    (cd "$dir" && ctest --output-on-failure -j "$jobs")
}

run native build_and_test "$out/native" -DLM_SANITIZE=ON
run ppc build_and_test "$out/ppc" -DCMAKE_TOOLCHAIN_FILE="$top/cmake/toolchain-ppc.cmake"
run target bash -c "cmake -S '$top' -B '$out/target' -DLM_TARGET=ON \
  -DCMAKE_TOOLCHAIN_FILE='$top/cmake/toolchain-ppc.cmake' >/dev/null && \
  cmake --build '$out/target' -j '$jobs' -- --no-print-directory >/dev/null && echo 'target: module compiled'"

if [ $status -eq 0 ]; then echo "all configurations passed"; else echo "some configuration FAILED"; fi
exit $status
