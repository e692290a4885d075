// The server's Device object.
#include "bacnet/device.h"

#include <sys/time.h>
#include <time.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include "bacnet/handlers.h"
#include "bacnet/stack/address_cache.h"
#include "bacnet/stack/apdu.h"
#include "bacnet/stack/communication_control.h"
#include "bacnet/stack/datetime.h"
#include "bacnet/stack/device_iface.h"
#include "bacnet/stack/tsm.h"
#include "common/eal_log.h"

namespace {

// Answers reads, writes and restart requests for one BACnet Device whose state lives in g_device.
// Device_Init has to store the object table first, because the structured list and the
// supported-types answer walk its rows. A read goes from Device_Read_Property_Local to
// ReadProperty, which asks the text callback for the descriptive texts and falls back to values
// held here. A write is decoded and checked in Device_Write_Property_Local; the name, the texts
// and the identifier then go to the write callback, while the other writable properties are set
// directly. The change-of-value functions at the end forward to the slots of the object's table
// row.
constexpr uint32_t kMaxSegmentsAccepted = 1024;
// Whole arrays go out in segments up to this size; the structured list
// fits one APDU (less its tag).
constexpr size_t kObjectListFit = BACNET_REPLY_BUFFER_SIZE;
constexpr size_t kStructuredListFit = MAX_APDU - 1;
// Limits of the local setters, in characters. kTextMax also bounds what a client may write to
// Description and Location.
constexpr size_t kModelNameMax = 32, kSoftwareVersionMax = 16, kTextMax = 64;

// The Device's whole state. The strings serve as defaults: where a text callback is set and
// returns a text for the property, that text is reported instead.
struct DeviceState {
  uint32_t instance = 0;
  // Has no initial value here; Device_Init gives it one.
  BACNET_CHARACTER_STRING name;
  uint16_t vendor = 0;
  uint32_t system_status = 0;
  std::string model_name = "GNU";
  // Reported as it stands: the read of this property does not ask the text callback.
  std::string software_version = "1.1";
  std::string description = "server";
  std::string location = "RUSSIA";
  // Raised by Device_Set_Object_Instance_Number on each accepted call, even when the instance is
  // the same as before.
  uint32_t database_revision = 0;
  // Changes only when Device_Reinitialize accepts a cold or warm start.
  BACNET_REINITIALIZED_STATE reinitialized = BACNET_REINIT_COLDSTART;
  device_property_text_function text = nullptr;
  device_property_write_function write = nullptr;
  // Passed to both `text` and `write`; the reinitialize callback has a context of its own.
  void* text_context = nullptr;
  device_reinitialize_function reinitialize = nullptr;
  void* reinitialize_context = nullptr;
  // Borrowed from the caller of Device_Init, so the rows must outlive their use here. The walks
  // end at the OBJECT_NONE row and treat a null table as empty.
  const BACNET_OBJECT_FUNCTIONS* table = nullptr;
};
// The single instance behind every Device_ function that takes no object, which is why the table's
// device row counts exactly one object.
DeviceState g_device;

// Property lists are handed out as bare pointers without a length, so the closing -1 is the only
// thing that tells a reader where to stop.
const int kRequired[] = {PROP_OBJECT_IDENTIFIER,
                         PROP_OBJECT_NAME,
                         PROP_OBJECT_TYPE,
                         PROP_SYSTEM_STATUS,
                         PROP_VENDOR_NAME,
                         PROP_VENDOR_IDENTIFIER,
                         PROP_MODEL_NAME,
                         PROP_FIRMWARE_REVISION,
                         PROP_APPLICATION_SOFTWARE_VERSION,
                         PROP_PROTOCOL_VERSION,
                         PROP_PROTOCOL_REVISION,
                         PROP_PROTOCOL_SERVICES_SUPPORTED,
                         PROP_PROTOCOL_OBJECT_TYPES_SUPPORTED,
                         PROP_OBJECT_LIST,
                         PROP_MAX_APDU_LENGTH_ACCEPTED,
                         PROP_SEGMENTATION_SUPPORTED,
                         PROP_APDU_TIMEOUT,
                         PROP_NUMBER_OF_APDU_RETRIES,
                         PROP_DEVICE_ADDRESS_BINDING,
                         PROP_DATABASE_REVISION,
                         -1};
const int kOptional[] = {PROP_DESCRIPTION,
                         PROP_LOCAL_TIME,
                         PROP_UTC_OFFSET,
                         PROP_LOCAL_DATE,
                         PROP_DAYLIGHT_SAVINGS_STATUS,
                         PROP_SERIAL_NUMBER,
                         PROP_LOCATION,
                         PROP_ACTIVE_COV_SUBSCRIPTIONS,
                         PROP_MAX_SEGMENTS_ACCEPTED,
                         PROP_APDU_SEGMENT_TIMEOUT,
                         -1};
// An empty list still needs its terminator: callers get a pointer they can walk, not nullptr.
const int kNone[] = {-1};

// Readable, but never written by a client.
const uint32_t kWriteDenied[] = {PROP_APPLICATION_SOFTWARE_VERSION,
                                 PROP_DAYLIGHT_SAVINGS_STATUS,
                                 PROP_DEVICE_ADDRESS_BINDING,
                                 PROP_FIRMWARE_REVISION,
                                 PROP_LOCAL_DATE,
                                 PROP_LOCAL_TIME,
                                 PROP_MAX_APDU_LENGTH_ACCEPTED,
                                 PROP_MAX_INFO_FRAMES,
                                 PROP_MAX_MASTER,
                                 PROP_MODEL_NAME,
                                 PROP_OBJECT_TYPE,
                                 PROP_PROTOCOL_OBJECT_TYPES_SUPPORTED,
                                 PROP_PROTOCOL_SERVICES_SUPPORTED,
                                 PROP_PROTOCOL_VERSION,
                                 PROP_SEGMENTATION_SUPPORTED,
                                 PROP_UTC_OFFSET,
                                 PROP_VENDOR_NAME,
                                 PROP_PROTOCOL_REVISION,
                                 PROP_ACTIVE_COV_SUBSCRIPTIONS,
                                 PROP_DATABASE_REVISION};

// The object types of the Structured_Object_List.
const uint16_t kStructuredTypes[] = {OBJECT_CALENDAR,  OBJECT_DEVICE,    OBJECT_NOTIFICATION_CLASS,
                                     OBJECT_SCHEDULE,  OBJECT_TRENDLOG,  OBJECT_STRUCTURED_VIEW};

int AnswerText(BACNET_READ_PROPERTY_DATA* rp, std::string_view text) {
  return rp_encode(rp, [&](BacnetWriter& w) { rp_encode_text(w, text); });
}

// The controller's text of a property, else `fallback`.
int AnswerPropertyText(BACNET_READ_PROPERTY_DATA* rp, std::string_view fallback) {
  // Only nullptr selects the fallback; an empty text from the callback is reported as empty. The
  // pointer is good until the next call of the callback, so it is encoded at once and not kept.
  const char* text = g_device.text ? g_device.text(rp->object_property, g_device.text_context) : nullptr;
  return AnswerText(rp, text ? std::string_view(text) : fallback);
}

// One reading of the clock. The offset counts minutes west of UTC, so a zone three hours east
// (UTC+3) gives -180, and it is therefore encoded as a signed value.
struct LocalClock {
  BACNET_DATE date;
  BACNET_TIME time;
  bool daylight_saving = false;
  int utc_offset_minutes = 0;
};

// The system clock in the local time zone; wildcards when it cannot be read.
LocalClock ReadClock() {
  LocalClock clock;
  timeval tv{};
  tm local{};
  // Either call failing leads to wildcards for both date and time; the daylight flag and the
  // offset then keep their defaults, false and 0.
  if (gettimeofday(&tv, nullptr) != 0 || localtime_r(&tv.tv_sec, &local) == nullptr) {
    datetime_date_wildcard_set(&clock.date);
    datetime_time_wildcard_set(&clock.time);
    return clock;
  }
  // The C library counts years from 1900 and months from 0: tm_year 124 with tm_mon 0 becomes
  // January 2024.
  datetime_set_date(&clock.date, static_cast<uint16_t>(local.tm_year + 1900), static_cast<uint8_t>(local.tm_mon + 1),
                    static_cast<uint8_t>(local.tm_mday));
  // BACnet time ends in hundredths of a second, hence the division by 10000: 250000 microseconds
  // become 25.
  datetime_set_time(&clock.time, static_cast<uint8_t>(local.tm_hour), static_cast<uint8_t>(local.tm_min),
                    static_cast<uint8_t>(local.tm_sec), static_cast<uint8_t>(tv.tv_usec / 10000));
  // tm_isdst is negative when the library does not know, and that is reported as not in effect.
  clock.daylight_saving = local.tm_isdst > 0;
  // Seconds west of UTC: BACnet's offset is minutes west as well.
  clock.utc_offset_minutes = static_cast<int>(timezone / 60);
  return clock;
}

// The types Structured_Object_List holds.
bool Structured(uint16_t type) {
  // Count, position lookup and whole-list walk all use this one test, so they agree on which rows
  // belong to the list.
  return std::find(std::begin(kStructuredTypes), std::end(kStructuredTypes), type) != std::end(kStructuredTypes);
}

// One of the object lists (of the rows whose types `rows` takes): its
// count, an element, or (whole) every element while the answer stays
// within `fit`.
template <typename Count, typename Identifier>
int AnswerArray(BACNET_READ_PROPERTY_DATA* rp, Count count_of, Identifier identifier,
                const std::function<bool(uint16_t type)>& rows, size_t fit) {
  // Taken once and used as the target for the whole answer, so that a short walk can be recognised
  // afterwards.
  const unsigned count = count_of();
  uint16_t type;
  uint32_t instance;
  // Index 0 of a BACnet array is its size. It is handled before the lookup because element
  // positions start at 1.
  if (rp->array_index == 0) return rp_encode(rp, [&](BacnetWriter& w) { encode_application_unsigned(w, count); });
  if (rp->array_index != BACNET_ARRAY_ALL) {
    if (!identifier(rp->array_index, &type, &instance)) {
      return rp_error(rp, ERROR_CLASS_PROPERTY, ERROR_CODE_INVALID_ARRAY_INDEX);
    }
    return rp_encode(rp, [&](BacnetWriter& w) { encode_application_object_id(w, type, instance); });
  }
  BacnetWriter w(rp->application_data, rp->application_data_len);
  uint32_t position = 0;
  bool too_long = false;
  // Encodes straight into the reply buffer, one identifier per object, and decides after each one
  // whether the next would still fit.
  const bool whole = Device_Object_List_Walk(
      [&](uint16_t type, uint32_t instance) {
        ++position;
        const size_t before = w.length();
        encode_application_object_id(w, type, instance);
        const size_t item = w.length() - before;
        // Looks ahead by assuming the next identifier is as long as this one. With 5-byte items
        // and a fit of 12, the second item brings the length to 10; if a third is due, 10 + 5
        // exceeds 12 and the answer is given up. The last item needs no look-ahead, so a list of
        // exactly two passes.
        if (position < count && w.length() + item > fit) {
          eal_log(EAL_ZONE_VERBOSE, "Abort response, segmentation not supported (%d + %d > %d), %d/%d\n",
                  static_cast<int>(w.length()), static_cast<int>(item), static_cast<int>(MAX_APDU),
                  static_cast<int>(position), static_cast<int>(count));
          too_long = true;
        }
        // Ends the walk at the count taken above, so the answer never holds more elements than
        // that count.
        return !too_long && position < count;
      },
      rows);
  // Also covers a writer that ran out of buffer, which the look-ahead does not test for the last
  // item. The caller gets an abort with its reason in error_code, not a partial list.
  if (too_long || !w.ok()) {
    rp->error_code = ERROR_CODE_ABORT_SEGMENTATION_NOT_SUPPORTED;
    return BACNET_STATUS_ABORT;
  }
  // Fewer elements than counted means the list is incomplete; an error is returned rather than a
  // shortened list that looks whole.
  if (!whole || position < count) return rp_error(rp, ERROR_CLASS_SERVICES, ERROR_CODE_OTHER);
  return static_cast<int>(w.length());
}

// Returns the encoded length, or a negative status with the error fields set. Apart from the two
// object lists it ignores array_index; Device_Read_Property_Local checks that afterwards.
int ReadProperty(BACNET_READ_PROPERTY_DATA* rp) {
  switch (rp->object_property) {
    case PROP_APDU_SEGMENT_TIMEOUT:
      return rp_encode(rp, [](BacnetWriter& w) { encode_application_unsigned(w, apdu_segment_timeout()); });
    case PROP_APDU_TIMEOUT: return rp_encode(rp, [](BacnetWriter& w) { encode_application_unsigned(w, apdu_timeout()); });
    case PROP_APPLICATION_SOFTWARE_VERSION: return AnswerText(rp, g_device.software_version);
    case PROP_DAYLIGHT_SAVINGS_STATUS:
      // The date, time, daylight and offset cases each read the clock anew, so a client that reads
      // them one by one gets values from different moments.
      return rp_encode(rp, [](BacnetWriter& w) { encode_application_boolean(w, ReadClock().daylight_saving); });
    case PROP_DESCRIPTION: return AnswerPropertyText(rp, g_device.description);
    case PROP_DEVICE_ADDRESS_BINDING:
      // The list may fill at most one APDU, even when the reply buffer is larger.
      return static_cast<int>(
          address_list_encode(rp->application_data, std::min<size_t>(rp->application_data_len, MAX_APDU)));
    case PROP_FIRMWARE_REVISION: return AnswerPropertyText(rp, "0.8.6");
    case PROP_LOCAL_DATE: return rp_encode(rp, [](BacnetWriter& w) { encode_application_date(w, ReadClock().date); });
    case PROP_LOCAL_TIME: return rp_encode(rp, [](BacnetWriter& w) { encode_application_time(w, ReadClock().time); });
    case PROP_LOCATION: return AnswerPropertyText(rp, g_device.location);
    case PROP_MAX_APDU_LENGTH_ACCEPTED:
      return rp_encode(rp, [](BacnetWriter& w) { encode_application_unsigned(w, MAX_APDU); });
    case PROP_MODEL_NAME: return AnswerPropertyText(rp, g_device.model_name);
    case PROP_NUMBER_OF_APDU_RETRIES:
      return rp_encode(rp, [](BacnetWriter& w) { encode_application_unsigned(w, apdu_retries()); });
    case PROP_OBJECT_IDENTIFIER:
      return rp_encode(rp, [](BacnetWriter& w) { encode_application_object_id(w, OBJECT_DEVICE, g_device.instance); });
    case PROP_OBJECT_LIST:
      return AnswerArray(rp, Device_Object_List_Count, Device_Object_List_Identifier, nullptr, kObjectListFit);
    case PROP_OBJECT_NAME: return AnswerPropertyText(rp, characterstring_view(g_device.name));
    case PROP_OBJECT_TYPE: return rp_encode(rp, [](BacnetWriter& w) { encode_application_enumerated(w, OBJECT_DEVICE); });
    case PROP_PROTOCOL_OBJECT_TYPES_SUPPORTED:
      return rp_encode(rp, [](BacnetWriter& w) {
        BACNET_BIT_STRING types;
        bitstring_init(&types);
        // Done before the loop, so that a row of type 59 can still turn its bit on.
        bitstring_set_bit(&types, 59, false);
        for (const BACNET_OBJECT_FUNCTIONS* row = g_device.table; row && row->type != OBJECT_NONE; ++row) {
          // A type counts as supported only while it has objects: a row whose count() is 0, or
          // which has no count slot, leaves its bit clear. The answer can therefore change as
          // objects come and go.
          if (row->count && row->count() > 0) bitstring_set_bit(&types, row->type, true);
        }
        encode_application_bitstring(w, types);
      });
    case PROP_PROTOCOL_SERVICES_SUPPORTED:
      return rp_encode(rp, [](BacnetWriter& w) {
        BACNET_BIT_STRING services;
        apdu_services_supported(&services);
        encode_application_bitstring(w, services);
      });
    case PROP_PROTOCOL_VERSION:
      return rp_encode(rp, [](BacnetWriter& w) { encode_application_unsigned(w, BACNET_PROTOCOL_VERSION); });
    case PROP_SEGMENTATION_SUPPORTED:
      return rp_encode(rp, [](BacnetWriter& w) { encode_application_enumerated(w, BACNET_SEGMENTATION_BUILT); });
    case PROP_SYSTEM_STATUS:
      return rp_encode(rp, [](BacnetWriter& w) { encode_application_enumerated(w, g_device.system_status); });
    case PROP_UTC_OFFSET:
      return rp_encode(rp, [](BacnetWriter& w) { encode_application_signed(w, ReadClock().utc_offset_minutes); });
    case PROP_VENDOR_IDENTIFIER:
      return rp_encode(rp, [](BacnetWriter& w) { encode_application_unsigned(w, g_device.vendor); });
    case PROP_VENDOR_NAME: return AnswerPropertyText(rp, kDeviceVendorNameDefault);
    case PROP_PROTOCOL_REVISION:
      return rp_encode(rp, [](BacnetWriter& w) { encode_application_unsigned(w, BACNET_PROTOCOL_REVISION); });
    case PROP_ACTIVE_COV_SUBSCRIPTIONS: {
      const int length = handler_cov_encode_subscriptions(rp->application_data, rp->application_data_len);
      // Only the abort needs its reason filled in here; any other result is passed on as it came.
      if (length == BACNET_STATUS_ABORT) rp->error_code = ERROR_CODE_ABORT_SEGMENTATION_NOT_SUPPORTED;
      return length;
    }
    case PROP_DATABASE_REVISION:
      return rp_encode(rp, [](BacnetWriter& w) { encode_application_unsigned(w, g_device.database_revision); });
    case PROP_MAX_SEGMENTS_ACCEPTED:
      return rp_encode(rp, [](BacnetWriter& w) { encode_application_unsigned(w, kMaxSegmentsAccepted); });
    case PROP_STRUCTURED_OBJECT_LIST:
      return AnswerArray(rp, Device_Structured_Object_List_Count, Device_Structured_Object_List_Identifier, Structured,
                         kStructuredListFit);
    case PROP_SERIAL_NUMBER: return AnswerPropertyText(rp, "Serial");
    default: return rp_error(rp, ERROR_CLASS_PROPERTY, ERROR_CODE_UNKNOWN_PROPERTY);
  }
}

// The write of a text property through the program's callback.
bool WriteText(BACNET_WRITE_PROPERTY_DATA* wp, const BACNET_CHARACTER_STRING& text) {
  // The string supplies the terminating zero that the callback expects. It lives only until this
  // function returns, so a program that defers the write must copy the text.
  const std::string value(characterstring_view(text));
  // Nothing is stored in g_device on success. A later read shows the new text only if the text
  // callback returns it.
  if (g_device.write && g_device.write(wp, wp->object_property, g_device.text_context, value.c_str())) return true;
  // A deferred write already carries the error for its failure, so it returns false without
  // wp_error, which would put another error in its place.
  return wp->deferred ? false : wp_error(wp, ERROR_CLASS_PROPERTY, ERROR_CODE_OTHER);
}

bool WriteObjectName(BACNET_WRITE_PROPERTY_DATA* wp, const BACNET_APPLICATION_DATA_VALUE& value) {
  if (!write_property_string_valid(wp, value, 0, false)) return false;
  uint16_t type;
  uint32_t instance;
  // A name already in use is acceptable only when it is the Device's own; that write succeeds
  // without calling the program, as nothing changes. If another object holds the name, the client
  // gets a duplicate-name error.
  if (Device_Valid_Object_Name(value.type.Character_String, &type, &instance)) {
    if (type == OBJECT_DEVICE && instance == g_device.instance) return true;
    return wp_error(wp, ERROR_CLASS_PROPERTY, ERROR_CODE_DUPLICATE_NAME);
  }
  return WriteText(wp, value.type.Character_String);
}

// The instance is checked before the program hears of it: a refused
// identifier must not reach the controller.
bool WriteObjectIdentifier(BACNET_WRITE_PROPERTY_DATA* wp, const BACNET_APPLICATION_DATA_VALUE& value) {
  if (!write_property_type_valid(wp, value, BACNET_APPLICATION_TAG_OBJECT_ID)) return false;
  const BACNET_OBJECT_ID& id = value.type.Object_Id;
  // Stricter than Device_Set_Object_Instance_Number, which accepts BACNET_MAX_INSTANCE itself. A
  // client can write 4194302 at most, since 4194303 is BACnet's wildcard instance.
  if (id.type != OBJECT_DEVICE || id.instance >= BACNET_MAX_INSTANCE) {
    return wp_error(wp, ERROR_CLASS_PROPERTY, ERROR_CODE_VALUE_OUT_OF_RANGE);
  }
  // A local copy whose address goes to the callback; the pointer is valid only during that call.
  const uint32_t instance = id.instance;
  if (g_device.write == nullptr || !g_device.write(wp, PROP_OBJECT_IDENTIFIER, g_device.text_context, &instance)) {
    // On refusal or deferral the old instance and the database revision stay as they are.
    return wp->deferred ? false : wp_error(wp, ERROR_CLASS_PROPERTY, ERROR_CODE_VALUE_OUT_OF_RANGE);
  }
  // Runs only after the program has taken the write. The result can be ignored because the range
  // was checked above.
  Device_Set_Object_Instance_Number(instance);
  return true;
}

// The limit is inclusive: with a max of 32, a text of 32 characters is stored and one of 33 leaves
// the old text in place. Taking the length separately means `text` needs no terminating zero.
bool SetTextMax(std::string* stored, const char* text, size_t length, size_t max) {
  if (length > max) return false;
  stored->assign(text, length);
  return true;
}

}  // namespace

