// The scalars that describe the device as a whole: identification, counts
// and the measurement units (scalar ids 0 to 11 and 33 to 35).
#include <cstring>

#include "client/amb_client.h"
#include "snmp/agx_devices.h"
#include "snmp/agx_objects.h"
#include "snmp/agx_resmap.h"

namespace {

constexpr int kReadOnly = SNMP_ERR_READONLY;
constexpr int kNotWritable = SNMP_ERR_GENERR;

// The maker's devices of the resource map, which the event thread keeps
// current: listing them from the controller reads every device's inventory,
// which waits while a bus is busy.
SaErrorT MakerDevices(SaHpiSessionIdT, AgxValue& out) {
  out = static_cast<uint32_t>(AgxResmapDeviceCount());
  return SA_OK;
}

template <SaErrorT (*Call)(SaHpiSessionIdT, SaHpiTextBufferT*)>
constexpr auto Text = AgxScalarGetter<SaHpiTextBufferT, Call>;
template <SaErrorT (*Call)(SaHpiSessionIdT, SaHpiUint32T*)>
constexpr auto Count = AgxScalarGetter<SaHpiUint32T, Call>;

SaErrorT Resources(SaHpiSessionIdT, AgxValue& out) {
  out = static_cast<uint32_t>(AgxResmapResourceCount());
  return SA_OK;
}

SaErrorT ManagedSensors(SaHpiSessionIdT session, AgxValue& out) {
  SaHpiUint32T n = 0;
  const SaErrorT rv = ambHpiInstrumentCountGet(session, 0, SAHPI_SENSOR_RDR, &n);
  if (rv == SA_OK) out = n;
  return rv;
}

SaErrorT NoCascade(SaHpiSessionIdT, AgxValue& out) {
  out = int32_t{2};
  return SA_OK;
}

// A measurement unit's name: `metric` when its byte is 0, else `other`.
template <SaHpiUint8T AmbHpiMeasurementUnitsT::*Unit>
SaErrorT UnitName(SaHpiSessionIdT session, AgxValue& out, const char* metric, const char* other) {
  AmbHpiMeasurementUnitsT units{};
  const SaErrorT rv = ambHpiGlobalMeasurementUnitsGet(session, &units);
  const char* name = units.*Unit != 0 ? other : metric;
  if (rv == SA_OK) out = AgxTextOfOctets(reinterpret_cast<const u_char*>(name), std::strlen(name));
  return rv;
}

SaErrorT Temperature(SaHpiSessionIdT session, AgxValue& out) {
  return UnitName<&AmbHpiMeasurementUnitsT::TemperatureUnits>(session, out, "Celsius", "Fahrenheit");
}
SaErrorT Length(SaHpiSessionIdT session, AgxValue& out) {
  return UnitName<&AmbHpiMeasurementUnitsT::LengthUnits>(session, out, "Meters", "Feet");
}
SaErrorT Pressure(SaHpiSessionIdT session, AgxValue& out) {
  return UnitName<&AmbHpiMeasurementUnitsT::PressureUnits>(session, out, "Pascals", "PSI");
}

// The new host name: the value's bytes up to the first zero byte (an OCTET
// STRING carries no terminator) and at most 255; the variable keeps that text.
SaErrorT SetDeviceName(SaHpiSessionIdT session, netsnmp_variable_list* var) {
  const size_t length = var->val.string != nullptr ? strnlen(reinterpret_cast<const char*>(var->val.string), var->val_len) : 0;
  const SaHpiTextBufferT name = AgxTextOfOctets(var->val.string, length);
  const SaErrorT rv = ambHpiHostNameSet(session, &name);
  if (rv == SA_OK) snmp_set_var_typed_value(var, ASN_OCTET_STR, name.Data, name.DataLength);
  return rv;
}

SaErrorT SetZCoordinateUnits(SaHpiSessionIdT session, netsnmp_variable_list* var) {
  return ambHpiExternalSensorZCoordSet(session, static_cast<uint32_t>(*var->val.integer));
}

constexpr AgxScalarDef kScalars[] = {
    {0, kAgxUnsigned, MakerDevices, 0, nullptr, kNotWritable},
    {1, kAgxText, Text<ambHpiHostNameGet>, ASN_OCTET_STR, SetDeviceName, 0},
    {2, kAgxText, Text<ambHpiGetHardwareVersion>, 0, nullptr, kReadOnly},
    {3, kAgxText, Text<ambHpiGetFirmwareVersion>, 0, nullptr, kReadOnly},
    {4, kAgxText, Text<ambHpiGetUTCOffset>, 0, nullptr, kReadOnly},
    {5, kAgxUnsigned, Resources, 0, nullptr, kNotWritable},
    {6, kAgxUnsigned, Count<ambHpiExternalSensorCountGet>, 0, nullptr, kNotWritable},
    {7, kAgxUnsigned, ManagedSensors, 0, nullptr, kReadOnly},
    {8, kAgxUnsigned, Count<ambHpiExternalSensorZCoordGet>, ASN_GAUGE, SetZCoordinateUnits, 0},
    {9, kAgxUnsigned, Count<ambServerReachabilityGetCount>, 0, nullptr, kReadOnly},
    {10, kAgxText, Text<ambHpiGetDeviceModel>, 0, nullptr, kReadOnly},
    {11, kAgxInteger, NoCascade, 0, nullptr, kReadOnly},
    {33, kAgxText, Temperature, 0, nullptr, kNotWritable},
    {34, kAgxText, Length, 0, nullptr, kNotWritable},
    {35, kAgxText, Pressure, 0, nullptr, kNotWritable},
};

}  // namespace

std::span<const AgxScalarDef> AgxDeviceScalars() { return kScalars; }
