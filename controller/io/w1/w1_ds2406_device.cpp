/*
 * Presents a two-channel 1-Wire switch as HPI sensors and controls, working through the driver's
 * "input", "state" and "output" files. UpdateReading reads levels and latches once and hands both
 * bytes to the inputs, which queue their level changes under their own cache locks.
 * GetSensorReading reports the front of that queue, and HandlePolledSensorReading removes it after
 * a framework poll. Controls bypass the cache: they read the latch byte, change one bit and write
 * the byte back. Where locks nest, the device mutex is taken before the file-access or cache
 * mutex, and new code must keep that order.
 */
#include "controller/io/w1/w1_ds2406_device.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "common/eal_log.h"
#include "controller/io/w1/w1_subsystem.h"
#include "controller/io/w1/w1_switch_signals.h"

namespace {

// A signal can interrupt read before a byte arrives, so only EINTR is retried. A short count or
// another error goes back unchanged for the caller to judge.
ssize_t ReadRetrying(int fd, uint8_t* out, size_t count) {
  ssize_t n;
  do {
    n = read(fd, out, count);
  } while (n < 0 && errno == EINTR);
  return n;
}

// Channel 1 gives 0x02. A channel outside 0 to 7 gives 0, which avoids an oversized shift; with
// that mask an input's level is always 0 and a control's write leaves the byte unchanged.
uint8_t ChannelMask(int channel) { return channel >= 0 && channel < 8 ? static_cast<uint8_t>(1u << channel) : 0; }

}  // namespace

// ---------------------------------------------------------------------------
// Device
// ---------------------------------------------------------------------------
cAmbW1DS2406Device::cAmbW1DS2406Device(cAmbW1Subsystem* subsystem, const AmbW1RomId& romId, int master)
    : cAmbW1Device(subsystem, romId, master),
      m_InputPath(GetSysfsPath() + "/input"),
      m_StatePath(GetSysfsPath() + "/state"),
      m_OutputPath(GetSysfsPath() + "/output") {
  eal_log(EAL_ZONE_INFO, "DS2406 device created, id=%s\n", GetIdText().c_str());
  AmbW1AddSwitchSignals<cAmbW1DS2406SensorSignal, cAmbW1DS2406CtrlSignal>(this, nullptr, nullptr);
}

// The base is built before the members, so GetSysfsPath already works in these initializers. The
// three paths are not changed afterwards.
cAmbW1DS2406Device::cAmbW1DS2406Device(cAmbW1Subsystem* subsystem, const AmbW1RomId& romId, int master,
                                       uint32_t direction, int* pinCounter)
    : cAmbW1Device(subsystem, romId, master),
      m_InputPath(GetSysfsPath() + "/input"),
      m_StatePath(GetSysfsPath() + "/state"),
      m_OutputPath(GetSysfsPath() + "/output") {
  eal_log(EAL_ZONE_INFO, "DS2406 device created, id=%s, dir=0x%8.8X\n", GetIdText().c_str(), direction);
  AmbW1AddSwitchSignals<cAmbW1DS2406SensorSignal, cAmbW1DS2406CtrlSignal>(this, &direction, pinCounter);
}

// Both output bytes are written only on success, so a caller must not use them after false.
bool cAmbW1DS2406Device::GetInputData(uint8_t* data, uint8_t* latch) {
  std::lock_guard<std::recursive_mutex> device(m_DeviceMutex);
  std::lock_guard<std::recursive_mutex> files(m_Subsystem->FileAccessMutex());
  const int fd = open(m_InputPath.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    eal_log(EAL_ZONE_ERROR, "cAmbW1DS2406Device::GetInputData: failed to open %s, error=%d\n", m_InputPath.c_str(),
            errno);
    return false;
  }
  uint8_t bytes[2] = {0, 0};
  const ssize_t n = ReadRetrying(fd, bytes, sizeof bytes);
  // Saved before close, which may overwrite errno.
  const int readError = n < 0 ? errno : 0;
  close(fd);
  // One byte is also a failure, since the levels would come without their activity latches. Such a
  // short read is logged with error=0 and ret=1.
  if (n < 2) {
    eal_log(EAL_ZONE_ERROR, "cAmbW1DS2406Device::GetInputData: failed to read byte from %s, error=%d, ret=%d\n",
            m_InputPath.c_str(), readError, static_cast<int>(n));
    return false;
  }
  *data = bytes[0];
  *latch = bytes[1];
  return true;
}

