// The decoder of the product's own OEM records in an inventory (iPDU
// configuration, power-metering calibration, LCD calibration, 1-Wire device
// identification). The inventory listing shows it each field of an area as
// it goes by; after the data field of a recognised record it prints the
// record, line by line. It reads only the bytes of the fields it is given.
#pragma once

#include <cstdint>
#include <cstdio>

#include "common/SaHpi.h"

namespace ambcli {

class OemRecordDecoder {
 public:
  explicit OemRecordDecoder(FILE* out) : out_(out) {}

  // Before the first area of an inventory.
  void StartInventory() { configurationContinues_ = calibrationContinues_ = false; }
  // Before the fields of each area.
  void StartArea() {
    makerMatch_ = false;
    recordId_ = recordVersion_ = 0;
  }
  // Before a field's line is printed.
  void NoteField(const SaHpiIdrFieldT& field);
  // After a field's line: prints the record that the field completes.
  void AfterField(const SaHpiIdrFieldT& field);

 private:
  void Configuration(const uint8_t* d, size_t n);
  void OutletCalibration(const uint8_t* d, size_t n);
  void InletCalibration(const uint8_t* d, size_t n);
  void LcdCalibration(const uint8_t* d, size_t n);
  void DeviceIdentification(const uint8_t* d, size_t n);
  void Outlet(const uint8_t* e);
  void OutletCalibrationEntry(const uint8_t* e, int number);

  FILE* out_;
  bool makerMatch_ = false;
  uint8_t recordId_ = 0;
  uint8_t recordVersion_ = 0;
  bool configurationContinues_ = false;
  bool calibrationContinues_ = false;
};

}  // namespace ambcli
