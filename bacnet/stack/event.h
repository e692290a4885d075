// Event notifications: the notification record, the body of the
// ConfirmedEventNotification request (also what the event log keeps of an
// event), and the confirmed and unconfirmed notifications to a device or
// an address. The event values cover change-of-bitstring (0),
// change-of-state (1) with the property-states choices binary-value [1]
// and state [8], and out-of-range (5).
#pragma once

#include <cstdint>

#include "bacnet/stack/bacstr.h"
#include "bacnet/stack/timestamp.h"

// The BACnetPropertyStates choices the device reports.
enum BACNET_PROPERTY_STATE_TYPE : uint8_t {
  PROP_STATE_BINARY_VALUE = 1,
  PROP_STATE_EVENT_STATE = 8,
};

struct BACNET_PROPERTY_STATE {
  uint8_t tag = PROP_STATE_EVENT_STATE;
  uint32_t state = 0;
};

struct BACNET_EVENT_NOTIFICATION_DATA {
  uint32_t processIdentifier = 0;
  BACNET_OBJECT_ID initiatingObjectIdentifier{OBJECT_DEVICE, 0};
  BACNET_OBJECT_ID eventObjectIdentifier;
  BACNET_TIMESTAMP timeStamp;
  uint32_t notificationClass = 0;
  uint8_t priority = 0;
  uint8_t eventType = EVENT_CHANGE_OF_STATE;
  // Sent as an ANSI character string when hasMessageText.
  bool hasMessageText = false;
  BACNET_CHARACTER_STRING messageText;
  uint8_t notifyType = NOTIFY_ALARM;
  // ackRequired, fromState and the event values go with alarms and events,
  // not with acknowledgement notifications.
  bool ackRequired = false;
  uint8_t fromState = EVENT_STATE_NORMAL;
  uint8_t toState = EVENT_STATE_NORMAL;
  // The event values of eventType; statusFlags of four bits.
  struct {
    BACNET_BIT_STRING referencedBitString;
    BACNET_BIT_STRING statusFlags;
  } changeOfBitstring;
  struct {
    BACNET_PROPERTY_STATE newState;
    BACNET_BIT_STRING statusFlags;
  } changeOfState;
  struct {
    float exceedingValue = 0;
    BACNET_BIT_STRING statusFlags;
    float deadband = 0;
    float exceededLimit = 0;
  } outOfRange;
};

// The four status flags as a bit string.
void event_status_flags(BACNET_BIT_STRING* flags, bool in_alarm, bool fault, bool overridden, bool out_of_service);

// The notification's parameters, context tags 0 to 12. An event type other
// than 0, 1 and 5, or a property-states choice other than 1 and 8, fails
// the writer.
void event_notify_encode_service_request(BacnetWriter& w, const BACNET_EVENT_NOTIFICATION_DATA& data);
// The whole APDUs.
void cevent_notify_encode_apdu(BacnetWriter& w, uint8_t invoke_id, const BACNET_EVENT_NOTIFICATION_DATA& data);
void uevent_notify_encode_apdu(BacnetWriter& w, const BACNET_EVENT_NOTIFICATION_DATA& data);

// An UnconfirmedEventNotification, while communication is enabled; the
// octets sent, or -1.
int Send_UEvent_Notify(const BACNET_ADDRESS& dest, const BACNET_EVENT_NOTIFICATION_DATA& data);
// A ConfirmedEventNotification, while communication is enabled, to a
// device bound in the address cache (an unbound one gets a bind request
// and nothing is sent) or to an address; a transaction that ends frees its
// invoke id whatever the outcome. The invoke id, or 0 when nothing was
// sent.
uint8_t Send_CEvent_Notify(uint32_t device_id, const BACNET_EVENT_NOTIFICATION_DATA& data);
uint8_t Send_CEvent_Notify_Address(const BACNET_ADDRESS& dest, const BACNET_EVENT_NOTIFICATION_DATA& data);
