// The GPIO device subsystem: the controller board's contacts, buzzer, supply
// rails, board temperature and reboot reason, presented as a local subsystem
// named "GPIO". So far: what the controller's start-up and shutdown use.
#pragma once

#include <cstdint>

#include "common/SaHpi.h"
#include "controller/core/device/local_subsystem.h"

class cAmbGpioSubsystem : public cAmbLocalSubsystem {
 public:
  // The reboot-reason sensor: sensor 3 of resource 3000; event-state bits.
  static constexpr SaHpiResourceIdT kRebootReasonResource = 3000;
  static constexpr SaHpiSensorNumT kRebootReasonSensor = 3;
  static constexpr uint16_t kRebootAfterUpgrade = 0x10;
  static constexpr uint16_t kRebootAfterCrash = 0x20;

  cAmbGpioSubsystem();
  ~cAmbGpioSubsystem() override;

  // Creates the controller board's devices and starts the subsystem.
  bool Init();
  // Stops the fault managers and terminates the local subsystem.
  void Terminate();
  // Reads the reboot-reason signal once and posts its event; `state`
  // receives its event state (0 when there is no such signal).
  SaErrorT PollRebootReasonSensor(uint16_t* state);
};

// The controller's one GPIO subsystem.
cAmbGpioSubsystem& AmbGpioSubsystem();
