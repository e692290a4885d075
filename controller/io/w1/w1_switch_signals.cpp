/*
 * Fills the records of a switch chip's inputs and outputs, checks and builds their control states,
 * and moves single bytes to and from the chip's files. The record functions take either a pin
 * number or kAmbW1NoPin, and that choice decides both the signal's name and its entity path. The
 * byte functions hold the subsystem's file-access lock for the whole transfer.
 */
#include "controller/io/w1/w1_switch_signals.h"

#include <fcntl.h>
#include <libintl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <mutex>

#include "common/eal_log.h"
#include "common/entity_path.h"
#include "controller/io/w1/w1_subsystem.h"

namespace {

constexpr SaHpiEntityTypeT kEntityChannel = 38;
constexpr SaHpiSensorTypeT kInputSensorType = 0x1A;
constexpr uint32_t kInputPollingMs = 1000;

// gettext translates the format before it is filled in, so a translation has to keep the single
// %d; text beyond 63 bytes is cut.
std::string Numbered(const char* format, int number) {
  char text[64];
  snprintf(text, sizeof text, gettext(format), number);
  return text;
}

void PrependChannel(cAmbW1Signal& signal, int channel, int pin) {
  // Without a pin the path tells the channels apart: channel 0 gets location 1 and channel 1
  // location 2.
  if (pin == kAmbW1NoPin) {
    PrependEntityPathElement(&signal.Rdr.Entity, kEntityChannel, static_cast<SaHpiEntityLocationT>(channel + 1));
  }
}

}  // namespace

void AmbW1SwitchInputRecord(cAmbW1Signal& signal, int channel, int pin) {
  SaHpiSensorRecT& rec = signal.SensorRec();
  rec.Type = kInputSensorType;
  rec.Category = SAHPI_EC_STATE;
  rec.EventCtrl = SAHPI_SEC_PER_EVENT;
  rec.Events = SAHPI_ES_STATE_00 | SAHPI_ES_STATE_01;
  rec.DataFormat.IsSupported = SAHPI_FALSE;
  // Counted from one: channel 1 without a pin is "Digital Input 2", pin 4 is "Digital Input 5".
  // Output names use the number as it is.
  signal.SetName(Numbered("Digital Input %d", (pin == kAmbW1NoPin ? channel : pin) + 1));
  for (int state = 0; state < 3; ++state) {
    signal.Severities[state] = SAHPI_INFORMATIONAL;
    signal.DefaultSeverities[state] = SAHPI_INFORMATIONAL;
  }
  AmbW1SwitchInputMasks(signal);
  signal.SetDefaultPollingInterval(kInputPollingMs);
  PrependChannel(signal, channel, pin);
}

void AmbW1SwitchOutputRecord(cAmbW1Signal& signal, int channel, int pin) {
  SaHpiCtrlRecT& rec = signal.CtrlRec();
  rec.OutputType = SAHPI_CTRL_GENERIC;
  rec.Type = SAHPI_CTRL_TYPE_DIGITAL;
  rec.TypeUnion.Digital.Default = SAHPI_CTRL_STATE_OFF;
  rec.DefaultMode.Mode = SAHPI_CTRL_MODE_MANUAL;
  rec.DefaultMode.ReadOnly = SAHPI_TRUE;
  rec.WriteOnly = SAHPI_FALSE;
  signal.SetName(Numbered("Pin %d Control", pin == kAmbW1NoPin ? channel : pin));
  PrependChannel(signal, channel, pin);
}

void AmbW1SwitchInputMasks(cAmbW1Signal& signal) {
  signal.AssertEventMask = SAHPI_ES_STATE_00 | SAHPI_ES_STATE_01;
  signal.DeassertEventMask = 0;
}

bool AmbW1ValidSwitchSet(SaHpiCtrlModeT mode, const SaHpiCtrlStateT& state) {
  // Pulse states are refused along with automatic mode: only a lasting on or off passes.
  return mode == SAHPI_CTRL_MODE_MANUAL && state.Type == SAHPI_CTRL_TYPE_DIGITAL &&
         (state.StateUnion.Digital == SAHPI_CTRL_STATE_OFF || state.StateUnion.Digital == SAHPI_CTRL_STATE_ON);
}

void AmbW1SwitchControlState(bool on, SaHpiCtrlModeT* mode, SaHpiCtrlStateT* state) {
  *mode = SAHPI_CTRL_MODE_MANUAL;
  state->Type = SAHPI_CTRL_TYPE_DIGITAL;
  state->StateUnion.Digital = on ? SAHPI_CTRL_STATE_ON : SAHPI_CTRL_STATE_OFF;
}

bool AmbW1ReadSwitchByte(cAmbW1Device& chip, const std::string& path, const char* who, uint8_t* byte) {
  // Held from open to close, so no other holder of the lock reaches a chip file between the two.
  std::lock_guard<std::recursive_mutex> files(chip.m_Subsystem->FileAccessMutex());
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    eal_log(EAL_ZONE_ERROR, "%s: failed to open %s, error=%d\n", who, path.c_str(), errno);
    return false;
  }
  ssize_t n;
  do {
    n = read(fd, byte, 1);
  } while (n < 0 && errno == EINTR);
  // errno is saved before close can overwrite it; an empty file gives n = 0 and is logged with
  // error 0.
  const int readError = n < 0 ? errno : 0;
  close(fd);
  if (n != 1) {
    eal_log(EAL_ZONE_ERROR, "%s: failed to read byte from %s, error=%d\n", who, path.c_str(), readError);
    return false;
  }
  return true;
}

bool AmbW1WriteSwitchByte(cAmbW1Device& chip, const std::string& path, const char* who, uint8_t byte) {
  std::lock_guard<std::recursive_mutex> files(chip.m_Subsystem->FileAccessMutex());
  const int fd = open(path.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
  if (fd < 0) {
    eal_log(EAL_ZONE_ERROR, "%s: failed to open %s, error=%d\n", who, path.c_str(), errno);
    return false;
  }
  ssize_t n;
  // A write interrupted by a signal before the byte went out is repeated; other failures end the
  // loop.
  do {
    n = write(fd, &byte, 1);
  } while (n < 0 && errno == EINTR);
  const int writeError = n < 0 ? errno : 0;
  close(fd);
  if (n != 1) {
    eal_log(EAL_ZONE_ERROR, "%s: failed to write byte into %s, error=%d\n", who, path.c_str(), writeError);
    return false;
  }
  return true;
}
