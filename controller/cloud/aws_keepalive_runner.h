// The MQTT client's reconnect runner: a thread of its own for the life of
// the client. The library keeps the connection alive (PINGREQ at the
// keep-alive); when the connection is lost, a reconnect is due and this
// runner reconnects with the stored connect options:
//
// - the back-off starts at 1 s and doubles after each failed attempt while
//   it is below 128 s (attempts 2, 4, 8, ... 128, 128 s apart); it restarts
//   at 1 s with the first attempt after a loss that followed a connect that
//   reached the server (the trigger: set by a connect whose CONNECT went
//   out, cleared by a failed attempt of the runner);
// - an accepted reconnect resubscribes the whole subscription table in
//   SUBSCRIBEs of at most 8 filters, without waiting for the SUBACKs;
// - a failed attempt sets "subscribe needed": once a connection is back by
//   any other way and no reconnect is due, the table is resubscribed
//   (recovery);
// - with extended debugging on (the configuration's
//   "extended_debug_enabled"), each step is appended to the reconnection log
//   /tmp/mqtt_reconnection.log (under the platform root) and each attempt
//   copies /var/log/messages to /tmp/messages.copy.aws.
//
// Every wait ends at once when the runner stops. Texts go to the log system
// (aws_logging.h), tag "[KeepAlive]".
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "controller/cloud/aws_response_code.h"

namespace awsiotsdk::mqtt {

// What the client and its runner share.
struct ClientState {
  std::atomic<bool> is_connected{false};
  std::atomic<bool> is_auto_reconnect_enabled{false};    // from a Connect to a Disconnect
  std::atomic<bool> is_auto_reconnect_required{false};   // a reconnect is due
  std::atomic<bool> trigger_disconnect_callback{false};  // the back-off restarts at the next attempt
  const std::chrono::seconds min_reconnect_backoff{1};
  const std::chrono::seconds max_reconnect_backoff{128};
};

class KeepaliveActionRunner {
 public:
  // What the runner asks of the client.
  class Client {
   public:
    virtual ~Client() = default;
    // One connect with the stored options: 100 when accepted; 0 when the
    // connection was back (by another connect) before the attempt began.
    virtual ResponseCode PerformConnect() = 0;
    // Writes the subscription table in SUBSCRIBEs of at most 8 filters.
    virtual ResponseCode Resubscribe() = 0;
    virtual bool HasSubscriptions() = 0;
  };

  KeepaliveActionRunner(ClientState& state, Client& client) : state_(state), client_(client) {}
  ~KeepaliveActionRunner() { Stop(); }
  KeepaliveActionRunner(const KeepaliveActionRunner&) = delete;
  KeepaliveActionRunner& operator=(const KeepaliveActionRunner&) = delete;

  void Start();
  // Ends every wait at once and joins the thread.
  void Stop();
  // The shared state changed (connected, lost, disconnected).
  void Notify();

 private:
  void PerformAction();
  bool Stopping();
  // Waits until `ready` holds or the runner stops, at most `limit`.
  template <typename Ready>
  void WaitFor(std::chrono::milliseconds limit, Ready ready);

  ClientState& state_;
  Client& client_;
  std::mutex mutex_;
  std::condition_variable wake_;
  bool stop_ = false;
  // A reconnect attempt failed: resubscribe once the connection is back.
  bool subscribe_needed_ = false;
  std::thread thread_;
};

// Appends "<ctime text>:<message>\n" to the reconnection log while extended
// debugging is on. The file is made 0600 and written only when it is a
// regular file of this process's user with one link (never through a
// symbolic link); else nothing is written.
void WriteReconnectionLog(const char* message);
// Copies /var/log/messages to /tmp/messages.copy.aws (both under the
// platform root), with the same checks for both files.
void CopySystemLogForDebug();

}  // namespace awsiotsdk::mqtt
