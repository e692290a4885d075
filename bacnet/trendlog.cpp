// The server's Trend Log objects.
#include "bacnet/trendlog.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <exception>
#include <fstream>
#include <limits>
#include <nlohmann/json.hpp>

#include "bacnet/bn_json_values.h"
#include "bacnet/server.h"
#include "bacnet/stack/bacapp.h"
#include "bacnet/stack/bacdcode.h"
#include "bacnet/stack/devobjpropref.h"
#include "bacnet/stack/device_iface.h"
#include "common/amb_platform.h"
#include "common/eal_log.h"
#include "common/file_replace.h"

using nlohmann::json;

namespace {

constexpr const char* kConfigDir = "/var/nvdata/config/";
constexpr const char* kConfigFile = "bacnet_trendlog.cfg";
constexpr const char* kRecordFile = "bacnet_trendlog";
constexpr uint32_t kDefaultInterval = 900;
// The stop value stored while Stop_Time has a wildcard. TL_Is_Enabled tests the wildcard flag
// first and does not compare against this number in that case.
constexpr int64_t kNoStop = 4294967295LL;
constexpr uint8_t kStartWildcard = 0x01;
constexpr uint8_t kStopWildcard = 0x02;
// Top bit of a record's status byte, set when the source's Status_Flags were read along with the
// value. It tells four clear flags apart from flags that were not obtained, so EncodeRecord can
// leave the field out in the second case.
constexpr uint8_t kFlagsCaptured = 0x80;

// The process-wide list of logs, in creation order.
std::vector<TrendLog> g_logs;
// Makes a second Trend_Log_Init a no-op until Trend_Log_Reset clears it.
bool g_initialized = false;
trend_log_clock_function g_clock = nullptr;
void* g_clock_context = nullptr;

// Seconds since the epoch, from the clock given to Trend_Log_Set_Clock or from the system when
// none is set. Timestamps, time windows and polling all go through here, so a replaced clock
// governs them together.
int64_t Now() { return g_clock ? static_cast<int64_t>(g_clock(g_clock_context)) : static_cast<int64_t>(time(nullptr)); }

// The pointer leads into g_logs, so it must not be kept across anything that grows or clears that
// vector. Instances are unique in the list because LoadFromJsonFile refuses duplicates and picks
// free numbers for the logs it adds.
TrendLog* Find(uint32_t instance) {
  for (TrendLog& log : g_logs) {
    if (log.mInstance == instance) return &log;
  }
  return nullptr;
}

// Low byte first whatever the host's byte order, since these bytes end up in the record files:
// 0x1234 is stored as 34 12.
void PutU16(uint8_t* at, uint16_t value) {
  at[0] = static_cast<uint8_t>(value);
  at[1] = static_cast<uint8_t>(value >> 8);
}
void PutU32(uint8_t* at, uint32_t value) {
  for (int i = 0; i < 4; ++i) at[i] = static_cast<uint8_t>(value >> (8 * i));
}
uint16_t GetU16(const uint8_t* at) { return static_cast<uint16_t>(at[0] | (at[1] << 8)); }
uint32_t GetU32(const uint8_t* at) {
  uint32_t value = 0;
  // Starts at the highest byte, so each shift moves the earlier ones up and the result mirrors
  // PutU32.
  for (int i = 3; i >= 0; --i) value = (value << 8) | at[i];
  return value;
}
void PutReal(uint8_t* at, float value) {
  uint32_t bits;
  // The bits are copied with memcpy because reading a float through an integer pointer breaks the
  // aliasing rules.
  std::memcpy(&bits, &value, sizeof bits);
  PutU32(at, bits);
}
float GetReal(const uint8_t* at) {
  const uint32_t bits = GetU32(at);
  float value;
  std::memcpy(&value, &bits, sizeof value);
  return value;
}

BACNET_DATE_TIME DateTime(uint16_t year, uint8_t month, uint8_t day, uint8_t hour, uint8_t min, uint8_t sec,
                          uint8_t hundredths) {
  BACNET_DATE_TIME dt;
  datetime_set_date(&dt.date, year, month, day);
  datetime_set_time(&dt.time, hour, min, sec, hundredths);
  return dt;
}

// The working seconds of Start_Time or Stop_Time and its wildcard flag.
void SetStart(TrendLog& log, const BACNET_DATE_TIME& dt) {
  log.mStartTime = dt;
  if (TL_Date_Time_Has_Wildcard(dt)) {
    log.mTimeFlags |= kStartWildcard;
    // The 0 is a filler, as TL_Is_Enabled looks at the flag before the seconds. The date itself
    // stays in mStartTime with its wildcards, so reads and the configuration file give back what
    // was written.
    log.mStartSeconds = 0;
  } else {
    // Clears this one bit and leaves the stop bit alone. The cast is there because ~ works on int.
    log.mTimeFlags &= static_cast<uint8_t>(~kStartWildcard);
    log.mStartSeconds = TL_BAC_Time_To_Local(dt);
  }
}
void SetStop(TrendLog& log, const BACNET_DATE_TIME& dt) {
  log.mStopTime = dt;
  if (TL_Date_Time_Has_Wildcard(dt)) {
    log.mTimeFlags |= kStopWildcard;
    log.mStopSeconds = kNoStop;
  } else {
    log.mTimeFlags &= static_cast<uint8_t>(~kStopWildcard);
    log.mStopSeconds = TL_BAC_Time_To_Local(dt);
  }
}

// ---------------------------------------------------------------------------
// The JSON configuration.

json DateTimeToJson(const BACNET_DATE_TIME& dt) {
  // The order of the eight numbers is the file format and must match the indexes used in
  // DateTimeFromJson.
  return json::array({dt.date.year, dt.date.month, dt.date.day, dt.date.wday, dt.time.hour, dt.time.min, dt.time.sec,
                      dt.time.hundredths});
}

// Eight numbers: year, month, day, weekday, hour, minute, second,
// hundredths; a shorter list is refused.
BACNET_DATE_TIME DateTimeFromJson(const json& in, const char* key) {
  const BnJsonElements numbers(in);
  // Throwing makes LoadFromJsonFile log and drop the whole entry instead of keeping a half-filled
  // date. Numbers after the eighth are not looked at.
  if (numbers.size() < 8) {
    throw json::out_of_range::create(401, std::string(key) + " holds fewer than eight numbers", &in);
  }
  BACNET_DATE_TIME dt;
  dt.date.year = BnJsonNumber<uint16_t>(numbers.at(0));
  dt.date.month = BnJsonNumber<uint8_t>(numbers.at(1));
  dt.date.day = BnJsonNumber<uint8_t>(numbers.at(2));
  dt.date.wday = BnJsonNumber<uint8_t>(numbers.at(3));
  dt.time.hour = BnJsonNumber<uint8_t>(numbers.at(4));
  dt.time.min = BnJsonNumber<uint8_t>(numbers.at(5));
  dt.time.sec = BnJsonNumber<uint8_t>(numbers.at(6));
  dt.time.hundredths = BnJsonNumber<uint8_t>(numbers.at(7));
  return dt;
}

// The key spellings, odd ones included, are the file format and must stay equal to those in
// LogFromJson. The window's seconds and wildcard flags are left out because SetStart and SetStop
// derive them again on load. A pending trigger is left out too, so it does not outlive a restart,
// and the records themselves go to a file of their own.
json LogToJson(const TrendLog& log) {
  json out = json::object();
  out["AllignIntrvals"] = log.mAlignIntervals;
  out["ArrayIdx"] = log.mArrayIndex;
  out["Description"] = std::string(characterstring_view(log.mDescription));
  out["DeviceIdInstance"] = log.mDeviceInstance;
  out["DeviceIdType"] = log.mDeviceType;
  out["Enabled"] = log.mEnable;
  out["Index"] = log.mIndex;
  out["IntervalOffset"] = log.mIntervalOffset;
  out["LastDateTime"] = log.mLastDataTime;
  out["LogInterval"] = log.mLogInterval;
  out["LogType"] = log.mLoggingType;
  out["Name"] = std::string(characterstring_view(log.mName));
  out["ObjectIdInstance"] = log.mObjectInstance;
  out["ObjectIdType"] = log.mObjectType;
  out["PropertyId"] = static_cast<int32_t>(log.mPropertyId);
  out["RecordCnt"] = log.mRecordCount;
  out["StartTime"] = DateTimeToJson(log.mStartTime);
  out["StopTime"] = DateTimeToJson(log.mStopTime);
  out["StopWhenFull"] = log.mStopWhenFull;
  out["TotalRecordCnt"] = log.mTotalRecordCount;
  out["TrendLogInstance"] = log.mInstance;
  return out;
}

// An absent key leaves the field as it was, so whatever the constructor or LogFromJson put there
// beforehand is the default.
template <typename T>
void Number(const json& in, const char* key, T* field) {
  if (const auto found = in.find(key); found != in.end()) *field = BnJsonNumber<T>(*found);
}
void Boolean(const json& in, const char* key, bool* field) {
  if (const auto found = in.find(key); found != in.end()) *field = BnJsonBoolean(*found);
}
void Text(const json& in, const char* key, BACNET_CHARACTER_STRING* field) {
  const auto found = in.find(key);
  if (found == in.end()) return;
  // A text that does not fit raises an exception, which costs the log its whole entry on load
  // rather than giving it a cut name.
  if (!characterstring_init_ansi(field, found->get<std::string>())) {
    throw json::out_of_range::create(
        406, std::string(key) + " is longer than " + std::to_string(MAX_CHARACTER_STRING_BYTES) + " characters",
        nullptr);
  }
}

// The fields of an entry over the defaults of its instance.
void LogFromJson(const json& in, TrendLog& log) {
  // Keys whose absence means 0 (or true) rather than the new log's default.
  log.mObjectInstance = 0;
  log.mPropertyId = 0;
  log.mArrayIndex = 0;
  log.mStopWhenFull = true;
  Text(in, "Name", &log.mName);
  Text(in, "Description", &log.mDescription);
  Boolean(in, "Enabled", &log.mEnable);
  // Goes through SetStart so that the seconds and the wildcard flag follow the date. Assigning
  // mStartTime alone would leave TL_Is_Enabled working with the constructor's window.
  if (const auto found = in.find("StartTime"); found != in.end()) SetStart(log, DateTimeFromJson(*found, "StartTime"));
  if (const auto found = in.find("StopTime"); found != in.end()) SetStop(log, DateTimeFromJson(*found, "StopTime"));
  Number(in, "ObjectIdType", &log.mObjectType);
  Number(in, "ObjectIdInstance", &log.mObjectInstance);
  Number(in, "PropertyId", &log.mPropertyId);
  Number(in, "ArrayIdx", &log.mArrayIndex);
  Number(in, "DeviceIdType", &log.mDeviceType);
  Number(in, "DeviceIdInstance", &log.mDeviceInstance);
  Number(in, "LogInterval", &log.mLogInterval);
  Boolean(in, "StopWhenFull", &log.mStopWhenFull);
  Number(in, "RecordCnt", &log.mRecordCount);
  Number(in, "TotalRecordCnt", &log.mTotalRecordCount);
  Number(in, "LogType", &log.mLoggingType);
  Boolean(in, "AllignIntrvals", &log.mAlignIntervals);
  Number(in, "IntervalOffset", &log.mIntervalOffset);
  Number(in, "Index", &log.mIndex);
  Number(in, "LastDateTime", &log.mLastDataTime);
}

// The instance of an entry; false when it has none, a negative one or one
// beyond the BACnet instance range.
bool InstanceOf(const json& in, uint32_t* instance) {
  // An entry that is not an object throws, while one without a usable number returns false.
  // LoadFromJsonFile logs both and goes on with the next entry.
  if (!in.is_object()) {
    throw json::type_error::create(302, std::string("type must be object, but is ") + in.type_name(), &in);
  }
  const auto found = in.find("TrendLogInstance");
  if (found == in.end()) return false;
  // The sign is tested before the value becomes unsigned, where a negative number could no longer
  // be recognised.
  if ((found->is_number_integer() && found->get<int64_t>() < 0) ||
      (found->is_number_float() && found->get<double>() < 0)) {
    return false;
  }
  const uint64_t value = BnJsonNumberBits(*found);
  // The maximum itself is refused as well, because Trend_Log_Index_To_Instance returns it to say
  // that there is no such log.
  if (value >= BACNET_MAX_INSTANCE) return false;
  *instance = static_cast<uint32_t>(value);
  return true;
}

// A loaded log's ring position and counts kept within the ring.
void CheckRing(TrendLog& log, int number, const std::string& path) {
  // RecordAt and the sequence arithmetic take the count to be at most the ring size, so a larger
  // one from the file is cut down here.
  if (log.mRecordCount > TL_MAX_ENTRIES) {
    eal_log(EAL_ZONE_ERROR, "TrendLog::LoadFromJsonFile: TrendLog #%d from file %s: RecordCnt %u above %u\n", number,
            path.c_str(), log.mRecordCount, TL_MAX_ENTRIES);
    log.mRecordCount = TL_MAX_ENTRIES;
  }
  if (log.mIndex < 0 || log.mIndex >= static_cast<int32_t>(TL_MAX_ENTRIES)) {
    // The slot that follows the stored records: a count of 5 gives slot 5, and a full ring gives
    // 0.
    const auto index = static_cast<int32_t>(log.mRecordCount % TL_MAX_ENTRIES);
    eal_log(EAL_ZONE_ERROR, "TrendLog::LoadFromJsonFile: TrendLog #%d from file %s: Index %d out of range, using %d\n",
            number, path.c_str(), log.mIndex, index);
    log.mIndex = index;
  }
  // With an interval of 0 the timer would sample an unaligned log on every call and an aligned one
  // not at all, so a polled log gets the default of 900 seconds.
  if (log.mLoggingType == LOGGING_TYPE_POLLED && log.mLogInterval == 0) {
    eal_log(EAL_ZONE_WARNING,
            "TrendLog::LoadFromJsonFile: TrendLog #%d from file %s: polled with LogInterval 0, using %u s\n", number,
            path.c_str(), kDefaultInterval);
    log.mLogInterval = kDefaultInterval;
  }
}

// One record file per log: the instance number is appended straight to the prefix, so instance 7
// ends in bacnet_trendlog7.
std::string RecordPath(const std::string& prefix, uint32_t instance) { return prefix + std::to_string(instance); }

// ---------------------------------------------------------------------------
// Encoding records.

void EncodeRecord(BacnetWriter& w, const TL_DATA_REC& record) {
  BACNET_DATE_TIME when;
  TL_Local_Time_To_BAC(&when, record.timestamp);
  // A record is encoded as its time inside context tag 0, its value inside context tag 1 and, when
  // captured, the source's status flags as context tag 2.
  encode_opening_tag(w, 0);
  encode_application_date(w, when.date);
  encode_application_time(w, when.time);
  encode_closing_tag(w, 0);
  encode_opening_tag(w, 1);
  const uint8_t* datum = record.datum;
  BACNET_BIT_STRING bits;
  bitstring_init(&bits);
  // The record type doubles as the context tag of the value, so the TL_TYPE_ numbers are part of
  // the protocol as well as of the record files and cannot be renumbered freely.
  switch (record.type) {
    case TL_TYPE_STATUS:
      for (unsigned bit = 0; bit < 3; ++bit) bitstring_set_bit(&bits, bit, (datum[0] >> bit) & 1);
      encode_context_bitstring(w, TL_TYPE_STATUS, bits);
      break;
    case TL_TYPE_BOOL: encode_context_boolean(w, TL_TYPE_BOOL, datum[0] != 0); break;
    case TL_TYPE_REAL: encode_context_real(w, TL_TYPE_REAL, GetReal(datum)); break;
    case TL_TYPE_ENUM: encode_context_enumerated(w, TL_TYPE_ENUM, GetU32(datum)); break;
    case TL_TYPE_UNSIGN: encode_context_unsigned(w, TL_TYPE_UNSIGN, GetU32(datum)); break;
    case TL_TYPE_SIGN: encode_context_signed(w, TL_TYPE_SIGN, static_cast<int32_t>(GetU32(datum))); break;
    case TL_TYPE_BITS: {
      // The first byte holds the octet count in its high half and the unused bits of the last
      // octet in its low half, and the bits follow from datum[1]. For 12 bits it is 0x24: 2
      // octets, 4 unused, so 16 - 4 = 12 bits are sent. The limit of 4 keeps the index within
      // datum[1] to datum[4] whatever a record file contains.
      const unsigned octets = std::min<unsigned>(datum[0] >> 4, 4);
      const unsigned unused = datum[0] & 0x0F;
      // The comparison prevents an unsigned wrap when the byte claims more unused bits than there
      // are bits, as 0x03 would with 0 octets. Such a record yields an empty bit string.
      const unsigned used = octets * 8 > unused ? octets * 8 - unused : 0;
      for (unsigned bit = 0; bit < used; ++bit) bitstring_set_bit(&bits, bit, (datum[1 + bit / 8] >> (bit % 8)) & 1);
      bits.bits_used = static_cast<uint8_t>(used);
      encode_context_bitstring(w, TL_TYPE_BITS, bits);
      break;
    }
    case TL_TYPE_NULL: encode_context_null(w, TL_TYPE_NULL); break;
    case TL_TYPE_ERROR:
      // The error class and code sit in the first two pairs of datum bytes, as the failure helper
      // in TL_fetch_property stores them.
      encode_opening_tag(w, TL_TYPE_ERROR);
      encode_application_enumerated(w, GetU16(datum));
      encode_application_enumerated(w, GetU16(datum + 2));
      encode_closing_tag(w, TL_TYPE_ERROR);
      break;
    case TL_TYPE_DELTA: encode_context_real(w, TL_TYPE_DELTA, GetReal(datum)); break;
    // A type outside the list, which could come from a record file, leaves the pair of value tags
    // empty while the encoding stays balanced.
    default: break;
  }
  encode_closing_tag(w, 1);
  // The four flags are the low bits of the status byte. Without the marker bit the optional field
  // is left out altogether.
  if (record.status & kFlagsCaptured) {
    bitstring_init(&bits);
    for (unsigned bit = 0; bit < 4; ++bit) bitstring_set_bit(&bits, bit, (record.status >> bit) & 1);
    encode_context_bitstring(w, 2, bits);
  }
}

// The record at a position (1 = oldest) of the log, or nullptr.
const TL_DATA_REC* RecordAt(const TrendLog& log, uint32_t position) {
  if (position < 1 || position > log.mRecordCount) return nullptr;
  // Until the ring is full, the oldest record is in slot 0 and position n is slot n - 1. Once it
  // is full, mIndex is the slot to be overwritten next and therefore holds the oldest record. With
  // mIndex 3, position 1 is slot 3 and the last position wraps round to slot 2.
  const size_t slot = log.mRecordCount < TL_MAX_ENTRIES
                          ? position - 1
                          : (static_cast<size_t>(log.mIndex) + position - 1) % TL_MAX_ENTRIES;
  // The count and the vector are set separately, so the slot is checked against what is really
  // held.
  return slot < log.mRecords.size() ? &log.mRecords[slot] : nullptr;
}

// Encodes positions first.. (at most `count`, none past the record count)
// into the request's room; sets item count and more-items. The last
// position reached (first - 1 when none).
uint32_t EncodePositions(uint8_t* apdu, BACNET_READ_RANGE_DATA* request, const TrendLog& log, uint32_t first,
                         uint64_t count, int* length) {
  const size_t room = rr_item_room(*request);
  BacnetWriter w(apdu, room);
  // Starting one below the first position lets SetEndFlags recognise, by last < first, that
  // nothing was reached.
  uint32_t last = first - 1;
  for (uint64_t n = 0; n < count; ++n) {
    // Computed in 64 bits so that a large requested count cannot wrap the position back into the
    // valid range.
    const uint64_t position = static_cast<uint64_t>(first) + n;
    if (position > log.mRecordCount) break;
    // Stops while less than TL_MAX_ENC is left and reports more-items, so the client knows to ask
    // again from where the reply ended. The subtraction cannot wrap, since w takes over only
    // writers that reported success.
    if (room - w.length() < TL_MAX_ENC) {
      bitstring_set_bit(&request->result_flags, RESULT_FLAG_MORE_ITEMS, true);
      break;
    }
    const TL_DATA_REC* record = RecordAt(log, static_cast<uint32_t>(position));
    if (record != nullptr) {
      // The record is written through a copy of the writer, which replaces w only when the whole
      // record fitted. A failed attempt thus adds nothing to the length or the item count.
      BacnetWriter one = w;
      EncodeRecord(one, *record);
      if (!one.ok()) {
        bitstring_set_bit(&request->result_flags, RESULT_FLAG_MORE_ITEMS, true);
        break;
      }
      w = one;
      ++request->item_count;
    }
    // Moves on even when no record was found at the position, so last means the position reached
    // and may be ahead of the number of items.
    last = static_cast<uint32_t>(position);
  }
  *length = static_cast<int>(w.length());
  return last;
}

// First-item means the reply begins with the oldest record, last-item that it reaches the newest.
// Both are set when one reply covers the entire log, and neither when nothing was reached.
void SetEndFlags(BACNET_READ_RANGE_DATA* request, const TrendLog& log, uint32_t first, uint32_t last) {
  if (last < first) return;
  if (first == 1) bitstring_set_bit(&request->result_flags, RESULT_FLAG_FIRST_ITEM, true);
  if (last == log.mRecordCount) bitstring_set_bit(&request->result_flags, RESULT_FLAG_LAST_ITEM, true);
}

int EncodeByPosition(uint8_t* apdu, BACNET_READ_RANGE_DATA* request, const TrendLog& log) {
  int64_t reference = request->ref_index;
  int64_t count = request->count;
  // Reading everything is treated as a read by position from 1 with the full record count, so both
  // request types share the checks below.
  if (request->request_type == RR_READ_ALL) {
    reference = 1;
    count = log.mRecordCount;
  }
  rr_fold_count(&reference, &count);
  // Positions start at 1.
  if (reference < 1 || reference > log.mRecordCount) return 0;
  int length = 0;
  const auto first = static_cast<uint32_t>(reference);
  const uint32_t last = EncodePositions(apdu, request, log, first, static_cast<uint64_t>(count), &length);
  SetEndFlags(request, log, first, last);
  return length;
}

int EncodeBySequence(uint8_t* apdu, BACNET_READ_RANGE_DATA* request, const TrendLog& log) {
  uint32_t first = 0, first_sequence = 0;
  uint64_t count = 0;
  // Sequence numbers end at the total count, so with a total of 1000 and 100 records held the
  // oldest is 1000 - 99 = 901. The caller has already turned away an empty log, for which count -
  // 1 would wrap.
  const uint32_t oldest = log.mTotalRecordCount - (log.mRecordCount - 1);
  if (!rr_sequence_range(*request, oldest, log.mRecordCount, &first, &count, &first_sequence)) return 0;
  int length = 0;
  const uint32_t last = EncodePositions(apdu, request, log, first, count, &length);
  SetEndFlags(request, log, first, last);
  request->first_sequence = first_sequence;
  return length;
}

int EncodeByTime(uint8_t* apdu, BACNET_READ_RANGE_DATA* request, const TrendLog& log) {
  // The comparison is made in whole seconds, the resolution of the stored timestamps. The
  // hundredths of the requested time have no effect.
  const int64_t reference = TL_BAC_Time_To_Local(request->ref_time);
  const uint32_t oldest_sequence = log.mTotalRecordCount - (log.mRecordCount - 1);
  uint32_t first = 0;
  uint64_t count = 0;
  // Tells rr_time_range whether the record at a position is older than (-1), equal to (0) or newer
  // than (1) the reference, or that there is no record there. This keeps the ring layout out of
  // the range search.
  const auto age = [&](uint32_t position) -> std::optional<int> {
    const TL_DATA_REC* record = RecordAt(log, position);
    if (record == nullptr) return std::nullopt;
    return record->timestamp < reference ? -1 : record->timestamp > reference ? 1 : 0;
  };
  if (!rr_time_range(*request, log.mRecordCount, age, &first, &count)) return 0;
  int length = 0;
  const uint32_t last = EncodePositions(apdu, request, log, first, count, &length);
  SetEndFlags(request, log, first, last);
  // Turns the first position back into a sequence number: with the oldest at 901, position 5 is
  // 905.
  request->first_sequence = oldest_sequence + (first - 1);
  return length;
}

// ---------------------------------------------------------------------------
// ReadProperty and WriteProperty.

const int kRequired[] = {PROP_OBJECT_IDENTIFIER,
                         PROP_OBJECT_NAME,
                         PROP_OBJECT_TYPE,
                         PROP_LOG_ENABLE,
                         PROP_STOP_WHEN_FULL,
                         PROP_BUFFER_SIZE,
                         PROP_LOG_BUFFER,
                         PROP_RECORD_COUNT,
                         PROP_TOTAL_RECORD_COUNT,
                         PROP_EVENT_STATE,
                         PROP_LOGGING_TYPE,
                         PROP_STATUS_FLAGS,
                         -1};
// The -1 at the end of each list marks its end, as the callers of Trend_Log_Property_Lists receive
// a bare pointer without a length.
const int kOptional[] = {PROP_DESCRIPTION,    PROP_START_TIME,       PROP_STOP_TIME, PROP_LOG_DEVICE_OBJECT_PROPERTY,
                         PROP_LOG_INTERVAL, PROP_ALIGN_INTERVALS, PROP_INTERVAL_OFFSET, PROP_TRIGGER,
                         -1};
const int kProprietary[] = {-1};

// Intervals are kept in seconds but travel in hundredths: 900 is reported as 90000. The product is
// formed in 64 bits and held at the 32-bit maximum, which is reached from 42949673 seconds on.
uint32_t Hundredths(uint32_t seconds) {
  return static_cast<uint32_t>(std::min<uint64_t>(static_cast<uint64_t>(seconds) * 100, UINT32_MAX));
}

BACNET_DEVICE_OBJECT_PROPERTY_REFERENCE SourceOf(const TrendLog& log) {
  BACNET_DEVICE_OBJECT_PROPERTY_REFERENCE ref;
  ref.objectIdentifier = BACNET_OBJECT_ID{log.mObjectType, log.mObjectInstance};
  ref.propertyIdentifier = log.mPropertyId;
  ref.arrayIndex = log.mArrayIndex;
  ref.deviceIdentifier = BACNET_OBJECT_ID{log.mDeviceType, log.mDeviceInstance};
  return ref;
}

bool WriteSource(BACNET_WRITE_PROPERTY_DATA* wp, TrendLog& log) {
  // The reference is a structure of several tagged parts, so it is decoded here from the raw
  // request data and not taken from the single value that Trend_Log_Write_Property decoded.
  BacnetReader r(wp->application_data, wp->application_data_len);
  BACNET_DEVICE_OBJECT_PROPERTY_REFERENCE ref;
  if (!bacapp_decode_device_obj_property_ref(r, &ref)) return wp_error(wp, ERROR_CLASS_PROPERTY, ERROR_CODE_OTHER);
  // TL_fetch_property reads its source through Device_Read_Property on this device, so a reference
  // that names another device is refused.
  if (ref.deviceIdentifier.type == OBJECT_DEVICE && ref.deviceIdentifier.instance != Device_Object_Instance_Number()) {
    return wp_error(wp, ERROR_CLASS_PROPERTY, ERROR_CODE_OPTIONAL_FUNCTIONALITY_NOT_SUPPORTED);
  }
  const bool same = ref.objectIdentifier.type == log.mObjectType &&
                    ref.objectIdentifier.instance == log.mObjectInstance &&
                    ref.propertyIdentifier == log.mPropertyId && ref.arrayIndex == log.mArrayIndex &&
                    ref.deviceIdentifier.type == log.mDeviceType &&
                    ref.deviceIdentifier.instance == log.mDeviceInstance;
  // Samples of the old source must not be mixed with those of the new one, so a real change
  // empties the log. Writing the same reference again keeps the records.
  if (!same) {
    // Only the count and the index are reset, the vector keeps its entries. New records overwrite
    // them from slot 0, and RecordAt goes no further than the count, so the old ones cannot be
    // read. The total count runs on, which keeps sequence numbers rising across the purge.
    log.mRecordCount = 0;
    log.mIndex = 0;
    // Inserting this record saves the configuration while the old source is still in the fields.
    // The save at the end of Trend_Log_Write_Property then stores the new one.
    TL_Insert_Status_Rec(log, false, true);
  }
  log.mObjectType = ref.objectIdentifier.type;
  log.mObjectInstance = ref.objectIdentifier.instance;
  log.mPropertyId = ref.propertyIdentifier;
  log.mArrayIndex = ref.arrayIndex;
  log.mDeviceType = ref.deviceIdentifier.type;
  log.mDeviceInstance = ref.deviceIdentifier.instance;
  return true;
}

// Start_Time or Stop_Time: a date followed by a time.
bool WriteTime(BACNET_WRITE_PROPERTY_DATA* wp, const BACNET_APPLICATION_DATA_VALUE& date, int date_len,
               TrendLog& log) {
  if (!write_property_type_valid(wp, date, BACNET_APPLICATION_TAG_DATE)) return false;
  const auto used = static_cast<size_t>(date_len);
  if (used >= wp->application_data_len) return true;
  BACNET_APPLICATION_DATA_VALUE time;
  if (bacapp_decode_application_data(wp->application_data + used, wp->application_data_len - used, &time) <= 0) {
    // A time that cannot be decoded becomes an empty value, which leaves it to the type check
    // below to answer the request.
    time = BACNET_APPLICATION_DATA_VALUE{};
  }
  if (!write_property_type_valid(wp, time, BACNET_APPLICATION_TAG_TIME)) return false;
  const int64_t now = Now();
  // The state before the change has to be taken first, and both checks use the same now, so that a
  // difference can come only from the new window and not from time passing in between.
  const bool was_enabled = TL_Is_Enabled(log, now);
  const BACNET_DATE_TIME dt{date.type.Date, time.type.Time};
  if (wp->object_property == PROP_START_TIME) {
    SetStart(log, dt);
  } else {
    SetStop(log, dt);
  }
  // A status record is added only when the new window switches logging on or off. If the log was
  // enabled it must now be disabled, so was_enabled serves directly as the log_disabled argument.
  if (TL_Is_Enabled(log, now) != was_enabled) TL_Insert_Status_Rec(log, was_enabled, false);
  return true;
}

bool WriteLogEnable(BACNET_WRITE_PROPERTY_DATA* wp, bool value, TrendLog& log) {
  // A full log that stops when full has to be purged, or have Stop_When_Full turned off, before it
  // can be enabled again.
  if (!log.mEnable && log.mStopWhenFull && log.mRecordCount == TL_MAX_ENTRIES && value) {
    return wp_error(wp, ERROR_CLASS_OBJECT, ERROR_CODE_LOG_BUFFER_FULL);
  }
  if (value == log.mEnable) return true;
  const int64_t now = Now();
  // Taken before mEnable changes, because afterwards it would no longer show whether logging was
  // really running.
  const bool was_enabled = TL_Is_Enabled(log, now);
  log.mEnable = value;
  // Enabling outside the start and stop window records nothing, since logging does not begin yet.
  // In the same way, disabling is recorded only if the log was active.
  if (value && TL_Is_Enabled(log, now)) {
    TL_Insert_Status_Rec(log, false, false);
  } else if (!value && was_enabled) {
    TL_Insert_Status_Rec(log, true, false);
  }
  return true;
}

bool WriteOne(BACNET_WRITE_PROPERTY_DATA* wp, const BACNET_APPLICATION_DATA_VALUE& value, int value_len,
              TrendLog& log) {
  const auto type_is = [&](uint8_t tag) { return write_property_type_valid(wp, value, tag); };
  switch (wp->object_property) {
    case PROP_OBJECT_NAME:
    case PROP_DESCRIPTION:
      if (!type_is(BACNET_APPLICATION_TAG_CHARACTER_STRING)) return false;
      (wp->object_property == PROP_OBJECT_NAME ? log.mName : log.mDescription) = value.type.Character_String;
      return true;
    case PROP_LOG_DEVICE_OBJECT_PROPERTY: return WriteSource(wp, log);
    case PROP_LOG_ENABLE:
      if (!type_is(BACNET_APPLICATION_TAG_BOOLEAN)) return false;
      return WriteLogEnable(wp, value.type.Boolean, log);
    case PROP_LOG_INTERVAL:
      if (!type_is(BACNET_APPLICATION_TAG_UNSIGNED_INT)) return false;
      // A triggered log keeps its interval at 0 and takes a new one only after Logging_Type has
      // been changed to polled.
      if (log.mLoggingType == LOGGING_TYPE_TRIGGERED) {
        return wp_error(wp, ERROR_CLASS_PROPERTY, ERROR_CODE_WRITE_ACCESS_DENIED);
      }
      if (value.type.Unsigned_Int == 0 && log.mLoggingType == LOGGING_TYPE_POLLED) {
        return wp_error(wp, ERROR_CLASS_PROPERTY, ERROR_CODE_OPTIONAL_FUNCTIONALITY_NOT_SUPPORTED);
      }
      // The value arrives in hundredths and is kept in whole seconds: 90000 becomes 900. Anything
      // under 100, such as 50, would divide to 0 and is raised to 1, since a polled log must not
      // have an interval of 0.
      log.mLogInterval = std::max<uint32_t>(value.type.Unsigned_Int / 100, 1);
      return true;
    case PROP_RECORD_COUNT:
      if (!type_is(BACNET_APPLICATION_TAG_UNSIGNED_INT)) return false;
      // Writing 0 is the purge command. The total count is not reset, so sequence numbers continue
      // after it.
      if (value.type.Unsigned_Int == 0) {
        log.mRecords.clear();
        log.mRecordCount = 0;
        log.mIndex = 0;
        // Added to the empty ring, the record rewrites the whole file.
        TL_Insert_Status_Rec(log, false, true);
      }
      return true;
    case PROP_START_TIME:
    case PROP_STOP_TIME: return WriteTime(wp, value, value_len, log);
    case PROP_STOP_WHEN_FULL: {
      if (!type_is(BACNET_APPLICATION_TAG_BOOLEAN)) return false;
      const bool full = value.type.Boolean;
      if (full == log.mStopWhenFull) return true;
      log.mStopWhenFull = full;
      // Turning the option on while the ring is already full disables the log at once. The status
      // record that notes this takes the place of the oldest record.
      if (full && log.mRecordCount == TL_MAX_ENTRIES && log.mEnable) {
        log.mEnable = false;
        TL_Insert_Status_Rec(log, true, false);
      }
      return true;
    }
    case PROP_ALIGN_INTERVALS:
      if (!type_is(BACNET_APPLICATION_TAG_BOOLEAN)) return false;
      log.mAlignIntervals = value.type.Boolean;
      return true;
    case PROP_INTERVAL_OFFSET:
      if (!type_is(BACNET_APPLICATION_TAG_UNSIGNED_INT)) return false;
      // Whole seconds only, the rest is dropped: 150 hundredths become 1 second.
      log.mIntervalOffset = value.type.Unsigned_Int / 100;
      return true;
    case PROP_LOGGING_TYPE:
      if (!type_is(BACNET_APPLICATION_TAG_ENUMERATED)) return false;
      // The logging type and the interval change together: polled needs an interval above 0,
      // triggered is marked by 0. The timer and the Log_Interval check above count on this
      // pairing.
      if (value.type.Enumerated == LOGGING_TYPE_POLLED) {
        log.mLoggingType = LOGGING_TYPE_POLLED;
        if (log.mLogInterval == 0) log.mLogInterval = kDefaultInterval;
      } else if (value.type.Enumerated == LOGGING_TYPE_TRIGGERED) {
        log.mLoggingType = LOGGING_TYPE_TRIGGERED;
        log.mLogInterval = 0;
      } else {
        return wp_error(wp, ERROR_CLASS_PROPERTY, ERROR_CODE_OPTIONAL_FUNCTIONALITY_NOT_SUPPORTED);
      }
      return true;
    case PROP_TRIGGER:
      if (!type_is(BACNET_APPLICATION_TAG_BOOLEAN)) return false;
      // The timer ignores the trigger of an aligned polled log, so the request is refused rather
      // than accepted without effect.
      if (log.mLoggingType == LOGGING_TYPE_POLLED && log.mAlignIntervals) {
        return wp_error(wp, ERROR_CLASS_PROPERTY, ERROR_CODE_NOT_CONFIGURED_FOR_TRIGGERED_LOGGING);
      }
      // Nothing is sampled here. The next trend_log_timer call that finds the log enabled acts on
      // the flag and clears it.
      log.mTrigger = value.type.Boolean;
      return true;
    default: return wp_error(wp, ERROR_CLASS_PROPERTY, ERROR_CODE_WRITE_ACCESS_DENIED);
  }
}

}  // namespace

