#!/bin/sh
# Recording stand-in for the board tools the command-line interpreter runs
# (usb, rupgrade, scp, vi), the front panel's (st7775, brightness), the
# configuration applier's restore scripts, and for the PAM tally
# (pam_tally2, which Debian lacks), installed into a simulated board's sim-bin under the tool's name.
# Each call appends "<name> uid=<uid> [arg]..." to the board's sim-bin.log
# (beside sim-bin).
#   usb mount   makes <root>/mnt/usb, the stick's files; usb umount keeps them.
#               Both exit with the number in sim-bin/usb.status (0 without).
#   rupgrade    a step of a firmware update, by its first argument: -i
#               validate, -k or -f install, -b activate. The step waits the
#               seconds in sim-bin/rupgrade.STEP.delay, then exits with the
#               number in sim-bin/rupgrade.STEP.status; without it, with the
#               number in sim-bin/rupgrade.status (0 without either).
#               An install (any call but -ac) with sim-bin/rupgrade.progress
#               plays its lines into <root>/tmp/.upgrade_progress, each line
#               replacing the file's content as the tool rewrites it; a line
#               "sleep N" pauses N seconds. Lines up to the first pause are
#               written before the tool returns, the rest in the background.
#   scp ... SRC DEST  keeps a copy of SRC as <root>/scp-copies/DEST (with '/'
#               and ':' turned into '_'), when SRC is a file.
#   vi FILE     writes the text of sim-bin/vi.text, when there, into FILE.
#   restore_config.sh DIR, restore_config_from_archive.sh ARCHIVE DIR
#               (the configuration applier's restore scripts) exit with the
#               number in sim-bin/<name>.status; without one the archive's
#               files are unpacked into DIR (tar, by argv, as the calling
#               user's files with its umask; tar's exit status is the
#               script's) and the EEPROM's restore changes nothing.
#   brightness N  keeps N in sim-bin/brightness.level; brightness alone
#               prints it (nothing when there is no such file).
#   pam_tally2 -u NAME [-r]
#               prints a heading and, when sim-bin/pam_tally2.tally has a
#               line "NAME COUNT EPOCH", "NAME COUNT MM/DD/YY HH:MM:SS" (the
#               last failure, local time); with -r removes NAME's lines.
dir=$(cd "$(dirname "$0")" && pwd)
root=$(dirname "$dir")
name=$(basename "$0")
# One record is one write, so calls running at once never interleave.
line="$name uid=$(id -u)"
for arg; do line="$line [$arg]"; done
printf '%s\n' "$line" >> "$root/sim-bin.log"
# The progress of an install, as the upgrade tool reports it.
if [ "$name" = rupgrade ] && [ "${1-}" != -ac ] && [ -f "$dir/rupgrade.progress" ]; then
  progress="$root/tmp/.upgrade_progress"
  mkdir -p "$root/tmp"
  play() {
    while IFS= read -r step; do
      case "$step" in
        "sleep "*) [ "${1-}" = now ] && return 1; sleep "${step#sleep }" ;;
        *) printf '%s\n' "$step" > "$progress.new" && mv -f "$progress.new" "$progress" ;;
      esac
      [ "${1-}" = now ] && skip=$((skip + 1))
    done
  }
  skip=0
  play now < "$dir/rupgrade.progress" || true
  tail -n "+$((skip + 1))" "$dir/rupgrade.progress" | play >/dev/null 2>&1 &
fi
case "$name" in
  usb) [ ! -f "$dir/usb.status" ] || exit "$(cat "$dir/usb.status")"
       [ "$1" != mount ] || mkdir -p "$root/mnt/usb" ;;
  rupgrade)
    case "${1-}" in -i) step=validate ;; -k|-f) step=install ;; -b) step=activate ;; *) step=other ;; esac
    [ ! -f "$dir/rupgrade.$step.delay" ] || sleep "$(cat "$dir/rupgrade.$step.delay")"
    [ ! -f "$dir/rupgrade.$step.status" ] || exit "$(cat "$dir/rupgrade.$step.status")"
    [ ! -f "$dir/rupgrade.status" ] || exit "$(cat "$dir/rupgrade.status")" ;;
  restore_config.sh) [ ! -f "$dir/$name.status" ] || exit "$(cat "$dir/$name.status")" ;;
  restore_config_from_archive.sh)
    [ ! -f "$dir/$name.status" ] || exit "$(cat "$dir/$name.status")"
    # As root tar would keep the archive's owners and modes: the files
    # become the restoring user's, with the umask.
    [ $# -eq 2 ] || exit 2
    tar -x --no-same-owner --no-same-permissions -f "$1" -C "$2"
    exit ;;
  scp) src=; dest=; for arg; do src=$dest; dest=$arg; done
      if [ -f "$src" ]; then
        mkdir -p "$root/scp-copies"
        cp -- "$src" "$root/scp-copies/$(printf '%s' "$dest" | tr '/:' '__')"
      fi ;;
  brightness)
    if [ $# -gt 0 ]; then printf '%s\n' "$1" > "$dir/brightness.level"
    elif [ -f "$dir/brightness.level" ]; then cat "$dir/brightness.level"; fi ;;
  vi) for file; do :; done; [ ! -f "$dir/vi.text" ] || cat "$dir/vi.text" > "$file" ;;
  pam_tally2)
    user=; reset=0
    while [ $# -gt 0 ]; do
      case "$1" in -u) user=${2-}; shift ;; -r) reset=1 ;; esac
      shift
    done
    tally="$dir/pam_tally2.tally"
    if [ "$reset" = 1 ]; then
      [ ! -f "$tally" ] || { U=$user awk '$1 != ENVIRON["U"]' "$tally" > "$tally.new" && mv "$tally.new" "$tally"; }
      exit 0
    fi
    echo "Login           Failures Latest failure     From"
    [ -f "$tally" ] || exit 0
    U=$user awk '$1 == ENVIRON["U"] { n = $2; t = $3 } END { if (n != "") print n, t }' "$tally" | {
      read -r count when || exit 0
      printf '%-15s %5s    %s    192.0.2.1\n' "$user" "$count" "$(date -d "@$when" '+%m/%d/%y %H:%M:%S')"
    } ;;
esac
exit 0
