// The server's Notification Class objects.
#include "bacnet/notification_class.h"

#include <algorithm>
#include <cstdio>
#include <exception>
#include <fstream>
#include <iterator>
#include <new>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "bacnet/bn_json_values.h"
#include "bacnet/device.h"
#include "bacnet/server.h"
#include "bacnet/stack/address_cache.h"
#include "bacnet/stack/bacdcode.h"
#include "bacnet/stack/device_iface.h"
#include "common/amb_platform.h"
#include "common/eal_log.h"
#include "common/file_replace.h"

using nlohmann::json;

namespace {

// Passed through amb::SysPath before use, so another platform root gets its own copy of the file.
constexpr const char* kNotificationClassFile = "/var/nvdata/config/bacnet_notclass.cfg";
// Bits 0 to 2, one for each transition. It masks Ack_Required and the Transitions of written
// destinations.
constexpr uint8_t kTransitionBits = 0x07;
constexpr uint8_t kDefaultPriority = 255;

// Indexed by instance number and sized by Notification_Class_Init. A pointer into it is good only
// until the next Init, which releases the table.
std::vector<NOTIFICATION_CLASS_INFO> g_classes;
// A member left null means the real clock or send function is used in its place.
NotificationClassHooks g_hooks;

// The configured number, which can exceed g_classes.size() when the allocation in Init failed.
// Code that touches an entry therefore goes through Class().
unsigned ClassCount() { return ServerMaxObjectCounts().notification_classes; }

// The class of an instance; nullptr beyond the table Init allocated.
NOTIFICATION_CLASS_INFO* Class(uint32_t instance) {
  return instance < g_classes.size() ? &g_classes[instance] : nullptr;
}

// An empty entry also marks the end of a recipient list when it is saved or when an event is
// reported.
bool IsEmpty(const BACNET_DESTINATION& destination) {
  return destination.Recipient.RecipientType == RECIPIENT_TYPE_NOTINITIALIZED;
}

// Resets the whole record first, which drops recipients and acknowledgement bits, then names it by
// position: index 3 becomes "Notification_Class_3".
void SetDefaults(NOTIFICATION_CLASS_INFO* nc, unsigned index) {
  *nc = NOTIFICATION_CLASS_INFO{};
  for (uint8_t& priority : nc->Priority) priority = kDefaultPriority;
  characterstring_init_ansi(&nc->Object_Name, "Notification_Class_" + std::to_string(index));
  characterstring_init_ansi(&nc->Description, "");
}

// The low `count` bits of `bits` as a bit string.
BACNET_BIT_STRING BitsOf(uint8_t bits, unsigned count) {
  BACNET_BIT_STRING bs;
  bitstring_init(&bs);
  // Bit 0 of the byte becomes bit 0 of the string. For example 0x05 with a count of 3 sets bits 0
  // and 2 and clears bit 1.
  for (unsigned bit = 0; bit < count; ++bit) bitstring_set_bit(&bs, bit, (bits >> bit) & 1);
  return bs;
}

// The transition an event's to-state belongs to: its Ack_Required and
// Transitions bit and its priority's index; -1 for none.
int TransitionOf(uint8_t to_state) {
  switch (to_state) {
    case EVENT_STATE_NORMAL: return TRANSITION_TO_NORMAL;
    case EVENT_STATE_FAULT: return TRANSITION_TO_FAULT;
    // The two limit states count as to-offnormal, so they share its priority and its bits.
    case EVENT_STATE_OFFNORMAL:
    case EVENT_STATE_HIGH_LIMIT:
    case EVENT_STATE_LOW_LIMIT: return TRANSITION_TO_OFFNORMAL;
    // Callers must test for -1 before using the result as a shift or an index.
    default: return -1;
  }
}

// ---------------------------------------------------------------------------
// ReadProperty and WriteProperty.

const int kRequired[] = {PROP_OBJECT_IDENTIFIER, PROP_OBJECT_NAME,  PROP_OBJECT_TYPE,    PROP_NOTIFICATION_CLASS,
                         PROP_PRIORITY,          PROP_ACK_REQUIRED, PROP_RECIPIENT_LIST, -1};
// Like the required list, this one ends with -1, so a new property goes before that entry.
const int kOptional[] = {PROP_DESCRIPTION, -1};
const int kProprietary[] = {-1};

// The order of the fields is the one DecodeDestination reads, so a list that was read can be
// written back. The caller must skip empty entries, because any recipient that is not a device is
// encoded as an address here.
void EncodeDestination(BacnetWriter& w, const BACNET_DESTINATION& d) {
  encode_application_bitstring(w, BitsOf(d.ValidDays, 7));
  encode_application_time(w, d.FromTime);
  encode_application_time(w, d.ToTime);
  if (d.Recipient.RecipientType == RECIPIENT_TYPE_DEVICE) {
    encode_context_object_id(w, 0, OBJECT_DEVICE, d.Recipient.DeviceIdentifier);
  } else {
    const BACNET_ADDRESS& address = d.Recipient.Address;
    BACNET_OCTET_STRING octets;
    // A non-zero network number means a remote station whose address is in adr and len. With
    // network 0 the address is in mac and mac_len. The length is capped so that a larger stored
    // value cannot read past the array.
    if (address.net != 0) {
      octetstring_init(&octets, address.adr, std::min<size_t>(address.len, MAX_MAC_LEN));
    } else {
      octetstring_init(&octets, address.mac, std::min<size_t>(address.mac_len, MAX_MAC_LEN));
    }
    encode_opening_tag(w, 1);
    encode_application_unsigned(w, address.net);
    encode_application_octet_string(w, octets);
    encode_closing_tag(w, 1);
  }
  encode_application_unsigned(w, d.ProcessIdentifier);
  encode_application_boolean(w, d.ConfirmedNotify);
  encode_application_bitstring(w, BitsOf(d.Transitions, 3));
}

// Index 0 answers the array's size, 3. BACNET_ARRAY_ALL answers the three values in a row, and 1
// to 3 answer one value, so index 2 reads Priority[1].
int ReadPriority(BACNET_READ_PROPERTY_DATA* rp, const NOTIFICATION_CLASS_INFO& nc) {
  if (rp->array_index == 0) return rp_encode(rp, [](BacnetWriter& w) { encode_application_unsigned(w, 3); });
  if (rp->array_index == BACNET_ARRAY_ALL) {
    return rp_encode(rp, [&](BacnetWriter& w) {
      for (uint8_t priority : nc.Priority) encode_application_unsigned(w, priority);
    });
  }
  if (rp->array_index > 3) return rp_error(rp, ERROR_CLASS_PROPERTY, ERROR_CODE_INVALID_ARRAY_INDEX);
  return rp_encode(rp, [&](BacnetWriter& w) { encode_application_unsigned(w, nc.Priority[rp->array_index - 1]); });
}

// The three priorities of a write without an array index: exactly three
// Unsigned values.
bool DecodeAllPriorities(const BACNET_WRITE_PROPERTY_DATA& wp, uint8_t (&priorities)[3]) {
  // Decodes the raw data again from its start, because the value decoded by the caller holds only
  // the first of the three.
  BacnetReader r(wp.application_data, wp.application_data_len);
  for (uint8_t& priority : priorities) {
    uint32_t value = 0;
    if (!decode_application_unsigned(r, &value)) return false;
    priority = static_cast<uint8_t>(value);
  }
  // Octets left over, such as a fourth value, make the write fail.
  return r.AtEnd();
}

// The type check covers the first value only. For a whole-array write DecodeAllPriorities checks
// the others.
bool WritePriority(BACNET_WRITE_PROPERTY_DATA* wp, const BACNET_APPLICATION_DATA_VALUE& value,
                   NOTIFICATION_CLASS_INFO* nc) {
  if (!write_property_type_valid(wp, value, BACNET_APPLICATION_TAG_UNSIGNED_INT)) return false;
  if (wp->array_index == BACNET_ARRAY_ALL) {
    // Decoded into a local array first, so a bad second or third value leaves the object's
    // priorities as they were.
    uint8_t priorities[3];
    if (!DecodeAllPriorities(*wp, priorities)) {
      return wp_error(wp, ERROR_CLASS_PROPERTY, ERROR_CODE_VALUE_OUT_OF_RANGE);
    }
    std::copy(std::begin(priorities), std::end(priorities), nc->Priority);
    return true;
  }
  // The size at index 0 cannot be written, and an index above 3 would fall outside the array.
  if (wp->array_index == 0 || wp->array_index > 3) {
    return wp_error(wp, ERROR_CLASS_PROPERTY, ERROR_CODE_INVALID_ARRAY_INDEX);
  }
  nc->Priority[wp->array_index - 1] = static_cast<uint8_t>(value.type.Unsigned_Int);
  return true;
}

// One BACnetDestination of a Recipient_List write; false with the write's
// error set.
bool DecodeDestination(BacnetReader& r, BACNET_WRITE_PROPERTY_DATA* wp, BACNET_DESTINATION* d) {
  // Sets the error and yields false, so a failed decoding step can return it directly.
  const auto wrong_type = [wp] { return wp_error(wp, ERROR_CLASS_PROPERTY, ERROR_CODE_INVALID_DATA_TYPE); };
  BACNET_BIT_STRING bits;
  if (!decode_application_bitstring(r, &bits)) return wrong_type();
  // Exactly seven day bits are taken. A shorter or longer string is refused, not padded or cut.
  if (bits.bits_used != 7) return wp_error(wp, ERROR_CLASS_PROPERTY, ERROR_CODE_OTHER);
  d->ValidDays = bits.value[0] & 0x7F;
  if (!decode_application_time(r, &d->FromTime) || !decode_application_time(r, &d->ToTime)) return wrong_type();
  // The recipient is a choice: context tag 0 holds a device identifier, and opening tag 1 encloses
  // a network number and an octet string. Any other tag is a wrong type.
  if (bacnet_is_context_tag_number(r, 0)) {
    uint16_t type = 0;
    if (!decode_context_object_id(r, 0, &type, &d->Recipient.DeviceIdentifier)) return wrong_type();
    d->Recipient.RecipientType = RECIPIENT_TYPE_DEVICE;
  } else if (bacnet_is_opening_tag_number(r, 1)) {
    uint32_t net = 0;
    BACNET_OCTET_STRING octets;
    if (!decode_opening_tag(r, 1) || !decode_application_unsigned(r, &net) ||
        !decode_application_octet_string(r, &octets)) {
      return wrong_type();
    }
    // The record holds seven octets of MAC or remote address.
    if (octets.length > MAX_MAC_LEN) return wp_error(wp, ERROR_CLASS_PROPERTY, ERROR_CODE_VALUE_OUT_OF_RANGE);
    if (!decode_closing_tag(r, 1)) return wrong_type();
    BACNET_ADDRESS& address = d->Recipient.Address;
    // Cleared before filling, so the address form not in use stays zero and no octets remain
    // behind a short address.
    address = BACNET_ADDRESS{};
    address.net = static_cast<uint16_t>(net);
    // The cast loses nothing, since lengths above MAX_MAC_LEN were refused above.
    const auto length = static_cast<uint8_t>(octets.length);
    // The same split by network number as in EncodeDestination. The two must agree for an address
    // to survive a write and a read.
    if (address.net != 0) {
      address.len = length;
      std::copy_n(octets.value, length, address.adr);
    } else {
      address.mac_len = length;
      std::copy_n(octets.value, length, address.mac);
    }
    d->Recipient.RecipientType = RECIPIENT_TYPE_ADDRESS;
  } else {
    return wrong_type();
  }
  if (!decode_application_unsigned(r, &d->ProcessIdentifier) || !decode_application_boolean(r, &d->ConfirmedNotify)) {
    return wrong_type();
  }
  if (!decode_application_bitstring(r, &bits)) return wrong_type();
  if (bits.bits_used != 3) return wp_error(wp, ERROR_CLASS_PROPERTY, ERROR_CODE_OTHER);
  d->Transitions = bits.value[0] & kTransitionBits;
  return true;
}

// Replaces the whole list or nothing: the entries are decoded into a local array, and an error in
// any of them returns before the object is touched. Empty data skips the loop and clears the list.
bool WriteRecipientList(BACNET_WRITE_PROPERTY_DATA* wp, NOTIFICATION_CLASS_INFO* nc) {
  BACNET_DESTINATION list[NC_MAX_RECIPIENTS];
  BacnetReader r(wp->application_data, wp->application_data_len);
  unsigned count = 0;
  while (r.remaining() > 0) {
    // Tested before decoding, so one recipient too many is refused and does not land past the end
    // of the array.
    if (count == NC_MAX_RECIPIENTS) {
      return wp_error(wp, ERROR_CLASS_RESOURCES, ERROR_CODE_NO_SPACE_TO_WRITE_PROPERTY);
    }
    if (!DecodeDestination(r, wp, &list[count])) return false;
    ++count;
  }
  // The full array is copied, not just count entries, so recipients of a longer old list do not
  // remain behind the new ones.
  std::copy(std::begin(list), std::end(list), nc->Recipient_List);
  // Device recipients are reached through the address cache: ask it now,
  // so the binding is there when an event comes.
  for (unsigned i = 0; i < count; ++i) {
    if (list[i].Recipient.RecipientType != RECIPIENT_TYPE_DEVICE) continue;
    uint16_t max_apdu = 0;
    BACNET_ADDRESS address;
    // The call is made for the lookup it starts. The returned size and address are not used here.
    address_bind_request(list[i].Recipient.DeviceIdentifier, &max_apdu, &address);
  }
  return true;
}

// ---------------------------------------------------------------------------
// The file.

json DestinationToJson(const BACNET_DESTINATION& d) {
  // ConfirmedNotify, PID and Transitions are left out when false or zero, and DestinationFromJson
  // treats their absence the same way. The two times and the recipient are written in any case,
  // because loading throws without them.
  json out = json::object();
  if (d.ConfirmedNotify) out["ConfirmedNotify"] = true;
  BnTimeToJson(out["FromTime"], d.FromTime);
  if (d.ProcessIdentifier != 0) out["PID"] = d.ProcessIdentifier;
  json& recipient = out["Recipient"];
  if (d.Recipient.RecipientType == RECIPIENT_TYPE_DEVICE) {
    recipient = {{"Device", d.Recipient.DeviceIdentifier}};
  } else if (d.Recipient.RecipientType == RECIPIENT_TYPE_ADDRESS) {
    recipient = json::object();
    BnAddressToJson(recipient["Address"], d.Recipient.Address);
  }
  BnTimeToJson(out["ToTime"], d.ToTime);
  if (d.Transitions != 0) out["Transitions"] = d.Transitions;
  out["ValidDays"] = d.ValidDays;
  return out;
}

json ClassToJson(const NOTIFICATION_CLASS_INFO& nc) {
  json out = json::object();
  // Ack_Required 5 is saved as AckRequired true with AckRequiredBits 5 and loads as 5. Were only
  // the flag present, it would load as 1.
  if (nc.Ack_Required != 0) {
    out["AckRequired"] = true;
    // "AckRequired" alone keeps only to-offnormal over a restart.
    out["AckRequiredBits"] = nc.Ack_Required;
  }
  out["Description"] = std::string(characterstring_view(nc.Description));
  out["Name"] = std::string(characterstring_view(nc.Object_Name));
  out["Priority"] = json::array({nc.Priority[0], nc.Priority[1], nc.Priority[2]});
  json list = json::array();
  for (const BACNET_DESTINATION& d : nc.Recipient_List) {
    // Saving stops at the first empty entry, so recipients must sit at the front of the array
    // without gaps.
    if (IsEmpty(d)) break;
    list.push_back(DestinationToJson(d));
  }
  // A class without recipients gets null here, not an empty array.
  out["RecipientList"] = list.empty() ? json() : list;
  return out;
}

// Only a missing key gives the fallback. A value that is present goes through BnJsonNumber.
template <typename T>
T OptionalNumber(const json& object, const char* key, T fallback) {
  const auto found = object.find(key);
  return found == object.end() ? fallback : BnJsonNumber<T>(*found);
}

// A text that does not fit is thrown as a JSON exception, so the loader's handler logs it and
// drops the class like any other malformed entry.
void SetText(BACNET_CHARACTER_STRING* cs, const std::string& text, const char* key) {
  if (!characterstring_init_ansi(cs, text)) {
    throw json::out_of_range::create(
        406, std::string(key) + " is longer than " + std::to_string(MAX_CHARACTER_STRING_BYTES) + " characters",
        nullptr);
  }
}

// FromTime, ToTime and Recipient are required: at() throws when one is missing, which rejects the
// whole class and not just this destination.
void DestinationFromJson(const json& in, BACNET_DESTINATION* d) {
  if (const auto found = in.find("ConfirmedNotify"); found != in.end()) d->ConfirmedNotify = BnJsonBoolean(*found);
  BnTimeFromJson(in.at("FromTime"), &d->FromTime);
  d->ProcessIdentifier = OptionalNumber<uint32_t>(in, "PID", 0);
  const json& recipient = in.at("Recipient");
  // Device wins when both keys are present. With neither, the recipient type is left alone, and in
  // a cleared record the entry then counts as empty.
  if (const auto device = recipient.find("Device"); device != recipient.end()) {
    d->Recipient.DeviceIdentifier = BnJsonNumber<uint32_t>(*device);
    d->Recipient.RecipientType = RECIPIENT_TYPE_DEVICE;
  } else if (const auto address = recipient.find("Address"); address != recipient.end()) {
    BnAddressFromJson(*address, &d->Recipient.Address);
    d->Recipient.RecipientType = RECIPIENT_TYPE_ADDRESS;
  }
  BnTimeFromJson(in.at("ToTime"), &d->ToTime);
  d->Transitions = OptionalNumber<uint8_t>(in, "Transitions", 0);
  d->ValidDays = OptionalNumber<uint8_t>(in, "ValidDays", 0);
}

// Priority, acknowledgement bits and recipients keep what the record came with when their keys are
// absent, so the caller passes a cleared record. Name and Description are set in any case. Errors
// leave by exception, possibly with the record half filled.
void ClassFromJson(const json& in, unsigned index, NOTIFICATION_CLASS_INFO* nc) {
  if (!in.is_object()) {
    throw json::type_error::create(302, std::string("type must be object, but is ") + in.type_name(), &in);
  }
  if (const auto found = in.find("Priority"); found != in.end()) {
    const BnJsonElements priorities(*found);
    // Elements after the third are ignored, and a shorter array leaves the remaining priorities
    // unchanged.
    for (size_t i = 0; i < priorities.size() && i < 3; ++i) nc->Priority[i] = BnJsonNumber<uint8_t>(priorities.at(i));
  }
  // The exact bits take precedence. The plain flag is consulted only without them and can express
  // no more than bit 0.
  if (const auto bits = in.find("AckRequiredBits"); bits != in.end()) {
    nc->Ack_Required = BnJsonNumber<uint8_t>(*bits) & kTransitionBits;
  } else if (const auto flag = in.find("AckRequired"); flag != in.end()) {
    nc->Ack_Required = BnJsonBoolean(*flag) ? 1 : 0;
  }
  if (const auto found = in.find("RecipientList"); found != in.end()) {
    const BnJsonElements list(*found);
    // Recipients beyond the table's size are ignored when loading, whereas a write over BACnet
    // with too many is refused.
    for (size_t i = 0; i < list.size() && i < NC_MAX_RECIPIENTS; ++i) {
      DestinationFromJson(list.at(i), &nc->Recipient_List[i]);
    }
  }
  const auto name = in.find("Name");
  SetText(&nc->Object_Name, name != in.end() ? name->get<std::string>() : "Notification_Class_" + std::to_string(index),
          "Name");
  const auto description = in.find("Description");
  SetText(&nc->Description, description != in.end() ? description->get<std::string>() : std::string(), "Description");
}

// ---------------------------------------------------------------------------
// Reporting.

void CurrentDateTime(BACNET_DATE_TIME* now) {
  if (g_hooks.current_date_time) {
    g_hooks.current_date_time(now, g_hooks.context);
  } else {
    Device_getCurrentDateTime(now);
  }
}

void SendConfirmed(uint32_t device_id, const BACNET_EVENT_NOTIFICATION_DATA& data) {
  if (g_hooks.send_confirmed) {
    g_hooks.send_confirmed(device_id, data, g_hooks.context);
  } else {
    Send_CEvent_Notify(device_id, data);
  }
}

void SendUnconfirmed(const BACNET_ADDRESS& dest, const BACNET_EVENT_NOTIFICATION_DATA& data) {
  if (g_hooks.send_unconfirmed) {
    g_hooks.send_unconfirmed(dest, data, g_hooks.context);
  } else {
    Send_UEvent_Notify(dest, data);
  }
}

// Whether a destination takes an event of that transition now: its
// Transitions, its days and its time window (both ends included; a window
// that ends before it starts takes nothing).
bool Receives(const BACNET_DESTINATION& d, int transition) {
  // A negative transition is refused first, because shifting by it would be undefined. With
  // Transitions 5, transition 1 gives 5 >> 1 = 2, whose low bit is 0, so the event is not taken.
  if (transition < 0 || !((d.Transitions >> transition) & 1)) return false;
  BACNET_DATE_TIME now;
  CurrentDateTime(&now);
  // Weekdays 1 to 7 map to bits 0 to 6, and the range check keeps the shift valid. ValidDays 0x1F
  // takes days 1 to 5: for day 6, 0x1F >> 5 is 0.
  if (now.date.wday < 1 || now.date.wday > 7 || !((d.ValidDays >> (now.date.wday - 1)) & 1)) return false;
  // A window from 08:00 to 17:00 still takes an event at 17:00:00. One from 22:00 to 06:00 fails
  // at 23:00, since 23:00 is after its end.
  return datetime_compare_time(d.FromTime, now.time) <= 0 && datetime_compare_time(now.time, d.ToTime) <= 0;
}

// Confirmed notifications go out by device number and unconfirmed ones by address. When the
// recipient is stored in the other form, the address cache translates it.
void Send(const BACNET_DESTINATION& d, const BACNET_EVENT_NOTIFICATION_DATA& data) {
  const BACNET_RECIPIENT& recipient = d.Recipient;
  if (recipient.RecipientType == RECIPIENT_TYPE_DEVICE) {
    if (d.ConfirmedNotify) {
      SendConfirmed(recipient.DeviceIdentifier, data);
      return;
    }
    uint16_t max_apdu = 0;
    BACNET_ADDRESS address;
    // A device without a known address gets nothing for this event, and the event is not queued
    // here.
    if (address_get_by_device(recipient.DeviceIdentifier, &max_apdu, &address)) SendUnconfirmed(address, data);
  } else if (recipient.RecipientType == RECIPIENT_TYPE_ADDRESS) {
    if (!d.ConfirmedNotify) {
      SendUnconfirmed(recipient.Address, data);
      return;
    }
    uint32_t device_id = 0;
    // Likewise, a confirmed notification is dropped when the cache knows no device at that
    // address.
    if (address_get_device_id(recipient.Address, &device_id)) SendConfirmed(device_id, data);
  }
}

}  // namespace

