// Per-thread controller sessions of the front panel and the wrapper through
// which every API call of the panel is made: each thread that talks to the
// controller has a session of its own, and `hpiCall` retries a call that
// gets no answer, counts and times every attempt, and closes the thread's
// session when the controller is lost.
#pragma once

#include <QString>

#include <functional>

#include "common/SaHpi.h"
#include "panel/data/panel_debug.h"

// One record per thread, created on first use and deleted when the thread
// ends (which does not close its controller session).
struct HpiSession {
  SaHpiSessionIdT sid = 1;  // as opened; 1 until the first open
  QString name;             // the thread's name in log lines
  bool connected = false;
  quint32 requestCount = 0;  // API call attempts made through hpiCall

  // Opens the session, trying again until the controller answers: after
  // 250 ms, then twice as long each time up to every 2 s. The failure is
  // logged once for each cause.
  int connect();
  // Closes an open session: 0, or -1 when the close failed (it counts as
  // closed all the same).
  int disconnect();
};

// The calling thread's record; never null.
HpiSession* hpiSession();
// connect() and disconnect() of the calling thread's record.
int hpiConnect();
int hpiDisconnect();

// One API call of the calling thread, given the thread's session id.
using HpiCallFunction = std::function<SaErrorT(SaHpiSessionIdT)>;

// Makes `call` with the thread's session id: up to 5 attempts 1 s apart
// while the controller does not answer (-1012), after which the session is
// closed; -1014 marks the session closed; other errors are logged with
// `apiName` and `argumentText` (the call's arguments after the session id).
// A thread whose session is closed gets -1012 without a call.
SaErrorT hpiCall(const QString& apiName, const char* argumentText, const HpiCallFunction& call);

// hpiCall of the API function `function` with the arguments that follow the
// session id, named in the log as they are written here.
#define HPI_CALL(function, ...)                                           \
  hpiCall(QStringLiteral(#function), #__VA_ARGS__,                        \
          [&](SaHpiSessionIdT hpiCallSessionId_) { return function(hpiCallSessionId_, __VA_ARGS__); })

// Start of a diagnostic about a thread's session: HPI["name"]: 
#define HPI_DEBUG(session) PANEL_DEBUG() << "HPI[" << (session)->name << "]: "
