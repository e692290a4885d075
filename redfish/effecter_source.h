// The data source of an Effecter: one output of the device that a client
// reads and drives. Every getter answers true when the value is available
// and only then writes it; a setter answers true when the output took the
// change. The backend implements it over the controller API; a source keeps
// no cached values and tolerates calls from several request threads at once.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

class EffecterSource {
 public:
  virtual ~EffecterSource() = default;

  virtual bool GetControlNumber(uint64_t&) { return false; }
  // 1 when the output takes a number, 0 when it takes one of its states.
  virtual bool IsNumeric(int&) { return false; }
  // Non-zero in manual mode, 0 in automatic mode.
  virtual bool GetMode(int&) { return false; }
  // The value as an integer (the state's index for a discrete output).
  virtual bool GetValueAs(long long&) { return false; }
  virtual bool GetValueAs(double&) { return false; }
  // The state names, index = state value.
  virtual bool GetStates(std::vector<std::string>&) { return false; }
  virtual bool SetAutomaticMode() { return false; }
  // Set a value (and with it manual mode).
  virtual bool SetValueAs(long long) { return false; }
  virtual bool SetValueAs(double) { return false; }
  virtual bool GetAccuracy(double&) { return false; }
  virtual bool GetValueUnits(std::string&) { return false; }
  // The kind of quantity ("Temperature", "Voltage", ...).
  virtual bool GetValueType(std::string&) { return false; }
  virtual bool GetValueRangeMin(double&) { return false; }
  virtual bool GetValueRangeMax(double&) { return false; }
  // Non-zero when the default mode is manual.
  virtual bool GetDefaultMode(int&) { return false; }
  virtual bool GetDefaultValueAs(long long&) { return false; }
  virtual bool GetDefaultValueAs(double&) { return false; }
  // The mode flag and the value in one read.
  virtual bool GetModeAndState(int& /*mode*/, long long& /*value*/) { return false; }
  virtual bool GetModeAndValue(int& /*mode*/, double& /*value*/) { return false; }
};
