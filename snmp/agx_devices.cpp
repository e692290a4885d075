/*
 * Turns the device operations into HPI calls on a resource's controls, sensor and inventory. The
 * product name in the inventory decides the device's family, and the family gives the control and
 * sensor numbers that the get and set functions address. Those functions look the family up anew
 * on each call, with an inventory read from the controller when the resource is in the device
 * range. AgxDevProductFieldOf and the functions built on it ask the resource map first and then
 * the rows' cache, which spares the controller repeated reads within a request.
 */
#include "snmp/agx_devices.h"

#include <cstdlib>
#include <cstring>
#include <string>

#include "client/amb_client.h"
#include "snmp/agx_resmap.h"
#include "snmp/agx_row_cache.h"

namespace {

constexpr uint32_t kFirstDevice = 2000;
constexpr uint32_t kLastDevice = 2999;

bool InDeviceRange(uint32_t resource) { return resource >= kFirstDevice && resource <= kLastDevice; }

// A field of the product-information area of the resource's inventory.
SaErrorT ProductField(SaHpiSessionIdT session, uint32_t resource, SaHpiIdrFieldTypeT type, SaHpiTextBufferT* text) {
  SaHpiEntryIdT next = 0;
  SaHpiIdrAreaHeaderT header{};
  // Two steps: the first product-information area of inventory 0 gives the area id, then the first
  // field of the wanted type is read inside that area. The text is written only when both succeed.
  SaErrorT rv = saHpiIdrAreaHeaderGet(session, resource, 0, SAHPI_IDR_AREATYPE_PRODUCT_INFO, SAHPI_FIRST_ENTRY,
                                      &next, &header);
  if (rv != SA_OK) return rv;
  SaHpiIdrFieldT field{};
  rv = saHpiIdrFieldGet(session, resource, 0, header.AreaId, type, SAHPI_FIRST_ENTRY, &next, &field);
  if (rv == SA_OK) *text = field.Field;
  return rv;
}

// The buffer carries a length and no terminator, so the length is tested before memcmp: the name
// "QH" fails against "QHV" without reading a third byte. Text in another encoding does not match.
bool TextStartsWith(const SaHpiTextBufferT& text, const char* prefix) {
  const size_t n = std::strlen(prefix);
  return text.DataType == SAHPI_TL_TYPE_TEXT && text.DataLength >= n && std::memcmp(text.Data, prefix, n) == 0;
}

bool BrandName(const SaHpiTextBufferT& name) {
  return TextStartsWith(name, "Zizaz") || TextStartsWith(name, "Valtrop");
}

// In the order digital1, analogA, analogB, digitalC, sensor. The families use the same numbers for
// different things: control 4 is analogA here but digitalC in kMakerNumbers, so a number is only
// good with its own family.
constexpr AgxDevNumbers kBrandNumbers = {1, 4, 11, 2, 11};
constexpr AgxDevNumbers kMakerNumbers = {1, 2, 3, 4, 1};

// The range test comes first, so a resource outside it costs no inventory read and gets the
// maker's numbers.
AgxDevNumbers NumbersOf(SaHpiSessionIdT session, uint32_t resource) {
  return InDeviceRange(resource) && AgxIsBrandDevice(session, resource) ? kBrandNumbers : kMakerNumbers;
}

// Only the addresses matter: they keep area headers and fields apart in the rows' cache.
constexpr char kAreaRead = 0, kFieldRead = 0;

SaErrorT ControlOfType(SaHpiSessionIdT session, uint32_t resource, SaHpiCtrlNumT control, SaHpiCtrlTypeT type,
                       SaHpiCtrlStateT& state) {
  SaHpiCtrlModeT mode = 0;
  const SaErrorT rv = saHpiControlGet(session, resource, control, &mode, &state);
  if (rv != SA_OK) return rv;
  // The callers read a union member of the state, which is valid only when the control has the
  // type they expect.
  return state.Type == type ? SA_OK : SA_ERR_HPI_INVALID_DATA;
}

SaErrorT DigitalGet(SaHpiSessionIdT session, uint32_t resource, SaHpiCtrlNumT control, bool* on) {
  if (on == nullptr) return SA_ERR_HPI_INVALID_PARAMS;
  SaHpiCtrlStateT state{};
  const SaErrorT rv = ControlOfType(session, resource, control, SAHPI_CTRL_TYPE_DIGITAL, state);
  // Every state but off counts as on, the pulse states included.
  if (rv == SA_OK) *on = state.StateUnion.Digital != SAHPI_CTRL_STATE_OFF;
  return rv;
}

SaErrorT DigitalSet(SaHpiSessionIdT session, uint32_t resource, SaHpiCtrlNumT control, bool on) {
  SaHpiCtrlStateT state{};
  state.Type = SAHPI_CTRL_TYPE_DIGITAL;
  state.StateUnion.Digital = on ? SAHPI_CTRL_STATE_ON : SAHPI_CTRL_STATE_OFF;
  // Manual mode is needed because HPI ignores the given state in automatic mode. The control stays
  // in manual mode afterwards.
  return saHpiControlSet(session, resource, control, SAHPI_CTRL_MODE_MANUAL, &state);
}

SaErrorT AnalogGet(SaHpiSessionIdT session, uint32_t resource, SaHpiCtrlNumT control, int32_t* value) {
  if (value == nullptr) return SA_ERR_HPI_INVALID_PARAMS;
  SaHpiCtrlStateT state{};
  const SaErrorT rv = ControlOfType(session, resource, control, SAHPI_CTRL_TYPE_ANALOG, state);
  if (rv == SA_OK) *value = state.StateUnion.Analog;
  return rv;
}

// Takes any value; the limits are checked by the AgxDevAnalog setters.
SaErrorT AnalogSet(SaHpiSessionIdT session, uint32_t resource, SaHpiCtrlNumT control, int32_t value) {
  SaHpiCtrlStateT state{};
  state.Type = SAHPI_CTRL_TYPE_ANALOG;
  state.StateUnion.Analog = value;
  return saHpiControlSet(session, resource, control, SAHPI_CTRL_MODE_MANUAL, &state);
}

// A decimal number at the start of `text` (after blanks), as a byte.
bool ByteNumber(const std::string& text, uint8_t& out) {
  const char* start = text.c_str();
  char* end = nullptr;
  const unsigned long n = std::strtoul(start, &end, 10);
  // No digits were found, as in an empty text. Characters after the number are ignored, and the
  // cast below keeps the low eight bits, so 300 gives 44.
  if (end == start) return false;
  out = static_cast<uint8_t>(n);
  return true;
}

}  // namespace

