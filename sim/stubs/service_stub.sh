#!/bin/sh
# Stand-ins for the board's supervised-service manager, installed into a
# simulated board's sim-bin under the tool's name:
#   svc ARG...  appends "<date> <time> svc ARG..." to the board's sim-bin.log
#               (beside sim-bin) and exits with the number in
#               sim-bin/svc.status (0 without).
#   ps [ax]     the process list of the supervisors: "supervise NAME" for
#               each name in sim-bin/supervised (one a line), nothing else.
dir=$(cd "$(dirname "$0")" && pwd)
root=$(dirname "$dir")
case "$(basename "$0")" in
  svc)
    printf '%s svc %s\n' "$(date '+%F %T')" "$*" >> "$root/sim-bin.log"
    [ ! -f "$dir/svc.status" ] || exit "$(cat "$dir/svc.status")" ;;
  ps)
    echo "  PID TTY      STAT   TIME COMMAND"
    pid=100
    if [ -f "$dir/supervised" ]; then
      while read -r service; do
        [ -z "$service" ] || printf '%5d ?        S      0:00 supervise %s\n' "$pid" "$service"
        pid=$((pid + 1))
      done < "$dir/supervised"
    fi ;;
esac
exit 0
