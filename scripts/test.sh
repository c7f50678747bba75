#!/usr/bin/env bash
# Installs what is missing, builds and runs every test in three trees:
#   build/release  optimised: the tests that run the receiver program, the
#                  real-time tests and those that check less under a
#                  sanitizer, with the program, tools and benchmarks;
#   build/asan     AddressSanitizer + UndefinedBehaviorSanitizer: every test
#                  but those that run the receiver program (under the
#                  sanitizer it draws with the software renderer at a few
#                  frames a second, too slow for a two-core machine);
#   build/tsan     ThreadSanitizer: the threading tests.
# Every test runs at least once; each tree builds only the test programs it
# runs (and what they need).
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
# run_tree <name> <sanitizer> <ctest label options...>
run_tree() {
  local name=$1 sanitize=$2
  shift 2
  echo "=== build/$name"
  local start=$SECONDS
  cmake -S . -B "build/$name" -G Ninja -DCMAKE_BUILD_TYPE=Release -DORVANE_SANITIZE="$sanitize" \
    -DORVANE_TESTS_IN_ALL=OFF >/dev/null
  # The programs the chosen tests run: each test's program is a target of
  # the same name, found among the words of its command (tests a program
  # lists for itself at run time name it there too).
  local targets
  mapfile -t targets < <(ctest --test-dir "build/$name" --show-only=json-v1 "$@" | /usr/bin/python3 -c '
import json, os, subprocess, sys
known = {line.split(":")[0] for line in subprocess.run(
    ["ninja", "-C", sys.argv[1], "-t", "targets", "all"], capture_output=True, text=True).stdout.splitlines()}
found = set()
for test in json.load(sys.stdin)["tests"]:
    words = [test["name"].removesuffix("_NOT_BUILT")] + [os.path.basename(w) for w in test.get("command", [])]
    found.update(w for w in words if w in known)
print("\n".join(sorted(found)))' "build/$name")
  if [ -z "$sanitize" ]; then
    # The plain tree also builds the program, the tools and the benchmarks.
    targets+=(all)
  fi
  cmake --build "build/$name" -j "$JOBS" --target "${targets[@]}"
  echo "=== build/$name built in $((SECONDS - start)) s"
  if ! ctest --test-dir "build/$name" --output-on-failure -j "$JOBS" "$@"; then status=1; fi
  echo "=== build/$name done in $((SECONDS - start)) s"
}

run_tree release "" -L 'program|realtime|plain'
run_tree asan asan -LE program
run_tree tsan tsan -L threading
exit $status
