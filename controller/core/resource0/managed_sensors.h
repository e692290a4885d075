// Managed-sensor registry: resource 0 ("Managed Sensors") of the controller.
// A managed sensor is a stable alias (numbered from 1) of a sensor of a
// device subsystem (a low sensor): it keeps its number, texts, reading offset
// and a copy of the user's settings while the physical sensor goes away and
// comes back, and pushes the settings to the low sensor when it re-attaches.
// Resource 0 also carries the system inventory (system_inventory.cpp).
//
// Lock order: registry lock, then a low interface's lock; registry lock, then
// the API services object's lock. The reading callback takes no registry lock.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "common/AmbHpi.h"
#include "common/SaHpi.h"
#include "common/eal_condvar.h"
#include "controller/core/inventory/idr_inventory.h"
#include "controller/core/device/local_subsystem.h"
#include "controller/core/device/low_interface.h"
#include "controller/core/resource0/sensor_data_log.h"

class cAmbConfig;
struct cAmbManagedSensorConfig;

// Where the registry posts its resource-updated events (the local event
// service implements it).
class cAmbSensorListEventSink {
 public:
  virtual void PostEvent(const SaHpiEventT& event, const SaHpiRdrT* rdr, const SaHpiRptEntryT* rptEntry) = 0;

 protected:
  ~cAmbSensorListEventSink() = default;
};

// What the registry needs of the API services object. Without a host the
// registry finds low interfaces in the device subsystems' own registry by
// name and calls them under session 1.
class cAmbSensorListHost {
 public:
  // 1 and the interface with the session under which it is called; 0 when
  // no interface of that name is registered.
  virtual int FindLowInterfaceByName(const std::string& name, cAmbLowInterface** lowInterface,
                                     SaHpiSessionIdT* session) = 0;
  // Whether the calling thread holds the API services lock (for a log line).
  virtual int IsGlobalLockHeld() { return 0; }
  // The cloud sensor table's reading hook (resource 0, managed number).
  virtual void HandleManagedSensorReading(uint32_t /*number*/, const SaHpiSensorReadingT& /*reading*/,
                                          SaHpiEventStateT /*state*/) {}

 protected:
  ~cAmbSensorListHost() = default;
};

class cAmbSensor : public cAmbSensorCallbackInterface, public std::enable_shared_from_this<cAmbSensor> {
 public:
  static constexpr int kStates = 16;

  static std::shared_ptr<cAmbSensor> Create() { return std::shared_ptr<cAmbSensor>(new cAmbSensor()); }
  virtual ~cAmbSensor() = default;

  void OnReading(const SaHpiSensorReadingT& reading, SaHpiEventStateT state) override;

  // Attaches to a low sensor; pushes the stored settings when the sensor was
  // pending. `logCapacity` sizes the renewed log buffer (0: none).
  SaErrorT Attach(cAmbLowInterface* lowInterface, SaHpiSessionIdT session, SaHpiResourceIdT resourceId,
                  SaHpiSensorNumT sensorNumber, const SaHpiRdrT& rdr, uint32_t logCapacity);
  // Frees the sensor (state 0); keeps the stored settings and the buffer.
  void Detach();
  SaErrorT PropagateToLowSensor(const SaHpiRdrT& rdr);
  void ResetLogBuffer(uint32_t capacity);
  std::shared_ptr<cAmbSensorLogBuffer> LogBuffer();
  void RaiseCounters();

  std::string UniqueID;
  int32_t SensorType = 0;
  uint32_t Number = 0;
  std::string Name;
  std::string Description;
  std::string UserDefinedType;
  std::string UserDefinedSubtype;
  std::string X;
  std::string Y;
  std::string ZText;
  int32_t ZNumber = 0;
  bool IsNumericZ = false;
  bool EnabledSet = false;
  bool EventsEnabledSet = false;
  bool Enabled = false;
  bool EventsEnabled = false;
  SaHpiEventStateT AssertionMaskSet = 0;
  SaHpiEventStateT AssertionMaskClear = 0;
  SaHpiEventStateT DeassertionMaskSet = 0;
  SaHpiEventStateT DeassertionMaskClear = 0;
  SaHpiSensorThresholdsT Thresholds{};
  bool PollingIntervalSet = false;
  bool DelaysSet = false;
  uint32_t PollingInterval = 0;
  uint32_t AssertionDelay = 0;
  uint32_t AssertionDelays[kStates] = {};
  uint32_t DeassertionDelays[kStates] = {};
  SaHpiSeverityT Severities[kStates] = {};
  uint16_t SeveritiesMask = 0;
  bool NameFromSignal = false;
  bool ReadingSupported = false;
  uint32_t AttachState = 0;  // 0 free, 1 attach pending, 2 attached
  cAmbLowInterface* LowInterface = nullptr;
  SaHpiSessionIdT LowSession = 0;
  std::string Interface;
  SaHpiResourceIdT ResourceId = 0;
  SaHpiSensorNumT SensorNumber = 0;
  SaHpiEntityPathT EntityPath{};
  double Offset = 0;
  uint32_t RdrUpdateCount = 0;

