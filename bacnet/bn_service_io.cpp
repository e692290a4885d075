// The input and output services: which instruments each takes, their
// property lists and the common frame of their reads and writes.
#include "bacnet/bn_service_io.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>

#include "bacnet/bn_controller_worker.h"
#include "bacnet/notification_class.h"
#include "bacnet/stack/timestamp.h"
#include "common/eal_log.h"

namespace {

// Every input and output object has these.
#define BN_IO_REQUIRED PROP_OBJECT_IDENTIFIER, PROP_OBJECT_NAME, PROP_OBJECT_TYPE, PROP_PRESENT_VALUE

// The property lists carry no length: each ends in -1, and a reader walks up to it. An entry added
// after the -1 would never be seen, and a list without it would be read past its end.
// BN_IO_REQUIRED puts the same four properties at the head of each required list.
const int kAnalogInputRequired[] = {BN_IO_REQUIRED,       PROP_STATUS_FLAGS, PROP_EVENT_STATE,
                                    PROP_OUT_OF_SERVICE,  PROP_UNITS,        -1};
const int kAnalogInputOptional[] = {PROP_DESCRIPTION, PROP_RELIABILITY, PROP_COV_INCREMENT, PROP_NOTIFICATION_CLASS,
                                    -1};
const int kBinaryInputRequired[] = {BN_IO_REQUIRED,      PROP_POLARITY, PROP_STATUS_FLAGS, PROP_EVENT_STATE,
                                    PROP_OUT_OF_SERVICE, PROP_UNITS,    -1};
const int kBinaryInputOptional[] = {PROP_DESCRIPTION,  PROP_RELIABILITY,        PROP_COV_INCREMENT,
                                    PROP_ACTIVE_TEXT, PROP_INACTIVE_TEXT, PROP_NOTIFICATION_CLASS, -1};
const int kMultiStateInputRequired[] = {BN_IO_REQUIRED,      PROP_STATUS_FLAGS, PROP_EVENT_STATE,
                                        PROP_OUT_OF_SERVICE, PROP_UNITS,        PROP_NUMBER_OF_STATES,
                                        -1};
const int kMultiStateInputOptional[] = {PROP_DESCRIPTION, PROP_RELIABILITY, PROP_COV_INCREMENT, PROP_STATE_TEXT,
                                        PROP_NOTIFICATION_CLASS, -1};
// The output lists differ from the input lists mainly in Priority_Array and Relinquish_Default,
// which mark the object as commandable: its Present_Value is written through priority slots and
// falls back to a default.
const int kAnalogOutputRequired[] = {BN_IO_REQUIRED,      PROP_STATUS_FLAGS, PROP_EVENT_STATE,
                                     PROP_OUT_OF_SERVICE, PROP_UNITS,        PROP_PRIORITY_ARRAY,
                                     PROP_RELINQUISH_DEFAULT, -1};
const int kAnalogOutputOptional[] = {PROP_DESCRIPTION, PROP_COV_INCREMENT, PROP_NOTIFICATION_CLASS, -1};
const int kBinaryOutputRequired[] = {BN_IO_REQUIRED, PROP_STATUS_FLAGS,   PROP_EVENT_STATE,        PROP_OUT_OF_SERVICE,
                                     PROP_UNITS,     PROP_POLARITY,       PROP_PRIORITY_ARRAY,     PROP_RELINQUISH_DEFAULT,
                                     -1};
const int kBinaryOutputOptional[] = {PROP_DESCRIPTION, PROP_INACTIVE_TEXT, PROP_ACTIVE_TEXT, PROP_NOTIFICATION_CLASS,
                                     -1};
const int kMultiStateOutputRequired[] = {BN_IO_REQUIRED,      PROP_STATUS_FLAGS,       PROP_EVENT_STATE,
                                         PROP_OUT_OF_SERVICE, PROP_UNITS,              PROP_PRIORITY_ARRAY,
                                         PROP_RELINQUISH_DEFAULT, PROP_NUMBER_OF_STATES, -1};
const int kMultiStateOutputOptional[] = {PROP_DESCRIPTION, PROP_COV_INCREMENT, PROP_STATE_TEXT,
                                         PROP_NOTIFICATION_CLASS, -1};
// An empty list is a lone -1, so a caller walks it like the others and needs no null test.
// Service_Property_Lists() hands it out as the proprietary list.
const int kNone[] = {-1};

#undef BN_IO_REQUIRED

// The two states of a binary input.
constexpr SaHpiEventStateT kBinaryEventStates = 0x0003;

// The reference is only bound here. The fields are read after IsSensor() held, since the union
// carries a sensor record for sensors alone. A threshold sensor without a data format fails this
// test as well as the analog one, so none of the three input services takes it.
bool IsSensorWithoutFormat(const cBnHPI_Instrument& instrument) {
  const SaHpiSensorRecT& rec = instrument.Rdr().RdrTypeUnion.SensorRec;
  return instrument.IsSensor() && !rec.DataFormat.IsSupported && rec.Category != SAHPI_EC_THRESHOLD;
}

// Null for anything that is no control, so the callers' test of the pointer also guards their
// reading of the record. The pointer leads into the instrument's RDR and must not be kept beyond
// the instrument.
const SaHpiCtrlRecT* ControlRecord(const cBnHPI_Instrument& instrument) {
  return instrument.IsControl() ? &instrument.Rdr().RdrTypeUnion.CtrlRec : nullptr;
}

}  // namespace

// The three input tests exclude one another: a supported data format leads here, and the sensors
// without one are divided by their Events mask. A change to one test has to be matched in the
// others, or a sensor would be taken twice or not at all.
bool cBnBacNetServiceAnalogInput::AcceptsInstrument(const cBnHPI_Instrument& instrument) const {
  return instrument.IsSensor() && instrument.Rdr().RdrTypeUnion.SensorRec.DataFormat.IsSupported;
}

// The mask must be exactly states 0 and 1. A sensor with the mask 0x0001 or 0x0007 goes to the
// multi-state input instead.
bool cBnBacNetServiceBinaryInput::AcceptsInstrument(const cBnHPI_Instrument& instrument) const {
  return IsSensorWithoutFormat(instrument) && instrument.Rdr().RdrTypeUnion.SensorRec.Events == kBinaryEventStates;
}

// This is the exact complement of the binary test among sensors without a format, so even an empty
// Events mask lands here; StateCount() then gives 0 states.
bool cBnBacNetServiceMultiStateInput::AcceptsInstrument(const cBnHPI_Instrument& instrument) const {
  return IsSensorWithoutFormat(instrument) && instrument.Rdr().RdrTypeUnion.SensorRec.Events != kBinaryEventStates;
}

// A discrete control without state texts has no named states to offer, so it is served as a plain
// number. The same control with texts goes to the multi-state output, and the two conditions on
// StateTexts() have to stay opposites.
bool cBnBacNetServiceAnalogOutput::AcceptsInstrument(const cBnHPI_Instrument& instrument) const {
  const SaHpiCtrlRecT* rec = ControlRecord(instrument);
  return rec && (rec->Type == SAHPI_CTRL_TYPE_ANALOG ||
                 (rec->Type == SAHPI_CTRL_TYPE_DISCRETE && instrument.StateTexts().empty()));
}

// Digital controls need no further test. Controls that are neither digital, discrete nor analog
// are accepted by none of the output services.
bool cBnBacNetServiceBinaryOutput::AcceptsInstrument(const cBnHPI_Instrument& instrument) const {
  const SaHpiCtrlRecT* rec = ControlRecord(instrument);
  return rec && rec->Type == SAHPI_CTRL_TYPE_DIGITAL;
}

bool cBnBacNetServiceMultiStateOutput::AcceptsInstrument(const cBnHPI_Instrument& instrument) const {
  const SaHpiCtrlRecT* rec = ControlRecord(instrument);
  return rec && rec->Type == SAHPI_CTRL_TYPE_DISCRETE && !instrument.StateTexts().empty();
}

