// The event log: the controller's domain event log as BACnet Event Log 0.
#include "bacnet/bn_service_eventlog.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <optional>
#include <memory>
#include <string>
#include <vector>

#include "bacnet/bn_controller_worker.h"
#include "bacnet/bn_events.h"
#include "bacnet/bn_hpi_ambc.h"
#include "bacnet/bn_value_poller.h"
#include "bacnet/stack/device_iface.h"
#include "bacnet/stack/event.h"
#include "bacnet/trendlog.h"
#include "common/eal_log.h"

namespace {

// The id that asks for the oldest entry.
constexpr SaHpiEntryIdT kOldestEntry = 0;
// HPI times count nanoseconds, while a BACnet time gives whole seconds and hundredths. These
// factors bring a requested time to the log's scale.
constexpr int64_t kNanosecondsPerSecond = 1000000000;
constexpr int64_t kNanosecondsPerHundredth = 10000000;

// The lists end with -1 and are static because Service_Property_Lists hands out pointers to them.
// A property named here needs its case in Service_Read_Property, or a client would be told of a
// property that it then finds unknown.
const int kRequired[] = {PROP_OBJECT_IDENTIFIER,
                         PROP_OBJECT_NAME,
                         PROP_OBJECT_TYPE,
                         PROP_STATUS_FLAGS,
                         PROP_EVENT_STATE,
                         static_cast<int>(PROP_LOG_ENABLE),
                         static_cast<int>(PROP_STOP_WHEN_FULL),
                         static_cast<int>(PROP_BUFFER_SIZE),
                         PROP_LOG_BUFFER,
                         static_cast<int>(PROP_RECORD_COUNT),
                         static_cast<int>(PROP_TOTAL_RECORD_COUNT),
                         -1};
const int kOptional[] = {PROP_DESCRIPTION, PROP_RELIABILITY, -1};
const int kNone[] = {-1};

// This and the next three functions wrap the connector's methods as plain functions, which
// BnControllerEventLog gathers into one access table.
bool ConnectorInfoGet(cBnHPIConnector& connector, SaHpiEventLogInfoT* info, SaHpiUint32T* total) {
  return connector.EventLogInfoGet(info, total);
}
bool ConnectorEntryGet(cBnHPIConnector& connector, SaHpiEntryIdT entry, SaHpiEntryIdT* previous, SaHpiEntryIdT* next,
                       SaHpiEventLogEntryT* log_entry, SaHpiRdrT* rdr, SaHpiRptEntryT* rpt) {
  return connector.EventLogEntryGet(entry, previous, next, log_entry, rdr, rpt);
}
bool ConnectorStateSet(cBnHPIConnector& connector, bool enable) { return connector.EventLogStateSet(enable); }
bool ConnectorClear(cBnHPIConnector& connector) { return connector.EventLogClear(); }

// Text for the log output: bytes 0A and FF give "0A FF ". A byte takes two digits, a space and the
// terminator, which fill the four characters of the buffer.
std::string Hex(const uint8_t* data, size_t length) {
  std::string text;
  char two[4];
  for (size_t i = 0; i < length; ++i) {
    snprintf(two, sizeof two, "%02X ", data[i]);
    text += two;
  }
  return text;
}

// Replaces whatever flags the request held before, so it can set an empty result first and the
// real one later.
void SetFlags(BACNET_READ_RANGE_DATA* request, bool first, bool last, bool more) {
  bitstring_init(&request->result_flags);
  bitstring_set_bit(&request->result_flags, RESULT_FLAG_FIRST_ITEM, first);
  bitstring_set_bit(&request->result_flags, RESULT_FLAG_LAST_ITEM, last);
  bitstring_set_bit(&request->result_flags, RESULT_FLAG_MORE_ITEMS, more);
}

}  // namespace

// A changeable copy of the controller's access table, made on the first call. The log calls of
// this service go through it, those run by the worker included, so replacing a member redirects
// them.
BnEventLogAccess& BnEventLog() {
  static BnEventLogAccess access = BnControllerEventLog();
  return access;
}

// The unchanged table, from which the copy in BnEventLog can be restored.
const BnEventLogAccess& BnControllerEventLog() {
  static const BnEventLogAccess access{ConnectorInfoGet, ConnectorEntryGet, ConnectorStateSet, ConnectorClear};
  return access;
}

