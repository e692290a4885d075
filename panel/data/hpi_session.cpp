/*
 * Keeps one session record per thread and sends that thread's API calls through it. The record's
 * connected flag steers the flow: connecting sets it, and a call is made only while it is set, so
 * a thread must connect before its first call. hpiCall clears the flag when the controller is lost
 * and does not reconnect. Each thread reaches its own record here, so the record needs no lock.
 */
#include "panel/data/hpi_session.h"

#include <QThreadStorage>

#include <algorithm>
#include <chrono>
#include <thread>

#include "client/amb_client.h"
#include "panel/data/prof.h"

namespace {

// The pause between two session opens starts short and doubles up to the
// longest: a controller that is back (after a restart) is found at once, a
// controller that is away is asked every 2 s.
constexpr std::chrono::milliseconds kConnectRetryFirstPause{250};
constexpr std::chrono::milliseconds kConnectRetryPause{2000};
constexpr std::chrono::seconds kCallRetryPause{1};
constexpr int kCallAttempts = 5;

QThreadStorage<HpiSession*>& sessions() {
  static QThreadStorage<HpiSession*> storage;
  return storage;
}

}  // namespace

HpiSession* hpiSession() {
  QThreadStorage<HpiSession*>& storage = sessions();
  if (!storage.hasLocalData()) storage.setLocalData(new HpiSession);
  return storage.localData();
}

int hpiConnect() { return hpiSession()->connect(); }

int hpiDisconnect() { return hpiSession()->disconnect(); }

int HpiSession::connect() {
  if (connected) return 0;
  HPI_DEBUG(this) << "connecting to AMB app";
  std::chrono::milliseconds pause = kConnectRetryFirstPause;
  // Starting from SA_OK, which the loop body never sees, makes the first failure count as new.
  SaErrorT told = SA_OK;  // the cause last logged
  SaErrorT rv;
  while ((rv = saHpiSessionOpen(SAHPI_UNSPECIFIED_DOMAIN_ID, &sid, nullptr)) != SA_OK) {
    // Once for each cause, not once for each try.
    if (rv != told) {
      HPI_DEBUG(this) << "unable to connect to AMB app, will try again in a bit...";
      HPI_DEBUG(this) << "saHpiSessionOpen failed: " << rv;
      told = rv;
    }
    std::this_thread::sleep_for(pause);
    pause = std::min(pause * 2, kConnectRetryPause);
  }
  HPI_DEBUG(this) << "connected (sid = " << sid << ")";
  connected = true;
  return 0;
}

int HpiSession::disconnect() {
  if (!connected) return 0;
  const SaErrorT rv = saHpiSessionClose(sid);
  // Cleared whatever the close returned, so that a later connect() opens a new session instead of
  // returning early.
  connected = false;
  if (rv != SA_OK) {
    HPI_DEBUG(this) << "unable to close session!";
    return -1;
  }
  return 0;
}

SaErrorT hpiCall(const QString& apiName, const char* argumentText, const HpiCallFunction& call) {
  HpiSession* session = hpiSession();
  Prof& prof = Prof::instance();
  SaErrorT rv = SA_ERR_HPI_NO_RESPONSE;
  int attemptsLeft = kCallAttempts;
  while (rv == SA_ERR_HPI_NO_RESPONSE && session->connected) {
    prof.requestStarted(apiName);
    rv = call(session->sid);
    prof.requestFinished(apiName);
    ++session->requestCount;
    if (rv == SA_ERR_HPI_INVALID_SESSION) {
      HPI_DEBUG(session) << "INVALID SESSION, DISCONNECTING!";
      // Only the flag is cleared, with no close call for an id just refused; rv has changed, so
      // the loop ends.
      session->connected = false;
    } else if (rv == SA_ERR_HPI_NO_RESPONSE) {
      // Five unanswered attempts have four pauses between them, so giving up takes at least 4 s;
      // hpiDisconnect() then clears the flag, which ends the loop.
      if (--attemptsLeft == 0) {
        HPI_DEBUG(session) << "giving up!";
        hpiDisconnect();
      } else {
        HPI_DEBUG(session) << "no response, retrying...";
        std::this_thread::sleep_for(kCallRetryPause);
      }
    } else if (rv != SA_OK) {
      HPI_DEBUG(session) << qUtf8Printable(apiName) << "(" << argumentText << ") failed: " << rv;
    }
  }
  return rv;
}
