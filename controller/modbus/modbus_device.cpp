/*
 * Moves data between one Modbus slave and the signals that stand for it, and decides whether the
 * slave still answers. ReadSignal fetches the block of one signal on demand, while UpdateSignals
 * runs UpdatePass over the groups and then over the ungrouped cyclic signals. Group blocks get
 * their bounds from GetGroupRange, must pass BlockReadable, and are shared out to the signals by
 * StoreBlock. Each read finishes before the code here takes the subsystem's lock to store the
 * values, so this code adds no lock hold for the length of a bus exchange. The success and failure
 * flags gathered during a pass are what UpdateSignals judges the device by.
 */
#include "controller/modbus/modbus_device.h"

#include <cerrno>
#include <string>
#include <vector>

#include "common/eal_log.h"
#include "controller/core/device/local_subsystem.h"
#include "controller/modbus/modbus_signal.h"
#include "controller/modbus/modbus_subsystem.h"

namespace {

using Hold = std::lock_guard<amb::cAmbRecursiveLock>;

// The table is part of the register id itself, so the first id of a block tells how its items
// arrive. That is enough because BlockReadable refuses a block that spans two tables.
bool IsBitTable(uint32_t registerId) { return (registerId & AMB_MODBUS_BIT) != 0; }

// Coil and discrete-input reads leave one byte per item at the start of the
// buffer: spread them to one 16-bit value each, from the end backwards.
void WidenBits(uint16_t* buffer, int32_t count) {
  // Source and target share the buffer. Item i is written to bytes 2i and 2i+1 but read from byte
  // i, so going down from the end overwrites only bytes already used; going up, writing item 0
  // would destroy the byte of item 1. Bytes 1,0,1 become words 1,0,1. Run it once per read: a
  // second run would take the halves of the widened words for items.
  const uint8_t* bytes = reinterpret_cast<const uint8_t*>(buffer);
  for (int32_t i = count - 1; i >= 0; --i) buffer[i] = bytes[i];
}

// Gives null for an empty pointer as well as for a signal of another class, so callers have to
// test the result before using it.
cAmbModbusSignal* AsModbus(const std::shared_ptr<cAmbLocalSignal>& s) { return dynamic_cast<cAmbModbusSignal*>(s.get()); }

std::string HexWords(const uint16_t* values, int32_t count) {
  std::string text;
  // Four hex digits, a space and the terminating NUL take 6 bytes, so a 16-bit value fits.
  char word[8];
  for (int32_t i = 0; i < count; ++i) {
    snprintf(word, sizeof word, "%04x ", values[i]);
    text += word;
  }
  return text;
}

}  // namespace

cAmbModbusDevice::cAmbModbusDevice(cAmbModbusSubsystem* subsystem, uint32_t interfaceIndex, uint8_t address,
                                   bool ascii)
    : cAmbLocalDevice(subsystem), Interface(interfaceIndex), Address(address), Ascii(ascii), Subsystem(subsystem) {}

cAmbModbusDevice::~cAmbModbusDevice() {
  DriverName.clear();
  PowerControl.reset();
}

// ---------------------------------------------------------------------------
// Groups
// ---------------------------------------------------------------------------
uint32_t cAmbModbusDevice::GetMaxGroup() const {
  // Group 0 means ungrouped, so a result of 0 says that no signal belongs to a group.
  uint32_t max = 0;
  for (const auto& s : Signals) {
    if (const cAmbModbusSignal* m = AsModbus(s); m != nullptr && m->Group > max) max = m->Group;
  }
  return max;
}

// The range covers the gaps between members too: members at 10 and at 12-13 give 10 to 13, and
// register 11 is read along with them. With no member in the group it returns false and leaves
// `first` and `last` untouched.
bool cAmbModbusDevice::GetGroupRange(uint32_t group, uint32_t& first, uint32_t& last) const {
  bool found = false;
  for (const auto& s : Signals) {
    const cAmbModbusSignal* m = AsModbus(s);
    if (m == nullptr || m->Group != group) continue;
    const uint32_t a = m->GetFirstRegister(), b = m->GetLastRegister();
    // The first member sets both bounds whatever the caller passed in; later members can only
    // widen them.
    if (!found || a < first) first = a;
    if (!found || b > last) last = b;
    found = true;
  }
  return found;
}

