// What the events ask of the API services, in small interfaces that the
// services object implements: the program's wiring hands it to the event
// dispatcher, the alarm table, the rule actions and the expression language
// at start-up, so that those include this header and not the whole class.
#pragma once

#include <memory>
#include <string>

#include "common/SaHpi.h"
#include "controller/api/hpi_event_types.h"

class cAmbLowInterface;
class cAmbGroup;
class cAmbAlarmTable;

// The way of a subsystem's event into the API services: the event service
// translates it, the dispatcher hands it to the subscribed sessions.
class cAmbHpiEventSink {
 public:
  // Gives a subsystem's event global ids and paths; false: drop it.
  virtual bool TranslateEvent(cAmbLowInterface* Interface, AmbHpiEventRecord& Record) = 0;
  // Appends the event to the queue of every subscribed session.
  virtual void DistributeEvent(const AmbHpiEventRecord& Record) = 0;

 protected:
  ~cAmbHpiEventSink() = default;
};

// The API calls that the alarm table, the rule actions, the expressions and
// Lua make on instruments and on the device (as session 0, the controller's
// own caller), with the signatures of the services object's methods.
class cAmbHpiInstrumentCalls {
 public:
  virtual SaErrorT saHpiRptEntryGetByResourceId(SaHpiSessionIdT SessionId, SaHpiUint32T In1,
                                                SaHpiRptEntryT* Out1) = 0;
  virtual SaErrorT saHpiRdrGetByInstrumentId(SaHpiSessionIdT SessionId, SaHpiUint32T In1, SaHpiUint32T In2,
                                             SaHpiUint32T In3, SaHpiRdrT* Out1) = 0;
  virtual SaErrorT saHpiSensorReadingGet(SaHpiSessionIdT SessionId, SaHpiUint32T In1, SaHpiUint32T In2,
                                         SaHpiSensorReadingT* Out1, SaHpiUint16T* Out2) = 0;
  virtual SaErrorT saHpiSensorEnableGet(SaHpiSessionIdT SessionId, SaHpiUint32T In1, SaHpiUint32T In2,
                                        SaHpiUint8T* Out1) = 0;
  virtual SaErrorT saHpiControlTypeGet(SaHpiSessionIdT SessionId, SaHpiUint32T In1, SaHpiUint32T In2,
                                       SaHpiUint32T* Out1) = 0;
  virtual SaErrorT saHpiControlGet(SaHpiSessionIdT SessionId, SaHpiUint32T In1, SaHpiUint32T In2,
                                   SaHpiUint32T* Out1, SaHpiCtrlStateT* InOut2) = 0;
  virtual SaErrorT saHpiControlSet(SaHpiSessionIdT SessionId, SaHpiUint32T In1, SaHpiUint32T In2,
                                   SaHpiUint32T In3, const SaHpiCtrlStateT* In4) = 0;
  virtual SaErrorT ambHpiControlAnalogFloatGet(SaHpiSessionIdT SessionId, SaHpiUint32T In1, SaHpiUint32T In2,
                                               SaHpiUint32T* Out1, SaHpiFloat64T* Out2) = 0;
  virtual SaErrorT ambHpiControlAnalogFloatSet(SaHpiSessionIdT SessionId, SaHpiUint32T In1, SaHpiUint32T In2,
                                               SaHpiUint32T In3, SaHpiFloat64T In4) = 0;
  // The device name (the mail action's subject).
  virtual SaErrorT ambHpiGetDeviceName(SaHpiSessionIdT SessionId, SaHpiTextBufferT* Out1) = 0;

 protected:
  ~cAmbHpiInstrumentCalls() = default;
};

// The expression language's services: the instrument calls and the lookups
// by name that resolve an expression's references.
class cAmbHpiExpressionServices : public cAmbHpiInstrumentCalls {
 public:
  virtual bool FindResourceByTag(SaHpiResourceIdT* Id, const std::string& Name) = 0;
  // The number of the resource's instrument of `RdrType` (sensor or
  // control) whose IdString equals `Name`; false when there is none.
  virtual bool FindInstrumentByName(SaHpiResourceIdT ResourceId, SaHpiRdrTypeT RdrType, const std::string& Name,
                                    SaHpiInstrumentIdT* Num) = 0;
  // The group of that name; empty without a group list or such a group.
  virtual std::shared_ptr<cAmbGroup> FindGroupByName(const std::string& Name) = 0;
  // The alarm table that alarm_exists and alarm_count walk (null: none).
  virtual cAmbAlarmTable* AlarmTable() const = 0;

 protected:
  ~cAmbHpiExpressionServices() = default;
};
