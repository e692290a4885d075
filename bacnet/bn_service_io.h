// The six services of the objects mapped from controller instruments:
// analog, binary and multi-state inputs (sensors) and outputs (controls).
// Each takes the instruments its acceptance rule names; the outputs keep
// one priority array per position.
#pragma once

#include <functional>
#include <map>
#include <vector>

#include "bacnet/bn_service.h"

// What the six services share: the object frame of a read (identifier,
// name, type, the array rule) and of a write (decoding, the object's
// existence, the properties no client may write), and the writes of the
// attributes every mapped object keeps (notification class, COV increment,
// description).
class cBnBacNetServiceMapped : public cBnBacNetService {
 public:
  int Service_Read_Property(BACNET_READ_PROPERTY_DATA* rp) override;
  bool Service_Write_Property(BACNET_WRITE_PROPERTY_DATA* wp) override;
  void Service_Property_Lists(const int** required, const int** optional, const int** proprietary) override;
  bool Service_Change_Of_Value(uint32_t instance) override;
  void Service_Change_Of_Value_Clear(uint32_t instance) override;

 protected:
  // The class name the log lines carry.
  virtual const char* ClassName() const = 0;
  // Whether the instrument at a position is of the kind this service
  // serves (a sensor for an input, a control for an output).
  virtual bool ServesKind(const cBnHPI_Instrument& instrument) const = 0;
  virtual const int* RequiredProperties() const = 0;
  virtual const int* OptionalProperties() const = 0;
  // The type's own properties (everything but identifier, name and type).
  virtual int ReadObjectProperty(BACNET_READ_PROPERTY_DATA* rp, cBnHPI_Instrument& instrument) = 0;
  // The properties of the type that take an array index.
  virtual bool IsArrayProperty(uint32_t property) const = 0;
  // The write of a decoded value to an existing object of the right kind.
  virtual bool WriteObjectProperty(BACNET_WRITE_PROPERTY_DATA* wp, const BACNET_APPLICATION_DATA_VALUE& value,
                                   cBnHPI_Instrument& instrument) = 0;
  // The instrument at a valid instance when it is of the served kind.
  cBnHPI_Instrument* Served(uint32_t instance) const;

  static bool WriteNotificationClass(BACNET_WRITE_PROPERTY_DATA* wp, const BACNET_APPLICATION_DATA_VALUE& value,
                                     cBnHPI_Instrument& instrument);
  static bool WriteCovIncrement(BACNET_WRITE_PROPERTY_DATA* wp, const BACNET_APPLICATION_DATA_VALUE& value,
                                cBnHPI_Instrument& instrument);
  // The description goes to the controller (a deferred write); `stored`
  // hears whether it was stored, for the caller's log.
  bool WriteDescription(BACNET_WRITE_PROPERTY_DATA* wp, const BACNET_APPLICATION_DATA_VALUE& value,
                        cBnHPI_Instrument& instrument, std::function<void(bool stored)> stored = nullptr);
  // The instrument at `instance` when it is still the one of `key` (a
  // deferred write's object may have gone meanwhile).
  cBnHPI_Instrument* ServedStill(uint32_t instance, uint64_t key) const;
};

// The inputs: one sensor each.
class cBnBacNetServiceInput : public cBnBacNetServiceMapped {
 protected:
  bool ServesKind(const cBnHPI_Instrument& instrument) const override { return instrument.IsSensor(); }
  bool IsArrayProperty(uint32_t property) const override { return property == PROP_EVENT_TIME_STAMPS; }
  // The properties the three inputs answer alike (reliability, out of
  // service, description, notification class, event enable and time
  // stamps, the fixed test values); unknown-property for the rest.
  int ReadCommonProperty(BACNET_READ_PROPERTY_DATA* rp, cBnHPI_Sensor& sensor);
  // Notification class and description; read-only and unknown properties
  // refused.
  bool WriteObjectProperty(BACNET_WRITE_PROPERTY_DATA* wp, const BACNET_APPLICATION_DATA_VALUE& value,
                           cBnHPI_Instrument& instrument) override;
  // The state sensors' alarm: the most severe state of the event-state
  // value is critical, major or minor.
  static bool InAlarm(cBnHPI_Sensor& sensor, SaHpiEventStateT state, bool log);
};