  // Set by the registry: its update count, raised with every counters step.
  std::atomic<uint32_t>* RegistryUpdateCount = nullptr;
  // Set by the registry: the host for the cloud reading hook.
  std::atomic<cAmbSensorListHost*>* Host = nullptr;

 private:
  cAmbSensor() = default;
  std::mutex m_bufferMutex;  // guards the buffer reference only
  std::shared_ptr<cAmbSensorLogBuffer> m_logBuffer;
};

class cAmbSensorList {
 public:
  static constexpr uint32_t kMaxAttachNumber = 1000;
  static constexpr SaHpiEntryIdT kInventoryRecordId = 0x30000;

  // `config` null: the process-wide configuration.
  explicit cAmbSensorList(cAmbConfig* config = nullptr);
  ~cAmbSensorList();
  cAmbSensorList(const cAmbSensorList&) = delete;
  cAmbSensorList& operator=(const cAmbSensorList&) = delete;

  void SetHost(cAmbSensorListHost* host) { m_host.store(host); }

  // ---- life cycle ----
  bool Load();
  void PostLoad();
  // Writes the list to its file: false when it could not (the section in
  // memory then stays as the file has it).
  bool Save();
  // Unregisters the reading callbacks of the attached sensors (shutdown,
  // while the low interfaces still exist).
  void UnregisterCallbacks();
  int BuildInventory(const char* path = nullptr);

  // ---- resource changes ----
  void OnResourceAdded(SaHpiSessionIdT session, cAmbLowInterface* lowInterface, SaHpiResourceIdT resourceId,
                       const SaHpiEntityPathT& entityPath, cAmbSensorListEventSink* events);
  void OnResourceDeleted(cAmbLowInterface* lowInterface, SaHpiResourceIdT resourceId,
                         cAmbSensorListEventSink* events);
  void OnSensorAdded(cAmbLowInterface* lowInterface, SaHpiSessionIdT session, SaHpiResourceIdT resourceId,
                     SaHpiSensorNumT sensorNumber, const SaHpiRdrT& rdr, bool create,
                     cAmbSensorListEventSink* events);
  void OnSensorDeleted(cAmbLowInterface* lowInterface, SaHpiResourceIdT resourceId, SaHpiSensorNumT sensorNumber);
  void Dump();

  // ---- managing ----
  SaErrorT ambHpiSensorManage(cAmbLowInterface* lowInterface, SaHpiSessionIdT session, SaHpiResourceIdT resourceId,
                              SaHpiSensorNumT sensorNumber, const SaHpiRdrT& rdr, bool create, uint32_t* number,
                              cAmbSensorListEventSink* events);
  SaErrorT ambHpiSensorAttach(uint32_t number, cAmbLowInterface* lowInterface, SaHpiSessionIdT session,
                              SaHpiResourceIdT resourceId, SaHpiSensorNumT sensorNumber, const SaHpiRdrT& rdr,
                              cAmbSensorListEventSink* events);
  SaErrorT ambHpiSensorDetach(uint32_t number, cAmbSensorListEventSink* events);
  SaErrorT ambHpiSensorAttachStateGet(uint32_t number, uint32_t* attachState, std::string* interface,
                                      SaHpiResourceIdT* resourceId, SaHpiSensorNumT* sensorNumber,
                                      SaHpiEntityPathT* entityPath);
  std::shared_ptr<cAmbSensor> FindByLowSensor(cAmbLowInterface* lowInterface, SaHpiResourceIdT resourceId,
                                              SaHpiSensorNumT sensorNumber);
  int FindManagedSensorNumber(cAmbLowInterface* lowInterface, SaHpiResourceIdT resourceId,
                              SaHpiSensorNumT sensorNumber, uint32_t* number);
  uint32_t ambHpiInstrumentCountGet();

  // ---- RDRs of resource 0 ----
  SaErrorT saHpiRdrGet(SaHpiEntryIdT entryId, SaHpiEntryIdT* nextEntryId, SaHpiRdrT* rdr);
  SaErrorT saHpiRdrGetByInstrumentId(SaHpiRdrTypeT rdrType, SaHpiInstrumentIdT instrument, SaHpiRdrT* rdr);
  SaErrorT saHpiInstrumentUpdateCountGet(SaHpiRdrTypeT rdrType, SaHpiInstrumentIdT instrument, SaHpiUint32T* count);