bool cAmbModbusDevice::BlockReadable(uint32_t group, uint32_t first, uint32_t last) {
  const uint32_t limit = IsBitTable(first) ? kMaxBitsPerRead : kMaxRegistersPerRead;
  // Both ends are included, so registers 0 to 124 (difference 124) fit the limit of 125 and 0 to
  // 125 do not. The order test stands before the subtraction, which would wrap for unsigned ids if
  // `last` were the smaller one.
  if (first != kAmbModbusNoRegister && last >= first && (first & kAmbModbusTableMask) == (last & kAmbModbusTableMask) &&
      last - first < limit) {
    return true;
  }
  std::lock_guard<std::mutex> g(m_logMutex);
  // The insert succeeds only the first time, which keeps a bad block from filling the log on every
  // poll. Ungrouped signals share group 0, so the first register in the key tells them apart. The
  // set has its own mutex because this check runs without the subsystem's lock being taken here.
  if (m_unreadableBlocks.insert({group, first}).second) {
    eal_log(EAL_ZONE_ERROR,
            "cAmbModbusDevice: resource %d (%d:%d) group %d: registers %#x to %#x do not fit one read request, "
            "the group is not read\n",
            static_cast<int>(ResourceId), static_cast<int>(Interface), static_cast<int>(Address),
            static_cast<int>(group), first, last);
  }
  return false;
}

void cAmbModbusDevice::StoreBlock(uint32_t group, uint32_t first, const uint16_t* values, int32_t count, uint64_t now,
                                  amb::cAmbRecursiveLock& lock) {
  // One hold of the lock covers the whole block, so another thread that takes the lock sees either
  // none or all of the block's new values.
  if (count <= 0) return;
  // Computed in 64 bits so that a block at the top of the 32-bit id range cannot wrap to a small
  // end.
  const uint64_t end = static_cast<uint64_t>(first) + static_cast<uint64_t>(count);  // exclusive
  Hold g(lock);
  for (const auto& sp : Signals) {
    cAmbModbusSignal* s = AsModbus(sp);
    if (s == nullptr || s->Group != group) continue;
    const uint32_t a = s->GetFirstRegister(), b = s->GetLastRegister();
    // After a short answer, a signal that reaches past the received words keeps its old value
    // instead of getting a partial one. With first 100 and count 4 the end is 104: a signal at
    // 102-103 is stored from values + 2, one at 103-104 is skipped.
    if (a == kAmbModbusNoRegister || a < first || b < a || b >= end) continue;
    const uint16_t* own = values + (a - first);
    // A signal of one register takes the plain path whatever its class. Wider signals are stored
    // through the two classes tested below, which accept several words at once.
    if (a == b) {
      s->StoreRaw(own[0], now);
    } else if (auto* range = dynamic_cast<cAmbModbusRangeSensorSignal*>(s)) {
      eal_log(EAL_ZONE_INFO, "cAmbModbusDevice::ReadSignal: %d: %d: %d,%d\n", static_cast<int>(count),
              static_cast<int>(first), values[0], count > 1 ? values[1] : 0);
      range->StoreValues(own, b - a + 1, now);
    } else if (auto* set = dynamic_cast<cAmbModbusRegisterSetSensorSignal*>(s)) {
      eal_log(EAL_ZONE_INFO, "cAmbModbusDevice::ReadSignal: %d: %d: %d,%d\n", static_cast<int>(count),
              static_cast<int>(first), values[0], count > 1 ? values[1] : 0);
      set->SetRegRangeReading(own, b - a + 1);
    }
  }
}

