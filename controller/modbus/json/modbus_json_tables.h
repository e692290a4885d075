// Name tables of Modbus JSON descriptions. An enumerated key takes a name or
// an integer: an integer is the value itself; a string has its white space
// removed and is compared, ignoring case, with the table's names in order.
#pragma once

#include <cstdint>
#include <vector>

#include <nlohmann/json.hpp>

struct cAmbModbusJsonName {
  const char* Name;
  int64_t Value;
};
using cAmbModbusJsonNameTable = std::vector<cAmbModbusJsonName>;

const cAmbModbusJsonNameTable& AmbJsonSeverityTable();
const cAmbModbusJsonNameTable& AmbJsonRegisterTable();
const cAmbModbusJsonNameTable& AmbJsonEntityTypeTable();
const cAmbModbusJsonNameTable& AmbJsonUnitsTable();
const cAmbModbusJsonNameTable& AmbJsonUnitModifierTable();
const cAmbModbusJsonNameTable& AmbJsonSensorKindTable();
const cAmbModbusJsonNameTable& AmbJsonSensorTypeTable();
const cAmbModbusJsonNameTable& AmbJsonReadingTypeTable();
const cAmbModbusJsonNameTable& AmbJsonEventCategoryTable();
const cAmbModbusJsonNameTable& AmbJsonControlTypeTable();
const cAmbModbusJsonNameTable& AmbJsonOutputTypeTable();

// The value of `value` by the table's rule; false for a name that matches
// no row and for any value that is neither an integer nor a string.
bool AmbJsonLookup(const nlohmann::json& value, const cAmbModbusJsonNameTable& table, int32_t* out);
