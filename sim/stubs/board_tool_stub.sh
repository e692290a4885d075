#!/bin/sh
# Recording stand-in for the board tools the command-line interpreter runs
# (usb, rupgrade, scp, vi), installed into a simulated board's sim-bin under
# the tool's name. Each call appends "<name> uid=<uid> [arg]..." to the
# board's sim-bin.log (beside sim-bin).
#   usb mount   makes <root>/mnt/usb, the stick's files; usb umount keeps them.
#   rupgrade    exits with the number in sim-bin/rupgrade.status (0 without).
#   scp ... SRC DEST  keeps a copy of SRC as <root>/scp-copies/DEST (with '/'
#               and ':' turned into '_'), when SRC is a file.
#   vi FILE     writes the text of sim-bin/vi.text, when there, into FILE.
dir=$(cd "$(dirname "$0")" && pwd)
root=$(dirname "$dir")
name=$(basename "$0")
# One record is one write, so calls running at once never interleave.
line="$name uid=$(id -u)"
for arg; do line="$line [$arg]"; done
printf '%s\n' "$line" >> "$root/sim-bin.log"
case "$name" in
  usb) [ "$1" != mount ] || mkdir -p "$root/mnt/usb" ;;
  rupgrade) [ ! -f "$dir/rupgrade.status" ] || exit "$(cat "$dir/rupgrade.status")" ;;
  scp) src=; dest=; for arg; do src=$dest; dest=$arg; done
      if [ -f "$src" ]; then
        mkdir -p "$root/scp-copies"
        cp -- "$src" "$root/scp-copies/$(printf '%s' "$dest" | tr '/:' '__')"
      fi ;;
  vi) for file; do :; done; [ ! -f "$dir/vi.text" ] || cat "$dir/vi.text" > "$file" ;;
esac
exit 0
