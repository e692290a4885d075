// AmbcEffecter: the EffecterSource of one controller control. Every value an
// Effecter shows and every change a client makes is one controller call;
// analog controls are read and set as floating-point numbers where the
// controller offers it. A control's output type of 256 and more carries its
// unit: bits 8-15 the base unit and 16-23 the modifier unit (sensor unit
// codes), bits 24-25 the modifier use (1 per, 2 times), bit 26 percentage,
// bits 27-31 a signed decimal exponent.
#pragma once

#include <string>
#include <vector>

#include "redfish/backend/hpi_effecter.h"

class AmbcEffecter : public HpiEffecter {
 public:
  using HpiEffecter::HpiEffecter;
  using HpiEffecter::GetDefaultValueAs;

  bool GetControlNumber(uint64_t& number) override;
  // 1 for an analog control.
  bool IsNumeric(int& numeric) override;
  bool GetMode(int& mode) override;
  // A digital or analog state sign-extended, a discrete one zero-extended.
  bool GetModeAndState(int& mode, long long& value) override;
  // Digital and discrete states as numbers; analog controls as the
  // controller's floating-point value, else their integer state.
  bool GetModeAndValue(int& mode, double& value) override;
  // A digital control: "Off", "On", "PulseOff", "PulseOn"; a discrete one:
  // the controller's names, one per state.
  bool GetStates(std::vector<std::string>& states) override;
  bool SetAutomaticMode() override;
  // The low 32 bits of `value` as the control's state, in manual mode.
  bool SetValueAs(long long value) override;
  // An analog control takes the number as it is; where the controller has
  // no floating-point set (-1002), and for the other types, the value
  // truncated toward zero is set as an integer.
  bool SetValueAs(double value) override;
  // The unit's name with its decimal prefix ("KiloWatts*Hours"), "Percent";
  // false without a unit code or for a unit without a name.
  bool GetValueUnits(std::string& units) override;
  // The quantity of the base unit ("Temperature", "EnergykWh", ...).
  bool GetValueType(std::string& type) override;
  // Analog controls: the controller's floating-point range, else the RDR's.
  bool GetValueRangeMin(double& value) override;
  bool GetValueRangeMax(double& value) override;
  bool GetDefaultMode(int& mode) override;
  // Analog controls: the controller's floating-point default, else the
  // integer default.
  bool GetDefaultValueAs(double& value) override;

 private:
  bool ReadControl(SaHpiCtrlModeT& mode, SaHpiCtrlStateT& state) const;
  bool SetState(SaHpiCtrlModeT mode, long long value) const;
  // The analog range of the controller: minimum, maximum, default.
  bool ReadAnalogRange(double (&range)[3]) const;
};
