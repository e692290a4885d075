#!/usr/bin/env bash
# A private SNMP agent of a simulated board (the machine's snmpd), for the
# product's subagent mibrelay:
#
#   sim/snmp_agent.sh ROOT PORT [EXTRA]
#
# Writes ROOT/snmp-private: snmpd.conf, the board's ROOT/etc/snmp/snmpd.conf
# (its communities, access lines and "master agentx") with the AgentX socket
# ROOT/var/run/agentx-master and no other listening address, then the lines
# of the file EXTRA (SNMPv3 users: createUser with rouser or rwuser lines;
# an agentXTimeout line); pellix.conf, which names that socket to mibrelay
# and holds EXTRA's agentXTimeout line, the same time-out for both;
# snmp.conf, which keeps the persistent files of every Net-SNMP program in
# ROOT/snmp-private/persist.
# Files that may hold pass phrases are 0600, the folders 0700. Then runs
# snmpd in the foreground (its process id is this script's) on
# udp:127.0.0.1:PORT, logging to standard output.
#
# Every Net-SNMP program of this agent (mibrelay, snmpget, snmpwalk, snmpset)
# runs with SNMPCONFPATH=ROOT/snmp-private,
# SNMP_PERSISTENT_DIR=ROOT/snmp-private/persist and MIBS= (empty), or it
# reads and writes the machine's SNMP files.
set -euo pipefail

[ $# -ge 2 ] && [ $# -le 3 ] || { echo "usage: $0 ROOT PORT [EXTRA]" >&2; exit 2; }
ROOT="$(cd "$1" && pwd)"
PORT=$2
[ "$ROOT" != "/" ] || { echo "ROOT must not be /" >&2; exit 2; }
case "$PORT" in '' | *[!0-9]* | 161) echo "PORT must be a number other than 161" >&2; exit 2 ;; esac
BOARD_CONF="$ROOT/etc/snmp/snmpd.conf"
[ -f "$BOARD_CONF" ] || { echo "$BOARD_CONF: no board SNMP agent configuration" >&2; exit 1; }

DIR="$ROOT/snmp-private"
umask 077
mkdir -p "$DIR/persist" "$ROOT/var/run"
chmod 0700 "$DIR" "$DIR/persist"
SOCKET="$ROOT/var/run/agentx-master"

{
  grep -v -E '^[[:space:]]*(agentAddress|agentaddress|agentXSocket|agentxsocket)[[:space:]]' "$BOARD_CONF"
  echo "agentXSocket $SOCKET"
  if [ $# -eq 3 ]; then cat "$3"; fi
} > "$DIR/snmpd.conf"
# mibrelay gives the phases of a SET the master's AgentX time-out.
{
  echo "agentXSocket $SOCKET"
  if [ $# -eq 3 ]; then grep -i -E '^[[:space:]]*agentXTimeout[[:space:]]' "$3" || true; fi
} > "$DIR/pellix.conf"
echo "persistentDir $DIR/persist" > "$DIR/snmp.conf"
chmod 0600 "$DIR/snmpd.conf" "$DIR/pellix.conf" "$DIR/snmp.conf"

export SNMPCONFPATH="$DIR" SNMP_PERSISTENT_DIR="$DIR/persist" MIBS=
exec snmpd -f -Lo -C -c "$DIR/snmpd.conf" -p "$ROOT/var/run/snmpd-private.pid" "udp:127.0.0.1:$PORT"