// The getters return pointers to constant arrays that live as long as the program, so a caller may
// keep them and must not free them.
const int* cBnBacNetServiceAnalogInput::RequiredProperties() const { return kAnalogInputRequired; }
const int* cBnBacNetServiceAnalogInput::OptionalProperties() const { return kAnalogInputOptional; }
const int* cBnBacNetServiceBinaryInput::RequiredProperties() const { return kBinaryInputRequired; }
const int* cBnBacNetServiceBinaryInput::OptionalProperties() const { return kBinaryInputOptional; }
const int* cBnBacNetServiceMultiStateInput::RequiredProperties() const { return kMultiStateInputRequired; }
const int* cBnBacNetServiceMultiStateInput::OptionalProperties() const { return kMultiStateInputOptional; }
const int* cBnBacNetServiceAnalogOutput::RequiredProperties() const { return kAnalogOutputRequired; }
const int* cBnBacNetServiceAnalogOutput::OptionalProperties() const { return kAnalogOutputOptional; }
const int* cBnBacNetServiceBinaryOutput::RequiredProperties() const { return kBinaryOutputRequired; }
const int* cBnBacNetServiceBinaryOutput::OptionalProperties() const { return kBinaryOutputOptional; }
const int* cBnBacNetServiceMultiStateOutput::RequiredProperties() const { return kMultiStateOutputRequired; }
const int* cBnBacNetServiceMultiStateOutput::OptionalProperties() const { return kMultiStateOutputOptional; }

namespace {

// The largest answer a read gives without segmentation.
constexpr size_t kUnsegmentedAnswer = 1475;

// SAF HPI severities below informational raise an alarm.
constexpr SaHpiSeverityT kInformational = 3;
// Stands for a state without a known severity. It has to be no lower than kInformational, or
// InAlarm() would report an alarm for a sensor that gives no severity.
constexpr SaHpiSeverityT kNoSeverity = 240;

// Valid priorities run from 1 to this number, 1 being the most important. It is also the length of
// the Priority_Array as read.
constexpr uint8_t kPriorityCount = 16;
// Priority 6 is kept for minimum on and off times.
constexpr uint8_t kMinimumOnOffPriority = 6;

// All four bits are set one by one, the false ones too, because setting a bit is what extends the
// string to it. Leaving out the last would send a Status_Flags value of fewer than four bits.
void EncodeStatusFlags(BacnetWriter& w, bool in_alarm) {
  BACNET_BIT_STRING flags;
  bitstring_init(&flags);
  bitstring_set_bit(&flags, STATUS_FLAG_IN_ALARM, in_alarm);
  bitstring_set_bit(&flags, STATUS_FLAG_FAULT, false);
  bitstring_set_bit(&flags, STATUS_FLAG_OVERRIDDEN, false);
  bitstring_set_bit(&flags, STATUS_FLAG_OUT_OF_SERVICE, false);
  encode_application_bitstring(w, flags);
}

int Enumerated(BACNET_READ_PROPERTY_DATA* rp, uint32_t value) {
  return rp_encode(rp, [&](BacnetWriter& w) { encode_application_enumerated(w, value); });
}
int Unsigned(BACNET_READ_PROPERTY_DATA* rp, uint32_t value) {
  return rp_encode(rp, [&](BacnetWriter& w) { encode_application_unsigned(w, value); });
}
// A BACnet Real is a 32-bit float, so the double is narrowed here and a client may see the nearest
// float instead of the exact value.
int Real(BACNET_READ_PROPERTY_DATA* rp, double value) {
  return rp_encode(rp, [&](BacnetWriter& w) { encode_application_real(w, static_cast<float>(value)); });
}
int Text(BACNET_READ_PROPERTY_DATA* rp, const std::string& text) {
  return rp_encode(rp, [&](BacnetWriter& w) { rp_encode_text(w, text); });
}
int StatusFlags(BACNET_READ_PROPERTY_DATA* rp, bool in_alarm) {
  return rp_encode(rp, [&](BacnetWriter& w) { EncodeStatusFlags(w, in_alarm); });
}

// An array of texts: index 0 the count, 1..count one text, none all.
int TextArray(BACNET_READ_PROPERTY_DATA* rp, const std::vector<std::string>& texts) {
  // With three texts, index 0 answers 3, index 3 answers texts[2] and index 4 is an invalid array
  // index. With no texts index 0 answers 0 and index 1 is already refused.
  if (rp->array_index == 0) return Unsigned(rp, static_cast<uint32_t>(texts.size()));
  // BACNET_ARRAY_ALL means that the request named no index, so it is ruled out before the index is
  // compared with the count and used as a position.
  if (rp->array_index != BACNET_ARRAY_ALL) {
    if (rp->array_index > texts.size()) return rp_error(rp, ERROR_CLASS_PROPERTY, ERROR_CODE_INVALID_ARRAY_INDEX);
    return Text(rp, texts[rp->array_index - 1]);
  }
  // The texts follow one another as separate character strings, without a count; a client that
  // wants the count reads index 0.
  return rp_encode(rp, [&](BacnetWriter& w) {
    for (const std::string& text : texts) rp_encode_text(w, text);
  });
}

// The event-state bits the Events mask supports, as a bit string as long
// as the highest supported state + 1.
BACNET_BIT_STRING SupportedStates(SaHpiEventStateT mask, SaHpiEventStateT state) {
  BACNET_BIT_STRING bits;
  bitstring_init(&bits);
  // For mask 0x0005 and state 0x0006 the loop sets bit 0 to false and bit 2 to true. Bit 1 is not
  // supported, so its state is dropped and it stays false as a gap, and the string is three bits
  // long.
  for (unsigned bit = 0; bit < 16; ++bit) {
    if (mask & (1u << bit)) bitstring_set_bit(&bits, bit, (state >> bit) & 1);
  }
  return bits;
}

// The position of the highest supported state plus one, not the number of set bits: mask 0x0005
// gives 3. It thus equals the length of the string SupportedStates() builds from the same mask. An
// empty mask gives 0.
uint32_t StateCount(SaHpiEventStateT mask) {
  for (int bit = 15; bit >= 0; --bit) {
    if (mask & (1u << bit)) return static_cast<uint32_t>(bit) + 1;
  }
  return 0;
}

// A reading as a value of its own type; false when the reading has none a
// client can use (unsupported or a buffer).
bool ReadingValue(const SaHpiSensorReadingT& reading, BACNET_APPLICATION_DATA_VALUE* value) {
  // Whenever the answer is false, `value` is left as it was. The analog input's
  // Service_Value_List() relies on this: it fills in a fallback first and ignores the result.
  if (!reading.IsSupported) return false;
  switch (reading.Type) {
    case SAHPI_SENSOR_READING_TYPE_FLOAT64:
      value->tag = BACNET_APPLICATION_TAG_REAL;
      value->type.Real = static_cast<float>(reading.Value.SensorFloat64);
      return true;
    case SAHPI_SENSOR_READING_TYPE_UINT64:
      value->tag = BACNET_APPLICATION_TAG_UNSIGNED_INT;
      value->type.Unsigned_Int = static_cast<uint32_t>(reading.Value.SensorUint64);
      return true;
    case SAHPI_SENSOR_READING_TYPE_INT64:
      value->tag = BACNET_APPLICATION_TAG_SIGNED_INT;
      value->type.Signed_Int = static_cast<int32_t>(reading.Value.SensorInt64);
      return true;
    default:
      return false;
  }
}

// The two elements of a change-of-value list: Present_Value and
// Status_Flags (all false), neither with an index or a priority.
bool FillValueList(BACNET_PROPERTY_VALUE* list, const BACNET_APPLICATION_DATA_VALUE& present) {
  // The caller supplies the list, and both elements must be there before anything is written.
  // Elements beyond the second are left alone.
  if (!list || !list->next) return false;
  list->property_identifier = PROP_PRESENT_VALUE;
  list->property_array_index = BACNET_ARRAY_ALL;
  list->priority = 0;
  list->value = present;
  BACNET_PROPERTY_VALUE* flags = list->next;
  flags->property_identifier = PROP_STATUS_FLAGS;
  flags->property_array_index = BACNET_ARRAY_ALL;
  flags->priority = 0;
  // The whole value is reset first, so that nothing of an earlier use of the element remains
  // beside the new tag and bits.
  flags->value = BACNET_APPLICATION_DATA_VALUE{};
  flags->value.tag = BACNET_APPLICATION_TAG_BIT_STRING;
  bitstring_init(&flags->value.type.Bit_String);
  for (unsigned bit = 0; bit < 4; ++bit) bitstring_set_bit(&flags->value.type.Bit_String, bit, false);
  return true;
}

// The tag chooses which union member is filled. A tag other than Enumerated and Boolean goes to
// the unsigned member, so a new tag with another representation needs its own branch here.
BACNET_APPLICATION_DATA_VALUE AppValue(uint8_t tag, uint32_t number) {
  BACNET_APPLICATION_DATA_VALUE value;
  value.tag = tag;
  if (tag == BACNET_APPLICATION_TAG_ENUMERATED) {
    value.type.Enumerated = number;
  } else if (tag == BACNET_APPLICATION_TAG_BOOLEAN) {
    value.type.Boolean = number != 0;
  } else {
    value.type.Unsigned_Int = number;
  }
  return value;
}

// The value of a control state, whatever its type.
uint32_t StateValue(const SaHpiCtrlStateT& state) {
  switch (state.Type) {
    case SAHPI_CTRL_TYPE_DIGITAL: return state.StateUnion.Digital;
    case SAHPI_CTRL_TYPE_DISCRETE: return state.StateUnion.Discrete;
    case SAHPI_CTRL_TYPE_ANALOG: return static_cast<uint32_t>(state.StateUnion.Analog);
    // For a control type with no case above, the first four bytes of the state union are taken as
    // a number in the machine's byte order. memcpy reads them without assuming which member is in
    // use.
    default: {
      uint32_t word = 0;
      memcpy(&word, &state.StateUnion, sizeof word);
      return word;
    }
  }
}

// Unlike ControlRecord() this makes no check of the kind, so it may be called only for an
// instrument known to be a control; otherwise the union would be read as the wrong record.
const SaHpiCtrlRecT& Record(const cBnHPI_Instrument& control) { return control.Rdr().RdrTypeUnion.CtrlRec; }

// A numeric written value (Boolean, Unsigned, Signed, Real or Double) as a
// 64-bit float; false for any other type.
bool NumericValue(const BACNET_APPLICATION_DATA_VALUE& value, double* v) {
  // A double holds each 32-bit integer exactly, so the later range checks compare the value as it
  // was written. Enumerated is not among the numeric types, and on false `*v` is not touched.
  switch (value.tag) {
    case BACNET_APPLICATION_TAG_BOOLEAN: *v = value.type.Boolean ? 1.0 : 0.0; return true;
    case BACNET_APPLICATION_TAG_UNSIGNED_INT: *v = value.type.Unsigned_Int; return true;
    case BACNET_APPLICATION_TAG_SIGNED_INT: *v = value.type.Signed_Int; return true;
    case BACNET_APPLICATION_TAG_REAL: *v = value.type.Real; return true;
    case BACNET_APPLICATION_TAG_DOUBLE: *v = value.type.Double; return true;
    default: return false;
  }
}

// The whole Priority_Array, or one slot of it; `encode` writes a slot's
// stored value.
template <typename SlotOf, typename Encode>
int ReadPriorityArray(BACNET_READ_PROPERTY_DATA* rp, SlotOf slot_of, Encode encode) {
  // slot_of returns a pointer to the stored value, or null for an empty slot. That keeps a stored
  // 0 apart from no command at all: the first is encoded as a value, the second as Null.
  const auto slot = [&](BacnetWriter& w, uint8_t priority) {
    const auto* value = slot_of(priority);
    if (value) {
      encode(w, *value);
    } else {
      encode_application_null(w);
    }
  };
  if (rp->array_index == 0) return Unsigned(rp, kPriorityCount);
  if (rp->array_index != BACNET_ARRAY_ALL) {
    // Once the index is known to be 16 or less, the cast to uint8_t below loses nothing. Index 0
    // and BACNET_ARRAY_ALL have been dealt with before this point.
    if (rp->array_index > kPriorityCount) return rp_error(rp, ERROR_CLASS_PROPERTY, ERROR_CODE_INVALID_ARRAY_INDEX);
    return rp_encode(rp, [&](BacnetWriter& w) { slot(w, static_cast<uint8_t>(rp->array_index)); });
  }
  const int length = rp_encode(rp, [&](BacnetWriter& w) {
    for (uint8_t priority = 1; priority <= kPriorityCount; ++priority) slot(w, priority);
  });
  // The limit is cast to int so that the comparison is signed. Compared as size_t, a negative
  // status from rp_encode() would become a huge number and be turned into a segmentation abort
  // instead of being passed on.
  if (length > static_cast<int>(kUnsegmentedAnswer)) {
    rp->error_code = ERROR_CODE_ABORT_SEGMENTATION_NOT_SUPPORTED;
    return BACNET_STATUS_ABORT;
  }
  return length;
}

}  // namespace

