// A Modbus device built from a parsed JSON description: resource, sensor
// types, sensors, controls and inventory are made once, in the constructor,
// and copied out of the model, so a later parse does not touch the device.
// At run time it is a plain cAmbModbusDevice.
#pragma once

#include <cstdint>

#include "controller/modbus/json/modbus_json_parser.h"
#include "controller/modbus/modbus_device.h"

class cAmbModbusDeviceJson : public cAmbModbusDevice {
 public:
  // Sensor types the controller registers itself at start-up ("Normally
  // Closed", "Normally Open", "QHV Errors 1" and "2"); a description cannot
  // replace them.
  static constexpr int32_t kFirstReservedType = 320;
  static constexpr int32_t kLastReservedType = 323;

  cAmbModbusDeviceJson(cAmbModbusSubsystem* subsystem, const cAmbModbusJsonParser& model, uint32_t interfaceIndex,
                       uint8_t address, bool ascii);
  ~cAmbModbusDeviceJson() override = default;

 private:
  void RegisterSensorTypes(const cAmbModbusJsonParser& model);
  void CreateSensors(const cAmbModbusJsonParser& model);
  void CreateControls(const cAmbModbusJsonParser& model);
  void CreateInventory(const cAmbModbusJsonParser& model);
};

// The control output-type word of a description's control.
uint32_t AmbModbusJsonOutputTypeWord(const cAmbModbusJsonControl& control);
