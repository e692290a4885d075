/*
 * Tests text buffers, user events, control states, sensor thresholds and hot-swap moves, and
 * changes none of them. Except for the two yes/no tests, a function returns the code of the first
 * rule broken, so the order of its tests decides which error the caller sees. The text buffer test
 * also serves the event and control checks. The threshold check maps the sensor's reading type to
 * a kind once, and that kind then picks the union member used in each range and order comparison.
 */
#include "common/hpi_validate.h"

#include <cmath>
#include <cstdint>

#include "common/eal_log.h"
#include "common/hpi_text.h"

namespace {

constexpr SaErrorT kInvalidCmd = SA_ERR_HPI_INVALID_CMD;
constexpr SaErrorT kInvalidParams = SA_ERR_HPI_INVALID_PARAMS;
constexpr SaErrorT kInvalidData = SA_ERR_HPI_INVALID_DATA;
constexpr SaErrorT kReadOnly = SA_ERR_HPI_READ_ONLY;

bool HasLanguageName(SaHpiLanguageT language) { return HpiLanguageName(language) != nullptr; }

bool IsBcdPlusChar(uint8_t c) {
  return (c >= '0' && c <= '9') || c == ' ' || c == '-' || c == '.' || c == ':' || c == ',' || c == '_';
}

// Walks the buffer as little-endian UTF-16 units. Bytes 3D D8 00 DE give 0xD83D then 0xDE00, a
// high and a low surrogate, and pass as one pair. An empty buffer passes; an odd byte count cannot
// be whole units and fails.
bool IsValidUnicode(const SaHpiTextBufferT& b) {
  if (b.DataLength % 2 != 0) return false;
  const unsigned units = b.DataLength / 2;
  for (unsigned i = 0; i < units; ++i) {
    unsigned u = b.Data[2 * i] | (b.Data[2 * i + 1] << 8);
    if (u < 0xD800 || u > 0xDFFF) continue;
    if (u > 0xDBFF || i + 1 >= units) return false;  // lone low, or high in the last unit
    unsigned next = b.Data[2 * i + 2] | (b.Data[2 * i + 3] << 8);
    if (next < 0xDC00 || next > 0xDFFF) return false;
    // Steps over the low half just checked; otherwise the next round would take it for a lone low
    // surrogate.
    ++i;
  }
  return true;
}

}  // namespace

// The language counts only for Unicode and plain text. The other types ignore it, and an empty
// BCD-plus or ASCII-6 buffer passes because its loop finds nothing to refuse.
bool IsValidTextBuffer(const SaHpiTextBufferT* buffer) {
  if (!buffer) return false;
  const SaHpiTextBufferT& b = *buffer;
  switch (b.DataType) {
    case SAHPI_TL_TYPE_UNICODE:
      return HasLanguageName(b.Language) && IsValidUnicode(b);
    case SAHPI_TL_TYPE_BCDPLUS:
      for (unsigned i = 0; i < b.DataLength; ++i)
        if (!IsBcdPlusChar(b.Data[i])) return false;
      return true;
    case SAHPI_TL_TYPE_ASCII6:
      for (unsigned i = 0; i < b.DataLength; ++i)
        if (b.Data[i] < 0x20 || b.Data[i] > 0x5F) return false;
      return true;
    case SAHPI_TL_TYPE_TEXT:
      return HasLanguageName(b.Language);
    case SAHPI_TL_TYPE_BINARY:
      return true;
    default:
      return false;
  }
}

SaErrorT ValidateUserEvent(const SaHpiEventT& event) {
  if (event.Source != SAHPI_UNSPECIFIED_RESOURCE_ID) return kInvalidParams;
  if (event.EventType != SAHPI_ET_USER) return kInvalidParams;
  // As an unsigned number a negative severity becomes very large, so the single upper bound
  // refuses it too.
  const auto sev = static_cast<uint32_t>(event.Severity);
  if (!(sev <= SAHPI_OK || sev == SAHPI_DEBUG)) return kInvalidParams;
  if (!IsValidTextBuffer(&event.EventDataUnion.UserEvent.UserEventData)) return kInvalidParams;
  return SA_OK;
}

