// Sensors of Modbus devices. Every sensor (and every control, see
// modbus_control.h) is a cAmbModbusSignal: a framework signal that knows where
// its value lives on the bus (a register id), which register group it is
// read with, and its last raw value. The reads themselves are the device's
// (cAmbModbusDevice::ReadSignal on demand, UpdateSignals in the update
// cycle); a reading only converts what the device stored.
//
// Register id: bits 0-15 the address on the wire, bits 16-17 the table
// (0 holding registers, AMB_MODBUS_INPUT_REGISTER, AMB_MODBUS_BIT for coils,
// AMB_MODBUS_INPUT_BIT for discrete inputs); all ones = no register.
//
// Every member is read and written under the Modbus subsystem's device lock.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "controller/core/device/local_signal.h"
#include "controller/modbus/modbus_register_provider.h"

class cAmbModbusDevice;
class cAmbModbusJsonExpression;

inline constexpr uint32_t AMB_MODBUS_INPUT_REGISTER = 0x10000;
inline constexpr uint32_t AMB_MODBUS_BIT = 0x20000;
inline constexpr uint32_t AMB_MODBUS_INPUT_BIT = 0x30000;
inline constexpr uint32_t kAmbModbusNoRegister = 0xFFFFFFFFu;
inline constexpr uint32_t kAmbModbusTableMask = 0x30000;

// A cached value younger than this is served without a bus read.
inline constexpr uint64_t kAmbModbusCacheNs = 100'000'000;
// Default polling interval of sensors that are polled at all.
inline constexpr uint32_t kAmbModbusDefaultPollMs = 3000;

// Steady-clock nanoseconds (never 0).
uint64_t AmbModbusNowNs();
// A usable scale: 0, NaN and infinity would make the power-of-ten loops run
// for ever and divide by zero; they stop a debug build here and are taken
// as 1 (logged) otherwise.
double AmbModbusCheckedScale(double scale, const std::string& name);
// The largest power of ten not above |scale| (1 for |scale| = 1).
double AmbModbusResolution(double scale);
// Toward zero, except that a value within rounding error of an integer is
// that integer (23 / 0.1 is 229.99999999999997 in binary floating point).
double AmbModbusTowardZero(double value);

class cAmbModbusSignal : public cAmbLocalSignal {
 public:
  cAmbModbusSignal(cAmbModbusDevice& device, const std::string& name, uint32_t registerId, double scale,
                   uint32_t group);
  ~cAmbModbusSignal() override;

  // The scaled value (raw x scale, no bias) after a refresh like GetRawValue.
  virtual bool GetReading(double& value);
  virtual bool GetInfoText(std::string& text);
  virtual bool GetName(std::string& name);
  virtual uint32_t GetFirstRegister() const { return RegisterId; }
  virtual uint32_t GetLastRegister() const { return RegisterId; }

  // The cached raw value of a single-register signal; older than 100 ms (or
  // never read) it is read through the device first.
  bool GetRawValue(uint16_t& raw);
  // Stores a value the device read (caller holds the device lock).
  void StoreRaw(uint16_t raw, uint64_t now);

  void SetBias(double bias) { Bias = bias; }
  void SetBaseUnitModifier(int8_t modifier) { Extended.Field3 = modifier; }

  cAmbModbusDevice* Device;
  uint16_t RawValue = 0;
  double ScaledValue = 0;
  uint64_t ReadTime = 0;  // steady ns of the last successful read; 0: never
  double Minimum = 0;
  double Maximum = 0;
  std::string SignalName;
  uint32_t Group = 0;  // 0: read on its own; equal non-zero values: one block
  uint32_t RegisterId = 0;
  double Scale = 1;
  double Bias = 0;
  bool Cyclic = true;  // refreshed by the asynchronous update cycle

 protected:
  // The data format, range, resolution and threshold part shared by the
  // value sensors; a threshold sensor gets a 3000 ms default interval.
  void SetUpValueSensor(SaHpiSensorTypeT sensorType, uint8_t rangeFlags, double minimum, double maximum,
                        SaHpiEventCategoryT eventCategory, SaHpiSensorReadingTypeT readingType,
                        SaHpiSensorUnitsT baseUnits, SaHpiSensorUnitsT modifierUnits,
                        SaHpiSensorModUnitUseT modifierUse, bool percentage, uint32_t pollingInterval);
  // Reading type, value and supported flag from a number.
  static SaErrorT FillReading(SaHpiSensorReadingT& reading, SaHpiSensorReadingTypeT type, double value);
};

// One register: value = raw x scale + bias.
class cAmbModbusSensorSignal : public cAmbModbusSignal {
 public:
  cAmbModbusSensorSignal(cAmbModbusDevice& device, const std::string& name, uint32_t registerId, uint32_t group,
                         SaHpiSensorTypeT sensorType, uint8_t rangeFlags, double minimum, double maximum,
                         double scale, SaHpiEventCategoryT eventCategory, SaHpiSensorReadingTypeT readingType,
                         SaHpiSensorUnitsT baseUnits, SaHpiSensorUnitsT modifierUnits = 0,
                         SaHpiSensorModUnitUseT modifierUse = 0, bool percentage = false,
                         uint32_t pollingInterval = 0, bool cyclic = true);
  SaErrorT GetSensorReading(SaHpiSensorReadingT* reading, SaHpiEventStateT* state) override;
};

