// The test device's objects and handlers.
#include "bacnet/tests/testdev/test_objects.h"

#include <algorithm>
#include <cstring>

#include "bacnet/stack/address_cache.h"
#include "bacnet/stack/communication_control.h"
#include "bacnet/stack/device_iface.h"
#include "bacnet/stack/read_property_multiple.h"
#include "bacnet/stack/who_has.h"
#include "bacnet/stack/who_is.h"
#include "bacnet/stack/write_property_multiple.h"

namespace testdev {
namespace {

// Serves a BACnet device whose whole state is one configuration record: a Device object, analog
// inputs and any rows the caller adds. Install copies the record and hands the stack a table of
// callbacks, and InstallHandlers ties service numbers to handlers. Read callbacks encode straight
// from the record and write callbacks change it in place, so a later read or State() shows the new
// value. The example builders fill notifications for sending, and the global functions at the end
// give the stack the device's identity and its answer to a reinitialize request. Install must run
// before the rest has any values to serve.
Config g_config;
// Lives at file scope because object_table_init is given a raw pointer to its rows. Only Install
// fills it.
std::vector<BACNET_OBJECT_FUNCTIONS> g_table;

// The one value of a decoded write, or the write's error.
bool DecodeValue(BACNET_WRITE_PROPERTY_DATA* wp, BACNET_APPLICATION_DATA_VALUE* value) {
  // A result of zero or less means no value was decoded, which covers an empty write as well as a
  // malformed one. Callers must not look at value after a false return.
  if (bacapp_decode_application_data(wp->application_data, wp->application_data_len, value) <= 0) {
    return wp_error(wp, ERROR_CLASS_PROPERTY, ERROR_CODE_VALUE_OUT_OF_RANGE);
  }
  return true;
}

// ---------------------------------------------------------------------------
// Device

const int kDeviceRequired[] = {PROP_OBJECT_IDENTIFIER,
                               PROP_OBJECT_NAME,
                               PROP_OBJECT_TYPE,
                               PROP_SYSTEM_STATUS,
                               PROP_VENDOR_IDENTIFIER,
                               PROP_PROTOCOL_VERSION,
                               PROP_PROTOCOL_REVISION,
                               PROP_PROTOCOL_SERVICES_SUPPORTED,
                               PROP_OBJECT_LIST,
                               PROP_MAX_APDU_LENGTH_ACCEPTED,
                               PROP_SEGMENTATION_SUPPORTED,
                               PROP_APDU_TIMEOUT,
                               PROP_NUMBER_OF_APDU_RETRIES,
                               PROP_DEVICE_ADDRESS_BINDING,
                               PROP_DATABASE_REVISION,
                               -1};
// The description is listed apart from the required properties, so code that asks whether a
// property is known has to test for it besides searching kDeviceRequired. As in the other lists,
// -1 ends it.
const int kDeviceOptional[] = {PROP_DESCRIPTION, -1};
const int kNone[] = {-1};

unsigned DeviceCount() { return 1; }
// The index is ignored because DeviceCount reports a single device.
uint32_t DeviceIndexToInstance(unsigned) { return g_config.instance; }
bool DeviceValid(uint32_t instance) { return instance == g_config.instance; }
bool DeviceName(uint32_t instance, BACNET_CHARACTER_STRING* name) {
  // The instance is compared first, so name is left untouched when the request is for another
  // device.
  return DeviceValid(instance) && characterstring_init_ansi(name, g_config.name);
}

// The array index picks one of three answers: 0 gives the number of objects, 1 up to the count
// gives one identifier, and BACNET_ARRAY_ALL gives every identifier in turn. With three objects,
// index 0 encodes the number 3 and index 2 encodes the second identifier alone.
int ObjectList(BACNET_READ_PROPERTY_DATA* rp) {
  const unsigned count = Device_Object_List_Count();
  uint16_t type;
  uint32_t instance;
  if (rp->array_index == 0) return rp_encode(rp, [&](BacnetWriter& w) { encode_application_unsigned(w, count); });
  if (rp->array_index != BACNET_ARRAY_ALL) {
    // The lookup fills type and instance only for a position it knows, so its result must be
    // tested before they are encoded. A failed lookup becomes an invalid array index error.
    if (!Device_Object_List_Identifier(rp->array_index, &type, &instance)) {
      return rp_error(rp, ERROR_CLASS_PROPERTY, ERROR_CODE_INVALID_ARRAY_INDEX);
    }
    return rp_encode(rp, [&](BacnetWriter& w) { encode_application_object_id(w, type, instance); });
  }
  return rp_encode(rp, [&](BacnetWriter& w) {
    // Positions start at 1, since index 0 stands for the count. Starting at 0 would ask for an
    // object that has no place in the list.
    for (uint32_t position = 1; position <= count; ++position) {
      if (Device_Object_List_Identifier(position, &type, &instance)) encode_application_object_id(w, type, instance);
    }
  });
}

// Dispatches a read in a fixed order. The object list goes first because it alone accepts an array
// index; any index on another property is then an error, and the switch can encode whole values
// without looking at the index again. Each simple case passes rp_encode a lambda that writes the
// value and returns rp_encode's result unchanged.
int DeviceRead(BACNET_READ_PROPERTY_DATA* rp) {
  if (rp->object_property == PROP_OBJECT_LIST) return ObjectList(rp);
  if (rp->array_index != BACNET_ARRAY_ALL) {
    // Known or not, no other property of the device is an array.
    const bool known = std::find(std::begin(kDeviceRequired), std::end(kDeviceRequired),
                                 static_cast<int>(rp->object_property)) != std::end(kDeviceRequired) ||
                       rp->object_property == PROP_DESCRIPTION;
    // An index on the vendor identifier gives "not an array", while an index on a present value,
    // which a device does not have, gives "unknown property".
    return rp_error(rp, ERROR_CLASS_PROPERTY, known ? ERROR_CODE_PROPERTY_IS_NOT_AN_ARRAY : ERROR_CODE_UNKNOWN_PROPERTY);
  }
  switch (rp->object_property) {
    case PROP_OBJECT_IDENTIFIER:
      return rp_encode(rp, [](BacnetWriter& w) { encode_application_object_id(w, OBJECT_DEVICE, g_config.instance); });
    case PROP_OBJECT_NAME: return rp_encode(rp, [](BacnetWriter& w) { rp_encode_text(w, g_config.name); });
    case PROP_OBJECT_TYPE: return rp_encode(rp, [](BacnetWriter& w) { encode_application_enumerated(w, OBJECT_DEVICE); });
    case PROP_SYSTEM_STATUS: return rp_encode(rp, [](BacnetWriter& w) { encode_application_enumerated(w, 0); });
    case PROP_VENDOR_IDENTIFIER:
      return rp_encode(rp, [](BacnetWriter& w) { encode_application_unsigned(w, g_config.vendor); });
    case PROP_PROTOCOL_VERSION:
      return rp_encode(rp, [](BacnetWriter& w) { encode_application_unsigned(w, BACNET_PROTOCOL_VERSION); });
    case PROP_PROTOCOL_REVISION:
      return rp_encode(rp, [](BacnetWriter& w) { encode_application_unsigned(w, BACNET_PROTOCOL_REVISION); });
    case PROP_PROTOCOL_SERVICES_SUPPORTED:
      return rp_encode(rp, [](BacnetWriter& w) {
        BACNET_BIT_STRING services;
        apdu_services_supported(&services);
        encode_application_bitstring(w, services);
      });
    case PROP_MAX_APDU_LENGTH_ACCEPTED:
      return rp_encode(rp, [](BacnetWriter& w) { encode_application_unsigned(w, MAX_APDU); });
    case PROP_SEGMENTATION_SUPPORTED:
      return rp_encode(rp, [](BacnetWriter& w) { encode_application_enumerated(w, BACNET_SEGMENTATION_BUILT); });
    case PROP_APDU_TIMEOUT: return rp_encode(rp, [](BacnetWriter& w) { encode_application_unsigned(w, apdu_timeout()); });
    case PROP_NUMBER_OF_APDU_RETRIES:
      return rp_encode(rp, [](BacnetWriter& w) { encode_application_unsigned(w, apdu_retries()); });
    // The bindings are written directly into the reply buffer instead of through rp_encode, so the
    // room has to be limited here: the smaller of the buffer's length and MAX_APDU.
    case PROP_DEVICE_ADDRESS_BINDING:
      // At most one APDU of bindings.
      return static_cast<int>(
          address_list_encode(rp->application_data, std::min<size_t>(rp->application_data_len, MAX_APDU)));
    case PROP_DATABASE_REVISION: return rp_encode(rp, [](BacnetWriter& w) { encode_application_unsigned(w, 0); });
    case PROP_DESCRIPTION: return rp_encode(rp, [](BacnetWriter& w) { rp_encode_text(w, g_config.description); });
    default: return rp_error(rp, ERROR_CLASS_PROPERTY, ERROR_CODE_UNKNOWN_PROPERTY);
  }
}

// The value is decoded before the property is examined, so an undecodable value is reported as out
// of range even when the property is unknown or read-only. Only the description and the name can
// be changed, and the change lives in memory: the next start takes the table's texts again.
bool DeviceWrite(BACNET_WRITE_PROPERTY_DATA* wp) {
  BACNET_APPLICATION_DATA_VALUE value;
  if (!DecodeValue(wp, &value)) return false;
  if (wp->array_index != BACNET_ARRAY_ALL) return wp_error(wp, ERROR_CLASS_PROPERTY, ERROR_CODE_PROPERTY_IS_NOT_AN_ARRAY);
  switch (wp->object_property) {
    case PROP_DESCRIPTION:
      if (!write_property_string_valid(wp, value, kTextLimit, true)) return false;
      // The assignment copies the characters into the configuration's own string. This is needed
      // because value is a local that ends with this call.
      g_config.description = characterstring_view(value.type.Character_String);
      return true;
    case PROP_OBJECT_NAME:
      if (!write_property_string_valid(wp, value, kTextLimit, false)) return false;
      g_config.name = characterstring_view(value.type.Character_String);
      return true;
    default:
      // Separates a property that exists but is read-only from one the device does not have. A
      // write to the vendor identifier is found here and denied; a write to a present value falls
      // through to the unknown property error.
      for (const int property : kDeviceRequired) {
        if (static_cast<uint32_t>(property) == wp->object_property) {
          return wp_error(wp, ERROR_CLASS_PROPERTY, ERROR_CODE_WRITE_ACCESS_DENIED);
        }
      }
      return wp_error(wp, ERROR_CLASS_PROPERTY, ERROR_CODE_UNKNOWN_PROPERTY);
  }
}

// Each output pointer may be null when the caller does not want that list. The arrays are static,
// so the pointers handed out stay valid for the life of the program.
void DeviceLists(const int** required, const int** optional, const int** proprietary) {
  if (required) *required = kDeviceRequired;
  if (optional) *optional = kDeviceOptional;
  if (proprietary) *proprietary = kNone;
}

// The address bindings are the only property that can be read by range. For them the function only
// names the encoder and the allowed kind of request; for others it leaves info alone and puts the
// error in the request.
bool DeviceRangeInfo(BACNET_READ_RANGE_DATA* request, RR_PROP_INFO* info) {
  if (request->object_property != PROP_DEVICE_ADDRESS_BINDING) {
    request->error_class = ERROR_CLASS_SERVICES;
    request->error_code = ERROR_CODE_PROPERTY_IS_NOT_A_LIST;
    return false;
  }
  info->request_types = RR_BY_POSITION;
  info->handler = rr_address_list_encode;
  return true;
}

// ---------------------------------------------------------------------------
// Analog inputs

const int kInputRequired[] = {PROP_OBJECT_IDENTIFIER, PROP_OBJECT_NAME,    PROP_OBJECT_TYPE,    PROP_PRESENT_VALUE,
                              PROP_STATUS_FLAGS,      PROP_EVENT_STATE,    PROP_OUT_OF_SERVICE, PROP_UNITS,
                              -1};
const int kInputProprietary[] = {static_cast<int>(PROP_LAST_WRITE_PRIORITY), -1};
constexpr uint32_t kNoUnits = 95;

// Returns the first input with this instance, so if the table repeats an instance the later entry
// is never reached by number. The pointer leads into g_config's vector: writes through it change
// the served state, and it must not be kept across a call of Install, which replaces the vector.
AnalogInput* Input(uint32_t instance) {
  for (AnalogInput& input : g_config.analog_inputs) {
    if (input.instance == instance) return &input;
  }
  return nullptr;
}

unsigned InputCount() { return static_cast<unsigned>(g_config.analog_inputs.size()); }
uint32_t InputIndexToInstance(unsigned index) {
  // An index past the end gives 4194304, one more than the largest instance. LoadTable refuses
  // such a number, so it cannot be mistaken for an input from the table.
  return index < g_config.analog_inputs.size() ? g_config.analog_inputs[index].instance : BACNET_MAX_INSTANCE + 1;
}
bool InputValid(uint32_t instance) { return Input(instance) != nullptr; }
bool InputName(uint32_t instance, BACNET_CHARACTER_STRING* name) {
  const AnalogInput* input = Input(instance);
  return input && characterstring_init_ansi(name, input->name);
}

// Checks go from the object to the array index to the property, so a request wrong in several ways
// reports the first of these. No input property is an array, hence the single test before the
// switch.
int InputRead(BACNET_READ_PROPERTY_DATA* rp) {
  const AnalogInput* input = Input(rp->object_instance);
  if (input == nullptr) return rp_error(rp, ERROR_CLASS_OBJECT, ERROR_CODE_UNKNOWN_OBJECT);
  if (rp->array_index != BACNET_ARRAY_ALL) return rp_error(rp, ERROR_CLASS_PROPERTY, ERROR_CODE_PROPERTY_IS_NOT_AN_ARRAY);
  switch (rp->object_property) {
    case PROP_OBJECT_IDENTIFIER:
      return rp_encode(rp,
                    [&](BacnetWriter& w) { encode_application_object_id(w, OBJECT_ANALOG_INPUT, input->instance); });
    case PROP_OBJECT_NAME: return rp_encode(rp, [&](BacnetWriter& w) { rp_encode_text(w, input->name); });
    case PROP_OBJECT_TYPE:
      return rp_encode(rp, [](BacnetWriter& w) { encode_application_enumerated(w, OBJECT_ANALOG_INPUT); });
    case PROP_PRESENT_VALUE:
      return rp_encode(rp, [&](BacnetWriter& w) { encode_application_real(w, input->present_value); });
    case PROP_STATUS_FLAGS:
      return rp_encode(rp, [](BacnetWriter& w) {
        BACNET_BIT_STRING flags;
        bitstring_init(&flags);
        // Setting the highest flag, even to false, gives the string its length of four bits, 0 to
        // 3. Without it an empty bit string would be encoded.
        bitstring_set_bit(&flags, 3, false);
        encode_application_bitstring(w, flags);
      });
    case PROP_EVENT_STATE: return rp_encode(rp, [](BacnetWriter& w) { encode_application_enumerated(w, 0); });
    case PROP_OUT_OF_SERVICE: return rp_encode(rp, [](BacnetWriter& w) { encode_application_boolean(w, false); });
    case PROP_UNITS: return rp_encode(rp, [](BacnetWriter& w) { encode_application_enumerated(w, kNoUnits); });
    // Returns the priority that InputWrite stored, which lets a client check which priority
    // reached the device with its last successful write.
    case PROP_LAST_WRITE_PRIORITY:
      return rp_encode(rp, [&](BacnetWriter& w) { encode_application_unsigned(w, input->last_priority); });
    default: return rp_error(rp, ERROR_CLASS_PROPERTY, ERROR_CODE_UNKNOWN_PROPERTY);
  }
}

bool InputWrite(BACNET_WRITE_PROPERTY_DATA* wp) {
  AnalogInput* input = Input(wp->object_instance);
  if (input == nullptr) return wp_error(wp, ERROR_CLASS_OBJECT, ERROR_CODE_UNKNOWN_OBJECT);
  BACNET_APPLICATION_DATA_VALUE value;
  if (!DecodeValue(wp, &value)) return false;
  // Only the present value can be written. Units, for example, are in the required list and give
  // "access denied"; a description is not and gives "unknown property".
  if (wp->object_property != PROP_PRESENT_VALUE) {
    const bool known = std::find(std::begin(kInputRequired), std::end(kInputRequired),
                                 static_cast<int>(wp->object_property)) != std::end(kInputRequired);
    return wp_error(wp, ERROR_CLASS_PROPERTY, known ? ERROR_CODE_WRITE_ACCESS_DENIED : ERROR_CODE_UNKNOWN_PROPERTY);
  }
  // value.type.Real has a meaning only when the decoded tag is REAL, so this test must stay ahead
  // of the assignment.
  if (!write_property_type_valid(wp, value, BACNET_APPLICATION_TAG_REAL)) return false;
  input->present_value = value.type.Real;
  // Recorded only after every check has passed, so a refused write leaves both value and priority
  // as they were. The priority does not arbitrate: a write at 16 after one at 8 replaces the value
  // and leaves 16 here.
  input->last_priority = wp->priority;
  return true;
}

void InputLists(const int** required, const int** optional, const int** proprietary) {
  if (required) *required = kInputRequired;
  if (optional) *optional = kNone;
  if (proprietary) *proprietary = kInputProprietary;
}

}  // namespace

// Takes a copy of config, so later property writes do not reach the caller's object. The table is
// built as device, analog inputs, the caller's extra rows and an end row; without extra rows that
// makes three entries. Calling it again discards earlier writes and rebuilds the table.
void Install(const Config& config, const std::vector<BACNET_OBJECT_FUNCTIONS>& extra) {
  g_config = config;
  g_table = {
      {.type = OBJECT_DEVICE,
       .count = DeviceCount,
       .index_to_instance = DeviceIndexToInstance,
       .valid_instance = DeviceValid,
       .object_name = DeviceName,
       .read_property = DeviceRead,
       .write_property = DeviceWrite,
       .property_lists = DeviceLists,
       .rr_info = DeviceRangeInfo},
      {.type = OBJECT_ANALOG_INPUT,
       .count = InputCount,
       .index_to_instance = InputIndexToInstance,
       .valid_instance = InputValid,
       .object_name = InputName,
       .read_property = InputRead,
       .write_property = InputWrite,
       .property_lists = InputLists},
  };
  g_table.insert(g_table.end(), extra.begin(), extra.end());
  // The empty row marks the end, since object_table_init receives no length. It has to come after
  // the extra rows, or they would lie beyond the end.
  g_table.push_back(BACNET_OBJECT_FUNCTIONS{});
  // The pointer leads into the vector's storage, so all rows must be in place before this call.
  // Adding a row afterwards could move the storage.
  object_table_init(g_table.data());
}

// Gives a reference to the live record, not a snapshot: a caller that holds it sees values change
// as writes arrive.
const Config& State() { return g_config; }

// Connects each service to the function that handles it. The handlers answer from the object
// table, which is why main calls Install first and opens the data link only after both.
void InstallHandlers() {
  apdu_set_unconfirmed_handler(SERVICE_UNCONFIRMED_WHO_IS, handler_who_is);
  apdu_set_unconfirmed_handler(SERVICE_UNCONFIRMED_WHO_HAS, handler_who_has);
  apdu_set_unconfirmed_handler(SERVICE_UNCONFIRMED_I_AM, handler_i_am_bind);
  apdu_set_unrecognized_service_handler_handler(handler_unrecognized_service);
  apdu_set_confirmed_handler(SERVICE_CONFIRMED_READ_PROPERTY, handler_read_property);
  apdu_set_confirmed_handler(SERVICE_CONFIRMED_READ_PROP_MULTIPLE, handler_read_property_multiple);
  apdu_set_confirmed_handler(SERVICE_CONFIRMED_WRITE_PROPERTY, handler_write_property);
  apdu_set_confirmed_handler(SERVICE_CONFIRMED_WRITE_PROP_MULTIPLE, handler_write_property_multiple);
  apdu_set_confirmed_handler(SERVICE_CONFIRMED_READ_RANGE, handler_read_range);
  apdu_set_confirmed_handler(SERVICE_CONFIRMED_REINITIALIZE_DEVICE, handler_reinitialize_device);
  apdu_set_unconfirmed_handler(SERVICE_UNCONFIRMED_COV_NOTIFICATION, handler_ucov_notification);
  // This handler is defined below rather than taken from the stack, because it checks the request
  // against the password in g_config.
  apdu_set_confirmed_handler(SERVICE_CONFIRMED_DEVICE_COMMUNICATION_CONTROL, HandleDcc);
  apdu_set_unconfirmed_handler(SERVICE_UNCONFIRMED_PRIVATE_TRANSFER, handler_unconfirmed_private_transfer);
}

namespace {

// With no password configured, every request passes, whatever it carries. Otherwise the text must
// match exactly, including case. HandleDcc and Device_Reinitialize share this rule.
bool PasswordAccepted(const BACNET_CHARACTER_STRING& password) {
  return g_config.password.empty() || characterstring_view(password) == g_config.password;
}

}  // namespace

// Runs the checks from form to permission: decoding, range of the requested state, then password.
// Each path sends exactly one answer, and only the last one changes the communication state.
void HandleDcc(const uint8_t* service_request, uint16_t service_len, BACNET_ADDRESS* src,
               const BACNET_CONFIRMED_SERVICE_DATA* service_data) {
  RequestReader in(service_request, service_len);
  BACNET_DCC_DATA dcc;
  if (!dcc_decode_service_request(in, &dcc)) {
    apdu_send_reject(src, service_data, in.reject_reason());
  } else if (dcc.enable_disable >= MAX_BACNET_COMMUNICATION_ENABLE_DISABLE) {
    apdu_send_reject(src, service_data, REJECT_REASON_UNDEFINED_ENUMERATION);
  } else if (!PasswordAccepted(dcc.password)) {
    apdu_send_error(src, service_data, SERVICE_CONFIRMED_DEVICE_COMMUNICATION_CONTROL, ERROR_CLASS_SECURITY,
                    ERROR_CODE_PASSWORD_FAILURE);
  } else {
    // The acknowledgement goes out before the new state is set. In the other order, a request to
    // disable communication could silence its own answer.
    apdu_send_simple_ack(src, service_data, SERVICE_CONFIRMED_DEVICE_COMMUNICATION_CONTROL);
    dcc_set_status_duration(static_cast<BACNET_COMMUNICATION_ENABLE_DISABLE>(dcc.enable_disable), dcc.time_duration);
  }
}

// Builds the same out-of-range alarm on every call; only the initiating device's instance comes
// from the configuration. The numbers agree with each other: the reading 45.5 lies 0.5 above the
// limit 45 with a deadband of 0, and the message text repeats both. Analog input 0 is named
// without checking that the table has it.
void ExampleEvent(BACNET_EVENT_NOTIFICATION_DATA* data) {
  *data = BACNET_EVENT_NOTIFICATION_DATA{};
  data->processIdentifier = 7;
  data->initiatingObjectIdentifier = {OBJECT_DEVICE, g_config.instance};
  data->eventObjectIdentifier = {OBJECT_ANALOG_INPUT, 0};
  data->timeStamp.tag = TIME_STAMP_DATETIME;
  datetime_set_date(&data->timeStamp.value.dateTime.date, 2024, 5, 17);
  datetime_set_time(&data->timeStamp.value.dateTime.time, 10, 20, 30, 0);
  data->notificationClass = 0;
  data->priority = 255;
  data->eventType = EVENT_OUT_OF_RANGE;
  // The flag takes the result of storing the text, so a message is announced only when it was
  // really stored.
  data->hasMessageText = characterstring_init_ansi(&data->messageText,
                                                   "Upper Major Threshold:exceeded; reading=45.5; threshold=45");
  data->notifyType = NOTIFY_ALARM;
  data->ackRequired = false;
  data->fromState = EVENT_STATE_NORMAL;
  data->toState = EVENT_STATE_OFFNORMAL;
  data->outOfRange.exceedingValue = 45.5f;
  event_status_flags(&data->outOfRange.statusFlags, true, false, false, false);
  data->outOfRange.deadband = 0;
  data->outOfRange.exceededLimit = 45;
}

// Builds a notification with count values, which lets the caller choose how large the message
// becomes. A count of 3 gives array indexes 1, 2, 3 with the values 0.5, 1.5, 2.5, so a receiver
// can tell a lost or misplaced value by its number.
void ExampleCov(BACNET_COV_DATA* data, unsigned count) {
  *data = BACNET_COV_DATA{};
  data->subscriberProcessIdentifier = 7;
  data->initiatingDeviceIdentifier = g_config.instance;
  data->monitoredObjectIdentifier = {OBJECT_ANALOG_INPUT, 1};
  data->timeRemaining = 300;
  // Static because data->listOfValues points into it after the function returns. The next call
  // overwrites the list, so only the latest example may be in use.
  static std::vector<BACNET_PROPERTY_VALUE> values;
  // The vector gets its full size before any links are made. Growing it inside the loop could move
  // the elements and leave next pointers dangling.
  values.assign(count, BACNET_PROPERTY_VALUE{});
  for (unsigned i = 0; i < count; ++i) {
    BACNET_PROPERTY_VALUE& value = values[i];
    value.property_identifier = PROP_PRESENT_VALUE;
    value.property_array_index = i + 1;
    value.value.tag = BACNET_APPLICATION_TAG_REAL;
    value.value.type.Real = static_cast<float>(i) + 0.5f;
    // The last element must end the chain with null, and testing i + 1 first avoids forming a
    // reference past the end.
    value.next = i + 1 < count ? &values[i + 1] : nullptr;
  }
  data->listOfValues = count ? values.data() : nullptr;
}

}  // namespace testdev