// Stores the answer that InfoGet gives while values are polled. Until the first call InfoGet has
// nothing to give in that mode and returns false.
void cBnBacNetServiceEventLog::KeepInfo(const SaHpiEventLogInfoT& info, SaHpiUint32T total) {
  m_kept = true;
  m_kept_info = info;
  m_kept_total = total;
}

bool cBnBacNetServiceEventLog::InfoGet(SaHpiEventLogInfoT* info, SaHpiUint32T* total) {
  *info = SaHpiEventLogInfoT{};
  *total = 0;
  // While values are polled the loop does not ask the controller.
  if (BnValuesPolled()) {
    if (!m_kept) return false;
    *info = m_kept_info;
    *total = m_kept_total;
    return true;
  }
  // Without polling the controller is asked directly, and the caller waits for it. No registry
  // means no connector, hence false.
  return m_registry && BnEventLog().info_get(m_registry->Connector(), info, total);
}

// Fetches one entry directly from the controller. Buffer and timestamp are written only on
// success.
bool cBnBacNetServiceEventLog::EntryGet(SaHpiEntryIdT entry, SaHpiEntryIdT* previous, SaHpiEntryIdT* next,
                                        cBnHPIEventBuffer* buffer, SaHpiTimeT* timestamp) {
  Fetched fetched;
  if (m_registry == nullptr || !FetchEntry(m_registry->Connector(), entry, previous, next, &fetched)) return false;
  *buffer = fetched.buffer;
  *timestamp = fetched.time;
  return true;
}

// Takes the connector as a parameter so that the worker can call it with its own. The optional id
// receives the entry's real id, which matters when the caller asked for the oldest entry by id 0.
// The position is left for the caller to set.
bool cBnBacNetServiceEventLog::FetchEntry(cBnHPIConnector& connector, SaHpiEntryIdT entry, SaHpiEntryIdT* previous,
                                          SaHpiEntryIdT* next, Fetched* fetched, SaHpiEntryIdT* id) {
  SaHpiEventLogEntryT log_entry{};
  fetched->ok = BnEventLog().entry_get(connector, entry, previous, next, &log_entry, &fetched->buffer.rdr,
                                       &fetched->buffer.rpt);
  // Record and resource data may already have been written into the buffer at this point, so after
  // a failure its content must not be used.
  if (!fetched->ok) return false;
  fetched->buffer.event = log_entry.Event;
  fetched->time = log_entry.Timestamp;
  if (id) *id = log_entry.EntryId;
  return true;
}

bool cBnBacNetServiceEventLog::Service_Object_Name(uint32_t instance, BACNET_CHARACTER_STRING* name) {
  eal_log(EAL_ZONE_VERBOSE, "***** cBnBacNetServiceEventLog::Service_Object_Name\n");
  // There is one event log, and its instance is 0.
  if (instance != 0) return false;
  characterstring_init_ansi(name, "Event Log");
  return true;
}