// The name and table are in place before object_table_init runs the rows' init functions, so an
// init that asks the Device for either finds it. Instance, vendor, texts and callbacks are not
// reset.
void Device_Init(const BACNET_OBJECT_FUNCTIONS* table) {
  characterstring_init_ansi(&g_device.name, "SimpleServer");
  g_device.table = table;
  object_table_init(table);
}

// Replaces both callbacks and their shared context together. Without `text` the Device reports its
// defaults; without `write` a client's new name, description, location or identifier is refused
// with an error.
void Device_Set_Property_Text_Callbacks(device_property_text_function text, device_property_write_function write,
                                        void* context) {
  g_device.text = text;
  g_device.write = write;
  g_device.text_context = context;
}

// Until a callback is set, Device_Reinitialize refuses each request as a password failure.
void Device_Set_Reinitialize_Callback(device_reinitialize_function callback, void* context) {
  g_device.reinitialize = callback;
  g_device.reinitialize_context = context;
}

// A new instance takes effect at once: the identifier, the device row's lookups and the validity
// check all read this field.
bool Device_Set_Object_Instance_Number(uint32_t instance) {
  if (instance > BACNET_MAX_INSTANCE) return false;
  g_device.instance = instance;
  ++g_device.database_revision;
  return true;
}

uint32_t Device_Object_Instance_Number() { return g_device.instance; }

