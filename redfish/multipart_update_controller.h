// The firmware upload: a multipart/form-data POST to
// "/redfish/v1/UpdateService/multipart-update" whose first part,
// "UpdateParameters", holds the update's JSON parameters and whose second,
// "UpdateFile", the image. The image is streamed to the update manager;
// the answer is 202 with the task that carries the update.
#pragma once

#include "redfish/simple_controller.h"

class MultipartUpdateController : public SimpleController {
 public:
  using SimpleController::SimpleController;
  // The largest "UpdateParameters" part.
  static constexpr size_t kMaxParameters = 64 * 1024;
  // The largest image (the "MAX_IMAGE_SIZE" setting's default).
  static constexpr size_t kDefaultMaxImageSize = 64 * 1024 * 1024;

  bool StreamsBody() const override { return true; }
  void ProcessRequest(const HttpContextPtr& context) override;
  std::string GetAllowedMethods() const override { return "POST"; }
};
