#!/bin/sh
# Runs a command whose system-log records go to a file: in a private mount
# namespace /dev is overlaid by a writable layer (the devices and the file
# systems mounted below /dev stay the same) whose /dev/log is a datagram
# socket that socat copies into LOG, one record a line
# ("<PRI>Mmm dd hh:mm:ss IDENT[PID]: MESSAGE"). The machine's own /dev and
# system log are not touched. SIGINT and SIGTERM are passed to the command;
# the exit status is the command's. Needs root (or a kernel that mounts
# overlays in a user namespace: without root it runs in one, as root of it).
#
# Usage: syslog_capture.sh LOG CMD [ARG]...
set -eu
[ $# -ge 2 ] || { echo "usage: $0 LOG CMD [ARG]..." >&2; exit 2; }
if [ -z "${SYSLOG_CAPTURE_INSIDE:-}" ]; then
  userns=""
  [ "$(id -u)" -eq 0 ] || userns="--user --map-root-user"
  # shellcheck disable=SC2086
  SYSLOG_CAPTURE_INSIDE=1 exec unshare $userns --mount --propagation private -- "$0" "$@"
fi
unset SYSLOG_CAPTURE_INSIDE
log=$1
shift
: >> "$log"
layer=$(mktemp -d /tmp/syslog-capture.XXXXXX)
mount -t tmpfs -o mode=0700 tmpfs "$layer"
mkdir "$layer/dev" "$layer/upper" "$layer/work"
mount --rbind /dev "$layer/dev"
mount -t overlay overlay -o "lowerdir=$layer/dev,upperdir=$layer/upper,workdir=$layer/work" /dev
for sub in $(awk '$5 ~ "^/dev/" {print substr($5, 6)}' /proc/self/mountinfo | sort -u); do
  [ -d "/dev/$sub" ] && mount --rbind "$layer/dev/$sub" "/dev/$sub" 2>/dev/null || true
done
# The layer's own folder goes; the mounts keep what they use of it.
umount -l "$layer" && rmdir "$layer"
rm -f /dev/log
socat -u UNIX-RECV:/dev/log,mode=0666 OPEN:"$log",append,creat &
socat_pid=$!
for _ in $(seq 100); do [ -S /dev/log ] && break; sleep 0.02; done
"$@" &
pid=$!
trap 'got=1; kill -TERM $pid 2>/dev/null' TERM
trap 'got=1; kill -INT $pid 2>/dev/null' INT
# A signal passed on interrupts `wait` (status 128 + signal) while the
# command may still be ending: wait again for its own status. A second wait
# after the status was already collected answers 127 (unknown job).
status=
while :; do
  got=0
  wait $pid && st=0 || st=$?
  if [ "$st" = 127 ] && [ -n "$status" ]; then break; fi
  status=$st
  [ "$got" = 1 ] || break
done
# Records still on their way reach the file before socat ends.
sleep 0.1
kill $socat_pid 2>/dev/null || true
wait $socat_pid 2>/dev/null || true
exit $status