// Registers first..last as event states: state i is asserted while
// register first + i is non-zero (at most 16 states).
class cAmbModbusRangeSensorSignal : public cAmbModbusSignal {
 public:
  cAmbModbusRangeSensorSignal(cAmbModbusDevice& device, const std::string& name, uint32_t firstRegister,
                              uint32_t lastRegister, uint32_t group, SaHpiSensorTypeT sensorType,
                              SaHpiEventCategoryT eventCategory, uint32_t pollingInterval = 0, bool cyclic = true);
  SaErrorT GetSensorReading(SaHpiSensorReadingT* reading, SaHpiEventStateT* state) override;
  uint32_t GetLastRegister() const override { return LastRegister; }
  // Copies `count` values for the registers from the first one on (caller
  // holds the device lock); the first complete copy makes values available.
  void StoreValues(const uint16_t* values, size_t count, uint64_t now);

  uint32_t LastRegister;
  std::vector<uint16_t> Values;  // one per register; empty when first >= last
};

// A 32-bit value in the register and the next one, high word first unless
// LowWordFirst.
class cAmbModbusLongWordSensorSignal : public cAmbModbusRangeSensorSignal {
 public:
  cAmbModbusLongWordSensorSignal(cAmbModbusDevice& device, const std::string& name, uint32_t registerId,
                                 uint32_t group, SaHpiSensorTypeT sensorType, uint8_t rangeFlags, double minimum,
                                 double maximum, double scale, SaHpiEventCategoryT eventCategory,
                                 SaHpiSensorReadingTypeT readingType, SaHpiSensorUnitsT baseUnits,
                                 SaHpiSensorUnitsT modifierUnits = 0, SaHpiSensorModUnitUseT modifierUse = 0,
                                 bool percentage = false, uint32_t pollingInterval = 0, bool cyclic = true);
  SaErrorT GetSensorReading(SaHpiSensorReadingT* reading, SaHpiEventStateT* state) override;

  bool LowWordFirst = false;

 protected:
  // The 32 bits in word order; false until the device stored both words.
  bool Word(uint32_t& value) const;
};

// The two registers as one IEEE 754 single, FLOAT64 reading, no scale.
class cAmbModbusSingleFloatSensorSignal : public cAmbModbusLongWordSensorSignal {
 public:
  cAmbModbusSingleFloatSensorSignal(cAmbModbusDevice& device, const std::string& name, uint32_t registerId,
                                    uint32_t group, SaHpiSensorTypeT sensorType, uint8_t rangeFlags, double minimum,
                                    double maximum, double resolution, SaHpiEventCategoryT eventCategory,
                                    SaHpiSensorUnitsT baseUnits, SaHpiSensorUnitsT modifierUnits = 0,
                                    SaHpiSensorModUnitUseT modifierUse = 0, bool percentage = false,
                                    uint32_t pollingInterval = 0, bool cyclic = true);
  SaErrorT GetSensorReading(SaHpiSensorReadingT* reading, SaHpiEventStateT* state) override;
};

// Bits firstBit..lastBit (1 = least significant) of one register as event
// states; binary: state 0 "no bit set", state 1 "some bit set".
class cAmbModbusBitmaskSensorSignal : public cAmbModbusSignal {
 public:
  cAmbModbusBitmaskSensorSignal(cAmbModbusDevice& device, const std::string& name, uint32_t registerId,
                                uint32_t group, bool binary, uint32_t firstBit, uint32_t lastBit,
                                SaHpiSensorTypeT sensorType, SaHpiEventCategoryT eventCategory,
                                SaHpiSeverityT severity, uint32_t pollingInterval = 0, bool cyclic = true);
  SaErrorT GetSensorReading(SaHpiSensorReadingT* reading, SaHpiEventStateT* state) override;

  bool Binary;
  uint32_t FirstBit;
  uint32_t LastBit;
  uint16_t BitMask;
};

// The bit field's value as one of up to 16 listed values: state i when it
// equals value i, no state otherwise.
class cAmbModbusDiscreteSensorSignal : public cAmbModbusBitmaskSensorSignal {
 public:
  cAmbModbusDiscreteSensorSignal(cAmbModbusDevice& device, const std::string& name, uint32_t registerId,
                                 uint32_t group, uint32_t firstBit, uint32_t lastBit,
                                 const std::vector<uint16_t>& stateValues, SaHpiSensorTypeT sensorType,
                                 SaHpiEventCategoryT eventCategory, SaHpiSeverityT severity,
                                 uint32_t pollingInterval = 0, bool cyclic = true);
  SaErrorT GetSensorReading(SaHpiSensorReadingT* reading, SaHpiEventStateT* state) override;