// ---------------------------------------------------------------------------
// The object-table row.

void Notification_Class_Init() {
  const unsigned count = ClassCount();
  printf("Notification_Class_Init, count=%d\n", static_cast<int>(count));
  fflush(stdout);
  // The old table is let go before the new one is requested, so the two need not fit in memory
  // together. It also means a failed allocation leaves an empty table.
  g_classes.clear();
  g_classes.shrink_to_fit();
  try {
    g_classes.resize(count);
  } catch (const std::bad_alloc&) {
    eal_log(EAL_ZONE_ERROR, "Notification_Class_Init: cannot allocate %u notification classes\n", count);
    // With the table empty, Class() finds nothing, so reads and writes answer unknown object and
    // events are not reported.
    return;
  }
  // Defaults are used only when the load yields no class at all. One usable class in the file is
  // enough to keep the loaded table.
  if (!NotificationsLoadFromJsonFile(g_classes.data(), count)) {
    for (unsigned i = 0; i < count; ++i) SetDefaults(&g_classes[i], i);
  }
}

unsigned Notification_Class_Count() { return ClassCount(); }

// Instances are numbered from 0 without gaps, so index and instance are the same number.
uint32_t Notification_Class_Index_To_Instance(unsigned index) { return index; }

bool Notification_Class_Valid_Instance(uint32_t instance) { return instance < ClassCount(); }

