// The "low interface": the HPI operations through which the API services
// object reaches one device subsystem (Modbus, 1-Wire, GPIO, inlet/outlet).
// Every id that crosses it is local to the subsystem: resource ids are
// positions in the subsystem's device table, sensor and control numbers are
// per device. The API services object maps them to global ids.
//
// Every operation after Discover takes the caller's session id first; only
// saHpiSubscribe, saHpiUnsubscribe and saHpiEventGet use it (as the key of an
// event queue).
#pragma once

#include "common/AmbHpi.h"
#include "common/SaHpi.h"

// Receives every reading of one sensor on the polling thread, with the
// subsystem's lock held. Not owned by the subsystem: whoever registers a
// callback unregisters it before destroying it.
class cAmbSensorCallbackInterface {
 public:
  // Failed reads are delivered too. The reading then arrives cleared, with IsSupported false, so
  // an implementation checks that flag before it uses Value. Slow work here holds up the polling
  // thread and whoever waits for the subsystem's lock.
  virtual void OnReading(const SaHpiSensorReadingT& reading, SaHpiEventStateT state) = 0;

 protected:
  // Protected and not virtual, so nobody can delete a callback through this interface. That
  // matches the ownership rule: the code that registered the object is the one that destroys it.
  ~cAmbSensorCallbackInterface() = default;
};

// Declared ahead of its definition because the owner interface below takes a pointer to it.
class cAmbLowInterface;

// The object that owns the registered low interfaces (the API services
// object implements it). The polling threads call it for every read of a
// polled sensor whose device is not absent, with the subsystem's lock held:
// it maps the local resource id to the global one and hands the reading to
// the cloud sensor table when there is one. It must not call back into a
// subsystem while holding a lock that the subsystem's callers take first.
class cAmbLowInterfaceOwner {
 public:
  // The lowInterface argument is needed to identify the device: local ids start again in each
  // subsystem, so resource 0 of one and resource 0 of another differ only by this pointer. Failed
  // reads are reported as well, so readResult has to be checked before the reading is used.
  virtual void OnSensorPolled(cAmbLowInterface* lowInterface, SaHpiResourceIdT localResourceId,
                              SaHpiSensorNumT sensorNum, const SaHpiSensorReadingT& reading,
                              SaHpiEventStateT eventState, SaErrorT readResult) = 0;

 protected:
  // Protected for the same reason as in the sensor callback: a subsystem may call its owner but
  // cannot delete it through this type.
  ~cAmbLowInterfaceOwner() = default;
};

// A purely abstract contract: every operation has to be overridden, so a subsystem also needs an
// answer for the ones it has no use for. Operations that can fail report it through SaErrorT and
// hand their data back through pointer parameters, which makes the result code the first thing a
// caller looks at.
class cAmbLowInterface {
 public:
  // Public and virtual, unlike the destructors of the two callback interfaces, so a subsystem may
  // be deleted through a pointer to this class.
  virtual ~cAmbLowInterface() = default;

  // For a local subsystem this is the same name under which its registry finds it. The caller gets
  // a borrowed string and does not free it.
  virtual const char* GetName() = 0;
  virtual void DumpNextPollTimes() = 0;
  virtual SaErrorT Discover() = 0;

  // ---- resources and RDRs ----
  virtual SaErrorT saHpiRptEntryGet(SaHpiSessionIdT sid, SaHpiEntryIdT EntryId, SaHpiEntryIdT* NextEntryId,
                                    SaHpiRptEntryT* RptEntry) = 0;
  // Direct lookup by table position, where saHpiRptEntryGet walks the table. Positions can be
  // empty after a removal, so a valid id may be followed by an unused one.
  virtual SaErrorT saHpiRptEntryGetByResourceId(SaHpiSessionIdT sid, SaHpiResourceIdT ResourceId,
                                                SaHpiRptEntryT* RptEntry) = 0;
  // Takes no resource id because the path belongs to the subsystem as a whole.
  virtual SaErrorT GetRootEntityPath(SaHpiSessionIdT sid, SaHpiEntityPathT* Path) = 0;
  // InstanceId goes in and out: a search starts with SAHPI_FIRST_ENTRY and passes the returned
  // value back in to get the next match, until it comes back as SAHPI_LAST_ENTRY.
  virtual SaErrorT saHpiGetIdByEntityPath(SaHpiSessionIdT sid, const SaHpiEntityPathT& EntityPath,
                                          SaHpiRdrTypeT InstrumentType, SaHpiUint32T* InstanceId,
                                          SaHpiResourceIdT* ResourceId, SaHpiInstrumentIdT* InstrumentId,
                                          SaHpiUint32T* RptUpdateCount) = 0;

