// I-Am: the device's announcement (device identifier, largest APDU it
// accepts, segmentation it supports, vendor identifier), and Send_I_Am,
// which broadcasts it to every network.
#pragma once

#include <cstddef>
#include <cstdint>

#include "bacnet/stack/bacdcode.h"

struct BACNET_I_AM_DATA {
  uint32_t device_id = 0;
  uint32_t max_apdu = 0;
  uint32_t segmentation = 0;
  uint32_t vendor_id = 0;
};

// The whole APDU of an unconfirmed I-Am.
void iam_encode_apdu(BacnetWriter& w, const BACNET_I_AM_DATA& data);
// Decodes the service request (after the service choice): a device
// identifier, then three application values, nothing after.
bool iam_decode_service_request(const uint8_t* request, size_t len, BACNET_I_AM_DATA* data);

// Broadcasts the device's I-Am, unless communication or its initiation is
// disabled. Returns the octets sent, or -1.
int Send_I_Am();
// The I-Am that answers a Who-Is: sent while initiation is disabled too.
int iam_answer_who_is();
