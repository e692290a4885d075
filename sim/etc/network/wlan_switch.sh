#!/bin/bash
# Switches the board's network over to the wireless interface after the
# supplicant connected (run as "/etc/network/wlan_switch.sh wlan0"). On the
# simulated board it records the call in the board's sim-bin.log
# ("<date> <time> /etc/network/wlan_switch.sh ARG...") and succeeds.
# The board's root: the script is <root>/etc/network/NAME, or, run as
# /etc/network/NAME inside the board's sandbox, the root named by AMB_ROOT.
root=$(cd "$(dirname "$0")/../.." && pwd)
[ "$root" != / ] || root=${AMB_ROOT:?no board root}
printf '%s /etc/network/wlan_switch.sh %s\n' "$(date '+%F %T')" "$*" >> "$root/sim-bin.log"
exit 0