  // ---- forwarded sensor calls (managed number in place of resource, sensor) ----
  SaErrorT saHpiSensorReadingGet(uint32_t number, SaHpiSensorReadingT* reading, SaHpiEventStateT* state);
  SaErrorT ambSensorReadingGet(uint32_t number, SaHpiSensorReadingT* reading, SaHpiEventStateT* state);
  SaErrorT saHpiSensorThresholdsGet(uint32_t number, SaHpiSensorThresholdsT* thresholds);
  SaErrorT saHpiSensorThresholdsSet(uint32_t number, const SaHpiSensorThresholdsT* thresholds);
  SaErrorT saHpiSensorTypeGet(uint32_t number, SaHpiSensorTypeT* type, SaHpiEventCategoryT* category);
  SaErrorT ambHpiSensorTypeSet(uint32_t number, SaHpiSensorTypeT type, SaHpiEventCategoryT category);
  SaErrorT ambHpiSensorResetEraseConfiguration(uint32_t number);
  SaErrorT saHpiSensorEnableGet(uint32_t number, SaHpiBoolT* enabled);
  SaErrorT saHpiSensorEnableSet(uint32_t number, SaHpiBoolT enabled);
  SaErrorT saHpiSensorEventEnableGet(uint32_t number, SaHpiBoolT* enabled);
  SaErrorT saHpiSensorEventEnableSet(uint32_t number, SaHpiBoolT enabled);
  SaErrorT saHpiSensorEventMasksGet(uint32_t number, SaHpiEventStateT* assertMask, SaHpiEventStateT* deassertMask);
  SaErrorT saHpiSensorEventMasksSet(uint32_t number, SaHpiSensorEventMaskActionT action, SaHpiEventStateT assertMask,
                                    SaHpiEventStateT deassertMask);
  SaErrorT ambHpiSensorPollIntervalGet(uint32_t number, SaHpiUint32T* intervalMs);
  SaErrorT ambHpiSensorPollIntervalSet(uint32_t number, SaHpiUint32T intervalMs);
  SaErrorT ambHpiSensorAssertionDelayCountGet(uint32_t number, SaHpiUint32T* count);
  SaErrorT ambHpiSensorAssertionDelayCountSet(uint32_t number, SaHpiUint32T count);
  SaErrorT ambHpiSensorAssertionDelayGet(uint32_t number, SaHpiUint32T* delaysMs);
  SaErrorT ambHpiSensorAssertionDelaySet(uint32_t number, SaHpiUint16T mask, const SaHpiUint32T* delaysMs);
  SaErrorT ambHpiSensorDeassertionDelayGet(uint32_t number, SaHpiUint32T* delaysMs);
  SaErrorT ambHpiSensorDeassertionDelaySet(uint32_t number, SaHpiUint16T mask, const SaHpiUint32T* delaysMs);
  // Packed arrays: one severity per set mask bit, ascending (as the low
  // interface takes them).
  SaErrorT ambHpiSensorStateSeverityGet(uint32_t number, SaHpiUint16T mask, SaHpiSeverityT* severities);
  SaErrorT ambHpiSensorStateSeveritySet(uint32_t number, SaHpiUint16T mask, const SaHpiSeverityT* severities);
  SaErrorT ambHpiExtendedSensorRdrGet(uint32_t number, SaHpiUint32T bufferSize, void* buffer,
                                      SaHpiUint32T* recordSize);

  // ---- texts and offset ----
  SaErrorT ambHpiSensorNameGet(uint32_t number, SaHpiTextBufferT* name);
  SaErrorT ambHpiSensorDescriptionGet(uint32_t number, SaHpiTextBufferT* description);
  SaErrorT ambHpiSensorUserTypeGet(uint32_t number, SaHpiTextBufferT* type, SaHpiTextBufferT* subtype);
  SaErrorT ambHpiSensorCoordinatesGet(uint32_t number, SaHpiTextBufferT* x, SaHpiTextBufferT* y, SaHpiTextBufferT* z,
                                      SaHpiBoolT* isNumericZ);
  SaErrorT ambHpiSensorNameSet(uint32_t number, const SaHpiTextBufferT* name, cAmbSensorListEventSink* events);
  SaErrorT ambHpiSensorDescriptionSet(uint32_t number, const SaHpiTextBufferT* description);
  SaErrorT ambHpiSensorUserTypeSet(uint32_t number, const SaHpiTextBufferT* type, SaHpiSensorTypeT typeId,
                                   const SaHpiTextBufferT* subtype);
  SaErrorT ambHpiSensorCoordinatesSet(uint32_t number, const SaHpiTextBufferT* x, const SaHpiTextBufferT* y,
                                      const SaHpiTextBufferT* z, bool numericZ);
  SaErrorT ambHpiSensorOffsetGet(uint32_t number, SaHpiFloat64T* offset);
  SaErrorT ambHpiSensorOffsetSet(uint32_t number, SaHpiFloat64T offset);