bool AgxIsBrandDevice(SaHpiSessionIdT session, uint32_t resource) {
  SaHpiTextBufferT name{};
  // An inventory that cannot be read gives the benefit of the doubt.
  if (ProductField(session, resource, SAHPI_IDR_FIELDTYPE_PRODUCT_NAME, &name) != SA_OK) return true;
  return BrandName(name);
}

// The range is tested first to spare other resources the inventory read. The brands count too, so
// a brand device in the range passes both tests.
bool AgxIsMakerDevice(SaHpiSessionIdT session, uint32_t resource) {
  if (!InDeviceRange(resource)) return false;
  SaHpiTextBufferT name{};
  if (ProductField(session, resource, SAHPI_IDR_FIELDTYPE_PRODUCT_NAME, &name) != SA_OK) return true;
  return TextStartsWith(name, "QHV") || TextStartsWith(name, "KRN") || BrandName(name);
}

// A capacity of 0 with null ids is allowed and just counts the devices.
SaErrorT AgxMakerDeviceList(SaHpiSessionIdT session, uint32_t capacity, uint32_t* ids, uint32_t* count) {
  if (count == nullptr || (capacity != 0 && ids == nullptr)) return SA_ERR_HPI_INVALID_PARAMS;
  uint32_t found = 0;
  SaHpiEntryIdT entry = SAHPI_FIRST_ENTRY;
  while (entry != SAHPI_LAST_ENTRY) {
    SaHpiEntryIdT next = SAHPI_LAST_ENTRY;
    SaHpiRptEntryT rpt{};
    // Ending at the first id above the range relies on the table listing ids in rising order. A
    // failed read also ends the walk, and the devices found so far are reported.
    if (saHpiRptEntryGet(session, entry, &next, &rpt) != SA_OK || rpt.ResourceId > kLastDevice) break;
    if (InDeviceRange(rpt.ResourceId) && AgxIsMakerDevice(session, rpt.ResourceId)) {
      // Counting goes on when the array is full: with room for 2 and 5 devices, 2 ids are stored
      // and count becomes 5.
      if (found < capacity) ids[found] = rpt.ResourceId;
      ++found;
    }
    // An entry that names itself as the next one would otherwise loop forever.
    if (next == entry) break;
    entry = next;
  }
  *count = found;
  return found == 0 ? SA_ERR_HPI_NOT_PRESENT : SA_OK;
}