bool Notification_Class_Object_Name(uint32_t instance, BACNET_CHARACTER_STRING* name) {
  // Class() is still needed after the count check, since the table is empty when its allocation
  // failed.
  const NOTIFICATION_CLASS_INFO* nc = instance < ClassCount() ? Class(instance) : nullptr;
  if (nc == nullptr || name == nullptr) return false;
  *name = nc->Object_Name;
  return true;
}

int Notification_Class_Read_Property(BACNET_READ_PROPERTY_DATA* rp) {
  // Without a buffer there is nowhere to put a value, so the length is 0.
  if (rp == nullptr || rp->application_data == nullptr || rp->application_data_len == 0) return 0;
  const NOTIFICATION_CLASS_INFO* nc = Class(rp->object_instance);
  if (nc == nullptr) return rp_error(rp, ERROR_CLASS_OBJECT, ERROR_CODE_UNKNOWN_OBJECT);
  int length = BACNET_STATUS_ERROR;
  switch (rp->object_property) {
    case PROP_ACK_REQUIRED:
      length = rp_encode(rp, [&](BacnetWriter& w) { encode_application_bitstring(w, BitsOf(nc->Ack_Required, 3)); });
      break;
    case PROP_NOTIFICATION_CLASS:
      length = rp_encode(rp, [&](BacnetWriter& w) { encode_application_unsigned(w, rp->object_instance); });
      break;
    case PROP_DESCRIPTION:
      length = rp_encode(rp, [&](BacnetWriter& w) { encode_application_character_string(w, nc->Description); });
      break;
    case PROP_OBJECT_IDENTIFIER:
      length = rp_encode(rp, [&](BacnetWriter& w) {
        encode_application_object_id(w, OBJECT_NOTIFICATION_CLASS, rp->object_instance);
      });
      break;
    case PROP_OBJECT_NAME:
      length = rp_encode(rp, [&](BacnetWriter& w) { encode_application_character_string(w, nc->Object_Name); });
      break;
    case PROP_OBJECT_TYPE:
      length = rp_encode(rp, [](BacnetWriter& w) { encode_application_enumerated(w, OBJECT_NOTIFICATION_CLASS); });
      break;
    // Returns directly because Priority is the one array here. It handles the array index itself
    // and must not reach the check below the switch.
    case PROP_PRIORITY: return ReadPriority(rp, *nc);
    case PROP_RECIPIENT_LIST:
      length = rp_encode(rp, [&](BacnetWriter& w) {
        // Empty entries are skipped, so a class without recipients encodes no destinations.
        for (const BACNET_DESTINATION& d : nc->Recipient_List) {
          if (!IsEmpty(d)) EncodeDestination(w, d);
        }
      });
      break;
    default: return rp_error(rp, ERROR_CLASS_PROPERTY, ERROR_CODE_UNKNOWN_PROPERTY);
  }
  // The properties that get this far are not arrays, so an array index turns their successful
  // encoding into an error. A negative length is passed on with the error already set.
  if (length >= 0 && rp->array_index != BACNET_ARRAY_ALL) {
    return rp_error(rp, ERROR_CLASS_PROPERTY, ERROR_CODE_PROPERTY_IS_NOT_AN_ARRAY);
  }
  return length;
}