// ---------------------------------------------------------------------------
// Reads
// ---------------------------------------------------------------------------
bool cAmbModbusDevice::ReadWords(uint32_t first, int32_t count, uint16_t* buffer, int32_t* countRead, uint8_t flags,
                                 int32_t* errnoOut) {
  // The count is kept locally because the widening needs it even when the caller passes no
  // `countRead`.
  int32_t got = 0;
  const bool ok = Subsystem != nullptr && Subsystem->ReadRegisters(Interface, BusAddress(), static_cast<int32_t>(first),
                                                                   count, buffer, &got, flags, errnoOut);
  // Only the items that came are spread. The buffer must have room for `count` 16-bit words for
  // bit tables too, although the raw answer fills just one byte per item.
  if (ok && IsBitTable(first)) WidenBits(buffer, got);
  if (countRead != nullptr) *countRead = got;
  return ok;
}

int cAmbModbusDevice::ReadSignal(cAmbModbusSignal& signal) {
  if (Subsystem == nullptr) return 0;
  // With asynchronous updates UpdateSignals keeps these signals filled, so the stored value is
  // used and the call returns 1 without touching the bus. Signals that are neither grouped nor
  // cyclic are still read here.
  if (Subsystem->UpdatesAsynchronously() && (signal.Group != 0 || signal.Cyclic)) return 1;
  const int reg = static_cast<int>(signal.RegisterId);
  const int group = static_cast<int>(signal.Group);
  int32_t error = 0;
  uint32_t first = 0, last = 0;
  if (signal.Group != 0) {
    if (!GetGroupRange(signal.Group, first, last)) return 0;
  } else if (auto* set = dynamic_cast<cAmbModbusRegisterSetSensorSignal*>(&signal)) {
    // The registers of a set may lie far apart, so they are read one by one and stored as they
    // come. A failure part way returns 0 but leaves the earlier registers with their new values.
    for (uint32_t id : set->Registers) {
      uint16_t value = 0;
      int32_t got = 0;
      if (!ReadWords(id, 1, &value, &got, 0, &error)) {
        eal_log(EAL_ZONE_ERROR, "cAmbModbusDevice::ReadSignal on reg %d group %d: ReadRegisters failed, errno=%d\n",
                static_cast<int>(id), 0, error);
        return 0;
      }
      Hold g(Subsystem->Lock());
      set->SetRegReading(id, value);
    }
    return 1;
  } else {
    first = signal.GetFirstRegister();
    last = signal.GetLastRegister();
  }
  if (!BlockReadable(signal.Group, first, last)) return 0;
  const int32_t count = static_cast<int32_t>(last - first + 1);
  eal_log(EAL_ZONE_VERBOSE, "cAmbModbusDevice::ReadSignal on reg %d group %d regmin %d regmax %d\n", reg, group,
          static_cast<int>(first), static_cast<int>(last));
  std::vector<uint16_t> block(static_cast<size_t>(count));
  int32_t got = 0;
  if (!ReadWords(first, count, block.data(), &got, 0, &error)) {
    eal_log(EAL_ZONE_ERROR, "cAmbModbusDevice::ReadSignal on reg %d group %d: ReadRegisters failed,errno=%d\n", reg,
            group, error);
    return 0;
  }
  // A short answer is not a failure yet: what came is stored, and the return value at the end
  // depends on whether the asked signal's own registers were among it.
  if (got < count) {
    eal_log(EAL_ZONE_ERROR,
            "cAmbModbusDevice::ReadSignal on reg %d group %d: ReadRegisters returned too few registers, returned %d "
            "requested %d\n",
            reg, group, got, count);
  }
  const uint64_t now = AmbModbusNowNs();
  if (count == 1 && got == 1) {
    Hold g(Subsystem->Lock());
    signal.StoreRaw(block[0], now);
    return 1;
  }
  // For an ungrouped signal the group is 0, so other ungrouped signals lying inside the block are
  // refreshed by the same read.
  StoreBlock(signal.Group, first, block.data(), got, now, Subsystem->Lock());
  // Success means that the signal's last register arrived. With first 10 and 3 words received the
  // bound is 13: a signal ending at 12 gives 1, one ending at 13 gives 0.
  return static_cast<uint64_t>(signal.GetLastRegister()) < static_cast<uint64_t>(first) + static_cast<uint64_t>(got)
             ? 1
             : 0;
}

