// "External sensor config table" (every sensor of a resource other than 0,
// index = resource id, sensor number), "Managed sensor config table" (the
// managed sensors at resource 0, index = managed sensor number) and "QHV
// devices sensor config table" (the sensors of the maker's devices). The
// three share most of their columns: one accessor each, placed at its
// column in every table that has it.
#include <algorithm>
#include <array>
#include <cstdio>
#include <utility>

#include "client/amb_client.h"
#include "snmp/agx_devices.h"
#include "snmp/agx_objects.h"
#include "snmp/agx_resmap.h"
#include "snmp/agx_row_cache.h"

namespace {

// The reads a row's columns share, each made once for the row while it is
// kept (the rows' cache names a read by the address of its tag).
constexpr char kRdrRead = 0, kMasksRead = 0, kExtendedRead = 0, kThresholdsRead = 0, kManagedRead = 0,
               kRptRead = 0, kCoordinatesRead = 0, kUserTypeRead = 0, kAttachRead = 0;

// -------- values read from the sensor's RDR --------

using RdrField = AgxValue (*)(const SaHpiSensorRecT& sensor, const SaHpiRdrT& rdr);

// The columns built on this share one RDR per sensor, and Field picks the value. During a SET the
// cache is bypassed, so the device's stored RDR is passed over as well and the value comes from
// the controller.
template <RdrField Field>
SaErrorT SensorRdr(SaHpiSessionIdT session, const AgxRow& row, AgxValue& out) {
  SaHpiRdrT rdr{};
  // A device on the field bus: the RDR read with the device (a read now may
  // wait for the bus).
  if (!AgxRows().Bypassed() && AgxResmapDeviceSensorRdr(row.resource, row.instrument, rdr)) {
    out = Field(rdr.RdrTypeUnion.SensorRec, rdr);
    return SA_OK;
  }
  // The key names the resource and the sensor, so all RDR columns of a row meet at the same kept
  // read. The lambda copies session and row because it may run on the background thread after this
  // function has returned.
  const SaErrorT rv =
      AgxRowRead<SaHpiRdrT>({&kRdrRead, row.resource, row.instrument}, rdr, [=](SaHpiRdrT& read) {
        return saHpiRdrGetByInstrumentId(session, row.resource, SAHPI_SENSOR_RDR, row.instrument, &read);
      });
  if (rv == SA_OK) out = Field(rdr.RdrTypeUnion.SensorRec, rdr);
  return rv;
}

// An enumeration whose 0 ("none") the MIB shows as -1.
int32_t ZeroAsMinusOne(uint32_t value) { return value == 0 ? -1 : static_cast<int32_t>(value); }
// Turns any nonzero byte into 1, so a controller that answers 0xFF for true still reads 1.
uint8_t Truth(SaHpiBoolT value) { return value ? 1 : 0; }

// The name lies in the RDR around the sensor record, which is why an RdrField is given both.
constexpr RdrField kName = [](const SaHpiSensorRecT&, const SaHpiRdrT& rdr) -> AgxValue { return rdr.IdString; };
// Passed on as it is, 0 included, unlike the enumerations that go through ZeroAsMinusOne.
constexpr RdrField kType = [](const SaHpiSensorRecT& s, const SaHpiRdrT&) -> AgxValue {
  return static_cast<int32_t>(s.Type);
};
constexpr RdrField kCategory = [](const SaHpiSensorRecT& s, const SaHpiRdrT&) -> AgxValue {
  return ZeroAsMinusOne(s.Category);
};
constexpr RdrField kEnableCtrl = [](const SaHpiSensorRecT& s, const SaHpiRdrT&) -> AgxValue {
  return Truth(s.EnableCtrl);
};
// HPI counts from 0, the column from 1: SAHPI_SEC_PER_EVENT (0) reads 1 and SAHPI_SEC_READ_ONLY
// (2) reads 3.
constexpr RdrField kEventCtrl = [](const SaHpiSensorRecT& s, const SaHpiRdrT&) -> AgxValue {
  return static_cast<int32_t>(s.EventCtrl + 1);
};
constexpr RdrField kSupported = [](const SaHpiSensorRecT& s, const SaHpiRdrT&) -> AgxValue {
  return Truth(s.DataFormat.IsSupported);
};
// Unspecified units (0) read -1, while SAHPI_SU_DEGREES_C (1) stays 1.
constexpr RdrField kBaseUnits = [](const SaHpiSensorRecT& s, const SaHpiRdrT&) -> AgxValue {
  return ZeroAsMinusOne(s.DataFormat.BaseUnits);
};
// SAHPI_SMUU_NONE (0) reads -1: the sensor has no modifier units.
constexpr RdrField kModifierUse = [](const SaHpiSensorRecT& s, const SaHpiRdrT&) -> AgxValue {
  return ZeroAsMinusOne(s.DataFormat.ModifierUse);
};
constexpr RdrField kModifierUnits = [](const SaHpiSensorRecT& s, const SaHpiRdrT&) -> AgxValue {
  return ZeroAsMinusOne(s.DataFormat.ModifierUnits);
};
constexpr RdrField kPercentage = [](const SaHpiSensorRecT& s, const SaHpiRdrT&) -> AgxValue {
  return Truth(s.DataFormat.Percentage);
};
// A plain float and not a sensor reading, so its column is declared kAgxFloat2 and not through
// kReading.
constexpr RdrField kAccuracy = [](const SaHpiSensorRecT& s, const SaHpiRdrT&) -> AgxValue {
  return s.DataFormat.AccuracyFactor;
};
// A whole SaHpiSensorReadingT, which carries its own type beside the number; that is why the range
// columns use kReading.
constexpr RdrField kRangeMax = [](const SaHpiSensorRecT& s, const SaHpiRdrT&) -> AgxValue {
  return s.DataFormat.Range.Max;
};
constexpr RdrField kRangeMin = [](const SaHpiSensorRecT& s, const SaHpiRdrT&) -> AgxValue {
  return s.DataFormat.Range.Min;
};
constexpr RdrField kThresholdsAccessible = [](const SaHpiSensorRecT& s, const SaHpiRdrT&) -> AgxValue {
  return Truth(s.ThresholdDefn.IsAccessible);
};

// -------- simple values of the row --------

SaErrorT ResourceId(SaHpiSessionIdT, const AgxRow& row, AgxValue& out) {
  out = row.resource;
  return SA_OK;
}

// Sensor numbers run 1..65535; sensor 0 has a row but no number.
SaErrorT SensorNumber(SaHpiSessionIdT, const AgxRow& row, AgxValue& out) {
  // 1 and 65535 pass; 0 and 65536 return an error and leave the output unset.
  if (row.instrument == 0 || row.instrument > 0xFFFF) return SA_ERR_HPI_INVALID_PARAMS;
  out = row.instrument;
  return SA_OK;
}

// The key holds the resource id alone, without a sensor number, so the rows of 40 sensors of one
// resource share a single read of its tag.
SaErrorT ResourceTag(SaHpiSessionIdT session, const AgxRow& row, AgxValue& out) {
  SaHpiRptEntryT rpt{};
  const SaErrorT rv = AgxRowRead<SaHpiRptEntryT>(
      {&kRptRead, row.index}, rpt, [=](SaHpiRptEntryT& read) { return saHpiRptEntryGetByResourceId(session, row.index, &read); });
  if (rv == SA_OK) out = rpt.ResourceTag;
  return rv;
}

// std::get throws when the value holds another alternative, so this setter belongs only in a
// column whose type delivers a text buffer. The same holds for the other setters here and the type
// each of them takes.
SaErrorT SetResourceTag(SaHpiSessionIdT session, const AgxRow& row, const AgxValue& value) {
  return saHpiResourceTagSet(session, row.index, &std::get<SaHpiTextBufferT>(value));
}

// One setter serves all three tables. At resource 0 the instrument is a managed sensor's number
// and has a call of its own; elsewhere the sensor is named by resource, RDR type and number.
SaErrorT SetSensorName(SaHpiSessionIdT session, const AgxRow& row, const AgxValue& value) {
  const SaHpiTextBufferT& name = std::get<SaHpiTextBufferT>(value);
  if (row.resource == 0) return ambHpiSensorNameSet(session, row.instrument, &name);
  return ambHpiInstrumentNameSet(session, row.resource, SAHPI_SENSOR_RDR, row.instrument, &name);
}

// The assertion (first) or deassertion event mask as "0x%04X".
template <bool Assertion>
SaErrorT EventMask(SaHpiSessionIdT session, const AgxRow& row, AgxValue& out) {
  // Both masks come from one controller call and are kept as a pair, so the assertion and
  // deassertion columns of a row cost one read.
  std::pair<SaHpiEventStateT, SaHpiEventStateT> masks{};
  const SaErrorT rv = AgxRowRead<std::pair<SaHpiEventStateT, SaHpiEventStateT>>(
      {&kMasksRead, row.resource, row.instrument}, masks, [=](auto& read) {
        return saHpiSensorEventMasksGet(session, row.resource, row.instrument, &read.first, &read.second);
      });
  if (rv != SA_OK) return rv;
  char text[16];
  // At least four digits: a mask of 3 gives "0x0003". Even a 32-bit mask would need only 11
  // characters with the terminator, so the buffer has room.
  const int n = std::snprintf(text, sizeof text, "0x%04X", Assertion ? masks.first : masks.second);
  // The length from snprintf leaves out the terminating zero, so the text is six octets for a
  // 16-bit mask.
  out = AgxTextOfOctets(reinterpret_cast<const u_char*>(text), static_cast<size_t>(n));
  return rv;
}

// The first or second float of the extended sensor record.
template <bool First>
SaErrorT ExtendedValue(SaHpiSessionIdT session, const AgxRow& row, AgxValue& out) {
  // Value1 and Value2 sit in the same record, so their two columns share one read.
  AmbHpiExtendedSensorRdrT record{};
  const SaErrorT rv = AgxRowRead<AmbHpiExtendedSensorRdrT>(
      {&kExtendedRead, row.resource, row.instrument}, record, [=](AmbHpiExtendedSensorRdrT& read) {
        SaHpiUint32T size = 0;
        // `read` is a reference, so sizeof gives the size of the record and not of a pointer. The
        // size the call reports back is not used.
        return ambHpiExtendedSensorRdrGet(session, row.resource, row.instrument, sizeof read, &read, &size);
      });
  if (rv == SA_OK) out = First ? record.Value1 : record.Value2;
  return rv;
}

// -------- thresholds: read all, change one, write all --------

template <SaHpiSensorReadingT SaHpiSensorThresholdsT::*Threshold>
SaErrorT ThresholdGet(SaHpiSessionIdT session, const AgxRow& row, AgxValue& out) {
  // One call brings all the thresholds, and the member pointer picks one, so the eight threshold
  // columns share a read. Their tag differs from the RDR's, so thresholds that are slow to read do
  // not mark the RDR read itself as slow.
  SaHpiSensorThresholdsT thresholds{};
  const SaErrorT rv = AgxRowRead<SaHpiSensorThresholdsT>(
      {&kThresholdsRead, row.resource, row.instrument}, thresholds, [=](SaHpiSensorThresholdsT& read) {
        return saHpiSensorThresholdsGet(session, row.resource, row.instrument, &read);
      });
  if (rv == SA_OK) out = thresholds.*Threshold;
  return rv;
}

// The controller takes thresholds only as a set, so one is changed within what was just read and
// the rest go back as they were. Setting LowMinor while UpMajor is 80 writes that 80 again.
template <SaHpiSensorReadingT SaHpiSensorThresholdsT::*Threshold>
SaErrorT ThresholdSet(SaHpiSessionIdT session, const AgxRow& row, const AgxValue& value) {
  SaHpiSensorThresholdsT thresholds{};
  // Read straight from the controller: a kept copy could be old, and writing it back would undo a
  // newer change to another threshold.
  const SaErrorT rv = saHpiSensorThresholdsGet(session, row.resource, row.instrument, &thresholds);
  if (rv != SA_OK) return rv;
  // Replaces the whole reading, its type included, not just the number in it.
  thresholds.*Threshold = std::get<SaHpiSensorReadingT>(value);
  return saHpiSensorThresholdsSet(session, row.resource, row.instrument, &thresholds);
}

// Takes the member once for both functions, so a column cannot read one threshold and write
// another.
template <SaHpiSensorReadingT SaHpiSensorThresholdsT::*Threshold>
constexpr AgxColumn kThreshold = {kAgxReading2, ThresholdGet<Threshold>, ThresholdSet<Threshold>};

// -------- a u32 of the sensor, read and written by (resource, sensor) --------

template <SaErrorT (*Get)(SaHpiSessionIdT, SaHpiUint32T, SaHpiUint32T, SaHpiUint32T*)>
SaErrorT SensorU32(SaHpiSessionIdT session, const AgxRow& row, AgxValue& out) {
  // Each instantiation has its own kRead and so its own address. With one tag for the whole file,
  // the delay count column would be answered with the poll interval kept for the same sensor.
  static constexpr char kRead = 0;
  SaHpiUint32T value = 0;
  const SaErrorT rv = AgxRowRead<SaHpiUint32T>({&kRead, row.resource, row.instrument}, value, [=](SaHpiUint32T& read) {
    return Get(session, row.resource, row.instrument, &read);
  });
  if (rv == SA_OK) out = value;
  return rv;
}

// Writes directly without reading first, since the value stands alone and has no neighbours to
// preserve.
template <SaErrorT (*Set)(SaHpiSessionIdT, SaHpiUint32T, SaHpiUint32T, SaHpiUint32T)>
SaErrorT SetSensorU32(SaHpiSessionIdT session, const AgxRow& row, const AgxValue& value) {
  return Set(session, row.resource, row.instrument, std::get<uint32_t>(value));
}

// -------- managed or not --------

// The managed sensor's number, or -1011 when the sensor is not managed.
SaErrorT ManagedNumGet(SaHpiSessionIdT session, const AgxRow& row, SaHpiUint32T& number) {
  // "Not present" is an answer the cache keeps, so for an unmanaged sensor too IsManaged and
  // ManagedNumber share one read.
  return AgxRowRead<SaHpiUint32T>({&kManagedRead, row.resource, row.instrument}, number, [=](SaHpiUint32T& read) {
    return ambHpiSensorManagedNumGet(session, row.resource, row.instrument, &read);
  });
}

SaErrorT IsManaged(SaHpiSessionIdT session, const AgxRow& row, AgxValue& out) {
  SaHpiUint32T number = 0;
  const SaErrorT rv = ManagedNumGet(session, row, number);
  // Not being managed is a valid answer, 0, and not an error. On any other failure nothing is
  // written, so that a busy controller does not make a managed sensor look unmanaged.
  if (rv == SA_OK || rv == SA_ERR_HPI_NOT_PRESENT) out = static_cast<uint8_t>(rv == SA_OK ? 1 : 0);
  return rv == SA_ERR_HPI_NOT_PRESENT ? SA_OK : rv;
}

SaErrorT ManagedNumber(SaHpiSessionIdT session, const AgxRow& row, AgxValue& out) {
  SaHpiUint32T number = 0;
  const SaErrorT rv = ManagedNumGet(session, row, number);
  if (rv == SA_OK) out = static_cast<int32_t>(number);
  // The column is signed so that -1 can stand for a sensor that is not managed; the result then
  // becomes SA_OK.
  if (rv == SA_ERR_HPI_NOT_PRESENT) out = int32_t{-1};
  return rv == SA_ERR_HPI_NOT_PRESENT ? SA_OK : rv;
}

// Manage the sensor (true) or release it (false); what already is so stays.
SaErrorT SetManaged(SaHpiSessionIdT session, const AgxRow& row, const AgxValue& value) {
  // Only 1 asks to manage the sensor; every other value asks to release it.
  const bool manage = std::get<uint8_t>(value) == 1;
  SaHpiUint32T number = 0;
  // Asks the controller and not the cache, because what is done next depends on the state right
  // now. It also gives the managed number, which is what the detach call needs in place of
  // resource and sensor.
  const SaErrorT rv = ambHpiSensorManagedNumGet(session, row.resource, row.instrument, &number);
  if (rv == SA_OK) return manage ? SA_OK : ambHpiSensorDetach(session, number);
  // With the state unknown, nothing is attached or detached.
  if (rv != SA_ERR_HPI_NOT_PRESENT) return rv;
  if (!manage) return SA_OK;
  // The call hands back the new managed sensor's number; it is dropped here, and ManagedNumber
  // reads it when asked.
  SaHpiUint32T created = 0;
  return ambHpiSensorManage(session, row.resource, row.instrument, 1, &created);
}

// -------- the resource's inventory (one-index: the resource id) --------

template <SaHpiUint32T FieldType>
SaErrorT InventoryField(SaHpiSessionIdT session, const AgxRow& row, AgxValue& out) {
  // One tag per FieldType, so the manufacturer and the serial number of a resource are kept apart.
  // The key has no sensor number: all sensors of the resource share each field's read.
  static constexpr char kRead = 0;
  SaHpiTextBufferT text{};
  const SaErrorT rv = AgxRowRead<SaHpiTextBufferT>({&kRead, row.index}, text, [=](SaHpiTextBufferT& read) {
    return ambHpiGetResourceInventoryField(session, row.index, SAHPI_IDR_AREATYPE_PRODUCT_INFO, FieldType, &read);
  });
  if (rv == SA_OK) out = text;
  return rv;
}

// -------- managed sensors only (one-index: the managed sensor number) --------

SaErrorT SetDescription(SaHpiSessionIdT session, const AgxRow& row, const AgxValue& value) {
  // In this table row.index is the managed sensor number, not a resource id as in the external
  // table.
  return ambHpiSensorDescriptionSet(session, row.index, &std::get<SaHpiTextBufferT>(value));
}

template <int Which>
SaErrorT Coordinate(SaHpiSessionIdT session, const AgxRow& row, AgxValue& out) {
  // A std::array and not a plain array, because the cache keeps the result in a std::any and must
  // be able to copy it. Which runs from 0 to 2, and the three columns share the read.
  std::array<SaHpiTextBufferT, 3> xyz{};
  const SaErrorT rv = AgxRowRead<std::array<SaHpiTextBufferT, 3>>({&kCoordinatesRead, row.index}, xyz, [=](auto& read) {
    // The call returns a flag along with the texts. No column shows it, but SetCoordinate has to
    // carry it through.
    SaHpiUint8T flag = 0;
    return ambHpiSensorCoordinatesGet(session, row.index, &read[0], &read[1], &read[2], &flag);
  });
  if (rv == SA_OK) out = xyz[Which];
  return rv;
}

// One coordinate changed; the other two and the flag as read just before.
template <int Which>
SaErrorT SetCoordinate(SaHpiSessionIdT session, const AgxRow& row, const AgxValue& value) {
  SaHpiTextBufferT xyz[3]{};
  SaHpiUint8T flag = 0;
  // Fresh from the controller, since the set call takes all three texts and the flag together. For
  // Which 1, items 0 and 2 and the flag go back unchanged; if this read fails, nothing is written.
  const SaErrorT rv = ambHpiSensorCoordinatesGet(session, row.index, &xyz[0], &xyz[1], &xyz[2], &flag);
  if (rv != SA_OK) return rv;
  xyz[Which] = std::get<SaHpiTextBufferT>(value);
  return ambHpiSensorCoordinatesSet(session, row.index, &xyz[0], &xyz[1], &xyz[2], flag);
}

SaErrorT UserSubType(SaHpiSessionIdT session, const AgxRow& row, AgxValue& out) {
  SaHpiTextBufferT sub{};
  const SaErrorT rv = AgxRowRead<SaHpiTextBufferT>({&kUserTypeRead, row.index}, sub, [=](SaHpiTextBufferT& read) {
    // The call returns type and subtype together; the type is needed only to satisfy it and is not
    // kept.
    SaHpiTextBufferT type{};
    return ambHpiSensorUserTypeGet(session, row.index, &type, &read);
  });
  if (rv == SA_OK) out = sub;
  return rv;
}

// The set call wants both texts, so the type is read first and written back beside the new
// subtype. The old subtype is read only because the call returns it.
SaErrorT SetUserSubType(SaHpiSessionIdT session, const AgxRow& row, const AgxValue& value) {
  SaHpiTextBufferT type{}, sub{};
  const SaErrorT rv = ambHpiSensorUserTypeGet(session, row.index, &type, &sub);
  if (rv != SA_OK) return rv;
  return ambHpiSensorUserTypeSet(session, row.index, &type, &std::get<SaHpiTextBufferT>(value));
}

// The physical sensor a managed one is attached to: its resource (false)
// or its number (true).
template <bool Number>
SaErrorT AttachedTo(SaHpiSessionIdT session, const AgxRow& row, AgxValue& out) {
  std::pair<SaHpiUint32T, SaHpiUint32T> attached{};  // resource, sensor
  // Resource and sensor number are kept as a pair, so both attachment columns share one read. The
  // state and the entity path are filled by the call and dropped.
  const SaErrorT rv = AgxRowRead<std::pair<SaHpiUint32T, SaHpiUint32T>>({&kAttachRead, row.index}, attached, [=](auto& read) {
    SaHpiUint32T state = 0;
    SaHpiEntityPathT path{};
    return ambHpiSensorAttachStateGet(session, row.index, &state, &read.first, &read.second, &path);
  });
  if (rv == SA_OK) out = Number ? attached.second : attached.first;
  return rv;
}

// -------- the maker's devices only (one-index: the device's resource id) --------

template <bool Second>
SaErrorT BusPosition(SaHpiSessionIdT session, const AgxRow& row, AgxValue& out) {
  // Both numbers come from one call, and the template argument picks which one is shown.
  uint8_t first = 0, second = 0;
  const SaErrorT rv = AgxDevBusPositionOf(session, row.index, &first, &second);
  // Without the cast the value would be stored as uint8_t, the alternative the truth columns use,
  // and not as the uint32_t of an unsigned column.
  if (rv == SA_OK) out = static_cast<uint32_t>(Second ? second : first);
  return rv;
}

// -------- the column accessors --------

constexpr AgxColumn kResourceId = {kAgxUnsigned2, ResourceId, AgxReadOnlySet};
constexpr AgxColumn kNumber = {kAgxUnsigned2, SensorNumber, AgxReadOnlySet};
// Usable in all three tables, since SetSensorName tells managed sensors from the others by the
// row's resource.
constexpr AgxColumn kNameColumn = {kAgxText2, SensorRdr<kName>, SetSensorName};

// This and the next two templates differ only in the declared type. The field must return the
// matching alternative: int32_t for kInteger, uint8_t for kTruth, a sensor reading for kReading.
template <RdrField Field>
constexpr AgxColumn kInteger = {kAgxInteger2, SensorRdr<Field>, AgxReadOnlySet};
template <RdrField Field>
constexpr AgxColumn kTruth = {kAgxTruth2, SensorRdr<Field>, AgxReadOnlySet};
template <RdrField Field>
constexpr AgxColumn kReading = {kAgxReading2, SensorRdr<Field>, AgxReadOnlySet};

// Columns 7 to 31 of the external table, the same in the other two.
constexpr std::array<AgxColumn, 25> kShared = {{
    kTruth<kEnableCtrl>,
    kInteger<kEventCtrl>,
    {kAgxText2, EventMask<true>, AgxReadOnlySet},
    {kAgxText2, EventMask<false>, AgxReadOnlySet},
    kTruth<kSupported>,
    kInteger<kBaseUnits>,
    kInteger<kModifierUse>,
    kInteger<kModifierUnits>,
    kTruth<kPercentage>,
    {kAgxFloat2, SensorRdr<kAccuracy>, AgxReadOnlySet},
    {kAgxFloat2, ExtendedValue<true>, AgxReadOnlySet},
    {kAgxFloat2, ExtendedValue<false>, AgxReadOnlySet},
    kReading<kRangeMax>,
    kReading<kRangeMin>,
    kTruth<kThresholdsAccessible>,
    kThreshold<&SaHpiSensorThresholdsT::LowCritical>,
    kThreshold<&SaHpiSensorThresholdsT::LowMajor>,
    kThreshold<&SaHpiSensorThresholdsT::LowMinor>,
    kThreshold<&SaHpiSensorThresholdsT::UpCritical>,
    kThreshold<&SaHpiSensorThresholdsT::UpMajor>,
    kThreshold<&SaHpiSensorThresholdsT::UpMinor>,
    kThreshold<&SaHpiSensorThresholdsT::PosThdHysteresis>,
    kThreshold<&SaHpiSensorThresholdsT::NegThdHysteresis>,
    {kAgxUnsigned2, SensorU32<ambHpiSensorPollIntervalGet>, SetSensorU32<ambHpiSensorPollIntervalSet>},
    {kAgxUnsigned2, SensorU32<ambHpiSensorAssertionDelayCountGet>, SetSensorU32<ambHpiSensorAssertionDelayCountSet>},
}};

// Joins the parts into one array at compile time, its size being the sum of theirs. At least one
// part is needed, because a sum over no sizes does not compile.
template <size_t... N>
constexpr auto Join(const std::array<AgxColumn, N>&... parts) {
  std::array<AgxColumn, (N + ...)> out{};
  // Where the next part starts. The comma fold runs from left to right: for the external table the
  // parts of 6, 25 and 8 columns start at 0, 6 and 31.
  size_t at = 0;
  ((std::copy(parts.begin(), parts.end(), out.begin() + at), at += N), ...);
  return out;
}

// A column's number is its place counted from 1: 1 to 6 here, 7 to 31 from kShared, 32 to 39 after
// it. A column inserted in kShared would move later columns in all three tables.
constexpr auto kExternal = Join(
    std::array<AgxColumn, 6>{{kResourceId, kNumber, {kAgxText, ResourceTag, SetResourceTag}, kNameColumn,
                              kInteger<kType>, kInteger<kCategory>}},
    kShared,
    std::array<AgxColumn, 8>{{
        {kAgxTruth2, IsManaged, SetManaged},
        {kAgxInteger2, ManagedNumber, AgxReadOnlySet},
        {kAgxText, InventoryField<SAHPI_IDR_FIELDTYPE_MANUFACTURER>, AgxReadOnlySet},
        {kAgxText, InventoryField<SAHPI_IDR_FIELDTYPE_PRODUCT_NAME>, AgxReadOnlySet},
        {kAgxText, InventoryField<SAHPI_IDR_FIELDTYPE_PART_NUMBER>, AgxReadOnlySet},
        {kAgxText, InventoryField<SAHPI_IDR_FIELDTYPE_PRODUCT_VERSION>, AgxReadOnlySet},
        {kAgxText, InventoryField<SAHPI_IDR_FIELDTYPE_SERIAL_NUMBER>, AgxReadOnlySet},
        {kAgxText, InventoryField<SAHPI_IDR_FIELDTYPE_PART_NUMBER>, AgxReadOnlySet},
    }});
// Stops the build when a column is added or lost, since the numbers after it would shift for every
// manager.
static_assert(kExternal.size() == 39);

// Nine columns come first here, so the shared ones are 10 to 34 and the attachment columns 35 and
// 36. The RDR columns work on resource 0 and the sensor number, the rest of the table's own on
// row.index.
constexpr auto kManaged = Join(
    std::array<AgxColumn, 9>{{
        kNumber,
        kInteger<kType>,
        kNameColumn,
        {kAgxText, AgxIndexGetter<SaHpiTextBufferT, ambHpiSensorDescriptionGet>, SetDescription},
        {kAgxText, Coordinate<0>, SetCoordinate<0>},
        {kAgxText, Coordinate<1>, SetCoordinate<1>},
        {kAgxText, Coordinate<2>, SetCoordinate<2>},
        {kAgxText, UserSubType, SetUserSubType},
        kInteger<kCategory>,
    }},
    kShared,
    std::array<AgxColumn, 2>{{{kAgxUnsigned, AttachedTo<false>, AgxReadOnlySet},
                              {kAgxUnsigned, AttachedTo<true>, AgxReadOnlySet}}});
static_assert(kManaged.size() == 36);

// Six columns come before the shared ones, as in the external table, so 7 to 31 have the same
// meaning in both.
constexpr auto kQhv = Join(std::array<AgxColumn, 6>{{kNumber,
                                                     {kAgxUnsigned, BusPosition<false>, AgxReadOnlySet},
                                                     {kAgxUnsigned, BusPosition<true>, AgxReadOnlySet},
                                                     kNameColumn,
                                                     kInteger<kType>,
                                                     kInteger<kCategory>}},
                           kShared);
static_assert(kQhv.size() == 31);

}  // namespace

// The spans refer to constants built at compile time: there is nothing to set up first and nothing
// to free.
std::span<const AgxColumn> AgxExternalSensorColumns() { return kExternal; }
std::span<const AgxColumn> AgxManagedSensorColumns() { return kManaged; }
std::span<const AgxColumn> AgxQhvSensorColumns() { return kQhv; }
