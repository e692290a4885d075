// cAmbLocalSubsystem: the common base of the controller's device subsystems
// ("Modbus", "1Wire", "GPIO", "InletOutlet"). It keeps the device table
// (a device's position is its local resource id; removed devices leave
// holes, so ids never move), restores stored sensor settings, keeps one
// event queue per subscribed session, runs the polling thread and answers
// the low-interface operations.
//
// Locking: one recursive lock guards the device table, every signal, the
// queues and the flags. The polling thread holds it for a whole pass of at
// most 50 sensor reads and releases it while it waits. Lock order: a caller's
// own lock (managed-sensor registry) first, then this lock; under it, one at
// a time, an inventory's lock, the configuration store's lock or the
// wake-up's internal mutex.
#pragma once

#include <atomic>
#include <cstdint>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "common/SaHpi.h"
#include "common/eal_condvar.h"
#include "controller/core/device/local_device.h"
#include "controller/core/device/local_signal.h"
#include "controller/core/device/low_interface.h"

namespace amb {

// A recursive mutex that records its owner thread and depth, so that log
// lines can show who holds it without reading the mutex's own storage.
class cAmbRecursiveLock {
 public:
  // Lower-case lock, try_lock and unlock are the names the standard lock holders call, so
  // std::lock_guard and std::unique_lock work on this class directly. The owning thread may lock
  // again without blocking; another thread gets in when the owner has unlocked as often as it
  // locked.
  void lock();
  bool try_lock();
  void unlock();
  // Kernel thread id of the owner, 0 when free.
  int Owner() const { return m_owner.load(std::memory_order_relaxed); }
  // Exact only for the thread that holds the lock; for any other thread it is a snapshot that may
  // already be old. saHpiControlGet asks for it just after locking, where 1 means that no outer
  // caller on this thread holds the lock too.
  int Depth() const { return m_depth.load(std::memory_order_relaxed); }

 private:
  // Recursive because low-interface operations may run while their caller already holds the lock
  // through Lock(). With a plain mutex such a nested call would block on itself.
  std::recursive_mutex m_mutex;
  // Owner and depth are atomics so that a thread that does not hold the mutex can read them for a
  // log line without a data race. They are read as two separate values, so a pair taken from
  // outside need not belong together.
  std::atomic<int> m_owner{0};
  std::atomic<int> m_depth{0};
};

}  // namespace amb

// An operation that changes a stored sensor setting keeps one order: simple argument checks, the
// lock, the lookup of device and signal, the save to the configuration, the change of the signal,
// and last the counters, events or wake-up. A new setter should keep it, since a failed save must
// return before the signal is touched.
class cAmbLocalSubsystem : public cAmbLowInterface {
 public:
  // Largest device-table index accepted from a stored or uploaded
  // configuration (exclusive).
  static constexpr uint32_t kMaxDeviceIndex = 4096;
  // Lies far above kMaxDeviceIndex, so it can never be mistaken for a real table position.
  static constexpr uint32_t kAnyIndex = 0xFFFFFFFFu;

  explicit cAmbLocalSubsystem(const char* name);
  ~cAmbLocalSubsystem() override;
  // The object owns a thread, a mutex and the session queues, none of which could be shared by a
  // copy in a meaningful way.
  cAmbLocalSubsystem(const cAmbLocalSubsystem&) = delete;
  cAmbLocalSubsystem& operator=(const cAmbLocalSubsystem&) = delete;

  // ---- process-wide registry by interface name ----
  static cAmbLocalSubsystem* FindByName(const std::string& name);
  // The owner of the low interfaces (the API services object); null: none.
  static void SetLowInterfaceOwner(cAmbLowInterfaceOwner* owner);
  static cAmbLowInterfaceOwner* LowInterfaceOwner();