// ---------------------------------------------------------------------------
// Records and logs.

void TL_DATA_REC::Pack(uint8_t (&out)[kSize]) const {
  // Clearing first gives bytes 6 and 7, which no field fills, a fixed value. The layout is the
  // timestamp in bytes 0 to 3, low byte first, then type, status, the two zero bytes and the datum
  // from byte 8. Unpack must follow any change, and files already written would no longer fit.
  std::memset(out, 0, kSize);
  PutU32(out, static_cast<uint32_t>(timestamp));
  out[4] = type;
  out[5] = status;
  std::memcpy(out + 8, datum, sizeof datum);
}

TL_DATA_REC TL_DATA_REC::Unpack(const uint8_t (&in)[kSize]) {
  TL_DATA_REC record;
  record.timestamp = static_cast<int32_t>(GetU32(in));
  record.type = in[4];
  record.status = in[5];
  std::memcpy(record.datum, in + 8, sizeof record.datum);
  return record;
}

// A new log watches the object with its own instance number on this device. LogFromJson puts 0
// there instead before it reads an entry, so the default differs between a new log and a loaded
// one that lacks the key.
TrendLog::TrendLog(uint32_t instance)
    : mInstance(instance), mObjectInstance(instance), mDeviceInstance(Device_Object_Instance_Number()) {
  characterstring_init_ansi(&mName, "Trend_Log_" + std::to_string(instance));
  characterstring_init_ansi(&mDescription, "");
  SetStart(*this, DateTime(2020, 1, 1, 0, 0, 0, 0));
  SetStop(*this, DateTime(2030, 12, 22, 23, 59, 59, 99));
}

