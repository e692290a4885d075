// Call path of the API client library.
#include "client/client_call.h"

#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <memory>
#include <thread>
#include <vector>

#include "common/amb_platform.h"
#include "common/api_table.h"
#include "common/eal_log.h"
#include "common/marshal.h"

namespace {

// Size of the payload buffers: one more than the largest payload.
constexpr size_t kPayloadBufferSize = kAmbApiMaxPayload + 1;
constexpr int kMaxAttempts = 2;

std::atomic<long long> g_retry_pause_ms{2000};
std::atomic<long long> g_reply_timeout_ms{35000};
// Set from the first failed connection until one succeeds again: a caller
// that keeps trying while the controller is away (restarting) is told the
// cause once, and once when it is back, not at every try.
std::atomic<bool> g_unreachable{false};

using Clock = std::chrono::steady_clock;

// The deadline of this thread's ClientCallDeadline scope (max: none).
thread_local Clock::time_point t_call_deadline = Clock::time_point::max();
// The gate of this thread's ClientCallGate scope (null: none).
thread_local void (*t_call_gate)() = nullptr;

// When the call that starts now has to give up.
Clock::time_point CallDeadline() {
  const Clock::time_point bounded = Clock::now() + amb::GetClientReplyTimeout();
  return std::min(bounded, t_call_deadline);
}

// Milliseconds left until `deadline` (0 when passed), for the socket's timers.
int MsLeft(Clock::time_point deadline) {
  const long long left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
  return left <= 0 ? 0 : static_cast<int>(std::min<long long>(left, 0x7FFFFFFF));
}

size_t ListLength(const MarshalType* const* list) {
  size_t n = 0;
  while (list != nullptr && list[n] != nullptr) ++n;
  return n;
}

// True when the process at the other end of the connection runs as root.
bool PeerIsRoot(int fd) {
  ucred cred{};
  socklen_t len = sizeof cred;
  if (getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &len) != 0 || len != sizeof cred) {
    return false;
  }
  return cred.uid == 0;
}

}  // namespace

namespace amb {

void SetClientRetryPause(std::chrono::milliseconds pause) { g_retry_pause_ms = pause.count(); }

std::chrono::milliseconds GetClientRetryPause() {
  return std::chrono::milliseconds(g_retry_pause_ms.load());
}

void SetClientReplyTimeout(std::chrono::milliseconds timeout) { g_reply_timeout_ms = timeout.count(); }

std::chrono::milliseconds GetClientReplyTimeout() { return std::chrono::milliseconds(g_reply_timeout_ms.load()); }

std::chrono::nanoseconds ClientEventWaitSlice() {
  return std::min<std::chrono::nanoseconds>(std::chrono::seconds(10), GetClientReplyTimeout() / 2);
}

ClientCallDeadline::ClientCallDeadline(std::chrono::steady_clock::time_point deadline)
    : m_saved(t_call_deadline) {
  t_call_deadline = deadline;
}

ClientCallDeadline::~ClientCallDeadline() { t_call_deadline = m_saved; }

ClientCallGate::ClientCallGate(void (*gate)()) : m_saved(t_call_gate) { t_call_gate = gate; }

ClientCallGate::~ClientCallGate() { t_call_gate = m_saved; }

std::string ClientSocketPath() { return SysPath("/tmp/AmbrelController"); }

SaErrorT ClientCall(uint32_t id, std::initializer_list<const void*> request,
                    std::initializer_list<void*> reply) {
  const ApiDescriptor* d = FindApiDescriptor(id);
  if (d == nullptr) return SA_ERR_HPI_UNSUPPORTED_API;
  const size_t nreq = ListLength(d->request);
  const size_t nrep = ListLength(d->reply);
  // The stubs are written from the same table; a mismatch is a library bug.
  if (request.size() != nreq || reply.size() + 1 != nrep || nreq > kHpiClientMaxParams ||
      nrep > kHpiClientMaxParams) {
    eal_log(1, "HpiClientCall: parameter count mismatch for RPC request %u\n", id);
    return SA_ERR_HPI_INTERNAL_ERROR;
  }
  HpiClientParams params;
  size_t i = 0;
  for (const void* p : request) {
    if (p == nullptr) return SA_ERR_HPI_INVALID_PARAMS;
    params.request[i++] = p;
  }
  i = 1;
  for (void* p : reply) {
    if (p == nullptr) return SA_ERR_HPI_INVALID_PARAMS;
    params.reply[i++] = p;
  }
  return HpiClientCall(id, params);
}

}  // namespace amb