  // ---- device table ----
  // index kAnyIndex (-1): the first hole, else appended. Refuses an occupied
  // position and an index of kMaxDeviceIndex or more.
  bool AddDevice(const std::shared_ptr<cAmbLocalDevice>& device, uint32_t index);
  bool AppendDevice(const std::shared_ptr<cAmbLocalDevice>& device);
  bool RemoveDevice(uint32_t resourceId);
  void RestoreDeviceSensorsFromConfig(const std::shared_ptr<cAmbLocalDevice>& device);
  // The caller holds the lock.
  std::shared_ptr<cAmbLocalSignal> FindSensorSignal(uint32_t resourceId, uint32_t number);
  // Sensors and controls are searched separately, so a number alone does not name an instrument:
  // type and number together do. Null means that there is no such control, which LookupControl
  // turns into SA_ERR_HPI_NOT_PRESENT.
  std::shared_ptr<cAmbLocalSignal> FindControlSignal(uint32_t resourceId, uint32_t number);
  // Null when no device has this id. The returned pointer shares ownership, so a caller that
  // releases the lock for a while can go on using the device even if it leaves the table
  // meanwhile.
  std::shared_ptr<cAmbLocalDevice> FindDevice(uint32_t resourceId);

  // ---- polling and events ----
  void StartPolling();
  void Terminate();
  // One pass; returns the earliest next poll time (monotonic ns) or 0.
  int64_t PollSensors(int64_t hint);
  void HandleSensorReading(const std::shared_ptr<cAmbLocalDevice>& device,
                           const std::shared_ptr<cAmbLocalSignal>& signal, const SaHpiSensorReadingT* reading,
                           SaHpiEventStateT* eventState);
  bool PostEvent(const SaHpiEventT& event, const std::shared_ptr<cAmbLocalDevice>& device,
                 const std::shared_ptr<cAmbLocalSignal>& signal);
  bool PostResourceAddedEvent(const std::shared_ptr<cAmbLocalDevice>& device);
  bool PostResourceRemovedEvent(uint32_t resourceId, SaHpiSeverityT severity);
  bool PostSensorEnableChangeEvent(const std::shared_ptr<cAmbLocalSignal>& signal);
  // The delay filter; returns the bits to report now.
  SaHpiEventStateT ApplyStateDelays(cAmbLocalSignal& signal, SaHpiEventStateT newState);
  // Wakes the polling thread and every saHpiEventGet waiter.
  void NotifyWakeUp();

  // Holding this around several calls makes them one step for other threads. It has a price for
  // saHpiControlGet: with an outer hold the bus read cannot release the lock, so the whole
  // subsystem waits for the bus.
  amb::cAmbRecursiveLock& Lock() { return m_lock; }
  // Reads an atomic flag, so no lock is needed. The answer can change right after the call;
  // operations that must not start during shutdown test the flag again under the lock.
  bool IsTerminating() const { return m_terminating.load(); }
  bool IsPollingRunning() const { return m_pollingRunning.load(); }