void Device_getCurrentDateTime(BACNET_DATE_TIME* date_time) {
  // Date and time come from one reading, so they belong together even at midnight; two separate
  // readings could pair the old date with the new time.
  const LocalClock clock = ReadClock();
  date_time->date = clock.date;
  date_time->time = clock.time;
}
void Device_Set_Vendor_Identifier(uint16_t vendor) { g_device.vendor = vendor; }
uint16_t Device_Vendor_Identifier() { return g_device.vendor; }
uint32_t Device_Database_Revision() { return g_device.database_revision; }
BACNET_REINITIALIZED_STATE Device_Reinitialized_State() { return g_device.reinitialized; }
uint32_t Device_System_Status() { return g_device.system_status; }

int Device_Set_System_Status(uint32_t status, bool local) {
  constexpr uint32_t kBackupInProgress = 5;
  // The range is tested before permission, so 6 gives -1 for local and remote callers alike.
  if (status > kBackupInProgress) return -1;
  // Locally 0 to 4 may be set, remotely only 0, 1 and 4. A remote 3 gives -2 and changes nothing,
  // while the same value set locally is stored.
  const bool allowed = local ? status != kBackupInProgress : status == 0 || status == 1 || status == 4;
  if (!allowed) return -2;
  g_device.system_status = status;
  return 0;
}

