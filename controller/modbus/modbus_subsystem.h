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
  virtual bool UpdatesAsynchronously() const { return m_async && m_updateThread.joinable(); }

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
  std::vector<cAmbModbusDriverRecord> m_Drivers;
  std::thread m_probeThread;
  std::atomic<bool> m_probeTermination{false};
  std::map<uint32_t, uint32_t> m_rememberedIds;
  std::map<uint32_t, std::string> m_rememberedTags;
  std::map<uint32_t, std::string> m_rememberedDrivers;
  bool m_probingRunning = false;
  SerialAttributes m_serialAttributes[3];
  bool m_settingsChanged[3] = {false, false, false};
  int32_t m_cyclePeriodMs = kDefaultCyclePeriodMs;
  std::atomic<bool> m_initOk{false};
  std::shared_ptr<cAmbModbusJsonDriverInterface> m_jsonDriver;
};

// The controller's one Modbus subsystem.
cAmbModbusSubsystem& AmbModbusSubsystem();