SaErrorT ValidateControlState(const SaHpiCtrlRecT& record, SaHpiCtrlModeT mode, const SaHpiCtrlStateT* state) {
  if (mode != SAHPI_CTRL_MODE_AUTO && mode != SAHPI_CTRL_MODE_MANUAL) return kInvalidParams;
  // A read-only mode may still be requested if it equals the default mode, so this is an error
  // only for an actual change.
  if (record.DefaultMode.ReadOnly && mode != record.DefaultMode.Mode) return kReadOnly;
  if (mode == SAHPI_CTRL_MODE_MANUAL && !state) return kInvalidParams;
  // AUTO ends here, before the first use of state, which may be null in this mode. A state passed
  // along with AUTO is therefore not examined.
  if (mode == SAHPI_CTRL_MODE_AUTO) return SA_OK;
  // The union member read below is chosen by this type, and the record's limits are read from the
  // same member of its own union.
  if (state->Type != record.Type) return kInvalidData;

  switch (state->Type) {
    case SAHPI_CTRL_TYPE_DIGITAL:
      switch (state->StateUnion.Digital) {
        case SAHPI_CTRL_STATE_OFF:
        case SAHPI_CTRL_STATE_ON:
        case SAHPI_CTRL_STATE_PULSE_OFF:
        case SAHPI_CTRL_STATE_PULSE_ON:
          return SA_OK;
        default:
          return kInvalidParams;
      }
    case SAHPI_CTRL_TYPE_DISCRETE:
    case SAHPI_CTRL_TYPE_OEM:
      return SA_OK;
    case SAHPI_CTRL_TYPE_ANALOG: {
      const auto v = state->StateUnion.Analog;
      const auto& a = record.TypeUnion.Analog;
      // Both limits are themselves allowed values.
      return (v < a.Min || v > a.Max) ? kInvalidData : SA_OK;
    }
    case SAHPI_CTRL_TYPE_STREAM:
      return state->StateUnion.Stream.StreamLength > SAHPI_CTRL_MAX_STREAM_LENGTH ? kInvalidParams : SA_OK;
    case SAHPI_CTRL_TYPE_TEXT: {
      const auto& rec = record.TypeUnion.Text;
      const auto& text = state->StateUnion.Text;
      const SaHpiTextBufferT& buf = text.Text;
      if (buf.DataType != rec.DataType) return kInvalidData;
      // Language is compared only for the two types that carry one; for the others a difference
      // does not matter.
      if ((buf.DataType == SAHPI_TL_TYPE_UNICODE || buf.DataType == SAHPI_TL_TYPE_TEXT) &&
          buf.Language != rec.Language)
        return kInvalidData;
      if (!IsValidTextBuffer(&buf)) return kInvalidParams;
      const unsigned lines = rec.MaxLines, width = rec.MaxChars, line = text.Line;
      if (line > lines) return kInvalidData;
      // Limits count characters while DataLength counts bytes, and a Unicode unit takes two. A
      // surrogate pair thus counts as two characters.
      const unsigned chars = buf.DataType == SAHPI_TL_TYPE_UNICODE ? buf.DataLength / 2u : buf.DataLength;
      const unsigned room = line == 0 ? lines * width : (lines - line + 1) * width;
      return chars > room ? kInvalidData : SA_OK;
    }
    default:
      return kInvalidData;
  }
}

namespace {

enum class Kind { Int, Uint, Float, Buffer, Other };

Kind KindOf(SaHpiSensorReadingTypeT type) {
  switch (type) {
    case SAHPI_SENSOR_READING_TYPE_INT64: return Kind::Int;
    case SAHPI_SENSOR_READING_TYPE_UINT64: return Kind::Uint;
    case SAHPI_SENSOR_READING_TYPE_FLOAT64: return Kind::Float;
    case SAHPI_SENSOR_READING_TYPE_BUFFER: return Kind::Buffer;
    default: return Kind::Other;
  }
}

SaErrorT InvalidReadingType() {
  eal_log(EAL_ZONE_INFO, "HPI: Invalid threshold reading type.\n");
  return kInvalidCmd;
}

// a < b in the sensor's numeric reading type.
bool Less(Kind k, const SaHpiSensorReadingT& a, const SaHpiSensorReadingT& b) {
  // Kinds without a numeric order answer false, so they never count as out of range or out of
  // order.
  switch (k) {
    case Kind::Int: return a.Value.SensorInt64 < b.Value.SensorInt64;
    case Kind::Uint: return a.Value.SensorUint64 < b.Value.SensorUint64;
    case Kind::Float: return a.Value.SensorFloat64 < b.Value.SensorFloat64;
    default: return false;
  }
}

// Outside the sensor's valid range (numeric reading types only).
bool OutOfRange(Kind k, const SaHpiSensorReadingT& v, const SaHpiSensorRangeT& range) {
  // A bound applies only if its flag is set. The comparisons are strict, so a value equal to a
  // bound is in range.
  if ((range.Flags & SAHPI_SRF_MAX) && Less(k, range.Max, v)) return true;
  if ((range.Flags & SAHPI_SRF_MIN) && Less(k, v, range.Min)) return true;
  return false;
}

}  // namespace