// Returns the encoded length, or the negative result of rp_error. Fixed properties are encoded on
// the spot; those describing the log's state go through from_log and so depend on InfoGet.
int cBnBacNetServiceEventLog::Service_Read_Property(BACNET_READ_PROPERTY_DATA* rp) {
  eal_log(EAL_ZONE_VERBOSE, "cBnBacNetServiceEventLog::Service_Read_Property called\n");
  // Without a buffer to write to there is nothing to encode, and the length is 0.
  if (!rp || !rp->application_data || rp->application_data_len == 0) return 0;
  eal_log(EAL_ZONE_VERBOSE, "cBnBacNetServiceEventLog::Service_Read_Property index %d (of %d) property %d\n",
          static_cast<int>(rp->object_instance), 1, static_cast<int>(rp->object_property));
  // The properties the controller's log answers; a controller that cannot
  // be asked is an error, not an empty value.
  const auto from_log = [&](auto encode) {
    SaHpiEventLogInfoT info;
    SaHpiUint32T total = 0;
    if (!InfoGet(&info, &total)) return rp_error(rp, ERROR_CLASS_PROPERTY, ERROR_CODE_OTHER);
    return rp_encode(rp, [&](BacnetWriter& w) { encode(w, info, total); });
  };
  int length = 0;
  switch (rp->object_property) {
    case PROP_DESCRIPTION:
    case PROP_OBJECT_NAME:
      length = rp_encode(rp, [](BacnetWriter& w) { rp_encode_text(w, "Event Log"); });
      break;
    case PROP_EVENT_STATE:
    case PROP_RELIABILITY:
      // Zero is "normal" as an event state and "no fault detected" as a reliability, so one case
      // serves both.
      length = rp_encode(rp, [](BacnetWriter& w) { encode_application_enumerated(w, 0); });
      break;
    case PROP_OBJECT_IDENTIFIER:
      length = rp_encode(rp, [&](BacnetWriter& w) {
        encode_application_object_id(w, OBJECT_EVENT_LOG, rp->object_instance);
      });
      break;
    case PROP_OBJECT_TYPE:
      length = rp_encode(rp, [](BacnetWriter& w) { encode_application_enumerated(w, OBJECT_EVENT_LOG); });
      break;
    case PROP_STATUS_FLAGS:
      length = rp_encode(rp, [](BacnetWriter& w) {
        BACNET_BIT_STRING flags;
        event_status_flags(&flags, false, false, false, false);
        encode_application_bitstring(w, flags);
      });
      break;
    case PROP_BUFFER_SIZE:
      length = from_log([](BacnetWriter& w, const SaHpiEventLogInfoT& info, SaHpiUint32T) {
        encode_application_unsigned(w, info.Size);
      });
      break;
    case PROP_LOG_BUFFER:
      eal_log(EAL_ZONE_VERBOSE, "**** cBnBacNetServiceEventLog::Service_Read_Property: called \n");
      // The records are read with ReadRange, which goes through Service_Read_Range_Info and
      // EventLogEncode.
      return rp_error(rp, ERROR_CLASS_PROPERTY, ERROR_CODE_READ_ACCESS_DENIED);
    case PROP_LOG_ENABLE:
      length = from_log([](BacnetWriter& w, const SaHpiEventLogInfoT& info, SaHpiUint32T) {
        encode_application_boolean(w, info.Enabled != SAHPI_FALSE);
      });
      break;
    case PROP_RECORD_COUNT:
      length = from_log([](BacnetWriter& w, const SaHpiEventLogInfoT& info, SaHpiUint32T) {
        encode_application_unsigned(w, info.Entries);
      });
      break;
    case PROP_STOP_WHEN_FULL:
      length = from_log([](BacnetWriter& w, const SaHpiEventLogInfoT& info, SaHpiUint32T) {
        // A log that drops new entries when it is full stops, in BACnet terms; one that overwrites
        // old entries does not.
        encode_application_boolean(w, info.OverflowAction == SAHPI_EL_OVERFLOW_DROP);
      });
      break;
    case PROP_TOTAL_RECORD_COUNT:
      length = from_log([](BacnetWriter& w, const SaHpiEventLogInfoT&, SaHpiUint32T total) {
        encode_application_unsigned(w, total);
      });
      break;
    default:
      return rp_error(rp, ERROR_CLASS_PROPERTY, ERROR_CODE_UNKNOWN_PROPERTY);
  }
  // None of the properties encoded above is an array, so an index is an error. A negative length
  // is an error already reported and keeps its own code.
  if (length >= 0 && rp->array_index != BACNET_ARRAY_ALL) {
    return rp_error(rp, ERROR_CLASS_PROPERTY, ERROR_CODE_PROPERTY_IS_NOT_AN_ARRAY);
  }
  return length;
}