// Defined outside the namespace, as the stack's interface expects global names. It can still reach
// g_config in the unnamed namespace because both are in the same source file.
uint32_t Device_Object_Instance_Number() { return testdev::g_config.instance; }
uint16_t Device_Vendor_Identifier() { return testdev::g_config.vendor; }

// The password is tested before the requested state, so a wrong password is reported even when the
// state is unsupported too. Errors travel back in data, and the return value says whether to
// accept.
bool Device_Reinitialize(BACNET_REINITIALIZE_DEVICE_DATA* data) {
  if (!testdev::PasswordAccepted(data->password)) {
    data->error_class = ERROR_CLASS_SECURITY;
    data->error_code = ERROR_CODE_PASSWORD_FAILURE;
    return false;
  }
  if (data->state != BACNET_REINIT_COLDSTART && data->state != BACNET_REINIT_WARMSTART) {
    data->error_class = ERROR_CLASS_SERVICES;
    data->error_code = ERROR_CODE_OPTIONAL_FUNCTIONALITY_NOT_SUPPORTED;
    return false;
  }
  // Accepting a restart does not end the process or reset the objects: names and values written
  // earlier remain. The only effect here is that communication is enabled again, with a duration
  // of 0.
  dcc_set_status_duration(COMMUNICATION_ENABLE, 0);
  return true;
}
