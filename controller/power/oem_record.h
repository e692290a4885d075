// The maker's OEM records in FRU images: IPMI FRU OEM multirecords whose
// body is the maker's manufacturer id (AMB_MANUFACTURER_ID, least
// significant byte first), a record id, a record version and the record
// data. The inventory parser turns each into an OEM area of four fields.
#pragma once

#include <cstdint>
#include <vector>

class cHpiIdrProvider;

// Record ids of the maker's OEM records.
enum : uint8_t {
  kAmbOemIpduConfig = 0x40,
  kAmbOem7953Calibration = 0x41,
  kAmbOem7868Calibration = 0x42,
  kAmbOem1WireCompositeId = 0x44,
};

// Reads record `record_id` from the FRU image behind `provider` into `data`
// with its `version`. A record too long for one multirecord continues in
// further multirecords of the same id, in area order: their data is joined
// and the last one's version counts. True when `data` is not empty.
bool ReadOemRecord(cHpiIdrProvider* provider, uint8_t record_id, std::vector<uint8_t>& data, uint8_t& version);
