#!/usr/bin/env bash
# A private MQTT broker for the cloud connection, under a platform root:
#
#   sim/mqtt_broker.sh ROOT
#
# First run: makes a test CA, a broker certificate and a device certificate
# (openssl), writes the connection file ROOT/var/nvdata/config/MQTT.cfg
# (thing t1, endpoint localhost, mode 0600) with its certificates below
# ROOT/var/nvdata/config/certs, and a mosquitto configuration with four
# listeners on free loopback ports:
#   plain   MQTT without TLS (mosquitto opens WebSocket listeners only beside a plain one)
#   tls     MQTT over TLS, client certificate required  (MQTT.cfg "mqtt_port")
#   wss     MQTT over secure WebSocket, no client certificate (MQTT.cfg "https_port")
#   wsscert MQTT over secure WebSocket, client certificate required (Azure style)
# Later runs reuse the certificates, the file and the ports (a restarted
# broker comes back where it was). Starts mosquitto in the background and
# prints "plain=P tls=P wss=P wsscert=P pid=PID"; the broker's log is
# ROOT/mqtt-broker/mosquitto.log, its process id ROOT/mqtt-broker/mosquitto.pid.
#
# MQTT_BROKER_CERT_NAME (first run only) names the host the broker's
# certificate is made for (default localhost); MQTT_BROKER_CERT_DAYS (first
# run only) its days of validity (default 3650; -1 makes an expired one).
set -euo pipefail

