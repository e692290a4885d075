// The parser of request bodies: the HTTP library's JSON parser (its error
// texts are what clients get in 400 answers), turned into our JSON value.
// This is one of the two files that include the library's headers.
#include <cpprest/json.h>

#include "redfish/json.h"

namespace {

Json Convert(const web::json::value& v) {
  switch (v.type()) {
    case web::json::value::Null: return Json();
    case web::json::value::Boolean: return Json(v.as_bool());
    case web::json::value::String: return Json(v.as_string());
    case web::json::value::Number: {
      const web::json::number& n = v.as_number();
      if (n.is_int64()) return Json(n.to_int64());
      if (n.is_uint64()) return Json(n.to_uint64());
      return Json(n.to_double());
    }
    case web::json::value::Array: {
      Json a = Json::Array();
      for (const web::json::value& e : v.as_array()) a.push_back(Convert(e));
      return a;
    }
    case web::json::value::Object: {
      Json o = Json::Object();
      for (const auto& [key, value] : v.as_object()) o[key] = Convert(value);
      return o;
    }
  }
  return Json();
}

}  // namespace

Json Json::Parse(std::string_view text) {
  try {
    // The parser limits the nesting depth, so neither it nor the conversion
    // can exhaust a worker thread's stack.
    return Convert(web::json::value::parse(std::string(text)));
  } catch (const web::json::json_exception& e) {
    throw JsonError(e.what());
  }
}
