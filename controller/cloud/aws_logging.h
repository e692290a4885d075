// The cloud client's log system (the AWS IoT Device SDK's shapes). A message
// is written only while a log system is set up and its level lets the
// message through; the console log system hands each one to the
// controller's logger as "[AWS_LIB] %s\n", cut to 99 characters: fatal and
// error messages at zone 1, warnings at zone 2, informational ones at zone 4,
// debug and trace ones at zone 8. The values of presigned-URL credentials
// never reach the logger (HideCredentials).
#pragma once

#include <atomic>
#include <memory>
#include <string>

namespace awsiotsdk::util {

// `text` with the value of every "X-Amz-Signature=" and
// "X-Amz-Security-Token=" parameter (up to the next "&", blank, quote or the
// end) replaced by "***".
std::string HideCredentials(std::string text);

namespace Logging {

enum class LogLevel { Off = 0, Fatal = 1, Error = 2, Warn = 3, Info = 4, Debug = 5, Trace = 6 };

class LogSystemInterface {
 public:
  virtual ~LogSystemInterface() = default;
  virtual LogLevel GetLogLevel() const = 0;
  // One formatted message of `level`, from the part named by `tag`.
  virtual void LogMessage(LogLevel level, const char* tag, const std::string& message) = 0;
};

// The library's console is the controller's logger (see above); the tag is
// not shown.
class ConsoleLogSystem : public LogSystemInterface {
 public:
  explicit ConsoleLogSystem(LogLevel level) : level_(level) {}
  LogLevel GetLogLevel() const override { return level_.load(); }
  void SetLogLevel(LogLevel level) { level_.store(level); }
  void LogMessage(LogLevel level, const char* tag, const std::string& message) override;

 private:
  std::atomic<LogLevel> level_;
};

// Sets up (replaces) the process's log system; ShutdownAWSLogging removes it.
void InitializeAWSLogging(std::shared_ptr<LogSystemInterface> log_system);
void ShutdownAWSLogging();
std::shared_ptr<LogSystemInterface> GetLogSystem();

// The level of the log system; Off while none is set up.
LogLevel CurrentLevel();
// Logs one message when the log system lets `level` through.
void Log(LogLevel level, const char* tag, const char* format, ...) __attribute__((format(printf, 3, 4)));

}  // namespace Logging
}  // namespace awsiotsdk::util