bool cAmbModbusDevice::ReadRegistersInUpdateMode(uint32_t first, int32_t count, uint16_t* buffer, int32_t* countRead,
                                                 bool giveUp, int32_t* errnoOut) {
  // Bits come back here as raw bytes, unlike from ReadWords, so callers must run WidenBits
  // themselves. Subsystem is used without a null test and has to be set.
  const uint8_t flags = giveUp ? cAmbModbusSubsystem::kNoRetry : 0;
  int32_t error = 0;
  bool ok = Subsystem->ReadRegisters(Interface, BusAddress(), static_cast<int32_t>(first), count, buffer, countRead,
                                     flags, &error);
  // The caller gets the error of this first read. The second read below does not change it, so
  // after a reconnection only the return value tells how things ended.
  if (errnoOut != nullptr) *errnoOut = error;
  if (ok) return true;
  eal_log(EAL_ZONE_INFO,
          "cAmbModbusDevice::ReadRegistersInUpdateMode: ReadRegisters (!) failed, if=%d, dev=%d, regstart=%d, "
          "errno=%d, last_errno=%d (%d)!!!\n",
          static_cast<int>(Interface), static_cast<int>(Address), static_cast<int>(first), error,
          Subsystem->LastError(), EMBBADDATA);
  // A time-out does not lead here: the connection is renewed only for an I/O error or damaged
  // data, and only on TCP interfaces. There is one reconnection and one more read, no loop, so a
  // broken link cannot hold the update for long.
  if ((error == EIO || error == EMBBADDATA) && Interface >= cAmbModbusSubsystem::kFirstTcpInterface) {
    eal_log(EAL_ZONE_INFO,
            "cAmbModbusDevice::ReadRegistersInUpdateMode, if=%d, dev=%d, regstart=%d: EMBBADDATA (%d) detected, "
            "initiating recovery!!!\n",
            static_cast<int>(Interface), static_cast<int>(Address), static_cast<int>(first), error);
    if (Subsystem->ResetTcpConnection(Interface)) {
      eal_log(EAL_ZONE_INFO, "cAmbModbusDevice::ReadRegistersInUpdateMode, if=%d, dev=%d, regstart=%d: TCP connection reset\n",
              static_cast<int>(Interface), static_cast<int>(Address), static_cast<int>(first));
      ok = Subsystem->ReadRegisters(Interface, BusAddress(), static_cast<int32_t>(first), count, buffer, countRead,
                                    flags, nullptr);
    }
  }
  return ok;
}

bool cAmbModbusDevice::ProbeExisting() {
  uint16_t value = 0;
  int32_t got = 0;
  // An exchange that succeeds but brings no register does not count as an answer.
  return Subsystem != nullptr && Subsystem->ReadRegisters(Interface, BusAddress(), 1, 1, &value, &got, 0) && got >= 1;
}

