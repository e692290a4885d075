#!/usr/bin/env bash
# Installs the packages, builds everything and runs every test: the normal
# build, then the whole suite built with AddressSanitizer and
# UndefinedBehaviorSanitizer and a bounded run of the BACnet fuzzer, then
# the tests labelled "threads" (every test program whose code starts threads
# or processes; CMakeLists.txt, amb_tests) built with ThreadSanitizer.
# Each build has its own folder (build, build-asan, build-fuzz, build-tsan).
# AMB_SANITIZERS=0 runs the normal build only. AMB_TEST_JOBS sets how many
# tests run at once (default: the number of cores). Each stage prints its
# wall time and the share of the processors' time the machine was busy.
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
TEST_JOBS="${AMB_TEST_JOBS:-$JOBS}"
BUILD_DIR="${BUILD_DIR:-build}"

configure() {  # <dir> [cmake options...]
  local dir="$1"
  shift
  cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo "$@" >/dev/null
}

configure "$BUILD_DIR"
stage build cmake --build "$BUILD_DIR" -j"$JOBS"
stage tests ctest --test-dir "$BUILD_DIR" -j"$TEST_JOBS" --output-on-failure --timeout 300

[ "${AMB_SANITIZERS:-1}" = 0 ] && exit 0

# Findings end the program with an error, so a test that meets one fails.
export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=0:halt_on_error=1}"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}"
# Leaks that uninstrumented libraries keep on purpose (each explained in the
# file) are suppressed first: options the caller sets win.
export LSAN_OPTIONS="suppressions=$PWD/scripts/lsan.supp:print_suppressions=0${LSAN_OPTIONS:+:$LSAN_OPTIONS}"
# The suppressions (reports that stem from the uninstrumented HTTP library,
# each explained in the file) come first: options the caller sets win.
export TSAN_OPTIONS="suppressions=$PWD/scripts/tsan.supp:${TSAN_OPTIONS:-halt_on_error=1:second_deadlock_stack=1}"

configure build-asan -DAMB_SANITIZE=address
stage "build (ASan, UBSan)" cmake --build build-asan -j"$JOBS"
stage "tests (ASan, UBSan)" ctest --test-dir build-asan -j"$TEST_JOBS" --output-on-failure --timeout 600

# The BACnet receive path and decoders under libFuzzer (with ASan and UBSan,
# built by clang in a folder of its own), for 30 s from its kept corpus.
# New inputs go to a temporary folder, a crashing one into build-fuzz/.
CC=clang CXX=clang++ configure build-fuzz -DAMB_SANITIZE=address -DAMB_FUZZ=ON
stage "build (fuzzer)" cmake --build build-fuzz -j"$JOBS" --target bacnet_fuzz
fuzz_new="$(mktemp -d)"
stage fuzzer build-fuzz/bacnet_fuzz -max_total_time=30 -timeout=10 -rss_limit_mb=2048 -artifact_prefix=build-fuzz/ \
  "$fuzz_new" bacnet/tests/fuzz/corpus
rm -rf "$fuzz_new"

# The tests labelled "threads", and what they start as children (ambc and
# the aids): the target threaded_tests builds them.
configure build-tsan -DAMB_SANITIZE=thread
stage "build (TSan)" cmake --build build-tsan -j"$JOBS" --target threaded_tests
# Without address-space randomisation the run-time's fixed memory layout
# always fits.
stage "tests (TSan)" setarch "$(uname -m)" -R ctest --test-dir build-tsan -j"$TEST_JOBS" --output-on-failure \
  --timeout 600 -L threads