// Yields the output latches from "state", not the levels on the lines; the read-modify-write in
// SetControlValue depends on that.
bool cAmbW1DS2406Device::GetOutputData(uint8_t* byte) {
  std::lock_guard<std::recursive_mutex> device(m_DeviceMutex);
  return AmbW1ReadSwitchByte(*this, m_StatePath, "cAmbW1DS2406Device::GetOutputData", byte);
}

// Replaces the latches of both channels at once, so the caller must pass the other channel's bit
// as well.
bool cAmbW1DS2406Device::SetData(uint8_t byte) {
  std::lock_guard<std::recursive_mutex> device(m_DeviceMutex);
  return AmbW1WriteSwitchByte(*this, m_OutputPath, "cAmbW1DS2406Device::SetData", byte);
}

bool cAmbW1DS2406Device::UpdateReading() {
  uint8_t data = 0, latch = 0;
  // A failed read leaves each input's cache and queue as they were, so readers go on seeing the
  // last known state.
  if (!GetInputData(&data, &latch)) return false;
  std::lock_guard<std::recursive_mutex> device(m_DeviceMutex);
  for (const auto& s : Signals) {
    auto* input = dynamic_cast<cAmbW1DS2406SensorSignal*>(s.get());
    // Signals also holds the output controls, which have no level to take.
    if (input == nullptr) continue;
    std::lock_guard<std::recursive_mutex> cache(input->m_CacheMutex);
    // An input that is not yet fresh takes its first level and ends the walk. With two new inputs,
    // the first call primes one and the second call primes the other.
    if (!input->TakeLevel(data, latch)) break;
  }
  return true;
}

// ---------------------------------------------------------------------------
// Inputs
// ---------------------------------------------------------------------------
cAmbW1DS2406SensorSignal::cAmbW1DS2406SensorSignal(cAmbW1DS2406Device* device, int channel, int pin)
    : cAmbW1Signal(device, SAHPI_SENSOR_RDR, ""), m_Chip(device), m_Channel(channel), m_Mask(ChannelMask(channel)) {
  AmbW1SwitchInputRecord(*this, channel, pin);
  // The framework's poll reports one queued change; this callback then
  // takes it off the queue.
  ReadingCallbacks.insert(this);
}

// Turns one sample into zero, one or two queue entries. Past kQueueLimit the oldest entries are
// dropped, so the queue always ends in the newest level.
bool cAmbW1DS2406SensorSignal::TakeLevel(uint8_t data, uint8_t latch) {
  eal_log(EAL_ZONE_VERBOSE, "cAmbW1DS2406Device::UpdateReading: m_bitmask=0x%2.2X, data=0x%2.2X, latch_data=0x%2.2X\n",
          m_Mask, data, latch);
  const uint8_t level = m_Mask & data;
  // There is no earlier level to compare with yet, so the sample becomes the baseline and nothing
  // is queued as a change.
  if (m_CacheState != kFresh) {
    m_LastLevel = m_CurrentState = level;
    m_CacheState = kFresh;
    return false;
  }
  // With mask 0x02 and data 0x03 the level is 0x02; after a last level of 0x00 that queues one
  // entry, 0x02. A set latch adds nothing here, because the level change already accounts for it.
  if (level != m_LastLevel) {
    m_Queue.push_back(level);
  } else if ((latch & m_Mask) != 0) {
    // Changed and came back between two reads: report the pulse.
    m_Queue.push_back(static_cast<uint8_t>(m_Mask ^ m_LastLevel));
    // With mask 0x02 and a last level of 0x02, the entry before this one is 0x00 and this one is
    // 0x02, so the reader sees the dip and the return.
    m_Queue.push_back(level);
    eal_log(EAL_ZONE_INFO, "cAmbW1DS2406Device::UpdateReading: double change detected\n");
  }
  while (m_Queue.size() > kQueueLimit) m_Queue.pop_front();
  // Kept apart from m_CurrentState, which is the last reported level and can lag behind by the
  // whole queue.
  m_LastLevel = level;
  return true;
}

