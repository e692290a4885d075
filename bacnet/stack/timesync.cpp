// Time synchronisation.
#include "bacnet/stack/timesync.h"

#include "bacnet/stack/apdu.h"
#include "bacnet/stack/timestamp.h"

// Reads the request into a local and copies it out only once date, time and end of request all
// pass; the encoder writes header, date and time.
bool timesync_decode_service_request(RequestReader& in, BACNET_DATE_TIME* datetime) {
  BACNET_DATE_TIME d;
  if (!in.ApplicationDate(&d.date) || !in.ApplicationTime(&d.time) || !in.Finish()) return false;
  *datetime = d;
  return true;
}

void timesync_encode_apdu(BacnetWriter& w, BACNET_UNCONFIRMED_SERVICE service, const BACNET_DATE_TIME& datetime) {
  unconfirmed_request_encode_header(w, service);
  bacapp_encode_datetime(w, datetime);
}