  // ---- events ----
  virtual SaErrorT saHpiSubscribe(SaHpiSessionIdT sid) = 0;
  // Takes the session's event queue away. A thread still blocked in saHpiEventGet for that session
  // wakes up with SA_ERR_HPI_INVALID_REQUEST, which is also the answer for a session that never
  // subscribed.
  virtual SaErrorT saHpiUnsubscribe(SaHpiSessionIdT sid) = 0;
  // Timeout is in nanoseconds, so 20000000 waits 20 ms. SAHPI_TIMEOUT_IMMEDIATE does not wait,
  // SAHPI_TIMEOUT_BLOCK waits until an event, an unsubscribe or termination, and other negative
  // values are refused. Rdr, RptEntry and EventQueueStatus may be null. For a removed resource
  // RptEntry is left as the caller passed it, so it must not be read as fresh data.
  virtual SaErrorT saHpiEventGet(SaHpiSessionIdT sid, SaHpiTimeoutT Timeout, SaHpiEventT* Event, SaHpiRdrT* Rdr,
                                 SaHpiRptEntryT* RptEntry, SaHpiEvtQueueStatusT* EventQueueStatus) = 0;

  // Walks the records of one resource: start with SAHPI_FIRST_ENTRY and pass NextEntryId back in
  // until it is SAHPI_LAST_ENTRY. Record ids can have gaps, so adding one to the last id is no
  // substitute for NextEntryId.
  virtual SaErrorT saHpiRdrGet(SaHpiSessionIdT sid, SaHpiResourceIdT ResourceId, SaHpiEntryIdT EntryId,
                               SaHpiEntryIdT* NextEntryId, SaHpiRdrT* Rdr) = 0;
  // InstrumentId counts within RdrType, so sensor 0 and control 0 of one resource are different
  // records and both arguments are needed.
  virtual SaErrorT saHpiRdrGetByInstrumentId(SaHpiSessionIdT sid, SaHpiResourceIdT ResourceId, SaHpiRdrTypeT RdrType,
                                             SaHpiInstrumentIdT InstrumentId, SaHpiRdrT* Rdr) = 0;
  // A caller that keeps records can compare this count before and after a walk to notice that the
  // set changed meanwhile.
  virtual SaErrorT saHpiRdrUpdateCountGet(SaHpiSessionIdT sid, SaHpiResourceIdT ResourceId,
                                          SaHpiUint32T* UpdateCount) = 0;

