#!/bin/sh
# include_seams_check.sh SOURCE_DIR
#
# Fails when a front end (redfish, snmp, bacnet, panel, cli; their tests
# aside) includes a header of the controller: what they share with it lives
# in common/. Fails too when a file of the controller's events (tests aside)
# includes the whole API services class: the events reach it through the
# interfaces of controller/api/hpi_service_links.h.
set -eu
export LC_ALL=C
cd "$1"
status=0

frontends=$(grep -rnE '^[[:space:]]*#[[:space:]]*include[[:space:]]*"[^"]*controller/' \
  redfish snmp bacnet panel cli --include='*.cpp' --include='*.h' | grep -v '/tests/' || true)
if [ -n "$frontends" ]; then
  echo "front ends including controller headers:"
  echo "$frontends"
  status=1
fi

events=$(grep -rlE '^[[:space:]]*#[[:space:]]*include[[:space:]]*"[^"]*api/hpi_global\.h"' --exclude-dir=tests \
  controller/events || true)
if [ -n "$events" ]; then
  echo "events including the API services class:"
  echo "$events"
  status=1
fi
exit $status