// ---------------------------------------------------------------------------
// The frame.

void cBnBacNetServiceMapped::Service_Property_Lists(const int** required, const int** optional,
                                                    const int** proprietary) {
  // A caller may pass null for a list it does not want. The first two come from the derived
  // service; the proprietary list is empty for each service of this frame.
  if (required) *required = RequiredProperties();
  if (optional) *optional = OptionalProperties();
  if (proprietary) *proprietary = kNone;
}

// Null both for an instance without an instrument and for an instrument of a kind this service
// does not serve. The derived services cast the result to a sensor or a control with no test of
// their own, so the ServesKind() test has to come first.
cBnHPI_Instrument* cBnBacNetServiceMapped::Served(uint32_t instance) const {
  cBnHPI_Instrument* instrument = At(instance);
  return instrument && ServesKind(*instrument) ? instrument : nullptr;
}

// For the second half of a write that went through the controller. By then the instance may be
// empty or belong to another instrument, and the key tells whether it is still the one the write
// was meant for.
cBnHPI_Instrument* cBnBacNetServiceMapped::ServedStill(uint32_t instance, uint64_t key) const {
  cBnHPI_Instrument* instrument = Served(instance);
  return instrument && instrument->Key() == key ? instrument : nullptr;
}

int cBnBacNetServiceMapped::Service_Read_Property(BACNET_READ_PROPERTY_DATA* rp) {
  eal_log(EAL_ZONE_VERBOSE, "%s::Service_Read_Property called\n", ClassName());
  // Without a buffer to encode into there is nothing to answer, and 0 octets are reported. The
  // test comes before the log line below because that line already reads the request.
  if (!rp || !rp->application_data || rp->application_data_len == 0) return 0;
  eal_log(EAL_ZONE_VERBOSE, "%s::Service_Read_Property index %d (of %d) property %d\n", ClassName(),
          static_cast<int>(rp->object_instance), static_cast<int>(m_instruments.size()),
          static_cast<int>(rp->object_property));
  cBnHPI_Instrument* instrument = Served(rp->object_instance);
  if (!instrument) return -1;
  int length = 0;
  switch (rp->object_property) {
    case PROP_OBJECT_IDENTIFIER:
      length = rp_encode(rp, [&](BacnetWriter& w) {
        encode_application_object_id(w, GetObjectType(), rp->object_instance);
      });
      break;
    case PROP_OBJECT_NAME:
      length = Text(rp, instrument->GetName());
      break;
    case PROP_OBJECT_TYPE:
      length = Enumerated(rp, GetObjectType());
      break;
    // The three properties above come from the frame itself; everything else is left to the
    // derived service, which passes on what it does not know to its ReadCommonProperty().
    default:
      length = ReadObjectProperty(rp, *instrument);
      // For an array property the derived service has already acted on the index, so its answer is
      // final. Any other property goes on to the index test below.
      if (IsArrayProperty(rp->object_property)) return length;
  }
  // An index on a property that is no array is refused only after the read succeeded.
  // Present_Value with index 1 thus ends as not an array, whereas an unknown property with index 1
  // has a negative length and keeps its own error.
  if (length >= 0 && rp->array_index != BACNET_ARRAY_ALL) {
    return rp_error(rp, ERROR_CLASS_PROPERTY, ERROR_CODE_PROPERTY_IS_NOT_AN_ARRAY);
  }
  return length;
}

bool cBnBacNetServiceMapped::Service_Write_Property(BACNET_WRITE_PROPERTY_DATA* wp) {
  BACNET_APPLICATION_DATA_VALUE value;
  // The value is decoded before the object is looked up, so an undecodable value is reported as
  // such whether or not the object exists. Only the first application value of the data is used.
  if (bacapp_decode_application_data(wp->application_data, wp->application_data_len, &value) <= 0) {
    return wp_error(wp, ERROR_CLASS_PROPERTY, ERROR_CODE_VALUE_OUT_OF_RANGE);
  }
  // A write through a schedule may name an object whose instrument has
  // gone: it is refused, so that the write is not counted as done.
  cBnHPI_Instrument* instrument = Served(wp->object_instance);
  if (!instrument) return wp_error(wp, ERROR_CLASS_OBJECT, ERROR_CODE_UNKNOWN_OBJECT);
  return WriteObjectProperty(wp, value, *instrument);
}

// Tells whether the instrument has its change flag set. An instance no longer served counts as
// unchanged, so nothing is reported for it, and clearing it below does nothing.
bool cBnBacNetServiceMapped::Service_Change_Of_Value(uint32_t instance) {
  eal_log(EAL_ZONE_VERBOSE, "%s::Service_Change_Of_Value: called, object_instance=%d\n", ClassName(),
          static_cast<int>(instance));
  cBnHPI_Instrument* instrument = Served(instance);
  return instrument && instrument->GetCOVFlag();
}

