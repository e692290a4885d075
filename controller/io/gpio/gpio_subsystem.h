// The GPIO device subsystem: the controller board itself as one resource,
// "MCB" (local resource 0): buzzer, supply and temperature, reboot reason,
// supply and I2C fault supervision, LAN link, board inventory. Everything
// else is the local-subsystem base's.
#pragma once

#include <cstdint>
#include <memory>

#include "common/SaHpi.h"
#include "controller/core/device/local_subsystem.h"

class cAmbBuzzerDevice;

class cAmbGpioSubsystem : public cAmbLocalSubsystem {
 public:
  // The reboot-reason sensor: sensor 3 of resource 3000; event-state bits.
  static constexpr SaHpiResourceIdT kRebootReasonResource = 3000;
  static constexpr SaHpiSensorNumT kRebootReasonSensor = 3;
  static constexpr uint16_t kRebootAfterUpgrade = 0x10;
  static constexpr uint16_t kRebootAfterCrash = 0x20;

  cAmbGpioSubsystem();
  ~cAmbGpioSubsystem() override;

  // Builds the controller-board device and starts polling; false when it
  // had already run (nothing is done then).
  bool Init();
  // Stops the I2C fault managers, then the local subsystem.
  void Terminate();
  // Reads the reboot-reason sensor once and posts its event; `state`
  // receives its event state. Without the sensor (the board device has no
  // signals) `state` is left as it was and -1011 is returned.
  SaErrorT PollRebootReasonSensor(uint16_t* state);

  std::shared_ptr<cAmbBuzzerDevice> Device();

 private:
  bool m_initialized = false;
  std::shared_ptr<cAmbBuzzerDevice> m_device;
};

// The controller's one GPIO subsystem.
cAmbGpioSubsystem& AmbGpioSubsystem();
