#!/bin/sh
# Stand-in network for BACnet/IP: two network namespaces made with
# unshare --net and kept as files in DIR, joined by a veth pair: the
# device's end bn0 192.0.2.1/24 (namespace DIR/dev) and the peer's end bn1
# 192.0.2.2/24 (namespace DIR/peer), each with its loopback up. BACnet/IP
# broadcasts need such an interface: lo has no broadcast address. Nothing
# of the host's own network is touched. Needs root.
#
# Usage: bacnet_ns.sh up DIR               make the namespaces (those DIR
#                                          held before are removed first)
#        bacnet_ns.sh dev DIR CMD [ARG]...  run CMD in the device's namespace
#        bacnet_ns.sh peer DIR CMD [ARG]... run CMD in the peer's namespace
#        bacnet_ns.sh down DIR             remove them (their processes end
#                                          with them only when they exit)
set -eu
usage() { echo "usage: $0 up|down DIR, or $0 dev|peer DIR CMD [ARG]..." >&2; exit 2; }
[ $# -ge 2 ] || usage
action=$1 dir=$2
shift 2

inside() {  # <namespace file> <command...>
  ns=$1
  shift
  nsenter --net="$ns" "$@"
}

remove() {  # the namespace files of DIR, however often mounted
  for side in dev peer; do
    if [ -e "$dir/$side" ]; then
      while umount "$dir/$side" 2>/dev/null; do :; done
      rm -f "$dir/$side"
    fi
  done
}

case "$action" in
  up)
    # What a run that was killed left here first goes.
    remove
    mkdir -p "$dir"
    for side in dev peer; do
      touch "$dir/$side"
      unshare --net="$dir/$side" true
    done
    inside "$dir/dev" ip link add bn0 type veth peer name bn1 netns "$dir/peer"
    inside "$dir/dev" ip addr add 192.0.2.1/24 brd + dev bn0
    inside "$dir/peer" ip addr add 192.0.2.2/24 brd + dev bn1
    for side in dev peer; do
      inside "$dir/$side" ip link set lo up
    done
    inside "$dir/dev" ip link set bn0 up
    inside "$dir/peer" ip link set bn1 up
    # The kernel starts passing packets on a new link a moment after it is
    # set up (until then they are dropped): wait until both ends say UP.
    for _ in $(seq 100); do
      if inside "$dir/dev" ip -o link show bn0 | grep -q "state UP" &&
        inside "$dir/peer" ip -o link show bn1 | grep -q "state UP"; then
        exit 0
      fi
      sleep 0.05
    done
    echo "$0: the veth pair did not come up" >&2
    exit 1
    ;;
  down) remove ;;
  dev | peer)
    [ $# -ge 1 ] || usage
    exec nsenter --net="$dir/$action" "$@"
    ;;
  *) usage ;;
esac
