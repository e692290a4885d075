// SubscribeCOV: the subscription tables, the timer that ages them and the
// task that sends the notifications of changed objects, one slot a step.
#include <cerrno>
#include <cstring>

#include "bacnet/device.h"
#include "bacnet/handlers.h"
#include "bacnet/stack/communication_control.h"
#include "bacnet/stack/cov.h"
#include "bacnet/stack/device_iface.h"
#include "bacnet/stack/tsm.h"
#include "common/eal_log.h"

namespace {

constexpr unsigned kAddresses = 16;
constexpr unsigned kSubscriptions = 128;
// The subscriptions and the subscriber addresses (its ports) one host may
// hold, so that no host fills either table.
constexpr unsigned kSubscriptionsPerHost = kSubscriptions / 4;
constexpr unsigned kAddressesPerHost = kAddresses / 4;
constexpr uint8_t kNoAddress = 255;

struct SubscriberAddress {
  bool valid = false;
  BACNET_ADDRESS address;
};

struct Subscription {
  bool valid = false;
  bool issue_confirmed = false;
  bool send_requested = false;
  uint8_t address_index = kNoAddress;
  uint8_t invoke_id = 0;
  uint32_t process_id = 0;
  // Seconds left; 0: indefinite.
  uint32_t lifetime = 0;
  BACNET_OBJECT_ID object;
};

SubscriberAddress g_addresses[kAddresses];
Subscription g_subscriptions[kSubscriptions];

enum class Phase { kIdle, kMark, kFree, kSend };
struct {
  unsigned position = 0;
  Phase phase = Phase::kIdle;
} g_task;

const BACNET_ADDRESS* AddressOf(const Subscription& s) {
  if (s.address_index >= kAddresses || !g_addresses[s.address_index].valid) return nullptr;
  return &g_addresses[s.address_index].address;
}

// An equal address already listed, else the first free entry; kNoAddress
// when all are taken or the address's host holds its share.
uint8_t AddAddress(const BACNET_ADDRESS& address) {
  unsigned of_host = 0;
  for (unsigned i = 0; i < kAddresses; ++i) {
    if (!g_addresses[i].valid) continue;
    if (bacnet_address_same(g_addresses[i].address, address)) return static_cast<uint8_t>(i);
    of_host += bacnet_address_same_host(g_addresses[i].address, address);
  }
  if (of_host >= kAddressesPerHost) return kNoAddress;
  for (unsigned i = 0; i < kAddresses; ++i) {
    if (!g_addresses[i].valid) {
      g_addresses[i].valid = true;
      g_addresses[i].address = address;
      return static_cast<uint8_t>(i);
    }
  }
  return kNoAddress;
}

void FreeUnusedAddresses() {
  for (unsigned i = 0; i < kAddresses; ++i) {
    bool used = false;
    for (const Subscription& s : g_subscriptions) used = used || (s.valid && s.address_index == i);
    if (!used) g_addresses[i].valid = false;
  }
}

void FreeInvokeId(Subscription& s) {
  if (s.invoke_id != 0) tsm_free_invoke_id(s.invoke_id);
  s.invoke_id = 0;
}

void Invalidate(Subscription& s) {
  s.valid = false;
  s.address_index = kNoAddress;
  FreeUnusedAddresses();
}

unsigned SubscriptionsOfHost(const BACNET_ADDRESS& host) {
  unsigned count = 0;
  for (const Subscription& s : g_subscriptions) {
    const BACNET_ADDRESS* address = s.valid ? AddressOf(s) : nullptr;
    if (address && bacnet_address_same_host(*address, host)) ++count;
  }
  return count;
}

bool Monitored(const BACNET_OBJECT_ID& object, const Subscription* besides) {
  for (const Subscription& s : g_subscriptions) {
    if (&s != besides && s.valid && s.object.type == object.type && s.object.instance == object.instance) return true;
  }
  return false;
}

// Whether a subscription of `object` other than `besides` has been sent
// its values and has no notification pending: one that still has will
// read the present values when it goes out.
bool NotifiedElsewhere(const BACNET_OBJECT_ID& object, const Subscription* besides) {
  for (const Subscription& s : g_subscriptions) {
    if (&s != besides && s.valid && !s.send_requested && s.object.type == object.type &&
        s.object.instance == object.instance) {
      return true;
    }
  }
  return false;
}

bool NoSpace(BACNET_ERROR_CLASS* error_class, BACNET_ERROR_CODE* error_code) {
  *error_class = ERROR_CLASS_RESOURCES;
  *error_code = ERROR_CODE_NO_SPACE_TO_ADD_LIST_ELEMENT;
  return false;
}

// False with the error to answer.
bool Subscribe(const BACNET_ADDRESS& src, const BACNET_SUBSCRIBE_COV_DATA& request, BACNET_ERROR_CLASS* error_class,
               BACNET_ERROR_CODE* error_code) {
  const BACNET_OBJECT_ID& object = request.monitoredObjectIdentifier;
  if (!Device_Valid_Object_Id(object.type, object.instance)) {
    eal_log(EAL_ZONE_VERBOSE, "cov_subscribe: ERROR_CODE_UNKNOWN_OBJECT, object: type=%d, instance=%d\n",
            static_cast<int>(object.type), static_cast<int>(object.instance));
    *error_class = ERROR_CLASS_OBJECT;
    *error_code = ERROR_CODE_UNKNOWN_OBJECT;
    return false;
  }
  if (!Device_Value_List_Supported(object.type)) {
    eal_log(EAL_ZONE_VERBOSE, "cov_subscribe: ERROR_CODE_OPTIONAL_FUNCTIONALITY_NOT_SUPPORTED\n");
    *error_class = ERROR_CLASS_OBJECT;
    *error_code = ERROR_CODE_OPTIONAL_FUNCTIONALITY_NOT_SUPPORTED;
    return false;
  }
  Subscription* free_entry = nullptr;
  for (Subscription& s : g_subscriptions) {
    if (!s.valid) {
      if (!free_entry) free_entry = &s;
      continue;
    }
    if (s.object.type != object.type || s.object.instance != object.instance ||
        s.process_id != request.subscriberProcessIdentifier) {
      continue;
    }
    const BACNET_ADDRESS* address = AddressOf(s);
    if (address && !bacnet_address_same(*address, src)) continue;
    FreeInvokeId(s);
    if (request.cancellationRequest) {
      Invalidate(s);
    } else {
      // A renewal: the subscription keeps its address slot.
      if (!address) {
        const uint8_t slot = AddAddress(src);
        if (slot == kNoAddress) {
          Invalidate(s);
          return NoSpace(error_class, error_code);
        }
        s.address_index = slot;
      }
      s.issue_confirmed = request.issueConfirmedNotifications;
      s.lifetime = request.lifetime;
      s.send_requested = true;
    }
    return true;
  }
  // A cancellation of a subscription that is not there succeeds.
  if (request.cancellationRequest) return true;
  // Only a subscription that will be notified is acknowledged: a full
  // table, no free subscriber address, or a host holding its share of
  // either is refused.
  if (!free_entry || SubscriptionsOfHost(src) >= kSubscriptionsPerHost) {
    eal_log(EAL_ZONE_VERBOSE, "cov_subscribe: failed at calling cov_list_subscribe()\n");
    return NoSpace(error_class, error_code);
  }
  const uint8_t slot = AddAddress(src);
  if (slot == kNoAddress) {
    eal_log(EAL_ZONE_VERBOSE, "cov_subscribe: no free subscriber address\n");
    return NoSpace(error_class, error_code);
  }
  // The first subscriber of an object gets its present values now: a
  // change the object noted before (its COV flag, set by the first reading
  // too) concerns nobody, and the next marking round must not send the
  // same values again.
  if (!Monitored(object, nullptr)) Device_COV_Clear(object.type, object.instance);
  Subscription& s = *free_entry;
  s = Subscription{};
  s.valid = true;
  s.address_index = slot;
  s.object = object;
  s.process_id = request.subscriberProcessIdentifier;
  s.issue_confirmed = request.issueConfirmedNotifications;
  s.lifetime = request.lifetime;
  s.send_requested = true;
  return true;
}

// Sends the notification of one subscription; false when nothing went
// out.
bool Notify(Subscription& s) {
  const BACNET_ADDRESS* address = AddressOf(s);
  if (!address || !dcc_communication_enabled()) return false;
  BACNET_PROPERTY_VALUE values[2];
  values[0].next = &values[1];
  if (!Device_Encode_Value_List(s.object.type, s.object.instance, values)) {
    eal_log(EAL_ZONE_VERBOSE, "handler_cov_fsm: COVtask: Sending, failed at Device_Encode_Value_List\n");
    return false;
  }
  BACNET_COV_DATA data;
  data.subscriberProcessIdentifier = s.process_id;
  data.initiatingDeviceIdentifier = Device_Object_Instance_Number();
  data.monitoredObjectIdentifier = s.object;
  data.timeRemaining = s.lifetime;
  data.listOfValues = values;
  bool sent = false;
  if (s.issue_confirmed) {
    s.invoke_id = Send_CCOV_Notify(*address, data);
    sent = s.invoke_id != 0;
  } else {
    sent = Send_UCOV_Notify(*address, data) > 0;
  }
  if (!sent) eal_log(EAL_ZONE_VERBOSE, "handler_cov_fsm: COVtask: Sending, failed at Send Request\n");
  return sent;
}

void SendError(BACNET_ADDRESS* src, const BACNET_CONFIRMED_SERVICE_DATA* service_data, BACNET_ERROR_CLASS error_class,
               BACNET_ERROR_CODE error_code) {
  eal_log(EAL_ZONE_VERBOSE, "handler_cov_subscribe: SubscribeCOV: Sending Error! (err.class=%d,err_code=%d)\n",
          static_cast<int>(error_class), static_cast<int>(error_code));
  const int sent = apdu_send_error(src, service_data, SERVICE_CONFIRMED_SUBSCRIBE_COV, error_class, error_code);
  eal_log(EAL_ZONE_VERBOSE, "handler_cov_subscribe: SubscribeCOV: Sending Error! (2)(err.class=%d,err_code=%d)\n",
          static_cast<int>(error_class), static_cast<int>(error_code));
  if (sent < 0) {
    eal_log(EAL_ZONE_ERROR, "handler_cov_subscribe: SubscribeCOV: Failed to send PDU (%s)!\n", strerror(errno));
  }
}

}  // namespace