  // ---- sensors ----
  virtual SaErrorT saHpiSensorReadingGet(SaHpiSessionIdT sid, SaHpiResourceIdT ResourceId, SaHpiSensorNumT SensorNum,
                                         SaHpiSensorReadingT* Reading, SaHpiEventStateT* EventState) = 0;
  virtual SaErrorT saHpiSensorThresholdsGet(SaHpiSessionIdT sid, SaHpiResourceIdT ResourceId,
                                            SaHpiSensorNumT SensorNum, SaHpiSensorThresholdsT* Thresholds) = 0;
  // The local subsystem saves a changed setting before it applies it. If the save fails, the
  // answer is SA_ERR_HPI_INTERNAL_ERROR and the sensor stays as it was. The same holds for the
  // other sensor settings below.
  virtual SaErrorT saHpiSensorThresholdsSet(SaHpiSessionIdT sid, SaHpiResourceIdT ResourceId,
                                            SaHpiSensorNumT SensorNum, const SaHpiSensorThresholdsT* Thresholds) = 0;
  virtual SaErrorT saHpiSensorTypeGet(SaHpiSessionIdT sid, SaHpiResourceIdT ResourceId, SaHpiSensorNumT SensorNum,
                                      SaHpiSensorTypeT* Type, SaHpiEventCategoryT* Category) = 0;
  // Type and category change together because the category decides what the event state bits mean.
  // Under SAHPI_EC_THRESHOLD bit 3 is the upper minor state; under another category the same bit,
  // and any mask that uses it, reads differently.
  virtual SaErrorT ambHpiSensorTypeSet(SaHpiSessionIdT sid, SaHpiResourceIdT ResourceId, SaHpiSensorNumT SensorNum,
                                       SaHpiSensorTypeT Type, SaHpiEventCategoryT Category) = 0;
  virtual SaErrorT saHpiSensorEnableGet(SaHpiSessionIdT sid, SaHpiResourceIdT ResourceId, SaHpiSensorNumT SensorNum,
                                        SaHpiBoolT* Enabled) = 0;
  // Disabling also takes the sensor off the polling schedule, so it produces neither readings nor
  // events until it is enabled again.
  virtual SaErrorT saHpiSensorEnableSet(SaHpiSessionIdT sid, SaHpiResourceIdT ResourceId, SaHpiSensorNumT SensorNum,
                                        SaHpiBoolT Enabled) = 0;
  // A flag separate from the sensor's own enable: a sensor can go on being read while its events
  // are off.
  virtual SaErrorT saHpiSensorEventEnableGet(SaHpiSessionIdT sid, SaHpiResourceIdT ResourceId,
                                             SaHpiSensorNumT SensorNum, SaHpiBoolT* Enabled) = 0;
  virtual SaErrorT saHpiSensorEventEnableSet(SaHpiSessionIdT sid, SaHpiResourceIdT ResourceId,
                                             SaHpiSensorNumT SensorNum, SaHpiBoolT Enabled) = 0;
  // Two masks, because setting and clearing are filtered separately. With a deassertion mask of 0
  // a sensor still posts when a state begins and stays silent when it ends.
  virtual SaErrorT saHpiSensorEventMasksGet(SaHpiSessionIdT sid, SaHpiResourceIdT ResourceId,
                                            SaHpiSensorNumT SensorNum, SaHpiEventStateT* AssertEventMask,
                                            SaHpiEventStateT* DeassertEventMask) = 0;
  // The masks name the bits to change, not the new value; Action decides whether they are added or
  // removed. Removing 0x0008 turns off bit 3 and leaves the other bits alone.
  virtual SaErrorT saHpiSensorEventMasksSet(SaHpiSessionIdT sid, SaHpiResourceIdT ResourceId,
                                            SaHpiSensorNumT SensorNum, SaHpiSensorEventMaskActionT Action,
                                            SaHpiEventStateT AssertEventMask, SaHpiEventStateT DeassertEventMask) = 0;

  // ---- controls ----
  virtual SaErrorT saHpiControlTypeGet(SaHpiSessionIdT sid, SaHpiResourceIdT ResourceId, SaHpiCtrlNumT CtrlNum,
                                       SaHpiCtrlTypeT* Type) = 0;
  // Mode and state are returned together because a control in automatic mode can change its state
  // without a saHpiControlSet.
  virtual SaErrorT saHpiControlGet(SaHpiSessionIdT sid, SaHpiResourceIdT ResourceId, SaHpiCtrlNumT CtrlNum,
                                   SaHpiCtrlModeT* Mode, SaHpiCtrlStateT* State) = 0;
  // `State` may be null in auto mode.
  virtual SaErrorT saHpiControlSet(SaHpiSessionIdT sid, SaHpiResourceIdT ResourceId, SaHpiCtrlNumT CtrlNum,
                                   SaHpiCtrlModeT Mode, const SaHpiCtrlStateT* State) = 0;
  // Count is the only number that travels with the two arrays, and neither has a size of its own
  // in the call.
  virtual SaErrorT ambHpiControlDiscreteStatesGet(SaHpiSessionIdT sid, SaHpiResourceIdT ResourceId,
                                                  SaHpiCtrlNumT CtrlNum, SaHpiUint32T* Count,
                                                  SaHpiTextBufferT* Names, SaHpiTextBufferT* Names2) = 0;