// The checks run in a fixed order: the value must decode, then the array index is judged, then the
// property and its type. Log_Enable and Record_Count are the two properties that lead to a
// controller call.
bool cBnBacNetServiceEventLog::Service_Write_Property(BACNET_WRITE_PROPERTY_DATA* wp) {
  BACNET_APPLICATION_DATA_VALUE value;
  if (bacapp_decode_application_data(wp->application_data, wp->application_data_len, &value) <= 0) {
    return wp_error(wp, ERROR_CLASS_PROPERTY, ERROR_CODE_VALUE_OUT_OF_RANGE);
  }
  // This property is an array, so it is refused before the index check; otherwise a write to one
  // element would be answered with "not an array".
  if (wp->object_property == PROP_EVENT_TIME_STAMPS) {
    return wp_error(wp, ERROR_CLASS_PROPERTY, ERROR_CODE_WRITE_ACCESS_DENIED);
  }
  if (wp->array_index != BACNET_ARRAY_ALL) {
    return wp_error(wp, ERROR_CLASS_PROPERTY, ERROR_CODE_PROPERTY_IS_NOT_AN_ARRAY);
  }
  switch (wp->object_property) {
    case PROP_LOG_ENABLE: {
      if (!write_property_type_valid(wp, value, BACNET_APPLICATION_TAG_BOOLEAN)) return false;
      if (m_registry == nullptr) return wp_error(wp, ERROR_CLASS_PROPERTY, ERROR_CODE_OTHER);
      const bool enable = value.type.Boolean;
      // The first function makes the controller call, the second receives its outcome. Both
      // capture by value, so neither depends on the local variables of this call.
      return BnWriteThroughController(
          wp, m_registry->Connector(),
          [enable](cBnHPIConnector& connector) { return BnEventLog().state_set(connector, enable); },
          [this, enable](bool called, SaErrorT) {
            // InfoGet answers from the kept information while values are polled; without this
            // update a read would show the old state until the next KeepInfo.
            if (called) m_kept_info.Enabled = enable ? SAHPI_TRUE : SAHPI_FALSE;
            eal_log(called ? EAL_ZONE_INFO : EAL_ZONE_ERROR,
                    called ? "cBnBacNetServiceEventLog::Service_Write_Property: Event Log state has been changed to %s\n"
                           : "cBnBacNetServiceEventLog::Service_Write_Property: Failed to change Event Log state to %s\n",
                    enable ? "true" : "false");
            return called;
          });
    }
    case PROP_RECORD_COUNT:
      if (!write_property_type_valid(wp, value, BACNET_APPLICATION_TAG_UNSIGNED_INT)) return false;
      // Writing 0 clears the log. Another number is accepted without effect.
      if (value.type.Unsigned_Int != 0) return true;
      if (m_registry == nullptr) return wp_error(wp, ERROR_CLASS_PROPERTY, ERROR_CODE_OTHER);
      return BnWriteThroughController(
          wp, m_registry->Connector(), [](cBnHPIConnector& connector) { return BnEventLog().clear(connector); },
          [](bool called, SaErrorT) {
            eal_log(called ? EAL_ZONE_INFO : EAL_ZONE_ERROR,
                    called ? "cBnBacNetServiceEventLog::Service_Write_Property: Event Log has been cleared\n"
                           : "cBnBacNetServiceEventLog::Service_Write_Property: Failed to clear Event Log\n");
            return called;
          });
    default:
      return wp_error(wp, ERROR_CLASS_PROPERTY, ERROR_CODE_WRITE_ACCESS_DENIED);
  }
}

// A caller may pass null for a list it does not want.
void cBnBacNetServiceEventLog::Service_Property_Lists(const int** required, const int** optional,
                                                      const int** proprietary) {
  eal_log(EAL_ZONE_VERBOSE, "***** cBnBacNetServiceEventLog::Service_Property_Lists\n");
  if (required) *required = kRequired;
  if (optional) *optional = kOptional;
  if (proprietary) *proprietary = kNone;
}

namespace {

// The handler slot takes a plain function, so this one leads to the single service object.
int LogBufferEncode(uint8_t* apdu, BACNET_READ_RANGE_DATA* request) {
  return BnEventLogService()->EventLogEncode(apdu, request);
}

}  // namespace

bool cBnBacNetServiceEventLog::Service_Read_Range_Info(BACNET_READ_RANGE_DATA* request, RR_PROP_INFO* info) {
  eal_log(EAL_ZONE_VERBOSE, "**** cBnBacNetServiceEventLog::Service_Read_Range_Info: called \n");
  // Log_Buffer is the one property of this object that ReadRange can read.
  if (request->object_property != PROP_LOG_BUFFER) {
    request->error_class = ERROR_CLASS_SERVICES;
    request->error_code = ERROR_CODE_PROPERTY_IS_NOT_A_LIST;
    return false;
  }
  info->request_types = RR_BY_POSITION | RR_BY_SEQUENCE | RR_BY_TIME;
  info->handler = LogBufferEncode;
  // EventLogEncode may put the answer off and deliver it through rr_answer_later.
  info->items_later = true;
  return true;
}