// ---------------------------------------------------------------------------
// The update cycle
// ---------------------------------------------------------------------------
void cAmbModbusDevice::UpdateCyclicSignal(cAmbModbusSignal& signal, amb::cAmbRecursiveLock& lock, int& reads,
                                          bool& success, bool& failure, bool& timedOut) {
  const uint32_t first = signal.GetFirstRegister(), last = signal.GetLastRegister();
  eal_log(EAL_ZONE_VERBOSE, "cAmbModbusDevice::UpdateSignals: interface %d device %d register %d\n",
          static_cast<int>(Interface), static_cast<int>(Address), static_cast<int>(first));
  // Counted before the block is checked, so a device whose only cyclic signal cannot be read in
  // one request still counts as having signals and is not probed through ProbeExisting.
  ++reads;
  int32_t error = 0;
  // One register read alone; stored by `store` under the lock.
  auto readOne = [&](uint32_t id, auto store) {
    uint16_t value = 0;
    int32_t got = 0;
    // `failure` doubles as the give-up flag: once a read has failed, the next one runs without
    // retries, and the first good answer brings retries back.
    if (!ReadRegistersInUpdateMode(id, 1, &value, &got, failure, &error)) {
      eal_log(EAL_ZONE_ERROR, "cAmbModbusDevice::ReadSignal on reg %d group %d: ReadRegisters failed,errno=%d\n",
              static_cast<int>(id), 0, error);
      failure = true;
      // Only silence ends the pass early. After another error the device may still answer for
      // other registers, so the pass goes on.
      timedOut = error == ETIMEDOUT;
      return;
    }
    if (IsBitTable(id)) WidenBits(&value, 1);
    {
      Hold g(lock);
      store(value);
    }
    // `success` stays set once a read has worked, while `failure` tells about the latest read
    // only. The sequence good, bad, good ends with success true and failure false; good, bad ends
    // with both true.
    success = true;
    failure = false;
  };
  if (first == last && first != kAmbModbusNoRegister) {
    readOne(first, [&](uint16_t v) { signal.StoreRaw(v, AmbModbusNowNs()); });
  } else if (auto* range = dynamic_cast<cAmbModbusRangeSensorSignal*>(&signal)) {
    // Leaves the flags alone: a block that does not fit a request says nothing about whether the
    // device answers.
    if (!BlockReadable(0, first, last)) return;
    const int32_t count = static_cast<int32_t>(last - first + 1);
    std::vector<uint16_t> block(static_cast<size_t>(count));
    int32_t got = 0;
    if (!ReadRegistersInUpdateMode(first, count, block.data(), &got, failure, &error)) {
      eal_log(EAL_ZONE_ERROR, "cAmbModbusDevice::ReadSignal on reg range (%d-%d) group %d: ReadRegisters failed,errno=%d\n",
              static_cast<int>(first), static_cast<int>(last), 0, error);
      failure = true;
      timedOut = error == ETIMEDOUT;
      return;
    }
    // The register dump is built only when someone reads it: this runs on every poll.
    const bool dump = eal_zone_enabled(EAL_ZONE_INFO);
    if (dump)
      eal_log(EAL_ZONE_INFO, "cAmbModbusDevice::ReadSignal on reg range(%d - %d): %s\n", static_cast<int>(first),
              static_cast<int>(last), HexWords(block.data(), got).c_str());
    // The dump above shows the bytes as they arrived, the one below the values after widening. The
    // widening must come before StoreValues, which takes one word per item.
    if (IsBitTable(first)) {
      WidenBits(block.data(), got);
      if (dump)
        eal_log(EAL_ZONE_INFO, "cAmbModbusDevice::ReadSignal (2) on reg range(%d - %d): %s\n",
                static_cast<int>(first), static_cast<int>(last), HexWords(block.data(), got).c_str());
    }
    {
      Hold g(lock);
      // Passes the number of words received, so a short answer does not store the zeros that
      // filled the rest of the block.
      range->StoreValues(block.data(), static_cast<size_t>(got), AmbModbusNowNs());
    }
    success = true;
    failure = false;
  } else if (auto* set = dynamic_cast<cAmbModbusRegisterSetSensorSignal*>(&signal)) {
    for (uint32_t id : set->Registers) {
      // The registers left after a time-out are skipped, since each would cost another wait for a
      // silent device.
      if (timedOut) break;
      readOne(id, [&](uint16_t v) { set->SetRegReading(id, v); });
    }
  }
}

