/*
 * Opens, finds and ends login sessions. Post checks the body and hands over to CreateSession,
 * which checks the credentials, counts the open sessions against both bounds, sweeps, and adds a
 * member with a fresh token. Closing a session only marks it; it leaves the collection through
 * Sweep or RemoveSession. A background thread sweeps about once a second while there are members
 * and otherwise sleeps on sweepWake_, which CreateSession notifies.
 */
#include "redfish/session_collection.h"

#include <sys/random.h>

#include <algorithm>
#include <chrono>

#include "common/eal_log.h"
#include "redfish/http_context.h"
#include "redfish/redfish_authentication.h"
#include "redfish/redfish_service.h"

namespace {

// The differences of all bytes are gathered before the answer, so for texts of equal length the
// time does not show where they first differ.
bool SameText(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  unsigned char diff = 0;
  for (size_t i = 0; i < a.size(); ++i) diff |= static_cast<unsigned char>(a[i] ^ b[i]);
  return diff == 0;
}

}  // namespace

std::string MakeSessionToken() {
  unsigned char bytes[16];
  size_t got = 0;
  // getrandom may deliver fewer bytes than asked or be interrupted by a signal, so the loop goes
  // on from `got` until all 16 are there.
  while (got < sizeof bytes) {
    const ssize_t n = getrandom(bytes + got, sizeof bytes - got, 0);
    if (n < 0) {
      if (errno == EINTR) continue;
      return "";
    }
    got += static_cast<size_t>(n);
  }
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string token;
  for (unsigned char b : bytes) {
    // High half first: the byte 0xA7 becomes "A7".
    token += kHex[b >> 4];
    token += kHex[b & 15];
  }
  return token;
}

SessionCollection::SessionCollection() : clock_([] { return Session::Clock::now(); }) {
  Id = "Sessions";
  Name = "Session Collection";
  sweeper_ = std::jthread([this](std::stop_token stop) { SweepLoop(stop); });
}

// The join happens in the destructor of sweeper_. It is declared last and so destroyed first,
// while the mutex, the condition variable and the clock that the thread uses still exist.
SessionCollection::~SessionCollection() {
  sweeper_.request_stop();
  sweepWake_.notify_all();
}

Json SessionCollection::Post(const HttpContextPtr& context, const Json& body) {
  const Json* user = body.find("UserName");
  const Json* password = body.find("Password");
  if (user == nullptr || password == nullptr || !user->is_string() || !password->is_string())
    throw Http::BadRequest();
  std::shared_ptr<Session> session = CreateSession(context, user->as_string(), password->as_string());
  // Only refused credentials come back empty; a reached bound leaves CreateSession as an
  // exception.
  if (!session) throw Http::Unauthorized();
  context->response.headers.Set("X-Auth-Token", session->GetToken());
  context->response.headers.Set("Location", session->GetOdataId());
  return session->Get(context);
}