[ $# -eq 1 ] || { echo "usage: $0 ROOT" >&2; exit 2; }
mkdir -p "$1"
ROOT="$(cd "$1" && pwd)"
[ "$ROOT" != "/" ] || { echo "ROOT must not be /" >&2; exit 2; }
BROKER="$ROOT/mqtt-broker"
CONFIG="$ROOT/var/nvdata/config"
CERTS="$CONFIG/certs"
mkdir -p "$BROKER" "$CERTS"
umask 077

# The key files are made 0600 before a byte goes in.
new_key() { (umask 077 && openssl genrsa -out "$1" 2048 2>/dev/null); }

# Certificate $2 for the key $1 signed by the test CA, subject CN=$3,
# extension section $4 of $BROKER/ext.cnf, valid $5 days (default 3650).
sign() {
  openssl req -new -key "$1" -subj "/CN=$3" -out "$2.csr" 2>/dev/null
  openssl x509 -req -in "$2.csr" -CA "$BROKER/ca.crt" -CAkey "$BROKER/ca.key" -CAcreateserial \
    -days "${5:-3650}" -sha256 -extfile "$BROKER/ext.cnf" -extensions "$4" -out "$2" 2>/dev/null
  rm -f "$2.csr"
}

if [ ! -f "$BROKER/ca.crt" ]; then
  NAME="${MQTT_BROKER_CERT_NAME:-localhost}"
  cat > "$BROKER/ext.cnf" <<EOF
[broker]
subjectAltName = DNS:$NAME
extendedKeyUsage = serverAuth
[device]
extendedKeyUsage = clientAuth
EOF
  new_key "$BROKER/ca.key"
  openssl req -x509 -new -key "$BROKER/ca.key" -subj "/CN=Ambrel test CA" -days 3650 -sha256 \
    -out "$BROKER/ca.crt" 2>/dev/null
  new_key "$BROKER/broker.key"
  DAYS="${MQTT_BROKER_CERT_DAYS:-3650}"
  [[ "$DAYS" =~ ^-?[0-9]+$ ]] || { echo "MQTT_BROKER_CERT_DAYS must be a number of days" >&2; exit 2; }
  sign "$BROKER/broker.key" "$BROKER/broker.crt" "$NAME" broker "$DAYS"
  new_key "$CERTS/device.key"
  sign "$CERTS/device.key" "$CERTS/device.crt" t1 device
  cp "$BROKER/ca.crt" "$CERTS/root-CA.crt"
  chmod 0644 "$BROKER/ca.crt" "$BROKER/broker.crt" "$CERTS/root-CA.crt" "$CERTS/device.crt"
  chmod 0640 "$BROKER/broker.key"
fi
# Started as root, mosquitto reads its files as the user mosquitto: the
# group mosquitto may pass through ROOT (no listing) and read the broker's
# folder and key, nothing else.
if [ "$(id -u)" = 0 ] && getent group mosquitto >/dev/null; then
  chgrp mosquitto "$ROOT" "$BROKER" "$BROKER/broker.key"
  chmod g+x,g-rw "$ROOT"
  chmod 0750 "$BROKER"
fi

# Free loopback ports below the kernel's range for outgoing connections, so
# that no client's source port takes one while the broker is stopped and a
# restart finds them free; all held until the last is taken.
free_ports() {
  python3 - <<'EOF'
import random, socket
try:
    low = int(open("/proc/sys/net/ipv4/ip_local_port_range").read().split()[0])
except (OSError, ValueError, IndexError):
    low = 32768
held = []
while len(held) < 4:
    s = socket.socket()
    try:
        # A narrow range below leaves the choice to the kernel.
        s.bind(("127.0.0.1", random.randrange(10000, low) if low > 12000 else 0))
    except OSError:
        s.close()
        continue
    held.append(s)
print(" ".join(str(s.getsockname()[1]) for s in held))
EOF
}

# One listener on loopback: $1 port, $2 "mqtt" or "websockets", $3 "tls",
# $4 "client-cert" (required).
listener() {
  echo
  echo "listener $1 127.0.0.1"
  # A WebSocket listener binds to every address unless held to IPv4.
  [ "$2" = mqtt ] || printf 'protocol %s\nsocket_domain ipv4\n' "$2"
  echo "allow_anonymous true"
  if [ "${3:-}" = tls ]; then
    printf 'cafile %s\ncertfile %s\nkeyfile %s\n' "$BROKER/ca.crt" "$BROKER/broker.crt" "$BROKER/broker.key"
  fi
  [ "${4:-}" != client-cert ] || echo "require_certificate true"
}

write_config() {
  read -r PLAIN TLS WSS WSSCERT <<<"$(free_ports)"
  echo "$PLAIN $TLS $WSS $WSSCERT" > "$BROKER/ports"
  {
    printf 'per_listener_settings true\npersistence false\nlog_dest stdout\nlog_type all\nconnection_messages true\n'
    listener "$PLAIN" mqtt
    listener "$TLS" mqtt tls client-cert
    listener "$WSS" websockets tls
    listener "$WSSCERT" websockets tls client-cert
  } > "$BROKER/mosquitto.conf"
}

write_mqtt_cfg() {
  local tmp="$CONFIG/.MQTT.cfg.$$"
  cat > "$tmp" <<EOF
{
    "endpoint": "localhost",
    "mqtt_port": $TLS,
    "https_port": $WSS,
    "greengrass_discovery_port": 8443,
    "root_ca_relative_path": "certs/root-CA.crt",
    "device_certificate_relative_path": "certs/device.crt",
    "device_private_key_relative_path": "certs/device.key",
    "client_id": "t1",
    "thing_name": "t1",
    "aws_region": "us-east-1",
    "aws_access_key_id": "AKIDEXAMPLE",
    "aws_secret_access_key": "wJalrXUtnFEMI/K7MDENG+bPxRfiCYEXAMPLEKEY",
    "aws_session_token": "",
    "mqtt_command_timeout_msecs": 20000,
    "tls_handshake_timeout_msecs": 5000,
    "tls_read_timeout_msecs": 5000,
    "tls_write_timeout_msecs": 5000,
    "keepalive_interval_secs": 30,
    "minimum_reconnect_interval_secs": 1,
    "maximum_reconnect_interval_secs": 128,
    "maximum_outgoing_action_queue_length": 32,
    "maximum_acks_to_wait_for": 10,
    "is_clean_session": true,
    "action_processing_rate_hz": 5,
    "discover_action_timeout_msecs": 300000,
    "extended_debug_enabled": false
}
EOF
  chmod 0600 "$tmp"
  mv -f "$tmp" "$CONFIG/MQTT.cfg"
}

start_broker() {
  : > "$BROKER/mosquitto.log"
  # Line-buffered, so that the log can be read while the broker runs.
  stdbuf -oL mosquitto -c "$BROKER/mosquitto.conf" >> "$BROKER/mosquitto.log" 2>&1 &
  PID=$!
  echo "$PID" > "$BROKER/mosquitto.pid"
  # Up once the last listener is open; a port taken meanwhile ends the broker.
  for _ in $(seq 100); do
    kill -0 "$PID" 2>/dev/null || return 1
    grep -q "running" "$BROKER/mosquitto.log" && return 0
    sleep 0.1
  done
  kill "$PID" 2>/dev/null || true
  return 1
}

if [ -f "$BROKER/ports" ] && [ -f "$BROKER/mosquitto.conf" ]; then
  read -r PLAIN TLS WSS WSSCERT < "$BROKER/ports"
  # A port of the stopped broker may still be held for a moment.
  started=0
  for _ in 1 2 3 4 5; do
    if start_broker; then started=1; break; fi
    sleep 1
  done
  [ "$started" = 1 ] || { echo "mosquitto did not start (see $BROKER/mosquitto.log)" >&2; exit 1; }
else
  started=0
  for _ in 1 2 3; do
    write_config
    if start_broker; then started=1; break; fi
  done
  [ "$started" = 1 ] || { echo "mosquitto did not start (see $BROKER/mosquitto.log)" >&2; exit 1; }
fi
[ -f "$CONFIG/MQTT.cfg" ] || write_mqtt_cfg
echo "plain=$PLAIN tls=$TLS wss=$WSS wsscert=$WSSCERT pid=$PID"
