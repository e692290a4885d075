// The board's own threshold sensors: the 12 V supply (IIO ADC channel 0) and
// the board temperature (LM75 through hwmon). Each read opens its sysfs file;
// a file that cannot be read or parsed gives an unsupported reading.
#pragma once

#include "controller/core/device/local_signal.h"

namespace amb::mcb {

inline constexpr const char* k12VFile =
    "/sys/devices/soc0/soc/2200000.aips-bus/2280000.adc/iio:device0/in_voltage0_raw";
inline constexpr const char* kTemperatureFile = "/sys/class/hwmon/hwmon0/temp1_input";

// What tells the two sensors apart.
struct MonitorDefaults {
  const char* name;  // through the message catalogue
  SaHpiSensorTypeT type;
  SaHpiSensorUnitsT units;
  double max;
  SaHpiSensorThdMaskT readable;
  const char* file;
  double scale;  // reading = the file's integer * scale
  SaHpiSensorThresholdsT thresholds;
};

}  // namespace amb::mcb

// The shared part: a FLOAT64 threshold sensor polled every 3 s.
class cAmbMcbSysfsThresholdSignal : public cAmbLocalSignal {
 public:
  SaErrorT GetSensorReading(SaHpiSensorReadingT* reading, SaHpiEventStateT* state) override;
  void Initialize() override;

 protected:
  cAmbMcbSysfsThresholdSignal(cAmbLocalDevice* owner, const amb::mcb::MonitorDefaults& defaults);

  const amb::mcb::MonitorDefaults& m_defaults;
};

class cAmbMCB12VSignal : public cAmbMcbSysfsThresholdSignal {
 public:
  explicit cAmbMCB12VSignal(cAmbLocalDevice* owner);
  void Initialize() override;
};

class cAmbLM75Signal : public cAmbMcbSysfsThresholdSignal {
 public:
  explicit cAmbLM75Signal(cAmbLocalDevice* owner);
};
