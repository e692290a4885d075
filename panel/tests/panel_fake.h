// The recording fake controller of the client tests, answering the panel's
// calls by API id: what a real controller cannot be made to answer on
// demand (lost replies, a session it no longer knows, a digital state of
// PULSE_ON).
#pragma once

#include <functional>
#include <map>
#include <mutex>
#include <optional>

#include "client/client_call.h"
#include "client/tests/fake_controller.h"
#include "common/api_sock.h"
#include "common/marshal.h"

namespace panel_test {

using amb_test::Bytes;
using amb_test::Reply;

// Ids of the calls the tests answer.
enum : uint32_t {
  kSessionOpen = 1,
  kSessionClose = 2,
  kRdrByInstrument = 35,
  kReadingGet = 36,
  kThresholdsGet = 37,
  kControlGet = 47,
  kControlSet = 48,
  kSeverityGet = 138,
  kExtendedRdrGet = 140,
  kSensorNameGet = 165,
  kStatesGet = 410,
};

// The request parameters after the header (session id first).
template <typename... P>
bool DecodeRequest(const Bytes& m, P*... p) {
  return DemarshalRequestArgs(kAmbByteOrderLittle, FindApiDescriptor(amb_test::HeaderId(m)),
                              m.data() + kAmbApiHeaderSize, m.size() - kAmbApiHeaderSize, p...) > 0;
}

// A reply of `id` that the client refuses (another id in its header): the
// call answers -1012 at once.
inline Bytes LostReply(uint32_t id) {
  const SaErrorT error = SA_ERR_HPI_UNKNOWN;  // the result alone is encoded
  return Reply(id, {&error}, 1, id == kSessionOpen ? kSessionClose : kSessionOpen);
}

// Answers each request with the handler of its id; a session open gets
// session 7 and a close succeeds unless the test gives handlers of its own;
// other ids answer -1002. Counts the requests of each id.
class FakePanelController {
 public:
  using Handler = std::function<std::optional<Bytes>(const Bytes& request)>;

  explicit FakePanelController(std::map<uint32_t, Handler> handlers)
      : handlers_(std::move(handlers)),
        fake_(amb::ClientSocketPath(), [this](const Bytes& m) { return Answer(m); }) {}

  bool ok() const { return fake_.ok(); }
  int Count(uint32_t id) {
    std::lock_guard<std::mutex> lock(mutex_);
    return counts_[id];
  }

 private:
  std::optional<Bytes> Answer(const Bytes& m) {
    const uint32_t id = amb_test::HeaderId(m);
    {
      std::lock_guard<std::mutex> lock(mutex_);
      ++counts_[id];
    }
    const auto handler = handlers_.find(id);
    if (handler != handlers_.end()) return handler->second(m);
    const SaErrorT ok = SA_OK;
    if (id == kSessionOpen) {
      const SaHpiSessionIdT sid = 7;
      return Reply(id, {&ok, &sid});
    }
    if (id == kSessionClose) return Reply(id, {&ok});
    const SaErrorT unsupported = SA_ERR_HPI_UNSUPPORTED_API;
    return Reply(id, {&unsupported});
  }

  const std::map<uint32_t, Handler> handlers_;
  std::mutex mutex_;
  std::map<uint32_t, int> counts_;
  amb_test::FakeController fake_;  // last: its thread stops before the rest goes
};

}  // namespace panel_test