void handler_cov_init() {
  for (Subscription& s : g_subscriptions) s = Subscription{};
  for (SubscriberAddress& a : g_addresses) a = SubscriberAddress{};
  g_task.position = 0;
  g_task.phase = Phase::kIdle;
}

void handler_cov_subscribe(const uint8_t* service_request, uint16_t service_len, BACNET_ADDRESS* src,
                           const BACNET_CONFIRMED_SERVICE_DATA* service_data) {
  RequestReader in(service_request, service_len);
  BACNET_SUBSCRIBE_COV_DATA request;
  if (!cov_subscribe_decode_service_request(in, &request)) {
    eal_log(EAL_ZONE_VERBOSE, "handler_cov_subscribe: SubscribeCOV: Unable to decode Request!\n");
    eal_log(EAL_ZONE_VERBOSE, "handler_cov_subscribe: SubscribeCOV: Sending Reject!\n");
    apdu_send_reject(src, service_data, in.reject_reason());
    return;
  }
  BACNET_ERROR_CLASS error_class = ERROR_CLASS_OBJECT;
  BACNET_ERROR_CODE error_code = ERROR_CODE_OTHER;
  if (!Subscribe(*src, request, &error_class, &error_code)) {
    SendError(src, service_data, error_class, error_code);
    return;
  }
  eal_log(EAL_ZONE_VERBOSE, "handler_cov_subscribe: SubscribeCOV: Sending Simple Ack!\n");
  if (apdu_send_simple_ack(src, service_data, SERVICE_CONFIRMED_SUBSCRIBE_COV) < 0) {
    eal_log(EAL_ZONE_ERROR, "handler_cov_subscribe: SubscribeCOV: Failed to send PDU (%s)!\n", strerror(errno));
  }
}

