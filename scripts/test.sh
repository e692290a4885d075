#!/usr/bin/env bash
# Installs the packages, builds everything and runs every test: the normal
# build, the whole suite built with AddressSanitizer and
# UndefinedBehaviorSanitizer, a bounded run of the BACnet fuzzer, and the
# tests labelled "threads" (every test program whose code starts threads
# or processes; CMakeLists.txt, amb_tests) built with ThreadSanitizer.
# Each build has its own folder (build, build-asan, build-fuzz, build-tsan).
# The builds come first, one after the other; then the three suites and the
# fuzzer run side by side, each into a log of its own (build*/test.log,
# build-fuzz/fuzzer.log), printed (less the lines of passed tests) when it
# ends. The tests spend most of their time waiting for the programs they
# start, so the suites share the processors well. AMB_SANITIZERS=0 runs the
# normal build only. AMB_TEST_JOBS sets how many tests a suite run alone
# runs at once (default: the number of cores, and twice that up to 8 on a
# smaller machine, as the tests mostly wait); side by side the normal suite
# runs half as many, each sanitizer's suite three quarters. Each stage
# prints its wall time and the share of the processors' time the machine
# was busy; the script fails if any suite or the fuzzer failed.
set -euo pipefail
cd "$(dirname "$0")/.."

cpu_ticks() {  # "<busy> <total>": the machine's processor time so far, in ticks
  local _ user nice system idle iowait rest
  read -r _ user nice system idle iowait rest < /proc/stat
  local irq softirq steal _more
  read -r irq softirq steal _more <<< "$rest"
  echo "$((user + nice + system + irq + softirq + steal)) $((user + nice + system + idle + iowait + irq + softirq + steal))"
}

stage() {  # <name> <command...>: runs the command, then prints its wall time and how busy the processors were
  local name="$1" start=$SECONDS status=0 before after
  shift
  before=$(cpu_ticks)
  "$@" || status=$?
  after=$(cpu_ticks)
  set -- $before $after
  echo "== ${name}: $((SECONDS - start)) s (processors busy $(( ($3 - $1) * 100 / ($4 - $2 > 0 ? $4 - $2 : 1) ))%)"
  return "$status"
}

stage install ./scripts/install-deps.sh
# ccache hashes sources relative to the checkout, so a clone in another
# folder reuses what an earlier build of the same files compiled.
export CCACHE_BASEDIR="$PWD" CCACHE_NOHASHDIR=true
JOBS="$(nproc)"
TEST_JOBS="${AMB_TEST_JOBS:-$((JOBS >= 8 ? JOBS : (2 * JOBS < 8 ? 2 * JOBS : 8)))}"
BUILD_DIR="${BUILD_DIR:-build}"

configure() {  # <dir> [cmake options...]
  local dir="$1"
  shift
  cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo "$@" >/dev/null
}

configure "$BUILD_DIR"
stage build cmake --build "$BUILD_DIR" -j"$JOBS"

if [ "${AMB_SANITIZERS:-1}" = 0 ]; then
  stage tests ctest --test-dir "$BUILD_DIR" -j"$TEST_JOBS" --output-on-failure --timeout 300
  exit 0
fi

configure build-asan -DAMB_SANITIZE=address
stage "build (ASan, UBSan)" cmake --build build-asan -j"$JOBS"
# The BACnet receive path and decoders under libFuzzer (with ASan and UBSan,
# built by clang in a folder of its own).
CC=clang CXX=clang++ configure build-fuzz -DAMB_SANITIZE=address -DAMB_FUZZ=ON
stage "build (fuzzer)" cmake --build build-fuzz -j"$JOBS" --target bacnet_fuzz
# The tests labelled "threads", and what they start as children (ambc and
# the aids): the target threaded_tests builds them.
configure build-tsan -DAMB_SANITIZE=thread
stage "build (TSan)" cmake --build build-tsan -j"$JOBS" --target threaded_tests

# Side by side: each run in a process group of its own (stopped with the
# script), its output into its log.
set -m
declare -A running=() logs=() passed_lines=()
trap 'for pid in "${!running[@]}"; do kill -TERM -- "-$pid" 2>/dev/null || true; done' EXIT
trap 'exit 130' INT TERM
share() {  # <quarters>: that share of TEST_JOBS, at least 1
  local n=$((TEST_JOBS * $1 / 4))
  echo $((n > 0 ? n : 1))
}
side() {  # <log> <passed-line pattern> <name> <command...>: starts the stage in the background
  local log="$1" passed="$2"
  shift 2
  stage "$@" </dev/null >"$log" 2>&1 &
  running[$!]="$1"
  logs[$!]="$log"
  passed_lines[$!]="$passed"
}
# A passed test's lines in ctest's output, and the fuzzer's progress lines.
ctest_passed='^ *Start +[0-9]+: |^ *[0-9]+/[0-9]+ Test +#[0-9]+: .* Passed +[0-9.]+ sec$'
fuzzer_progress='^#[0-9]+\s'

side "$BUILD_DIR/test.log" "$ctest_passed" tests \
  ctest --test-dir "$BUILD_DIR" -j"$(share 2)" --output-on-failure --timeout 300

# Findings end the program with an error, so a test that meets one fails.
export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=0:halt_on_error=1}"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}"
# Leaks that uninstrumented libraries keep on purpose (each explained in the
# file) are suppressed first: options the caller sets win.
export LSAN_OPTIONS="suppressions=$PWD/scripts/lsan.supp:print_suppressions=0${LSAN_OPTIONS:+:$LSAN_OPTIONS}"
# The suppressions (reports that stem from the uninstrumented HTTP library,
# each explained in the file) come first: options the caller sets win.
export TSAN_OPTIONS="suppressions=$PWD/scripts/tsan.supp:${TSAN_OPTIONS:-halt_on_error=1:second_deadlock_stack=1}"

side build-asan/test.log "$ctest_passed" "tests (ASan, UBSan)" \
  ctest --test-dir build-asan -j"$(share 3)" --output-on-failure --timeout 600

# 30 s from the kept corpus: new inputs go to a temporary folder, a
# crashing one into build-fuzz/.
fuzz() {
  local new status=0
  new="$(mktemp -d)"
  build-fuzz/bacnet_fuzz -max_total_time=30 -timeout=10 -rss_limit_mb=2048 -artifact_prefix=build-fuzz/ \
    "$new" bacnet/tests/fuzz/corpus || status=$?
  rm -rf "$new"
  return "$status"
}
side build-fuzz/fuzzer.log "$fuzzer_progress" fuzzer fuzz

# Without address-space randomisation the run-time's fixed memory layout
# always fits.
side build-tsan/test.log "$ctest_passed" "tests (TSan)" \
  setarch "$(uname -m)" -R ctest --test-dir build-tsan -j"$(share 3)" --output-on-failure --timeout 600 -L threads

failed=()
collect() {  # waits for the runs side by side, printing each as it ends
  local pid status name
  while [ "${#running[@]}" -gt 0 ]; do
    status=0
    wait -n -p pid "${!running[@]}" || status=$?
    name="${running[$pid]}"
    unset "running[$pid]"
    echo "==== ${name}: ${logs[$pid]}"
    grep -Ev "${passed_lines[$pid]}" "${logs[$pid]}" || true
    [ "$status" = 0 ] || failed+=("$name")
  done
  [ "${#failed[@]}" = 0 ]
}
status=0
stage "side by side" collect || status=$?
[ "${#failed[@]}" = 0 ] || printf '== failed: %s\n' "${failed[@]}"
exit "$status"
