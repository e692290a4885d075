// "QHV devices config table" and "QHV devices sensor count table": one row
// per device of the maker, index = the device's resource id. The columns
// use the device operations, whose numbers follow the device's family.
#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>

#include "client/amb_client.h"
#include "snmp/agx_devices.h"
#include "snmp/agx_objects.h"
#include "snmp/agx_request.h"
#include "snmp/agx_resmap.h"
#include "snmp/agx_row_cache.h"
#include "snmp/agx_workers.h"

namespace {

SaErrorT Id(SaHpiSessionIdT, const AgxRow& row, AgxValue& out) {
  if (AgxResmapDeviceCount() == 0) return SA_ERR_HPI_NOT_PRESENT;
  out = row.index;
  return SA_OK;
}

// A device control's state as the agent holds it. A read of a device's
// control waits for the field bus, which may be busy for longer than a
// request may take: a request answers the state the resource map holds (a
// control worker refreshes it behind); a device the map holds without the
// control has none. A device the map does not hold, and every read of a
// SET, asks the controller.
SaErrorT HeldControl(SaHpiSessionIdT session, uint32_t resource, SaHpiCtrlNumT control, SaHpiCtrlTypeT type,
                     SaHpiCtrlStateT& state) {
  SaErrorT rv = SA_ERR_HPI_NOT_PRESENT;
  if (!AgxRows().Bypassed()) {
    rv = AgxResmapGetControlStateHeld(resource, control, &state, kAgxRowCacheAge);
    if (rv == SA_ERR_HPI_NOT_PRESENT && AgxResmapHoldsDevice(resource)) return rv;
  }
  if (rv == SA_ERR_HPI_NOT_PRESENT) {
    SaHpiCtrlModeT mode = 0;
    rv = saHpiControlGet(session, resource, control, &mode, &state);
  }
  if (rv != SA_OK) return rv;
  return state.Type == type ? SA_OK : SA_ERR_HPI_INVALID_DATA;
}

template <SaHpiCtrlNumT AgxDevNumbers::*Control>
SaErrorT Switch(SaHpiSessionIdT session, const AgxRow& row, AgxValue& out) {
  SaHpiCtrlStateT state{};
  const SaErrorT rv =
      HeldControl(session, row.index, AgxDevNumbersOf(session, row.index).*Control, SAHPI_CTRL_TYPE_DIGITAL, state);
  if (rv == SA_OK) out = static_cast<uint8_t>(state.StateUnion.Digital != SAHPI_CTRL_STATE_OFF ? 1 : 0);
  return rv;
}

template <SaHpiCtrlNumT AgxDevNumbers::*Control>
SaErrorT Analog(SaHpiSessionIdT session, const AgxRow& row, AgxValue& out) {
  SaHpiCtrlStateT state{};
  const SaErrorT rv =
      HeldControl(session, row.index, AgxDevNumbersOf(session, row.index).*Control, SAHPI_CTRL_TYPE_ANALOG, state);
  if (rv == SA_OK) out = static_cast<int32_t>(state.StateUnion.Analog);
  return rv;
}

// What a set through the device operations put into the controller, for
// the requests that answer the held state.
template <SaHpiCtrlNumT AgxDevNumbers::*Control>
void NoteDigital(SaHpiSessionIdT session, uint32_t resource, bool on) {
  SaHpiCtrlStateT state{};
  state.Type = SAHPI_CTRL_TYPE_DIGITAL;
  state.StateUnion.Digital = on ? SAHPI_CTRL_STATE_ON : SAHPI_CTRL_STATE_OFF;
  AgxResmapNoteControlState(resource, AgxDevNumbersOf(session, resource).*Control, state);
}

SaErrorT SetSwitch(SaHpiSessionIdT session, const AgxRow& row, const AgxValue& value) {
  const bool on = std::get<uint8_t>(value) == 1;
  const SaErrorT rv = AgxDevDigital1Set(session, row.index, on);
  if (rv == SA_OK) NoteDigital<&AgxDevNumbers::digital1>(session, row.index, on);
  return rv;
}

template <SaErrorT (*Call)(SaHpiSessionIdT, uint32_t, int32_t), SaHpiCtrlNumT AgxDevNumbers::*Control>
SaErrorT SetAnalog(SaHpiSessionIdT session, const AgxRow& row, const AgxValue& value) {
  const SaErrorT rv = Call(session, row.index, std::get<int32_t>(value));
  if (rv == SA_OK) {
    SaHpiCtrlStateT state{};
    state.Type = SAHPI_CTRL_TYPE_ANALOG;
    state.StateUnion.Analog = std::get<int32_t>(value);
    AgxResmapNoteControlState(row.index, AgxDevNumbersOf(session, row.index).*Control, state);
  }
  return rv;
}

SaErrorT SetDigitalC(SaHpiSessionIdT session, const AgxRow& row, const AgxValue& value) {
  const bool on = std::get<uint8_t>(value) == 1;
  const SaErrorT rv = on ? AgxDevDigitalCOn(session, row.index) : AgxDevDigitalCOff(session, row.index);
  if (rv == SA_OK) NoteDigital<&AgxDevNumbers::digitalC>(session, row.index, on);
  return rv;
}

// The value of the device's sensor. Its reading may come over the busy
// field bus: a worker reads it, and a request answers the value of the last
// read that finished, starting a new read behind when none is under way.
// Only a device not read before is waited for, and not for so long that
// the rest of the request would miss its deadline. A value is read again
// at most once within the rows' cache age.
constexpr std::chrono::milliseconds kSensorWait{250};

// Waiting for a device's first read ends this long before the request's
// deadline, whatever the request waited for before.
constexpr std::chrono::milliseconds kSensorWaitReserve{500};

struct HeldReading {
  bool pending = false;
  bool done = false;
  std::chrono::steady_clock::time_point read_at{};
  SaErrorT rv = SA_ERR_HPI_NOT_PRESENT;
  uint32_t value = 0;
};

struct HeldReadings {
  std::mutex mutex;
  std::condition_variable read;
  std::map<uint32_t, HeldReading> devices;
};

HeldReadings& Readings() {
  static auto* readings = new HeldReadings;  // workers may outlive the program's end
  return *readings;
}

SaErrorT ReadValue(SaHpiSessionIdT session, uint32_t resource, SaHpiSensorNumT sensor, uint32_t& value) {
  SaHpiSensorReadingT reading{};
  SaHpiEventStateT state = 0;
  const SaErrorT rv = saHpiSensorReadingGet(session, resource, sensor, &reading, &state);
  if (rv != SA_OK) return rv;
  if (reading.IsSupported == SAHPI_FALSE || reading.Type != SAHPI_SENSOR_READING_TYPE_UINT64)
    return SA_ERR_HPI_INVALID_DATA;
  value = static_cast<uint32_t>(reading.Value.SensorUint64);
  return SA_OK;
}

void StartRead(uint32_t resource, SaHpiSensorNumT sensor) {
  HeldReadings& held = Readings();
  held.devices[resource].pending = true;
  const bool started = AgxWorkSubmit(kAgxAnyOrder, [resource, sensor](SaHpiSessionIdT session) {
    HeldReadings& h = Readings();
    uint32_t value = 0;
    const SaErrorT rv = session != 0 ? ReadValue(session, resource, sensor, value) : SA_ERR_HPI_INVALID_SESSION;
    if (rv == SA_ERR_HPI_INVALID_SESSION && session != 0) return rv;  // read again in a new session
    {
      std::lock_guard<std::mutex> lock(h.mutex);
      HeldReading& r = h.devices[resource];
      r.pending = false;
      r.done = true;
      r.read_at = std::chrono::steady_clock::now();
      r.rv = rv;
      if (rv == SA_OK) r.value = value;
    }
    h.read.notify_all();
    return rv;
  });
  if (!started) held.devices[resource].pending = false;
}

SaErrorT SensorValue(SaHpiSessionIdT session, const AgxRow& row, AgxValue& out) {
  const SaHpiSensorNumT sensor = AgxDevNumbersOf(session, row.index).sensor;
  uint32_t value = 0;
  // A SET's reads ask the controller as it is.
  if (AgxRows().Bypassed()) {
    const SaErrorT rv = ReadValue(session, row.index, sensor, value);
    if (rv == SA_OK) out = value;
    return rv;
  }
  HeldReadings& held = Readings();
  std::unique_lock<std::mutex> lock(held.mutex);
  const auto now = std::chrono::steady_clock::now();
  // A value read within the rows' cache age is not read again.
  const HeldReading& last = held.devices[row.index];
  if (!last.pending && (!last.done || now - last.read_at >= kAgxRowCacheAge)) StartRead(row.index, sensor);
  if (!held.devices[row.index].done) {
    const auto deadline = std::min(now + kSensorWait, AgxRequestDeadline() - kSensorWaitReserve);
    held.read.wait_until(lock, deadline, [&] { return held.devices[row.index].done; });
  }
  const HeldReading& r = held.devices[row.index];
  if (!r.done) return SA_ERR_HPI_TIMEOUT;
  if (r.rv == SA_OK) out = r.value;
  return r.rv;
}

template <SaHpiIdrFieldTypeT Type>
SaErrorT ProductText(SaHpiSessionIdT session, const AgxRow& row, AgxValue& out) {
  SaHpiTextBufferT text{};
  const SaErrorT rv = AgxDevProductFieldOf(session, row.index, Type, &text);
  if (rv == SA_OK) out = text;
  return rv;
}

// The device's sensors as the resource map holds them (the event thread
// reads them again on every change of the device), else read afresh.
SaErrorT SensorCount(SaHpiSessionIdT session, const AgxRow& row, AgxValue& out) {
  if (AgxResmapDeviceCount() == 0) return SA_ERR_HPI_NOT_PRESENT;
  uint32_t count = 0;
  if (AgxResmapDeviceSensorCount(row.index, count)) {
    out = count;
    return SA_OK;
  }
  AgxResourceEntry entry;
  AgxResmapGetSensorList(session, row.index, entry);
  out = static_cast<uint32_t>(entry.sensors.size());
  return SA_OK;
}

constexpr AgxColumn kConfigColumns[] = {
    {kAgxUnsigned, Id, AgxReadOnlySet},
    {kAgxTruth, Switch<&AgxDevNumbers::digital1>, SetSwitch},
    {kAgxUnsigned, SensorValue, AgxReadOnlySet},
    {kAgxInteger, Analog<&AgxDevNumbers::analogA>, SetAnalog<AgxDevAnalogASet, &AgxDevNumbers::analogA>},
    {kAgxInteger, Analog<&AgxDevNumbers::analogB>, SetAnalog<AgxDevAnalogBSet, &AgxDevNumbers::analogB>},
    {kAgxTruth, Switch<&AgxDevNumbers::digitalC>, SetDigitalC},
    {kAgxTruth, Switch<&AgxDevNumbers::digitalC>, SetDigitalC},
    {kAgxText, ProductText<SAHPI_IDR_FIELDTYPE_PRODUCT_NAME>, AgxReadOnlySet},
    {kAgxText, ProductText<SAHPI_IDR_FIELDTYPE_PRODUCT_VERSION>, AgxReadOnlySet},
};

constexpr AgxColumn kSensorCountColumns[] = {
    {kAgxUnsigned, SensorCount, AgxReadOnlySet},
};

}  // namespace

std::span<const AgxColumn> AgxQhvConfigColumns() { return kConfigColumns; }
std::span<const AgxColumn> AgxQhvSensorCountColumns() { return kSensorCountColumns; }