SaErrorT ValidateSensorThresholds(const SaHpiSensorThresholdsT& th, const SaHpiRdrT& rdr) {
  if (rdr.RdrType != SAHPI_SENSOR_RDR) return kInvalidParams;
  const SaHpiSensorRecT& rec = rdr.RdrTypeUnion.SensorRec;
  if (rec.Category != SAHPI_EC_THRESHOLD) return kInvalidCmd;
  const SaHpiSensorThdMaskT writable = rec.ThresholdDefn.WriteThold;
  if (!rec.ThresholdDefn.IsAccessible || writable == 0) return kInvalidCmd;

  const SaHpiSensorReadingTypeT readingType = rec.DataFormat.ReadingType;
  const Kind kind = KindOf(readingType);
  const SaHpiSensorRangeT& range = rec.DataFormat.Range;

  // Steps common to every threshold and hysteresis: writable and of the
  // sensor's reading type. A NaN is no threshold at all: refused as data.
  auto common = [&](const SaHpiSensorReadingT& r, SaHpiSensorThdMaskT bit) -> SaErrorT {
    if (!(writable & bit)) return kInvalidCmd;
    // Must come before any value is read: later steps pick the union member by the sensor's type,
    // not by the reading's own.
    if (r.Type != readingType) return kInvalidData;
    if (kind == Kind::Float && std::isnan(r.Value.SensorFloat64)) return kInvalidData;
    return SA_OK;
  };

  struct Level {
    const SaHpiSensorReadingT* reading;
    SaHpiSensorThdMaskT bit;
  };
  // Check order; the ascending order of the values is different (below).
  const Level levels[] = {
      {&th.LowCritical, SAHPI_STM_LOW_CRIT}, {&th.LowMajor, SAHPI_STM_LOW_MAJOR},
      {&th.LowMinor, SAHPI_STM_LOW_MINOR},   {&th.UpCritical, SAHPI_STM_UP_CRIT},
      {&th.UpMajor, SAHPI_STM_UP_MAJOR},     {&th.UpMinor, SAHPI_STM_UP_MINOR},
  };
  for (const Level& l : levels) {
    // An unsupported entry is skipped whole, so it need not be writable or hold a meaningful
    // value.
    if (!l.reading->IsSupported) continue;
    if (SaErrorT rv = common(*l.reading, l.bit)) return rv;
    switch (kind) {
      case Kind::Buffer: break;
      case Kind::Other: return InvalidReadingType();
      default:
        if (OutOfRange(kind, *l.reading, range)) return kInvalidCmd;
    }
  }

  const Level hysteresis[] = {{&th.PosThdHysteresis, SAHPI_STM_UP_HYSTERESIS},
                              {&th.NegThdHysteresis, SAHPI_STM_LOW_HYSTERESIS}};
  for (const Level& h : hysteresis) {
    if (!h.reading->IsSupported) continue;
    if (SaErrorT rv = common(*h.reading, h.bit)) return rv;
    switch (kind) {
      // A signed or floating hysteresis is checked for sign only and not against the sensor's
      // range.
      case Kind::Int:
        if (h.reading->Value.SensorInt64 < 0) return kInvalidData;
        break;
      case Kind::Float:
        if (h.reading->Value.SensorFloat64 < 0) return kInvalidData;
        break;
      case Kind::Uint:
        if (OutOfRange(kind, *h.reading, range)) return kInvalidCmd;
        break;
      case Kind::Buffer: break;
      case Kind::Other: return InvalidReadingType();
    }
  }

  if (kind == Kind::Buffer) return SA_OK;
  // Reached with this kind only when no threshold or hysteresis was marked supported; the type is
  // refused even then.
  if (kind == Kind::Other) return InvalidReadingType();
  // Ascending order; every supported pair is compared, equal values allowed.
  const SaHpiSensorReadingT* ordered[] = {&th.LowCritical, &th.LowMajor, &th.LowMinor,
                                          &th.UpMinor,     &th.UpMajor,  &th.UpCritical};
  // Comparing neighbours alone would miss a gap. With LowCritical 10, LowMajor unsupported and
  // LowMinor 5, the pair 0 and 2 still finds 5 < 10 and fails.
  for (size_t i = 0; i < 6; ++i) {
    if (!ordered[i]->IsSupported) continue;
    for (size_t j = i + 1; j < 6; ++j) {
      if (ordered[j]->IsSupported && Less(kind, *ordered[j], *ordered[i])) return kInvalidData;
    }
  }
  return SA_OK;
}

// The state number indexes the table and the target selects a bit. From 1 the mask is binary
// 10101: target 2 shifts it to 101 and is allowed, target 3 shifts it to 10 and is not. No entry
// has its own bit set, so staying in a state is not a transition.
bool IsValidHotSwapTransition(SaHpiHsStateT from, SaHpiHsStateT to) {
  // Bit n of an entry allows state n.
  static constexpr unsigned kAllowed[] = {
      /* INACTIVE */ (1u << 1) | (1u << 4),
      /* INSERTION_PENDING */ (1u << 0) | (1u << 2) | (1u << 4),
      /* ACTIVE */ (1u << 3) | (1u << 4),
      /* EXTRACTION_PENDING */ (1u << 0) | (1u << 2) | (1u << 4),
      /* NOT_PRESENT */ (1u << 1),
  };
  const auto f = static_cast<uint32_t>(from), t = static_cast<uint32_t>(to);
  // Keeps the table index in bounds and, through the unsigned cast, also refuses negative states.
  if (f > 4 || t > 4) return false;
  return (kAllowed[f] >> t) & 1u;
}
