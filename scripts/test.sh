#!/usr/bin/env bash
# Installs what is missing, builds and runs every test in three trees:
#   build/release  optimised: the tests that run the receiver program, the
#                  real-time tests and those that check less under a
#                  sanitizer, with the program, tools and benchmarks;
#   build/asan     AddressSanitizer + UndefinedBehaviorSanitizer: every test
#                  but those that run the receiver program (under the
#                  sanitizer it draws with the software renderer at a few
#                  frames a second, too slow for a two-core machine);
#   build/tsan     ThreadSanitizer: the threading tests, built with Clang.
# Every test runs at least once; each tree builds only the test programs it
# runs (and what they need).
#
# The release tree's tests mostly wait on paced frames, the board's pace and
# the audio clock, and leave most of the processor idle: the sanitizer trees
# are built meanwhile at the lowest priority, so that they take only what
# the tests leave.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/setup-deps.sh

JOBS=$(nproc)
export CCACHE_DIR="${CCACHE_DIR:-$HOME/.cache/ccache}"
# Paths relative to the checkout, so that a fresh clone elsewhere hits the cache.
export CCACHE_BASEDIR="$PWD"
export CCACHE_NOHASHDIR=1
# intercept_tls_get_addr=0: the leak check at exit otherwise reads thread-local
# blocks of libraries loaded at run time (the OpenGL driver's) through a guess
# made for C libraries older than glibc 2.25: a block that happens to start 16
# bytes into a page is taken for one with a size header in front, and the
# check's tracer dies on the garbage it reads there ("Tracer caught signal 11",
# after every test passed). Today's C library allocates those blocks on the
# heap, where the check finds them anyway.
export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1}:intercept_tls_get_addr=0"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}"
export TSAN_OPTIONS="${TSAN_OPTIONS:-halt_on_error=1:second_deadlock_stack=1}"

START=$(date +%s)
elapsed() { echo "$(($(date +%s) - START)) s"; }

# The trees: sanitizer and the CTest label options that pick their tests,
# all of them (LABELS), those that stream in real time (REALTIME) and the
# others (STEADY). CTest ANDs repeated -L or -LE options, hence the spelled-out
# sets.
declare -A SANITIZE=([release]="" [asan]=asan [tsan]=tsan)
declare -A LABELS=([release]="-L program|realtime|plain" [asan]="-LE program" [tsan]="-L threading")
declare -A STEADY=([release]="-L program|realtime|plain -LE realtime" [asan]="-LE program|realtime"
  [tsan]="-L threading -LE realtime")
declare -A REALTIME=([release]="-L realtime" [asan]="-L realtime -LE program" [tsan]="-L threading -L realtime")

# The ThreadSanitizer tree is built with Clang (the others with the system's
# GCC), so that every run also compiles with the second compiler the tree
# must build with: the threading tests and the libraries they need. That
# tree is the smallest, so this costs no tree of its own.
declare -A COMPILER=([tsan]="-DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++")

configure() {
  # shellcheck disable=SC2086
  cmake -S . -B "build/$1" -G Ninja -DCMAKE_BUILD_TYPE=Release -DORVANE_SANITIZE="${SANITIZE[$1]}" \
    ${COMPILER[$1]:-} -DORVANE_TESTS_IN_ALL=OFF >/dev/null
}

# The programs a tree's tests run: each test's program is a target of the
# same name, found among the words of its command (tests a program lists
# for itself at run time name it there too). The plain tree also builds the
# program, the tools and the benchmarks.
targets() {
  # shellcheck disable=SC2086
  ctest --test-dir "build/$1" --show-only=json-v1 ${LABELS[$1]} | /usr/bin/python3 -c '
import json, os, subprocess, sys
known = {line.split(":")[0] for line in subprocess.run(
    ["ninja", "-C", sys.argv[1], "-t", "targets", "all"], capture_output=True, text=True).stdout.splitlines()}
found = set()
for test in json.load(sys.stdin)["tests"]:
    words = [test["name"].removesuffix("_NOT_BUILT")] + [os.path.basename(w) for w in test.get("command", [])]
    found.update(w for w in words if w in known)
print("\n".join(sorted(found)))' "build/$1"
  if [ -z "${SANITIZE[$1]}" ]; then echo all; fi
}