bool Notification_Class_Write_Property(BACNET_WRITE_PROPERTY_DATA* wp) {
  if (wp == nullptr) return false;
  NOTIFICATION_CLASS_INFO* nc = Class(wp->object_instance);
  if (nc == nullptr) return wp_error(wp, ERROR_CLASS_OBJECT, ERROR_CODE_UNKNOWN_OBJECT);
  // An empty value (a Recipient_List cleared) decodes as nothing.
  BACNET_APPLICATION_DATA_VALUE value;
  // Only the first value of the data is decoded into value. Recipient lists and whole-array
  // priorities go back to the raw data for the rest.
  if (wp->application_data_len > 0 &&
      bacapp_decode_application_data(wp->application_data, wp->application_data_len, &value) < 0) {
    return wp_error(wp, ERROR_CLASS_PROPERTY, ERROR_CODE_VALUE_OUT_OF_RANGE);
  }
  // Tested before the property itself, so an unknown property written with an index is answered as
  // not being an array.
  if (wp->object_property != PROP_PRIORITY && wp->array_index != BACNET_ARRAY_ALL) {
    return wp_error(wp, ERROR_CLASS_PROPERTY, ERROR_CODE_PROPERTY_IS_NOT_AN_ARRAY);
  }
  switch (wp->object_property) {
    case PROP_PRIORITY:
      if (!WritePriority(wp, value, nc)) return false;
      break;
    case PROP_ACK_REQUIRED:
      if (!write_property_type_valid(wp, value, BACNET_APPLICATION_TAG_BIT_STRING)) return false;
      // One bit for each transition is required, so a string of another length changes nothing.
      if (value.type.Bit_String.bits_used != 3) {
        return wp_error(wp, ERROR_CLASS_PROPERTY, ERROR_CODE_VALUE_OUT_OF_RANGE);
      }
      nc->Ack_Required = value.type.Bit_String.value[0] & kTransitionBits;
      break;
    case PROP_OBJECT_NAME:
    case PROP_DESCRIPTION:
      if (!write_property_type_valid(wp, value, BACNET_APPLICATION_TAG_CHARACTER_STRING)) return false;
      (wp->object_property == PROP_OBJECT_NAME ? nc->Object_Name : nc->Description) = value.type.Character_String;
      break;
    case PROP_RECIPIENT_LIST:
      if (!WriteRecipientList(wp, nc)) return false;
      break;
    default: return wp_error(wp, ERROR_CLASS_PROPERTY, ERROR_CODE_UNKNOWN_PROPERTY);
  }
  // The answer stands whether or not the file could be written.
  NotificationsSaveToJsonFile(g_classes.data(), static_cast<unsigned>(g_classes.size()));
  return true;
}

