// SessionCollection, "/redfish/v1/SessionService/Sessions": the live
// sessions. POST logs in (user name and password) and answers the new
// session with its token; a sweeper thread removes sessions that were
// closed or idle for the time-out, on a steady clock.
#pragma once

#include <condition_variable>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "redfish/resource_collection.h"
#include "redfish/session.h"

class SessionCollection : public ResourceCollection<SessionCollection, Session, true> {
 public:
  // Bounds of the live sessions: in all, and of one account.
  static constexpr size_t kMaxSessions = 64;
  static constexpr size_t kMaxSessionsPerAccount = 16;

  SessionCollection();
  ~SessionCollection() override;

  std::string GetOdataType() const override { return "SessionCollection.SessionCollection"; }
  std::string GetOdataId() const override { return "/redfish/v1/SessionService/Sessions"; }
  // {"UserName", "Password"}: 201 with the session, its token in
  // "X-Auth-Token"; 400 for another body, 401 for a refused login, 503 with
  // "Retry-After" when the open sessions reach a bound.
  Json Post(const HttpContextPtr& context, const Json& body) override;

  // The new session of a login, or empty when it is refused. Runs with the
  // request mutex held; releases it while the password is checked.
  std::shared_ptr<Session> CreateSession(const HttpContextPtr& context, const std::string& user,
                                         const std::string& password);
  // The member whose token is `token` (closed ones too), or empty; the
  // tokens are compared in constant time.
  std::shared_ptr<Session> FindSessionByToken(const std::string& token) const;
  void RemoveSession(const std::string& id);
  // Ends every open session of the account named `accountId` but `keep`.
  void CloseSessionsOf(const std::string& accountId, const std::shared_ptr<Session>& keep);

  // Removes the members that are closed or idle for `timeout` at `now`.
  void Sweep(Session::Clock::time_point now);
  // Neither closed nor idle for the time-out at `now`.
  bool IsOpen(const Session& session, Session::Clock::time_point now) const;
  // The time-out of idle sessions and the clock (tests set both).
  void SetTimeout(std::chrono::seconds timeout) { timeout_ = timeout; }
  void SetClock(std::function<Session::Clock::time_point()> clock) { clock_ = std::move(clock); }
  Session::Clock::time_point Now() const { return clock_(); }

 private:
  // Sweeps once a second while there are sessions; sleeps otherwise.
  void SweepLoop(std::stop_token stop);

  std::atomic<uint64_t> nextId_{0};
  std::chrono::seconds timeout_{300};
  std::function<Session::Clock::time_point()> clock_;
  std::mutex sweepMutex_;
  std::condition_variable_any sweepWake_;
  std::jthread sweeper_;
};

// 16 bytes of the kernel's random source as 32 upper-case hexadecimal
// digits; empty when the source fails.
std::string MakeSessionToken();