// Turns a position, 1 being the oldest entry, into an entry id in a log whose ids wrap around.
// With size 100 and first id 98, positions 1 to 3 give 98 to 100 and position 4 gives 101, which
// becomes 1. The 64-bit sum cannot overflow, and one subtraction is enough as long as first and
// position do not exceed the size. A size of 0 turns the wrap off.
SaHpiEntryIdT cBnBacNetServiceEventLog::EntryIdOf(uint32_t position, SaHpiEntryIdT first, SaHpiUint32T size) {
  uint64_t id = static_cast<uint64_t>(first) + position - 1;
  // Ids run from 1 to the size: id S is a position of its own, not the
  // oldest entry (id 0).
  if (size != 0 && id > size) id -= size;
  return static_cast<SaHpiEntryIdT>(id);
}

// Writes one log record, the time in context tag 0 and the notification in context tag 1, and
// returns its length. Zero means no record: the entry could not be fetched or did not fit. Given
// an already fetched entry it does not ask the controller for it; with null it fetches the entry
// itself.
size_t cBnBacNetServiceEventLog::EncodeEntry(uint8_t* buffer, size_t capacity, uint32_t position, SaHpiEntryIdT first,
                                             SaHpiUint32T size, const cBnHPIEventBuffer* fetched,
                                             SaHpiTimeT fetched_time) {
  const SaHpiEntryIdT id = EntryIdOf(position, first, size);
  eal_log(EAL_ZONE_VERBOSE, "EncodeEntry called: iEntry=%d, theFirstEntry=%d, logSize=%d, EntryId=%d\n",
          static_cast<int>(position), static_cast<int>(first), static_cast<int>(size), static_cast<int>(id));
  // Declared outside the branch because the fetched pointer may refer to it until the end of the
  // method.
  cBnHPIEventBuffer own;
  SaHpiTimeT timestamp = fetched_time;
  if (!fetched) {
    SaHpiEntryIdT previous = 0, next = 0;
    if (!EntryGet(id, &previous, &next, &own, &timestamp)) return 0;
    fetched = &own;
  }
  const cBnHPIEventBuffer& entry = *fetched;
  eal_log(EAL_ZONE_VERBOSE, "EncodeEntry: entry_id=%d\n", static_cast<int>(id));

  BacnetWriter w(buffer, capacity);
  BACNET_DATE_TIME when;
  // Starts with every field unspecified, so that a field the conversion leaves alone does not hold
  // a random value.
  datetime_wildcard_set(&when);
  HpiTimeToBacnetDateTime(&when, timestamp);
  encode_opening_tag(w, 0);
  encode_application_date(w, when.date);
  encode_application_time(w, when.time);
  encode_closing_tag(w, 0);
  if (w.ok()) eal_log(EAL_ZONE_VERBOSE, "EncodeEntry: timestamp: %s\n", Hex(buffer, w.length()).c_str());

  encode_opening_tag(w, 1);
  // A logged sensor event is history: the sensor keeps the event time
  // stamps of its live events.
  BACNET_EVENT_NOTIFICATION_DATA notification;
  std::string text;
  const bool built = BuildEventNotification(*m_registry, &notification, &text, entry, /*live=*/false);
  if (built) {
    notification.initiatingObjectIdentifier = {OBJECT_DEVICE, Device_Object_Instance_Number()};
    if (!text.empty()) {
      eal_log(EAL_ZONE_VERBOSE, "cBnBacNetServiceEventLog::EncodeEntry: text_len=%d\n", static_cast<int>(text.size()));
      eal_log(EAL_ZONE_VERBOSE, "cBnBacNetServiceEventLog::EncodeEntry: text: %s\n", text.c_str());
      notification.hasMessageText = characterstring_init_ansi(&notification.messageText, text);
    }
    event_notify_encode_service_request(w, notification);
  }
  encode_closing_tag(w, 1);
  // The writer remembers an overflow, so this one test covers the writes above. EncodeFetched
  // passes over a record of length 0.
  if (!w.ok()) return 0;
  eal_log(EAL_ZONE_VERBOSE, "cBnBacNetServiceEventLog::EncodeEntry: len=%d\n", static_cast<int>(w.length()));
  return w.length();
}

namespace {

// The entries of the controller's log fetched at once by one step of a
// Log_Buffer read: the controller is asked for a few at a time, so that a
// read done by the worker holds no other write for long.
constexpr uint32_t kFetchStep = 32;

}  // namespace

