// "Reboot Reason": why the controller last started, as recorded by the board
// tool reset_cause. The tool's first output line names the cause; the sensor
// shows it as one event-state bit (sensor type 257).
#pragma once

#include <string>

#include "controller/core/device/local_signal.h"

class cAmbRebootReasonSignal : public cAmbLocalSignal {
 public:
  explicit cAmbRebootReasonSignal(cAmbLocalDevice* owner);

  SaErrorT GetSensorReading(SaHpiSensorReadingT* reading, SaHpiEventStateT* state) override;

  // The state bit a line of the tool's output stands for (0: none).
  static SaHpiEventStateT StateOfLine(const std::string& line);
};