  // ---- inventory ----
  virtual SaErrorT saHpiIdrInfoGet(SaHpiSessionIdT sid, SaHpiResourceIdT ResourceId, SaHpiIdrIdT IdrId,
                                   SaHpiIdrInfoT* Info) = 0;
  // AreaType filters the walk, so NextAreaId leads to the next area of the requested type and
  // SAHPI_LAST_ENTRY ends it.
  virtual SaErrorT saHpiIdrAreaHeaderGet(SaHpiSessionIdT sid, SaHpiResourceIdT ResourceId, SaHpiIdrIdT IdrId,
                                         SaHpiIdrAreaTypeT AreaType, SaHpiEntryIdT AreaId, SaHpiEntryIdT* NextAreaId,
                                         SaHpiIdrAreaHeaderT* Header) = 0;
  // The inventory chooses the id and returns it in AreaId. One that cannot be written answers
  // SA_ERR_HPI_READ_ONLY.
  virtual SaErrorT saHpiIdrAreaAdd(SaHpiSessionIdT sid, SaHpiResourceIdT ResourceId, SaHpiIdrIdT IdrId,
                                   SaHpiIdrAreaTypeT AreaType, SaHpiEntryIdT* AreaId) = 0;
  // Here the caller chooses the id, which lets an inventory be rebuilt with the ids it had before.
  virtual SaErrorT saHpiIdrAreaAddById(SaHpiSessionIdT sid, SaHpiResourceIdT ResourceId, SaHpiIdrIdT IdrId,
                                       SaHpiIdrAreaTypeT AreaType, SaHpiEntryIdT AreaId) = 0;
  // The fields of the area go with it, so field ids remembered for this area become useless.
  virtual SaErrorT saHpiIdrAreaDelete(SaHpiSessionIdT sid, SaHpiResourceIdT ResourceId, SaHpiIdrIdT IdrId,
                                      SaHpiEntryIdT AreaId) = 0;
  // Walks like the area headers, within one area: FieldType filters and NextFieldId continues.
  virtual SaErrorT saHpiIdrFieldGet(SaHpiSessionIdT sid, SaHpiResourceIdT ResourceId, SaHpiIdrIdT IdrId,
                                    SaHpiEntryIdT AreaId, SaHpiIdrFieldTypeT FieldType, SaHpiEntryIdT FieldId,
                                    SaHpiEntryIdT* NextFieldId, SaHpiIdrFieldT* Field) = 0;
  // Field goes in and out: its AreaId names the area to extend, and the id given to the new field
  // is written back into it.
  virtual SaErrorT saHpiIdrFieldAdd(SaHpiSessionIdT sid, SaHpiResourceIdT ResourceId, SaHpiIdrIdT IdrId,
                                    SaHpiIdrFieldT* Field) = 0;
  // Unlike saHpiIdrFieldAdd, the FieldId inside Field is an input and has to be unused in that
  // area.
  virtual SaErrorT saHpiIdrFieldAddById(SaHpiSessionIdT sid, SaHpiResourceIdT ResourceId, SaHpiIdrIdT IdrId,
                                        SaHpiIdrFieldT* Field) = 0;
  // The AreaId and FieldId inside Field select what is overwritten; there are no separate id
  // parameters.
  virtual SaErrorT saHpiIdrFieldSet(SaHpiSessionIdT sid, SaHpiResourceIdT ResourceId, SaHpiIdrIdT IdrId,
                                    SaHpiIdrFieldT* Field) = 0;
  // Needs both ids because field ids count within their area.
  virtual SaErrorT saHpiIdrFieldDelete(SaHpiSessionIdT sid, SaHpiResourceIdT ResourceId, SaHpiIdrIdT IdrId,
                                       SaHpiEntryIdT AreaId, SaHpiEntryIdT FieldId) = 0;

