// HpiSensor: the SensorSource of one HPI sensor, read live through the
// controller API with the session id it was made with; what the RDR alone
// tells (units, ranges, accuracy, type) needs no call. The conversions and
// the unit names are shared with the product sensors.
#pragma once

#include <chrono>
#include <cstdint>
#include <mutex>
#include <shared_mutex>
#include <string>
#include <vector>

#include "common/SaHpi.h"
#include "common/reading_value.h"
#include "redfish/sensor_source.h"

// A reading or threshold as a signed 64-bit number (ReadingToDouble, in
// common/reading_value.h, gives the double): floating point is truncated
// toward zero and saturates at the type's limits (NaN, a buffer or an unknown
// type gives false).
bool ReadingToInt64(const SaHpiSensorReadingT& reading, int64_t& value);

// The readable thresholds (`readable` without its hysteresis bits) of an
// HPI thresholds record that hold a value, converted; false when one of
// them is a buffer.
bool ThresholdsFromHpi(const SaHpiSensorThresholdsT& read, SaHpiSensorThdMaskT readable, SensorThresholds& thresholds);
bool ThresholdsFromHpi(const SaHpiSensorThresholdsT& read, SaHpiSensorThdMaskT readable,
                       SensorIntegerThresholds& thresholds);

// The Redfish name of an HPI unit code 0 to 90 ("amps", "watts", ...);
// null for any other code.
const char* SensorUnitName(SaHpiSensorUnitsT code);
// A unit name with the decimal prefix of `exponent` ("Kilo" + "watts" for
// 3); the kPa unit takes its own names. Empty for an unknown code.
std::string PrefixedUnitName(SaHpiSensorUnitsT code, int exponent);
// The same with the unit's name given (empty for a null name, except for
// the kPa unit, whose names are fixed).
std::string PrefixedUnitName(SaHpiSensorUnitsT code, const char* name, int exponent);
// The units of a reading format: "%" for a percentage, else the base name
// followed by "/" or "*" and the modifier name when the modifier is used.
// `exponents` (base, modifier) add decimal prefixes; null: plain names.
// False for an unsupported format or a code without a name.
bool ReadingUnitsText(const SaHpiSensorDataFormatT& format, const int* exponents, std::string& units);

class HpiSensor : public SensorSource {
 public:
  HpiSensor(SaHpiSessionIdT session, SaHpiResourceIdT resource, const SaHpiRdrT& rdr);

  bool GetAccuracy(double& value) override;
  bool GetReadingUnits(std::string& units) override;
  // "Temperature", "Voltage", "Current", "AirFlow", "Power", "LiquidFlow"
  // by sensor type; false for the types the Redfish enumeration lacks.
  bool GetReadingType(std::string& type) override;
  bool GetSensorNumber(uint64_t& number) override;
  bool GetIntegerReading(int64_t& value) override;
  bool GetIntegerThresholds(SensorIntegerThresholds& thresholds) override;
  bool GetIntegerRangeMin(int64_t& value) override;
  bool GetIntegerRangeMax(int64_t& value) override;
  bool GetReading(double& value) override;
  // The readable thresholds that hold a value.
  bool GetThresholds(SensorThresholds& thresholds) override;
  // Writes the thresholds of the mask; the controller keeps the others.
  bool SetThresholds(const SensorThresholds& thresholds) override;
  bool GetReadingRangeMin(double& value) override;
  bool GetReadingRangeMax(double& value) override;
  // The reading format's supported flag.
  bool IsNumeric(bool& numeric) override;
  bool GetCurrentStateMask(uint64_t& mask) override;

 protected:
  const SaHpiSensorRecT& Record() const { return rdr_.RdrTypeUnion.SensorRec; }
  const SaHpiRdrT& Rdr() const { return rdr_; }
  // The current reading of sensor `number` of the same resource: the one
  // held when it is younger than kReadingLife and no change was made
  // through the service since it was read (ServiceChanges), else read
  // anew. While one request reads the controller, the others take the
  // reading held (when there is one) rather than waiting for it, so that a
  // read costs at most one controller call per sensor and second however
  // many clients ask.
  bool ReadSensor(SaHpiSensorNumT number, SaHpiSensorReadingT& reading) const;
  static constexpr std::chrono::milliseconds kReadingLife{1000};

  const SaHpiSessionIdT session_;
  const SaHpiResourceIdT resource_;
  const SaHpiRdrT rdr_;

 private:
  template <typename T>
  bool ReadThresholds(SensorThresholdSet<T>& thresholds);
  // A bound of the RDR's range, when the format and the range give it.
  const SaHpiSensorReadingT* RangeBound(bool maximum) const;

  struct HeldReading {
    SaHpiSensorNumT number = 0;
    SaHpiSensorReadingT reading{};
    bool read = false;  // the controller answered with a supported reading
    std::chrono::steady_clock::time_point at;
    uint64_t changes = 0;  // ServiceChanges before it was read
  };
  // Takes the reading of `number` read after the last change and no longer
  // than `life` ago; false when there is none.
  bool Held(SaHpiSensorNumT number, std::chrono::steady_clock::duration life, SaHpiSensorReadingT& reading,
            bool& read) const;
  mutable std::shared_mutex heldMutex_;  // guards held_
  mutable std::vector<HeldReading> held_;
  mutable std::mutex readMutex_;  // held by the request that reads the controller
};