void Notification_Class_Property_Lists(const int** required, const int** optional, const int** proprietary) {
  if (required) *required = kRequired;
  if (optional) *optional = kOptional;
  if (proprietary) *proprietary = kProprietary;
}

// Completes the caller's event in place and sends it to the recipients that take it. The caller's
// structure is changed: the initiating device, priority, acknowledgement flag and process
// identifier are overwritten on the way.
void Notification_Class_common_reporting_function(BACNET_EVENT_NOTIFICATION_DATA* event_data) {
  if (event_data == nullptr || event_data->notificationClass >= ClassCount()) return;
  const NOTIFICATION_CLASS_INFO* nc = Class(event_data->notificationClass);
  if (nc == nullptr) return;
  event_data->initiatingObjectIdentifier = BACNET_OBJECT_ID{OBJECT_DEVICE, Device_Object_Instance_Number()};
  const int transition = TransitionOf(event_data->toState);
  // A high limit event, for instance, takes the to-offnormal priority and bit. A state without a
  // transition keeps the caller's values and reaches nobody, since Receives refuses -1.
  if (transition >= 0) {
    event_data->priority = nc->Priority[transition];
    event_data->ackRequired = (nc->Ack_Required >> transition) & 1;
  }
  for (const BACNET_DESTINATION& d : nc->Recipient_List) {
    if (IsEmpty(d)) break;
    if (!Receives(d, transition)) continue;
    // Set anew before each send, because recipients have their own process identifiers while
    // sharing one event structure.
    event_data->processIdentifier = d.ProcessIdentifier;
    Send(d, *event_data);
  }
}

