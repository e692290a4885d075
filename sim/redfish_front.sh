#!/usr/bin/env bash
# The board's HTTPS front of the Redfish service, under a platform root:
#
#   sim/redfish_front.sh ROOT HTTPS_PORT REDFISH_PORT
#
# As on the board: lighttpd (Debian's, with mod_openssl) on
# 127.0.0.1:HTTPS_PORT with a self-signed X.509 v3 certificate (made on the
# first run, ROOT/redfish-front/host.pem, 0600), proxying /redfish to the
# service on 127.0.0.1:REDFISH_PORT and setting "X-Forwarded-Proto: https"
# itself (a client's own value is replaced); lighttpd appends the client's
# address to "X-Forwarded-For", whose last address the service takes for
# the client of a request from the front. Bounds as a data-centre front
# keeps them: at most 32 connections of one client address (a request of a
# client holding more is answered 503 with Retry-After, by the board's
# sim/etc/lighttpd/client-share.lua), 1024 in all, 10 s at most between
# the bytes of a request, 8 KiB of head. Its own configuration
# (ROOT/redfish-front/lighttpd.conf) in the foreground (-D), started in the
# background; prints "pid=PID" once it listens. Log:
# ROOT/redfish-front/error.log.
set -euo pipefail

[ $# -eq 3 ] || { echo "usage: $0 ROOT HTTPS_PORT REDFISH_PORT" >&2; exit 2; }
mkdir -p "$1"
ROOT="$(cd "$1" && pwd)"
[ "$ROOT" != "/" ] || { echo "ROOT must not be /" >&2; exit 2; }
case "$2$3" in *[!0-9]*) echo "ports are numbers" >&2; exit 2 ;; esac
FRONT="$ROOT/redfish-front"
mkdir -p "$FRONT/www"

if [ ! -s "$FRONT/host.pem" ]; then
  (umask 077 && openssl req -x509 -newkey rsa:2048 -nodes -days 3650 -subj "/CN=localhost" \
    -addext "subjectAltName=DNS:localhost,IP:127.0.0.1" -addext "basicConstraints=critical,CA:FALSE" \
    -keyout "$FRONT/host.key" -out "$FRONT/host.crt" 2>/dev/null &&
    cat "$FRONT/host.crt" "$FRONT/host.key" > "$FRONT/host.pem" && rm -f "$FRONT/host.key")
fi

cp "$(dirname "$0")/etc/lighttpd/client-share.lua" "$FRONT/client-share.lua"

cat > "$FRONT/lighttpd.conf" <<CONF
server.modules = ("mod_openssl", "mod_proxy", "mod_setenv", "mod_magnet")
server.document-root = "$FRONT/www"
server.bind = "127.0.0.1"
server.port = $2
server.errorlog = "$FRONT/error.log"
ssl.engine = "enable"
ssl.pemfile = "$FRONT/host.pem"
server.max-connections = 1024
server.max-fds = 4096
server.max-read-idle = 10
server.max-request-field-size = 8192
server.max-keep-alive-idle = 75
magnet.attract-raw-url-to = ("$FRONT/client-share.lua")
\$HTTP["url"] =~ "^/redfish" {
  proxy.server = ("" => (("host" => "127.0.0.1", "port" => $3)))
  setenv.set-request-header = ("X-Forwarded-Proto" => "https")
}
CONF

lighttpd -tt -f "$FRONT/lighttpd.conf" >/dev/null
lighttpd -D -f "$FRONT/lighttpd.conf" > "$FRONT/stdout.log" 2>&1 &
PID=$!
for _ in $(seq 100); do
  if (exec 3<>"/dev/tcp/127.0.0.1/$2") 2>/dev/null; then
    echo "pid=$PID"
    exit 0
  fi
  kill -0 "$PID" 2>/dev/null || break
  sleep 0.1
done
echo "lighttpd did not start (see $FRONT/error.log)" >&2
kill "$PID" 2>/dev/null || true
exit 1