// Works out which positions a request covers, from the oldest entry's id and the log's size. It
// may run on the worker and therefore asks through the given connector, not through InfoGet, whose
// answer may be the kept one. False means that nothing is selected.
bool cBnBacNetServiceEventLog::SelectEntries(cBnHPIConnector& connector, const BACNET_READ_RANGE_DATA& request,
                                             Selection* selection) {
  SaHpiEventLogInfoT info;
  SaHpiUint32T total = 0;
  *selection = Selection{};
  if (!BnEventLog().info_get(connector, &info, &total)) return false;
  Selection& s = *selection;
  s.entries = info.Entries;
  s.size = info.Size;
  eal_log(EAL_ZONE_VERBOSE, "EL_encode_by_position: entries=%d, user_evet_max_sz=%d\n", static_cast<int>(s.entries),
          static_cast<int>(info.UserEventMaxSize));
  // The oldest entry: the positions count from its id.
  SaHpiEntryIdT previous = 0, next = 0;
  // The oldest entry is fetched anyway to learn its id. Held as position 1, it saves a second
  // fetch when the time search or the encoding needs it.
  s.held.position = 1;
  if (!FetchEntry(connector, kOldestEntry, &previous, &next, &s.held, &s.first)) return false;
  eal_log(EAL_ZONE_VERBOSE, "*** The First Entry id=%d, next_id=%d, prev_id=%d\n", static_cast<int>(s.first),
          static_cast<int>(next), static_cast<int>(previous));
  // The positions the request selects, by the rules the trend logs follow
  // (a position is an entry's sequence number). An entry the selection
  // read last is kept for the encoding.
  uint64_t count = 0;
  const uint8_t type = request.request_type;
  if (type == RR_BY_SEQUENCE) {
    uint32_t first_sequence = 0;
    // The oldest entry has sequence number 1, so sequence numbers and positions are the same and
    // the separate first number is not needed.
    if (!rr_sequence_range(request, 1, s.entries, &s.from, &count, &first_sequence)) return false;
  } else if (type == RR_BY_TIME) {
    const BACNET_TIME& at = request.ref_time.time;
    // Hundredths of 100 or more, such as the wildcard 255, count as 0. A value of 50 adds
    // 500000000 nanoseconds.
    const int64_t wanted = TL_BAC_Time_To_Local(request.ref_time) * kNanosecondsPerSecond +
                           (at.hundredths < 100 ? at.hundredths * kNanosecondsPerHundredth : 0);
    // Tells the time search whether an entry is older (-1), equal (0) or newer (1) than the wanted
    // time, or gives no value if it cannot be fetched. Each newly compared position costs a
    // controller call; the entry compared last stays in held.
    const auto age = [&](uint32_t position) -> std::optional<int> {
      if (position != s.held.position) {
        // The fetch overwrites held, so its position is invalid until it succeeds. Positions start
        // at 1, so 0 matches none, and a failed fetch cannot pass for the earlier entry.
        s.held.position = 0;
        SaHpiEntryIdT before = 0, after = 0;
        if (!FetchEntry(connector, EntryIdOf(position, s.first, s.size), &before, &after, &s.held)) return std::nullopt;
        s.held.position = position;
      }
      return s.held.time < wanted ? -1 : s.held.time > wanted ? 1 : 0;
    };
    if (!rr_time_range(request, s.entries, age, &s.from, &count)) {
      eal_log(EAL_ZONE_VERBOSE, "***** RR_BY_TIME: not found\n");
      return false;
    }
  } else {
    uint32_t to = 0;
    // Serves requests by position and also those for the whole list, which carry neither of the
    // types tested above.
    if (!rr_position_range(request, s.entries, &s.from, &to)) return false;
    count = to - s.from + 1;
  }
  // Cuts the selection at the newest entry: with 10 entries, from 8 and count 5, the sum 12
  // becomes 10. The sum is formed in 64 bits so that a large count does not wrap.
  s.last = static_cast<uint32_t>(std::min<uint64_t>(s.entries, s.from + count - 1));
  return true;
}