bool TrendLog::LoadFromJsonFile(const std::string& path) {
  std::ifstream in(path);
  if (!in) {
    eal_log(EAL_ZONE_ERROR, "TrendLog::LoadFromJsonFile: cannot open file %s\n", path.c_str());
    return false;
  }
  json root;
  try {
    root = json::parse(in);
  } catch (const std::exception& e) {
    eal_log(EAL_ZONE_ERROR, "TrendLog::LoadFromJsonFile: exception loading JSON from file %s: %s\n", path.c_str(),
            e.what());
    return false;
  }
  // Reached only once the file has been opened and parsed, so an unreadable file leaves the
  // present logs in place. From here on they are replaced.
  g_logs.clear();
  const size_t maximum = ServerMaxObjectCounts().trend_logs;
  const BnJsonElements entries(root);
  // The limit counts accepted logs, not entries, so refused entries take no place from later ones.
  for (size_t i = 0; i < entries.size() && g_logs.size() < maximum; ++i) {
    // The number in the messages is the place the log would take in the list. After a refused
    // entry it is lower than the entry's position in the file.
    const int number = static_cast<int>(g_logs.size());
    try {
      uint32_t instance = 0;
      if (!InstanceOf(entries.at(i), &instance)) {
        eal_log(EAL_ZONE_ERROR, "TrendLog::LoadFromJsonFile: failed to load TrendLog #%d from file %s\n", number,
                path.c_str());
        continue;
      }
      TrendLog log(instance);
      LogFromJson(entries.at(i), log);
      // The first entry with an instance number wins and later ones are dropped, because Find
      // could not reach them.
      if (Find(instance) != nullptr) {
        eal_log(EAL_ZONE_ERROR,
                "TrendLog::LoadFromJsonFile: duplicated Instance number at load TrendLog #%d from file %s\n", number,
                path.c_str());
        continue;
      }
      CheckRing(log, number, path);
      g_logs.push_back(std::move(log));
    } catch (const std::exception& e) {
      eal_log(EAL_ZONE_ERROR, "TrendLog::LoadFromJsonFile: exception loading TrendLog #%d from file %s: %s\n", number,
              path.c_str(), e.what());
    }
  }
  // A file without a single usable entry counts as a failed load, which makes Trend_Log_Init
  // create the default logs.
  if (g_logs.empty()) return false;
  // Fills up to the configured number with default logs on free instance numbers, starting at the
  // number of logs loaded. With a maximum of 4 and instances 0 and 3 loaded, it adds 2, skips 3
  // and adds 4.
  for (uint32_t instance = static_cast<uint32_t>(g_logs.size()); g_logs.size() < maximum; ++instance) {
    if (Find(instance) == nullptr) g_logs.emplace_back(instance);
  }
  return true;
}