void handler_cov_timer_seconds(uint32_t elapsed_seconds) {
  if (elapsed_seconds == 0) return;
  for (Subscription& s : g_subscriptions) {
    if (!s.valid || s.lifetime == 0) continue;
    s.lifetime = s.lifetime > elapsed_seconds ? s.lifetime - elapsed_seconds : 0;
    if (s.lifetime != 0) continue;
    if (s.issue_confirmed) FreeInvokeId(s);
    Invalidate(s);
  }
}

bool handler_cov_fsm() {
  if (g_task.phase == Phase::kIdle) {
    g_task.position = 0;
    g_task.phase = Phase::kMark;
    return false;
  }
  if (g_task.phase == Phase::kMark) {
    // Marking and clearing the objects' change flags is one step: a value
    // that changes between the steps of the main loop marks every
    // subscriber of its object or none (marked half-way, the flag would be
    // cleared before the subscribers not yet looked at saw it).
    for (Subscription& m : g_subscriptions) {
      if (m.valid && Device_COV(m.object.type, m.object.instance)) m.send_requested = true;
    }
    for (Subscription& m : g_subscriptions) {
      if (m.valid && m.send_requested) Device_COV_Clear(m.object.type, m.object.instance);
    }
    g_task.position = 0;
    g_task.phase = Phase::kFree;
    return false;
  }
  Subscription& s = g_subscriptions[g_task.position];
  if (s.valid) {
    switch (g_task.phase) {
      case Phase::kMark:
        break;
      case Phase::kFree:
        if (s.issue_confirmed && s.invoke_id != 0) {
          if (tsm_invoke_id_free(s.invoke_id)) {
            s.invoke_id = 0;
          } else if (tsm_invoke_id_failed(s.invoke_id)) {
            FreeInvokeId(s);
          }
        }
        break;
      case Phase::kSend:
        if (s.send_requested && (!s.issue_confirmed || s.invoke_id == 0)) {
          eal_log(EAL_ZONE_VERBOSE, "handler_cov_fsm: COVtask: Sending... (%d,%d)\n", static_cast<int>(s.object.type),
                  static_cast<int>(s.object.instance));
          if (Notify(s)) {
            s.send_requested = false;
            // What the object's COV flag notes (a change before, or the
            // first reading, taken by this notification's own read) is in
            // the values just sent: unless another subscriber was sent
            // older values already, the next marking round must not send
            // them again (subscribers whose notification is still pending
            // read the present values themselves).
            if (!NotifiedElsewhere(s.object, &s)) Device_COV_Clear(s.object.type, s.object.instance);
          }
        }
        break;
      case Phase::kIdle:
        break;
    }
  }
  if (++g_task.position < kSubscriptions) return false;
  g_task.position = 0;
  switch (g_task.phase) {
    case Phase::kFree: g_task.phase = Phase::kSend; return false;
    default: g_task.phase = Phase::kIdle; return true;
  }
}

void handler_cov_task() { handler_cov_fsm(); }

int handler_cov_encode_subscriptions(uint8_t* buffer, size_t max_len) {
  BacnetWriter w(buffer, max_len);
  for (const Subscription& s : g_subscriptions) {
    if (!s.valid) continue;
    BACNET_COV_SUBSCRIPTION entry;
    if (const BACNET_ADDRESS* address = AddressOf(s)) entry.recipient = *address;
    entry.processIdentifier = s.process_id;
    entry.monitoredObject = s.object;
    entry.issueConfirmedNotifications = s.issue_confirmed;
    entry.timeRemaining = s.lifetime;
    cov_subscription_encode(w, entry);
    if (!w.ok()) return BACNET_STATUS_ABORT;
  }
  return static_cast<int>(w.length());
}
