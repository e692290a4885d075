// The "Yeeka15xx" driver: a Yeeka 15xx electronic rack door lock on an
// RS-485 interface, created only when a request names the driver. One
// sensor (abnormal handle), six write-only controls (open, cards by number
// or by scan, open time) and a log of unlock events of its own, drained
// from the lock record by record. A lock that stops answering is kept for
// 45 seconds after its last answer.
#pragma once

#include <atomic>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>

#include "controller/modbus/modbus_control.h"
#include "controller/modbus/modbus_device.h"

class cAmbModbusDeviceYeekaLock15xx : public cAmbModbusDevice {
 public:
  static constexpr int32_t kCapacity = 250;
  static constexpr int kRecordsPerCycle = 52;
  // A silent lock is deleted this long after its last answer.
  static constexpr int64_t kSilenceSeconds = 45;

  static std::shared_ptr<cAmbModbusDevice> Probe(cAmbModbusSubsystem* subsystem, uint32_t interfaceIndex,
                                                 int32_t address, bool explicitRequest, bool& timedOut);

  cAmbModbusDeviceYeekaLock15xx(cAmbModbusSubsystem* subsystem, uint32_t interfaceIndex, uint8_t address);
  ~cAmbModbusDeviceYeekaLock15xx() override = default;

  SaErrorT EventLogInfoGet(SaHpiEventLogInfoT* info) override;
  SaErrorT EventLogCapabilitiesGet(SaHpiEventLogCapabilitiesT* capabilities) override;
  SaErrorT EventLogEntryGet(SaHpiEventLogEntryIdT entryId, SaHpiEventLogEntryIdT* prevEntryId,
                            SaHpiEventLogEntryIdT* nextEntryId, SaHpiEventLogEntryT* entry, SaHpiRdrT* rdr,
                            SaHpiRptEntryT* rptEntry) override;
  SaErrorT EventLogClear() override;
  SaErrorT EventLogOverflowReset() override;

  bool UpdateSignals(amb::cAmbRecursiveLock& lock) override;
  void UpdateResourceEventLog() override;

  // Adds one event record (6 registers read at 0xC000) to the log; the
  // number of records the lock still holds (0 for a wrong length).
  int AddEventToEventLog(const uint16_t* registers, int count);

  // The wall clock of the driver (nanoseconds since 1970); a test replaces
  // it to see the silence rule without waiting.
  using ClockFunction = SaHpiTimeT (*)();
  static std::atomic<ClockFunction> Clock;

 private:
  static SaHpiTimeT Now() { return Clock.load()(); }
  static int64_t NowSeconds() { return Now() / 1000000000; }
  // The id of the entry at `position` (0 = oldest); log mutex held.
  SaHpiEventLogEntryIdT IdAt(size_t position) const;

  std::deque<SaHpiEventLogEntryT> m_entries;
  int32_t m_idOffset = 0;
  int32_t m_capacity = kCapacity;
  bool m_overflow = false;
  SaHpiTimeT m_updateTimestamp = 0;
  std::recursive_mutex m_logMutex;
  int64_t m_lastResponse = 0;  // seconds
  bool m_deletePending = false;
};

// Switched on, writes its pulse value to its register; write-only.
class cAmbModbusPulseOnControlYeeka : public cAmbModbusControlSignal {
 public:
  cAmbModbusPulseOnControlYeeka(cAmbModbusDevice& device, const std::string& name, uint32_t registerId,
                                uint16_t pulseValue);
  SaErrorT GetControlValue(SaHpiCtrlModeT* mode, SaHpiCtrlStateT* state) override;
  int ControlBusWords() const override { return 0; }  // read by GetControlValue
  SaErrorT SetControlValue(SaHpiCtrlModeT mode, const SaHpiCtrlStateT& state) override;

  uint16_t PulseValue;
};

// A card number (the discrete value) written to two registers, least
// significant byte first; write-only.
class cAmbModbusControlYeekaICCardID : public cAmbModbusControlSignal {
 public:
  cAmbModbusControlYeekaICCardID(cAmbModbusDevice& device, const std::string& name, uint32_t registerId);
  SaErrorT GetControlValue(SaHpiCtrlModeT* mode, SaHpiCtrlStateT* state) override;
  int ControlBusWords() const override { return 0; }  // read by GetControlValue
  SaErrorT SetControlValue(SaHpiCtrlModeT mode, const SaHpiCtrlStateT& state) override;
};

// A card number as shown in the system log: every hexadecimal digit but the
// last four replaced by '*'.
std::string AmbMaskCardNumber(const std::string& hexDigits);
