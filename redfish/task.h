// Long-running work as Redfish tasks, "/redfish/v1/TaskService/Tasks/<Id>":
// state, progress, start and end time and status messages. A task raises
// an event for the telling changes of its state and leaves its collection
// 30 minutes after it finished.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "redfish/http_error.h"
#include "redfish/http_message.h"
#include "redfish/redfish_object.h"

class TaskService;

enum TaskState : int32_t {
  New, Starting, Running, Suspended, Interrupted, Pending, Stopping, Completed, CompletedWithWarnings, Killed,
  Exception, Service, Cancelling, Canceled
};

// All states but New, Starting and Pending.
bool IsStartedTaskState(int state);
// Completed, CompletedWithWarnings, Killed, Exception, Canceled.
bool IsFinalTaskState(int state);

class Task : public RedfishResourceImpl<false, true, false> {
 public:
  // The clock of the expiry; tests replace it.
  using Clock = std::function<std::chrono::system_clock::time_point()>;
  static void SetClock(Clock clock);
  static constexpr std::chrono::seconds kExpiry{1800};

  explicit Task(std::shared_ptr<TaskService> owner);
  ~Task() override;

  std::string GetOdataType() const override { return "Task.v1_6_0.Task"; }
  std::string GetOdataId() const override { return "/redfish/v1/TaskService/Tasks/" + Id; }
  std::string GetAllowedMethods() const override;
  Json Serialize(const HttpContextPtr& context) override;
  // "monitor": the task's monitor, for one request.
  std::shared_ptr<ResourceController> Route(const HttpContextPtr& context, const std::string& segment) override;
  // Cancels the task (unless it is cancelling) and removes it at once.
  Json Delete(const HttpContextPtr& context, const Json& body) override;

  virtual TaskState State() const = 0;
  virtual int64_t StartTime() = 0;  // 100 ns units since 1601, UTC
  virtual int64_t EndTime() = 0;
  virtual std::vector<Http::Message> Messages() = 0;
  virtual int TaskStatus() = 0;  // Http::Message severity: OK or Critical
  virtual int PercentComplete() = 0;
  // The monitor's final answer: 200 when the status is OK, else 500.
  virtual HttpResponse GetResponse();
  virtual bool CanCancel() const = 0;
  // Asks the work to stop; true when it stopped (or had finished).
  virtual bool Cancel() = 0;

 protected:
  // Removes the task from its collection once the expiry has passed
  // (a wait started earlier is replaced).
  void StartExpiry();

 private:
  struct Expiry;
  // Weak: the service holds its tasks, a task must not hold the service.
  std::weak_ptr<TaskService> owner_;
  std::unique_ptr<Expiry> expiry_;
};

class SimpleTask : public Task {
 public:
  using CancelFunction = std::function<bool()>;
  using ResponseProvider = std::function<HttpResponse()>;

  SimpleTask(std::shared_ptr<TaskService> owner, CancelFunction cancel);

  TaskState State() const override;
  int64_t StartTime() override;
  int64_t EndTime() override;
  std::vector<Http::Message> Messages() override;
  int TaskStatus() override;
  int PercentComplete() override;
  HttpResponse GetResponse() override;
  bool CanCancel() const override { return static_cast<bool>(cancel_); }
  bool Cancel() override;

  // Moves the task to `state`: times, the expiry and its event follow. A
  // finished task keeps its final state.
  void SetState(TaskState state);
  // Each change marks the task modified.
  void SetPercentComplete(int percent);
  void SetMessages(std::vector<Http::Message> messages);
  void AddMessage(Http::Message message);
  void SetResponseProvider(ResponseProvider provider);

 private:
  mutable std::mutex mutex_;
  TaskState state_ = New;
  int64_t startTime_ = 0;
  int64_t endTime_ = 0;
  std::vector<Http::Message> messages_;
  int percent_ = 0;
  CancelFunction cancel_;
  ResponseProvider response_;
};
