#!/usr/bin/env bash
# Installs the packages, builds everything and starts the controller on the
# simulated board (a private platform root under ./run/root).
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/install-deps.sh
BUILD_DIR="${BUILD_DIR:-build}"
cmake -S . -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$BUILD_DIR" -j"$(nproc)"
ROOT="${AMB_ROOT:-$PWD/run/root}"
mkdir -p "$ROOT"/var/nvdata/config "$ROOT"/var/run "$ROOT"/tmp "$ROOT"/etc "$ROOT"/sim-bin
export AMB_ROOT="$ROOT"
echo "Simulated board root: $AMB_ROOT"
echo "Starting ambc (API socket: $AMB_ROOT/tmp/AmbrelController); Ctrl-C stops it."
exec "$BUILD_DIR"/ambc "$@"
