#include "controller/cloud/aws_keepalive_runner.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <ctime>

#include "common/amb_platform.h"
#include "common/eal_string.h"
#include "common/file_replace.h"
#include "controller/cloud/aws_config_common.h"
#include "controller/cloud/aws_logging.h"

namespace awsiotsdk::mqtt {

namespace {

using util::Logging::Log;
using util::Logging::LogLevel;

constexpr const char* kTag = "[KeepAlive]";
constexpr const char* kReconnectionLog = "/tmp/mqtt_reconnection.log";
constexpr const char* kSystemLog = "/var/log/messages";
constexpr const char* kSystemLogCopy = "/tmp/messages.copy.aws";
// A failed recovery is tried again after this pause, not in a loop.
constexpr std::chrono::seconds kRecoveryRetry{1};

// A descriptor that closes itself.
struct Fd {
  int fd = -1;
  explicit Fd(int f) : fd(f) {}
  ~Fd() {
    if (fd >= 0) close(fd);
  }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
};

// Opens a file this process writes: never through a symbolic link, never a
// device or fifo (no blocking open), only a regular file of this user with one
// link, made 0600. -1 otherwise.
int OpenOwnFile(const std::string& path, int flags) {
  const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | flags, 0600);
  if (fd < 0) return -1;
  struct stat st;
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != geteuid() || st.st_nlink != 1 ||
      fchmod(fd, 0600) != 0) {
    close(fd);
    return -1;
  }
  return fd;
}

// Logs `text` and appends it to the reconnection log.
void LogStep(const char* text) {
  Log(LogLevel::Info, kTag, "%s", text);
  WriteReconnectionLog(text);
}

}  // namespace

void WriteReconnectionLog(const char* message) {
  if (!ConfigCommon::extended_debug_enabled_) return;
  const time_t now = time(nullptr);
  char when[64];
  if (ctime_r(&now, when) == nullptr) when[0] = '\0';
  const std::string entry = eal_string_format("%s:%s\n", when, message);
  Fd file(OpenOwnFile(amb::SysPath(kReconnectionLog), O_APPEND));
  if (file.fd >= 0) amb::WriteAll(file.fd, entry.data(), entry.size());
}

void CopySystemLogForDebug() {
  Fd in(open(amb::SysPath(kSystemLog).c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
  struct stat st;
  if (in.fd < 0 || fstat(in.fd, &st) != 0 || !S_ISREG(st.st_mode)) return;
  // Emptied only once it is known to be ours.
  Fd out(OpenOwnFile(amb::SysPath(kSystemLogCopy), 0));
  if (out.fd < 0 || ftruncate(out.fd, 0) != 0) return;
  char buffer[65536];
  for (;;) {
    const ssize_t n = read(in.fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0 || !amb::WriteAll(out.fd, buffer, static_cast<size_t>(n))) return;
  }
}

void KeepaliveActionRunner::Start() {
  std::lock_guard<std::mutex> lock(mutex_);
  if (thread_.joinable()) return;
  stop_ = false;
  thread_ = std::thread([this] { PerformAction(); });
}

void KeepaliveActionRunner::Stop() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stop_ = true;
  }
  wake_.notify_all();
  if (thread_.joinable() && thread_.get_id() != std::this_thread::get_id()) thread_.join();
}

void KeepaliveActionRunner::Notify() {
  // Taking the lock orders the caller's change before a waiter's next check.
  { std::lock_guard<std::mutex> lock(mutex_); }
  wake_.notify_all();
}

bool KeepaliveActionRunner::Stopping() {
  std::lock_guard<std::mutex> lock(mutex_);
  return stop_;
}

template <typename Ready>
void KeepaliveActionRunner::WaitFor(std::chrono::milliseconds limit, Ready ready) {
  std::unique_lock<std::mutex> lock(mutex_);
  wake_.wait_for(lock, limit, [&] { return stop_ || ready(); });
}

void KeepaliveActionRunner::PerformAction() {
  constexpr std::chrono::milliseconds kForever = std::chrono::hours(24 * 365);
  // Nothing is due before a first connect. (No wait for the connection
  // here: a connection lost before this thread first ran would leave it
  // waiting for good.)
  std::chrono::seconds backoff = state_.min_reconnect_backoff;
  std::chrono::seconds limit = state_.max_reconnect_backoff;
  const auto reconnect_due = [&] { return state_.is_auto_reconnect_enabled && state_.is_auto_reconnect_required; };
  const auto recovery_due = [&] {
    return subscribe_needed_ && !state_.is_auto_reconnect_required && state_.is_connected;
  };

  while (!Stopping()) {
    if (recovery_due()) {
      const ResponseCode rc = client_.Resubscribe();
      Log(LogLevel::Info, kTag, "Subscribtion recover call finished, rc=%d", ToInt(rc));
      WriteReconnectionLog("Subscribtion recover call finished");
      if (rc == ResponseCode::SUCCESS)
        subscribe_needed_ = false;
      else
        WaitFor(kRecoveryRetry, [] { return false; });
      continue;
    }
    if (!reconnect_due()) {
      WaitFor(kForever, [&] { return reconnect_due() || recovery_due(); });
      continue;
    }

    if (state_.trigger_disconnect_callback) {
      backoff = state_.min_reconnect_backoff;
      limit = state_.max_reconnect_backoff;
      Log(LogLevel::Info, kTag, "Initial value of reconnect timer : %ld!!", static_cast<long>(backoff.count()));
      Log(LogLevel::Info, kTag, "Max backoff value : %ld!!", static_cast<long>(limit.count()));
    }
    LogStep("Attempting Reconnect");
    const ResponseCode rc = client_.PerformConnect();
    Log(LogLevel::Info, kTag, "PerformAction(ActionType::CONNECT), rc=%d", ToInt(rc));
    if (ConfigCommon::extended_debug_enabled_) CopySystemLogForDebug();
    // Back by another connect meanwhile: the recovery resubscribes when an
    // earlier attempt failed.
    if (rc == ResponseCode::SUCCESS) continue;

    if (rc == ResponseCode::MQTT_CONNACK_CONNECTION_ACCEPTED) {
      LogStep("Reconnection ok");
      if (!client_.HasSubscriptions()) {
        state_.is_auto_reconnect_required = false;
        Log(LogLevel::Info, kTag, "No need in resubscribe");
      } else {
        const ResponseCode resubscribed = client_.Resubscribe();
        state_.is_auto_reconnect_required = false;
        Log(LogLevel::Info, kTag, "Resubscribe finished, rc=%d", ToInt(resubscribed));
        WriteReconnectionLog("Resubscribe finished");
        subscribe_needed_ = false;
      }
      continue;
    }

    subscribe_needed_ = true;
    LogStep("subscribe_needed flag has been set");
    LogStep("Reconnection failed");
    state_.trigger_disconnect_callback = false;
    Log(LogLevel::Error, kTag, "Reconnect failed. %s", ResponseHelper::ToString(rc).c_str());
    Log(LogLevel::Info, kTag, "Current value of reconnect timer : %ld!!", static_cast<long>(backoff.count()));
    if (backoff < limit) backoff *= 2;
    Log(LogLevel::Info, kTag, "Updated value of reconnect timer : %ld!!", static_cast<long>(backoff.count()));
    WaitFor(backoff, [&] { return !reconnect_due(); });
  }
}

}  // namespace awsiotsdk::mqtt
