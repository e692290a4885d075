#!/bin/sh
# Runs a program as another user inside the caller's private mount namespace
# (start it with unshare --mount), with a test's board root standing at the
# system's own paths: its tmp (the controller's socket) at /tmp, its
# var/nvdata at /var/nvdata, its stick at /mnt/usb, and, when the root has
# them, ns/passwd over /etc/passwd, ns/vi, ns/scp and ns/cp over the programs
# of /usr/bin, and the folder ns/sbin as /usr/sbin. The root itself is
# reachable as /mnt/r.
# Usage: setuid_ns.sh ROOT UID GID[,GROUP]... PROGRAM [ARG]...
set -e
root=$1 uid=$2 gid=${3%%,*} groups=${3#*,}
[ "$groups" != "$3" ] || groups=
shift 3
mount --make-rprivate /
mount -t tmpfs ns /mnt
mkdir /mnt/r /mnt/usb /mnt/sanitizer
# A sanitizer's suppression file may lie where the mounts below hide it (a
# checkout under /tmp): the program reads a copy kept in the namespace.
for var in ASAN_OPTIONS LSAN_OPTIONS TSAN_OPTIONS UBSAN_OPTIONS; do
  eval "options=\${$var:-}"
  file=$(printf '%s\n' "$options" | sed -n 's/^\(.*:\)\{0,1\}suppressions=\([^:]*\).*/\2/p')
  [ -n "$file" ] && [ -f "$file" ] || continue
  cp "$file" "/mnt/sanitizer/$var"
  export "$var=$(printf '%s\n' "$options" | sed "s|suppressions=[^:]*|suppressions=/mnt/sanitizer/$var|")"
done
mount --bind "$root" /mnt/r
mount --bind /mnt/r/tmp /tmp
mkdir -p /mnt/r/mnt/usb
mount --bind /mnt/r/mnt/usb /mnt/usb
mount -t tmpfs ns /var
mkdir -p /var/nvdata
mount --bind /mnt/r/var/nvdata /var/nvdata
[ ! -f /mnt/r/ns/passwd ] || mount --bind /mnt/r/ns/passwd /etc/passwd
for tool in vi scp cp; do
  [ ! -f "/mnt/r/ns/$tool" ] || mount --bind "/mnt/r/ns/$tool" "/usr/bin/$tool"
done
[ ! -d /mnt/r/ns/sbin ] || mount --bind /mnt/r/ns/sbin /usr/sbin
if [ -n "$groups" ]; then
  exec setpriv --reuid="$uid" --regid="$gid" --groups="$groups" "$@"
fi
exec setpriv --reuid="$uid" --regid="$gid" --clear-groups "$@"