SaErrorT AgxDevDigital1Get(SaHpiSessionIdT session, uint32_t resource, bool* on) {
  return DigitalGet(session, resource, NumbersOf(session, resource).digital1, on);
}

SaErrorT AgxDevDigital1Set(SaHpiSessionIdT session, uint32_t resource, bool on) {
  return DigitalSet(session, resource, NumbersOf(session, resource).digital1, on);
}

SaErrorT AgxDevSensorValueGet(SaHpiSessionIdT session, uint32_t resource, uint32_t* value) {
  if (value == nullptr) return SA_ERR_HPI_INVALID_PARAMS;
  SaHpiSensorReadingT reading{};
  SaHpiEventStateT state = 0;
  const SaErrorT rv = saHpiSensorReadingGet(session, resource, NumbersOf(session, resource).sensor, &reading, &state);
  if (rv != SA_OK) return rv;
  // Value is a union, so it is read only when the sensor supplies a reading of the 64-bit unsigned
  // type. The caller gets its low 32 bits.
  if (reading.IsSupported == SAHPI_FALSE || reading.Type != SAHPI_SENSOR_READING_TYPE_UINT64)
    return SA_ERR_HPI_INVALID_DATA;
  *value = static_cast<uint32_t>(reading.Value.SensorUint64);
  return SA_OK;
}

SaErrorT AgxDevAnalogAGet(SaHpiSessionIdT session, uint32_t resource, int32_t* value) {
  return AnalogGet(session, resource, NumbersOf(session, resource).analogA, value);
}

SaErrorT AgxDevAnalogASet(SaHpiSessionIdT session, uint32_t resource, int32_t value) {
  // Checked before any controller call, the family's included.
  if (value < 15 || value > 35) return SA_ERR_HPI_INVALID_PARAMS;
  return AnalogSet(session, resource, NumbersOf(session, resource).analogA, value);
}

SaErrorT AgxDevAnalogBGet(SaHpiSessionIdT session, uint32_t resource, int32_t* value) {
  return AnalogGet(session, resource, NumbersOf(session, resource).analogB, value);
}

SaErrorT AgxDevAnalogBSet(SaHpiSessionIdT session, uint32_t resource, int32_t value) {
  // Both limits are allowed. The test comes before NumbersOf, so a refused value causes no
  // controller call.
  if (value < 30 || value > 100) return SA_ERR_HPI_INVALID_PARAMS;
  return AnalogSet(session, resource, NumbersOf(session, resource).analogB, value);
}

SaErrorT AgxDevDigitalCGet(SaHpiSessionIdT session, uint32_t resource, bool* on) {
  return DigitalGet(session, resource, NumbersOf(session, resource).digitalC, on);
}

// Switches control 2 on a brand device and control 4 on the others.
SaErrorT AgxDevDigitalCOn(SaHpiSessionIdT session, uint32_t resource) {
  return DigitalSet(session, resource, NumbersOf(session, resource).digitalC, true);
}

SaErrorT AgxDevDigitalCOff(SaHpiSessionIdT session, uint32_t resource) {
  return DigitalSet(session, resource, NumbersOf(session, resource).digitalC, false);
}

SaErrorT AgxDevProductNameGet(SaHpiSessionIdT session, uint32_t resource, SaHpiTextBufferT* text) {
  // ProductField writes through the pointer without a test of its own.
  if (text == nullptr) return SA_ERR_HPI_INVALID_PARAMS;
  return ProductField(session, resource, SAHPI_IDR_FIELDTYPE_PRODUCT_NAME, text);
}

SaErrorT AgxDevProductVersionGet(SaHpiSessionIdT session, uint32_t resource, SaHpiTextBufferT* text) {
  if (text == nullptr) return SA_ERR_HPI_INVALID_PARAMS;
  return ProductField(session, resource, SAHPI_IDR_FIELDTYPE_PRODUCT_VERSION, text);
}

