#!/usr/bin/env bash
# Installs the packages, builds everything and starts the controller on the
# simulated board: a private platform root under ./run/root (or $AMB_ROOT)
# with the configuration directory, the fake sysfs, the simulated I2C buses
# and EEPROMs, and recording stand-ins for the board's tools. The controller
# runs in the foreground; Ctrl-C stops it cleanly.
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/install-deps.sh
BUILD_DIR="${BUILD_DIR:-build}"
cmake -S . -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$BUILD_DIR" -j"$(nproc)"

ROOT="${AMB_ROOT:-$PWD/run/root}"
mkdir -p "$ROOT"
ROOT="$(cd "$ROOT" && pwd)"
[ "$ROOT" != "/" ] || { echo "AMB_ROOT must not be /" >&2; exit 1; }
"$BUILD_DIR"/amb_simboard "$ROOT"

# Stand-ins for the board's tools: each logs its arguments and succeeds, so
# nothing reaches the machine (no reboot, no service manager, no boot loader).
# ping (reachability) answers for every host; sendmail (rule mail) keeps the
# mail in sim-bin.mail.
for tool in reboot svc reset_cause fw_setenv kestrun rupgrade ping sendmail; do
  cat > "$ROOT/sim-bin/$tool" <<STUB
#!/bin/sh
echo "\$(date '+%F %T') $tool \$*" >> "$ROOT/sim-bin.log"
$([ "$tool" != reset_cause ] || echo '[ $# -gt 0 ] || echo POR  # the recorded cause: power on')
$([ "$tool" != sendmail ] || echo "cat >> '$ROOT/sim-bin.mail'")
exit 0
STUB
  chmod 0755 "$ROOT/sim-bin/$tool"
done

# The command-line interpreter's board tools: recording stand-ins (usb mount
# makes $ROOT/mnt/usb, the simulated USB stick).
for tool in usb scp vi; do install -m 0755 sim/stubs/board_tool_stub.sh "$ROOT/sim-bin/$tool"; done
# The Modbus peers of the board's "modbus" key (sim/README.md); they end with the controller.
"$BUILD_DIR"/amb_modbus_peer board "$ROOT" > "$ROOT/modbus-peer.log" 2>&1 &
for _ in $(seq 50); do grep -q listening "$ROOT/modbus-peer.log" && break; sleep 0.1; done

export AMB_ROOT="$ROOT"
echo "Simulated board root: $AMB_ROOT (board tools log to $AMB_ROOT/sim-bin.log)"
echo "Starting ambc (API socket: $AMB_ROOT/tmp/AmbrelController); Ctrl-C stops it."
echo "Resource 0's inventory (the simulated product's FRU image), from another shell:"
echo "  $BUILD_DIR/amb_apicall -S $AMB_ROOT/tmp/AmbrelController ambHpiGetManufacturer  (or ambHpiGetSerialNumber)"
exec "$BUILD_DIR"/controller/ambc "$@"