// Returns one element for each position from first to last, in order. An entry that failed stays
// in the list with ok false, so that EncodeFetched can move past its position.
std::vector<cBnBacNetServiceEventLog::Fetched> cBnBacNetServiceEventLog::FetchEntries(cBnHPIConnector& connector,
                                                                                      const Selection& selection,
                                                                                      uint32_t from, uint32_t to) {
  std::vector<Fetched> out;
  for (uint32_t p = from; p <= to; ++p) {
    // The entry kept by the selection is copied instead of asking the controller for it again.
    if (p == selection.held.position) {
      out.push_back(selection.held);
      continue;
    }
    Fetched& f = out.emplace_back();
    SaHpiEntryIdT previous = 0, next = 0;
    f.position = p;
    f.ok = FetchEntry(connector, EntryIdOf(p, selection.first, selection.size), &previous, &next, &f);
  }
  return out;
}

// Appends the records to the encoding until the room is used up. True means that the caller may go
// on with later positions, false that the answer is full.
bool cBnBacNetServiceEventLog::EncodeFetched(const Selection& selection, const std::vector<Fetched>& fetched,
                                             Encoding* e) {
  // A record is built here first and appended whole, so a record that does not fit leaves no part
  // of itself in the answer.
  uint8_t item[MAX_APDU];
  for (const Fetched& f : fetched) {
    eal_log(EAL_ZONE_VERBOSE, "cBnBacNetServiceEventLog::EventLogEncode: offset=%d, uiRemaining=%d\n",
            static_cast<int>(e->items.size()), static_cast<int>(e->room - e->items.size()));
    // An entry that could not be fetched adds nothing and is no item.
    const size_t len = f.ok ? EncodeEntry(item, sizeof item, f.position, selection.first, selection.size, &f.buffer, f.time)
                            : 0;
    // The record must be shorter than the room left: with room 100 and 60 bytes used, 39 bytes fit
    // and 40 do not. As at least one byte stays free, the unsigned difference cannot wrap. The
    // refused position is not counted as done, and the flag tells the client that more items
    // follow.
    if (len >= e->room - e->items.size()) {
      eal_log(EAL_ZONE_VERBOSE, "EventLogEncode: cannot encode one more entry, uiRemaining=%d, len=%d\n",
              static_cast<int>(e->room - e->items.size()), static_cast<int>(len));
      e->more = true;
      return false;
    }
    // Set before the empty record is skipped: FetchStep resumes after this position, and an entry
    // that failed would otherwise be fetched again and again.
    e->done = f.position;
    if (len == 0) continue;
    e->items.insert(e->items.end(), item, item + len);
    ++e->item_count;
    // Zero means "not set yet", which works because positions start at 1.
    if (e->first_item == 0) e->first_item = f.position;
  }
  return true;
}

// Turns the encoding into the result's flags and counts. With 50 entries read from position 1 and
// room for 20, the first-item and more-items flags are set and the last-item flag is not, since
// done is 20. With no items, the first two flags stay false and the first sequence number is left
// alone.
void cBnBacNetServiceEventLog::Finish(const Selection& selection, const Encoding& e, BACNET_READ_RANGE_DATA* request) {
  const bool any = e.item_count > 0;
  SetFlags(request, any && selection.from == 1, any && e.done == selection.entries, e.more);
  request->item_count = e.item_count;
  if (any) request->first_sequence = e.first_item;
  eal_log(EAL_ZONE_VERBOSE, "cBnBacNetServiceEventLog::EventLogEncode: len=%d\n", static_cast<int>(e.items.size()));
}

