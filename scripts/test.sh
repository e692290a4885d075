#!/usr/bin/env bash
# Installs the packages, builds everything and runs every test: the normal
# build, then the whole suite built with AddressSanitizer and
# UndefinedBehaviorSanitizer, then the threaded tests (API server, sessions,
# event queues, polling, condition variables) built with ThreadSanitizer.
# Each build has its own folder (build, build-asan, build-tsan).
# AMB_SANITIZERS=0 runs the normal build only.
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/install-deps.sh
# ccache hashes sources relative to the checkout, so a clone in another
# folder reuses what an earlier build of the same files compiled.
export CCACHE_BASEDIR="$PWD" CCACHE_NOHASHDIR=true
JOBS="$(nproc)"
BUILD_DIR="${BUILD_DIR:-build}"

configure() {  # <dir> [cmake options...]
  local dir="$1"
  shift
  cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo "$@" >/dev/null
}

configure "$BUILD_DIR"
cmake --build "$BUILD_DIR" -j"$JOBS"
(cd "$BUILD_DIR" && ctest -j"$JOBS" --output-on-failure --timeout 300)

[ "${AMB_SANITIZERS:-1}" = 0 ] && exit 0

# Findings end the program with an error, so a test that meets one fails.
export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=0:halt_on_error=1}"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}"
export TSAN_OPTIONS="${TSAN_OPTIONS:-halt_on_error=1:second_deadlock_stack=1}"

configure build-asan -DAMB_SANITIZE=address
cmake --build build-asan -j"$JOBS"
(cd build-asan && ctest -j"$JOBS" --output-on-failure --timeout 600)

# The threaded tests, and what they start as children (ambc and the aids).
THREADED='^(W1Test|W1SwitchTest|EventServiceLocal|RuleList|ApiService|ApiServer|ApiSlots|ApiDispatcher|ApiFraming|Sessions|EventQueues|Socket|Groups|GroupsTest|GroupWorker|DevfwTest|CondVar[A-Za-z]*|ClientAmbcTest|ModbusUpdate|DriversOnTheLine)\.'
configure build-tsan -DAMB_SANITIZE=thread
cmake --build build-tsan -j"$JOBS" --target common_tests controller_core_device_tests controller_core_resource0_tests \
  controller_api_tests client_tests controller_io_w1_tests controller_events_tests controller_modbus_tests \
  controller_modbus_drivers_tests
# Without address-space randomisation the run-time's fixed memory layout
# always fits.
(cd build-tsan && setarch "$(uname -m)" -R ctest -j"$JOBS" --output-on-failure --timeout 600 -R "$THREADED")
