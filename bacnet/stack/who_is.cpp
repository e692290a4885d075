// Who-Is requests and their handler.
#include "bacnet/stack/who_is.h"

#include <algorithm>
#include <chrono>
#include <vector>

#include "bacnet/stack/communication_control.h"
#include "bacnet/stack/apdu.h"
#include "bacnet/stack/device_iface.h"
#include "bacnet/stack/i_am.h"
#include "bacnet/stack/npdu.h"

void whois_encode_apdu(BacnetWriter& w, int32_t low_limit, int32_t high_limit) {
  unconfirmed_request_encode_header(w, SERVICE_UNCONFIRMED_WHO_IS);
  if (low_limit >= 0 && high_limit >= 0) {
    encode_context_unsigned(w, 0, static_cast<uint32_t>(low_limit));
    encode_context_unsigned(w, 1, static_cast<uint32_t>(high_limit));
  }
}

int Send_WhoIs(int32_t low_limit, int32_t high_limit) {
  if (!dcc_communication_enabled()) return -1;
  uint8_t apdu[16];
  BacnetWriter w(apdu, sizeof apdu);
  whois_encode_apdu(w, low_limit, high_limit);
  return w.ok() ? npdu_send_broadcast(apdu, w.length()) : -1;
}

bool whois_decode_service_request(const uint8_t* request, size_t len, int32_t* low_limit, int32_t* high_limit) {
  if (len == 0) {
    *low_limit = *high_limit = WHO_IS_NO_LIMIT;
    return true;
  }
  BacnetReader r(request, len);
  uint32_t low, high;
  if (!decode_context_unsigned(r, 0, &low) || !decode_context_unsigned(r, 1, &high) || !r.AtEnd() ||
      low > BACNET_MAX_INSTANCE || high > BACNET_MAX_INSTANCE) {
    return false;
  }
  *low_limit = static_cast<int32_t>(low);
  *high_limit = static_cast<int32_t>(high);
  return true;
}

namespace {

using Clock = std::chrono::steady_clock;

// The answers still allowed: a bucket of `burst` tokens refilled at
// `per_second`.
struct Bucket {
  double tokens;
  Clock::time_point updated;

  // Takes a token when there is one.
  bool Take(Clock::time_point now, unsigned burst, unsigned per_second) {
    const double seconds = std::chrono::duration<double>(now - updated).count();
    tokens = std::min<double>(burst, tokens + seconds * per_second);
    updated = now;
    if (tokens < 1) return false;
    tokens -= 1;
    return true;
  }
};

// One host's bucket.
struct HostRate {
  BACNET_ADDRESS host;
  Bucket bucket;
};
std::vector<HostRate> g_rates;
// Every host's answers together: a host forgotten among many new ones
// comes back with a full bucket of its own, so only this one bounds a
// flood from many addresses.
Bucket g_all{WHO_IS_ALL_BURST, Clock::time_point{}};

// The host's own bucket, made (in a free place, or in that of the host
// heard from least recently) for a new host.
Bucket& BucketOf(const BACNET_ADDRESS& src, Clock::time_point now) {
  HostRate* rate = nullptr;
  for (HostRate& r : g_rates) {
    if (bacnet_address_same_host(r.host, src)) rate = &r;
  }
  if (rate == nullptr) {
    // A new host takes a free place, or that of the host heard from
    // least recently.
    if (g_rates.size() < WHO_IS_HOSTS) {
      rate = &g_rates.emplace_back();
    } else {
      rate = &g_rates.front();
      for (HostRate& r : g_rates) {
        if (r.bucket.updated < rate->bucket.updated) rate = &r;
      }
    }
    *rate = HostRate{src, Bucket{WHO_IS_BURST, now}};
  }
  return rate->bucket;
}

bool MayAnswer(const BACNET_ADDRESS& src) {
  const Clock::time_point now = Clock::now();
  Bucket& own = BucketOf(src, now);
  // A host over its own rate takes nothing from the others' answers, and
  // one refused for all of them keeps its own token.
  if (!own.Take(now, WHO_IS_BURST, WHO_IS_PER_SECOND)) return false;
  if (g_all.Take(now, WHO_IS_ALL_BURST, WHO_IS_ALL_PER_SECOND)) return true;
  own.tokens += 1;
  return false;
}

}  // namespace

void who_is_reset_rates() {
  g_rates.clear();
  g_all = Bucket{WHO_IS_ALL_BURST, Clock::now()};
}

void handler_who_is(const uint8_t* service_request, uint16_t service_len, BACNET_ADDRESS* src) {
  int32_t low, high;
  if (!whois_decode_service_request(service_request, service_len, &low, &high)) return;
  const int64_t instance = Device_Object_Instance_Number();
  if (low != WHO_IS_NO_LIMIT && (instance < low || instance > high)) return;
  if (src && !MayAnswer(*src)) return;
  iam_answer_who_is();
}
