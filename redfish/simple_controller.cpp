/*
 * Answers GET requests for fixed documents. The JSON and file controllers first run
 * SimpleController::ProcessRequest, which checks the method and sets the status and the
 * Content-Type, and then add their own body and headers.
 */
#include "redfish/simple_controller.h"

#include <cerrno>
#include <fstream>
#include <iterator>
#include <system_error>

#include "redfish/http_context.h"

std::shared_ptr<ResourceController> SimpleController::GetController(const HttpContextPtr&, const std::string&) {
  return nullptr;
}

void SimpleController::ProcessHeaders(const HttpContextPtr& context) { CheckAccept(context, contentType_); }

void SimpleController::ProcessQuery(const HttpContextPtr& context) { ProcessQueryOptions(context, {}); }

void SimpleController::ProcessRequest(const HttpContextPtr& context) {
  // Stands before the response is touched, so the status 200 is set only after the method check.
  CheckMethod(context, "GET");
  context->response.status = 200;
  context->response.headers.Set("Content-Type", contentType_);
}

void SimpleJsonController::ProcessRequest(const HttpContextPtr& context) {
  SimpleController::ProcessRequest(context);
  context->response.body = document_.Serialize();
  context->response.headers.Set("OData-Version", "4.0");
  context->response.headers.Set("Cache-Control", "no-cache");
}

void SimpleFileController::ProcessRequest(const HttpContextPtr& context) {
  SimpleController::ProcessRequest(context);
  // Clears what an earlier call may have left, so that the exception below does not report a stale
  // error. An open that fails without setting errno counts as ENOENT.
  errno = 0;
  std::ifstream in(path_, std::ios::binary);
  if (!in) throw std::system_error(errno ? errno : ENOENT, std::generic_category(), path_);
  context->response.body.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  if (in.bad()) throw std::system_error(EIO, std::generic_category(), path_);
  context->response.headers.Set("Cache-Control", "no-cache");
}