// Writes the whole list each time, since the logs share one file. TL_Insert_Record and
// Trend_Log_Write_Property both call it.
bool TrendLog::SaveToJsonFile(const std::string& path) {
  json root = json::array();
  for (const TrendLog& log : g_logs) root.push_back(LogToJson(log));
  // Texts written over BACnet need not be UTF-8: such octets are replaced
  // rather than failing the save.
  const std::string text = root.dump(4, ' ', false, json::error_handler_t::replace);
  if (!amb::ReplaceFileContent(path, text, 0644).ok()) {
    eal_log(EAL_ZONE_ERROR, "TrendLog::SaveToJsonFile: cannot open file %s\n", path.c_str());
    return false;
  }
  return true;
}

// Writes the stored records in slot order, not by age, so slot i starts at byte i * kSize.
// UpdateRecordInFile depends on that to replace a single record.
bool TrendLog::SaveLogToFile(const std::string& prefix) const {
  const std::string path = RecordPath(prefix, mInstance);
  std::string data(mRecords.size() * TL_DATA_REC::kSize, '\0');
  for (size_t i = 0; i < mRecords.size(); ++i) {
    uint8_t packed[TL_DATA_REC::kSize];
    mRecords[i].Pack(packed);
    std::memcpy(&data[i * TL_DATA_REC::kSize], packed, sizeof packed);
  }
  if (!amb::ReplaceFileContent(path, data, 0644).ok()) {
    eal_log(EAL_ZONE_ERROR, "TrendLog::SaveLogToFile: mInstance=%d, failed to open file: %s\n",
            static_cast<int>(mInstance), path.c_str());
    return false;
  }
  return true;
}

