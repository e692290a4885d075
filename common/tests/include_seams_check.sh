#!/bin/sh
# include_seams_check.sh SOURCE_DIR
#
# Fails when a front end (redfish, snmp, bacnet, panel, cli; their tests
# aside) includes a header of the controller: what they share with it lives
# in common/. Fails too when a file of the controller's events or of its
# cloud connection (tests aside) includes the whole API services class: the
# events reach it through the interfaces of controller/api/hpi_service_links.h,
# the cloud through those of controller/cloud/cloud_service_links.h.
set -eu
export LC_ALL=C
cd "$1"
status=0

frontends=$(grep -rnE '^[[:space:]]*#[[:space:]]*include[[:space:]]*["<][^">]*controller/' \
  redfish snmp bacnet panel cli --include='*.cpp' --include='*.h' | grep -v '/tests/' || true)
if [ -n "$frontends" ]; then
  echo "front ends including controller headers:"
  echo "$frontends"
  status=1
fi

for folder in controller/events controller/cloud; do
  found=$(grep -rlE '^[[:space:]]*#[[:space:]]*include[[:space:]]*["<][^">]*api/hpi_global\.h[">]' --exclude-dir=tests \
    "$folder" || true)
  if [ -n "$found" ]; then
    echo "$folder including the API services class:"
    echo "$found"
    status=1
  fi
done
exit $status
