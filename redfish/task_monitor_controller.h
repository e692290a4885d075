// The monitor of a task, its "@odata.id" + "/monitor": 202 with the task
// while it runs, the task's final answer once it has finished. DELETE
// cancels the task first.
#pragma once

#include <memory>

#include "redfish/simple_controller.h"

class Task;

class TaskMonitorController : public SimpleController {
 public:
  TaskMonitorController(std::string contentType, std::shared_ptr<Task> task)
      : SimpleController(std::move(contentType)), task_(std::move(task)) {}
  void ProcessRequest(const HttpContextPtr& context) override;
  std::string GetAllowedMethods() const override { return "GET HEAD DELETE"; }

 private:
  std::shared_ptr<Task> task_;
};
