#!/bin/sh
# The PAM stand-in of the password checks on a simulated board (the BACnet
# server's, and the Redfish service's outside the sandbox): writes
# ROOT/etc/pam.d/webambc on pam_wrapper's pam_matrix with the password
# database ROOT/etc/webambc.passdb (one "NAME:PASSWORD:webambc" line per
# user given, "admin:adminpw" without any; mode 0600), and prints the
# environment that makes a program use it (preloaded pam_wrapper reading its
# services from ROOT/etc/pam.d), one NAME=VALUE a line.
#
# Usage: pam_webambc.sh ROOT [NAME:PASSWORD]...
set -eu
[ $# -ge 1 ] || { echo "usage: $0 ROOT [NAME:PASSWORD]..." >&2; exit 2; }
root=$1
shift
[ $# -gt 0 ] || set -- admin:adminpw
library=$(pkg-config --libs pam_wrapper 2>/dev/null | tr -d " " || true)
matrix="$(pkg-config --variable=modules pam_wrapper 2>/dev/null || true)/pam_matrix.so"
[ -e "$library" ] && [ -e "$matrix" ] || { echo "$0: pam_wrapper is missing (libpam-wrapper)" >&2; exit 1; }
mkdir -p "$root/etc/pam.d"
passdb="$root/etc/webambc.passdb"
(umask 077 && for user in "$@"; do echo "$user:webambc"; done > "$passdb")
{
  for stack in auth account password session; do
    echo "$stack required $matrix passdb=$passdb"
  done
} > "$root/etc/pam.d/webambc"
echo "LD_PRELOAD=$library"
echo "PAM_WRAPPER=1"
echo "PAM_WRAPPER_SERVICE_DIR=$root/etc/pam.d"
