// The 1-Wire device subsystem: sensor modules on the 1-Wire bus, presented
// as a local subsystem named "1Wire". So far: what the controller's start-up
// and shutdown use (poll delay, Init with the stored ROM-id map, Terminate).
#pragma once

#include <atomic>
#include <cstdint>

#include "controller/config/config_resources.h"
#include "controller/core/device/local_subsystem.h"

class cAmbW1Subsystem : public cAmbLocalSubsystem {
 public:
  cAmbW1Subsystem();
  ~cAmbW1Subsystem() override;

  // Loads the stored map of ROM ids to resource ids and prepares the bus.
  bool Init(const cAmbW1ResourceMapConfig& resourceMap);
  // Stops the 1-Wire polling, terminates the local subsystem, releases the devices.
  void Terminate();

  // Milliseconds between two passes over the bus; written before Init.
  std::atomic<uint32_t> m_PollDelay{1000};
  uint8_t m_Initialized = 0;
};

// The controller's one 1-Wire subsystem.
cAmbW1Subsystem& AmbW1Subsystem();
