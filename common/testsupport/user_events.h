// Test support for tests that log many user events through the controller's
// API. One caller's queued user events are bounded: a full share
// (SA_ERR_HPI_OUT_OF_SPACE) is waited out while the controller logs them,
// as any caller of many would.
#pragma once

#include <chrono>
#include <thread>

#include "client/amb_client.h"
#include "common/SaHpi.h"

namespace amb::testsupport {

// Generates the user event, asking again while the caller's share is full
// and `deadline` has not passed; the last answer.
inline SaErrorT GenerateUserEventWaiting(SaHpiSessionIdT session, SaHpiUint32T code, SaHpiUint32T severity,
                                         const SaHpiTextBufferT& text,
                                         std::chrono::steady_clock::time_point deadline) {
  SaErrorT rv = SA_OK;
  while ((rv = ambHpiGenerateUserEvent(session, code, severity, &text)) == SA_ERR_HPI_OUT_OF_SPACE &&
         std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return rv;
}

}  // namespace amb::testsupport