  std::vector<uint16_t> StateValues;
};

// A set of registers (ascending, no duplicates) that expressions read; no
// reading of its own.
class cAmbModbusRegisterSetSensorSignal : public cAmbModbusSensorSignal, public cAmbModbusRegisterProvider {
 public:
  cAmbModbusRegisterSetSensorSignal(cAmbModbusDevice& device, const std::string& name, uint32_t registerCount,
                                    const uint32_t* registerIds, uint32_t group, SaHpiSensorTypeT sensorType,
                                    uint8_t rangeFlags, double minimum, double maximum, double scale,
                                    SaHpiEventCategoryT eventCategory, SaHpiSensorReadingTypeT readingType,
                                    SaHpiSensorUnitsT baseUnits, SaHpiSensorUnitsT modifierUnits = 0,
                                    SaHpiSensorModUnitUseT modifierUse = 0, bool percentage = false,
                                    uint32_t pollingInterval = 0, bool cyclic = true);
  SaErrorT GetSensorReading(SaHpiSensorReadingT* reading, SaHpiEventStateT* state) override;
  uint32_t GetFirstRegister() const override;
  uint32_t GetLastRegister() const override;
  // The index-th register id, or all ones.
  virtual uint32_t GetRegister(int32_t index) const;
  bool ReadModbusRegister(int32_t& value, int32_t registerId, bool isSigned) override;

  // Store values the device read (caller holds the device lock); an unknown
  // register changes nothing. A range block starts at the set's first
  // register and covers the set.
  void SetRegReading(uint32_t registerId, uint16_t value);
  void SetRegRangeReading(const uint16_t* block, size_t count);
  // Every register of the set has been stored at least once.
  bool HasAllValues() const;

  std::vector<uint32_t> Registers;
  std::vector<uint16_t> Values;

 private:
  std::vector<bool> m_stored;
};

// The expression of an expression sensor. The description parser supplies
// the implementation (its compiled expression); the sensor keeps its own
// copy and evaluates it over the register values the device stored.
class cAmbModbusSensorExpression {
 public:
  virtual ~cAmbModbusSensorExpression() = default;
  virtual std::unique_ptr<cAmbModbusSensorExpression> Clone() const = 0;
  // The register ids the expression refers to.
  virtual std::vector<uint32_t> ReferencedRegisters() const = 0;
  // Evaluates with register values from `registers`; false when it cannot.
  virtual bool Evaluate(cAmbModbusRegisterProvider& registers, SaHpiSensorReadingT& result) = 0;
};

class cAmbModbusExpressionSensorSignal : public cAmbModbusRegisterSetSensorSignal {
 public:
  cAmbModbusExpressionSensorSignal(cAmbModbusDevice& device, const std::string& name,
                                   const cAmbModbusSensorExpression& expression, uint32_t group,
                                   SaHpiSensorTypeT sensorType, uint8_t rangeFlags, double minimum, double maximum,
                                   double scale, SaHpiEventCategoryT eventCategory,
                                   SaHpiSensorReadingTypeT readingType, SaHpiSensorUnitsT baseUnits,
                                   SaHpiSensorUnitsT modifierUnits = 0, SaHpiSensorModUnitUseT modifierUse = 0,
                                   bool percentage = false, uint32_t pollingInterval = 0, bool cyclic = true);
  // The same from a description's expression (generated driver sources;
  // defined with the description parser).
  cAmbModbusExpressionSensorSignal(cAmbModbusDevice& device, const std::string& name,
                                   const cAmbModbusJsonExpression& expression, uint32_t group,
                                   SaHpiSensorTypeT sensorType, uint8_t rangeFlags, double minimum, double maximum,
                                   double scale, SaHpiEventCategoryT eventCategory,
                                   SaHpiSensorReadingTypeT readingType, SaHpiSensorUnitsT baseUnits,
                                   SaHpiSensorUnitsT modifierUnits = 0, SaHpiSensorModUnitUseT modifierUse = 0,
                                   bool percentage = false, uint32_t pollingInterval = 0, bool cyclic = true);
  SaErrorT GetSensorReading(SaHpiSensorReadingT* reading, SaHpiEventStateT* state) override;

 private:
  cAmbModbusExpressionSensorSignal(cAmbModbusDevice& device, const std::string& name,
                                   std::unique_ptr<cAmbModbusSensorExpression> copy,
                                   const std::vector<uint32_t>& registers, uint32_t group,
                                   SaHpiSensorTypeT sensorType, uint8_t rangeFlags, double minimum, double maximum,
                                   double scale, SaHpiEventCategoryT eventCategory,
                                   SaHpiSensorReadingTypeT readingType, SaHpiSensorUnitsT baseUnits,
                                   SaHpiSensorUnitsT modifierUnits, SaHpiSensorModUnitUseT modifierUse,
                                   bool percentage, uint32_t pollingInterval, bool cyclic);

  std::unique_ptr<cAmbModbusSensorExpression> m_expression;
};