  // ---- resource event logs ----
  virtual SaErrorT saHpiEventLogInfoGet(SaHpiSessionIdT sid, SaHpiResourceIdT ResourceId,
                                        SaHpiEventLogInfoT* Info) = 0;
  virtual SaErrorT saHpiEventLogCapabilitiesGet(SaHpiSessionIdT sid, SaHpiResourceIdT ResourceId,
                                                SaHpiEventLogCapabilitiesT* Capabilities) = 0;
  // Returns the neighbours on both sides, so a log can be read forwards from the oldest entry or
  // backwards from the newest.
  virtual SaErrorT saHpiEventLogEntryGet(SaHpiSessionIdT sid, SaHpiResourceIdT ResourceId,
                                         SaHpiEventLogEntryIdT EntryId, SaHpiEventLogEntryIdT* PrevEntryId,
                                         SaHpiEventLogEntryIdT* NextEntryId, SaHpiEventLogEntryT* EventLogEntry,
                                         SaHpiRdrT* Rdr, SaHpiRptEntryT* RptEntry) = 0;
  virtual SaErrorT saHpiEventLogEntryAdd(SaHpiSessionIdT sid, SaHpiResourceIdT ResourceId,
                                         const SaHpiEventT* EvtEntry) = 0;
  virtual SaErrorT saHpiEventLogClear(SaHpiSessionIdT sid, SaHpiResourceIdT ResourceId) = 0;
  virtual SaErrorT saHpiEventLogTimeGet(SaHpiSessionIdT sid, SaHpiResourceIdT ResourceId, SaHpiTimeT* Time) = 0;
  // Sets the clock that stamps this log's entries. Entries already written keep their stamps, so
  // times in one log need not ascend after a change.
  virtual SaErrorT saHpiEventLogTimeSet(SaHpiSessionIdT sid, SaHpiResourceIdT ResourceId, SaHpiTimeT Time) = 0;
  virtual SaErrorT saHpiEventLogStateGet(SaHpiSessionIdT sid, SaHpiResourceIdT ResourceId,
                                         SaHpiBoolT* EnableState) = 0;
  // Stops automatic logging only; entries can still be added through saHpiEventLogEntryAdd.
  virtual SaErrorT saHpiEventLogStateSet(SaHpiSessionIdT sid, SaHpiResourceIdT ResourceId,
                                         SaHpiBoolT EnableState) = 0;
  // Clears the overflow flag reported in the log's info and leaves the entries in place.
  virtual SaErrorT saHpiEventLogOverflowReset(SaHpiSessionIdT sid, SaHpiResourceIdT ResourceId) = 0;

  // ---- power ----
  virtual SaErrorT saHpiResourcePowerStateGet(SaHpiSessionIdT sid, SaHpiResourceIdT ResourceId,
                                              SaHpiPowerStateT* State) = 0;
  // Accepts SAHPI_POWER_CYCLE besides on and off. A cycle is an action, so the matching get
  // reports on or off.
  virtual SaErrorT saHpiResourcePowerStateSet(SaHpiSessionIdT sid, SaHpiResourceIdT ResourceId,
                                              SaHpiPowerStateT State) = 0;

