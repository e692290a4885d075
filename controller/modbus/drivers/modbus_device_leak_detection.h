// The "PELIX" driver: a leak-detection interface module that supervises a
// Lurabel sensing cable (leak, contamination, cable break, leak location,
// cable length, detection current and resistance), on an RS-485 interface
// at 9600 baud with Modbus ASCII framing. An optional ranges file names
// zones of the cable; the "Location Range" sensor reports the zone of a leak.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "controller/modbus/modbus_device.h"

struct LeakRange {
  double Min = 0;  // metres
  double Max = 0;
  std::string Name;
};

struct LeakRangeTable {
  int32_t SensorType = 0;  // HPI sensor type of "Location Range"
  std::vector<LeakRange> Ranges;
};

class cAmbModbusDeviceLeakDetection : public cAmbModbusDevice {
 public:
  // Register units of leak location and cable length per metre.
  static constexpr double kUnitsPerMetre = 12.796;

  // Without an explicit request only an interface at 9600 baud with ASCII
  // framing is asked; input register 0 must answer.
  static std::shared_ptr<cAmbModbusDevice> Probe(cAmbModbusSubsystem* subsystem, uint32_t interfaceIndex,
                                                 int32_t address, bool explicitRequest, bool& timedOut);

  cAmbModbusDeviceLeakDetection(cAmbModbusSubsystem* subsystem, uint32_t interfaceIndex, uint8_t address);
  ~cAmbModbusDeviceLeakDetection() override = default;

  // Fills `table` from a parsed ranges file; true when it may be used.
  static bool LoadRanges(LeakRangeTable& table, const nlohmann::json& document);
  // Names the zones as a sensor type of the controller's list (320 to 447,
  // except the start-up's own types).
  static void RegisterRangeSensorType(const LeakRangeTable& table);

  uint16_t Version = 0;  // input register 9; 0 when it could not be read
  LeakRangeTable Ranges;
};