void Notification_Class_Set_Hooks(const NotificationClassHooks* hooks) {
  // The hooks are copied, so the caller's structure need not outlive the call, though its context
  // must stay usable. Null restores the real functions.
  g_hooks = hooks ? *hooks : NotificationClassHooks{};
}

// ---------------------------------------------------------------------------
// The file.

std::string NotificationClassFilePath() { return amb::SysPath(kNotificationClassFile); }

bool NotificationsLoadFromJsonFile(NOTIFICATION_CLASS_INFO* table, unsigned count) {
  // Cleared first, so a load that fails early leaves blank records for the caller to fill.
  for (unsigned i = 0; i < count; ++i) table[i] = NOTIFICATION_CLASS_INFO{};
  const std::string path = NotificationClassFilePath();
  std::ifstream in(path);
  if (!in) {
    eal_log(EAL_ZONE_ERROR, "NotificationsLoadFromJsonFile: cannot open file %s\n", path.c_str());
    return false;
  }
  json root;
  try {
    root = json::parse(in);
  } catch (const std::exception& e) {
    eal_log(EAL_ZONE_ERROR, "NotificationsLoadFromJsonFile: exception loading JSON from file %s: %s\n", path.c_str(),
            e.what());
    return false;
  }
  const BnJsonElements classes(root);
  unsigned loaded = 0;
  // The slot advances only on success. If the second of three classes is malformed, the third is
  // loaded into slot 1, and its instance number is then 1.
  for (size_t i = 0; i < classes.size() && loaded < count; ++i) {
    try {
      ClassFromJson(classes.at(i), loaded, &table[loaded]);
      ++loaded;
    } catch (const std::exception& e) {
      eal_log(EAL_ZONE_ERROR,
              "NotificationsLoadFromJsonFile: exception loading Notification Class #%d from file %s: %s\n",
              static_cast<int>(loaded), path.c_str(), e.what());
      // Wipes what was read before the exception, because the next class is loaded into the same
      // slot.
      table[loaded] = NOTIFICATION_CLASS_INFO{};
    }
  }
  return loaded > 0;
}

bool NotificationsSaveToJsonFile(const NOTIFICATION_CLASS_INFO* table, unsigned count) {
  json root = json::array();
  // The whole table is written in instance order, as loading assigns instances by position.
  for (unsigned i = 0; i < count; ++i) root.push_back(ClassToJson(table[i]));
  const std::string path = NotificationClassFilePath();
  // Names written over BACnet need not be UTF-8: such octets are replaced
  // rather than failing the save.
  const std::string text = root.dump(4, ' ', false, json::error_handler_t::replace);
  if (!amb::ReplaceFileContent(path, text, 0644).ok()) {
    eal_log(EAL_ZONE_ERROR, "NotificationsSaveToJsonFile: cannot open file %s\n", path.c_str());
    return false;
  }
  return true;
}
