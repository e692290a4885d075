// Structured header values (a token, then "; name=value" parameters), media
// types, and the form-data parts of a multipart/form-data body, which name
// themselves by their Content-Disposition.
#pragma once

#include <map>
#include <memory>
#include <string>

#include "redfish/multipart_reader.h"

namespace utility {

struct HeaderValue {
  std::string value;  // the leading token
  std::map<std::string, std::string> parameters;  // names as written, case matters
};

struct MediaType {
  std::string type;
  std::string subtype;
  std::map<std::string, std::string> parameters;
};

// True when `text` is well formed; then out.value is the token and, with
// `with_parameters`, the parameters are added (a name already there keeps
// its value). A parameter list ends at a comma.
bool ParseHeaderValue(const std::string& text, HeaderValue& out, bool with_parameters);
// "type/subtype" with text on both sides of the first '/'; `out` is left
// unchanged on false.
bool ParseMediaType(const std::string& text, MediaType& out, bool with_parameters);

struct FormDataMessage;
using FormDataMessagePtr = std::shared_ptr<FormDataMessage>;

struct FormDataMessage {
  std::string disposition;  // "form-data"
  std::string name;
  std::string filename;     // empty when the part has none
  MediaType content_type;   // all empty when the part has none
  std::shared_ptr<PartBody> body;

  // The form-data part of a MIME part; throws Http::BadRequest.
  static FormDataMessagePtr FromMimeMessage(const MimeMessage& part);
};

}  // namespace utility