bool Device_Set_Model_Name(const char* text, size_t length) {
  return SetTextMax(&g_device.model_name, text, length, kModelNameMax);
}
bool Device_Set_Application_Software_Version(const char* text, size_t length) {
  return SetTextMax(&g_device.software_version, text, length, kSoftwareVersionMax);
}
bool Device_Set_Description(const char* text, size_t length) {
  return SetTextMax(&g_device.description, text, length, kTextMax);
}
bool Device_Set_Location(const char* text, size_t length) {
  return SetTextMax(&g_device.location, text, length, kTextMax);
}

unsigned Device_Count() { return 1; }
// The index is ignored, as the row holds a single object.
uint32_t Device_Index_To_Instance(unsigned) { return g_device.instance; }
bool Device_Valid_Object_Instance_Number(uint32_t instance) { return instance == g_device.instance; }

bool Device_Object_Name(uint32_t instance, BACNET_CHARACTER_STRING* name) {
  if (!Device_Valid_Object_Instance_Number(instance)) return false;
  *name = g_device.name;
  return true;
}

int Device_Read_Property_Local(BACNET_READ_PROPERTY_DATA* rp) {
  // Without a buffer there is nowhere to encode, so the answer is an empty one and no error is
  // set.
  if (rp == nullptr || rp->application_data == nullptr || rp->application_data_len == 0) return 0;
  // Per-request lines: debug level, like the other per-request lines.
  eal_log(EAL_ZONE_VERBOSE, "Device object, read property %d\n", static_cast<int>(rp->object_property));
  int result = ReadProperty(rp);
  const bool array = rp->object_property == PROP_OBJECT_LIST || rp->object_property == PROP_STRUCTURED_OBJECT_LIST;
  // Checked after the read so that earlier failures win: an unknown property with index 2 stays
  // "unknown property", while Object_Name with index 2 is encoded first and then turned into "not
  // an array".
  if (result >= 0 && !array && rp->array_index != BACNET_ARRAY_ALL) {
    result = rp_error(rp, ERROR_CLASS_PROPERTY, ERROR_CODE_PROPERTY_IS_NOT_AN_ARRAY);
  }
  eal_log(EAL_ZONE_VERBOSE, "Device object, read property %d, return %d\n", static_cast<int>(rp->object_property),
          result);
  return result;
}