bool TrendLog::UpdateRecordInFile(const std::string& prefix, int slot) const {
  const std::string path = RecordPath(prefix, mInstance);
  // Opened without O_CREAT: the file must already exist from SaveLogToFile, and a missing one is
  // reported instead of being created with a gap before the slot.
  const int fd = open(path.c_str(), O_WRONLY | O_CLOEXEC);
  if (fd < 0) {
    eal_log(EAL_ZONE_ERROR, "TrendLog::UpdateRecordInFile: mInstance=%d, failed to open file: %s\n",
            static_cast<int>(mInstance), path.c_str());
    return false;
  }
  bool ok = false;
  if (slot < 0 || static_cast<size_t>(slot) >= mRecords.size()) {
    eal_log(EAL_ZONE_ERROR, "TrendLog::UpdateRecordInFile: mInstance=%d, wrong record number: %d, buffer size: %d\n",
            static_cast<int>(mInstance), slot, static_cast<int>(mRecords.size()));
  } else {
    uint8_t packed[TL_DATA_REC::kSize];
    mRecords[static_cast<size_t>(slot)].Pack(packed);
    const off_t position = static_cast<off_t>(slot) * static_cast<off_t>(TL_DATA_REC::kSize);
    // pwrite takes the offset itself, so no separate seek is needed. A short write counts as a
    // failure too.
    ok = pwrite(fd, packed, sizeof packed, position) == static_cast<ssize_t>(sizeof packed);
    if (!ok) {
      eal_log(EAL_ZONE_ERROR, "TrendLog::UpdateRecordInFile: mInstance=%d, failed to seek pos in file: %s, pos=%d\n",
              static_cast<int>(mInstance), path.c_str(), static_cast<int>(position));
    }
  }
  close(fd);
  return ok;
}

