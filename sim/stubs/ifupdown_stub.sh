#!/bin/sh
# The simulated board's interface scripts, installed into a root's sim-bin as
# "ifup" and "ifdown" (the controller runs /sbin/ifup wlan0 and /sbin/ifdown
# --force wlan0): each call appends "<date> <time> NAME ARG..." to the
# board's sim-bin.log, then sets the interface (the last argument) up or
# down with "ip link". Only inside the board's sandbox (AMB_SANDBOX=1) is
# the link changed; elsewhere the call is recorded and fails.
root=$(cd "$(dirname "$0")/.." && pwd)
name=$(basename "$0")
printf '%s %s %s\n' "$(date '+%F %T')" "$name" "$*" >> "$root/sim-bin.log"
for iface; do :; done
case "$name" in
  ifup) state=up ;;
  ifdown) state=down ;;
  *) exit 1 ;;
esac
[ "${AMB_SANDBOX:-}" = 1 ] && [ -n "${iface:-}" ] || exit 1
exec ip link set "$iface" "$state"