void cAmbModbusDevice::UpdatePass(amb::cAmbRecursiveLock& lock, int& reads, bool& success, bool& failure) {
  // Only the group numbers in use, in ascending order.
  std::set<uint32_t> groups;
  for (const auto& s : Signals) {
    if (const cAmbModbusSignal* m = AsModbus(s); m != nullptr && m->Group != 0) groups.insert(m->Group);
  }
  bool timedOut = false;
  // Asked before each group and each signal, so a stop request waits at most for the step in
  // progress.
  auto ended = [&] { return timedOut || Subsystem->Stopping(); };
  for (uint32_t group : groups) {
    if (ended()) return;
    uint32_t first = 0, last = 0;
    // Skipped before `reads` is raised: a device that has nothing but unreadable groups ends up
    // with zero reads and is judged by ProbeExisting.
    if (!GetGroupRange(group, first, last) || !BlockReadable(group, first, last)) continue;
    eal_log(EAL_ZONE_VERBOSE, "cAmbModbusDevice::UpdateSignals: interface %d device %d group %d regmin %d regmax %d\n",
            static_cast<int>(Interface), static_cast<int>(Address), static_cast<int>(group), static_cast<int>(first),
            static_cast<int>(last));
    ++reads;
    const int32_t count = static_cast<int32_t>(last - first + 1);
    std::vector<uint16_t> block(static_cast<size_t>(count));
    int32_t got = 0, error = 0;
    if (!ReadRegistersInUpdateMode(first, count, block.data(), &got, failure, &error)) {
      eal_log(EAL_ZONE_ERROR, "cAmbModbusDevice::ReadSignalGroup %d: ReadRegisters failed,errno=%d\n",
              static_cast<int>(group), error);
      failure = true;
      timedOut = error == ETIMEDOUT;
      // After a time-out the test at the top of the loop ends the pass; after another error the
      // next group is tried.
      continue;
    }
    if (got < count) {
      eal_log(EAL_ZONE_ERROR,
              "cAmbModbusDevice::ReadSignalGroup %d: ReadRegisters returned too few registers, returned %d requested "
              "%d\n",
              static_cast<int>(group), got, count);
    }
    if (IsBitTable(first)) WidenBits(block.data(), got);
    StoreBlock(group, first, block.data(), got, AmbModbusNowNs(), lock);
    success = true;
    failure = false;
  }
  for (const auto& s : Signals) {
    if (ended()) return;
    cAmbModbusSignal* m = AsModbus(s);
    // Cyclic signals that belong to a group were already filled by the group's block, so only
    // those of group 0 are read here.
    if (m != nullptr && m->Group == 0 && m->Cyclic) UpdateCyclicSignal(*m, lock, reads, success, failure, timedOut);
  }
}

bool cAmbModbusDevice::UpdateSignals(amb::cAmbRecursiveLock& lock) {
  const int id = static_cast<int>(ResourceId), ifc = static_cast<int>(Interface), addr = static_cast<int>(Address);
  int reads = 0;
  bool success = false, failure = false;
  UpdatePass(lock, reads, success, failure);
  // A pass cut short by the stop is no judgement.
  if (Subsystem->Stopping()) return true;
  // Nothing was asked in the pass, so its flags say nothing about the device; one direct read of a
  // register decides instead.
  if (reads == 0) {
    eal_log(EAL_ZONE_INFO,
            "cAmbModbusDevice::UpdateSignals: resource %d (%d:%d) has no signals, calling ProbeExisting()\n", id, ifc,
            addr);
    return ProbeExisting();
  }
  // `failure` reflects the last read of the pass, so a device that failed once and then answered
  // again is kept without a second pass.
  if (!failure) return true;
  if (!success) {
    eal_log(EAL_ZONE_WARNING, "cAmbModbusDevice::UpdateSignals: resource %d (%d:%d) does not respond, deleting it\n",
            id, ifc, addr);
    return false;
  }
  eal_log(EAL_ZONE_WARNING,
          "cAmbModbusDevice::UpdateSignals: suspecting that resource %d (%d:%d) does not respond, trying the second "
          "time\n",
          id, ifc, addr);
  // `failure` is left set on purpose of the next pass: its first read then goes without retries.
  // `success` is cleared so that only new answers count. If the second pass starts with a time-out
  // the device is lost; if it gets one good answer before a time-out, it is kept.
  success = false;
  UpdatePass(lock, reads, success, failure);
  if (failure && !success) {
    eal_log(EAL_ZONE_WARNING, "cAmbModbusDevice::UpdateSignals: resource %d (%d:%d) does not respond, deleting it\n",
            id, ifc, addr);
    return false;
  }
  return true;
}