void cBnBacNetServiceMapped::Service_Change_Of_Value_Clear(uint32_t instance) {
  eal_log(EAL_ZONE_VERBOSE, "%s::Service_Change_Of_Value_Clear: called, object_instance=%d\n", ClassName(),
          static_cast<int>(instance));
  cBnHPI_Instrument* instrument = Served(instance);
  if (instrument) instrument->ClearCOVFlag();
}

bool cBnBacNetServiceMapped::WriteNotificationClass(BACNET_WRITE_PROPERTY_DATA* wp,
                                                    const BACNET_APPLICATION_DATA_VALUE& value,
                                                    cBnHPI_Instrument& instrument) {
  if (!write_property_type_valid(wp, value, BACNET_APPLICATION_TAG_UNSIGNED_INT)) return false;
  // The type has to be checked first, as the unsigned member is meaningful for that tag alone. A
  // notification class that is not a valid instance is refused, so an instrument is not pointed at
  // one by a write.
  if (!Notification_Class_Valid_Instance(value.type.Unsigned_Int)) {
    return wp_error(wp, ERROR_CLASS_PROPERTY, ERROR_CODE_VALUE_OUT_OF_RANGE);
  }
  instrument.SetNotificationClass(value.type.Unsigned_Int);
  // Set only after the new class was taken over, so a refused write does not mark the attributes
  // as changed.
  BnInstrumentAttributesDirty() = true;
  return true;
}

// Only a number is an increment, and only a finite one not below 0: a
// negative one would report every reading, and a non-finite one cannot be
// stored in the attribute file.
bool cBnBacNetServiceMapped::WriteCovIncrement(BACNET_WRITE_PROPERTY_DATA* wp,
                                               const BACNET_APPLICATION_DATA_VALUE& value,
                                               cBnHPI_Instrument& instrument) {
  double increment = 0;
  // Boolean is turned away here because NumericValue() would accept it and make true an increment
  // of 1.
  if (value.tag == BACNET_APPLICATION_TAG_BOOLEAN || !NumericValue(value, &increment)) {
    return wp_error(wp, ERROR_CLASS_PROPERTY, ERROR_CODE_INVALID_DATA_TYPE);
  }
  if (!std::isfinite(increment) || increment < 0) {
    return wp_error(wp, ERROR_CLASS_PROPERTY, ERROR_CODE_VALUE_OUT_OF_RANGE);
  }
  return instrument.SetCOVIncrement(increment);
}

bool cBnBacNetServiceMapped::WriteDescription(BACNET_WRITE_PROPERTY_DATA* wp,
                                              const BACNET_APPLICATION_DATA_VALUE& value,
                                              cBnHPI_Instrument& instrument, std::function<void(bool stored)> stored) {
  if (!write_property_type_valid(wp, value, BACNET_APPLICATION_TAG_CHARACTER_STRING)) return false;
  const std::string text(characterstring_view(value.type.Character_String));
  // The ids, the key, the instance and the text are copied now, and the steps below capture only
  // the copies. The completion may run when the request and the instrument are gone, so neither
  // `wp` nor `instrument` may be captured.
  const SaHpiResourceIdT resource = instrument.ResourceId();
  const SaHpiRdrTypeT type = instrument.Rdr().RdrType;
  const SaHpiUint32T number = instrument.Number();
  const uint64_t key = instrument.Key();
  const uint32_t instance = wp->object_instance;
  return BnWriteThroughController(
      wp, instrument.Connector(),
      [=](cBnHPIConnector& connector) { return connector.InstrumentDescriptionSet(resource, type, number, text); },
      [this, instance, key, text, stored = std::move(stored)](bool called, SaErrorT error) {
        // While the same instrument is still served, it takes over the text and decides whether
        // the write succeeded. If it has gone, only the outcome of the controller call remains to
        // be reported.
        cBnHPI_Instrument* still = ServedStill(instance, key);
        const bool ok = still ? still->DescriptionWritten(called, text, error) : called;
        // The callback is optional and may be empty. It gets the final result, after the
        // instrument has had its say.
        if (stored) stored(ok);
        return ok;
      });
}

// ---------------------------------------------------------------------------
// Inputs.

bool cBnBacNetServiceInput::InAlarm(cBnHPI_Sensor& sensor, SaHpiEventStateT state, bool log) {
  SaHpiSeverityT severity = kNoSeverity;
  // The default is put back after a failed lookup, so that whatever the call left in the variable
  // cannot count as an alarm.
  if (!sensor.GetStateSeverity(state, &severity)) severity = kNoSeverity;
  if (log) eal_log(EAL_ZONE_VERBOSE, "Get event state: severity=%d\n", static_cast<int>(severity));
  // Lower numbers are more serious in HPI: critical 0, major 1 and minor 2 are alarms, while
  // informational 3 and anything above are not.
  return severity < kInformational;
}

// The last stop for input reads: the derived service answers what depends on its kind and sends
// the rest here. What has no case here, or breaks out of one, ends in the unknown-property error
// at the bottom.
int cBnBacNetServiceInput::ReadCommonProperty(BACNET_READ_PROPERTY_DATA* rp, cBnHPI_Sensor& sensor) {
  switch (rp->object_property) {
    case PROP_OUT_OF_SERVICE:
      return rp_encode(rp, [](BacnetWriter& w) { encode_application_boolean(w, false); });
    case PROP_DESCRIPTION: return Text(rp, sensor.GetDescription());
    // Reliability 0 is "no fault detected" in BACnet. It is fixed, in line with the fault flag,
    // which EncodeStatusFlags() leaves false.
    case PROP_RELIABILITY: return Enumerated(rp, 0);
    case PROP_NOTIFICATION_CLASS: return Unsigned(rp, sensor.NotificationClass());
    case PROP_EVENT_ENABLE:
      return rp_encode(rp, [](BacnetWriter& w) {
        BACNET_BIT_STRING bits;
        bitstring_init(&bits);
        // The three bits of Event_Enable stand for the transitions to off-normal, to fault and to
        // normal. All are reported as enabled, whatever the sensor.
        for (unsigned bit = 0; bit < 3; ++bit) bitstring_set_bit(&bits, bit, true);
        encode_application_bitstring(w, bits);
      });
    case PROP_EVENT_TIME_STAMPS: {
      const bool analog = GetObjectType() == OBJECT_ANALOG_INPUT;
      if (analog) eal_log(EAL_ZONE_VERBOSE, "Event time stamps, index=%d\n", static_cast<int>(rp->array_index));
      // A BACnet time stamp is a choice of time, sequence number or date and time. Context tag 2
      // selects the last, so each value has to be enclosed in that opening and closing tag.
      const auto stamp = [](BacnetWriter& w, const BACNET_DATE_TIME& value) {
        encode_opening_tag(w, 2);
        bacapp_encode_datetime(w, value);
        encode_closing_tag(w, 2);
      };
      if (rp->array_index == 0) return Unsigned(rp, 3);
      if (rp->array_index != BACNET_ARRAY_ALL) {
        // Index 3 reads event_time_stamps[2] and index 4 is refused. The 3 here and in the count
        // above has to follow the length of the sensor's array if that ever changes.
        if (rp->array_index > 3) return rp_error(rp, ERROR_CLASS_PROPERTY, ERROR_CODE_INVALID_ARRAY_INDEX);
        const BACNET_DATE_TIME& value = sensor.event_time_stamps[rp->array_index - 1];
        if (analog) {
          eal_log(EAL_ZONE_VERBOSE, "Date: %d-%02d-%04d %02d:%02d:%02d for index %d, ok=%d\n",
                  static_cast<int>(value.date.day), static_cast<int>(value.date.month),
                  static_cast<int>(value.date.year), static_cast<int>(value.time.hour),
                  static_cast<int>(value.time.min), static_cast<int>(value.time.sec),
                  static_cast<int>(rp->array_index - 1), 1);
        }
        return rp_encode(rp, [&](BacnetWriter& w) { stamp(w, value); });
      }
      const int length = rp_encode(rp, [&](BacnetWriter& w) {
        for (const BACNET_DATE_TIME& value : sensor.event_time_stamps) stamp(w, value);
      });
      // The signed comparison matters as in ReadPriorityArray(): a negative status must get past
      // it unchanged.
      if (length > static_cast<int>(kUnsegmentedAnswer)) {
        fprintf(stderr, "Segmentation not supported!\n");
        rp->error_code = ERROR_CODE_ABORT_SEGMENTATION_NOT_SUPPORTED;
        return BACNET_STATUS_ABORT;
      }
      return length;
    }
    // The binary and multi-state inputs answer this number and the next two with fixed values of
    // the types Real, Unsigned and Signed. The analog input breaks out of the switch and answers
    // with the unknown-property error.
    case 9997:
      if (GetObjectType() == OBJECT_ANALOG_INPUT) break;
      return Real(rp, 90.51);
    case 9998:
      if (GetObjectType() == OBJECT_ANALOG_INPUT) break;
      return Unsigned(rp, 90);
    case 9999:
      if (GetObjectType() == OBJECT_ANALOG_INPUT) break;
      return rp_encode(rp, [](BacnetWriter& w) { encode_application_signed(w, -200); });
    default:
      break;
  }
  return rp_error(rp, ERROR_CLASS_PROPERTY, ERROR_CODE_UNKNOWN_PROPERTY);
}

