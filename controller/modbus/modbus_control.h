// Controls of Modbus devices: one holding register (or coil), a bit field of
// one register, or a 32-bit value in two registers. Controls keep no value:
// every query reads the device and every change writes it at once.
//
// Output-type word (how drivers pass output type and units): bits 0-7 the
// HPI control output type, 8-15 base units, 16-23 modifier units, 24-25
// modifier use, 26 percentage, 27-31 a signed power of ten.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "controller/modbus/modbus_signal.h"

class cAmbModbusControlSignal : public cAmbModbusSignal {
 public:
  // `scaleAnalog`: an analog control then works in register units; the
  // record's Oem holds the decimal exponent and its range is scaled.
  cAmbModbusControlSignal(cAmbModbusDevice& device, const std::string& name, uint32_t registerId,
                          SaHpiCtrlTypeT controlType, double minimum, double maximum, double scale,
                          SaHpiCtrlOutputTypeT outputType, double defaultValue, bool scaleAnalog = false);

  // The state is read in the two steps of ControlBusWords (the bit field's
  // and the long word's as well); a driver that reads its control some
  // other way overrides GetControlValue and ControlBusWords (0).
  SaErrorT GetControlValue(SaHpiCtrlModeT* mode, SaHpiCtrlStateT* state) override;
  SaErrorT SetControlValue(SaHpiCtrlModeT mode, const SaHpiCtrlStateT& state) override;
  int ControlBusWords() const override { return 1; }
  bool ReadControlBusWords(uint16_t* words, int count) override;
  SaErrorT ControlValueFromBusWords(const uint16_t* words, SaHpiCtrlModeT* mode, SaHpiCtrlStateT* state) override;

  void SetDefaultState(int value);
  void SetDefaultMode(SaHpiCtrlModeT mode) { CtrlRec().DefaultMode.Mode = mode; }
  void SetWriteOnly(bool writeOnly) { CtrlRec().WriteOnly = writeOnly ? SAHPI_TRUE : SAHPI_FALSE; }
  void SetDiscreteStates(const std::vector<std::string>& names) { StateNames = names; }

 protected:
  // The register contents as a state of the control's type (`value` signed
  // as `isSigned32` or 16 bits for analog).
  SaErrorT StateFromValue(uint32_t value, bool isSigned32, SaHpiCtrlStateT& state, const char* prefix);
  // The value to write for `state`: -1009 out of range, -1010 unsupported.
  SaErrorT ValueFromState(const SaHpiCtrlStateT& state, bool checkDiscreteRange, int64_t& value);
  // The mode checks every set starts with; true when the set is done.
  bool ModeDecides(SaHpiCtrlModeT mode, SaErrorT& result) const;
  // The answer of a write-only control of `type` (digital or discrete): its
  // default mode and default state, without reading the device.
  SaErrorT DefaultValue(SaHpiCtrlTypeT type, SaHpiCtrlModeT* mode, SaHpiCtrlStateT* state);
  // The checks of a write-only pulse control's set: SA_OK for ON or PULSE_ON
  // of a digital state in the default mode.
  SaErrorT CheckPulseOn(SaHpiCtrlModeT mode, const SaHpiCtrlStateT& state);
  bool Read(int32_t count, uint16_t* values);
};

class cAmbModbusBitmaskControlSignal : public cAmbModbusControlSignal {
 public:
  cAmbModbusBitmaskControlSignal(cAmbModbusDevice& device, const std::string& name, uint32_t registerId,
                                 uint32_t firstBit, uint32_t bitCount, SaHpiCtrlTypeT controlType, double minimum,
                                 double maximum, double scale, SaHpiCtrlOutputTypeT outputType, double defaultValue,
                                 bool scaleAnalog = false);
  SaErrorT ControlValueFromBusWords(const uint16_t* words, SaHpiCtrlModeT* mode, SaHpiCtrlStateT* state) override;
  SaErrorT SetControlValue(SaHpiCtrlModeT mode, const SaHpiCtrlStateT& state) override;

  uint32_t FirstBit;  // 1 = least significant
  uint32_t BitCount;

 private:
  uint32_t FieldMask() const;
};

class cAmbModbusLongWordControlSignal : public cAmbModbusControlSignal {
 public:
  cAmbModbusLongWordControlSignal(cAmbModbusDevice& device, const std::string& name, uint32_t registerId,
                                  SaHpiCtrlTypeT controlType, double minimum, double maximum, double scale,
                                  SaHpiCtrlOutputTypeT outputType, double defaultValue, bool scaleAnalog = false);
  int ControlBusWords() const override { return 2; }
  SaErrorT ControlValueFromBusWords(const uint16_t* words, SaHpiCtrlModeT* mode, SaHpiCtrlStateT* state) override;
  SaErrorT SetControlValue(SaHpiCtrlModeT mode, const SaHpiCtrlStateT& state) override;

  bool LowWordFirst = false;
};
