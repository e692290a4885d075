// The client side of the controller API: the short-lived client session,
// the request/reply exchange with its one retry, and the generic call entry
// that every stub goes through.
#pragma once

#include <chrono>
#include <cstdint>
#include <initializer_list>

#include "common/SaHpi.h"
#include "common/api_sock.h"

// Parameter block of one call: request slot i points to the i-th request
// parameter of the call's table entry (the session id first), reply slot i
// (from 1) to where the i-th reply parameter goes; slot 0 of the reply is the
// result and is filled in by the session.
constexpr int kHpiClientMaxParams = 16;
struct HpiClientParams {
  const void* request[kHpiClientMaxParams] = {};
  void* reply[kHpiClientMaxParams] = {};
};

// One API call: connect, one request, one reply, close.
SaErrorT HpiClientCall(uint32_t id, HpiClientParams params);

// One connection to the controller, for the length of one call.
class cAmbApiClientSession {
 public:
  cAmbApiClientSession() = default;
  virtual ~cAmbApiClientSession();
  cAmbApiClientSession(const cAmbApiClientSession&) = delete;
  cAmbApiClientSession& operator=(const cAmbApiClientSession&) = delete;

  // Waits at most until `deadline` (the steady clock) for the controller.
  bool Connect(std::chrono::steady_clock::time_point deadline);
  bool Connect();
  SaErrorT DoRpc(uint32_t id, const void* const* request, void* const* reply);
  bool Close();

 private:
  cAmbApiClientStreamSock* m_sock = nullptr;
};

namespace amb {

// Calls `id` with the request values (session id first, when the call has
// one) and the reply destinations (after the result). Slots that the table
// entry names must not be null: such a call returns -1009 and sends nothing.
SaErrorT ClientCall(uint32_t id, std::initializer_list<const void*> request,
                    std::initializer_list<void*> reply);

// Pause between the two attempts of a call (2 s unless changed; tests
// shorten it).
void SetClientRetryPause(std::chrono::milliseconds pause);
std::chrono::milliseconds GetClientRetryPause();

// Longest time a call waits for the controller, once to connect and once
// for the exchange (sending and the reply, both attempts together): 35 s
// unless changed (tests shorten it), longer than the controller's own wait
// for a request. A call that gets no reply in time answers -1012.
void SetClientReplyTimeout(std::chrono::milliseconds timeout);
std::chrono::milliseconds GetClientReplyTimeout();

// Longest wait for events that one saHpiEventGet exchange asks of the
// controller: 10 s, or half the reply time-out when that is shorter. Longer
// waits are made of several exchanges.
std::chrono::nanoseconds ClientEventWaitSlice();

// Bounds every call made by this thread while the object lives: a call
// waits for the controller at most until `deadline` (the steady clock), or
// the reply time-out when that comes first, and answers -1012 at once when
// the deadline has passed. Scopes nest; the inner one holds until it ends.
class ClientCallDeadline {
 public:
  explicit ClientCallDeadline(std::chrono::steady_clock::time_point deadline);
  ~ClientCallDeadline();
  ClientCallDeadline(const ClientCallDeadline&) = delete;
  ClientCallDeadline& operator=(const ClientCallDeadline&) = delete;

 private:
  std::chrono::steady_clock::time_point m_saved;
};

// While it lives, every call this thread makes first runs `gate`, which may
// throw to keep the call from starting (a thread that must never wait for
// the controller). Scopes nest; the inner one holds until it ends.
class ClientCallGate {
 public:
  explicit ClientCallGate(void (*gate)());
  ~ClientCallGate();
  ClientCallGate(const ClientCallGate&) = delete;
  ClientCallGate& operator=(const ClientCallGate&) = delete;

 private:
  void (*m_saved)();
};

// The controller's socket path under the platform root.
std::string ClientSocketPath();

}  // namespace amb