// ---------------------------------------------------------------------------
// Writes and the power state
// ---------------------------------------------------------------------------
bool cAmbModbusDevice::WriteSingleRegister(uint32_t registerId, uint16_t value, int retries) {
  if (Subsystem == nullptr) return false;
  int32_t error = 0;
  bool ok = Subsystem->WriteSingleRegister(Interface, BusAddress(), static_cast<int32_t>(registerId), value, &error);
  // With retries 2 there are at most three exchanges, and a failure other than a time-out ends the
  // loop. A write that timed out may still have reached the device, so the same value can arrive
  // more than once.
  for (int i = 0; !ok && error == ETIMEDOUT && i < retries; ++i) {
    ok = Subsystem->WriteSingleRegister(Interface, BusAddress(), static_cast<int32_t>(registerId), value, &error);
  }
  return ok;
}

bool cAmbModbusDevice::WriteSingleBit(uint32_t coilAddress, int32_t value, int retries) {
  if (Subsystem == nullptr) return false;
  int32_t error = 0;
  bool ok = Subsystem->WriteSingleRBit(Interface, BusAddress(), static_cast<int32_t>(coilAddress), value, &error);
  // As with registers, the first exchange is not counted in `retries`, and a coil may receive the
  // same value again after a time-out.
  for (int i = 0; !ok && error == ETIMEDOUT && i < retries; ++i) {
    ok = Subsystem->WriteSingleRBit(Interface, BusAddress(), static_cast<int32_t>(coilAddress), value, &error);
  }
  return ok;
}

SaErrorT cAmbModbusDevice::PowerStateGet(SaHpiPowerStateT* state) {
  if (state == nullptr) return SA_ERR_HPI_INVALID_PARAMS;
  // A device without a power control reports ON, although PowerStateSet refuses to change it.
  if (!PowerControl) {
    *state = SAHPI_POWER_ON;
    return SA_OK;
  }
  SaHpiCtrlModeT mode = SAHPI_CTRL_MODE_MANUAL;
  SaHpiCtrlStateT control{};
  const SaErrorT err = PowerControl->GetControlValue(&mode, &control);
  // Any digital state other than OFF counts as powered on. On an error the caller's `state` is
  // left as it was.
  if (err == SA_OK) *state = control.StateUnion.Digital != 0 ? SAHPI_POWER_ON : SAHPI_POWER_OFF;
  return err;
}

SaErrorT cAmbModbusDevice::PowerStateSet(SaHpiPowerStateT state) {
  if (!PowerControl) return SA_ERR_HPI_UNSUPPORTED_API;
  auto write = [this](SaHpiCtrlStateDigitalT digital) {
    SaHpiCtrlStateT control{};
    control.Type = SAHPI_CTRL_TYPE_DIGITAL;
    control.StateUnion.Digital = digital;
    return PowerControl->SetControlValue(SAHPI_CTRL_MODE_MANUAL, control);
  };
  switch (state) {
    case SAHPI_POWER_ON:
      return write(SAHPI_CTRL_STATE_ON);
    case SAHPI_POWER_OFF:
      return write(SAHPI_CTRL_STATE_OFF);
    case SAHPI_POWER_CYCLE: {
      // The ON write follows at once, with no pause in between. If OFF fails, ON is not sent and
      // the error is returned; if ON fails, the device may stay off and the caller gets that
      // error.
      const SaErrorT err = write(SAHPI_CTRL_STATE_OFF);
      return err != SA_OK ? err : write(SAHPI_CTRL_STATE_ON);
    }
    default:
      return SA_ERR_HPI_INVALID_PARAMS;
  }
}
