// The Modbus device subsystem: the local subsystem named "Modbus" that owns
// every path to Modbus devices.
//
// Interfaces share one number space: 0 is the multiplexer with both select
// lines low, 1 to 3 the RS-485 interfaces behind one UART and a two-line
// GPIO multiplexer (GPIO 120 and 121; one serial context re-configured to the
// selected interface's attributes), 4 to 7 are unused, 8 to 263 the
// Modbus-TCP interfaces (entry i of the TCP list serves interface 8 + i).
//
// Every exchange holds the bus mutex from interface selection to the end of
// the exchange. Lock order: m_signal_entry_mutex, m_mutex (the base's device
// lock), bus mutex, serial-attribute mutex.
#pragma once

#include <modbus/modbus.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "controller/config/config_resources.h"
#include "controller/core/device/local_subsystem.h"

class cAmbModbusDevice;
class cAmbModbusJsonDriverInterface;
class cAmbModbusSubsystem;
class GpioHwAccessor;

// Probes one interface (1-3 or 8-263) and slave address for a device of one
// driver: the new device (constructed, neither added nor registered), or
// nothing. `explicitRequest`: the request named this driver. `timedOut` is
// set when the identification read met silence (ETIMEDOUT), so that the
// caller tries no other driver at that address.
using AmbModbusProbeFunction = std::shared_ptr<cAmbModbusDevice> (*)(cAmbModbusSubsystem* subsystem,
                                                                     uint32_t interfaceIndex, int32_t address,
                                                                     bool explicitRequest, bool& timedOut);

struct cAmbModbusDriverRecord {
  std::string Name;
  AmbModbusProbeFunction Probe = nullptr;
  uint8_t NotProbedByAddress = 0;  // used only for stored resources that name it
};

class cAmbModbusSubsystem : public cAmbLocalSubsystem {
 public:
  static constexpr const char* kDefaultDevice = "/dev/ttymxc1:3";
  static constexpr int32_t kDefaultCyclePeriodMs = 3000;
  static constexpr uint32_t kFirstTcpInterface = 8;
  static constexpr uint32_t kLastTcpInterface = 263;
  static constexpr int kSelectGpio0 = 120;
  static constexpr int kSelectGpio1 = 121;
  // Slave address argument: adding this selects ASCII framing.
  static constexpr int32_t kAsciiSelector = 0x100;
  // ReadRegisters flag: no retry after a time-out, no retry after a failed
  // Modbus-TCP reconnection.
  static constexpr uint8_t kNoRetry = 0x01;

  struct SerialAttributes {
    int32_t Baud = 9600;
    char Parity = 'N';
    int32_t DataBits = 8;
    int32_t StopBits = 1;
    bool Ascii = false;
  };

  struct TcpInterface {
    modbus_t* Context = nullptr;  // owned; null after a failed connection
    std::string Address;          // empty: the entry serves no device
    bool Lost = false;
  };

  cAmbModbusSubsystem();
  ~cAmbModbusSubsystem() override;

  // Appends one record to the driver table (no check for a duplicate name).
  void RegisterDriver(const std::string& name, AmbModbusProbeFunction probe, uint8_t notProbedByAddress);
  const std::vector<cAmbModbusDriverRecord>& Drivers() const { return m_Drivers; }

  // Opens the serial device of `device` ("path[:socket position]"), parses
  // the attributes of interfaces 1 to 3 (null or empty for 2 and 3: interface
  // 1's), switches the port to RS-485 and connects the Modbus-TCP interfaces
  // of the stored map. False on a second call.
  bool Init(const std::string& device, const char* attributes1, const char* attributes2, const char* attributes3,
            const cAmbModbusDeviceMapConfig& deviceMap, bool asynchronous);
  // Stops the threads, closes every context, then terminates the base.
  void Terminate();

  uint32_t Initialized() const { return m_initOk ? 1 : 0; }
  // True once Terminate asked the threads to stop: long work ends early.
  bool Stopping() const { return m_stop.load(); }

  // With the bus mutex held: selects the interface; `context` = the context
  // to use.
  bool SetInterface(uint32_t interfaceIndex, modbus_t** context);
  // With the bus mutex held: slave 1-247, plus kAsciiSelector for ASCII.
  bool SetSlaveAddress(int32_t address, modbus_t* context);
  // With the bus mutex held: SetInterface, then SetSlaveAddress; a failure
  // is logged as "<caller>: ... failed" and its errno handed to `errnoOut`.
  bool SelectSlave(const char* caller, uint32_t interfaceIndex, int32_t address, modbus_t** context,
                   int32_t* errnoOut);
  virtual bool ResetTcpConnection(uint32_t interfaceIndex);

  // True while the signal-update thread serves the grouped and cyclic
  // signals, which are then never read on demand.
  virtual bool UpdatesAsynchronously() const { return m_async && m_updateThreadRunning.load(); }