namespace {

// The bus position of an asset tag "A:B" read by `field`.
SaErrorT BusPosition(SaErrorT (*field)(SaHpiSessionIdT, uint32_t, SaHpiIdrFieldTypeT, SaHpiTextBufferT*),
                     SaHpiSessionIdT session, uint32_t resource, uint8_t* first, uint8_t* second) {
  if (first == nullptr || second == nullptr) return SA_ERR_HPI_INVALID_PARAMS;
  SaHpiTextBufferT tag{};
  // The reader is a parameter so that the direct and the cached variant share one parser.
  const SaErrorT rv = field(session, resource, SAHPI_IDR_FIELDTYPE_ASSET_TAG, &tag);
  if (rv != SA_OK) return rv;
  // Built with the length because the tag has no terminator.
  const std::string text(reinterpret_cast<const char*>(tag.Data), tag.DataLength);
  const size_t colon = text.find(':');
  uint8_t a = 0, b = 0;
  // "3:17" gives 3 and 17; "3" and ":17" are invalid data. The results go through a and b so that
  // a bad second half leaves the caller's bytes untouched.
  if (colon == std::string::npos || !ByteNumber(text.substr(0, colon), a) || !ByteNumber(text.substr(colon + 1), b))
    return SA_ERR_HPI_INVALID_DATA;
  *first = a;
  *second = b;
  return SA_OK;
}

}  // namespace

SaErrorT AgxDevBusPositionGet(SaHpiSessionIdT session, uint32_t resource, uint8_t* first, uint8_t* second) {
  return BusPosition(ProductField, session, resource, first, second);
}

SaErrorT AgxDevBusPositionOf(SaHpiSessionIdT session, uint32_t resource, uint8_t* first, uint8_t* second) {
  return BusPosition(AgxDevProductFieldOf, session, resource, first, second);
}

// Gives the same answer as NumbersOf for the same inventory, but by way of the map and the rows'
// cache.
AgxDevNumbers AgxDevNumbersOf(SaHpiSessionIdT session, uint32_t resource) {
  if (!InDeviceRange(resource)) return kMakerNumbers;
  SaHpiTextBufferT name{};
  // As the brand test: an inventory that cannot be read counts as the brand's.
  if (AgxDevProductFieldOf(session, resource, SAHPI_IDR_FIELDTYPE_PRODUCT_NAME, &name) != SA_OK) return kBrandNumbers;
  return BrandName(name) ? kBrandNumbers : kMakerNumbers;
}

SaErrorT AgxDevProductFieldOf(SaHpiSessionIdT session, uint32_t resource, SaHpiIdrFieldTypeT type,
                              SaHpiTextBufferT* text) {
  if (text == nullptr) return SA_ERR_HPI_INVALID_PARAMS;
  AgxHeldField held;
  // A failure held by the map is an answer too: it is returned without asking the controller
  // again.
  if (AgxResmapDeviceField(resource, type, held)) {
    if (held.rv == SA_OK) *text = held.text;
    return held.rv;
  }
  SaHpiIdrAreaHeaderT header{};
  // The area header is cached by resource alone, so the name, version and asset tag of a device
  // share one header read.
  SaErrorT rv = AgxRowRead<SaHpiIdrAreaHeaderT>({&kAreaRead, resource}, header, [=](SaHpiIdrAreaHeaderT& read) {
    SaHpiEntryIdT next = 0;
    return saHpiIdrAreaHeaderGet(session, resource, 0, SAHPI_IDR_AREATYPE_PRODUCT_INFO, SAHPI_FIRST_ENTRY, &next,
                                 &read);
  });
  if (rv != SA_OK) return rv;
  SaHpiIdrFieldT field{};
  // The area id and the field type are part of the key; without the type, one field would be
  // answered with the text of another.
  rv = AgxRowRead<SaHpiIdrFieldT>({&kFieldRead, resource, header.AreaId, static_cast<uint32_t>(type)}, field,
                                  [=](SaHpiIdrFieldT& read) {
                                    SaHpiEntryIdT next = 0;
                                    return saHpiIdrFieldGet(session, resource, 0, header.AreaId, type,
                                                            SAHPI_FIRST_ENTRY, &next, &read);
                                  });
  if (rv == SA_OK) *text = field.Field;
  return rv;
}

// Passes by both the map and the rows' cache, so it sees the inventory as the controller has it
// now.
SaErrorT AgxDevProductFieldRead(SaHpiSessionIdT session, uint32_t resource, SaHpiIdrFieldTypeT type,
                                SaHpiTextBufferT* text) {
  if (text == nullptr) return SA_ERR_HPI_INVALID_PARAMS;
  return ProductField(session, resource, type, text);
}