  // ---- cAmbLowInterface ----
  const char* GetName() override;
  void DumpNextPollTimes() override;
  SaErrorT Discover() override;
  // Walks the table: start with EntryId 0 and pass each NextEntryId back until it is 0xFFFFFFFF.
  // That end value is itself refused as an EntryId. The lock is released between calls, so devices
  // may come and go during a walk.
  SaErrorT saHpiRptEntryGet(SaHpiSessionIdT sid, SaHpiEntryIdT EntryId, SaHpiEntryIdT* NextEntryId,
                            SaHpiRptEntryT* RptEntry) override;
  SaErrorT saHpiRptEntryGetByResourceId(SaHpiSessionIdT sid, SaHpiResourceIdT ResourceId,
                                        SaHpiRptEntryT* RptEntry) override;
  SaErrorT GetRootEntityPath(SaHpiSessionIdT sid, SaHpiEntityPathT* Path) override;
  // InstanceId goes in and out: start with 0 and pass the returned value back unchanged for the
  // next match. InstrumentId may be null only when InstrumentType is SAHPI_NO_RECORD, which
  // searches for devices instead of instruments.
  SaErrorT saHpiGetIdByEntityPath(SaHpiSessionIdT sid, const SaHpiEntityPathT& EntityPath,
                                  SaHpiRdrTypeT InstrumentType, SaHpiUint32T* InstanceId,
                                  SaHpiResourceIdT* ResourceId, SaHpiInstrumentIdT* InstrumentId,
                                  SaHpiUint32T* RptUpdateCount) override;
  SaErrorT saHpiSubscribe(SaHpiSessionIdT sid) override;
  SaErrorT saHpiUnsubscribe(SaHpiSessionIdT sid) override;
  SaErrorT saHpiEventGet(SaHpiSessionIdT sid, SaHpiTimeoutT Timeout, SaHpiEventT* Event, SaHpiRdrT* Rdr,
                         SaHpiRptEntryT* RptEntry, SaHpiEvtQueueStatusT* EventQueueStatus) override;
  // Walks the records of one device in the same way as the resource walk. The device's inventory,
  // if it has one, comes after its last signal.
  SaErrorT saHpiRdrGet(SaHpiSessionIdT sid, SaHpiResourceIdT ResourceId, SaHpiEntryIdT EntryId,
                       SaHpiEntryIdT* NextEntryId, SaHpiRdrT* Rdr) override;
  SaErrorT saHpiRdrGetByInstrumentId(SaHpiSessionIdT sid, SaHpiResourceIdT ResourceId, SaHpiRdrTypeT RdrType,
                                     SaHpiInstrumentIdT InstrumentId, SaHpiRdrT* Rdr) override;
  // UpdateCount may be null; the call then merely tells whether the resource exists.
  SaErrorT saHpiRdrUpdateCountGet(SaHpiSessionIdT sid, SaHpiResourceIdT ResourceId,
                                  SaHpiUint32T* UpdateCount) override;
  // Either pointer may be null. With both null the call checks that the sensor exists and reads
  // nothing, even when the sensor is disabled.
  SaErrorT saHpiSensorReadingGet(SaHpiSessionIdT sid, SaHpiResourceIdT ResourceId, SaHpiSensorNumT SensorNum,
                                 SaHpiSensorReadingT* Reading, SaHpiEventStateT* EventState) override;
  SaErrorT saHpiSensorThresholdsGet(SaHpiSessionIdT sid, SaHpiResourceIdT ResourceId, SaHpiSensorNumT SensorNum,
                                    SaHpiSensorThresholdsT* Thresholds) override;
  SaErrorT saHpiSensorThresholdsSet(SaHpiSessionIdT sid, SaHpiResourceIdT ResourceId, SaHpiSensorNumT SensorNum,
                                    const SaHpiSensorThresholdsT* Thresholds) override;
  SaErrorT saHpiSensorTypeGet(SaHpiSessionIdT sid, SaHpiResourceIdT ResourceId, SaHpiSensorNumT SensorNum,
                              SaHpiSensorTypeT* Type, SaHpiEventCategoryT* Category) override;
  SaErrorT ambHpiSensorTypeSet(SaHpiSessionIdT sid, SaHpiResourceIdT ResourceId, SaHpiSensorNumT SensorNum,
                               SaHpiSensorTypeT Type, SaHpiEventCategoryT Category) override;
  SaErrorT saHpiSensorEnableGet(SaHpiSessionIdT sid, SaHpiResourceIdT ResourceId, SaHpiSensorNumT SensorNum,
                                SaHpiBoolT* Enabled) override;
  SaErrorT saHpiSensorEnableSet(SaHpiSessionIdT sid, SaHpiResourceIdT ResourceId, SaHpiSensorNumT SensorNum,
                                SaHpiBoolT Enabled) override;
  SaErrorT saHpiSensorEventEnableGet(SaHpiSessionIdT sid, SaHpiResourceIdT ResourceId, SaHpiSensorNumT SensorNum,
                                     SaHpiBoolT* Enabled) override;
  SaErrorT saHpiSensorEventEnableSet(SaHpiSessionIdT sid, SaHpiResourceIdT ResourceId, SaHpiSensorNumT SensorNum,
                                     SaHpiBoolT Enabled) override;
  SaErrorT saHpiSensorEventMasksGet(SaHpiSessionIdT sid, SaHpiResourceIdT ResourceId, SaHpiSensorNumT SensorNum,
                                    SaHpiEventStateT* AssertEventMask, SaHpiEventStateT* DeassertEventMask) override;
  SaErrorT saHpiSensorEventMasksSet(SaHpiSessionIdT sid, SaHpiResourceIdT ResourceId, SaHpiSensorNumT SensorNum,
                                    SaHpiSensorEventMaskActionT Action, SaHpiEventStateT AssertEventMask,
                                    SaHpiEventStateT DeassertEventMask) override;
  SaErrorT saHpiControlTypeGet(SaHpiSessionIdT sid, SaHpiResourceIdT ResourceId, SaHpiCtrlNumT CtrlNum,
                               SaHpiCtrlTypeT* Type) override;
  // State goes in and out: what it holds on entry is handed to the signal as the starting state,
  // so it must be initialised. Mode and State are written after a read even when the returned code
  // is an error.
  SaErrorT saHpiControlGet(SaHpiSessionIdT sid, SaHpiResourceIdT ResourceId, SaHpiCtrlNumT CtrlNum,
                           SaHpiCtrlModeT* Mode, SaHpiCtrlStateT* State) override;
  SaErrorT saHpiControlSet(SaHpiSessionIdT sid, SaHpiResourceIdT ResourceId, SaHpiCtrlNumT CtrlNum,
                           SaHpiCtrlModeT Mode, const SaHpiCtrlStateT* State) override;
  // A call with Names null fetches just the number of states. Names2 is needed when the joined
  // names do not fit the first buffer.
  SaErrorT ambHpiControlDiscreteStatesGet(SaHpiSessionIdT sid, SaHpiResourceIdT ResourceId, SaHpiCtrlNumT CtrlNum,
                                          SaHpiUint32T* Count, SaHpiTextBufferT* Names,
                                          SaHpiTextBufferT* Names2) override;
  // A device has at most one inventory here and its id is 0. For this call and the other inventory
  // operations a device without one gives SA_ERR_HPI_CAPABILITY, while any other IdrId gives
  // SA_ERR_HPI_NOT_PRESENT.
  SaErrorT saHpiIdrInfoGet(SaHpiSessionIdT sid, SaHpiResourceIdT ResourceId, SaHpiIdrIdT IdrId,
                           SaHpiIdrInfoT* Info) override;
  SaErrorT saHpiIdrAreaHeaderGet(SaHpiSessionIdT sid, SaHpiResourceIdT ResourceId, SaHpiIdrIdT IdrId,
                                 SaHpiIdrAreaTypeT AreaType, SaHpiEntryIdT AreaId, SaHpiEntryIdT* NextAreaId,
                                 SaHpiIdrAreaHeaderT* Header) override;
  SaErrorT saHpiIdrAreaAdd(SaHpiSessionIdT sid, SaHpiResourceIdT ResourceId, SaHpiIdrIdT IdrId,
                           SaHpiIdrAreaTypeT AreaType, SaHpiEntryIdT* AreaId) override;
  SaErrorT saHpiIdrAreaAddById(SaHpiSessionIdT sid, SaHpiResourceIdT ResourceId, SaHpiIdrIdT IdrId,
                               SaHpiIdrAreaTypeT AreaType, SaHpiEntryIdT AreaId) override;
  SaErrorT saHpiIdrAreaDelete(SaHpiSessionIdT sid, SaHpiResourceIdT ResourceId, SaHpiIdrIdT IdrId,
                              SaHpiEntryIdT AreaId) override;
  SaErrorT saHpiIdrFieldGet(SaHpiSessionIdT sid, SaHpiResourceIdT ResourceId, SaHpiIdrIdT IdrId,
                            SaHpiEntryIdT AreaId, SaHpiIdrFieldTypeT FieldType, SaHpiEntryIdT FieldId,
                            SaHpiEntryIdT* NextFieldId, SaHpiIdrFieldT* Field) override;
  SaErrorT saHpiIdrFieldAdd(SaHpiSessionIdT sid, SaHpiResourceIdT ResourceId, SaHpiIdrIdT IdrId,
                            SaHpiIdrFieldT* Field) override;
  SaErrorT saHpiIdrFieldAddById(SaHpiSessionIdT sid, SaHpiResourceIdT ResourceId, SaHpiIdrIdT IdrId,
                                SaHpiIdrFieldT* Field) override;
  SaErrorT saHpiIdrFieldSet(SaHpiSessionIdT sid, SaHpiResourceIdT ResourceId, SaHpiIdrIdT IdrId,
                            SaHpiIdrFieldT* Field) override;
  SaErrorT saHpiIdrFieldDelete(SaHpiSessionIdT sid, SaHpiResourceIdT ResourceId, SaHpiIdrIdT IdrId,
                               SaHpiEntryIdT AreaId, SaHpiEntryIdT FieldId) override;
  // This and the other event log operations need the resource to carry the event log capability.
  // Without it they return SA_ERR_HPI_CAPABILITY and do not reach the device.
  SaErrorT saHpiEventLogInfoGet(SaHpiSessionIdT sid, SaHpiResourceIdT ResourceId, SaHpiEventLogInfoT* Info) override;
  SaErrorT saHpiEventLogCapabilitiesGet(SaHpiSessionIdT sid, SaHpiResourceIdT ResourceId,
                                        SaHpiEventLogCapabilitiesT* Capabilities) override;
  SaErrorT saHpiEventLogEntryGet(SaHpiSessionIdT sid, SaHpiResourceIdT ResourceId, SaHpiEventLogEntryIdT EntryId,
                                 SaHpiEventLogEntryIdT* PrevEntryId, SaHpiEventLogEntryIdT* NextEntryId,
                                 SaHpiEventLogEntryT* EventLogEntry, SaHpiRdrT* Rdr,
                                 SaHpiRptEntryT* RptEntry) override;
  SaErrorT saHpiEventLogEntryAdd(SaHpiSessionIdT sid, SaHpiResourceIdT ResourceId,
                                 const SaHpiEventT* EvtEntry) override;
  SaErrorT saHpiEventLogClear(SaHpiSessionIdT sid, SaHpiResourceIdT ResourceId) override;
  SaErrorT saHpiEventLogTimeGet(SaHpiSessionIdT sid, SaHpiResourceIdT ResourceId, SaHpiTimeT* Time) override;
  SaErrorT saHpiEventLogTimeSet(SaHpiSessionIdT sid, SaHpiResourceIdT ResourceId, SaHpiTimeT Time) override;
  SaErrorT saHpiEventLogStateGet(SaHpiSessionIdT sid, SaHpiResourceIdT ResourceId, SaHpiBoolT* EnableState) override;
  SaErrorT saHpiEventLogStateSet(SaHpiSessionIdT sid, SaHpiResourceIdT ResourceId, SaHpiBoolT EnableState) override;
  SaErrorT saHpiEventLogOverflowReset(SaHpiSessionIdT sid, SaHpiResourceIdT ResourceId) override;
  SaErrorT saHpiResourcePowerStateGet(SaHpiSessionIdT sid, SaHpiResourceIdT ResourceId,
                                      SaHpiPowerStateT* State) override;
  SaErrorT saHpiResourcePowerStateSet(SaHpiSessionIdT sid, SaHpiResourceIdT ResourceId,
                                      SaHpiPowerStateT State) override;
  // The poll interval and the delay operations below return SA_ERR_HPI_INVALID_CMD unless the
  // polling thread is running.
  SaErrorT ambHpiSensorPollIntervalGet(SaHpiSessionIdT sid, SaHpiResourceIdT ResourceId, SaHpiSensorNumT SensorNum,
                                       SaHpiUint32T* IntervalMs) override;
  SaErrorT ambHpiSensorPollIntervalSet(SaHpiSessionIdT sid, SaHpiResourceIdT ResourceId, SaHpiSensorNumT SensorNum,
                                       SaHpiUint32T IntervalMs) override;
  // A delay count and explicit assertion delays are two ways to set the same values. A count gives
  // every state the same delay of count times poll interval; setting explicit delays puts the
  // count back to 0.
  SaErrorT ambHpiSensorAssertionDelayCountGet(SaHpiSessionIdT sid, SaHpiResourceIdT ResourceId,
                                              SaHpiSensorNumT SensorNum, SaHpiUint32T* Count) override;
  SaErrorT ambHpiSensorAssertionDelayCountSet(SaHpiSessionIdT sid, SaHpiResourceIdT ResourceId,
                                              SaHpiSensorNumT SensorNum, SaHpiUint32T Count) override;
  // DelaysMs must have room for cAmbLocalSignal::kStates values, one for each state, indexed by
  // the state's bit number.
  SaErrorT ambHpiSensorAssertionDelayGet(SaHpiSessionIdT sid, SaHpiResourceIdT ResourceId, SaHpiSensorNumT SensorNum,
                                         SaHpiUint32T* DelaysMs) override;
  SaErrorT ambHpiSensorAssertionDelaySet(SaHpiSessionIdT sid, SaHpiResourceIdT ResourceId, SaHpiSensorNumT SensorNum,
                                         SaHpiUint16T Mask, const SaHpiUint32T* DelaysMs) override;
  SaErrorT ambHpiSensorDeassertionDelayGet(SaHpiSessionIdT sid, SaHpiResourceIdT ResourceId,
                                           SaHpiSensorNumT SensorNum, SaHpiUint32T* DelaysMs) override;
  SaErrorT ambHpiSensorDeassertionDelaySet(SaHpiSessionIdT sid, SaHpiResourceIdT ResourceId,
                                           SaHpiSensorNumT SensorNum, SaHpiUint16T Mask,
                                           const SaHpiUint32T* DelaysMs) override;
  SaErrorT RegisterSensorCallback(SaHpiSessionIdT sid, SaHpiResourceIdT ResourceId, SaHpiSensorNumT SensorNum,
                                  cAmbSensorCallbackInterface* Callback) override;
  SaErrorT UnregisterSensorCallback(SaHpiSessionIdT sid, SaHpiResourceIdT ResourceId, SaHpiSensorNumT SensorNum,
                                    cAmbSensorCallbackInterface* Callback) override;
  // Severities is packed: it holds one entry for each selected state, in rising bit order, unlike
  // the delay arrays, which are indexed by state.
  SaErrorT ambHpiSensorStateSeverityGet(SaHpiSessionIdT sid, SaHpiResourceIdT ResourceId, SaHpiSensorNumT SensorNum,
                                        SaHpiUint16T Mask, SaHpiSeverityT* Severities) override;
  SaErrorT ambHpiSensorStateSeveritySet(SaHpiSessionIdT sid, SaHpiResourceIdT ResourceId, SaHpiSensorNumT SensorNum,
                                        SaHpiUint16T Mask, const SaHpiSeverityT* Severities) override;
  SaErrorT ambHpiInstrumentNameSet(SaHpiSessionIdT sid, SaHpiResourceIdT ResourceId, SaHpiRdrTypeT InstrumentType,
                                   SaHpiInstrumentIdT InstrumentId, const SaHpiTextBufferT* Name) override;
  SaErrorT ambHpiInstrumentNameSetDefault(SaHpiSessionIdT sid, SaHpiResourceIdT ResourceId,
                                          SaHpiRdrTypeT InstrumentType, SaHpiInstrumentIdT InstrumentId,
                                          SaHpiTextBufferT* Name) override;
  SaErrorT ambHpiInstrumentDescriptionSet(SaHpiSessionIdT sid, SaHpiResourceIdT ResourceId,
                                          SaHpiRdrTypeT InstrumentType, SaHpiInstrumentIdT InstrumentId,
                                          const SaHpiTextBufferT* Description) override;
  SaErrorT ambHpiInstrumentDescriptionGet(SaHpiSessionIdT sid, SaHpiResourceIdT ResourceId,
                                          SaHpiRdrTypeT InstrumentType, SaHpiInstrumentIdT InstrumentId,
                                          SaHpiTextBufferT* Description) override;
  SaErrorT saHpiInstrumentUpdateCountGet(SaHpiSessionIdT sid, SaHpiResourceIdT ResourceId, SaHpiRdrTypeT RdrType,
                                         SaHpiInstrumentIdT InstrumentId, SaHpiUint32T* UpdateCount) override;
  // BufferSize 0 stands for a buffer large enough for the whole record. RecordSize, which may be
  // null, receives the full size even when fewer bytes were copied.
  SaErrorT ambHpiExtendedSensorRdrGet(SaHpiSessionIdT sid, SaHpiResourceIdT ResourceId, SaHpiSensorNumT SensorNum,
                                      SaHpiUint32T BufferSize, void* Buffer, SaHpiUint32T* RecordSize) override;
  SaErrorT ambHpiSensorResetEraseConfiguration(SaHpiSessionIdT sid, SaHpiResourceIdT ResourceId,
                                               SaHpiSensorNumT SensorNum) override;
  SaErrorT DiscoverAt(SaHpiSessionIdT sid, const SaHpiTextBufferT* Interface,
                      const SaHpiTextBufferT* Address) override;
  SaErrorT ambHpiResourceRemove(SaHpiSessionIdT sid, SaHpiResourceIdT ResourceId) override;
  SaErrorT SetSerialAttributes(SaHpiSessionIdT sid, SaHpiUint32T Interface,
                               const SaHpiTextBufferT* Attributes) override;
  SaErrorT GetSerialAttributes(SaHpiSessionIdT sid, SaHpiUint32T Interface, SaHpiTextBufferT* Attributes) override;
  SaErrorT ambHpiPersistentResourcesGet(SaHpiSessionIdT sid, SaHpiUint32T EntryId, SaHpiUint32T* NextEntryId,
                                        SaHpiUint32T* ResourceId, SaHpiTextBufferT* Description) override;
  SaErrorT ambHpiPersistentResourceDelete(SaHpiSessionIdT sid, SaHpiUint32T ResourceId) override;
  SaErrorT ambHpiPersistentResourceDriverNameGet(SaHpiSessionIdT sid, SaHpiUint32T ResourceId,
                                                 SaHpiTextBufferT* DriverName, SaHpiUint8T* Flag) override;
  SaErrorT ambHpiSupportedDriverListGet(SaHpiSessionIdT sid, const SaHpiTextBufferT* Filter, SaHpiUint32T EntryId,
                                        SaHpiUint32T* NextEntryId, SaHpiTextBufferT* DriverName) override;
  SaErrorT ambHpiSensorOffsetGet(SaHpiSessionIdT sid, SaHpiResourceIdT ResourceId, SaHpiSensorNumT SensorNum,
                                 SaHpiFloat64T* Offset) override;
  SaErrorT ambHpiSensorOffsetSet(SaHpiSessionIdT sid, SaHpiResourceIdT ResourceId, SaHpiSensorNumT SensorNum,
                                 SaHpiFloat64T Offset) override;

