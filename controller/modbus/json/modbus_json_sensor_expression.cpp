// The expression sensor built from a description's expression, as generated
// driver sources construct it.
#include "controller/modbus/json/modbus_json_sensor_expression.h"

// Wraps the JSON expression in a cAmbModbusJsonSensorExpression and hands it, with the other
// arguments unchanged, to the constructor that takes a sensor expression, so no set-up is repeated
// here. The wrapper holds its own copy of the expression but is a temporary that ends with this
// call, so whatever the signal keeps must be a copy, which Clone() can supply.
cAmbModbusExpressionSensorSignal::cAmbModbusExpressionSensorSignal(
    cAmbModbusDevice& device, const std::string& name, const cAmbModbusJsonExpression& expression, uint32_t group,
    SaHpiSensorTypeT sensorType, uint8_t rangeFlags, double minimum, double maximum, double scale,
    SaHpiEventCategoryT eventCategory, SaHpiSensorReadingTypeT readingType, SaHpiSensorUnitsT baseUnits,
    SaHpiSensorUnitsT modifierUnits, SaHpiSensorModUnitUseT modifierUse, bool percentage, uint32_t pollingInterval,
    bool cyclic)
    : cAmbModbusExpressionSensorSignal(device, name, cAmbModbusJsonSensorExpression(expression), group, sensorType,
                                       rangeFlags, minimum, maximum, scale, eventCategory, readingType, baseUnits,
                                       modifierUnits, modifierUse, percentage, pollingInterval, cyclic) {}
