#!/bin/sh
# The PAM stand-in of the BACnet server's password checks on a simulated
# board: writes ROOT/etc/pam.d/webambc on pam_wrapper's pam_matrix with the
# password database ROOT/etc/webambc.passdb ("admin:adminpw:webambc", mode
# 0600), and prints the environment that makes a program use it (preloaded
# pam_wrapper reading its services from ROOT/etc/pam.d), one NAME=VALUE a
# line.
#
# Usage: pam_webambc.sh ROOT
set -eu
[ $# -eq 1 ] || { echo "usage: $0 ROOT" >&2; exit 2; }
root=$1
library=$(pkg-config --libs pam_wrapper 2>/dev/null | tr -d " " || true)
matrix="$(pkg-config --variable=modules pam_wrapper 2>/dev/null || true)/pam_matrix.so"
[ -e "$library" ] && [ -e "$matrix" ] || { echo "$0: pam_wrapper is missing (libpam-wrapper)" >&2; exit 1; }
mkdir -p "$root/etc/pam.d"
passdb="$root/etc/webambc.passdb"
(umask 077 && echo "admin:adminpw:webambc" > "$passdb")
{
  for stack in auth account password session; do
    echo "$stack required $matrix passdb=$passdb"
  done
} > "$root/etc/pam.d/webambc"
echo "LD_PRELOAD=$library"
echo "PAM_WRAPPER=1"
echo "PAM_WRAPPER_SERVICE_DIR=$root/etc/pam.d"