SaErrorT HpiClientCall(uint32_t id, HpiClientParams params) {
  if (t_call_gate != nullptr) t_call_gate();
  // Out of time before it starts: not even a connection.
  if (MsLeft(CallDeadline()) == 0) return SA_ERR_HPI_NO_RESPONSE;
  cAmbApiClientSession session;
  if (!session.Connect()) {
    session.Close();
    return SA_ERR_HPI_NO_RESPONSE;
  }
  const SaErrorT rv = session.DoRpc(id, params.request, params.reply);
  session.Close();
  return rv;
}

cAmbApiClientSession::~cAmbApiClientSession() { Close(); }

bool cAmbApiClientSession::Connect() { return Connect(CallDeadline()); }

bool cAmbApiClientSession::Connect(Clock::time_point deadline) {
  if (m_sock != nullptr && m_sock->GetFd() != -1) return true;
  if (m_sock == nullptr) m_sock = new cAmbApiClientStreamSock();
  const std::string path = amb::ClientSocketPath();
  m_sock->SetConnectTimeout(MsLeft(deadline));
  if (m_sock->ConnectLocal(path)) {
    // Requests may carry passwords: only talk to a controller running as root.
    if (PeerIsRoot(m_sock->GetFd())) {
      if (g_unreachable.exchange(false)) eal_log(EAL_ZONE_WARNING, "Connected to the Ambrel Controller again\n");
      return true;
    }
    eal_log(1, "cAmbApiClientSession::Connect: the server at %s does not run as root\n",
            path.c_str());
    m_sock->Close();
  }
  delete m_sock;
  m_sock = nullptr;
  if (!g_unreachable.exchange(true)) {
    std::fputs("cAmbApiClientSession: cannot open connection to Ambrel Controller!\n", stderr);
    eal_log(EAL_ZONE_ERROR, "Failed to open a session to the Ambrel Controller!\n");
  }
  return false;
}

bool cAmbApiClientSession::Close() {
  if (m_sock == nullptr) return true;
  const bool ok = m_sock->Close();
  delete m_sock;
  m_sock = nullptr;
  return ok;
}