  // ---- the product's sensor extensions ----
  virtual SaErrorT ambHpiSensorPollIntervalGet(SaHpiSessionIdT sid, SaHpiResourceIdT ResourceId,
                                               SaHpiSensorNumT SensorNum, SaHpiUint32T* IntervalMs) = 0;
  // A delay count set earlier stays in force, so the per-state delays are worked out again: with
  // count 3, going from 2000 ms to 1000 ms turns each delay from 6000 ms into 3000 ms.
  virtual SaErrorT ambHpiSensorPollIntervalSet(SaHpiSessionIdT sid, SaHpiResourceIdT ResourceId,
                                               SaHpiSensorNumT SensorNum, SaHpiUint32T IntervalMs) = 0;
  // Reads 0 once delays have been set per state, since a single count no longer describes them.
  virtual SaErrorT ambHpiSensorAssertionDelayCountGet(SaHpiSessionIdT sid, SaHpiResourceIdT ResourceId,
                                                      SaHpiSensorNumT SensorNum, SaHpiUint32T* Count) = 0;
  // Fills all 16 assertion delays with Count times the interval the sensor is running with: 2 at
  // 1500 ms gives 3000 ms. The count is what survives a restart, so a different driver interval
  // then leads to different delays.
  virtual SaErrorT ambHpiSensorAssertionDelayCountSet(SaHpiSessionIdT sid, SaHpiResourceIdT ResourceId,
                                                      SaHpiSensorNumT SensorNum, SaHpiUint32T Count) = 0;
  // Arrays of 16 delays in milliseconds, indexed by event-state bit.
  virtual SaErrorT ambHpiSensorAssertionDelayGet(SaHpiSessionIdT sid, SaHpiResourceIdT ResourceId,
                                                 SaHpiSensorNumT SensorNum, SaHpiUint32T* DelaysMs) = 0;
  // DelaysMs keeps its 16 positions whatever Mask selects: mask 0x0008 takes DelaysMs[3]. This
  // differs from the packed arrays of the severity calls.
  virtual SaErrorT ambHpiSensorAssertionDelaySet(SaHpiSessionIdT sid, SaHpiResourceIdT ResourceId,
                                                 SaHpiSensorNumT SensorNum, SaHpiUint16T Mask,
                                                 const SaHpiUint32T* DelaysMs) = 0;
  virtual SaErrorT ambHpiSensorDeassertionDelayGet(SaHpiSessionIdT sid, SaHpiResourceIdT ResourceId,
                                                   SaHpiSensorNumT SensorNum, SaHpiUint32T* DelaysMs) = 0;
  // Mask and array work as for the assertion delays. There is no count on this side, so these
  // delays are given only in milliseconds.
  virtual SaErrorT ambHpiSensorDeassertionDelaySet(SaHpiSessionIdT sid, SaHpiResourceIdT ResourceId,
                                                   SaHpiSensorNumT SensorNum, SaHpiUint16T Mask,
                                                   const SaHpiUint32T* DelaysMs) = 0;
  // Works only while the subsystem is polling: before that the answer is SA_ERR_HPI_INVALID_CMD. A
  // sensor number the device does not have gives SA_ERR_HPI_NOT_PRESENT.
  virtual SaErrorT RegisterSensorCallback(SaHpiSessionIdT sid, SaHpiResourceIdT ResourceId, SaHpiSensorNumT SensorNum,
                                          cAmbSensorCallbackInterface* Callback) = 0;
  // Callback has to be the pointer that was registered; it identifies the registration to end.
  virtual SaErrorT UnregisterSensorCallback(SaHpiSessionIdT sid, SaHpiResourceIdT ResourceId,
                                            SaHpiSensorNumT SensorNum, cAmbSensorCallbackInterface* Callback) = 0;
  // Packed arrays: one severity per set bit of `Mask`, ascending.
  virtual SaErrorT ambHpiSensorStateSeverityGet(SaHpiSessionIdT sid, SaHpiResourceIdT ResourceId,
                                                SaHpiSensorNumT SensorNum, SaHpiUint16T Mask,
                                                SaHpiSeverityT* Severities) = 0;
  // Must supply as many entries as Mask has bits. Mask 0x0011 uses Severities[0] for bit 0 and
  // Severities[1] for bit 4, not Severities[4].
  virtual SaErrorT ambHpiSensorStateSeveritySet(SaHpiSessionIdT sid, SaHpiResourceIdT ResourceId,
                                                SaHpiSensorNumT SensorNum, SaHpiUint16T Mask,
                                                const SaHpiSeverityT* Severities) = 0;
  // The name ends up in the record's IdString, whose length is one byte, so 255 bytes are the most
  // it can hold.
  virtual SaErrorT ambHpiInstrumentNameSet(SaHpiSessionIdT sid, SaHpiResourceIdT ResourceId,
                                           SaHpiRdrTypeT InstrumentType, SaHpiInstrumentIdT InstrumentId,
                                           const SaHpiTextBufferT* Name) = 0;
  // Drops the stored name and goes back to the one the driver gave the instrument, which is
  // returned in Name.
  virtual SaErrorT ambHpiInstrumentNameSetDefault(SaHpiSessionIdT sid, SaHpiResourceIdT ResourceId,
                                                  SaHpiRdrTypeT InstrumentType, SaHpiInstrumentIdT InstrumentId,
                                                  SaHpiTextBufferT* Name) = 0;
  virtual SaErrorT ambHpiInstrumentDescriptionSet(SaHpiSessionIdT sid, SaHpiResourceIdT ResourceId,
                                                  SaHpiRdrTypeT InstrumentType, SaHpiInstrumentIdT InstrumentId,
                                                  const SaHpiTextBufferT* Description) = 0;
  virtual SaErrorT ambHpiInstrumentDescriptionGet(SaHpiSessionIdT sid, SaHpiResourceIdT ResourceId,
                                                  SaHpiRdrTypeT InstrumentType, SaHpiInstrumentIdT InstrumentId,
                                                  SaHpiTextBufferT* Description) = 0;
  // For an inventory the count comes from the inventory object itself, not from the record that
  // describes it.
  virtual SaErrorT saHpiInstrumentUpdateCountGet(SaHpiSessionIdT sid, SaHpiResourceIdT ResourceId,
                                                 SaHpiRdrTypeT RdrType, SaHpiInstrumentIdT InstrumentId,
                                                 SaHpiUint32T* UpdateCount) = 0;
  // `Buffer` receives the first bytes of the extended sensor record
  // (AmbHpiExtendedSensorRdrT); `BufferSize` 0 means the whole record.
  virtual SaErrorT ambHpiExtendedSensorRdrGet(SaHpiSessionIdT sid, SaHpiResourceIdT ResourceId,
                                              SaHpiSensorNumT SensorNum, SaHpiUint32T BufferSize, void* Buffer,
                                              SaHpiUint32T* RecordSize) = 0;
  // Like the setters it depends on a successful save: if the store cannot be written, both the
  // sensor and its stored settings remain.
  virtual SaErrorT ambHpiSensorResetEraseConfiguration(SaHpiSessionIdT sid, SaHpiResourceIdT ResourceId,
                                                       SaHpiSensorNumT SensorNum) = 0;

