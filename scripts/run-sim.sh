#!/usr/bin/env bash
# Installs the packages, builds everything and starts the controller on the
# simulated board: a private platform root under ./run/root (or $AMB_ROOT)
# with the configuration directory, the fake sysfs, the simulated I2C buses
# and EEPROMs, and recording stand-ins for the board's tools. The controller
# runs in the foreground, the Redfish service beside it; Ctrl-C stops both.
#
#   ./scripts/run-sim.sh [--sandbox] [--wlan] [--snmp] [--cloud] [--bacnet] [--panel-vnc[=PORT]] [--] [AMBC OPTION...]
#
# run-sim's own options come before "--", the controller's after it (without
# "--", every argument that is not run-sim's goes to the controller).
# --sandbox (root) runs the controller in the board's sandbox (sim/sandbox):
# the board's /etc is the system's there, and its SNMP agent is the real
# snmpd, started by the board's start script. --wlan (root) is --sandbox
# with the board's wireless interface wlan0 (down) in the sandbox.
# --snmp starts the product's SNMP agent mibrelay beside the controller,
# attached to a private snmpd on udp:127.0.0.1:1161 (sim/snmp_agent.sh), or
# in the sandbox to the board's snmpd; without any run-sim option it starts
# too. Ctrl-C stops them with the controller.
# The BACnet server ostrel starts beside the controller without any run-sim
# option: on UDP port 47818 (BACNET_IP_PORT) of the interface of the default
# route (BACNET_IFACE), its system log in <root>/ostrel.log
# (sim/syslog_capture.sh), ReinitializeDevice's password checked by the PAM
# stand-in (sim/pam_webambc.sh, with the board's users below: admin's
# "adminpw"). --bacnet (root) starts it
# instead in the device namespace of sim/bacnet_ns.sh (bn0, 192.0.2.1, port
# 47808), with the peer namespace (192.0.2.2) for a BACnet client.
# --cloud starts a private MQTT broker on the root (sim/mqtt_broker.sh, which
# also writes the controller's MQTT.cfg there) and stops it with the
# controller: the controller connects to it as thing t1.
# The front panel fennick always runs beside the controller at 320x240,
# started again when it ends: headless (offscreen, log <root>/fennick.log)
# unless --panel-vnc[=PORT] shows it on an Xvfb display served by x11vnc on 127.0.0.1:PORT (default
# 5900) for any VNC viewer to watch and tap.
# RUN_SIM_NO_BUILD=1 skips the packages and the build: the binaries of
# BUILD_DIR are taken as they are (the README's tour test); --sandbox still
# runs the rest in the sandbox.
set -euo pipefail
cd "$(dirname "$0")/.."
SANDBOX=0
WLAN=()
SNMP=0
CLOUD=0
BACNET=0
OWN_OPTIONS=0
PANEL_VNC=
while [ $# -gt 0 ]; do
  case "$1" in
    --sandbox) SANDBOX=1; OWN_OPTIONS=1; shift ;;
    --wlan) SANDBOX=1; WLAN=(--wlan); OWN_OPTIONS=1; shift ;;
    --snmp) SNMP=1; OWN_OPTIONS=1; shift ;;
    --cloud) CLOUD=1; OWN_OPTIONS=1; shift ;;
    --bacnet) BACNET=2; OWN_OPTIONS=1; shift ;;
    --panel-vnc) PANEL_VNC=5900; shift ;;
    --panel-vnc=*) PANEL_VNC="${1#--panel-vnc=}"; shift ;;
    --) shift; break ;;
    *) break ;;
  esac
done
[ "$OWN_OPTIONS" = 1 ] || { SNMP=1; BACNET=1; }
[ "$BACNET" != 2 ] || [ "$(id -u)" -eq 0 ] || { echo "run-sim.sh: --bacnet needs root" >&2; exit 1; }
SNMP_PORT=1161
BUILD_DIR="${BUILD_DIR:-build}"
ROOT="${AMB_ROOT:-$PWD/run/root}"
mkdir -p "$ROOT"
ROOT="$(cd "$ROOT" && pwd)"
[ "$ROOT" != "/" ] || { echo "AMB_ROOT must not be /" >&2; exit 1; }

if [ -z "${AMB_SANDBOX:-}" ] && [ "${RUN_SIM_NO_BUILD:-0}" != 1 ]; then
  ./scripts/install-deps.sh
  # As scripts/test.sh builds: ccache hashes sources relative to the
  # checkout, so a clone in another folder reuses what was compiled.
  export CCACHE_BASEDIR="$PWD" CCACHE_NOHASHDIR=true
  cmake -S . -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
  cmake --build "$BUILD_DIR" -j"$(nproc)"
