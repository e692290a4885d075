// cAmbModbusDevice: the base of every Modbus device (compiled-in drivers and
// described devices). A local device of the Modbus subsystem that knows where
// it sits on the bus, fills its signals from register reads (on demand for
// one signal, or one update of all grouped and cyclic signals), judges
// whether it still answers, and may drive its power state by a control.
//
// Register groups: signals with the same non-zero group are fetched in one
// block, from the lowest first register to the highest last register of the
// members. A block must stay in one register table and within what one
// request carries (125 registers, 2000 coils or discrete inputs); a group
// that does not is never read.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <utility>

#include "common/SaHpi.h"
#include "controller/core/device/local_device.h"

namespace amb {
class cAmbRecursiveLock;
}
class cAmbModbusSignal;
class cAmbModbusSubsystem;

class cAmbModbusDevice : public cAmbLocalDevice {
 public:
  static constexpr int32_t kMaxRegistersPerRead = 125;
  static constexpr int32_t kMaxBitsPerRead = 2000;

  // `ascii`: every exchange uses ASCII framing (address + 0x100).
  cAmbModbusDevice(cAmbModbusSubsystem* subsystem, uint32_t interfaceIndex, uint8_t address, bool ascii);
  ~cAmbModbusDevice() override;

  SaErrorT PowerStateGet(SaHpiPowerStateT* state) override;
  SaErrorT PowerStateSet(SaHpiPowerStateT state) override;

  // One update of every grouped and cyclic signal; the values are stored
  // under `lock` (the subsystem's device lock), the reads run without it.
  // False when the device is judged lost.
  virtual bool UpdateSignals(amb::cAmbRecursiveLock& lock);
  // Holding register 1 answers.
  virtual bool ProbeExisting();
  virtual void UpdateResourceEventLog() {}

  // On-demand read of the block that holds `signal`: non-zero when the
  // signal's registers were read.
  int ReadSignal(cAmbModbusSignal& signal);
  // ReadRegisters at this device, giving up at the first time-out when
  // `giveUp`; on a Modbus-TCP interface an EIO or bad-data answer gets one
  // reconnection and one more read.
  bool ReadRegistersInUpdateMode(uint32_t first, int32_t count, uint16_t* buffer, int32_t* countRead, bool giveUp,
                                 int32_t* errnoOut = nullptr);
  // `count` items from register id `first`, one 16-bit value per item (coils
  // and discrete inputs as 0 or 1). `errnoOut` when given.
  bool ReadWords(uint32_t first, int32_t count, uint16_t* buffer, int32_t* countRead, uint8_t flags,
                 int32_t* errnoOut = nullptr);

  uint32_t GetMaxGroup() const;
  bool GetGroupRange(uint32_t group, uint32_t& first, uint32_t& last) const;

  // Single writes, repeated at most `retries` more times while their own
  // exchange timed out.
  bool WriteSingleRegister(uint32_t registerId, uint16_t value, int retries);
  bool WriteSingleBit(uint32_t coilAddress, int32_t value, int retries);

  // The slave address argument of every exchange (ASCII adds 0x100).
  int32_t BusAddress() const { return Address + (Ascii ? 0x100 : 0); }

  uint32_t Interface;  // 1-3 serial, 8-263 Modbus-TCP (more than a byte holds)
  uint8_t Address;
  bool Ascii;
  cAmbModbusSubsystem* Subsystem;
  std::shared_ptr<cAmbLocalSignal> PowerControl;
  std::string DriverName;

 private:
  // Whether one request can carry the block first..last; a block that
  // cannot is logged once per group.
  bool BlockReadable(uint32_t group, uint32_t first, uint32_t last);
  // Stores a block read from `first` (`count` values came) into every signal
  // of `group` that lies wholly inside it. Takes `lock`.
  void StoreBlock(uint32_t group, uint32_t first, const uint16_t* values, int32_t count, uint64_t now,
                  amb::cAmbRecursiveLock& lock);
  // One read of a group-0 cyclic signal during an update; counts it.
  // `timedOut` is set when a read met silence.
  void UpdateCyclicSignal(cAmbModbusSignal& signal, amb::cAmbRecursiveLock& lock, int& reads, bool& success,
                          bool& failure, bool& timedOut);
  // One pass over the groups and the cyclic signals. It ends at the first
  // read that meets silence (the reads it skips are judged with that one)
  // and when the subsystem stops: a silent device must not hold the bus
  // and the update thread's locks for a time-out per group.
  void UpdatePass(amb::cAmbRecursiveLock& lock, int& reads, bool& success, bool& failure);

  std::mutex m_logMutex;
  std::set<std::pair<uint32_t, uint32_t>> m_unreadableBlocks;  // (group, first register) already logged
};
