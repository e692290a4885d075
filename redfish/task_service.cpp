/*
 * Builds the task service and keeps its list of tasks. AddTask numbers a task and lists it, and
 * RemoveTask takes it out again by that number or by the object itself. Serialize writes only a
 * reference to the collection, which Navigate hands out.
 */
#include "redfish/task_service.h"

#include "redfish/date_time.h"
#include "redfish/status.h"

TaskService::TaskService() : tasks_(std::make_shared<TaskCollection>()) {
  Id = "TaskService";
  Name = "Task Service";
  Description = "Task Service";
}

std::shared_ptr<TaskService> TaskService::Instance() {
  static const std::shared_ptr<TaskService> instance = std::make_shared<TaskService>();
  return instance;
}

Json TaskService::Serialize(const HttpContextPtr& context) {
  Json body = RedfishResource::Serialize(context);
  body["CompletedTaskOverWritePolicy"] = "Manual";
  body["DateTime"] = FormatUtcTicks(UtcNowTicks());
  body["LifeCycleEventOnTaskStateChange"] = false;
  body["ServiceEnabled"] = true;
  // 1800 s give 30. The cast drops a remainder, so an expiry of 1830 s would also show as 30.
  body["TaskAutoDeleteTimeoutMinutes"] = std::chrono::duration_cast<std::chrono::minutes>(Task::kExpiry).count();
  body["Status"] = Status(Status::Enabled, Status::OK).Get(context);
  body["Tasks"] = GetOdataReference(tasks_);
  return body;
}

std::shared_ptr<RedfishObject> TaskService::Navigate(const std::string& segment) {
  return segment == "Tasks" ? tasks_ : nullptr;
}

void TaskService::AddTask(const std::shared_ptr<Task>& task) {
  // The Id comes before the listing because the task's "@odata.id" ends in it. fetch_add returns
  // the old value, so the first task is "1" and concurrent callers get different numbers.
  task->SetId(std::to_string(nextTask_.fetch_add(1)));
  tasks_->AppendMember(task);
}

void TaskService::RemoveTask(const std::string& id) { tasks_->RemoveMemberById(id); }

void TaskService::RemoveTask(const std::shared_ptr<Task>& task) { tasks_->EraseMember(task); }
