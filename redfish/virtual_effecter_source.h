// The sources of virtual effecters: software control loops that the device
// runs. A PidEffecterSource is one PID loop: it regulates the reading of a
// sensor to its set value (the effecter's value) by driving real effecters,
// with the gains Kp, Ki and Kd. A VirtualEffecterFactory makes a new
// virtual effecter from the body of a POST.
#pragma once

#include <memory>
#include <string>

#include "redfish/effecter_source.h"
#include "redfish/json.h"

class RedfishEntity;
class VirtualEffecter;

class VirtualEffecterSource : public EffecterSource {};

class PidEffecterSource : public VirtualEffecterSource {
 public:
  bool GetControlNumber(uint64_t&) override { return false; }
  bool IsNumeric(int& numeric) override {
    numeric = 1;
    return true;
  }
  // A loop is always in manual mode: its value is the set value.
  bool GetMode(int& mode) override {
    mode = 1;
    return true;
  }
  bool GetValueAs(long long& value) override = 0;
  bool GetValueAs(double& value) override = 0;
  bool GetStates(std::vector<std::string>&) override { return false; }
  bool SetAutomaticMode() override { return false; }
  // Set the set value and store the loop again; false when the device
  // refused it (the source keeps the new value).
  bool SetValueAs(long long value) override = 0;
  bool SetValueAs(double value) override = 0;
  bool GetAccuracy(double& value) override { return Give(value, Accuracy); }
  bool GetValueUnits(std::string& text) override { return Give(text, ValueUnits); }
  bool GetValueType(std::string& text) override { return Give(text, ValueType); }
  bool GetValueRangeMin(double& value) override { return Give(value, ValueRangeMin); }
  bool GetValueRangeMax(double& value) override { return Give(value, ValueRangeMax); }
  bool GetDefaultMode(int& mode) override { return GetMode(mode); }
  bool GetDefaultValueAs(long long& value) override { return Give(value, static_cast<long long>(DefaultValue)); }
  bool GetDefaultValueAs(double& value) override { return Give(value, DefaultValue); }
  bool GetModeAndState(int& mode, long long& value) override { return GetMode(mode) && GetValueAs(value); }
  bool GetModeAndValue(int& mode, double& value) override { return GetMode(mode) && GetValueAs(value); }

  virtual bool GetKp(double& value) = 0;
  virtual bool GetKi(double& value) = 0;
  virtual bool GetKd(double& value) = 0;
  // Change a gain and store the loop again; false when the device refused.
  virtual bool SetKp(double value) = 0;
  virtual bool SetKi(double value) = 0;
  virtual bool SetKd(double value) = 0;
  // The control error: the reporting sensor's reading minus the set value;
  // false when the reading is not available.
  virtual bool GetError(double& value) = 0;
  // The loop's current output.
  virtual bool GetLowLevel(double&) { return false; }
  virtual bool GetLowLevel(long long&) { return false; }
  // Removes the loop from the device; false when the device refused.
  virtual bool Delete() = 0;

  // The numeric settings that the creating body gave.
  std::string ValueType, ValueUnits;
  double Accuracy = 0, Precision = 0, ValueRangeMin = 0, ValueRangeMax = 0, DefaultValue = 0;

 private:
  template <class T>
  static bool Give(T& out, const T& value) {
    out = value;
    return true;
  }
};

class VirtualEffecterFactory {
 public:
  virtual ~VirtualEffecterFactory() = default;
  // A new virtual effecter below `parent` (empty once the chassis is gone)
  // from a POST body, whose loop the device has stored; empty when the
  // device did not take it. Id and Name are the body's "Name". May throw
  // Http::BadRequest or a JsonError for a body it cannot use.
  virtual std::shared_ptr<VirtualEffecter> CreateVirtualEffecter(const std::shared_ptr<RedfishEntity>& parent,
                                                                 const Json& body) = 0;
};