// An output's priority arrays, one per position: priority (1-16) to the
// commanded value; an absent priority is a Null slot. Commands at a
// priority go to the controller when no more important one is active.
class cBnBacNetServiceOutputBase : public cBnBacNetServiceMapped {
 public:
  bool Service_Value_List(uint32_t instance, BACNET_PROPERTY_VALUE* list) override;

 protected:
  bool ServesKind(const cBnHPI_Instrument& instrument) const override { return instrument.IsControl(); }
  bool IsArrayProperty(uint32_t property) const override {
    return property == PROP_PRIORITY_ARRAY || property == PROP_STATE_TEXT;
  }
  bool WriteObjectProperty(BACNET_WRITE_PROPERTY_DATA* wp, const BACNET_APPLICATION_DATA_VALUE& value,
                           cBnHPI_Instrument& instrument) override;
  // The properties the three outputs answer alike.
  int ReadCommonProperty(BACNET_READ_PROPERTY_DATA* rp, cBnHPI_Control& control);

  // A written Present_Value as the 64-bit float the checks take; false
  // with the write's error set for a type the output does not take.
  virtual bool TakeValue(BACNET_WRITE_PROPERTY_DATA* wp, const BACNET_APPLICATION_DATA_VALUE& value,
                         double* v) const = 0;
  // The output's range checks of a value for its control.
  virtual bool CheckValue(BACNET_WRITE_PROPERTY_DATA* wp, const cBnHPI_Control& control, double v) const = 0;
  // The other writable properties besides notification class and
  // description: the COV increment where the type has one.
  virtual bool HasCovIncrement() const = 0;
  virtual bool IsReadOnly(uint32_t property) const;

  // The slots of one position, by priority.
  virtual bool HasSlot(unsigned index, uint8_t priority) const = 0;
  virtual bool AnyMoreImportant(unsigned index, uint8_t priority) const = 0;
  // Stores v (converted to the type's stored value) at the priority.
  virtual void Store(unsigned index, uint8_t priority, double v) = 0;
  // Removes the slot.
  virtual void Remove(unsigned index, uint8_t priority) = 0;
  // The lowest priority in use besides `except` and its value; false when
  // none is.
  virtual bool LowestBesides(unsigned index, uint8_t except, uint8_t* priority, double* v) const = 0;
  // The control state of a stored value, and of the control's default.
  virtual SaHpiCtrlStateT StateOf(const cBnHPI_Control& control, double v) const = 0;
  SaHpiCtrlStateT DefaultState(const cBnHPI_Control& control) const;
  // Present_Value in a change-of-value list: of a write-only control (its
  // default), and of a state read.
  virtual uint32_t ListedDefault(const SaHpiCtrlRecT& rec) const = 0;
  virtual uint32_t ListedState(const SaHpiCtrlStateT& state) const = 0;

 private:
  bool Command(BACNET_WRITE_PROPERTY_DATA* wp, const BACNET_APPLICATION_DATA_VALUE& value, cBnHPI_Control& control,
               unsigned index);
  bool Relinquish(BACNET_WRITE_PROPERTY_DATA* wp, cBnHPI_Control& control, unsigned index);
  // Sets the control (a deferred write); `then` runs once it was set.
  bool SetControl(BACNET_WRITE_PROPERTY_DATA* wp, cBnHPI_Control& control, const SaHpiCtrlStateT& state,
                  std::function<void()> then);
};

template <typename Value>
class cBnBacNetServiceOutput : public cBnBacNetServiceOutputBase {
 public:
  void ClearInstruments() override {
    cBnBacNetService::ClearInstruments();
    m_priority_arrays.clear();
  }
  bool AddInstrument(const std::shared_ptr<cBnHPI_Instrument>& instrument) override {
    const bool added = cBnBacNetService::AddInstrument(instrument);
    unsigned index = 0;
    if (GetInstrumentIndex(instrument, &index)) {
      if (index >= m_priority_arrays.size()) m_priority_arrays.resize(static_cast<size_t>(index) + 1);
      m_priority_arrays[index].clear();
    }
    return added;
  }
  const std::vector<std::map<uint8_t, Value>>& PriorityArrays() const { return m_priority_arrays; }

