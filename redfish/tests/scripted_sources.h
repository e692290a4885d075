// Sources whose answers a test sets, for the resources that read a
// SensorSource or an EffecterSource: an empty value is not available.
#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "redfish/effecter_source.h"
#include "redfish/sensor_source.h"

namespace redfishtest {

// Turns the optional values a test stores in public fields into the answers of the source
// interfaces: each scripted getter hands its field to Put, which writes the caller's variable when
// there is a value and returns whether it did. Writes are kept for the test to inspect, threshold
// sets in `written` and effecter calls as text in `calls`. Gate stands apart: it holds calling
// threads until the test opens it, so that a test can put two threads in order without sleeping.
// The scripted classes have no lock, so their fields should be set before another thread reads
// them; Gate guards its state with a mutex.
template <typename T>
bool Put(const std::optional<T>& from, T& to) {
  if (from) to = *from;
  return from.has_value();
}

// A source whose answers the test sets; an empty value is not available.
class ScriptedSource : public SensorSource {
 public:
  std::optional<double> reading, apparent, reactive, powerFactor, accuracy, rangeMin, rangeMax;
  std::optional<int32_t> precision, interval;
  std::optional<bool> numeric;
  std::optional<std::string> type, units;
  std::optional<SensorThresholds> thresholds;
  std::optional<std::vector<std::string>> possible, current;
  std::optional<uint64_t> stateMask, number;
  // Nothing derives the integer answers from the double fields above: with `reading` alone set,
  // GetIntegerReading still returns false.
  std::optional<int64_t> integerReading, integerRangeMin, integerRangeMax;
  std::optional<SensorIntegerThresholds> integerThresholds;
  bool acceptSet = true;
  std::vector<SensorThresholds> written;

  bool GetReading(double& v) override { return Put(reading, v); }
  bool GetApparentVA(double& v) override { return Put(apparent, v); }
  bool GetReactiveVAR(double& v) override { return Put(reactive, v); }
  bool GetPowerFactor(double& v) override { return Put(powerFactor, v); }
  bool GetAccuracy(double& v) override { return Put(accuracy, v); }
  bool GetReadingRangeMin(double& v) override { return Put(rangeMin, v); }
  bool GetReadingRangeMax(double& v) override { return Put(rangeMax, v); }
  bool GetPrecision(int32_t& v) override { return Put(precision, v); }
  bool GetSensingInterval(int32_t& v) override { return Put(interval, v); }
  bool IsNumeric(bool& v) override { return Put(numeric, v); }
  bool GetReadingType(std::string& v) override { return Put(type, v); }
  bool GetReadingUnits(std::string& v) override { return Put(units, v); }
  bool GetThresholds(SensorThresholds& v) override { return Put(thresholds, v); }
  bool GetPossibleStates(std::vector<std::string>& v) override { return Put(possible, v); }
  bool GetCurrentStates(std::vector<std::string>& v) override { return Put(current, v); }
  bool GetCurrentStateMask(uint64_t& v) override { return Put(stateMask, v); }
  bool GetSensorNumber(uint64_t& v) override { return Put(number, v); }
  bool GetIntegerReading(int64_t& v) override { return Put(integerReading, v); }
  bool GetIntegerRangeMin(int64_t& v) override { return Put(integerRangeMin, v); }
  bool GetIntegerRangeMax(int64_t& v) override { return Put(integerRangeMax, v); }
  bool GetIntegerThresholds(SensorIntegerThresholds& v) override { return Put(integerThresholds, v); }
  // A refused set returns before anything is recorded, so `written` holds accepted sets only. An
  // accepted one replaces the whole struct, mask included, and the next GetThresholds reads it
  // back.
  bool SetThresholds(const SensorThresholds& t) override {
    if (!acceptSet) return false;
    written.push_back(t);
    thresholds = t;
    return true;
  }
};

// An output whose answers the test sets; the setters record their calls
// ("automatic", "state 3", "value 20.5") and answer `accept`.
class ScriptedEffecter : public EffecterSource {
 public:
  std::optional<int> numeric, mode, defaultMode;
  // `state` and `value` are separate answers: the type of the caller's variable picks the
  // GetValueAs overload and with it the field, so one can be set while the other stays
  // unavailable.
  std::optional<long long> state, defaultState;
  std::optional<double> value, defaultValue, rangeMin, rangeMax, accuracy;
  std::optional<std::string> units, type;
  std::optional<std::vector<std::string>> states;
  bool accept = true;
  std::vector<std::string> calls;

  bool IsNumeric(int& v) override { return Put(numeric, v); }
  bool GetMode(int& v) override { return Put(mode, v); }
  bool GetDefaultMode(int& v) override { return Put(defaultMode, v); }
  bool GetValueAs(long long& v) override { return Put(state, v); }
  bool GetValueAs(double& v) override { return Put(value, v); }
  bool GetDefaultValueAs(long long& v) override { return Put(defaultState, v); }
  bool GetDefaultValueAs(double& v) override { return Put(defaultValue, v); }
  bool GetValueRangeMin(double& v) override { return Put(rangeMin, v); }
  bool GetValueRangeMax(double& v) override { return Put(rangeMax, v); }
  bool GetAccuracy(double& v) override { return Put(accuracy, v); }
  bool GetValueUnits(std::string& v) override { return Put(units, v); }
  bool GetValueType(std::string& v) override { return Put(type, v); }
  bool GetStates(std::vector<std::string>& v) override { return Put(states, v); }
  bool SetAutomaticMode() override { return Record("automatic"); }
  bool SetValueAs(long long v) override { return Record("state " + std::to_string(v)); }
  bool SetValueAs(double v) override {
    std::ostringstream text;
    // The stream's default format has six significant digits and drops trailing zeros: 20.5 gives
    // "value 20.5" and 20.0 gives "value 20", where std::to_string would give 20.500000.
    text << "value " << v;
    return Record(text.str());
  }

 private:
  // Records before it answers, so a refused call is in the list too, unlike ScriptedSource. The
  // answer fields do not change: after SetValueAs(20.5) GetValueAs still gives what the test put
  // in `value`.
  bool Record(const std::string& call) {
    calls.push_back(call);
    return accept;
  }
};

// A controller call that a test can hold: Pass() counts the callers and
// waits while the gate is shut.
class Gate {
 public:
  void Pass() {
    std::unique_lock<std::mutex> lock(mutex_);
    // Counted and announced before the wait, so that WaitForCallers sees a caller that is still
    // held. The count never goes down: it tells how many have come, not how many are waiting.
    ++passing_;
    changed_.notify_all();
    // Waiting releases the mutex, which lets Set and further callers in. The condition is checked
    // again at each wake, so the notice of another arrival does not let a held caller through.
    changed_.wait(lock, [&] { return open_; });
  }
  void Set(bool open) {
    std::lock_guard<std::mutex> lock(mutex_);
    open_ = open;
    // Held callers and WaitForCallers share one condition variable, so all are woken; waking a
    // single one could pick a thread whose condition still fails.
    changed_.notify_all();
  }
  // Whether `count` callers have come (within a generous deadline).
  bool WaitForCallers(int count) {
    std::unique_lock<std::mutex> lock(mutex_);
    // Gives false when the deadline passes first, so a caller that never comes fails the test
    // instead of hanging it.
    return changed_.wait_for(lock, std::chrono::seconds(30), [&] { return passing_ >= count; });
  }
  int Callers() {
    std::lock_guard<std::mutex> lock(mutex_);
    return passing_;
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  // Open from the start: callers are held only after Set(false).
  bool open_ = true;
  int passing_ = 0;
};

}  // namespace redfishtest
