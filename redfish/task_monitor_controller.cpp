/*
 * Answers a request on a task's monitor from the state the task has at that moment: a final state
 * gives the task's own response, any other gives 202 and, for GET, the task itself.
 */
#include "redfish/task_monitor_controller.h"

#include "redfish/http_context.h"
#include "redfish/http_error.h"
#include "redfish/task.h"

void TaskMonitorController::ProcessRequest(const HttpContextPtr& context) {
  const std::string& method = context->request.method;
  if (method != "GET" && method != "HEAD" && method != "DELETE") throw Http::MethodNotAllowed("GET HEAD DELETE");
  // The result of Cancel is not looked at: the state read below decides, so a DELETE whose task is
  // not yet in a final state gets 202 without a body.
  if (method == "DELETE") task_->Cancel();
  HttpResponse& response = context->response;
  if (IsFinalTaskState(task_->State())) {
    HttpResponse final = task_->GetResponse();
    response.status = final.status;
    for (const auto& [name, value] : final.headers.Fields()) response.headers.Set(name, value);
    if (method != "HEAD" && !final.body.empty())
      SetTextBody(response, std::move(final.body), "application/octet-stream");
    return;
  }
  response.status = 202;
  response.headers.Set("Cache-Control", "no-cache");
  response.headers.Set("OData-Version", "4.0");
  response.headers.Set("ETag", task_->GetETag());
  if (method == "GET") {
    response.headers.Set("Content-Type", contentType_);
    response.body = task_->Get(context).Serialize();
  }
}