  // ---- register access ----
  // Each stores the errno of its own exchange in `errnoOut` when given
  // (0 after success); callers decide from that value. Virtual so that a
  // test can stand in for a bus that a real peer cannot imitate.
  virtual bool ReadRegisters(uint32_t interfaceIndex, int32_t address, int32_t id, int32_t count, uint16_t* buffer,
                     int32_t* countRead, uint8_t flags, int32_t* errnoOut = nullptr);
  bool ReadInputRegisters(uint32_t interfaceIndex, int32_t address, int32_t registerAddress, int32_t count,
                          uint16_t* buffer, int32_t* countRead, int32_t* errnoOut = nullptr);
  virtual bool WriteRegisters(uint32_t interfaceIndex, int32_t address, int32_t id, int32_t count, const uint16_t* values,
                      int32_t* status, int32_t* errnoOut = nullptr);
  virtual bool WriteSingleRegister(uint32_t interfaceIndex, int32_t address, int32_t id, uint16_t value,
                           int32_t* errnoOut = nullptr);
  virtual bool WriteSingleRBit(uint32_t interfaceIndex, int32_t address, int32_t coilAddress, int32_t value,
                       int32_t* errnoOut = nullptr);
  // The errno of the last exchange on any interface; takes the bus mutex.
  int32_t LastError();

  // ---- serial attributes ----
  SaErrorT SetSerialAttributes(SaHpiSessionIdT sid, SaHpiUint32T Interface, const SaHpiTextBufferT* Attributes) override;
  SaErrorT GetSerialAttributes(SaHpiSessionIdT sid, SaHpiUint32T Interface, SaHpiTextBufferT* Attributes) override;
  // Interfaces 1 to 3 only.
  virtual bool GetSerialAttributes(SerialAttributes& out, uint32_t interfaceIndex);
  bool IsAsciiInterface(uint32_t interfaceIndex);
  static bool ParseSerialAttributes(const char* text, SerialAttributes& out);

  // Named probe of a JSON-described device: parses the description
  // `fileName` (a bare name, already checked by the caller) of the
  // configuration directory for interface `interfaceIndex` and slave
  // `address`, probes the device and adds it. False when nothing was added.
  bool ProbeJSONDevice(uint32_t interfaceIndex, int32_t address, const std::string& fileName);
  // The driver of JSON-described devices (none: no description is served).
  void SetJsonDriver(std::shared_ptr<cAmbModbusJsonDriverInterface> driver);

  // The serial context (null before Init and after Terminate).
  modbus_t* SerialContext() const { return m_serialContext; }

  // ---- discovery and the remembered devices (modbus_discovery.cpp) ----
  // Key of a remembered device: (interface << 8) + slave address.
  static int32_t DeviceKey(uint32_t interfaceIndex, int32_t address) {
    return static_cast<int32_t>((interfaceIndex << 8) + static_cast<uint32_t>(address));
  }
  // Tries every driver in table order; true when a device was added.
  bool ProbeAddress(uint32_t interfaceIndex, int32_t address);
  // Probes with one named driver, or a JSON description ("<file>.json", a
  // bare file name of the configuration directory; other forms are refused).
  bool ProbeAddress(uint32_t interfaceIndex, int32_t address, const std::string& driverName);
  using cAmbLocalSubsystem::AddDevice;
  // Adds a found device under its remembered resource id (else the lowest
  // id no remembered device uses), remembers it and saves the map. The
  // caller holds the device lock.
  void AddDevice(const std::shared_ptr<cAmbModbusDevice>& device, const std::string& driverName);
  // One probe pass: the remembered addresses, then (unless onlyKnown) the
  // scan of addresses 1-16 on interfaces 3, 2, 1.
  void ProbeAllAddresses(bool onlyKnown);
  bool HasDisconnectedDevices();
  // Restarts the probe thread with a full pass.
  SaErrorT Discover() override;
  // Starts a pass over the remembered addresses unless a pass is running.
  void TryToReconnectDisconnectedDevices();
  bool ProbingRunning() const { return m_probingRunning.load(); }
  // The present Modbus device at that interface and address (device lock held).
  std::shared_ptr<cAmbModbusDevice> FindBusDevice(uint32_t interfaceIndex, int32_t address);
  // Takes the remembered devices of the stored map (done by Init).
  void RestoreRememberedDevices(const cAmbModbusDeviceMapConfig& deviceMap);
  // The remembered maps (copies; for the operations that list them).
  std::map<uint32_t, uint32_t> RememberedIds();
  std::map<uint32_t, std::string> RememberedDrivers();

