#!/bin/sh
# Stand-in for the board's account-creation tool, installed into a simulated
# board's sim-bin as "adduser":
#   adduser -g GECOS -s SHELL NAME
# with the new password twice on standard input. Makes the account with
# useradd -m; when both answers are equal and not empty, sets the password
# with chpasswd (exit 0), else keeps the account and exits 10. A failed
# useradd exits 1 with nothing made. Records "adduser uid=<uid> [arg]..."
# (never the password) in the board's sim-bin.log. Runs only inside the
# sandbox (AMB_SANDBOX=1), where /etc is the board's.
dir=$(cd "$(dirname "$0")" && pwd)
root=$(dirname "$dir")
line="adduser uid=$(id -u)"
for arg; do line="$line [$arg]"; done
printf '%s\n' "$line" >> "$root/sim-bin.log"
if [ "${AMB_SANDBOX:-}" != 1 ]; then
  echo "adduser: refused outside the sandbox" >&2
  exit 1
fi
gecos=; shell=
while [ $# -gt 1 ]; do
  case "$1" in
    -g) gecos=$2; shift 2 ;;
    -s) shell=$2; shift 2 ;;
    *) echo "adduser: unknown option $1" >&2; exit 1 ;;
  esac
done
name=${1:-}
[ -n "$name" ] || { echo "adduser: no user name" >&2; exit 1; }
PATH=/usr/sbin:/usr/bin:/sbin:/bin
useradd -m -c "$gecos" -s "$shell" -- "$name" || exit 1
IFS= read -r first || first=
IFS= read -r second || second=
if [ -z "$first" ] || [ "$first" != "$second" ]; then
  echo "adduser: the passwords do not match or are empty" >&2
  exit 10
fi
printf '%s:%s\n' "$name" "$first" | chpasswd || exit 10
exit 0
