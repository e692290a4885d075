#!/usr/bin/env bash
# Installs every Debian package the build, the demo and the tests need, and
# the BACnet tests' Node peer from the npm registry. Idempotent: does
# nothing (quietly) when everything is already there.
set -euo pipefail

PACKAGES=(
  build-essential cmake ninja-build ccache pkg-config
  libgtest-dev libgmock-dev googletest
  nlohmann-json3-dev zlib1g-dev libssl-dev
  faketime libfaketime socat xxd util-linux strace
  liblua5.3-dev lua5.3 libmodbus-dev libboost-dev libopenhpi-dev
  libreadline-dev gettext tmux
  libsnmp-dev snmptrapd snmp
  libcpprest-dev curl python3-jsonschema python3-sushy redfishtool
  snmpd lighttpd lighttpd-mod-openssl lighttpd-modules-lua openssh-server xinetd iproute2 iptables wpasupplicant
  libpam0g-dev libpam-wrapper pamtester nginx
  tshark clang libclang-rt-14-dev
  libpaho-mqtt-dev mosquitto mosquitto-clients openssl python3 libcurl4-openssl-dev
  qtbase5-dev qttools5-dev qttools5-dev-tools qt5-style-plugins fonts-dejavu-core fonts-dejavu-extra
  locales xvfb x11vnc
  libpam0g-dev libpam-wrapper
)

# The BACnet tests' Node peer needs npm; its own Node comes with it (below).
command -v npm >/dev/null 2>&1 || PACKAGES+=(npm)

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -gt 0 ]; then
  SUDO=""
  if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
  echo "Installing: ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  # The daemons among the packages (snmpd, lighttpd, sshd, xinetd,
  # wpa_supplicant) are only peers and checkers of the tests (inside
  # sim/sandbox): none may start on the machine. A policy that denies every start holds during the install.
  policy=/usr/sbin/policy-rc.d
  own_policy=0
  if [ ! -e "$policy" ]; then
    printf '#!/bin/sh\nexit 101\n' | $SUDO tee "$policy" >/dev/null
    $SUDO chmod 0755 "$policy"
    own_policy=1
  fi
  remove_policy() { [ "$own_policy" = 0 ] || $SUDO rm -f "$policy"; }
  trap remove_policy EXIT
  $SUDO apt-get update -qq
  $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
  # The tests start private brokers on free loopback ports: the package's own
  # broker service stays off.
  # nginx is the Redfish bench's baseline, started there on a private
  # configuration: the package's own server stays off.
  if [[ " ${missing[*]} " == *" nginx "* ]]; then
    $SUDO systemctl disable --now nginx.service >/dev/null 2>&1 || true
    $SUDO service nginx stop >/dev/null 2>&1 || true
  fi
  if [[ " ${missing[*]} " == *" mosquitto "* ]]; then
    $SUDO systemctl disable --now mosquitto.service >/dev/null 2>&1 || true
    $SUDO service mosquitto stop >/dev/null 2>&1 || true
  fi
fi

# The BACnet tests' Node peer (bacnet/tests/peer): the client library and
# the Node 20 it needs, both from the npm registry as the lock file pins
# them (npm ci), whatever Node the machine has. Done again only when the
# lock file changes.
peer="$(cd "$(dirname "$0")/.." && pwd)/bacnet/tests/peer"
if ! cmp -s "$peer/package-lock.json" "$peer/node_modules/.amb-installed-lock" 2>/dev/null; then
  echo "Installing the BACnet test peer (npm ci)"
  (cd "$peer" && npm ci --no-audit --no-fund --loglevel=error >/dev/null)
  cp "$peer/package-lock.json" "$peer/node_modules/.amb-installed-lock"
fi