 protected:
  // One queued event of one session. The shared pointers keep the device and signal alive until
  // the entry is dropped, so an event can still refer to them after the device has left the table.
  struct QueueEntry {
    SaHpiEventT Event;
    std::shared_ptr<cAmbLocalDevice> Device;
    std::shared_ptr<cAmbLocalSignal> Signal;
  };

  void Register();
  // Static so that it can serve as a thread entry point. It works through a plain pointer, so the
  // object must outlive the thread.
  static void SensorPollingThread(cAmbLocalSubsystem* self);
  // Posts one sensor event for state bit `bit` of `signal`.
  void PostSensorEvent(const std::shared_ptr<cAmbLocalDevice>& device, const std::shared_ptr<cAmbLocalSignal>& signal,
                       SaHpiEventStateT bit, SaHpiSeverityT severity, SaHpiEventStateT previous,
                       SaHpiEventStateT current, const SaHpiSensorReadingT* reading,
                       const SaHpiSensorReadingT* threshold);
  // The configuration key of a signal of this subsystem.
  std::string KeyInterface() const { return m_name; }
  // Called with the lock held, since the counters are plain integers that other operations read
  // under it.
  void RaiseCounters(cAmbLocalSignal& signal);
  // Lookup helpers of the low-interface operations (lock held).
  SaErrorT LookupSensor(SaHpiResourceIdT rid, SaHpiSensorNumT num, std::shared_ptr<cAmbLocalDevice>& device,
                        std::shared_ptr<cAmbLocalSignal>& signal);
  SaErrorT LookupControl(SaHpiResourceIdT rid, SaHpiCtrlNumT num, std::shared_ptr<cAmbLocalDevice>& device,
                         std::shared_ptr<cAmbLocalSignal>& signal);
  // Treats every type other than SAHPI_SENSOR_RDR as a control, so callers must rule out the
  // remaining types first.
  SaErrorT LookupInstrument(SaHpiResourceIdT rid, SaHpiRdrTypeT type, SaHpiInstrumentIdT id,
                            std::shared_ptr<cAmbLocalSignal>& signal);
  SaErrorT LookupInventory(SaHpiResourceIdT rid, SaHpiIdrIdT idrId, std::shared_ptr<cHpiIdr>& idr);
  SaErrorT LookupEventLogDevice(SaHpiResourceIdT rid, std::shared_ptr<cAmbLocalDevice>& device);
  // The inventory has no record among the signals; this builds one on request.
  SaHpiRdrT InventoryRdr(const cAmbLocalDevice& device) const;