bool cBnBacNetServiceInput::WriteObjectProperty(BACNET_WRITE_PROPERTY_DATA* wp,
                                                const BACNET_APPLICATION_DATA_VALUE& value,
                                                cBnHPI_Instrument& instrument) {
  // These are the two properties that each input lets a client write; the analog input adds its
  // COV increment in its own override before coming here. Present_Value has no case, as an input
  // is set by its sensor.
  switch (wp->object_property) {
    case PROP_NOTIFICATION_CLASS: return WriteNotificationClass(wp, value, instrument);
    case PROP_DESCRIPTION: return WriteDescription(wp, value, instrument);
    default: return RefuseWrite(wp);
  }
}

int cBnBacNetServiceAnalogInput::ReadObjectProperty(BACNET_READ_PROPERTY_DATA* rp, cBnHPI_Instrument& instrument) {
  auto& sensor = static_cast<cBnHPI_Sensor&>(instrument);
  SaHpiSensorReadingT reading{};
  SaHpiEventStateT state = 0;
  switch (rp->object_property) {
    case PROP_PRESENT_VALUE: {
      BACNET_APPLICATION_DATA_VALUE value;
      // The reading is fetched anew for this request. If it fails, or is of a kind ReadingValue()
      // has no value for, the answer has 0 octets.
      if (!sensor.ReadValue(&reading, &state) || !ReadingValue(reading, &value)) return 0;
      // The data type follows the reading: Real for a float sensor, Unsigned or Signed for an
      // integer one. Analog inputs of one device may therefore answer with different types.
      return rp_encode(rp, [&](BacnetWriter& w) { bacapp_encode_application_data(w, value); });
    }
    case PROP_STATUS_FLAGS:
      if (!sensor.ReadValue(&reading, &state)) return 0;
      // For an analog input any asserted event state counts as an alarm, here and in Event_State
      // below. The other two inputs weigh the severity of the state through InAlarm() instead, so
      // the two rules must not be merged unawares.
      return StatusFlags(rp, state != 0);
    case PROP_EVENT_STATE:
      if (!sensor.ReadValue(&reading, &state)) return 0;
      return Enumerated(rp, state != 0 ? EVENT_STATE_OFFNORMAL : EVENT_STATE_NORMAL);
    case PROP_UNITS: {
      uint32_t units = 0;
      return sensor.GetUnits(&units) ? Enumerated(rp, units) : 0;
    }
    case PROP_COV_INCREMENT: return Real(rp, sensor.GetCOVIncrement());
    default: return ReadCommonProperty(rp, sensor);
  }
}

bool cBnBacNetServiceAnalogInput::WriteObjectProperty(BACNET_WRITE_PROPERTY_DATA* wp,
                                                      const BACNET_APPLICATION_DATA_VALUE& value,
                                                      cBnHPI_Instrument& instrument) {
  // Only the analog input has an increment that can be set. The binary and multi-state inputs
  // answer a fixed 1.0 and leave a write of it to the common refusal.
  if (wp->object_property == PROP_COV_INCREMENT) return WriteCovIncrement(wp, value, instrument);
  return cBnBacNetServiceInput::WriteObjectProperty(wp, value, instrument);
}

bool cBnBacNetServiceAnalogInput::Service_Value_List(uint32_t instance, BACNET_PROPERTY_VALUE* list) {
  // The cast of a null pointer stays null, so the one test below covers an instance that is not
  // served.
  auto* sensor = static_cast<cBnHPI_Sensor*>(Served(instance));
  SaHpiSensorReadingT reading{};
  SaHpiEventStateT state = 0;
  if (!sensor || !sensor->ReadValue(&reading, &state)) return false;
  // A fallback for a reading without a usable value: ReadingValue() then leaves it alone, and the
  // list is still filled, with Boolean false as Present_Value. Only a failed read of the sensor
  // gives no list.
  BACNET_APPLICATION_DATA_VALUE present = AppValue(BACNET_APPLICATION_TAG_BOOLEAN, 0);
  ReadingValue(reading, &present);
  return FillValueList(list, present);
}

int cBnBacNetServiceBinaryInput::ReadObjectProperty(BACNET_READ_PROPERTY_DATA* rp, cBnHPI_Instrument& instrument) {
  auto& sensor = static_cast<cBnHPI_Sensor&>(instrument);
  SaHpiSensorReadingT reading{};
  SaHpiEventStateT state = 0;
  const std::vector<std::string>& texts = sensor.StateTexts();
  switch (rp->object_property) {
    case PROP_PRESENT_VALUE:
      if (!sensor.ReadValue(&reading, &state)) return 0;
      // The state is a mask, not a number: 0x0001 is state 0 and reads as 0, 0x0002 is state 1 and
      // reads as 1. With both bits set the result is 1, with none it is 0.
      return Enumerated(rp, state > 1 ? 1 : 0);
    case PROP_STATUS_FLAGS:
      if (!sensor.ReadValue(&reading, &state)) return 0;
      return StatusFlags(rp, InAlarm(sensor, state, false));
    case PROP_EVENT_STATE:
      if (!sensor.ReadValue(&reading, &state)) return 0;
      return Enumerated(rp, InAlarm(sensor, state, true) ? EVENT_STATE_OFFNORMAL : EVENT_STATE_NORMAL);
    case PROP_UNITS: return 0;
    case PROP_POLARITY: return Enumerated(rp, 0);
    case PROP_COV_INCREMENT: return Real(rp, 1.0);
    // The texts follow the value: Present_Value 1 is state 1 and so texts[1], and 0 is texts[0]. A
    // sensor with a single text keeps it as the inactive text and gets "ON" for the active one.
    case PROP_ACTIVE_TEXT: return Text(rp, texts.size() >= 2 ? texts[1] : "ON");
    case PROP_INACTIVE_TEXT: return Text(rp, !texts.empty() ? texts[0] : "OFF");
    default: return ReadCommonProperty(rp, sensor);
  }
}

bool cBnBacNetServiceBinaryInput::Service_Value_List(uint32_t instance, BACNET_PROPERTY_VALUE* list) {
  auto* sensor = static_cast<cBnHPI_Sensor*>(Served(instance));
  SaHpiSensorReadingT reading{};
  SaHpiEventStateT state = 0;
  if (!sensor || !sensor->ReadValue(&reading, &state)) return false;
  // The same rule as in the Present_Value read, so that a change report and a read of the same
  // state agree. A change to one has to be made in the other.
  return FillValueList(list, AppValue(BACNET_APPLICATION_TAG_ENUMERATED, state > 1 ? 1 : 0));
}

int cBnBacNetServiceMultiStateInput::ReadObjectProperty(BACNET_READ_PROPERTY_DATA* rp,
                                                        cBnHPI_Instrument& instrument) {
  auto& sensor = static_cast<cBnHPI_Sensor&>(instrument);
  SaHpiSensorReadingT reading{};
  SaHpiEventStateT state = 0;
  const SaHpiEventStateT mask = sensor.Rdr().RdrTypeUnion.SensorRec.Events;
  switch (rp->object_property) {
    case PROP_PRESENT_VALUE:
      if (!sensor.ReadValue(&reading, &state)) return 0;
      // The value is a bit string because several event states can be asserted at once. With mask
      // 0x0007 and state 0x0002 the bits are false, true, false.
      return rp_encode(rp, [&](BacnetWriter& w) { encode_application_bitstring(w, SupportedStates(mask, state)); });
    case PROP_STATUS_FLAGS:
      if (!sensor.ReadValue(&reading, &state)) return 0;
      return StatusFlags(rp, InAlarm(sensor, state, false));
    case PROP_EVENT_STATE:
      if (!sensor.ReadValue(&reading, &state)) return 0;
      return Enumerated(rp, InAlarm(sensor, state, false) ? EVENT_STATE_OFFNORMAL : EVENT_STATE_NORMAL);
    case PROP_UNITS: return 0;
    case PROP_NUMBER_OF_STATES: return Unsigned(rp, StateCount(mask));
    case PROP_COV_INCREMENT: return Real(rp, 1.0);
    case PROP_STATE_TEXT: return TextArray(rp, sensor.StateTexts());
    default: return ReadCommonProperty(rp, sensor);
  }
}