bool TrendLog::LoadLogFromFile(const std::string& prefix) {
  mRecords.clear();
  // A log without records needs no file, so its absence is not an error. The count comes from the
  // configuration, which therefore has to be loaded first.
  if (mRecordCount == 0) return true;
  const std::string path = RecordPath(prefix, mInstance);
  FILE* file = fopen(path.c_str(), "rbe");
  if (file == nullptr) {
    eal_log(EAL_ZONE_ERROR, "TrendLog::LoadLogFromFile: mInstance=%d, failed to open file: %s\n",
            static_cast<int>(mInstance), path.c_str());
    return false;
  }
  // A longer file than the ring holds is read up to the ring's size.
  while (mRecords.size() < TL_MAX_ENTRIES) {
    uint8_t packed[TL_DATA_REC::kSize];
    const size_t got = fread(packed, 1, sizeof packed, file);
    if (got == 0) break;
    // An incomplete record at the end of the file is dropped and the ones before it are kept. The
    // load still succeeds, and Trend_Log_Init lowers the count to what was read.
    if (got < sizeof packed) {
      eal_log(EAL_ZONE_ERROR,
              "TrendLog::LoadLogFromFile: mInstance=%d, record reading error in file: %s, i=%d, ulRecordCount=%d\n",
              static_cast<int>(mInstance), path.c_str(), 0, static_cast<int>(mRecordCount));
      break;
    }
    mRecords.push_back(TL_DATA_REC::Unpack(packed));
  }
  fclose(file);
  return true;
}

std::string TrendLogConfigPath() { return amb::SysPath(std::string(kConfigDir) + kConfigFile); }
std::string TrendLogRecordPrefix() { return amb::SysPath(std::string(kConfigDir) + kRecordFile); }

// ---------------------------------------------------------------------------
// Time.

int64_t TL_BAC_Time_To_Local(const BACNET_DATE_TIME& dt) {
  tm t{};
  // An all-zero date in year 1900 is taken as the first of January 1900. Month 0 and day 0 would
  // otherwise be normalised by mktime into the preceding year.
  if (dt.date.year == 1900 && dt.date.month == 0 && dt.date.day == 0) {
    t.tm_year = 0;
    t.tm_mon = 0;
    t.tm_mday = 1;
  } else {
    // The C library counts years from 1900 and months from 0, so March 2024 becomes 124 and 2.
    t.tm_year = dt.date.year - 1900;
    t.tm_mon = dt.date.month - 1;
    t.tm_mday = dt.date.day;
  }
  t.tm_hour = dt.time.hour;
  t.tm_min = dt.time.min;
  t.tm_sec = dt.time.sec;
  t.tm_isdst = -1;  // the C library knows whether daylight saving applies
  return static_cast<int64_t>(mktime(&t));
}

void TL_Local_Time_To_BAC(BACNET_DATE_TIME* dt, int64_t seconds) {
  const auto when = static_cast<time_t>(seconds);
  tm t{};
  if (localtime_r(&when, &t) == nullptr) {
    // A time the C library cannot convert is given as a wildcard rather than as leftover or
    // invented numbers.
    datetime_wildcard_set(dt);
    return;
  }
  dt->date.year = static_cast<uint16_t>(t.tm_year + 1900);
  dt->date.month = static_cast<uint8_t>(t.tm_mon + 1);
  dt->date.day = static_cast<uint8_t>(t.tm_mday);
  // The C library numbers Sunday 0, BACnet numbers it 7; Monday to Saturday are 1 to 6 in both.
  dt->date.wday = static_cast<uint8_t>(t.tm_wday == 0 ? 7 : t.tm_wday);
  dt->time.hour = static_cast<uint8_t>(t.tm_hour);
  dt->time.min = static_cast<uint8_t>(t.tm_min);
  dt->time.sec = static_cast<uint8_t>(t.tm_sec);
  dt->time.hundredths = 0;
}

bool TL_Date_Time_Has_Wildcard(const BACNET_DATE_TIME& dt) {
  // Month and day are compared by range, which catches the "any" value and also BACnet's special
  // codes such as month 13 for odd months or day 32 for the last day. One such field makes the
  // entire date and time count as open, because it cannot be turned into seconds. The weekday is
  // not considered.
  return dt.date.year == BACNET_DATE_YEAR_ANY || dt.date.month > 12 || dt.date.day >= 32 ||
         dt.time.hour == BACNET_TIME_ANY || dt.time.min == BACNET_TIME_ANY || dt.time.sec == BACNET_TIME_ANY ||
         dt.time.hundredths == BACNET_TIME_ANY;
}

bool TL_Is_Enabled(const TrendLog& log, int64_t now) {
  if (!log.mEnable) return false;
  const bool start_any = log.mTimeFlags & kStartWildcard;
  const bool stop_any = log.mTimeFlags & kStopWildcard;
  // A stop before the start leaves no valid window, so the log is off. The test applies only when
  // both ends are real times.
  if (!start_any && !stop_any && log.mStopSeconds < log.mStartSeconds) return false;
  if (start_any && stop_any) return true;
  if (start_any) return now <= log.mStopSeconds;
  if (stop_any) return now >= log.mStartSeconds;
  // Both ends belong to the window: with 100 and 200, logging runs at 100 and at 200 but not at 99
  // or 201.
  return log.mStartSeconds <= now && now <= log.mStopSeconds;
}

// ---------------------------------------------------------------------------
// Logging.

void TL_Insert_Record(TrendLog& log, const TL_DATA_REC& record) {
  const std::string prefix = TrendLogRecordPrefix();
  // Appends while the ring has room and the index is at the end of the vector. If the index points
  // at an existing slot, as after a change of source, that slot is overwritten even though the
  // ring is not full.
  if (log.mRecords.size() < TL_MAX_ENTRIES &&
      (log.mIndex < 0 || static_cast<size_t>(log.mIndex) >= log.mRecords.size())) {
    log.mRecords.push_back(record);
    // The slot after the new record, or 0 once the last free one has been filled, from where the
    // oldest record is replaced next.
    log.mIndex = static_cast<int32_t>(log.mRecords.size() % TL_MAX_ENTRIES);
    log.SaveLogToFile(prefix);
  } else {
    // Here some record is stored, and load keeps the index within the
    // ring.
    const int slot = std::clamp<int32_t>(log.mIndex, 0, static_cast<int32_t>(log.mRecords.size()) - 1);
    log.mRecords[static_cast<size_t>(slot)] = record;
    // Only this one record changes in the file, while the append above rewrites the file because
    // it grew.
    log.UpdateRecordInFile(prefix, slot);
    log.mIndex = (slot + 1) % static_cast<int32_t>(TL_MAX_ENTRIES);
  }
  ++log.mTotalRecordCount;
  // The count stays at the ring size while the total keeps rising. Their difference is what gives
  // the oldest sequence number.
  if (log.mRecordCount < TL_MAX_ENTRIES) ++log.mRecordCount;
  // Saved with every record because the count, the index and the total live in the configuration
  // file. Without them the record file could not be put in order after a restart.
  TrendLog::SaveToJsonFile(TrendLogConfigPath());
}

void TL_Insert_Status_Rec(TrendLog& log, bool log_disabled, bool buffer_purged) {
  TL_DATA_REC record;
  record.timestamp = static_cast<int32_t>(Now());
  record.type = TL_TYPE_STATUS;
  // Every status record carries the interrupted bit, and the two arguments add theirs to it.
  // EncodeRecord sends the low three bits of this byte.
  record.datum[0] = LOG_STATUS_LOG_INTERRUPTED;
  if (log_disabled) record.datum[0] |= LOG_STATUS_LOG_DISABLED;
  if (buffer_purged) record.datum[0] |= LOG_STATUS_BUFFER_PURGED;
  TL_Insert_Record(log, record);
}

