#!/usr/bin/env bash
# Installs what is missing, builds and runs every test: once optimised, once
# under AddressSanitizer + UndefinedBehaviorSanitizer, and the threading
# tests once more under ThreadSanitizer.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/setup-deps.sh

JOBS=$(nproc)
export CCACHE_DIR="${CCACHE_DIR:-$HOME/.cache/ccache}"
# Paths relative to the checkout, so that a fresh clone elsewhere hits the cache.
export CCACHE_BASEDIR="$PWD"
export CCACHE_NOHASHDIR=1
export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1}"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}"
export TSAN_OPTIONS="${TSAN_OPTIONS:-halt_on_error=1:second_deadlock_stack=1}"

status=0
run_tree() {
  local name=$1 sanitize=$2 label=$3
  echo "=== build/$name"
  local start=$SECONDS
  cmake -S . -B "build/$name" -G Ninja -DCMAKE_BUILD_TYPE=Release -DORVANE_SANITIZE="$sanitize" >/dev/null
  local args=(--test-dir "build/$name" --output-on-failure -j "$JOBS")
  if [ -n "$label" ]; then
    # A labelled run builds only its test programs (and what they need).
    args+=(-L "$label")
    mapfile -t targets < <(ctest --test-dir "build/$name" -N -L "$label" | sed -n 's/^ *Test *#[0-9]*: //p')
    cmake --build "build/$name" -j "$JOBS" --target "${targets[@]}"
  else
    cmake --build "build/$name" -j "$JOBS"
  fi
  echo "=== build/$name built in $((SECONDS - start)) s"
  if ! ctest "${args[@]}"; then status=1; fi
  echo "=== build/$name done in $((SECONDS - start)) s"
}

run_tree release "" ""
run_tree asan asan ""
run_tree tsan tsan threading
exit $status