fi
if [ -z "${AMB_SANDBOX:-}" ] && [ "$SANDBOX" = 1 ]; then
  [ "$(id -u)" -eq 0 ] || { echo "run-sim.sh: --sandbox needs root" >&2; exit 1; }
  # The rest of this script runs inside the sandbox, on the same root.
  SNMP_OPTION=()
  [ "$SNMP" = 0 ] || SNMP_OPTION=(--snmp)
  [ "$CLOUD" = 0 ] || SNMP_OPTION+=(--cloud)
  [ -z "$PANEL_VNC" ] || SNMP_OPTION+=(--panel-vnc="$PANEL_VNC")
  exec env AMB_BINARY_DIR="$PWD/$BUILD_DIR" BUILD_DIR="$BUILD_DIR" \
    sim/sandbox run --root "$ROOT" "${WLAN[@]}" -- "$PWD/scripts/run-sim.sh" --sandbox "${SNMP_OPTION[@]}" -- "$@"
fi
"$BUILD_DIR"/amb_simboard "$ROOT"

# However run-sim ends (Ctrl-C, a signal, a failed step, the controller's
# own end), what it started beside the controller is stopped (SIGTERM, then
# SIGKILL after 10 s) and the BACnet namespaces are removed; a second Ctrl-C
# does not cut that short.
AMBC_PID=
BESIDE=()
NS=
running() {  # <pid>...: whether any of them is still there
  local pid
  for pid in "$@"; do kill -0 "$pid" 2>/dev/null && return 0; done
  return 1
}
stop() {  # <grace seconds> <pid>...: SIGTERM, SIGKILL to what is left after the grace
  local grace=$1
  shift
  [ $# -gt 0 ] || return 0
  kill -TERM "$@" 2>/dev/null
  for _ in $(seq $((grace * 10))); do running "$@" || break; sleep 0.1; done
  kill -KILL "$@" 2>/dev/null
  wait "$@" 2>/dev/null
}
cleanup() {
  trap '' INT TERM HUP
  set +e
  # The controller first (its clients end when it goes), then the rest.
  [ -z "$AMBC_PID" ] || stop 30 "$AMBC_PID"
  stop 10 "${BESIDE[@]}"
  [ -z "$NS" ] || sim/bacnet_ns.sh down "$NS"
}
trap cleanup EXIT
trap 'exit 130' INT
trap 'exit 143' TERM
trap 'exit 129' HUP

# Stand-ins for the board's tools: each logs its arguments and succeeds, so
# nothing reaches the machine (no reboot, no service manager, no boot loader).
# ping (reachability) answers for every host; sendmail (rule mail) keeps the
# mail in sim-bin.mail.
for tool in reboot reset_cause fw_setenv kestrun sync ping sendmail; do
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
# makes $ROOT/mnt/usb, the simulated USB stick); pam_tally2, the PAM tally
# of failed logins (sim-bin/pam_tally2.tally, sim/stubs/board_tool_stub.sh);
# the configuration applier's restore scripts (build/kestrun by hand); st7775,
# the LCD controller tool the front panel runs, and brightness, its backlight
# tool (the chosen level in sim-bin/brightness.level); rupgrade, the
# firmware upgrade tool (its progress lines from sim-bin/rupgrade.progress,
# an exit status and a delay per step from sim-bin/rupgrade.STEP.status and
# .delay).
for tool in usb scp vi pam_tally2 restore_config.sh restore_config_from_archive.sh st7775 brightness rupgrade; do install -m 0755 sim/stubs/board_tool_stub.sh "$ROOT/sim-bin/$tool"; done
# The front panel runs the command-line interpreter by name: the build's.
ln -sfn "$(cd "$BUILD_DIR" && pwd)/ambcli" "$ROOT/sim-bin/ambcli"
# The supervised-service manager: svc records its calls in sim-bin.log; ps
# shows "supervise NAME" for each name in sim-bin/supervised, so that the
# controller restarts those services through svc and the others with their
# start scripts (<root>/etc/init.d, which record their calls there too).
for tool in svc ps; do install -m 0755 sim/stubs/service_stub.sh "$ROOT/sim-bin/$tool"; done
# The wireless LAN: ifup and ifdown record their calls and set the sandbox's
# wlan0 up or down; wpa_cli answers from run/root/sim/wpa_supplicant.json
# (sim/README.md). Outside the sandbox the controller runs none of them.
for tool in ifup ifdown; do install -m 0755 sim/stubs/ifupdown_stub.sh "$ROOT/sim-bin/$tool"; done
install -m 0755 "$BUILD_DIR"/amb_wpa_cli "$ROOT/sim-bin/wpa_cli"
if [ -n "${AMB_SANDBOX:-}" ]; then
  # The board's SNMP agent, the real snmpd (its start script runs it only here).
  "$ROOT/etc/init.d/snmpd" start
fi
# The Modbus peers of the board's "modbus" key (sim/README.md); they end with the controller.
: > "$ROOT/modbus-peer.log"
"$BUILD_DIR"/amb_modbus_peer board "$ROOT" > "$ROOT/modbus-peer.log" 2>&1 &
BESIDE+=("$!")
for _ in $(seq 50); do grep -q listening "$ROOT/modbus-peer.log" && break; sleep 0.1; done

# The locales the board has for the controller's French and German (8-bit,
# as on the device), made under the root: the controller finds them there
# (LOCPATH), so that choosing a language at the panel or the CLI succeeds.
mkdir -p "$ROOT/locale"
for locale in fr_FR de_DE; do
  [ -f "$ROOT/locale/$locale/LC_CTYPE" ] || localedef -i "$locale" -f ISO-8859-1 "$ROOT/locale/$locale" >/dev/null 2>&1 ||
    [ -f "$ROOT/locale/$locale/LC_CTYPE" ] || echo "run-sim.sh: the $locale locale could not be made (localedef)" >&2
done
export AMB_ROOT="$ROOT"
echo "Simulated board root: $AMB_ROOT (board tools log to $AMB_ROOT/sim-bin.log)"
echo "Starting ambc (API socket: $AMB_ROOT/tmp/AmbrelController); Ctrl-C stops it and redfish."
echo "Resource 0's inventory (the simulated product's FRU image), from another shell:"
echo "  $BUILD_DIR/amb_apicall -S $AMB_ROOT/tmp/AmbrelController ambHpiGetManufacturer  (or ambHpiGetSerialNumber)"
if [ -n "${AMB_SANDBOX:-}" ]; then
  echo "In the sandbox (its SNMP agent, its /etc): sim/sandbox exec $$ -- snmpget -v2c -c vellum 127.0.0.1 .1.3.6.1.2.1.1.5.0"
fi

# The Redfish service on 127.0.0.1:4789 in session mode, once the controller
# answers; it waits until the controller enables it. Its log: redfish.log.
# Its password check is the PAM service "webambc" of the root's etc/pam.d:
# in the sandbox the board's pam_unix over its /etc/shadow, elsewhere
# pam_matrix over a password file of the root (never the machine's
# accounts). The board ships its users locked (disabled in the controller):
# the first run gives them the passwords below.
install -m 0644 redfish/redfish_schema.xml "$ROOT/etc/redfish_schema.xml"
install -m 0644 redfish/redfish_privileges.json "$ROOT/etc/redfish_privileges.json"
[ -f "$ROOT/etc/redfish.conf" ] || echo "REDFISH_PORT 4789" > "$ROOT/etc/redfish.conf"
SIM_USERS=(admin:adminpw user:userpw guest:guestpw)
for entry in "${SIM_USERS[@]}"; do
  name="${entry%%:*}"
  if grep -q "^$name:!:" "$ROOT/etc/shadow"; then
    hash="$(openssl passwd -6 "${entry#*:}")"
    sed -i "s|^$name:!:|$name:$hash:|" "$ROOT/etc/shadow"
  fi
done
# The same stack checks the BACnet server's passwords, with pam_wrapper
# preloaded (PAM_ENV).
PAM_ENV=()
if [ -n "${AMB_SANDBOX:-}" ]; then
  printf 'auth required pam_unix.so\naccount required pam_unix.so\n' > "$ROOT/etc/pam.d/webambc"
else
  PAM_ENV=($(sim/pam_webambc.sh "$ROOT" "${SIM_USERS[@]}"))
fi
echo "Redfish logins (user:password): ${SIM_USERS[*]}"
(
  for _ in $(seq 100); do
    case "$("$BUILD_DIR"/amb_apicall saHpiDomainInfoGet 2>/dev/null)" in *result=0*) break ;; esac
    sleep 0.2
  done
  exec "$BUILD_DIR"/redfish/redfish
) > "$ROOT/redfish.log" 2>&1 &
BESIDE+=("$!")
# The HTTPS front as on the board: lighttpd on 127.0.0.1:8443.
FRONT="$(sim/redfish_front.sh "$ROOT" 8443 4789)"
BESIDE+=("${FRONT#pid=}")
echo "Starting redfish on http://127.0.0.1:4789/redfish (log: $AMB_ROOT/redfish.log) behind"
echo "https://127.0.0.1:8443/redfish (lighttpd, self-signed: curl -k); enable it with:"
echo "  $BUILD_DIR/amb_apicall ambHpiRedFishEnableSet 1 4788"
echo "then, for example:"
echo "  curl -sik -d '{\"UserName\":\"admin\",\"Password\":\"adminpw\"}' https://127.0.0.1:8443/redfish/v1/SessionService/Sessions"
echo "  redfishtool -r 127.0.0.1:8443 -S Always -A Session -u admin -p adminpw AccountService"
if [ "$CLOUD" = 1 ]; then
  # The broker's ports: "plain=P tls=P wss=P wsscert=P pid=PID".
  BROKER="$(sim/mqtt_broker.sh "$ROOT")"
  BESIDE+=("${BROKER##*pid=}")
  PLAIN="${BROKER#plain=}"
  PLAIN="${PLAIN%% *}"
  echo "MQTT broker: $BROKER (log: $AMB_ROOT/mqtt-broker/mosquitto.log); the cloud's side, from another shell:"
  echo "  mosquitto_sub -h 127.0.0.1 -p $PLAIN -t 'ambc/#' -v"
  echo "  mosquitto_pub -h 127.0.0.1 -p $PLAIN -t ambc/QP24060042/request/sensor/4000/80/get -n"
  echo "  mosquitto_pub -h 127.0.0.1 -p $PLAIN -t ambc/QP24060042/request/sensor/4000/80/subscribe -m '{\"Interval\": 10}'"
  echo "  mosquitto_sub -h 127.0.0.1 -p $PLAIN -t '\$aws/things/t1/shadow/update' -t ambc/QP24060042/keepalive -v"
fi

# The SNMP agent mibrelay, once the controller answers, attached over AgentX
# to the board's snmpd in the sandbox, else to a private one on 127.0.0.1:1161.
if [ "$SNMP" = 1 ]; then
  if [ -n "${AMB_SANDBOX:-}" ]; then
    # The board's snmpd; the sandbox gives every Net-SNMP program its files.
    SNMP_TOOL="sudo sim/sandbox exec $$ --"
    SNMP_AGENT=127.0.0.1
    SNMP_ENV=()
  else
    sim/snmp_agent.sh "$ROOT" "$SNMP_PORT" > "$ROOT/snmpd-private.log" 2>&1 &
    BESIDE+=("$!")
    SNMP_ENV=("SNMPCONFPATH=$ROOT/snmp-private" "SNMP_PERSISTENT_DIR=$ROOT/snmp-private/persist" MIBS=)
    SNMP_TOOL="${SNMP_ENV[*]}"
    SNMP_AGENT="127.0.0.1:$SNMP_PORT"
  fi
  (
    for _ in $(seq 100); do
      case "$("$BUILD_DIR"/amb_apicall saHpiDomainInfoGet 2>/dev/null)" in *result=0*) break ;; esac
      sleep 0.2
    done
    exec env "${SNMP_ENV[@]}" "$BUILD_DIR"/snmp/mibrelay -f "$ROOT/mibrelay.log"
  ) > "$ROOT/mibrelay.out" 2>&1 &
  BESIDE+=("$!")
  echo "Starting mibrelay (log: $AMB_ROOT/mibrelay.log) on the SNMP agent $SNMP_AGENT; from another shell:"
  echo "  $SNMP_TOOL snmpwalk -v2c -c vellum -On $SNMP_AGENT .1.3.6.1.4.1.42417.2.3.1.1.1"