 protected:
  bool HasSlot(unsigned index, uint8_t priority) const override {
    return index < m_priority_arrays.size() && m_priority_arrays[index].count(priority) != 0;
  }
  bool AnyMoreImportant(unsigned index, uint8_t priority) const override {
    return index < m_priority_arrays.size() && !m_priority_arrays[index].empty() &&
           m_priority_arrays[index].begin()->first < priority;
  }
  void Store(unsigned index, uint8_t priority, double v) override {
    if (index >= m_priority_arrays.size()) m_priority_arrays.resize(static_cast<size_t>(index) + 1);
    m_priority_arrays[index][priority] = static_cast<Value>(v);
  }
  void Remove(unsigned index, uint8_t priority) override { m_priority_arrays[index].erase(priority); }
  bool LowestBesides(unsigned index, uint8_t except, uint8_t* priority, double* v) const override {
    if (index >= m_priority_arrays.size()) return false;
    for (const auto& [p, value] : m_priority_arrays[index]) {
      if (p == except) continue;
      *priority = p;
      *v = static_cast<double>(value);
      return true;
    }
    return false;
  }
  // The slot at a priority of a position, or none.
  const Value* Slot(unsigned index, uint8_t priority) const {
    if (index >= m_priority_arrays.size()) return nullptr;
    const auto found = m_priority_arrays[index].find(priority);
    return found == m_priority_arrays[index].end() ? nullptr : &found->second;
  }

  std::vector<std::map<uint8_t, Value>> m_priority_arrays;
};

class cBnBacNetServiceAnalogInput : public cBnBacNetServiceInput {
 public:
  const char* GetTypeName() const override { return "Analog Input"; }
  BACNET_OBJECT_TYPE GetObjectType() const override { return OBJECT_ANALOG_INPUT; }
  bool Service_Value_List(uint32_t instance, BACNET_PROPERTY_VALUE* list) override;
  bool AcceptsInstrument(const cBnHPI_Instrument& instrument) const override;

 protected:
  int ReadObjectProperty(BACNET_READ_PROPERTY_DATA* rp, cBnHPI_Instrument& instrument) override;
  bool WriteObjectProperty(BACNET_WRITE_PROPERTY_DATA* wp, const BACNET_APPLICATION_DATA_VALUE& value,
                           cBnHPI_Instrument& instrument) override;
  const char* ClassName() const override { return "cBnBacNetServiceAnalogInput"; }
  const int* RequiredProperties() const override;
  const int* OptionalProperties() const override;
};

class cBnBacNetServiceBinaryInput : public cBnBacNetServiceInput {
 public:
  const char* GetTypeName() const override { return "Binary Input"; }
  BACNET_OBJECT_TYPE GetObjectType() const override { return OBJECT_BINARY_INPUT; }
  bool Service_Value_List(uint32_t instance, BACNET_PROPERTY_VALUE* list) override;
  bool AcceptsInstrument(const cBnHPI_Instrument& instrument) const override;

 protected:
  int ReadObjectProperty(BACNET_READ_PROPERTY_DATA* rp, cBnHPI_Instrument& instrument) override;
  const char* ClassName() const override { return "cBnBacNetServiceBinaryInput"; }
  const int* RequiredProperties() const override;
  const int* OptionalProperties() const override;
};

class cBnBacNetServiceMultiStateInput : public cBnBacNetServiceInput {
 public:
  const char* GetTypeName() const override { return "Multi-state Input"; }
  BACNET_OBJECT_TYPE GetObjectType() const override { return OBJECT_MULTI_STATE_INPUT; }
  bool Service_Value_List(uint32_t instance, BACNET_PROPERTY_VALUE* list) override;
  bool AcceptsInstrument(const cBnHPI_Instrument& instrument) const override;

 protected:
  int ReadObjectProperty(BACNET_READ_PROPERTY_DATA* rp, cBnHPI_Instrument& instrument) override;
  bool IsArrayProperty(uint32_t property) const override {
    return property == PROP_EVENT_TIME_STAMPS || property == PROP_STATE_TEXT;
  }
  const char* ClassName() const override { return "cBnBacNetServiceMultiStateInput"; }
  const int* RequiredProperties() const override;
  const int* OptionalProperties() const override;
};

