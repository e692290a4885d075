#!/bin/sh
# A scripted password tool for tests, installed into a simulated board's
# sim-bin as "passwd". "passwd -l NAME" and "passwd -u NAME" record and
# succeed. "passwd NAME" plays the dialogue chosen by sim-bin/passwd.script:
#   ok      two prompts ending in "password:" on standard error, exit 0
#   bad     prints "BAD PASSWORD: it is too simple" before the second prompt
#   used    after both prompts prints "Password has been already used."
#   silent  never prompts and keeps standard error open (sleeps)
# and exits with the number in sim-bin/passwd.status (default: 0 for ok, 1
# otherwise). Records "passwd uid=<uid> [arg]..." and then, for a dialogue,
# "passwd answers: first=set|empty second=set|empty" (never the password)
# in the board's sim-bin.log.
dir=$(cd "$(dirname "$0")" && pwd)
root=$(dirname "$dir")
line="passwd uid=$(id -u)"
for arg; do line="$line [$arg]"; done
printf '%s\n' "$line" >> "$root/sim-bin.log"
case "${1:-}" in -l|-u) exit 0 ;; esac
script=ok
[ ! -f "$dir/passwd.script" ] || script=$(cat "$dir/passwd.script")
status=1
[ "$script" != ok ] || status=0
[ ! -f "$dir/passwd.status" ] || status=$(cat "$dir/passwd.status")
if [ "$script" = silent ]; then
  exec sleep 600
fi
said() { [ -n "$1" ] && echo set || echo empty; }
printf 'New password: ' >&2
IFS= read -r first || first=
[ "$script" != bad ] || printf 'BAD PASSWORD: it is too simple\n' >&2
printf 'Retype new password: ' >&2
IFS= read -r second || second=
printf 'passwd answers: first=%s second=%s\n' "$(said "$first")" "$(said "$second")" >> "$root/sim-bin.log"
[ "$script" != used ] || printf 'Password has been already used. Choose another.\n' >&2
exit "$status"
