// TimeSynchronization and UTCTimeSynchronization: the request's codec.
// The server's handlers check the date and time and set the clock.
#pragma once

#include "bacnet/stack/request_reader.h"

// The request after the service choice: an application Date and an
// application Time (wildcards as sent), nothing after.
bool timesync_decode_service_request(RequestReader& in, BACNET_DATE_TIME* datetime);
// The whole unconfirmed APDU of either service.
void timesync_encode_apdu(BacnetWriter& w, BACNET_UNCONFIRMED_SERVICE service, const BACNET_DATE_TIME& datetime);
