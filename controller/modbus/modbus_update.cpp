// The signal-update thread: one thread refreshes every present Modbus device
// in cycles, removes devices that stopped answering, and every third cycle
// repairs lost Modbus-TCP connections, starts a reconnect pass for missing
// remembered devices and lets devices read their event logs.
#include <chrono>
#include <mutex>
#include <string>
#include <vector>

#include "common/eal_log.h"
#include "controller/modbus/modbus_device.h"
#include "controller/modbus/modbus_subsystem.h"

namespace {

using Clock = std::chrono::steady_clock;
using DeviceHold = std::lock_guard<amb::cAmbRecursiveLock>;

long long MsSince(Clock::time_point start) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
}

}  // namespace

// Runs until m_stop is set. The entry mutex stays locked for the whole run except during the rest
// at the end of a cycle and around the reconnect call, so whoever needs that mutex gets it only in
// those two places.
void cAmbModbusSubsystem::SignalUpdateThread(cAmbModbusSubsystem* self) {
  cAmbModbusSubsystem& s = *self;
  std::unique_lock<std::recursive_mutex> entry(s.m_signal_entry_mutex);
  if (s.m_stop) return;
  uint64_t cycle = 0;
  // Copies the device pointers and holds m_lock only for the copying. The loops below can then
  // remove devices without upsetting their own iteration, and a removed device stays alive until
  // the copied list is gone. Entries of another type are left out.
  auto devices = [&s] {
    std::vector<std::shared_ptr<cAmbModbusDevice>> list;
    DeviceHold lock(s.m_lock);
    for (const auto& d : s.m_devices) {
      if (auto device = std::dynamic_pointer_cast<cAmbModbusDevice>(d)) list.push_back(device);
    }
    return list;
  };
  for (;;) {
    eal_log(EAL_ZONE_VERBOSE, "SignalUpdateThread: started signal update\n");
    const Clock::time_point cycleStart = Clock::now();
    for (const std::shared_ptr<cAmbModbusDevice>& device : devices()) {
      const Clock::time_point started = Clock::now();
      // m_lock is passed to the device, not held by this loop, so a slow device does not block the
      // other users of the lock merely by being in the loop.
      if (!device->UpdateSignals(s.m_lock)) {
        if (device->Interface >= kFirstTcpInterface) {
          std::lock_guard<std::recursive_mutex> bus(s.m_busMutex);
          const size_t index = device->Interface - kFirstTcpInterface;
          // Only a slot that has a context is marked. The mark is acted on in the next cycle
          // divisible by three, which may be the current one.
          if (index < s.m_tcpInterfaces.size() && s.m_tcpInterfaces[index].Context != nullptr) {
            s.m_tcpInterfaces[index].Lost = true;
          }
        }
        // Removed, but still remembered: a reconnect pass brings it back.
        s.RemoveDevice(device->ResourceId);
      }
      eal_log(EAL_ZONE_VERBOSE, "SignalUpdateThread: update signals on %d,%d - finished in %lld ms\n",
              static_cast<int>(device->Interface), static_cast<int>(device->Address), MsSince(started));
      if (s.m_stop) return;
    }

    // The count goes up before the test, so this block runs in cycles 3, 6, 9 and so on, and the
    // first two cycles only refresh signals.
    if (++cycle % 3 == 0) {
      // a. Lost Modbus-TCP connections.
      std::vector<TcpInterface> contexts;
      {
        // The table is copied so that this loop does not hold m_busMutex during the resets and
        // probes below. The copied context pointer is only printed, never used to talk to a
        // device.
        std::lock_guard<std::recursive_mutex> bus(s.m_busMutex);
        for (const TcpInterface& e : s.m_tcpInterfaces) contexts.push_back({e.Context, e.Address, e.Lost});
      }
      int attempts = 0;
      for (size_t i = 0; i < contexts.size(); ++i) {
        const uint32_t interfaceIndex = kFirstTcpInterface + static_cast<uint32_t>(i);
        eal_log(EAL_ZONE_VERBOSE, "cAmbModbusSubsystem::SignalUpdateThread: context %d, modbus=%p, ip=%s, lost=%d\n",
                static_cast<int>(interfaceIndex), static_cast<void*>(contexts[i].Context),
                contexts[i].Address.c_str(), contexts[i].Lost ? 1 : 0);
        if (!contexts[i].Lost) continue;
        // Counted before the reset, so the summary at the end includes connections that could not
        // be restored.
        ++attempts;
        if (!s.ResetTcpConnection(interfaceIndex)) continue;
        // Held until the end of this interface's pass, so no other holder of the lock can add or
        // remove a device between the presence check and the probe.
        DeviceHold lock(s.m_lock);
        // Both maps are walked and searched as copies, so a probe that changes the remembered
        // entries cannot invalidate the iterators here.
        const std::map<uint32_t, std::string> drivers = s.m_rememberedDrivers;
        for (const auto& [key, id] : std::map<uint32_t, uint32_t>(s.m_rememberedIds)) {
          // The key holds the interface above the low eight bits and the address in them: 517 is 2
          // * 256 + 5, so 517 >> 8 gives interface 2 and 517 & 0xFF gives address 5.
          if ((key >> 8) != interfaceIndex) continue;
          const int32_t address = static_cast<int32_t>(key & 0xFF);
          const bool present = s.FindBusDevice(interfaceIndex, address) != nullptr;
          if (present) {
            eal_log(EAL_ZONE_INFO, "cAmbModbusSubsystem::SignalUpdateThread: device exists at %d:%d, no need to probe\n",
                    static_cast<int>(interfaceIndex), address);
          }
          eal_log(EAL_ZONE_INFO, "cAmbModbusSubsystem::SignalUpdateThread: reestablished connection to %d:%d\n",
                  static_cast<int>(interfaceIndex), address);
          if (present) continue;
          auto driver = drivers.find(key);
          if (driver != drivers.end() && !driver->second.empty()) {
            const bool found = s.ProbeAddress(interfaceIndex, address, driver->second);
            eal_log(EAL_ZONE_INFO, "cAmbModbusSubsystem::SignalUpdateThread: ProbeAddress(%d:%d:%s) returned %d\n",
                    static_cast<int>(interfaceIndex), address, driver->second.c_str(), found ? 1 : 0);
          } else {
            const bool found = s.ProbeAddress(interfaceIndex, address);
            eal_log(EAL_ZONE_INFO, "cAmbModbusSubsystem::SignalUpdateThread: ProbeAddress(%d:%d) returned %d\n",
                    static_cast<int>(interfaceIndex), address, found ? 1 : 0);
          }
        }
      }
      // b. Missing remembered devices.
      if (s.HasDisconnectedDevices()) {
        eal_log(EAL_ZONE_INFO,
                "cAmbModbusSubsystem::SignalUpdateThread: there are disconnected devices, try to reconnect\n");
        // The call joins a finished probe thread whose pass takes this mutex.
        entry.unlock();
        s.TryToReconnectDisconnectedDevices();
        // Locked again because wait_until below must be called with the mutex held.
        entry.lock();
      } else {
        eal_log(EAL_ZONE_VERBOSE, "cAmbModbusSubsystem::SignalUpdateThread: there are no disconnected devices\n");
      }
      // c. Event logs.
      for (const std::shared_ptr<cAmbModbusDevice>& device : devices()) device->UpdateResourceEventLog();
      // d.
      if (attempts > 0) {
        eal_log(EAL_ZONE_INFO, "cAmbModbusSubsystem::SignalUpdateThread: processed %d of %d TCP contexts\n", attempts,
                static_cast<int>(contexts.size()));
      }
    }

    eal_log(EAL_ZONE_VERBOSE, "SignalUpdateThread: finished signal update in %lld ms\n", MsSince(cycleStart));
    if (s.m_stop) return;
    // Work first, then one cycle period of rest, measured on the steady
    // clock: a step of the wall clock neither stalls nor hurries the cycle.
    const Clock::time_point next = Clock::now() + std::chrono::milliseconds(s.m_cyclePeriodMs.load());
    // Releases the entry mutex while resting. The predicate sends a spurious wake-up back to sleep
    // and ends the rest at once when m_stop is already set. The period is read anew in each cycle,
    // so a changed value counts from the next rest on.
    s.m_updateWakeUp.wait_until(entry, next, [&s] { return s.m_stop.load(); });
    if (s.m_stop) return;
  }
}
