/*
 * Provides the process-wide GPIO subsystem, created on the first accessor call and terminated by
 * its destructor at exit.
 */
#include "controller/io/gpio_subsystem.h"

#include "common/eal_log.h"

cAmbGpioSubsystem::cAmbGpioSubsystem() : cAmbLocalSubsystem("GPIO") { m_storeSettings = true; }

cAmbGpioSubsystem::~cAmbGpioSubsystem() { Terminate(); }

bool cAmbGpioSubsystem::Init() {
  eal_log(EAL_ZONE_INFO, "cAmbGpioSubsystem::Init\n");
  return true;
}

void cAmbGpioSubsystem::Terminate() { cAmbLocalSubsystem::Terminate(); }

SaErrorT cAmbGpioSubsystem::PollRebootReasonSensor(uint16_t* state) {
  // Checked before the store below; with a valid pointer the caller gets 0 along with the error.
  if (state == nullptr) return SA_ERR_HPI_INVALID_PARAMS;
  *state = 0;
  return SA_ERR_HPI_NOT_PRESENT;
}

cAmbGpioSubsystem& AmbGpioSubsystem() {
  static cAmbGpioSubsystem subsystem;
  return subsystem;
}
