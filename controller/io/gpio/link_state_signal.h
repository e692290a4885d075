// "LAN Physical Link": whether a network interface has a carrier
// (/sys/class/net/<interface>/carrier), as a presence sensor.
#pragma once

#include <string>

#include "controller/core/device/local_signal.h"

class cAmbInterfaceStateSignal : public cAmbLocalSignal {
 public:
  static constexpr SaHpiEventStateT kAbsent = 0x01;
  static constexpr SaHpiEventStateT kPresent = 0x02;

  cAmbInterfaceStateSignal(cAmbLocalDevice* owner, const std::string& interfaceName, const std::string& sensorName,
                           SaHpiSensorNumT number);

  SaErrorT GetSensorReading(SaHpiSensorReadingT* reading, SaHpiEventStateT* state) override;
  void Initialize() override;

 private:
  std::string m_sensorName;
  std::string m_interfaceName;
  std::string m_carrierFile;
};
