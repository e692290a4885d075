// DS2406 dual addressable switches (family 0x12) on a sensor module. The
// kernel driver's files: "input" (channel levels, then activity latches),
// "state" (the output latch byte) and "output" (takes a new latch byte).
// An input is read by the fast 1-Wire pass but polled by the framework only
// every second, so each input queues the level changes the pass sees (a
// set latch with an unchanged level is a pulse: two changes) and reports
// one of them per framework poll.
#pragma once

#include <cstdint>
#include <deque>
#include <mutex>
#include <string>

#include "controller/io/w1/w1_device.h"

class cAmbW1DS2406Device : public cAmbW1Device {
 public:
  cAmbW1DS2406Device(cAmbW1Subsystem* subsystem, const AmbW1RomId& romId, int master);
  // A chip with a direction entry: bit n set makes channel n an output.
  cAmbW1DS2406Device(cAmbW1Subsystem* subsystem, const AmbW1RomId& romId, int master, uint32_t direction,
                     int* pinCounter);

  bool GetInputData(uint8_t* data, uint8_t* latch);
  bool GetOutputData(uint8_t* byte);
  bool SetData(uint8_t byte);
  // Reads "input" once and queues each input's changes.
  bool UpdateReading();

  std::recursive_mutex m_DeviceMutex;

 private:
  std::string m_InputPath;
  std::string m_StatePath;
  std::string m_OutputPath;
};

class cAmbW1DS2406SensorSignal : public cAmbW1Signal, public cAmbSensorCallbackInterface {
 public:
  static constexpr size_t kQueueLimit = 32;

  cAmbW1DS2406SensorSignal(cAmbW1DS2406Device* device, int channel, int pin);

  SaErrorT GetSensorReading(SaHpiSensorReadingT* reading, SaHpiEventStateT* state) override;
  void Initialize() override;
  bool UpdateReading() override { return m_Chip->UpdateReading(); }
  // After each framework poll: the reported change leaves the queue.
  void HandlePolledSensorReading(const SaHpiSensorReadingT& reading, SaHpiEventStateT state);
  void OnReading(const SaHpiSensorReadingT& reading, SaHpiEventStateT state) override {
    HandlePolledSensorReading(reading, state);
  }

 private:
  friend class cAmbW1DS2406Device;
  // Under the cache lock. False when this input took its first level and
  // the device's walk stops here.
  bool TakeLevel(uint8_t data, uint8_t latch);

  cAmbW1DS2406Device* m_Chip;
  int m_Channel;
  uint8_t m_Mask;
  uint8_t m_CurrentState = 0;
  uint8_t m_LastLevel = 0;
  std::deque<uint8_t> m_Queue;
};

class cAmbW1DS2406CtrlSignal : public cAmbW1Signal {
 public:
  cAmbW1DS2406CtrlSignal(cAmbW1DS2406Device* device, int channel, int pin);

  SaErrorT GetControlValue(SaHpiCtrlModeT* mode, SaHpiCtrlStateT* state) override;
  SaErrorT SetControlValue(SaHpiCtrlModeT mode, const SaHpiCtrlStateT& state) override;

 private:
  cAmbW1DS2406Device* m_Chip;
  int m_Channel;
  uint8_t m_Mask;
};
