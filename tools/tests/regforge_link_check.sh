#!/bin/sh
# regforge_link_check.sh PROGRAM API_LIBRARY "OWN_OBJECTS"
#
# Fails when PROGRAM holds an object of API_LIBRARY: a global symbol that the
# library defines is defined in the program, other than those the program's
# own objects (OWN_OBJECTS, separated by ';') define, its substitute.
set -eu
export LC_ALL=C
program=$1
library=$2
own=$3
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

defined() {
  nm --defined-only -g "$@" | awk 'NF == 3 && $2 ~ /^[TDBR]$/ { print $3 }' | sort -u
}

defined "$library" > "$tmp/library"
(IFS=';'; set -f; defined $own) > "$tmp/own"
defined "$program" > "$tmp/program"
[ -s "$tmp/library" ] && [ -s "$tmp/program" ] || { echo "no symbols read"; exit 1; }
comm -12 "$tmp/library" "$tmp/program" | comm -23 - "$tmp/own" > "$tmp/foreign"
if [ -s "$tmp/foreign" ]; then
  echo "$program holds objects of $library; for example:"
  head -20 "$tmp/foreign" | c++filt
  exit 1
fi
echo "$program: no object of $library"