bool cBnBacNetServiceMultiStateInput::Service_Value_List(uint32_t instance, BACNET_PROPERTY_VALUE* list) {
  auto* sensor = static_cast<cBnHPI_Sensor*>(Served(instance));
  SaHpiSensorReadingT reading{};
  SaHpiEventStateT state = 0;
  if (!sensor || !sensor->ReadValue(&reading, &state)) return false;
  BACNET_APPLICATION_DATA_VALUE present;
  present.tag = BACNET_APPLICATION_TAG_BIT_STRING;
  // Built from the same mask and state as the Present_Value read, so that subscribers get the bits
  // a reading client would see.
  present.type.Bit_String = SupportedStates(sensor->Rdr().RdrTypeUnion.SensorRec.Events, state);
  return FillValueList(list, present);
}

// ---------------------------------------------------------------------------
// Outputs.

bool cBnBacNetServiceOutputBase::IsReadOnly(uint32_t property) const {
  // This list decides only which error a refused write gets: write access denied for these,
  // unknown property for the rest. WriteObjectProperty() asks it last, so naming a writable
  // property here would not make it read-only.
  switch (property) {
    case PROP_EVENT_STATE:
    case PROP_OBJECT_IDENTIFIER:
    case PROP_OBJECT_NAME:
    case PROP_OBJECT_TYPE:
    case PROP_OUT_OF_SERVICE:
    case PROP_RELINQUISH_DEFAULT:
    case PROP_STATUS_FLAGS:
    case PROP_UNITS:
      return true;
    default:
      return false;
  }
}

bool cBnBacNetServiceBinaryOutput::IsReadOnly(uint32_t property) const {
  return property == PROP_POLARITY || cBnBacNetServiceOutputBase::IsReadOnly(property);
}

int cBnBacNetServiceOutputBase::ReadCommonProperty(BACNET_READ_PROPERTY_DATA* rp, cBnHPI_Control& control) {
  switch (rp->object_property) {
    // An output has no event states of its own to judge, so its flags are all false and its
    // Event_State below is always normal.
    case PROP_STATUS_FLAGS: return StatusFlags(rp, false);
    case PROP_EVENT_STATE: return Enumerated(rp, EVENT_STATE_NORMAL);
    case PROP_RELIABILITY: return Enumerated(rp, 0);
    case PROP_OUT_OF_SERVICE:
      return rp_encode(rp, [](BacnetWriter& w) { encode_application_boolean(w, false); });
    case PROP_DESCRIPTION: return Text(rp, control.GetDescription());
    case PROP_NOTIFICATION_CLASS: return Unsigned(rp, control.NotificationClass());
    default: return rp_error(rp, ERROR_CLASS_PROPERTY, ERROR_CODE_UNKNOWN_PROPERTY);
  }
}

bool cBnBacNetServiceOutputBase::WriteObjectProperty(BACNET_WRITE_PROPERTY_DATA* wp,
                                                     const BACNET_APPLICATION_DATA_VALUE& value,
                                                     cBnHPI_Instrument& instrument) {
  auto& control = static_cast<cBnHPI_Control&>(instrument);
  // Comes before the index test, so that a write to one slot, say index 8, is refused as write
  // access denied and not as an index on something that is no array. Slots change only through
  // Present_Value and its priority.
  if (wp->object_property == PROP_PRIORITY_ARRAY) {
    return wp_error(wp, ERROR_CLASS_PROPERTY, ERROR_CODE_WRITE_ACCESS_DENIED);
  }
  if (wp->array_index != BACNET_ARRAY_ALL) {
    return wp_error(wp, ERROR_CLASS_PROPERTY, ERROR_CODE_PROPERTY_IS_NOT_AN_ARRAY);
  }
  switch (wp->object_property) {
    case PROP_NOTIFICATION_CLASS: return WriteNotificationClass(wp, value, control);
    case PROP_DESCRIPTION: {
      // Only an analog output logs the outcome. A value that is no string takes the plain way too,
      // where WriteDescription() refuses its type; the text must not be taken from it before that.
      if (GetObjectType() != OBJECT_ANALOG_OUTPUT || value.tag != BACNET_APPLICATION_TAG_CHARACTER_STRING) {
        return WriteDescription(wp, value, control);
      }
      const SaHpiResourceIdT resource = control.ResourceId();
      const SaHpiUint32T number = control.Number();
      const std::string text(characterstring_view(value.type.Character_String));
      // Called once the outcome is known, perhaps after this function has returned, so the ids and
      // the text for the log line are captured as copies.
      return WriteDescription(wp, value, control, [resource, number, text](bool stored) {
        eal_log(EAL_ZONE_INFO, "Analog Output: Set Description to (%d,%d): \"%s\", status %d\n",
                static_cast<int>(resource), static_cast<int>(number), text.c_str(), stored ? 1 : 0);
      });
    }
    case PROP_COV_INCREMENT:
      // An output without an increment leaves the switch and gets the unknown-property error, as
      // if the property did not exist.
      if (!HasCovIncrement()) break;
      return WriteCovIncrement(wp, value, control);
    // The object instance also serves as the index of the output's priority slots, the same number
    // the Priority_Array read passes to Slot().
    case PROP_PRESENT_VALUE: return Command(wp, value, control, wp->object_instance);
    default:
      if (IsReadOnly(wp->object_property)) {
        return wp_error(wp, ERROR_CLASS_PROPERTY, ERROR_CODE_WRITE_ACCESS_DENIED);
      }
      break;
  }
  return wp_error(wp, ERROR_CLASS_PROPERTY, ERROR_CODE_UNKNOWN_PROPERTY);
}

// Sends a state to the controller and runs `then` only after it was set. Command() and
// Relinquish() put their slot changes into `then`, so the slots follow what the control really
// took. Only copies of the ids and the state are captured, since the completion may run later.
bool cBnBacNetServiceOutputBase::SetControl(BACNET_WRITE_PROPERTY_DATA* wp, cBnHPI_Control& control,
                                            const SaHpiCtrlStateT& state, std::function<void()> then) {
  const SaHpiResourceIdT resource = control.ResourceId();
  const SaHpiUint32T number = control.Number();
  const uint64_t key = control.Key();
  const uint32_t instance = wp->object_instance;
  return BnWriteThroughController(
      wp, control.Connector(),
      [=](cBnHPIConnector& connector) {
        // Manual mode goes with each state sent from here, also with the default after the last
        // command was relinquished. The completion below notes the same mode in the control.
        return connector.ControlSet(resource, number, SAHPI_CTRL_MODE_MANUAL, state);
      },
      [this, instance, key, state, then = std::move(then)](bool called, SaErrorT) {
        // When the call failed, neither the control's noted state nor the slots change, and the
        // write is reported as failed.
        if (!called) return false;
        // An output that went meanwhile keeps nothing of the command.
        if (auto* still = static_cast<cBnHPI_Control*>(ServedStill(instance, key))) {
          still->Commanded(SAHPI_CTRL_MODE_MANUAL, state);
          then();
        }
        // Success even when the output has gone by now, because the controller did carry out the
        // command.
        return true;
      });
}

bool cBnBacNetServiceOutputBase::Command(BACNET_WRITE_PROPERTY_DATA* wp, const BACNET_APPLICATION_DATA_VALUE& value,
                                         cBnHPI_Control& control, unsigned index) {
  // Null means giving up a slot and must be caught before TakeValue(), which refuses it as a wrong
  // type.
  if (value.tag == BACNET_APPLICATION_TAG_NULL) return Relinquish(wp, control, index);
  double v = 0;
  if (!TakeValue(wp, value, &v)) return false;
  // The order of the checks decides the error: type, then priority, then the value's range. All
  // come before a slot or the control is touched, so a refused write leaves no trace.
  const uint8_t p = wp->priority;
  if (p < 1 || p > kPriorityCount) return wp_error(wp, ERROR_CLASS_PROPERTY, ERROR_CODE_VALUE_OUT_OF_RANGE);
  if (p == kMinimumOnOffPriority) return wp_error(wp, ERROR_CLASS_PROPERTY, ERROR_CODE_WRITE_ACCESS_DENIED);
  if (!CheckValue(wp, control, v)) return false;
  // With a command at priority 5 in force, a write at 8 is only remembered and the control is not
  // touched. The value takes effect when 5 is relinquished, as Relinquish() then finds it in slot
  // 8. It was checked above, so that later step does not check it again.
  if (AnyMoreImportant(index, p)) {
    Store(index, p, v);
    return true;
  }
  // The slot is taken once the control was set.
  return SetControl(wp, control, StateOf(control, v), [this, index, p, v] { Store(index, p, v); });
}