void TL_fetch_property(TrendLog& log) {
  const int64_t now = Now();
  TL_DATA_REC record;
  record.timestamp = static_cast<int32_t>(now);
  // Set before the read, so a source that answers with an error is also tried again only after the
  // interval and not on every timer call.
  log.mLastDataTime = now;
  // Static buffers shared by all logs, so this function must not run twice at the same time. What
  // is needed is copied into the record before it returns.
  static uint8_t value[MAX_APDU];
  static uint8_t flags[MAX_APDU];
  BACNET_READ_PROPERTY_DATA rp;
  rp.object_type = log.mObjectType;
  rp.object_instance = log.mObjectInstance;
  rp.object_property = log.mPropertyId;
  rp.array_index = log.mArrayIndex;
  rp.application_data = value;
  rp.application_data_len = sizeof value;
  const int len = Device_Read_Property(&rp);
  // Starts as an error, so the flags count as read only if the second request was really made.
  int flags_len = BACNET_STATUS_ERROR;
  // Copied after the first read so that it names the same object. Its error fields are its own,
  // which lets a failure of the flags be recorded with the right class and code.
  BACNET_READ_PROPERTY_DATA sf = rp;
  if (len >= 0) {
    sf.object_property = PROP_STATUS_FLAGS;
    sf.array_index = BACNET_ARRAY_ALL;
    sf.application_data = flags;
    sf.application_data_len = sizeof flags;
    flags_len = Device_Read_Property(&sf);
  }
  const auto failure = [&](uint16_t error_class, uint16_t error_code) {
    record.type = TL_TYPE_ERROR;
    PutU16(record.datum, error_class);
    PutU16(record.datum + 2, error_code);
  };
  if (len < 0) {
    // A failed read is stored as an error record instead of being skipped, so the log shows that a
    // sample was due. If just the flags cannot be read, their error takes the place of the value.
    failure(rp.error_class, rp.error_code);
  } else if (flags_len < 0) {
    failure(sf.error_class, sf.error_code);
  } else {
    BACNET_APPLICATION_DATA_VALUE v;
    const bool decoded = bacapp_decode_application_data(value, static_cast<size_t>(len), &v) > 0;
    // Data that could not be decoded is given a tag outside the cases, which leads it to the
    // unsupported-datatype error.
    switch (decoded ? v.tag : 0xFF) {
      case BACNET_APPLICATION_TAG_NULL: record.type = TL_TYPE_NULL; break;
      case BACNET_APPLICATION_TAG_BOOLEAN:
        record.type = TL_TYPE_BOOL;
        record.datum[0] = v.type.Boolean ? 1 : 0;
        break;
      case BACNET_APPLICATION_TAG_UNSIGNED_INT:
        record.type = TL_TYPE_UNSIGN;
        PutU32(record.datum, v.type.Unsigned_Int);
        break;
      case BACNET_APPLICATION_TAG_SIGNED_INT:
        record.type = TL_TYPE_SIGN;
        PutU32(record.datum, static_cast<uint32_t>(v.type.Signed_Int));
        break;
      case BACNET_APPLICATION_TAG_REAL:
        record.type = TL_TYPE_REAL;
        PutReal(record.datum, v.type.Real);
        break;
      case BACNET_APPLICATION_TAG_ENUMERATED:
        record.type = TL_TYPE_ENUM;
        PutU32(record.datum, v.type.Enumerated);
        break;
      case BACNET_APPLICATION_TAG_BIT_STRING: {
        record.type = TL_TYPE_BITS;
        const unsigned bits = v.type.Bit_String.bits_used;
        // The datum has room for 32 bits. 0x40 says 4 octets with none unused, so a longer string
        // is cut to its first 32 bits.
        if (bits > 31) {
          record.datum[0] = 0x40;
        } else {
          const unsigned octets = (bits + 7) / 8;
          // 12 bits give 2 octets and 4 unused, stored as 0x24. The outer remainder matters for
          // full octets: 8 bits give (8 - 0) % 8 = 0 unused, stored as 0x10.
          record.datum[0] = static_cast<uint8_t>((octets << 4) | ((8 - bits % 8) % 8));
        }
        std::memcpy(record.datum + 1, v.type.Bit_String.value, std::min<size_t>(4, sizeof v.type.Bit_String.value));
        break;
      }
      default: failure(ERROR_CLASS_PROPERTY, ERROR_CODE_DATATYPE_NOT_SUPPORTED); break;
    }
    BACNET_APPLICATION_DATA_VALUE status;
    if (bacapp_decode_application_data(flags, static_cast<size_t>(flags_len), &status) > 0 &&
        status.tag == BACNET_APPLICATION_TAG_BIT_STRING) {
      // The mask keeps the source's own bits away from bit 7, which is reserved for the marker.
      record.status = static_cast<uint8_t>(kFlagsCaptured | (status.type.Bit_String.value[0] & 0x7F));
    }
  }
  TL_Insert_Record(log, record);
}

void trend_log_timer(uint16_t /*seconds*/) {
  const int64_t now = Now();
  for (TrendLog& log : g_logs) {
    // A log that is off is passed over before its trigger is cleared, so a trigger set meanwhile
    // is still pending when logging resumes.
    if (!TL_Is_Enabled(log, now)) continue;
    bool due = false;
    const int64_t interval = log.mLogInterval;
    switch (log.mLoggingType) {
      case LOGGING_TYPE_POLLED:
        // An aligned log samples when the time falls on its offset: with interval 900 and offset
        // 60, whenever now % 900 is 60. If that second was missed, the second condition samples as
        // soon as more than one interval has passed since the last sample.
        if (log.mAlignIntervals) {
          // A polled log never keeps an interval of 0 (load and writes
          // see to it); the test keeps the division safe all the same.
          due = interval > 0 && (now % interval == static_cast<int64_t>(log.mIntervalOffset) % interval ||
                                 now - log.mLastDataTime > interval);
        } else {
          // Without alignment the interval runs from the last sample, and a trigger brings a
          // sample forward, which also restarts the interval.
          due = now - log.mLastDataTime >= interval || log.mTrigger;
        }
        log.mTrigger = false;
        break;
      case LOGGING_TYPE_TRIGGERED:
        due = log.mTrigger;
        log.mTrigger = false;
        break;
      default: break;
    }
    if (due) TL_fetch_property(log);
  }
}

// ---------------------------------------------------------------------------
// The object-table row.

void Trend_Log_Init() {
  if (g_initialized) return;
  g_initialized = true;
  const std::string prefix = TrendLogRecordPrefix();
  // The configuration must be loaded before the records, as LoadLogFromFile consults each log's
  // record count.
  if (TrendLog::LoadFromJsonFile(TrendLogConfigPath())) {
    for (TrendLog& log : g_logs) {
      if (!log.LoadLogFromFile(prefix)) {
        eal_log(EAL_ZONE_INFO, "Trend_Log_Init: failed to load records from file for TrendLog, mInstance=%d\n",
                static_cast<int>(log.mInstance));
        // The records cannot be recovered, so the log starts empty and an empty file is written,
        // which later appends replace. Settings and the total count are kept.
        log.mRecordCount = 0;
        log.mIndex = 0;
        log.mRecords.clear();
        log.SaveLogToFile(prefix);
      } else if (log.mRecords.size() < log.mRecordCount) {
        // A short record file: the log holds what was read.
        log.mRecordCount = static_cast<uint32_t>(log.mRecords.size());
        log.mIndex = static_cast<int32_t>(log.mRecords.size() % TL_MAX_ENTRIES);
      }
    }
    return;
  }
  g_logs.clear();
  // Without a usable configuration, default logs are created with the instances 0 up to the
  // configured number less one.
  const uint32_t maximum = ServerMaxObjectCounts().trend_logs;
  g_logs.reserve(maximum);
  for (uint32_t instance = 0; instance < maximum; ++instance) g_logs.emplace_back(instance);
}

unsigned Trend_Log_Count() { return static_cast<unsigned>(g_logs.size()); }

uint32_t Trend_Log_Index_To_Instance(unsigned index) {
  // The index is the place in the list, which need not equal the instance number. Past the end,
  // the value returned is one that no loaded log can have.
  return index < g_logs.size() ? g_logs[index].mInstance : BACNET_MAX_INSTANCE;
}

bool Trend_Log_Valid_Instance(uint32_t instance) { return Find(instance) != nullptr; }

bool Trend_Log_Object_Name(uint32_t instance, BACNET_CHARACTER_STRING* name) {
  const TrendLog* log = Find(instance);
  if (log == nullptr || name == nullptr) return false;
  *name = log->mName;
  return true;
}