SaErrorT cAmbApiClientSession::DoRpc(uint32_t id, const void* const* request,
                                     void* const* reply) {
  const ApiDescriptor* d = FindApiDescriptor(id);
  if (d == nullptr) return SA_ERR_HPI_UNSUPPORTED_API;

  // Requests and replies get buffers of their own, so that a second attempt
  // resends the request unchanged after a partly read reply.
  std::unique_ptr<uint8_t[]> out(new uint8_t[kPayloadBufferSize]);
  std::unique_ptr<uint8_t[]> in(new uint8_t[kPayloadBufferSize]);
  const int encoded = MarshalRequest(d, out.get(), request);
  if (encoded < 0) return SA_ERR_HPI_INTERNAL_ERROR;
  const uint32_t length = static_cast<uint32_t>(encoded);

  uint8_t type = 0;
  uint32_t reply_id = 0;
  uint32_t reply_length = 0;
  int token = kAmbByteOrderLittle;
  // A controller that has stopped answering must not hold the caller.
  const Clock::time_point deadline = CallDeadline();
  for (unsigned attempt = 1;; ++attempt) {
    if (m_sock == nullptr || m_sock->GetFd() == -1) {
      if (!Connect(deadline)) return SA_ERR_HPI_NO_RESPONSE;
    }
    m_sock->SetReadTimeout(MsLeft(deadline));
    m_sock->SetWriteTimeout(MsLeft(deadline));
    eal_log(16, "Before write message\n");
    if (m_sock->WriteMsg(kAmbApiMsgRequest, id, out.get(), length)) {
      const bool read = m_sock->ReadMsg(type, reply_id, in.get(), reply_length, token);
      eal_log(16, "After read message, rc=%d, len=%d\n", read ? 1 : 0,
              static_cast<int>(read ? reply_length : 0));
      if (read) break;
    }
    if (MsLeft(deadline) == 0) return SA_ERR_HPI_NO_RESPONSE;  // out of time: no second attempt
    // The pause ends with the deadline at the latest.
    std::this_thread::sleep_for(std::min<Clock::duration>(amb::GetClientRetryPause(), deadline - Clock::now()));
    if (attempt >= kMaxAttempts || MsLeft(deadline) == 0) return SA_ERR_HPI_NO_RESPONSE;
    std::fprintf(stderr, "Session: RPC request %u, Attempt %u\n", id, attempt);
  }

  // Decode into scratch copies of the reply parameters: the caller's
  // variables are written only by a complete, accepted reply.
  const size_t nrep = ListLength(d->reply);
  std::vector<size_t> offsets(nrep, 0);
  size_t total = 0;
  for (size_t i = 1; i < nrep; ++i) {
    offsets[i] = total;
    total += (MarshalMemorySize(d->reply[i]) + 15) & ~size_t{15};
  }
  std::vector<std::max_align_t> scratch(total / sizeof(std::max_align_t) + 1);
  auto* base = reinterpret_cast<uint8_t*>(scratch.data());
  // Zeroed byte by byte: what the reply does not carry (the rest of a union
  // beyond the case sent, padding) reaches the caller as 0. Value-initialised
  // elements are not enough: copying a long double leaves the padding of
  // each element as the heap had it.
  std::memset(base, 0, scratch.size() * sizeof(std::max_align_t));
  SaErrorT result = SA_ERR_HPI_NO_RESPONSE;
  void* slots[kHpiClientMaxParams + 1] = {};
  slots[0] = &result;
  for (size_t i = 1; i < nrep; ++i) slots[i] = base + offsets[i];

  const int consumed = DemarshalReply(token, d, in.get(), reply_length, slots);
  eal_log(16, "After demarshal reply, rv=%d\n", result);
  if (consumed <= 0 || type != kAmbApiMsgRequest || reply_id != id) {
    if (consumed > 0 && result == SA_OK) MarshalReleaseArray(d->reply, slots);
    return SA_ERR_HPI_NO_RESPONSE;
  }
  if (result == SA_OK) {
    for (size_t i = 1; i < nrep; ++i) {
      if (reply[i] != nullptr) {
        std::memcpy(reply[i], slots[i], MarshalMemorySize(d->reply[i]));
      } else {
        MarshalRelease(d->reply[i], slots[i]);
      }
    }
  }
  return result;
}

// ---------------------------------------------------------------------------

SaHpiVersionT saHpiVersionGet(void) { return 0x020302; }

SaErrorT NormalizeSensorReading(const SaHpiSensorReadingT* source,
                                SaHpiSensorReadingT* destination) {
  if (source == nullptr || destination == nullptr) return SA_ERR_HPI_INVALID_PARAMS;
  std::memset(destination, 0, sizeof *destination);
  destination->IsSupported = source->IsSupported;
  if (source->IsSupported != SAHPI_TRUE) {
    destination->Type = SAHPI_SENSOR_READING_TYPE_INT64;
    return SA_OK;
  }
  switch (source->Type) {
    case SAHPI_SENSOR_READING_TYPE_INT64:
      destination->Value.SensorInt64 = source->Value.SensorInt64;
      break;
    case SAHPI_SENSOR_READING_TYPE_UINT64:
      destination->Value.SensorUint64 = source->Value.SensorUint64;
      break;
    case SAHPI_SENSOR_READING_TYPE_FLOAT64:
      destination->Value.SensorFloat64 = source->Value.SensorFloat64;
      break;
    case SAHPI_SENSOR_READING_TYPE_BUFFER:
      std::memcpy(destination->Value.SensorBuffer, source->Value.SensorBuffer,
                  sizeof destination->Value.SensorBuffer);
      break;
    default:
      return SA_ERR_HPI_INVALID_DATA;
  }
  destination->Type = source->Type;
  return SA_OK;
}
