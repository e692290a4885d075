/*
 * Presents a two-channel 1-Wire switch whose single status byte carries both line levels and
 * output latches. Each input reads that byte through ReadState, keeps it under its cache lock and
 * later decodes its own level bit from it. Controls read the byte afresh, take the latch bits and
 * send a newly built output byte through SetData. The device mutex serialises chip access and is
 * held over a control's whole read and write.
 */
#include "controller/io/w1/w1_ds2413_device.h"

#include "common/eal_log.h"
#include "controller/io/w1/w1_switch_signals.h"

namespace {

// 0x5A passes: its low nibble 0xA inverts to 0x5, which equals the high nibble. Bytes 0x00 and
// 0xFF both fail, so a read of all zeros or all ones is not mistaken for a status.
bool ValidStatus(uint8_t byte) { return (byte >> 4) == (~byte & 0x0F); }

// In 0x5A the low nibble is 1010: both levels (bits 0 and 2) are 0 and both latches (bits 1 and 3)
// are 1.
bool LevelBit(uint8_t status, int channel) { return (status >> (2 * channel) & 1) != 0; }
bool LatchBit(uint8_t status, int channel) { return (status >> (2 * channel + 1) & 1) != 0; }

}  // namespace

// ---------------------------------------------------------------------------
// Device
// ---------------------------------------------------------------------------
cAmbW1DS2413Device::cAmbW1DS2413Device(cAmbW1Subsystem* subsystem, const AmbW1RomId& romId, int master)
    : cAmbW1Device(subsystem, romId, master) {
  eal_log(EAL_ZONE_INFO, "DS2413 device created, id=%s\n", GetIdText().c_str());
  AmbW1AddSwitchSignals<cAmbW1DS2413SensorSignal, cAmbW1DS2413CtrlSignal>(this, nullptr, nullptr);
}

cAmbW1DS2413Device::cAmbW1DS2413Device(cAmbW1Subsystem* subsystem, const AmbW1RomId& romId, int master,
                                       uint32_t direction, int* pinCounter)
    : cAmbW1Device(subsystem, romId, master) {
  eal_log(EAL_ZONE_INFO, "DS2413 device created, id=%s, dir=0x%8.8X\n", GetIdText().c_str(), direction);
  AmbW1AddSwitchSignals<cAmbW1DS2413SensorSignal, cAmbW1DS2413CtrlSignal>(this, &direction, pinCounter);
}

// A byte that fails the check has already been stored in *byte, so callers may use it only after
// true.
bool cAmbW1DS2413Device::ReadState(uint8_t* byte) {
  std::lock_guard<std::recursive_mutex> device(m_DeviceMutex);
  if (!AmbW1ReadSwitchByte(*this, GetSysfsPath() + "/state", "cAmbW1DS2413Device::ReadState", byte)) return false;
  return ValidStatus(*byte);
}

bool cAmbW1DS2413Device::SetData(uint8_t byte) {
  std::lock_guard<std::recursive_mutex> device(m_DeviceMutex);
  return AmbW1WriteSwitchByte(*this, GetSysfsPath() + "/output", "cAmbW1DS2413Device::SetData", byte);
}

// ---------------------------------------------------------------------------
// Inputs
// ---------------------------------------------------------------------------
cAmbW1DS2413SensorSignal::cAmbW1DS2413SensorSignal(cAmbW1DS2413Device* device, int channel, int pin)
    : cAmbW1Signal(device, SAHPI_SENSOR_RDR, ""), m_Chip(device), m_Channel(channel) {
  AmbW1SwitchInputRecord(*this, channel, pin);
}

bool cAmbW1DS2413SensorSignal::UpdateReading() {
  uint8_t byte = 0;
  // On failure the previous byte and cache state remain, so the input goes on showing its last
  // good level. The device lock is released again before the cache lock is taken.
  if (!m_Chip->ReadState(&byte)) return false;
  std::lock_guard<std::recursive_mutex> cache(m_CacheMutex);
  m_StateByte = byte;
  m_CacheState = kFresh;
  return true;
}

// Reading consumes nothing: repeated calls give the same state until the next successful
// UpdateReading. Before the first one the state is 0, meaning no state bit is set.
SaErrorT cAmbW1DS2413SensorSignal::GetSensorReading(SaHpiSensorReadingT* reading, SaHpiEventStateT* state) {
  std::lock_guard<std::recursive_mutex> cache(m_CacheMutex);
  if (state != nullptr) {
    if (m_CacheState != kFresh) {
      *state = 0;
    } else {
      *state = LevelBit(m_StateByte, m_Channel) ? SAHPI_ES_STATE_01 : SAHPI_ES_STATE_00;
    }
  }
  if (reading != nullptr) reading->IsSupported = SAHPI_FALSE;
  return SA_OK;
}

void cAmbW1DS2413SensorSignal::Initialize() {
  cAmbW1Signal::Initialize();
  AmbW1SwitchInputMasks(*this);
}

// ---------------------------------------------------------------------------
// Outputs
// ---------------------------------------------------------------------------
cAmbW1DS2413CtrlSignal::cAmbW1DS2413CtrlSignal(cAmbW1DS2413Device* device, int channel, int pin)
    : cAmbW1Signal(device, SAHPI_CTRL_RDR, ""), m_Chip(device), m_Channel(channel) {
  AmbW1SwitchOutputRecord(*this, channel, pin);
}

SaErrorT cAmbW1DS2413CtrlSignal::GetControlValue(SaHpiCtrlModeT* mode, SaHpiCtrlStateT* state) {
  if (mode == nullptr || state == nullptr) return SA_ERR_HPI_INVALID_PARAMS;
  std::lock_guard<std::recursive_mutex> device(m_Chip->m_DeviceMutex);
  uint8_t status = 0;
  if (!m_Chip->ReadState(&status)) return SA_ERR_HPI_INTERNAL_ERROR;
  // Reports what the output was told to do, not the level on the line, which can differ.
  AmbW1SwitchControlState(LatchBit(status, m_Channel), mode, state);
  return SA_OK;
}

SaErrorT cAmbW1DS2413CtrlSignal::SetControlValue(SaHpiCtrlModeT mode, const SaHpiCtrlStateT& state) {
  if (!AmbW1ValidSwitchSet(mode, state)) return SA_ERR_HPI_INVALID_PARAMS;
  // Held across the read and the write, so that sets on the two channels
  // cannot undo each other.
  std::lock_guard<std::recursive_mutex> device(m_Chip->m_DeviceMutex);
  uint8_t status = 0;
  // The status layout differs from the output layout, so this byte cannot be edited and written
  // back; the output byte is built from its latch bits instead.
  if (!m_Chip->ReadState(&status)) return SA_ERR_HPI_INTERNAL_ERROR;
  const bool on = state.StateUnion.Digital == SAHPI_CTRL_STATE_ON;
  // The other channel keeps the latch it has now.
  uint8_t output = 0;
  // With status 0x5A both latches are 1. Switching channel 0 off leaves only channel 1's bit, so
  // 0x02 is written.
  for (int channel = 0; channel < 2; ++channel) {
    const bool set = channel == m_Channel ? on : LatchBit(status, channel);
    if (set) output = static_cast<uint8_t>(output | 1u << channel);
  }
  return m_Chip->SetData(output) ? SA_OK : SA_ERR_HPI_INTERNAL_ERROR;
}
