// The data source of a Circuit: it brings the circuit's changing properties
// up to date and resets the circuit's metering. The backend implements it
// over the controller API.
#pragma once

class Circuit;

class CircuitSource {
 public:
  virtual ~CircuitSource() = default;

  // Refreshes the properties that the source owns (breaker state, power
  // state, status); `force` skips an interval of its own. Called by one
  // refresher at a time; the controller is read first, and the values are
  // then set through Circuit::ApplyRefresh. May throw Http errors.
  virtual void Update(Circuit& circuit, bool force) = 0;
  // Resets the circuit's meters; the controller's result code. May throw
  // Http errors (501 without a meter to reset).
  virtual int ResetMetrics() = 0;
};
