// Change of value: the COV notification (confirmed and unconfirmed) with
// its list of values, the SubscribeCOV request and the
// BACnetCOVSubscription that Active_COV_Subscriptions lists.
#pragma once

#include <cstdint>

#include "bacnet/stack/object_table.h"
#include "bacnet/stack/request_reader.h"

struct BACNET_COV_DATA {
  uint32_t subscriberProcessIdentifier = 0;
  uint32_t initiatingDeviceIdentifier = 0;
  BACNET_OBJECT_ID monitoredObjectIdentifier;
  // Seconds; 0: the subscription does not end.
  uint32_t timeRemaining = 0;
  // The values, linked by `next`.
  const BACNET_PROPERTY_VALUE* listOfValues = nullptr;
};

// The notification after the service choice: subscriberProcessIdentifier
// [0], initiatingDeviceIdentifier [1], monitoredObjectIdentifier [2],
// timeRemaining [3], listOfValues [4].
void cov_notify_encode_service_request(BacnetWriter& w, const BACNET_COV_DATA& data);
// The whole APDUs.
void ccov_notify_encode_apdu(BacnetWriter& w, uint8_t invoke_id, const BACNET_COV_DATA& data);
void ucov_notify_encode_apdu(BacnetWriter& w, const BACNET_COV_DATA& data);

// Sends an UnconfirmedCOVNotification (one APDU) while communication is
// enabled; the octets sent, or -1.
int Send_UCOV_Notify(const BACNET_ADDRESS& dest, const BACNET_COV_DATA& data);
// Sends a ConfirmedCOVNotification while communication is enabled, to an
// address (segmented beyond 1476 octets) or to a device bound in the
// address cache (segmented beyond its max-APDU when it receives segments);
// its outcome is kept for tsm_invoke_id_failed. The invoke id, or 0 when
// nothing was sent.
uint8_t Send_CCOV_Notify(const BACNET_ADDRESS& dest, const BACNET_COV_DATA& data);
uint8_t Send_CCOV_Notify_Device(uint32_t device_id, const BACNET_COV_DATA& data);

struct BACNET_SUBSCRIBE_COV_DATA {
  uint32_t subscriberProcessIdentifier = 0;
  BACNET_OBJECT_ID monitoredObjectIdentifier;
  // Neither issueConfirmedNotifications nor lifetime given.
  bool cancellationRequest = false;
  bool issueConfirmedNotifications = false;
  // Seconds; 0: indefinite.
  uint32_t lifetime = 0;
};

// The request after the service choice: subscriberProcessIdentifier [0],
// monitoredObjectIdentifier [1], issueConfirmedNotifications [2] and
// lifetime [3] (both absent: a cancellation; lifetime only with [2]).
bool cov_subscribe_decode_service_request(RequestReader& in, BACNET_SUBSCRIBE_COV_DATA* data);

// One entry of Active_COV_Subscriptions.
struct BACNET_COV_SUBSCRIPTION {
  BACNET_ADDRESS recipient;
  uint32_t processIdentifier = 0;
  BACNET_OBJECT_ID monitoredObject;
  bool issueConfirmedNotifications = false;
  uint32_t timeRemaining = 0;
};

// BACnetCOVSubscription: recipient [0] (recipient [0] holding address [1],
// processIdentifier [1]), monitoredPropertyReference [1] (the object [0]
// and Present_Value [1]), issueConfirmedNotifications [2], timeRemaining
// [3].
void cov_subscription_encode(BacnetWriter& w, const BACNET_COV_SUBSCRIPTION& subscription);