bool cBnBacNetServiceOutputBase::Relinquish(BACNET_WRITE_PROPERTY_DATA* wp, cBnHPI_Control& control,
                                            unsigned index) {
  const uint8_t p = wp->priority;
  // Giving up a slot that holds nothing is no error: it succeeds without a call to the controller.
  if (!HasSlot(index, p)) return true;
  uint8_t lowest = 0;
  double v = 0;
  SaHpiCtrlStateT state;
  // Looks for the best command apart from the slot being freed. With slots 8 and 10 taken, freeing
  // 10 finds 8, and since 10 > 8 the slot is just removed. Freeing 8 finds 10, and the value of 10
  // is sent. If no other slot is taken, the control goes to its default.
  if (!LowestBesides(index, p, &lowest, &v)) {
    state = DefaultState(control);
  } else if (p > lowest) {
    // A more important command stays in force.
    Remove(index, p);
    return true;
  } else {
    state = StateOf(control, v);
  }
  // The slot is freed once the control was set.
  return SetControl(wp, control, state, [this, index, p] {
    // Tested again because the controller call lies in between and the slot may have been freed
    // meanwhile, for instance by a second Null at the same priority.
    if (HasSlot(index, p)) Remove(index, p);
  });
}

// A write-only control is listed with its default; a control that could
// not be read with 0.
bool cBnBacNetServiceOutputBase::Service_Value_List(uint32_t instance, BACNET_PROPERTY_VALUE* list) {
  auto* control = static_cast<cBnHPI_Control*>(Served(instance));
  if (!control) return false;
  const SaHpiCtrlRecT& rec = Record(*control);
  uint32_t present = 0;
  // A write-only control is not asked for its state; its record's default stands in for it.
  // `present` stays 0 when the read fails, and the list is still filled.
  if (rec.WriteOnly) {
    present = ListedDefault(rec);
  } else {
    SaHpiCtrlModeT mode = 0;
    SaHpiCtrlStateT state{};
    if (control->ReadState(&mode, &state)) present = ListedState(state);
  }
  // The tag matches what a read of Present_Value gives: Enumerated for a binary output, Unsigned
  // for the analog and multi-state ones.
  const uint8_t tag =
      GetObjectType() == OBJECT_BINARY_OUTPUT ? BACNET_APPLICATION_TAG_ENUMERATED : BACNET_APPLICATION_TAG_UNSIGNED_INT;
  return FillValueList(list, AppValue(tag, present));
}

// The state sent when the last command is relinquished. It is copied from the control's record in
// its own type, so it needs no conversion through StateOf(). The type has to be set along with the
// member, as it tells which member counts.
SaHpiCtrlStateT cBnBacNetServiceOutputBase::DefaultState(const cBnHPI_Control& control) const {
  const SaHpiCtrlRecT& rec = Record(control);
  SaHpiCtrlStateT state{};
  state.Type = rec.Type;
  switch (rec.Type) {
    case SAHPI_CTRL_TYPE_DIGITAL: state.StateUnion.Digital = rec.TypeUnion.Digital.Default; break;
    case SAHPI_CTRL_TYPE_DISCRETE: state.StateUnion.Discrete = rec.TypeUnion.Discrete.Default; break;
    case SAHPI_CTRL_TYPE_ANALOG: state.StateUnion.Analog = rec.TypeUnion.Analog.Default; break;
    default: break;
  }
  return state;
}

// Analog output.

bool cBnBacNetServiceAnalogOutput::TakeValue(BACNET_WRITE_PROPERTY_DATA* wp, const BACNET_APPLICATION_DATA_VALUE& value,
                                             double* v) const {
  if (NumericValue(value, v)) return true;
  return wp_error(wp, ERROR_CLASS_PROPERTY, ERROR_CODE_INVALID_DATA_TYPE);
}

// A value the control cannot take is refused: outside Min..Max of an
// analog control, and (as no conversion could keep it) outside the
// unsigned range for a discrete one. The comparisons refuse NaN too.
bool cBnBacNetServiceAnalogOutput::CheckValue(BACNET_WRITE_PROPERTY_DATA* wp, const cBnHPI_Control& control,
                                              double v) const {
  // For a discrete control the limits are open, as StateOf() drops the fraction: -0.5 becomes 0
  // and 4294967295.5 becomes 4294967295, whereas -1 and 4294967296 have no unsigned counterpart
  // and are refused.
  const SaHpiCtrlRecT& rec = Record(control);
  const bool ok = rec.Type == SAHPI_CTRL_TYPE_ANALOG
                      ? v >= rec.TypeUnion.Analog.Min && v <= rec.TypeUnion.Analog.Max
                      : v > -1.0 && v < 4294967296.0;
  // wp_error() is called only when the check failed. It notes the error in the request and its
  // false becomes the result.
  return ok || wp_error(wp, ERROR_CLASS_PROPERTY, ERROR_CODE_VALUE_OUT_OF_RANGE);
}

SaHpiCtrlStateT cBnBacNetServiceAnalogOutput::StateOf(const cBnHPI_Control& control, double v) const {
  SaHpiCtrlStateT state{};
  state.Type = Record(control).Type;
  if (state.Type == SAHPI_CTRL_TYPE_ANALOG) {
    // The fraction is cut towards zero, 3.9 to 3 and -3.9 to -3. CheckValue() has kept the value
    // within the control's Min and Max beforehand, so the cast has a value it can represent.
    state.StateUnion.Analog = static_cast<SaHpiCtrlStateAnalogT>(std::trunc(v));
  } else {
    // Covers the values between -1 and 0 that CheckValue() lets through: they become 0.
    state.StateUnion.Discrete = static_cast<SaHpiCtrlStateDiscreteT>(v < 0 ? 0 : v);
  }
  return state;
}

int cBnBacNetServiceAnalogOutput::ReadObjectProperty(BACNET_READ_PROPERTY_DATA* rp, cBnHPI_Instrument& instrument) {
  auto& control = static_cast<cBnHPI_Control&>(instrument);
  const SaHpiCtrlRecT& rec = Record(control);
  switch (rp->object_property) {
    case PROP_PRESENT_VALUE: {
      SaHpiCtrlModeT mode = 0;
      SaHpiCtrlStateT state{};
      if (!control.ReadState(&mode, &state)) return 0;
      // The state comes from the controller and carries its own type. One that is neither discrete
      // nor analog has no number to show here, and the answer has 0 octets.
      if (state.Type != SAHPI_CTRL_TYPE_DISCRETE && state.Type != SAHPI_CTRL_TYPE_ANALOG) return 0;
      return Unsigned(rp, StateValue(state));
    }
    case PROP_UNITS: {
      uint32_t units = 0;
      return control.GetUnits(&units) ? Enumerated(rp, units) : 0;
    }
    case PROP_PRIORITY_ARRAY:
      return ReadPriorityArray(
          rp, [&](uint8_t p) { return Slot(rp->object_instance, p); },
          [](BacnetWriter& w, double v) { encode_application_real(w, static_cast<float>(v)); });
    case PROP_RELINQUISH_DEFAULT:
      // The two kinds of control differ in type: a discrete default is unsigned, while an analog
      // one may be negative and is encoded as Signed.
      if (rec.Type == SAHPI_CTRL_TYPE_DISCRETE) return Unsigned(rp, rec.TypeUnion.Discrete.Default);
      if (rec.Type == SAHPI_CTRL_TYPE_ANALOG) {
        return rp_encode(rp, [&](BacnetWriter& w) { encode_application_signed(w, rec.TypeUnion.Analog.Default); });
      }
      return 0;
    case PROP_COV_INCREMENT: return Real(rp, control.GetCOVIncrement());
    default: return ReadCommonProperty(rp, control);
  }
}