fi
# The BACnet server ostrel; it waits for the controller and for BACnet to be
# enabled there, and restarts itself when the settings change.
if [ "$BACNET" != 0 ]; then
  PEER=bacnet/tests/peer
  OSTREL=("$PWD/sim/syslog_capture.sh" "$ROOT/ostrel.log" "$PWD/$BUILD_DIR/bacnet/ostrel")
  if [ "$BACNET" = 2 ]; then
    NS="$ROOT/bacnet-ns"
    sim/bacnet_ns.sh up "$NS"   # also clears what a run that was killed left there
    (cd "$ROOT" && exec env "${PAM_ENV[@]}" AMB_ROOT="$ROOT" BACNET_IFACE=bn0 \
      "$OLDPWD/sim/bacnet_ns.sh" dev "$NS" "${OSTREL[@]}") > "$ROOT/ostrel.out" 2>&1 &
    BESIDE+=("$!")
    WHERE="192.0.2.1 (device namespace of sim/bacnet_ns.sh in $NS)"
    CLI="sudo sim/bacnet_ns.sh peer $NS $PEER/node_modules/.bin/node $PEER/cli.js"
    TO=192.0.2.1
    WHOIS="  $CLI who-is"
  else
    IFACE="$(ip route show default 2>/dev/null | awk '{print $5; exit}')"
    (cd "$ROOT" && exec env "${PAM_ENV[@]}" AMB_ROOT="$ROOT" BACNET_IFACE="${IFACE:-eth0}" BACNET_IP_PORT=47818 \
      "${OSTREL[@]}") > "$ROOT/ostrel.out" 2>&1 &
    BESIDE+=("$!")
    WHERE="${IFACE:-eth0} UDP port 47818 (BACNET_IP_PORT=47818)"
    CLI="$PEER/node_modules/.bin/node $PEER/cli.js"
    ADDRESS="$(ip -4 -o addr show dev "${IFACE:-eth0}" 2>/dev/null | awk '{sub("/.*", "", $4); print $4; exit}')"
    TO="${ADDRESS:-<this host>}:47818"
    WHOIS=""
  fi
  echo "Starting ostrel on $WHERE (log: $AMB_ROOT/ostrel.log); enable BACnet with:"
  echo "  $BUILD_DIR/amb_apicall ambHpiBACnetEnableAndDeviceIdSet 1 1234"
  echo "then, as a BACnet client (the ReinitializeDevice password is adminpw):"
  [ -z "$WHOIS" ] || echo "$WHOIS"
  echo "  $CLI read $TO 8:1234 77"
  echo "  $CLI write $TO 8:1234 28 7 'rack A'"
  echo "  $CLI read-multiple $TO 8:1234 75 77 44 58"
  echo "  $CLI read-range $TO 8:1234 30 1 10"
  echo "  $CLI subscribe-cov $TO 0:1 300"