build() {
  local name=$1 list
  mapfile -t list < <(targets "$name")
  if cmake --build "build/$name" -j "$JOBS" --target "${list[@]}"; then
    echo "=== build/$name built at $(elapsed)"
  else
    echo "=== build/$name FAILED to build at $(elapsed)"
    return 1
  fi
}

status=0
background=""
# The background builds stop while the real-time tests stream: those tests
# count on the board's pace being kept, and even at the lowest priority a
# build can hold their threads back (memory, a shared core, a CPU quota).
# The signal goes to every process of the builds' session: ninja starts each
# compiler in a process group of its own. A second sweep stops a compiler
# started while the first went by.
builds() {
  [ -n "$background" ] || return 0
  pkill "-$1" -s "$background" || true
  if [ "$1" = STOP ]; then pkill -STOP -s "$background" || true; fi
}
# A long step runs as a child the script waits for: bash runs a trap only
# once its foreground command has ended, but a signal interrupts `wait` at
# once.
step() {
  "$@" &
  wait $!
}
run() {
  local name=$1
  echo "=== build/$name: tests"
  # shellcheck disable=SC2086
  if ! step ctest --test-dir "build/$name" --output-on-failure -j "$JOBS" ${STEADY[$name]}; then status=1; fi
  builds STOP
  # shellcheck disable=SC2086
  if ! step ctest --test-dir "build/$name" --output-on-failure ${REALTIME[$name]}; then status=1; fi
  builds CONT
  echo "=== build/$name tested at $(elapsed)"
}

for tree in release asan tsan; do configure "$tree"; done

# An interrupted run (Ctrl-C, a time limit's TERM) stops the background
# builds too, then ends every process of the script's own group, the script
# with them. The trap is reset first: the script is in that group, and a
# trap still set would catch its own signal and start over.
interrupted() {
  trap - INT TERM
  builds TERM
  builds CONT
  kill -TERM 0
}
trap interrupted INT TERM

echo "=== build/release"
step build release || exit 1

# The sanitizer trees build in the background, one after the other, into
# logs shown when their tests run: the AddressSanitizer tree's tests run as
# soon as it is built, while the ThreadSanitizer tree builds.
# They run in a session of their own (setsid, not forking here: its process
# id is the session's), so that they can be stopped and resumed together.
# Where the kernel groups processes by session for scheduling (autogroup,
# Debian's default), a nice value ranks a process only against others of its
# own session: a new session starts a group of its own that weighs as much as
# the tests' whole group, whatever its processes' nice. The builds therefore
# also lower their group's own niceness (/proc/self/autogroup, inherited by
# every process the session starts); plain nice still covers a kernel that
# does not group.
for tree in asan tsan; do rm -f "build/$tree/build.log" "build/$tree/build.rc"; done
background_builds() {
  for tree in asan tsan; do
    rc=0
    build "$tree" >"build/$tree/build.log" 2>&1 || rc=$?
    echo "$rc" >"build/$tree/build.rc.part" && mv "build/$tree/build.rc.part" "build/$tree/build.rc"
  done
}
lowest_group_priority() {
  if [ -w /proc/self/autogroup ]; then echo 19 >/proc/self/autogroup 2>/dev/null || true; fi
}
setsid nice -n 19 bash -c "set -uo pipefail; $(declare -f lowest_group_priority); lowest_group_priority;
  $(declare -p SANITIZE LABELS START JOBS);
  $(declare -f elapsed targets build background_builds); background_builds" &
background=$!

run release
for tree in asan tsan; do
  echo "=== build/$tree"
  until [ -e "build/$tree/build.rc" ]; do sleep 2; done
  if [ "$(cat "build/$tree/build.rc")" = 0 ]; then
    # The build's messages without ninja's progress lines.
    grep -v '^\[[0-9]*/[0-9]*\] ' "build/$tree/build.log" || true
    run "$tree"
  else
    cat "build/$tree/build.log"
    status=1
  fi
done
wait "$background"
exit $status
