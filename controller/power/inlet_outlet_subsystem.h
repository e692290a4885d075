// The inlet/outlet device subsystem: inlet module, outlet modules with relays
// and meters, residual-current monitor, presented as a local subsystem named
// "InletOutlet". So far: what the controller's start-up and shutdown use.
#pragma once

#include "controller/core/device/local_subsystem.h"

class cAmbInletOutletSubsystem : public cAmbLocalSubsystem {
 public:
  cAmbInletOutletSubsystem();
  ~cAmbInletOutletSubsystem() override;

  // Reads the PDU configuration record; true when one was found. Without it
  // the controller runs without inlet/outlet hardware.
  bool LoadIpduConfiguration();
  // Builds and starts the modules from the PDU configuration;
  // `firstStartAfterPowerOn` tells that the board was just powered on.
  bool Init(bool firstStartAfterPowerOn);
  // Stops the energy accumulation and terminates the local subsystem.
  void Terminate();

 private:
  bool m_HaveConfiguration = false;
};

// The controller's one inlet/outlet subsystem.
cAmbInletOutletSubsystem& AmbInletOutletSubsystem();