// Answers a Log_Buffer read in one of two ways: through the worker, with the answer delivered
// later by GoOn, or directly, with the caller waiting for the controller. The direct way returns
// the number of bytes written to apdu.
int cBnBacNetServiceEventLog::EventLogEncode(uint8_t* apdu, BACNET_READ_RANGE_DATA* request) {
  // Sets up an empty result first, so that the early returns of 0 below leave a complete answer
  // without items.
  SetFlags(request, false, false, false);
  request->item_count = 0;
  if (request->object_instance != 0) return 0;
  eal_log(EAL_ZONE_VERBOSE, "***** cBnBacNetServiceEventLog::RR_Event_Log_Encode: RequestType=%d\n",
          static_cast<int>(request->request_type));
  const uint8_t type = request->request_type;
  if (type != RR_BY_POSITION && type != RR_BY_SEQUENCE && type != RR_BY_TIME && type != RR_READ_ALL) return 0;
  if (m_registry == nullptr) return 0;
  // While the worker runs, it asks the controller for the entries and the
  // server's loop encodes them as they come.
  if (request->ticket != 0 && BnControllerWorker().Running()) {
    // The two functions share this state and keep it alive between the steps. The request is
    // copied because the caller's own may be gone when the answer is ready.
    auto read = std::make_shared<LaterRead>();
    read->request = *request;
    read->encoding.room = rr_item_room(*request);
    BnControllerWorker().Run(
        [this, read](cBnHPIConnector& connector) {
          read->selected = SelectEntries(connector, read->request, &read->selection);
          if (read->selected) read->fetched = FetchStep(connector, *read);
          // A failed selection is carried in the shared state, which GoOn checks, so the step
          // itself reports success.
          return true;
        },
        [this, read](bool, SaErrorT) { GoOn(read); });
    return rr_defer(request);
  }
  Selection selection;
  if (!SelectEntries(m_registry->Connector(), *request, &selection)) return 0;
  Encoding e;
  e.room = rr_item_room(*request);
  // Goes through the selection in steps: positions 1 to 70 are fetched as 1 to 32, 33 to 64 and 65
  // to 70. Once the room is used up, no further step is fetched.
  for (uint32_t p = selection.from; p <= selection.last; p += kFetchStep) {
    const uint32_t to = static_cast<uint32_t>(std::min<uint64_t>(selection.last, uint64_t{p} + kFetchStep - 1));
    if (!EncodeFetched(selection, FetchEntries(m_registry->Connector(), selection, p, to), &e)) break;
  }
  Finish(selection, e, request);
  std::copy(e.items.begin(), e.items.end(), apdu);
  return static_cast<int>(e.items.size());
}

// Fetches the next step of a deferred read, starting after the last position done, or at the start
// of the selection when nothing is done yet. It runs on the worker and reads the state that GoOn
// writes, so the two must alternate.
std::vector<cBnBacNetServiceEventLog::Fetched> cBnBacNetServiceEventLog::FetchStep(cBnHPIConnector& connector,
                                                                                   const LaterRead& read) {
  const uint32_t from = read.encoding.done == 0 ? read.selection.from : read.encoding.done + 1;
  // The whole selection has been handled; the empty result makes GoOn finish the read.
  if (from > read.selection.last) return {};
  const uint32_t to = static_cast<uint32_t>(std::min<uint64_t>(read.selection.last, uint64_t{from} + kFetchStep - 1));
  return FetchEntries(connector, read.selection, from, to);
}

// Encodes the step just fetched, then either orders the next one or sends the answer, so a read is
// answered once. It ends when the room is used up, the selection is finished, a step brought
// nothing or the selection failed.
void cBnBacNetServiceEventLog::GoOn(const std::shared_ptr<LaterRead>& read) {
  Encoding& e = read->encoding;
  const bool room_left = read->selected && EncodeFetched(read->selection, read->fetched, &e);
  if (room_left && !read->fetched.empty() && e.done < read->selection.last) {
    // Nothing may touch the shared state between the order below and the next call of this method,
    // because the worker is then filling it.
    read->fetched.clear();
    BnControllerWorker().Run(
        [this, read](cBnHPIConnector& connector) {
          read->fetched = FetchStep(connector, *read);
          return true;
        },
        [this, read](bool, SaErrorT) { GoOn(read); });
    return;
  }
  // The answer starts as an empty result on a copy of the request; a failed selection is answered
  // that way, so the client still gets a reply.
  BACNET_READ_RANGE_DATA result = read->request;
  SetFlags(&result, false, false, false);
  result.item_count = 0;
  if (read->selected) Finish(read->selection, e, &result);
  // The bytes are moved out after Finish, which still reads their size.
  const std::vector<uint8_t> items = read->selected ? std::move(e.items) : std::vector<uint8_t>{};
  rr_answer_later(read->request.ticket, items.data(), static_cast<int>(items.size()), result);
}

// ---------------------------------------------------------------------------
// The service object.

const std::shared_ptr<cBnBacNetServiceEventLog>& BnEventLogService() {
  // Created on the first call. The object table's functions and the ReadRange handler both reach
  // the log through this one object, so they share its registry and kept information.
  static const std::shared_ptr<cBnBacNetServiceEventLog> service = std::make_shared<cBnBacNetServiceEventLog>();
  return service;
}