bool Device_Write_Property_Local(BACNET_WRITE_PROPERTY_DATA* wp) {
  BACNET_APPLICATION_DATA_VALUE value;
  // Decoding comes first, so an unreadable value is reported as out of range even for a property
  // that could not be written anyway.
  if (bacapp_decode_application_data(wp->application_data, wp->application_data_len, &value) <= 0) {
    return wp_error(wp, ERROR_CLASS_PROPERTY, ERROR_CODE_VALUE_OUT_OF_RANGE);
  }
  // Has to precede the index test: Object_List is an array, and an indexed write to it should be
  // answered with access denied, not with "not an array".
  if (wp->object_property == PROP_OBJECT_LIST) return wp_error(wp, ERROR_CLASS_PROPERTY, ERROR_CODE_WRITE_ACCESS_DENIED);
  if (wp->array_index != BACNET_ARRAY_ALL) return wp_error(wp, ERROR_CLASS_PROPERTY, ERROR_CODE_PROPERTY_IS_NOT_AN_ARRAY);
  switch (wp->object_property) {
    case PROP_APDU_TIMEOUT:
      if (!write_property_type_valid(wp, value, BACNET_APPLICATION_TAG_UNSIGNED_INT)) return false;
      apdu_timeout_set(static_cast<uint16_t>(value.type.Unsigned_Int));
      return true;
    case PROP_NUMBER_OF_APDU_RETRIES:
      if (!write_property_type_valid(wp, value, BACNET_APPLICATION_TAG_UNSIGNED_INT)) return false;
      apdu_retries_set(static_cast<uint8_t>(value.type.Unsigned_Int));
      return true;
    case PROP_VENDOR_IDENTIFIER:
      if (!write_property_type_valid(wp, value, BACNET_APPLICATION_TAG_UNSIGNED_INT)) return false;
      g_device.vendor = static_cast<uint16_t>(value.type.Unsigned_Int);
      return true;
    case PROP_SYSTEM_STATUS:
      if (!write_property_type_valid(wp, value, BACNET_APPLICATION_TAG_ENUMERATED)) return false;
      // The `false` marks the request as remote, which narrows the accepted values. -2 becomes
      // "not supported" and -1 "out of range".
      switch (Device_Set_System_Status(value.type.Enumerated, false)) {
        case 0: return true;
        case -2: return wp_error(wp, ERROR_CLASS_PROPERTY, ERROR_CODE_OPTIONAL_FUNCTIONALITY_NOT_SUPPORTED);
        default: return wp_error(wp, ERROR_CLASS_PROPERTY, ERROR_CODE_VALUE_OUT_OF_RANGE);
      }
    case PROP_OBJECT_IDENTIFIER: return WriteObjectIdentifier(wp, value);
    case PROP_DESCRIPTION:
    case PROP_LOCATION:
      if (!write_property_string_valid(wp, value, kTextMax, true)) return false;
      // One path serves both texts, because WriteText passes the property number on to the
      // program.
      return WriteText(wp, value.type.Character_String);
    case PROP_OBJECT_NAME: return WriteObjectName(wp, value);
    default:
      // Separates properties that exist but are read-only from those the Device does not know, so
      // the client gets the fitting error.
      if (std::find(std::begin(kWriteDenied), std::end(kWriteDenied), wp->object_property) != std::end(kWriteDenied)) {
        return wp_error(wp, ERROR_CLASS_PROPERTY, ERROR_CODE_WRITE_ACCESS_DENIED);
      }
      return wp_error(wp, ERROR_CLASS_PROPERTY, ERROR_CODE_UNKNOWN_PROPERTY);
  }
}

