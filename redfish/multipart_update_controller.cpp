/*
 * Takes a firmware upload in one pass over a streamed body. ProcessRequest checks the headers,
 * then pulls two parts in order from one MultipartMessageReader: the JSON parameters are read
 * whole into memory, while the image is passed on with its content still to be read. The upgrade
 * is started only after both parts are accepted, so a request refused by these checks starts
 * nothing. The answer is built from the activation's task.
 */
#include "redfish/multipart_update_controller.h"

#include <charconv>

#include "common/eal_log.h"
#include "common/eal_string.h"
#include "redfish/config.h"
#include "redfish/form_data.h"
#include "redfish/http_context.h"
#include "redfish/http_error.h"
#include "redfish/multipart_reader.h"
#include "redfish/redfish_service.h"
#include "redfish/task.h"
#include "redfish/update_service.h"

namespace {

// A whole unsigned decimal number; the empty text reads as 0.
bool ParseLength(const std::string& text, size_t& value) {
  value = 0;
  if (text.empty()) return true;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // `value` counts only when the result is true: "12x" stores 12 but fails, because `end` stops at
  // the x. A sign, a leading blank or a number too large for size_t fails as well.
  return error == std::errc() && end == text.data() + text.size();
}

size_t MaxImageSize() {
  size_t size = MultipartUpdateController::kDefaultMaxImageSize;
  if (Config::singleton_ptr != nullptr) {
    const std::string& text = Config::singleton_ptr->Lookup("MAX_IMAGE_SIZE");
    // ParseLength takes the empty text as 0, so an empty setting is ruled out first; otherwise it
    // would set the limit to 0. A malformed setting keeps the default.
    if (size_t value = 0; !text.empty() && ParseLength(text, value)) size = value;
  }
  return size;
}

}  // namespace

void MultipartUpdateController::ProcessRequest(const HttpContextPtr& context) {
  CheckMethod(context, "POST");
  const HttpRequest& request = context->request;
  utility::MediaType type;
  if (!utility::ParseMediaType(request.headers.Get("Content-Type"), type, true))
    throw Http::BadRequest("Missing Content-Type header");
  if (type.type != "multipart" || type.subtype != "form-data")
    throw Http::MessageError(415, "Unsupported media type: use multipart/form-data");
  const auto boundary = type.parameters.find("boundary");
  // RFC 2046 limits a boundary to 70 characters.
  if (boundary == type.parameters.end() || boundary->second.empty() || boundary->second.size() > 70)
    throw Http::BadRequest("Invalid boundary");
  // The declared length counts the whole body, delimiters and parameters included. An empty header
  // value passes as 0; the reader then finds no part, and the request ends at the UpdateParameters
  // check.
  const std::string* lengthText = request.headers.Find("Content-Length");
  size_t length = 0;
  if (lengthText == nullptr || !ParseLength(*lengthText, length)) throw Http::BadRequest("Missing Content-Length header");
  // Refused before a byte of the body is read.
  if (length > MaxImageSize()) throw Http::PayloadTooLarge();

  const auto reader =
      utility::MultipartMessageReader::make_reader(request.OpenBodyStream(), length, boundary->second);
  std::shared_ptr<utility::MimeMessage> part = reader->next_part();
  utility::FormDataMessagePtr parameters;
  if (part) {
    parameters = utility::FormDataMessage::FromMimeMessage(*part);
    eal_log(EAL_ZONE_TRACE, "Body part #1: name=%s Content-Type=%s/%s\n", eal_printable(parameters->name).c_str(),
            eal_printable(parameters->content_type.type).c_str(),
            eal_printable(parameters->content_type.subtype).c_str());
  }
  if (!parameters || parameters->name != "UpdateParameters") throw Http::BadRequest("Missing UpdateParameters part");
  if (parameters->content_type.type != "application" || parameters->content_type.subtype != "json")
    throw Http::BadRequest("Invalid Content Type: must be application/json");
  std::string text;
  // Must come before the second next_part(), which discards whatever is unread of the open part.
  parameters->body->ReadAll(text, kMaxParameters);
  UpdateParameters update;
  ParseUpdateParameters(Json::Parse(text), update);

  part = reader->next_part();
  utility::FormDataMessagePtr image;
  if (part) {
    image = utility::FormDataMessage::FromMimeMessage(*part);
    eal_log(EAL_ZONE_TRACE, "Body part #2: name=%s filename=%s Content-Type=%s/%s\n",
            eal_printable(image->name).c_str(), eal_printable(image->filename).c_str(),
            eal_printable(image->content_type.type).c_str(), eal_printable(image->content_type.subtype).c_str());
  }
  if (!image || image->name != "UpdateFile") throw Http::BadRequest("Missing UpdateFile part");
  if (image->content_type.type != "application" || image->content_type.subtype != "octet-stream")
    throw Http::BadRequest("Invalid Content Type: must be application/octet-stream");

  const std::shared_ptr<UpdateService> service = context->service->GetService<UpdateService>();
  if (!service || !service->GetManager()) throw Http::InternalGenericError();
  const std::shared_ptr<UpgradeActivation> activation = service->GetManager()->Start(context, update);
  if (!activation) throw Http::InternalGenericError();
  // A part's body holds a shared pointer to the reader, so the reader lives as long as that body
  // does, even after the local `reader` is gone.
  activation->Transfer(image);
  const std::shared_ptr<Task> task = activation->GetTask();

  HttpResponse& response = context->response;
  response.status = 202;
  response.headers.Set("Location", task->GetOdataId() + "/monitor");
  response.headers.Set("Content-Type", contentType_);
  response.headers.Set("Cache-Control", "no-cache");
  response.headers.Set("OData-Version", "4.0");
  response.headers.Set("ETag", task->GetETag());
  response.body = task->Get(context).Serialize();
}
