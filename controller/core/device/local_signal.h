// cAmbLocalSignal: the base of every sensor and control of a device in a
// local subsystem. It holds the signal's RDR, thresholds, enables and masks,
// per-state severities, polling schedule, assertion/deassertion delays and
// the three event-state words through which a reading becomes events.
//
// Every member is read and written under the lock of the owning subsystem;
// the signal has no lock of its own.
#pragma once

#include <cstdint>
#include <string>
#include <unordered_set>
#include <vector>

#include "common/AmbHpi.h"
#include "common/SaHpi.h"
#include "common/entity_path.h"
#include "controller/core/device/low_interface.h"

class cAmbLocalDevice;

// ---- reading arithmetic ----
// -1, 0 or 1 (floating values within 1e-6 count as equal); -2 when either
// reading is not a number.
int CompareReadings(const SaHpiSensorReadingT& a, const SaHpiSensorReadingT& b);
// t + h and t - h; mixed types give a FLOAT64 result.
SaHpiSensorReadingT AddReadings(const SaHpiSensorReadingT& t, const SaHpiSensorReadingT& h);
SaHpiSensorReadingT SubtractReadings(const SaHpiSensorReadingT& t, const SaHpiSensorReadingT& h);

class cAmbLocalSignal {
 public:
  static constexpr int kStates = 16;

  explicit cAmbLocalSignal(cAmbLocalDevice* owner);
  virtual ~cAmbLocalSignal() = default;
  cAmbLocalSignal(const cAmbLocalSignal&) = delete;
  cAmbLocalSignal& operator=(const cAmbLocalSignal&) = delete;

  virtual void SetPollingInterval(uint32_t ms);
  virtual void SetDefaultPollingInterval(uint32_t ms);
  virtual void SetEnable(bool enable);
  virtual void UpdateThresholds();
  // Drivers fill the reading (IsSupported false when there is no number) and,
  // for a discrete sensor, the state bits.
  virtual SaErrorT GetSensorReading(SaHpiSensorReadingT* reading, SaHpiEventStateT* state);
  virtual SaErrorT GetControlValue(SaHpiCtrlModeT* mode, SaHpiCtrlStateT* state);
  virtual SaErrorT SetControlValue(SaHpiCtrlModeT mode, const SaHpiCtrlStateT& state);
  // A control whose state is read from a slow bus reads it in two steps, so
  // that the subsystem's lock is not held while the bus answers: the
  // registers (up to kMaxBusWords, read without the lock; the caller holds
  // the device and the signal), then the state from them (under the lock).
  // ControlBusWords() 0: GetControlValue alone, under the lock.
  static constexpr int kMaxBusWords = 2;
  virtual int ControlBusWords() const { return 0; }
  virtual bool ReadControlBusWords(uint16_t* words, int count);
  virtual SaErrorT ControlValueFromBusWords(const uint16_t* words, SaHpiCtrlModeT* mode, SaHpiCtrlStateT* state);
  // The second step after the first: the state from the words read, or,
  // when the read failed, the default mode and an internal error.
  SaErrorT ControlValueFromRead(bool read, const uint16_t* words, SaHpiCtrlModeT* mode, SaHpiCtrlStateT* state);
  virtual void EvaluateReading(const SaHpiSensorReadingT* reading, SaHpiEventStateT* state);
  // Reset to defaults.
  virtual void Initialize();

  // Reads the sensor and applies offset, step and (with a state pointer)
  // the threshold evaluation.
  SaErrorT ReadValue(SaHpiSensorReadingT* reading, SaHpiEventStateT* state);
  // Recomputes the six threshold bits of the current event state.
  void EvaluateThresholds(const SaHpiSensorReadingT& reading);
  bool HasStateDelays() const;

  bool IsSensor() const { return Rdr.RdrType == SAHPI_SENSOR_RDR; }
  bool IsControl() const { return Rdr.RdrType == SAHPI_CTRL_RDR; }
  SaHpiSensorRecT& SensorRec() { return Rdr.RdrTypeUnion.SensorRec; }
  const SaHpiSensorRecT& SensorRec() const { return Rdr.RdrTypeUnion.SensorRec; }
  SaHpiCtrlRecT& CtrlRec() { return Rdr.RdrTypeUnion.CtrlRec; }
  const SaHpiCtrlRecT& CtrlRec() const { return Rdr.RdrTypeUnion.CtrlRec; }
  bool IsThresholdSensor() const { return IsSensor() && SensorRec().Category == SAHPI_EC_THRESHOLD; }
  // The name as text (IdString).
  std::string Name() const;
  // IdString := text type 3, English, at most 255 bytes of `name`.
  void SetName(const std::string& name);
  // Puts (type, location) in front of the RDR's entity path.
  void PrependRdrEntity(SaHpiEntityTypeT type, SaHpiEntityLocationT location) {
    PrependEntityPathElement(&Rdr.Entity, type, location);
  }

  // ---- data (see the class comment) ----
  cAmbLocalDevice* Owner;
  uint32_t Number = 0;
  SaHpiRdrT Rdr{};
  AmbHpiExtendedSensorRdrT Extended{};
  SaHpiSensorThresholdsT Thresholds{};
  uint32_t DefaultPollingInterval = 0;  // ms
  uint64_t PollingInterval = 0;         // ms; 0: not polled
  int64_t NextPollTime = 0;             // monotonic ns; 0: not scheduled
  bool DelaysActive = false;
  uint32_t AssertionDelayCount = 0;
  uint32_t AssertionDelays[kStates] = {};    // ms per state bit
  uint32_t DeassertionDelays[kStates] = {};  // ms per state bit
  uint32_t DelayTimers[kStates] = {};        // ms pending per state bit
  SaHpiEventStateT CurrentEventState = 0;
  SaHpiEventStateT ReportedEventState = 0;
  SaHpiEventStateT FilteredEventState = 0;
  std::unordered_set<cAmbSensorCallbackInterface*> ReadingCallbacks;
  SaHpiSeverityT Severities[kStates] = {};
  SaHpiEventStateT AssertEventMask = 0xFFFF;
  SaHpiEventStateT DeassertEventMask = 0xFFFF;
  bool Enabled = true;
  bool EventsEnabled = true;
  SaHpiSensorTypeT DefaultSensorType = 0;
  SaHpiEventCategoryT DefaultEventCategory = 0;
  SaHpiSeverityT DefaultSeverities[kStates] = {};
  SaHpiEventStateT SeverityChangedMask = 0;
  std::string DefaultName;
  std::vector<std::string> StateNames;
  double ReadingOffset = 0;
  uint32_t UpdateCounter = 0;
};

// Writes `text` into an HPI text buffer: type 3, English, at most 255 bytes.
void AmbSetTextBuffer(SaHpiTextBufferT& buffer, const std::string& text);
// The same under the name that generated driver sources use.
inline void StringToTextBuffer(SaHpiTextBufferT& buffer, const std::string& text) { AmbSetTextBuffer(buffer, text); }
