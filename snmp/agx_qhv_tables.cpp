// "QHV devices config table" and "QHV devices sensor count table": one row
// per device of the maker, index = the device's resource id. The columns
// use the device operations, whose numbers follow the device's family.
#include "snmp/agx_devices.h"
#include "snmp/agx_objects.h"
#include "snmp/agx_resmap.h"

namespace {

SaErrorT Id(SaHpiSessionIdT, const AgxRow& row, AgxValue& out) {
  if (AgxResmapDeviceCount() == 0) return SA_ERR_HPI_NOT_PRESENT;
  out = row.index;
  return SA_OK;
}

template <SaErrorT (*Call)(SaHpiSessionIdT, uint32_t, bool*)>
SaErrorT Switch(SaHpiSessionIdT session, const AgxRow& row, AgxValue& out) {
  bool on = false;
  const SaErrorT rv = Call(session, row.index, &on);
  if (rv == SA_OK) out = static_cast<uint8_t>(on ? 1 : 0);
  return rv;
}


SaErrorT SetSwitch(SaHpiSessionIdT session, const AgxRow& row, const AgxValue& value) {
  return AgxDevDigital1Set(session, row.index, std::get<uint8_t>(value) == 1);
}

template <SaErrorT (*Call)(SaHpiSessionIdT, uint32_t, int32_t)>
SaErrorT SetAnalog(SaHpiSessionIdT session, const AgxRow& row, const AgxValue& value) {
  return Call(session, row.index, std::get<int32_t>(value));
}

SaErrorT SetDigitalC(SaHpiSessionIdT session, const AgxRow& row, const AgxValue& value) {
  return std::get<uint8_t>(value) == 1 ? AgxDevDigitalCOn(session, row.index) : AgxDevDigitalCOff(session, row.index);
}

// The device's sensor RDRs, read afresh.
SaErrorT SensorCount(SaHpiSessionIdT session, const AgxRow& row, AgxValue& out) {
  if (AgxResmapDeviceCount() == 0) return SA_ERR_HPI_NOT_PRESENT;
  AgxResourceEntry entry;
  AgxResmapGetSensorList(session, row.index, entry);
  out = static_cast<uint32_t>(entry.sensors.size());
  return SA_OK;
}

constexpr AgxColumn kConfigColumns[] = {
    {kAgxUnsigned, Id, AgxReadOnlySet},
    {kAgxTruth, Switch<AgxDevDigital1Get>, SetSwitch},
    {kAgxUnsigned, AgxIndexGetter<uint32_t, AgxDevSensorValueGet>, AgxReadOnlySet},
    {kAgxInteger, AgxIndexGetter<int32_t, AgxDevAnalogAGet>, SetAnalog<AgxDevAnalogASet>},
    {kAgxInteger, AgxIndexGetter<int32_t, AgxDevAnalogBGet>, SetAnalog<AgxDevAnalogBSet>},
    {kAgxTruth, Switch<AgxDevDigitalCGet>, SetDigitalC},
    {kAgxTruth, Switch<AgxDevDigitalCGet>, SetDigitalC},
    {kAgxText, AgxIndexGetter<SaHpiTextBufferT, AgxDevProductNameGet>, AgxReadOnlySet},
    {kAgxText, AgxIndexGetter<SaHpiTextBufferT, AgxDevProductVersionGet>, AgxReadOnlySet},
};

constexpr AgxColumn kSensorCountColumns[] = {
    {kAgxUnsigned, SensorCount, AgxReadOnlySet},
};

}  // namespace

std::span<const AgxColumn> AgxQhvConfigColumns() { return kConfigColumns; }
std::span<const AgxColumn> AgxQhvSensorCountColumns() { return kSensorCountColumns; }
