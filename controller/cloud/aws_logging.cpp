/*
 * Routes the cloud library's log messages to one replaceable log system. Log drops what the
 * system's level excludes, formats the rest and hands it over; ConsoleLogSystem then masks
 * credentials, shortens the text and writes it to the controller's log. The current system sits in
 * a global pointer guarded by a mutex, and with none set messages are discarded.
 */
#include "controller/cloud/aws_logging.h"

#include <cstdarg>
#include <mutex>

#include "common/eal_log.h"
#include "common/eal_string.h"

namespace awsiotsdk::util {

std::string HideCredentials(std::string text) {
  static constexpr const char* kSecretParameters[] = {"X-Amz-Signature=", "X-Amz-Security-Token="};
  for (const char* name : kSecretParameters) {
    const std::string key = name;
    for (size_t at = text.find(key); at != std::string::npos; at = text.find(key, at)) {
      const size_t value = at + key.size();
      // The value runs to the next delimiter or the end of the text: "X-Amz-Signature=abc&x=1"
      // becomes "X-Amz-Signature=***&x=1".
      const size_t end = text.find_first_of("& \t\r\n\"'", value);
      text.replace(value, (end == std::string::npos ? text.size() : end) - value, "***");
      // Resumes behind the three asterisks; searching from the same place would find this name
      // again without end.
      at = value + 3;
    }
  }
  return text;
}

namespace Logging {

namespace {
constexpr size_t kMirrorTextMax = 99;  // the library's 100-byte message buffer

std::mutex g_log_system_mutex;
std::shared_ptr<LogSystemInterface> g_log_system;

int ZoneOf(LogLevel level) {
  switch (level) {
    case LogLevel::Fatal:
    case LogLevel::Error:
      return EAL_ZONE_ERROR;
    case LogLevel::Warn:
      return EAL_ZONE_WARNING;
    case LogLevel::Info:
      return EAL_ZONE_INFO;
    default:
      return EAL_ZONE_VERBOSE;
  }
}
}  // namespace

void ConsoleLogSystem::LogMessage(LogLevel level, const char*, const std::string& message) {
  std::string text = HideCredentials(message);
  // Cut after masking, so a long signature does not use up the 99 characters.
  if (text.size() > kMirrorTextMax) text.resize(kMirrorTextMax);
  eal_log(ZoneOf(level), "[AWS_LIB] %s\n", text.c_str());
}

void InitializeAWSLogging(std::shared_ptr<LogSystemInterface> log_system) {
  std::lock_guard<std::mutex> lock(g_log_system_mutex);
  g_log_system = std::move(log_system);
}

void ShutdownAWSLogging() { InitializeAWSLogging(nullptr); }

// Hands out a shared pointer, so a system replaced meanwhile lives until its callers finish, and
// the mutex is not held while a message is written.
std::shared_ptr<LogSystemInterface> GetLogSystem() {
  std::lock_guard<std::mutex> lock(g_log_system_mutex);
  return g_log_system;
}

LogLevel CurrentLevel() {
  const auto system = GetLogSystem();
  return system ? system->GetLogLevel() : LogLevel::Off;
}

void Log(LogLevel level, const char* tag, const char* format, ...) {
  const auto system = GetLogSystem();
  // Higher numbers are more detailed, so levels above the system's are dropped before any
  // formatting is done.
  if (!system || level == LogLevel::Off || static_cast<int>(level) > static_cast<int>(system->GetLogLevel())) return;
  va_list args;
  va_start(args, format);
  const std::string message = eal_string_vformat(format, args);
  va_end(args);
  system->LogMessage(level, tag, message);
}

}  // namespace Logging
}  // namespace awsiotsdk::util
