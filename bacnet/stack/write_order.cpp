// Deferred writes and the writes that wait for them.
#include "bacnet/stack/write_order.h"

#include <deque>
#include <memory>
#include <optional>
#include <vector>

namespace {

// A write request, or one of the device's own writes.
struct Write {
  // A request: its octets, requester, header, service and where it goes on.
  std::vector<uint8_t> request;
  BACNET_ADDRESS src;
  BACNET_CONFIRMED_SERVICE_DATA data;
  wp_request_runner run = nullptr;
  wp_request_refusal refuse = nullptr;
  unsigned resume = 0;
  // The device's own (run is null): the write, how it runs and who hears of
  // its outcome.
  std::shared_ptr<BACNET_WRITE_PROPERTY_DATA> own;
  wp_local_write write;
  wp_local_done done;

  bool IsRequest() const { return run != nullptr; }
  bool Repeats(const BACNET_ADDRESS& from, uint8_t invoke_id) const {
    return IsRequest() && data.invoke_id == invoke_id && bacnet_address_same(src, from);
  }
};

std::deque<Write> g_waiting;
// The write whose outcome is pending, and that write itself (the object
// and property a refusal names).
std::optional<Write> g_pending;
BACNET_WRITE_PROPERTY_DATA g_pending_write;

Write RequestOf(const uint8_t* request, uint16_t request_len, const BACNET_ADDRESS& src,
                const BACNET_CONFIRMED_SERVICE_DATA& data, wp_request_runner run, wp_request_refusal refuse) {
  Write w;
  w.request.assign(request, request + request_len);
  w.src = src;
  w.data = data;
  w.run = run;
  w.refuse = refuse;
  return w;
}

// Runs one write; it may leave its outcome pending. False when it was
// refused at once.
bool Run(Write& w) {
  if (w.IsRequest()) {
    w.run(w.request.data(), static_cast<uint16_t>(w.request.size()), &w.src, &w.data, w.resume);
    return true;
  }
  BACNET_WRITE_PROPERTY_DATA& data = *w.own;
  data.deferred = false;
  const bool ok = w.write(&data);
  if (data.deferred) {
    g_pending_write = data;
    g_pending = std::move(w);
    return true;
  }
  w.done(data, ok);
  return ok;
}

// The writes that waited, in turn, until one's outcome is pending.
void RunWaiting() {
  while (!g_pending && !g_waiting.empty()) {
    Write w = std::move(g_waiting.front());
    g_waiting.pop_front();
    Run(w);
  }
}

}  // namespace

bool wp_defer(BACNET_WRITE_PROPERTY_DATA* data) {
  data->deferred = true;
  return false;
}

bool wp_outcome_pending() { return g_pending.has_value(); }

void wp_complete(bool ok, BACNET_ERROR_CLASS error_class, BACNET_ERROR_CODE error_code) {
  if (!g_pending) return;
  Write w = std::move(*g_pending);
  g_pending.reset();
  BACNET_WRITE_PROPERTY_DATA& write = g_pending_write;
  write.deferred = false;
  if (!ok) {
    write.error_class = error_class;
    write.error_code = error_code;
  }
  if (!w.IsRequest()) {
    *w.own = write;
    w.done(write, ok);
  } else if (ok) {
    Run(w);
  } else {
    w.refuse(&w.src, &w.data, write);
  }
  RunWaiting();
}

bool wp_write_local(const BACNET_WRITE_PROPERTY_DATA& data, wp_local_write write, wp_local_done done) {
  Write w;
  w.own = std::make_shared<BACNET_WRITE_PROPERTY_DATA>(data);
  w.write = std::move(write);
  w.done = std::move(done);
  if (g_pending) {
    g_waiting.push_back(std::move(w));
    return true;
  }
  return Run(w);
}

void wp_order_reset() {
  g_waiting.clear();
  g_pending.reset();
}

bool wp_request_waits(const uint8_t* request, uint16_t request_len, BACNET_ADDRESS* src,
                      const BACNET_CONFIRMED_SERVICE_DATA* data, wp_request_runner run, wp_request_refusal refuse) {
  // A requester that asks again (its time-out passed while the write
  // waited) is answered once, when the write is done.
  if (g_pending && g_pending->Repeats(*src, data->invoke_id)) return true;
  unsigned all = 0, of_host = 0;
  for (const Write& w : g_waiting) {
    if (w.Repeats(*src, data->invoke_id)) return true;
    if (!w.IsRequest()) continue;
    ++all;
    of_host += bacnet_address_same_host(w.src, *src);
  }
  if (!g_pending) return false;
  if (all >= WP_WAITING || of_host >= WP_WAITING_PER_HOST) {
    apdu_send_abort(src, data, ABORT_REASON_OUT_OF_RESOURCES);
    return true;
  }
  g_waiting.push_back(RequestOf(request, request_len, *src, *data, run, refuse));
  return true;
}

void wp_request_deferred(const uint8_t* request, uint16_t request_len, const BACNET_ADDRESS& src,
                         const BACNET_CONFIRMED_SERVICE_DATA& data, wp_request_runner run, wp_request_refusal refuse,
                         const BACNET_WRITE_PROPERTY_DATA& write, unsigned index) {
  Write w = RequestOf(request, request_len, src, data, run, refuse);
  w.resume = index + 1;
  g_pending_write = write;
  g_pending = std::move(w);
}
