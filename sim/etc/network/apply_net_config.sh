#!/bin/bash
# Applies the network configuration of an interface again (the board runs
# it as "/bin/bash /etc/network/apply_net_config.sh IFACE"). On the
# simulated board it records the call in the board's sim-bin.log
# ("<date> <time> /etc/network/apply_net_config.sh ARG..."). Inside the
# board's sandbox only, it then brings the interface's stanza of
# /etc/network/interfaces into effect with `ip`: the interface's addresses
# and default routes go (IPv6 link-local addresses stay); a static stanza's
# IPv4 address, netmask and gateway and its IPv6 addresses ("address" with
# "netmask", and "up ip -6 addr add ADDRESS/PREFIX dev IFACE" lines) and
# gateway are set; a DHCP stanza leaves the interface without addresses.
# Elsewhere it only records. It exits with the number in
# <root>/sim-bin/apply_net_config.status (0 without: a test makes it fail).
# The board's root: the script is <root>/etc/network/NAME, or, run as
# /etc/network/NAME inside the board's sandbox, the root named by AMB_ROOT.
root=$(cd "$(dirname "$0")/../.." && pwd)
[ "$root" != / ] || root=${AMB_ROOT:?no board root}
printf '%s /etc/network/apply_net_config.sh %s\n' "$(date '+%F %T')" "$*" >> "$root/sim-bin.log"
PATH=/usr/sbin:/usr/bin:/sbin:/bin

# /etc is the board's, and the network is not the machine's (process 1's,
# or the one the sandbox recorded where that cannot be read).
sandboxed() {
  local machine
  machine=$(readlink /proc/1/ns/net 2>/dev/null || cat "$root/.sandbox/machine-netns" 2>/dev/null)
  [ "$(stat -Lc %d:%i /etc)" = "$(stat -Lc %d:%i "$root/etc")" ] && [ -n "$machine" ] &&
    [ "$(readlink /proc/self/ns/net)" != "$machine" ]
}

# The prefix length of a dotted netmask.
mask_bits() {
  local bits=0 octet
  IFS=. read -r -a octets <<< "$1"
  for octet in "${octets[@]}"; do
    while [ "$octet" -gt 0 ]; do
      bits=$((bits + (octet & 1)))
      octet=$((octet >> 1))
    done
  done
  echo "$bits"
}

apply() {
  local iface=$1 family="" method4="" method6="" line
  local address4="" netmask4="" gateway4="" address6="" gateway6="" words
  local addresses6=()
  while IFS= read -r line; do
    case "$line" in "# THIS STRING IS A SENTINEL"*) break ;; esac
    read -r -a words <<< "$line"
    [ ${#words[@]} -gt 0 ] || continue
    case "$line" in
      iface[[:space:]]*)
        family=""
        if [ "${words[1]}" = "$iface" ]; then
          family=${words[2]}
          case "$family" in inet) method4=${words[3]} ;; inet6) method6=${words[3]} ;; esac
        fi
        continue ;;
      [[:space:]]*) ;;
      *) family=""; continue ;;
    esac
    case "$family/${words[0]}" in
      inet/address) address4=${words[1]} ;;
      inet/netmask) netmask4=${words[1]} ;;
      inet/gateway) gateway4=${words[1]} ;;
      inet6/address) address6=${words[1]} ;;
      inet6/netmask) [ -z "$address6" ] || addresses6+=("$address6/${words[1]}") ;;
      inet6/gateway) gateway6=${words[1]} ;;
      inet6/up)
        if [ "${words[*]:1:4}" = "ip -6 addr add" ] && [ "${words[6]}" = dev ] && [ "${words[7]}" = "$iface" ]; then
          addresses6+=("${words[5]}")
        fi ;;
    esac
  done < "$root/etc/network/interfaces"

  ip -4 address flush dev "$iface"
  ip -6 address flush dev "$iface" scope global
  ip -4 route del default dev "$iface" 2>/dev/null
  ip -6 route del default dev "$iface" 2>/dev/null
  if [ "$method4" = static ] && [ -n "$address4" ]; then
    ip -4 address add "$address4/$(mask_bits "${netmask4:-255.255.255.255}")" dev "$iface"
    [ -z "$gateway4" ] || ip -4 route replace default via "$gateway4" dev "$iface"
  fi
  if [ "$method6" = static ]; then
    local a
    for a in "${addresses6[@]}"; do ip -6 address add "$a" dev "$iface" nodad; done
    [ -z "$gateway6" ] || ip -6 route replace default via "$gateway6" dev "$iface"
  fi
}

if [ -n "${1:-}" ] && sandboxed; then apply "$1" 2>/dev/null; fi
status=0
[ ! -f "$root/sim-bin/apply_net_config.status" ] || status=$(cat "$root/sim-bin/apply_net_config.status")
exit "$status"