class cBnBacNetServiceAnalogOutput : public cBnBacNetServiceOutput<double> {
 public:
  const char* GetTypeName() const override { return "Analog Output"; }
  BACNET_OBJECT_TYPE GetObjectType() const override { return OBJECT_ANALOG_OUTPUT; }
  bool AcceptsInstrument(const cBnHPI_Instrument& instrument) const override;

 protected:
  int ReadObjectProperty(BACNET_READ_PROPERTY_DATA* rp, cBnHPI_Instrument& instrument) override;
  bool TakeValue(BACNET_WRITE_PROPERTY_DATA* wp, const BACNET_APPLICATION_DATA_VALUE& value, double* v) const override;
  bool CheckValue(BACNET_WRITE_PROPERTY_DATA* wp, const cBnHPI_Control& control, double v) const override;
  SaHpiCtrlStateT StateOf(const cBnHPI_Control& control, double v) const override;
  uint32_t ListedDefault(const SaHpiCtrlRecT& rec) const override;
  uint32_t ListedState(const SaHpiCtrlStateT& state) const override;
  bool HasCovIncrement() const override { return true; }
  const char* ClassName() const override { return "cBnBacNetServiceAnalogOutput"; }
  const int* RequiredProperties() const override;
  const int* OptionalProperties() const override;
};

class cBnBacNetServiceBinaryOutput : public cBnBacNetServiceOutput<uint8_t> {
 public:
  const char* GetTypeName() const override { return "Binary Output"; }
  BACNET_OBJECT_TYPE GetObjectType() const override { return OBJECT_BINARY_OUTPUT; }
  bool AcceptsInstrument(const cBnHPI_Instrument& instrument) const override;

 protected:
  int ReadObjectProperty(BACNET_READ_PROPERTY_DATA* rp, cBnHPI_Instrument& instrument) override;
  bool TakeValue(BACNET_WRITE_PROPERTY_DATA* wp, const BACNET_APPLICATION_DATA_VALUE& value, double* v) const override;
  bool CheckValue(BACNET_WRITE_PROPERTY_DATA* wp, const cBnHPI_Control& control, double v) const override;
  SaHpiCtrlStateT StateOf(const cBnHPI_Control& control, double v) const override;
  uint32_t ListedDefault(const SaHpiCtrlRecT& rec) const override;
  uint32_t ListedState(const SaHpiCtrlStateT& state) const override;
  bool HasCovIncrement() const override { return false; }
  bool IsReadOnly(uint32_t property) const override;
  const char* ClassName() const override { return "cBnBacNetServiceBinaryOutput"; }
  const int* RequiredProperties() const override;
  const int* OptionalProperties() const override;
};

class cBnBacNetServiceMultiStateOutput : public cBnBacNetServiceOutput<uint32_t> {
 public:
  const char* GetTypeName() const override { return "Multi-state Output"; }
  BACNET_OBJECT_TYPE GetObjectType() const override { return OBJECT_MULTI_STATE_OUTPUT; }
  bool AcceptsInstrument(const cBnHPI_Instrument& instrument) const override;

 protected:
  int ReadObjectProperty(BACNET_READ_PROPERTY_DATA* rp, cBnHPI_Instrument& instrument) override;
  bool TakeValue(BACNET_WRITE_PROPERTY_DATA* wp, const BACNET_APPLICATION_DATA_VALUE& value, double* v) const override;
  bool CheckValue(BACNET_WRITE_PROPERTY_DATA* wp, const cBnHPI_Control& control, double v) const override;
  SaHpiCtrlStateT StateOf(const cBnHPI_Control& control, double v) const override;
  uint32_t ListedDefault(const SaHpiCtrlRecT& rec) const override;
  uint32_t ListedState(const SaHpiCtrlStateT& state) const override;
  bool HasCovIncrement() const override { return true; }
  const char* ClassName() const override { return "cBnBacNetServiceMultiStateOutput"; }
  const int* RequiredProperties() const override;
  const int* OptionalProperties() const override;
};