// Each out pointer may be null when the caller does not want that list. The arrays are static and
// must not be freed.
void Device_Property_Lists(const int** required, const int** optional, const int** proprietary) {
  if (required) *required = kRequired;
  if (optional) *optional = kOptional;
  if (proprietary) *proprietary = kNone;
}

bool DeviceGetRRInfo(BACNET_READ_RANGE_DATA* request, RR_PROP_INFO* info) {
  static const uint32_t kUnknownLists[] = {PROP_VT_CLASSES_SUPPORTED,
                                           PROP_ACTIVE_VT_SESSIONS,
                                           PROP_LIST_OF_SESSION_KEYS,
                                           PROP_TIME_SYNCHRONIZATION_RECIPIENTS,
                                           PROP_MANUAL_SLAVE_ADDRESS_BINDING,
                                           PROP_SLAVE_ADDRESS_BINDING,
                                           PROP_RESTART_NOTIFICATION_RECIPIENTS,
                                           PROP_UTC_TIME_SYNCHRONIZATION_RECIPIENTS,
                                           PROP_ACTIVE_COV_SUBSCRIPTIONS};
  // The one list served through ReadRange, and only by position. `info` is filled in this branch
  // alone; after a false result the error fields of the request tell why.
  if (request->object_property == PROP_DEVICE_ADDRESS_BINDING) {
    info->request_types = RR_BY_POSITION;
    info->handler = rr_address_list_encode;
    return true;
  }
  // Two kinds of refusal: the list properties named above are reported as unknown, anything else,
  // such as Object_Name, as not being a list.
  const bool unknown = std::find(std::begin(kUnknownLists), std::end(kUnknownLists), request->object_property) !=
                       std::end(kUnknownLists);
  request->error_class = unknown ? ERROR_CLASS_PROPERTY : ERROR_CLASS_SERVICES;
  request->error_code = unknown ? ERROR_CODE_UNKNOWN_PROPERTY : ERROR_CODE_PROPERTY_IS_NOT_A_LIST;
  return false;
}

