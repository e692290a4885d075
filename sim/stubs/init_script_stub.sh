#!/bin/sh
# Recording start script of a service of the simulated board (lighttpd,
# xinetd, sshd, ntpd), copied into the board's /etc/init.d under the
# service's name: each call appends "<date> <time> /etc/init.d/NAME ARG..."
# to the board's sim-bin.log and succeeds; no service is started.
# The board's root: the script is <root>/etc/init.d/NAME, or, run as
# /etc/init.d/NAME inside the board's sandbox, the root named by AMB_ROOT.
root=$(cd "$(dirname "$0")/../.." && pwd)
[ "$root" != / ] || root=${AMB_ROOT:?no board root}
printf '%s /etc/init.d/%s %s\n' "$(date '+%F %T')" "$(basename "$0")" "$*" >> "$root/sim-bin.log"
exit 0