  // ---- system inventory ----
  SaErrorT saHpiIdrInfoGet(SaHpiIdrIdT idrId, SaHpiIdrInfoT* info);
  SaErrorT saHpiIdrAreaHeaderGet(SaHpiIdrIdT idrId, SaHpiIdrAreaTypeT areaType, SaHpiEntryIdT areaId,
                                 SaHpiEntryIdT* nextAreaId, SaHpiIdrAreaHeaderT* header);
  SaErrorT saHpiIdrAreaAdd(SaHpiIdrIdT idrId, SaHpiIdrAreaTypeT areaType, SaHpiEntryIdT* areaId);
  SaErrorT saHpiIdrAreaAddById(SaHpiIdrIdT idrId, SaHpiIdrAreaTypeT areaType, SaHpiEntryIdT areaId);
  SaErrorT saHpiIdrAreaDelete(SaHpiIdrIdT idrId, SaHpiEntryIdT areaId);
  SaErrorT saHpiIdrFieldGet(SaHpiIdrIdT idrId, SaHpiEntryIdT areaId, SaHpiIdrFieldTypeT fieldType,
                            SaHpiEntryIdT fieldId, SaHpiEntryIdT* nextFieldId, SaHpiIdrFieldT* field);
  SaErrorT saHpiIdrFieldAdd(SaHpiIdrIdT idrId, SaHpiIdrFieldT* field);
  SaErrorT saHpiIdrFieldAddById(SaHpiIdrIdT idrId, SaHpiIdrFieldT* field);
  SaErrorT saHpiIdrFieldSet(SaHpiIdrIdT idrId, SaHpiIdrFieldT* field);
  SaErrorT saHpiIdrFieldDelete(SaHpiIdrIdT idrId, SaHpiEntryIdT areaId, SaHpiEntryIdT fieldId);
  SaHpiRdrT InventoryRdr() const;
  bool HasInventory();

  // ---- fields served by the API services ----
  amb::cAmbRecursiveLock& Lock() { return m_lock; }
  condition_variable_with_handler& LogCondition() { return m_logCondition; }
  uint32_t HighestNumber();
  SaHpiRptEntryT ResourceEntry();
  uint32_t UpdateCount() const { return m_updateCount.load(); }
  const SaHpiTextBufferT& DefaultTag() const { return m_defaultTag; }
  uint32_t LogCapacity();
  void SetLogCapacity(uint32_t capacity);
  // A snapshot of the sensor sequence (registry order).
  std::vector<std::shared_ptr<cAmbSensor>> Sensors();
  std::shared_ptr<cAmbSensor> FindByNumber(uint32_t number);

  cAmbConfig& Config();

  // Rewritten RDR of an attached managed sensor.
  SaErrorT SensorRdr(cAmbSensor& sensor, SaHpiRdrT* rdr);

 private:
  std::shared_ptr<cAmbSensor> NewSensor(uint32_t number);
  std::shared_ptr<cAmbSensor> FindAttached(uint32_t number);
  void PostResourceUpdated(cAmbSensorListEventSink* events);
  void SensorToConfig(const cAmbSensor& sensor, cAmbManagedSensorConfig& record) const;
  std::shared_ptr<cAmbSensor> SensorFromConfig(const cAmbManagedSensorConfig& record);
  cAmbManagedSensorConfig Stored(const cAmbSensor& sensor) const;
  // Saves the list after a change of `sensor`'s texts: SA_OK, or -1004 with
  // the texts `before` put back.
  SaErrorT SaveTexts(cAmbSensor& sensor, const cAmbManagedSensorConfig& before);
  // An attach whose save failed: `sensor` as `before` stored it, detached
  // from the low sensor, and the sensors the attach made (past `count`) gone.
  void UndoAttach(cAmbSensor& sensor, const cAmbManagedSensorConfig& before, size_t count, uint32_t highest);
  int FindLowInterface(const std::string& name, cAmbLowInterface** lowInterface, SaHpiSessionIdT* session);
  template <class Fn>
  SaErrorT Forward(uint32_t number, Fn&& fn);

  amb::cAmbRecursiveLock m_lock;
  condition_variable_with_handler m_logCondition;
  uint32_t m_highestNumber = 0;
  SaHpiRptEntryT m_resourceEntry{};
  std::atomic<uint32_t> m_updateCount{0};
  SaHpiTextBufferT m_defaultTag{};
  std::vector<std::shared_ptr<cAmbSensor>> m_sensors;
  uint32_t m_logCapacity = 0;
  std::shared_ptr<cHpiIdrFruInfo> m_inventory;
  cHpiIdrFileProvider m_fileProvider;
  cAmbConfig* m_config;
  std::atomic<cAmbSensorListHost*> m_host{nullptr};
};