fi
# The front panel: it waits for the controller by itself.
case "$PANEL_VNC" in ''|*[!0-9]*) [ -z "$PANEL_VNC" ] || { echo "run-sim.sh: --panel-vnc=PORT needs a number" >&2; exit 1; } ;; esac
if [ -n "$PANEL_VNC" ]; then
  exec 5> "$ROOT/xvfb.display"
  Xvfb -displayfd 5 -screen 0 320x240x24 -nolisten tcp > "$ROOT/xvfb.log" 2>&1 &
  BESIDE+=("$!")
  exec 5>&-
  for _ in $(seq 50); do [ -s "$ROOT/xvfb.display" ] && break; sleep 0.1; done
  PANEL_DISPLAY=":$(head -n1 "$ROOT/xvfb.display")"
  # No password: loopback only. With "-listen 127.0.0.1" x11vnc still
  # listens on every IPv6 address (whatever -noipv6 says); -localhost does not.
  x11vnc -display "$PANEL_DISPLAY" -rfbport "$PANEL_VNC" -localhost -noipv6 -forever -shared -nopw -quiet \
    > "$ROOT/x11vnc.log" 2>&1 &
  BESIDE+=("$!")
  PANEL_ENV=(DISPLAY="$PANEL_DISPLAY" QT_QPA_PLATFORM=xcb)
  echo "Starting fennick on $PANEL_DISPLAY, served by VNC on 127.0.0.1:$PANEL_VNC (log: $AMB_ROOT/fennick.log)"
