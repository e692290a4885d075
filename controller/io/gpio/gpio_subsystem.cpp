/*
 * Owns the controller board's device and ties its life to the local-subsystem base. Init creates
 * the device, whose constructor adds the signals, and hands it to the base; until then Device
 * returns null. PollRebootReasonSensor reads one signal on demand and passes the result to
 * HandleSensorReading.
 */
#include "controller/io/gpio/gpio_subsystem.h"

#include "common/eal_log.h"
#include "common/entity_path.h"
#include "controller/io/gpio/mcb_device.h"
#include "controller/io/gpio/reboot_reason_signal.h"

namespace {
constexpr SaHpiEntityTypeT kGpioEntityType = 224;
}  // namespace

cAmbGpioSubsystem::cAmbGpioSubsystem() : cAmbLocalSubsystem("GPIO") { m_storeSettings = true; }

cAmbGpioSubsystem::~cAmbGpioSubsystem() { Terminate(); }

bool cAmbGpioSubsystem::Init() {
  // Terminate does not clear the flag, so the set-up runs once per object.
  if (m_initialized) return false;
  {
    std::lock_guard<amb::cAmbRecursiveLock> g(m_lock);
    PrependEntityPathElement(&m_rootEntityPath, kGpioEntityType, 0);
  }
  StartPolling();
  m_initialized = true;
  m_device = std::make_shared<cAmbBuzzerDevice>(this);
  AppendDevice(m_device);
  RestoreDeviceSensorsFromConfig(m_device);
  return true;
}

// The destructor calls this too, so it can run without Init, while m_device is still null.
void cAmbGpioSubsystem::Terminate() {
  // The I2C managers' threads go first: each ends within one wait.
  if (m_initialized && m_device) m_device->StopFaultManagers();
  cAmbLocalSubsystem::Terminate();
}

SaErrorT cAmbGpioSubsystem::PollRebootReasonSensor(uint16_t* state) {
  if (state == nullptr) return SA_ERR_HPI_INVALID_PARAMS;
  std::shared_ptr<cAmbRebootReasonSignal> signal;
  if (m_device) signal = m_device->m_rebootReason;
  // The signal is null also when the device's buzzer set-up failed, as its constructor then stops
  // before adding signals.
  if (!signal) return SA_ERR_HPI_NOT_PRESENT;
  SaHpiSensorReadingT reading{};
  // The read works on a copy, so a failure leaves the caller's *state unchanged.
  SaHpiEventStateT eventState = *state;
  // The read runs the board tool and touches nothing the lock guards.
  const SaErrorT err = signal->GetSensorReading(&reading, &eventState);
  // A failed read is no state: nothing to post.
  if (err != SA_OK) return err;
  *state = eventState;
  HandleSensorReading(m_device, signal, &reading, state);
  return err;
}

std::shared_ptr<cAmbBuzzerDevice> cAmbGpioSubsystem::Device() {
  std::lock_guard<amb::cAmbRecursiveLock> g(m_lock);
  return m_device;
}

cAmbGpioSubsystem& AmbGpioSubsystem() {
  static cAmbGpioSubsystem subsystem;
  return subsystem;
}