SaErrorT cAmbW1DS2406SensorSignal::GetSensorReading(SaHpiSensorReadingT* reading, SaHpiEventStateT* state) {
  std::lock_guard<std::recursive_mutex> cache(m_CacheMutex);
  if (state != nullptr) {
    if (m_CacheState != kFresh) {
      *state = 0;
    } else {
      // With an empty queue m_CurrentState stays at the last reported level, so the state holds
      // between changes.
      if (!m_Queue.empty()) {
        eal_log(EAL_ZONE_TRACE, "cAmbW1DS2406SensorSignal::GetSensorReading: fifo size=%d\n",
                static_cast<int>(m_Queue.size()));
        m_CurrentState = m_Queue.front();
        // While the framework polls this sensor, the callback does the popping; popping here too
        // would let an extra read swallow a change before the poll reports it. Without polling no
        // callback is expected, so the read itself must consume the entry.
        if (PollingInterval != 0 && Enabled) {
          eal_log(EAL_ZONE_VERBOSE,
                  "cAmbW1DS2406SensorSignal::GetSensorReading: transition will be cleared by poll callback\n");
        } else {
          m_Queue.pop_front();
          eal_log(EAL_ZONE_VERBOSE, "cAmbW1DS2406SensorSignal::GetSensorReading: transition is cleared by reading\n");
        }
      }
      *state = (m_Mask & m_CurrentState) != 0 ? SAHPI_ES_STATE_01 : SAHPI_ES_STATE_00;
    }
  }
  // A switch has only a state, so the numeric reading is always marked unsupported.
  if (reading != nullptr) reading->IsSupported = SAHPI_FALSE;
  return SA_OK;
}

void cAmbW1DS2406SensorSignal::HandlePolledSensorReading(const SaHpiSensorReadingT&, SaHpiEventStateT) {
  eal_log(EAL_ZONE_TRACE, "cAmbW1DS2406SensorSignal::HandlePolledSensorReading: signal %s poll\n", Name().c_str());
  std::lock_guard<std::recursive_mutex> cache(m_CacheMutex);
  // Polls with nothing queued arrive here too, and pop_front on an empty deque is undefined.
  if (m_Queue.empty()) return;
  m_Queue.pop_front();
  eal_log(EAL_ZONE_VERBOSE, "cAmbW1DS2406SensorSignal::HandlePolledSensorReading: state popped out for signal %s\n",
          Name().c_str());
}

void cAmbW1DS2406SensorSignal::Initialize() {
  cAmbW1Signal::Initialize();
  AmbW1SwitchInputMasks(*this);
}

// ---------------------------------------------------------------------------
// Outputs
// ---------------------------------------------------------------------------
cAmbW1DS2406CtrlSignal::cAmbW1DS2406CtrlSignal(cAmbW1DS2406Device* device, int channel, int pin)
    : cAmbW1Signal(device, SAHPI_CTRL_RDR, ""), m_Chip(device), m_Channel(channel), m_Mask(ChannelMask(channel)) {
  AmbW1SwitchOutputRecord(*this, channel, pin);
}

SaErrorT cAmbW1DS2406CtrlSignal::GetControlValue(SaHpiCtrlModeT* mode, SaHpiCtrlStateT* state) {
  if (mode == nullptr || state == nullptr) return SA_ERR_HPI_INVALID_PARAMS;
  // GetOutputData locks the same mutex again, which works only because it is recursive.
  std::lock_guard<std::recursive_mutex> device(m_Chip->m_DeviceMutex);
  uint8_t byte = 0;
  if (!m_Chip->GetOutputData(&byte)) return SA_ERR_HPI_INTERNAL_ERROR;
  AmbW1SwitchControlState((byte & m_Mask) != 0, mode, state);
  return SA_OK;
}

SaErrorT cAmbW1DS2406CtrlSignal::SetControlValue(SaHpiCtrlModeT mode, const SaHpiCtrlStateT& state) {
  if (!AmbW1ValidSwitchSet(mode, state)) return SA_ERR_HPI_INVALID_PARAMS;
  // Held across the read and the write: a set on the other channel cannot
  // slip in between and lose its bit.
  std::lock_guard<std::recursive_mutex> device(m_Chip->m_DeviceMutex);
  uint8_t byte = 0;
  // Without the current byte the other channel's bit is unknown, so a failed read ends the set
  // before anything is written.
  if (!m_Chip->GetOutputData(&byte)) return SA_ERR_HPI_INTERNAL_ERROR;
  // From 0x01 with mask 0x02, ON writes 0x03 and OFF writes 0x01; channel 0 keeps its bit either
  // way.
  byte = state.StateUnion.Digital == SAHPI_CTRL_STATE_ON ? static_cast<uint8_t>(byte | m_Mask)
                                                         : static_cast<uint8_t>(byte & ~m_Mask);
  return m_Chip->SetData(byte) ? SA_OK : SA_ERR_HPI_INTERNAL_ERROR;
}