 public:
  // ---- members (declaration order of the base) ----
  const int32_t ReadLimit = 50;

 protected:
  amb::cAmbRecursiveLock m_lock;
  // A hole is a null pointer, so every walk over the table must test the entry before using it.
  std::vector<std::shared_ptr<cAmbLocalDevice>> m_devices;
  // Sessions have separate queues, so one session fetching an event does not take it from another.
  std::map<SaHpiSessionIdT, std::list<QueueEntry>> m_subscribers;
  // Also the first part of each configuration key. A subsystem under another name would no longer
  // find the settings stored for its sensors and controls.
  std::string m_name;
  condition_variable_with_handler m_wakeUp;
  // Must be joined before this object goes away: destroying a std::thread that is still joinable
  // ends the process.
  std::thread m_pollingThread;
  std::atomic<bool> m_pollingRunning{false};
  // Once set, sensor, control and power operations that test it return SA_ERR_HPI_INVALID_STATE.
  // It is tested with the lock held, and once more where saHpiControlGet has given the lock up in
  // between.
  std::atomic<bool> m_terminating{false};
  std::atomic<bool> m_pollingStarted{false};
  // Decides whether changes to thresholds, type, enable flags, event masks, polling, delays and
  // offset are written to the configuration. When false those changes live in memory alone. Names,
  // descriptions and state severities are written without asking it.
  bool m_storeSettings = false;
  bool m_devicesChanged = false;
  bool m_tableChanged = false;
  SaHpiEntityPathT m_rootEntityPath{};
};