std::shared_ptr<Session> SessionCollection::CreateSession(const HttpContextPtr& context, const std::string& user,
                                                          const std::string& password) {
  std::shared_ptr<ManagerAccount> account;
  {
    // Other requests can open or close sessions during the check, so the counting must stay after
    // this block.
    RequestMutexRelease release(context->service->RequestMutex());
    account = CheckCredentials(context, user, password);
  }
  if (!account) return nullptr;
  eal_log(EAL_ZONE_TRACE, "Account identified : ptr=%p, name \"%s\"\n", static_cast<void*>(account.get()),
          account->GetName().c_str());
  // Only open sessions count: a logout or an idle time-out frees its place
  // at once, not at the sweeper's next pass. When a bound is reached, the
  // answer tells when the earliest of the sessions that fill it times out.
  const Session::Clock::time_point now = Now();
  size_t open = 0, ofAccount = 0;
  Session::Clock::duration firstFree = timeout_, firstFreeOfAccount = timeout_;
  for (const std::shared_ptr<Session>& s : Members()) {
    if (!IsOpen(*s, now)) continue;
    // Always positive here, because IsOpen has just passed: with a time-out of 300 s, a session
    // last used 290 s ago has 10 s left.
    const Session::Clock::duration left = s->LastAccess() + timeout_ - now;
    ++open;
    firstFree = std::min(firstFree, left);
    if (s->GetAccount() == account) {
      ++ofAccount;
      firstFreeOfAccount = std::min(firstFreeOfAccount, left);
    }
  }
  if (open >= kMaxSessions || ofAccount >= kMaxSessionsPerAccount) {
    eal_log(EAL_ZONE_WARNING, "Login of \"%s\" refused: too many sessions\n", account->GetId().c_str());
    // The bound for all sessions goes first, since a place freed by this account's own session
    // would not be the earliest one. Rounding up keeps the client from coming back too soon: 9.2 s
    // is told as 10.
    const Session::Clock::duration wait = open >= kMaxSessions ? firstFree : firstFreeOfAccount;
    throw Http::TryLater("Service unavailable",
                         static_cast<int>(std::chrono::ceil<std::chrono::seconds>(wait).count()));
  }
  // What the sweeper has not taken yet goes now, so that logins and
  // logouts in quick succession never pile up members.
  Sweep(now);
  std::string token;
  // Draws again while a member, even a closed one, already has this token, so that a token names
  // one session.
  do {
    token = MakeSessionToken();
    if (token.empty()) throw Http::InternalGenericError();
  } while (FindSessionByToken(token));
  auto session = std::make_shared<Session>(std::to_string(nextId_++), token, account, Now());
  AddMember(session);
  {
    // The sweeper tests for members with this mutex held. Taking it after AddMember keeps the
    // wake-up from falling between that test and the start of its wait, where it would be lost.
    std::lock_guard<std::mutex> lock(sweepMutex_);
    sweepWake_.notify_all();
  }
  return session;
}

std::shared_ptr<Session> SessionCollection::FindSessionByToken(const std::string& token) const {
  std::shared_ptr<Session> found;
  // The loop goes on after a match, so that its length does not tell the position of the member.
  for (const std::shared_ptr<Session>& s : Members())
    if (SameText(s->GetToken(), token) && !found) found = s;
  return found;
}

// An empty `keep` spares no session. The closed ones stay members until a sweep.
void SessionCollection::CloseSessionsOf(const std::string& accountId, const std::shared_ptr<Session>& keep) {
  for (const std::shared_ptr<Session>& s : Members())
    if (s != keep && s->GetAccount() && s->GetAccount()->GetId() == accountId && !s->IsClosed()) {
      eal_log(EAL_ZONE_INFO, "Session %s ended: its account's password changed\n", s->GetId().c_str());
      s->Close();
    }
}

void SessionCollection::RemoveSession(const std::string& id) {
  if (std::shared_ptr<Session> session = FindMember(id)) RemoveMember(session);
}

bool SessionCollection::IsOpen(const Session& session, Session::Clock::time_point now) const {
  // The limit itself is already too late: idle for exactly 300 s with a time-out of 300 s is not
  // open.
  return !session.IsClosed() && now - session.LastAccess() < timeout_;
}

void SessionCollection::Sweep(Session::Clock::time_point now) {
  for (const std::shared_ptr<Session>& s : Members())
    if (!IsOpen(*s, now)) RemoveMember(s);
}

void SessionCollection::SweepLoop(std::stop_token stop) {
  std::unique_lock<std::mutex> lock(sweepMutex_);
  while (!stop.stop_requested()) {
    if (Members().empty()) {
      sweepWake_.wait(lock, stop, [&] { return !Members().empty(); });
      continue;
    }
    // The condition is never true, so a login's notification does not cut the second short; only a
    // stop request does.
    sweepWake_.wait_for(lock, stop, std::chrono::seconds(1), [] { return false; });
    // The mutex is free during the sweep, so that a login that wants to notify need not wait for
    // it.
    lock.unlock();
    Sweep(Now());
    lock.lock();
  }
}