  SaErrorT DiscoverAt(SaHpiSessionIdT sid, const SaHpiTextBufferT* Interface,
                      const SaHpiTextBufferT* Address) override;
  SaErrorT DiscoverAt(const SaHpiTextBufferT* request);
  SaErrorT SupportedDriverListGet(SaHpiUint32T index, SaHpiUint32T* nextIndex, SaHpiTextBufferT* name);
  SaErrorT ambHpiSupportedDriverListGet(SaHpiSessionIdT sid, const SaHpiTextBufferT* Filter, SaHpiUint32T EntryId,
                                        SaHpiUint32T* NextEntryId, SaHpiTextBufferT* DriverName) override;
  SaErrorT ambHpiPersistentResourcesGet(SaHpiSessionIdT sid, SaHpiUint32T EntryId, SaHpiUint32T* NextEntryId,
                                        SaHpiUint32T* ResourceId, SaHpiTextBufferT* Description) override;
  SaErrorT ambHpiPersistentResourceDelete(SaHpiSessionIdT sid, SaHpiUint32T ResourceId) override;
  SaErrorT ambHpiPersistentResourceDriverNameGet(SaHpiSessionIdT sid, SaHpiUint32T ResourceId,
                                                 SaHpiTextBufferT* DriverName, SaHpiUint8T* Flag) override;
  SaErrorT ambHpiResourceRemove(SaHpiSessionIdT sid, SaHpiResourceIdT ResourceId) override;

  // ---- the signal-update thread (modbus_update.cpp) ----
  static void SignalUpdateThread(cAmbModbusSubsystem* self);
  // Test seam: the rest between update cycles (3000 ms by default).
  void SetCyclePeriodMs(int32_t ms) { m_cyclePeriodMs = ms; }

 private:
  // Creates a TCP context for `address`:502 with the longer response
  // time-out; null on failure.
  static modbus_t* NewTcpContext(const std::string& address);
  // One connection attempt with the keep-alive settings; false (logged) on failure.
  static bool ConnectTcp(modbus_t* ctx);
  static void FreeContext(modbus_t*& ctx);
  // False when the stored map could not be saved.
  bool ForgetInterfaceDevices(uint32_t interfaceIndex);
  // Notes the outcome of one exchange (bus mutex held).
  void NoteExchange(bool succeeded, int error, int32_t* errnoOut);
  // RTU and ASCII frames carry no transaction id: a reply that comes after
  // its request timed out would answer the slave's next request. After a
  // serial exchange with a time-out, the slave just addressed may still
  // answer until `until`; its next exchange drops the line until then
  // (bus mutex held).
  void ExpectLateReply(std::chrono::steady_clock::time_point until);
  void DropLateReply(int32_t address, modbus_t* context);
  std::chrono::microseconds SerialResponseTimeout();
  // Copies the three remembered maps into the stored map and saves it;
  // false when the save failed (device lock held).
  bool SaveRememberedMaps();
  // Forgets a key in the maps of the subsystem and the stored map, and the
  // stored resource record of `resourceId` (device lock held).
  bool ForgetKey(uint32_t key, uint32_t resourceId);
  // Joins the probe thread (after asking it to stop when `stop`) and starts
  // a new pass; m_probeThreadMutex held.
  void StartProbeThread(bool onlyKnown);
  // One table probe: the device (driver name set) or nothing.
  std::shared_ptr<cAmbModbusDevice> ProbeWith(const cAmbModbusDriverRecord& driver, uint32_t interfaceIndex,
                                              int32_t address, bool explicitRequest, bool& timedOut);

  // Fields in the order of the subsystem's description.
  modbus_t* m_serialContext = nullptr;
  std::vector<TcpInterface> m_tcpInterfaces;
  std::thread m_updateThread;
  std::condition_variable_any m_updateWakeUp;
  std::recursive_mutex m_signal_entry_mutex;
  std::recursive_mutex m_serialAttributeMutex;
  std::recursive_mutex m_busMutex;
  std::shared_ptr<GpioHwAccessor> m_select0;
  std::shared_ptr<GpioHwAccessor> m_select1;
  bool m_async = false;
  std::atomic<bool> m_stop{false};
  int32_t m_lastSlaveAddress = 0;
  bool m_lastExchangeSucceeded = false;
  int32_t m_currentInterface = 0;
  int32_t m_lastError = 0;
  // Slaves of the serial line that may still answer an exchange that timed
  // out, by DeviceKey, with the time until which their reply may come. One
  // record per slave: the scan's time-outs on other slaves between two
  // exchanges with a slow one must not hide its pending reply.
  std::map<int32_t, std::chrono::steady_clock::time_point> m_lateReplies;
  std::vector<cAmbModbusDriverRecord> m_Drivers;
  std::thread m_probeThread;
  std::atomic<bool> m_probeTermination{false};
  std::map<uint32_t, uint32_t> m_rememberedIds;
  std::map<uint32_t, std::string> m_rememberedTags;
  std::map<uint32_t, std::string> m_rememberedDrivers;
  std::atomic<bool> m_probingRunning{false};
  std::mutex m_probeThreadMutex;  // guards m_probeThread
  std::atomic<bool> m_updateThreadRunning{false};
  SerialAttributes m_serialAttributes[3];
  bool m_settingsChanged[3] = {false, false, false};
  std::atomic<int32_t> m_cyclePeriodMs{kDefaultCyclePeriodMs};
  std::atomic<bool> m_initOk{false};
  std::shared_ptr<cAmbModbusJsonDriverInterface> m_jsonDriver;
};

// The controller's one Modbus subsystem.
cAmbModbusSubsystem& AmbModbusSubsystem();