int Trend_Log_Read_Property(BACNET_READ_PROPERTY_DATA* rp) {
  // An unusable request or an unknown instance gives 0 bytes. Refused properties go through
  // rp_error, which records the class and code for the reply.
  if (rp == nullptr || rp->application_data == nullptr || rp->application_data_len == 0) return 0;
  eal_log(EAL_ZONE_INFO, "Trend_Log_Read_Property: instance=%d, property=%d\n", static_cast<int>(rp->object_instance),
          static_cast<int>(rp->object_property));
  const TrendLog* found = Find(rp->object_instance);
  if (found == nullptr) return 0;
  const TrendLog& log = *found;
  const auto encode = [rp](auto body) { return rp_encode(rp, body); };
  int length = BACNET_STATUS_ERROR;
  switch (rp->object_property) {
    case PROP_DESCRIPTION:
      length = encode([&](BacnetWriter& w) { encode_application_character_string(w, log.mDescription); });
      break;
    case PROP_EVENT_STATE: length = encode([](BacnetWriter& w) { encode_application_enumerated(w, 0); }); break;
    case PROP_OBJECT_IDENTIFIER:
      length = encode([&](BacnetWriter& w) { encode_application_object_id(w, OBJECT_TRENDLOG, log.mInstance); });
      break;
    case PROP_OBJECT_NAME:
      length = encode([&](BacnetWriter& w) { encode_application_character_string(w, log.mName); });
      break;
    case PROP_OBJECT_TYPE:
      length = encode([](BacnetWriter& w) { encode_application_enumerated(w, OBJECT_TRENDLOG); });
      break;
    case PROP_STATUS_FLAGS:
      // Status_Flags is a constant with its four bits clear, as nothing in a log's state feeds
      // into it.
      length = encode([](BacnetWriter& w) {
        BACNET_BIT_STRING bits;
        bitstring_init(&bits);
        for (unsigned bit = 0; bit < 4; ++bit) bitstring_set_bit(&bits, bit, false);
        encode_application_bitstring(w, bits);
      });
      break;
    case PROP_BUFFER_SIZE:
      length = encode([](BacnetWriter& w) { encode_application_unsigned(w, TL_MAX_ENTRIES); });
      break;
    // The buffer can be read only with ReadRange, which arrives through TrendLogGetRRInfo and
    // rr_trend_log_encode.
    case PROP_LOG_BUFFER: return rp_error(rp, ERROR_CLASS_PROPERTY, ERROR_CODE_READ_ACCESS_DENIED);
    case PROP_LOG_DEVICE_OBJECT_PROPERTY:
      length = encode([&](BacnetWriter& w) { bacapp_encode_device_obj_property_ref(w, SourceOf(log)); });
      break;
    case PROP_LOG_ENABLE: length = encode([&](BacnetWriter& w) { encode_application_boolean(w, log.mEnable); }); break;
    case PROP_LOG_INTERVAL:
      length = encode([&](BacnetWriter& w) { encode_application_unsigned(w, Hundredths(log.mLogInterval)); });
      break;
    case PROP_RECORD_COUNT:
      length = encode([&](BacnetWriter& w) { encode_application_unsigned(w, log.mRecordCount); });
      break;
    case PROP_START_TIME:
    case PROP_STOP_TIME: {
      const BACNET_DATE_TIME& dt = rp->object_property == PROP_START_TIME ? log.mStartTime : log.mStopTime;
      length = encode([&](BacnetWriter& w) {
        encode_application_date(w, dt.date);
        encode_application_time(w, dt.time);
      });
      break;
    }
    case PROP_STOP_WHEN_FULL:
      length = encode([&](BacnetWriter& w) { encode_application_boolean(w, log.mStopWhenFull); });
      break;
    case PROP_TOTAL_RECORD_COUNT:
      length = encode([&](BacnetWriter& w) { encode_application_unsigned(w, log.mTotalRecordCount); });
      break;
    case PROP_ALIGN_INTERVALS:
      length = encode([&](BacnetWriter& w) { encode_application_boolean(w, log.mAlignIntervals); });
      break;
    case PROP_INTERVAL_OFFSET:
      length = encode([&](BacnetWriter& w) { encode_application_unsigned(w, Hundredths(log.mIntervalOffset)); });
      break;
    case PROP_LOGGING_TYPE:
      length = encode([&](BacnetWriter& w) { encode_application_enumerated(w, static_cast<uint32_t>(log.mLoggingType)); });
      break;
    case PROP_TRIGGER: length = encode([&](BacnetWriter& w) { encode_application_boolean(w, log.mTrigger); }); break;
    default: return rp_error(rp, ERROR_CLASS_PROPERTY, ERROR_CODE_UNKNOWN_PROPERTY);
  }
  // None of these properties is an array, so any index is refused. The check comes after the
  // switch, so an unknown property is reported as unknown even when an index was given.
  if (length >= 0 && rp->array_index != BACNET_ARRAY_ALL) {
    return rp_error(rp, ERROR_CLASS_PROPERTY, ERROR_CODE_PROPERTY_IS_NOT_AN_ARRAY);
  }
  return length;
}

bool Trend_Log_Write_Property(BACNET_WRITE_PROPERTY_DATA* wp) {
  if (wp == nullptr) return false;
  TrendLog* log = Find(wp->object_instance);
  if (log == nullptr) return false;
  BACNET_APPLICATION_DATA_VALUE value;
  // Decodes the first value of the data. Its length is passed on because WriteTime finds the time
  // right behind the date.
  const int value_len = bacapp_decode_application_data(wp->application_data, wp->application_data_len, &value);
  if (value_len < 0) return wp_error(wp, ERROR_CLASS_PROPERTY, ERROR_CODE_VALUE_OUT_OF_RANGE);
  bool ok = false;
  // Tested ahead of the array index so that a write to a single element is also answered with
  // write access denied.
  if (wp->object_property == PROP_EVENT_TIME_STAMPS) {
    ok = wp_error(wp, ERROR_CLASS_PROPERTY, ERROR_CODE_WRITE_ACCESS_DENIED);
  } else if (wp->array_index != BACNET_ARRAY_ALL) {
    return wp_error(wp, ERROR_CLASS_PROPERTY, ERROR_CODE_PROPERTY_IS_NOT_AN_ARRAY);
  } else {
    ok = WriteOne(wp, value, value_len, *log);
  }
  // Saved whether or not the write succeeded.
  TrendLog::SaveToJsonFile(TrendLogConfigPath());
  return ok;
}

void Trend_Log_Property_Lists(const int** required, const int** optional, const int** proprietary) {
  if (required) *required = kRequired;
  if (optional) *optional = kOptional;
  if (proprietary) *proprietary = kProprietary;
}

// Checks a ReadRange request before anything is encoded and hands back the function that will
// serve it. The object is tested before the property, so an unknown instance is reported as such
// whatever property was asked for.
bool TrendLogGetRRInfo(BACNET_READ_RANGE_DATA* request, RR_PROP_INFO* info) {
  if (Find(request->object_instance) == nullptr) {
    request->error_class = ERROR_CLASS_OBJECT;
    request->error_code = ERROR_CODE_UNKNOWN_OBJECT;
    return false;
  }
  if (request->object_property != PROP_LOG_BUFFER) {
    request->error_class = ERROR_CLASS_SERVICES;
    request->error_code = ERROR_CODE_PROPERTY_IS_NOT_A_LIST;
    return false;
  }
  info->request_types = RR_BY_POSITION | RR_BY_SEQUENCE | RR_BY_TIME;
  info->handler = rr_trend_log_encode;
  return true;
}

int rr_trend_log_encode(uint8_t* apdu, BACNET_READ_RANGE_DATA* request) {
  bitstring_init(&request->result_flags);
  // Gives the flag bits a defined clear value, since the encoders below only switch them on.
  for (unsigned bit = RESULT_FLAG_FIRST_ITEM; bit <= RESULT_FLAG_MORE_ITEMS; ++bit) {
    bitstring_set_bit(&request->result_flags, bit, false);
  }
  request->item_count = 0;
  const TrendLog* log = Find(request->object_instance);
  // Besides giving an empty reply, this protects the encoders, which subtract 1 from the record
  // count.
  if (log == nullptr || log->mRecordCount == 0) return 0;
  switch (request->request_type) {
    case RR_READ_ALL:
    case RR_BY_POSITION: return EncodeByPosition(apdu, request, *log);
    case RR_BY_SEQUENCE: return EncodeBySequence(apdu, request, *log);
    case RR_BY_TIME: return EncodeByTime(apdu, request, *log);
    default: return 0;
  }
}

void Trend_Log_Set_Clock(trend_log_clock_function clock, void* context) {
  g_clock = clock;
  // Drops the context together with the clock, so no pointer to the caller's data is kept once the
  // system time is in use again.
  g_clock_context = clock ? context : nullptr;
}

// Forgets the logs in memory but leaves the files and the clock alone, so the next Trend_Log_Init
// loads the saved state again.
void Trend_Log_Reset() {
  g_logs.clear();
  g_initialized = false;
}
