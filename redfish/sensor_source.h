// The data source of a Sensor resource and of the members that show a
// sensor elsewhere (temperatures, fans, voltages): every getter answers true
// when the value is available and only then writes it. The backend
// implements it over the controller API; a source keeps no cached values and
// tolerates calls from several request threads at once.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// The six thresholds in the order of the source calls: upper caution,
// upper critical, upper fatal, lower caution, lower critical, lower fatal,
// with the mask of those that are present. Mask bits follow the HPI
// threshold mask: 0x01 lower caution, 0x02 lower critical, 0x04 lower
// fatal, 0x08 upper caution, 0x10 upper critical, 0x20 upper fatal.
template <typename T>
struct SensorThresholdSet {
  enum Index { UpperCaution, UpperCritical, UpperFatal, LowerCaution, LowerCritical, LowerFatal, kCount };
  uint8_t mask = 0;
  T value[kCount] = {};
};
using SensorThresholds = SensorThresholdSet<double>;
using SensorIntegerThresholds = SensorThresholdSet<int64_t>;

// The mask bit of each threshold index.
inline constexpr uint8_t kThresholdMaskBits[SensorThresholds::kCount] = {0x08, 0x10, 0x20, 0x01, 0x02, 0x04};

class SensorSource {
 public:
  virtual ~SensorSource() = default;

  virtual bool GetAccuracy(double&) { return false; }
  virtual bool GetReadingUnits(std::string&) { return false; }
  virtual bool GetReadingType(std::string&) { return false; }
  virtual bool GetSensorNumber(uint64_t&) { return false; }
  virtual bool GetIntegerReading(int64_t&) { return false; }
  virtual bool GetIntegerThresholds(SensorIntegerThresholds&) { return false; }
  virtual bool GetIntegerRangeMin(int64_t&) { return false; }
  virtual bool GetIntegerRangeMax(int64_t&) { return false; }
  virtual bool GetReading(double&) { return false; }
  virtual bool GetThresholds(SensorThresholds&) { return false; }
  // Writes the thresholds whose mask bits are set; true when the
  // controller accepted them.
  virtual bool SetThresholds(const SensorThresholds&) { return false; }
  virtual bool GetSensingInterval(int32_t& /*milliseconds*/) { return false; }
  virtual bool GetReadingRangeMin(double&) { return false; }
  virtual bool GetReadingRangeMax(double&) { return false; }
  // Decimal places of a reading (negative for steps coarser than 1).
  virtual bool GetPrecision(int32_t&) { return false; }
  // True for a reading with units, false for a sensor of named states.
  virtual bool IsNumeric(bool&) { return false; }
  virtual bool GetCurrentStates(std::vector<std::string>&) { return false; }
  virtual bool GetPossibleStates(std::vector<std::string>&) { return false; }
  virtual bool GetCurrentStateMask(uint64_t&) { return false; }
  virtual bool GetApparentVA(double&) { return false; }
  virtual bool GetReactiveVAR(double&) { return false; }
  virtual bool GetPowerFactor(double&) { return false; }
};