  // ---- operations that only some subsystems implement ----
  virtual SaErrorT DiscoverAt(SaHpiSessionIdT sid, const SaHpiTextBufferT* Interface,
                              const SaHpiTextBufferT* Address) = 0;
  virtual SaErrorT ambHpiResourceRemove(SaHpiSessionIdT sid, SaHpiResourceIdT ResourceId) = 0;
  virtual SaErrorT SetSerialAttributes(SaHpiSessionIdT sid, SaHpiUint32T Interface,
                                       const SaHpiTextBufferT* Attributes) = 0;
  virtual SaErrorT GetSerialAttributes(SaHpiSessionIdT sid, SaHpiUint32T Interface,
                                       SaHpiTextBufferT* Attributes) = 0;
  // Walks by EntryId and NextEntryId, and the ResourceId it yields is what the delete and driver
  // name calls below take.
  virtual SaErrorT ambHpiPersistentResourcesGet(SaHpiSessionIdT sid, SaHpiUint32T EntryId, SaHpiUint32T* NextEntryId,
                                                SaHpiUint32T* ResourceId, SaHpiTextBufferT* Description) = 0;
  virtual SaErrorT ambHpiPersistentResourceDelete(SaHpiSessionIdT sid, SaHpiUint32T ResourceId) = 0;
  virtual SaErrorT ambHpiPersistentResourceDriverNameGet(SaHpiSessionIdT sid, SaHpiUint32T ResourceId,
                                                         SaHpiTextBufferT* DriverName, SaHpiUint8T* Flag) = 0;
  // The same Filter has to be passed for the whole walk, because EntryId continues the list that
  // the filter produced.
  virtual SaErrorT ambHpiSupportedDriverListGet(SaHpiSessionIdT sid, const SaHpiTextBufferT* Filter,
                                                SaHpiUint32T EntryId, SaHpiUint32T* NextEntryId,
                                                SaHpiTextBufferT* DriverName) = 0;

  virtual SaErrorT ambHpiSensorOffsetGet(SaHpiSessionIdT sid, SaHpiResourceIdT ResourceId,
                                         SaHpiSensorNumT SensorNum, SaHpiFloat64T* Offset) = 0;
  // Saved with the sensor's other settings, so it is still there after a restart.
  virtual SaErrorT ambHpiSensorOffsetSet(SaHpiSessionIdT sid, SaHpiResourceIdT ResourceId,
                                         SaHpiSensorNumT SensorNum, SaHpiFloat64T Offset) = 0;
};
