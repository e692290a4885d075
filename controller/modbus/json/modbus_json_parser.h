// Modbus JSON device descriptions: the parser, validator and holder of the
// parsed model (resource, sensor types, sensors, controls, inventory).
//
// The parser reads no bus itself: every expression it evaluates while
// parsing (conditions, value fields, inventory texts) reads registers
// through its own ReadModbusRegister, which a derived class answers (the
// JSON driver with reads from the device being described, the harness from
// a script or a live peer).
//
// Messages are appended to the caller's error and warning lists in the order
// they arise; an error makes the parse fail, a warning never does. One parse
// at a time; no lock of its own.
#pragma once

#include <cstdint>
#include <istream>
#include <list>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "common/SaHpi.h"
#include "common/reading_value.h"
#include "controller/modbus/json/modbus_json_expression.h"
#include "controller/modbus/modbus_register_provider.h"

using AmbJsonMessages = std::list<std::string>;

struct cAmbModbusJsonResource {
  std::string Name;
  int32_t FirmwareMajor = 0;
  int32_t FirmwareMinor = 0;
  int32_t EntityType = 0;
  int32_t Severity = 3;
  int32_t ProbeRegister = 0;  // register id; -1: the device is accepted without a read
};

struct cAmbModbusJsonSensorType {
  struct State {
    std::string Name;
    int32_t Severity = 3;
  };
  int32_t Id = 0;
  std::string Name;
  std::vector<State> States;
};

struct cAmbModbusJsonControl {
  std::string Name;
  int32_t Register = 0;
  int32_t StartBit = 0;
  int32_t BitCount = 0;
  int32_t ControlType = 0;  // 0 digital, 1 discrete, 2 analog
  bool Pulse = false;
  bool AutomaticMode = false;
  bool WriteOnly = false;
  bool LongWord = false;
  bool UseScaling = false;
  double Min = 0.0, Max = 0.0, Default = 0.0, Multiplier = 1.0;
  int32_t OutputType = 0;
  int32_t Units1 = 0, Units2 = 0, UnitModifier = 0;
  bool Percentage = false;
  bool ReverseHalfwords = false;
  int32_t BaseUnitsModifier = 0;
  SaHpiEntityPathT EntityPath{};
  std::vector<std::string> States;
};

struct cAmbModbusJsonInventory {
  std::string BoardManufacturingDateTime, BoardManufacturer, BoardName, BoardPartNumber, BoardSerialNumber;
  std::string ProductManufacturer, ProductName, ProductVersion, ProductPartNumber, ProductSerialNumber;
  std::string FileName;
};

class cAmbModbusJsonParser : public cAmbModbusRegisterProvider {
 public:
  struct cAmbModbusJsonSensor {
    int32_t Kind = 0;
    std::string Name;
    int32_t Register = 0;  // -1 for an expression sensor
    int32_t Group = 0;
    int32_t SensorType = 0;
    uint8_t EventCategory = 0;
    uint8_t RangeFlags = 0;  // 0x10 Min given, 0x08 Max given
    double Min = 0.0, Max = 0.0;
    double Factor = 1.0;
    double Bias = 0.0;
    int32_t ReadingType = 2;
    int32_t Units1 = 0, Units2 = 0, UnitModifier = 0;
    bool Percentage = false;
    int32_t BaseUnitsModifier = 0;
    SaHpiEntityPathT EntityPath{};
    int32_t StartBit = 0;
    uint32_t EndBit = 0;  // range kinds: the register id of "RegisterEnd"
    int32_t Severity = 1;
    bool ReverseHalfwords = false;
    std::vector<uint16_t> StateValues;
    cAmbModbusJsonExpression Expression;
    std::string ExpressionText;
  };

  ~cAmbModbusJsonParser() override = default;

  // Parses the file; true when no error was recorded by this parse. A file
  // that cannot be opened or read as JSON leaves the model as it was.
  virtual bool ParseFile(const std::string& fileName, AmbJsonMessages& errors, AmbJsonMessages& warnings);
  // Parses the description read from `in`; `fileName` is the name the
  // model keeps (the inventory's file id).
  bool ParseStream(const std::string& fileName, std::istream& in, AmbJsonMessages& errors, AmbJsonMessages& warnings);
  // Parses one document (the model is reset first).
  bool ParseDocument(const nlohmann::json& document, AmbJsonMessages& errors, AmbJsonMessages& warnings);

  // An expression text's value, reading registers through this parser;
  // throws std::runtime_error with the build, resolve or evaluation error.
  cAmbHpiSensorReadingT EvaluateExpression(const std::string& text);
  // The item's "Condition" holds (absent or empty: true).
  bool CheckCondition(const nlohmann::json& item);

  // ---- the model ----
  const cAmbModbusJsonResource& Resource() const { return m_Resource; }
  const std::vector<cAmbModbusJsonSensorType>& SensorTypes() const { return m_SensorTypes; }
  const std::vector<cAmbModbusJsonSensor>& Sensors() const { return m_Sensors; }
  const std::vector<cAmbModbusJsonControl>& Controls() const { return m_Controls; }
  const cAmbModbusJsonInventory& Inventory() const { return m_Inventory; }
  const std::string& FileName() const { return m_FileName; }

  // Sensor-type id of a type of this description named exactly `name`.
  bool FindSensorType(const std::string& name, int32_t* id) const;

 private:
  void ResetModel();
  void InitializeResource(const nlohmann::json& document);
  template <typename Record, typename Check, typename Build>
  bool ParseList(const nlohmann::json& document, const char* key, const char* prefix, std::vector<Record>& list,
                 Check check, Build build, AmbJsonMessages& errors, AmbJsonMessages& warnings);
  // The registers of each non-zero sensor group must fit one read.
  bool CheckGroupBlocks(AmbJsonMessages& errors);
  void BuildInventory(const nlohmann::json& inventory);
  void ReadTextField(const nlohmann::json& section, const char* key, std::string& text);

  cAmbModbusJsonResource m_Resource;
  std::vector<cAmbModbusJsonSensorType> m_SensorTypes;
  std::vector<cAmbModbusJsonSensor> m_Sensors;
  std::vector<cAmbModbusJsonControl> m_Controls;
  cAmbModbusJsonInventory m_Inventory;
  std::string m_FileName;
};

using cAmbModbusJsonSensor = cAmbModbusJsonParser::cAmbModbusJsonSensor;

// ---- value fields: a JSON number, or an expression text evaluated now ----
// Floating; the key must be there.
void ParseField(cAmbModbusJsonParser& parser, double& dest, const nlohmann::json& object, const char* key);
// Floating with a default for an absent key.
void ParseField(cAmbModbusJsonParser& parser, double& dest, const nlohmann::json& object, const char* key,
                double defaultValue);
// Integer (low 32 bits); the key must be there.
void ParseField(cAmbModbusJsonParser& parser, uint32_t& dest, const nlohmann::json& object, const char* key);