else
  PANEL_ENV=(QT_QPA_PLATFORM=offscreen)
  echo "Starting fennick headless (log: $AMB_ROOT/fennick.log); run-sim.sh --panel-vnc shows it"
fi
# Started again whenever it ends, as the board's process supervision does
# (the panel restarts itself so when it loses the controller); the loop
# ends, and the panel with it, when run-sim stops.
: > "$ROOT/fennick.log"
(
  PANEL_PID=
  trap '[ -z "$PANEL_PID" ] || stop 5 "$PANEL_PID"; exit 0' TERM INT
  while :; do
    env "${PANEL_ENV[@]}" FENNICK_SCREEN=320x240 "$BUILD_DIR"/fennick -v &
    PANEL_PID=$!
    wait "$PANEL_PID" || true
    echo "run-sim: fennick ended, starting it again"
    sleep 1
  done
) >> "$ROOT/fennick.log" 2>&1 &
BESIDE+=("$!")
# The controller, its log in this terminal. It runs in the background so that
# a signal to run-sim is taken at once (a foreground program would delay
# it until its end); it stops on SIGINT (Ctrl-C) or SIGTERM.
LOCPATH="$ROOT/locale" "$BUILD_DIR"/controller/ambc "$@" &
AMBC_PID=$!
status=0
wait "$AMBC_PID" || status=$?
AMBC_PID=
exit "$status"
