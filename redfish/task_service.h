// The task service, "/redfish/v1/TaskService", and its tasks at
// "/redfish/v1/TaskService/Tasks".
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

#include "redfish/resource_collection.h"
#include "redfish/task.h"

// Its "@odata.id" is the prefix that Task::GetOdataId spells out again, so the two must change
// together.
class TaskCollection : public ResourceCollection<TaskCollection, Task, false> {
 public:
  TaskCollection() {
    Name = "Tasks";
    Description = "Task Collection";
  }
  std::string GetOdataType() const override { return "TaskCollection.TaskCollection"; }
  std::string GetOdataId() const override { return "/redfish/v1/TaskService/Tasks"; }
};

class TaskService : public RedfishResourceImpl<false, false, true> {
 public:
  // Public because make_shared in Instance() calls it. A service built directly has its own
  // collection and starts numbering at 1 again, under the same "@odata.id" as the shared one.
  TaskService();
  static std::shared_ptr<TaskService> Instance();

  std::string GetOdataType() const override { return "TaskService.v1_2_0.TaskService"; }
  std::string GetOdataId() const override { return "/redfish/v1/TaskService"; }
  Json Serialize(const HttpContextPtr& context) override;
  std::shared_ptr<RedfishObject> Navigate(const std::string& segment) override;

  // Numbers the task (1, 2, ...) and lists it.
  void AddTask(const std::shared_ptr<Task>& task);
  void RemoveTask(const std::string& id);
  void RemoveTask(const std::shared_ptr<Task>& task);

  // A reference to the service's own pointer: a caller that may outlive the service must copy it.
  const std::shared_ptr<TaskCollection>& GetTasks() const { return tasks_; }

 private:
  // The number the next task gets. It only counts up, so removing a task does not free its number.
  std::atomic<uint64_t> nextTask_{1};
  std::shared_ptr<TaskCollection> tasks_;
};