// Two branches are enough, as AcceptsInstrument() lets only discrete and analog controls into this
// service.
uint32_t cBnBacNetServiceAnalogOutput::ListedDefault(const SaHpiCtrlRecT& rec) const {
  return rec.Type == SAHPI_CTRL_TYPE_DISCRETE ? rec.TypeUnion.Discrete.Default
                                              : static_cast<uint32_t>(rec.TypeUnion.Analog.Default);
}

uint32_t cBnBacNetServiceAnalogOutput::ListedState(const SaHpiCtrlStateT& state) const {
  return state.Type == SAHPI_CTRL_TYPE_DISCRETE || state.Type == SAHPI_CTRL_TYPE_ANALOG ? StateValue(state) : 0;
}


// Binary output.

bool cBnBacNetServiceBinaryOutput::TakeValue(BACNET_WRITE_PROPERTY_DATA* wp, const BACNET_APPLICATION_DATA_VALUE& value,
                                             double* v) const {
  // Everything is reduced to 0 or 1 here, so Unsigned 7 counts as on. Real and Double are refused,
  // unlike for the other outputs, and Enumerated is accepted because it is BACnet's own type for a
  // binary value.
  switch (value.tag) {
    case BACNET_APPLICATION_TAG_BOOLEAN: *v = value.type.Boolean ? 1 : 0; return true;
    case BACNET_APPLICATION_TAG_ENUMERATED: *v = value.type.Enumerated != 0 ? 1 : 0; return true;
    case BACNET_APPLICATION_TAG_UNSIGNED_INT: *v = value.type.Unsigned_Int != 0 ? 1 : 0; return true;
    case BACNET_APPLICATION_TAG_SIGNED_INT: *v = value.type.Signed_Int != 0 ? 1 : 0; return true;
    default: return wp_error(wp, ERROR_CLASS_PROPERTY, ERROR_CODE_INVALID_DATA_TYPE);
  }
}

// Nothing is left to check, since TakeValue() yields only 0 or 1 and a digital control takes both.
bool cBnBacNetServiceBinaryOutput::CheckValue(BACNET_WRITE_PROPERTY_DATA*, const cBnHPI_Control&, double) const {
  return true;
}

SaHpiCtrlStateT cBnBacNetServiceBinaryOutput::StateOf(const cBnHPI_Control& control, double v) const {
  SaHpiCtrlStateT state{};
  state.Type = Record(control).Type;
  state.StateUnion.Digital = v != 0 ? SAHPI_CTRL_STATE_ON : SAHPI_CTRL_STATE_OFF;
  return state;
}

int cBnBacNetServiceBinaryOutput::ReadObjectProperty(BACNET_READ_PROPERTY_DATA* rp, cBnHPI_Instrument& instrument) {
  auto& control = static_cast<cBnHPI_Control&>(instrument);
  const SaHpiCtrlRecT& rec = Record(control);
  const uint32_t by_default = ListedDefault(rec);
  switch (rp->object_property) {
    case PROP_PRESENT_VALUE: {
      // A write-only control cannot be asked, so the client sees the default of its record
      // whatever was commanded. Service_Value_List() follows the same rule.
      if (rec.WriteOnly) return Enumerated(rp, by_default);
      SaHpiCtrlModeT mode = 0;
      SaHpiCtrlStateT state{};
      if (!control.ReadState(&mode, &state) || state.Type != SAHPI_CTRL_TYPE_DIGITAL) return 0;
      // Only the off state reads as 0. The pulse states HPI also knows count as active, both here
      // and in ListedDefault() and ListedState().
      return Enumerated(rp, state.StateUnion.Digital != SAHPI_CTRL_STATE_OFF ? 1 : 0);
    }
    case PROP_UNITS: return 0;
    case PROP_POLARITY: return Enumerated(rp, 0);
    case PROP_PRIORITY_ARRAY:
      return ReadPriorityArray(
          rp, [&](uint8_t p) { return Slot(rp->object_instance, p); },
          [](BacnetWriter& w, uint8_t v) { encode_application_enumerated(w, v); });
    case PROP_RELINQUISH_DEFAULT: return Enumerated(rp, by_default);
    case PROP_ACTIVE_TEXT: return Text(rp, "ON");
    case PROP_INACTIVE_TEXT: return Text(rp, "OFF");
    default: return ReadCommonProperty(rp, control);
  }
}

uint32_t cBnBacNetServiceBinaryOutput::ListedDefault(const SaHpiCtrlRecT& rec) const {
  return rec.TypeUnion.Digital.Default != SAHPI_CTRL_STATE_OFF ? 1 : 0;
}

uint32_t cBnBacNetServiceBinaryOutput::ListedState(const SaHpiCtrlStateT& state) const {
  // A state of another type is listed as 0, since its digital member would have no meaning.
  return state.Type == SAHPI_CTRL_TYPE_DIGITAL && state.StateUnion.Digital != SAHPI_CTRL_STATE_OFF ? 1 : 0;
}


// Multi-state output.

bool cBnBacNetServiceMultiStateOutput::TakeValue(BACNET_WRITE_PROPERTY_DATA* wp,
                                                 const BACNET_APPLICATION_DATA_VALUE& value, double* v) const {
  if (NumericValue(value, v)) return true;
  return wp_error(wp, ERROR_CLASS_PROPERTY, ERROR_CODE_INVALID_DATA_TYPE);
}

bool cBnBacNetServiceMultiStateOutput::CheckValue(BACNET_WRITE_PROPERTY_DATA* wp, const cBnHPI_Control& control,
                                                  double v) const {
  // The states are numbered from 0, one for each text. With four texts 3.9 is accepted and later
  // cut to 3, while 4 and -0.5 are refused; the analog output, by contrast, lets -0.5 pass as 0.
  const double count = static_cast<double>(control.StateTexts().size());
  // Compared as floats first, so that no value outside the unsigned range
  // (nor NaN) is ever converted.
  if (v >= 0 && std::trunc(v) < count) return true;
  return wp_error(wp, ERROR_CLASS_PROPERTY, ERROR_CODE_VALUE_OUT_OF_RANGE);
}

SaHpiCtrlStateT cBnBacNetServiceMultiStateOutput::StateOf(const cBnHPI_Control& control, double v) const {
  SaHpiCtrlStateT state{};
  state.Type = Record(control).Type;
  // The cast relies on CheckValue(): Command() calls it before this, and a value Relinquish()
  // brings back from a slot passed it when it was written.
  state.StateUnion.Discrete = static_cast<SaHpiCtrlStateDiscreteT>(v);
  return state;
}

int cBnBacNetServiceMultiStateOutput::ReadObjectProperty(BACNET_READ_PROPERTY_DATA* rp,
                                                         cBnHPI_Instrument& instrument) {
  auto& control = static_cast<cBnHPI_Control&>(instrument);
  const SaHpiCtrlRecT& rec = Record(control);
  switch (rp->object_property) {
    case PROP_PRESENT_VALUE: {
      SaHpiCtrlModeT mode = 0;
      SaHpiCtrlStateT state{};
      if (!control.ReadState(&mode, &state)) return 0;
      return Unsigned(rp, StateValue(state));
    }
    case PROP_UNITS: return 0;
    case PROP_PRIORITY_ARRAY:
      // A slot is encoded as Unsigned, the type Present_Value and Relinquish_Default are read as,
      // so a client can compare the three directly.
      return ReadPriorityArray(
          rp, [&](uint8_t p) { return Slot(rp->object_instance, p); },
          [](BacnetWriter& w, uint32_t v) { encode_application_unsigned(w, v); });
    case PROP_RELINQUISH_DEFAULT:
      if (rec.Type == SAHPI_CTRL_TYPE_DISCRETE) return Unsigned(rp, rec.TypeUnion.Discrete.Default);
      return 0;
    // The count of the texts, which is also the bound CheckValue() applies. As the states start at
    // 0, the highest one that can be written is this number less one.
    case PROP_NUMBER_OF_STATES: return Unsigned(rp, static_cast<uint32_t>(control.StateTexts().size()));
    case PROP_STATE_TEXT: return TextArray(rp, control.StateTexts());
    case PROP_COV_INCREMENT: return Real(rp, control.GetCOVIncrement());
    default: return ReadCommonProperty(rp, control);
  }
}

uint32_t cBnBacNetServiceMultiStateOutput::ListedDefault(const SaHpiCtrlRecT& rec) const {
  // The discrete member can be read without a test of the type, since AcceptsInstrument() takes
  // only discrete controls here.
  return rec.TypeUnion.Discrete.Default;
}

uint32_t cBnBacNetServiceMultiStateOutput::ListedState(const SaHpiCtrlStateT& state) const {
  return StateValue(state);
}