bool Device_Reinitialize(BACNET_REINITIALIZE_DEVICE_DATA* data) {
  const std::string password(characterstring_view(data->password));
  // The callback judges the request before its state is looked at, so its true is not final: a
  // backup, restore or out-of-range state is still refused below.
  if (g_device.reinitialize == nullptr ||
      !g_device.reinitialize(data->state, password.c_str(), data->source, g_device.reinitialize_context)) {
    data->error_class = ERROR_CLASS_SECURITY;
    data->error_code = ERROR_CODE_PASSWORD_FAILURE;
    return false;
  }
  switch (data->state) {
    case BACNET_REINIT_COLDSTART:
    case BACNET_REINIT_WARMSTART:
      // Enables communication again with a duration of 0, undoing an earlier disable. The restart
      // itself is not done here; the accepted state is only recorded for
      // Device_Reinitialized_State.
      dcc_set_status_duration(COMMUNICATION_ENABLE, 0);
      g_device.reinitialized = static_cast<BACNET_REINITIALIZED_STATE>(data->state);
      return true;
    case BACNET_REINIT_STARTBACKUP:
    case BACNET_REINIT_ENDBACKUP:
    case BACNET_REINIT_STARTRESTORE:
    case BACNET_REINIT_ENDRESTORE:
    case BACNET_REINIT_ABORTRESTORE:
      // Backup and restore are not offered. While communication is disabled the error says so
      // instead.
      data->error_class = ERROR_CLASS_SERVICES;
      data->error_code = dcc_communication_disabled() ? ERROR_CODE_COMMUNICATION_DISABLED
                                                      : ERROR_CODE_OPTIONAL_FUNCTIONALITY_NOT_SUPPORTED;
      return false;
    default:
      data->error_class = ERROR_CLASS_SERVICES;
      data->error_code = ERROR_CODE_PARAMETER_OUT_OF_RANGE;
      return false;
  }
}

unsigned Device_Structured_Object_List_Count() {
  unsigned count = 0;
  // Sums the matching rows at each call, so the number follows objects as they are added or
  // removed. A row without a count slot adds nothing.
  for (const BACNET_OBJECT_FUNCTIONS* row = g_device.table; row && row->type != OBJECT_NONE; ++row) {
    if (Structured(row->type) && row->count) count += row->count();
  }
  return count;
}

bool Device_Structured_Object_List_Identifier(uint32_t position, uint16_t* type, uint32_t* instance) {
  if (position == 0) return false;
  // From here on k is the number of list entries still to skip. With a device row of 1 object and
  // a schedule row of 3, position 3 starts as k = 2, the device row lowers it to 1, and index 1
  // picks the second schedule.
  uint32_t k = position - 1;
  for (const BACNET_OBJECT_FUNCTIONS* row = g_device.table; row && row->type != OBJECT_NONE; ++row) {
    if (!Structured(row->type) || row->count == nullptr) continue;
    const unsigned count = row->count();
    if (k >= count || row->index_to_instance == nullptr) {
      // When k >= count this subtracts the whole row. The min matters for a row without
      // index_to_instance, where k may be smaller than count and the unsigned subtraction would
      // wrap.
      k -= std::min(k, count);
      continue;
    }
    unsigned index = k;
    // A row with an iterator may have gaps in its indexes, so k cannot be used as an index
    // directly.
    if (row->iterator) {
      // ~0u is both the start value that asks for the first index and the iterator's end mark.
      // Reaching entry k takes k + 1 calls: for k = 1 the first call gives the first object, the
      // second the wanted one.
      index = ~0u;
      for (uint32_t step = 0; step <= k; ++step) {
        index = row->iterator(index);
        // The iterator ended before entry k although count() promised it; the position is reported
        // as invalid.
        if (index == ~0u) return false;
      }
    }
    *type = row->type;
    *instance = row->index_to_instance(index);
    return true;
  }
  return false;
}

namespace {

// The row of an existing object, or nullptr.
const BACNET_OBJECT_FUNCTIONS* ObjectRow(uint16_t type, uint32_t instance) {
  // A row without a valid_instance slot counts as having no such object, so the callers below
  // never reach its other slots.
  const BACNET_OBJECT_FUNCTIONS* row = object_table_row(type);
  return row && row->valid_instance && row->valid_instance(instance) ? row : nullptr;
}

}  // namespace

// Asks about the type alone; no instance is checked, unlike in the three functions that follow.
bool Device_Value_List_Supported(uint16_t type) {
  const BACNET_OBJECT_FUNCTIONS* row = object_table_row(type);
  return row && row->value_list;
}

// False covers an unknown type, a missing object, a missing slot and the slot's own refusal alike;
// the caller cannot tell them apart.
bool Device_Encode_Value_List(uint16_t type, uint32_t instance, BACNET_PROPERTY_VALUE* list) {
  const BACNET_OBJECT_FUNCTIONS* row = ObjectRow(type, instance);
  return row && row->value_list && row->value_list(instance, list);
}

// Only reads the object's change flag; resetting it takes a separate Device_COV_Clear.
bool Device_COV(uint16_t type, uint32_t instance) {
  const BACNET_OBJECT_FUNCTIONS* row = ObjectRow(type, instance);
  return row && row->cov && row->cov(instance);
}

// Does nothing for an object that no longer exists, so it may be called after the object was
// removed.
void Device_COV_Clear(uint16_t type, uint32_t instance) {
  const BACNET_OBJECT_FUNCTIONS* row = ObjectRow(type, instance);
  if (row && row->cov_clear) row->cov_clear(instance);
}
