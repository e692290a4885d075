/*
 * Splits header values of the form "token; name=value" into a token and a parameter map, and uses
 * them to build a form-data message from a MIME part. FromMimeMessage calls ParseHeaderValue for
 * the disposition and ParseMediaType for the content type; both rely on ParseParameters, a state
 * machine that reads one parameter per round.
 */
#include "redfish/form_data.h"

#include "redfish/http_error.h"

namespace utility {

namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

// The parameter list from `i` on (just after the ';' behind the token);
// false when a parameter is malformed.
bool ParseParameters(const char* text, size_t i, std::map<std::string, std::string>& out) {
  for (;;) {
    std::string name;
    std::string value;
    bool last = false;  // the list ends after this parameter
    // A comma ends the parameter before it (and the list); ';' or the end
    // ends it after it.
    auto ends = [&](char c) {
      if (c == ',') return last = true;
      if (c != ';' && c != '\0') return false;
      last = c == '\0';
      // At the end of the text this steps past the NUL, so `last` must stop the outer loop before
      // text[i] is read again.
      ++i;
      return true;
    };
    // States 0 and 2 can move on without consuming the character, so that states 1 and 4 see it as
    // their first.
    int state = 0;
    for (bool done = false; !done;) {
      const char c = text[i];
      switch (state) {
        case 0:  // before the name
          if (IsBlank(c)) ++i;
          else if (ends(c)) done = true;
          else state = 1;
          break;
        case 1:  // in the name
          // A name needs its '=' directly behind it: "a" and "a =1" are malformed.
          if (IsBlank(c) || c == ',' || c == ';' || c == '\0') return false;
          if (c == '=') state = 2;
          else name += c;
          ++i;
          break;
        case 2:  // after '='
          if (ends(c)) {
            done = true;
          } else if (IsBlank(c) || c == '"') {
            // A blank right after '=' means an empty value, so "a= 1" fails in state 5 at the 1.
            state = IsBlank(c) ? 5 : 3;
            ++i;
          } else {
            state = 4;
          }
          break;
        case 3:  // quoted value: everything up to the closing quote
          if (c == '\0') return false;
          // A backslash is no escape here: it is kept, and the next quote ends the value.
          if (c == '"') state = 5;
          else value += c;
          ++i;
          break;
        case 4:  // plain value
          if (ends(c)) {
            done = true;
          } else {
            if (IsBlank(c)) state = 5;
            else value += c;
            ++i;
          }
          break;
        case 5:  // after the value
          if (IsBlank(c)) ++i;
          else if (ends(c)) done = true;
          else return false;
          break;
      }
    }
    // emplace keeps the first of two equal names: "a=1;a=2" gives 1. An empty name, as from ";;",
    // is dropped.
    if (!name.empty()) out.emplace(std::move(name), std::move(value));
    if (last) return true;
  }
}

}  // namespace

// Reads up to the first comma. Empty text succeeds with an empty token, and `out` is left alone on
// failure.
bool ParseHeaderValue(const std::string& text, HeaderValue& out, bool with_parameters) {
  const char* s = text.c_str();  // the terminating NUL ends the input
  size_t i = 0;
  while (IsBlank(s[i])) ++i;
  std::string token;
  bool parameters = false;
  if (s[i] != ',' && s[i] != '\0') {
    for (;; ++i) {
      const char c = s[i];
      if (c == '\0' || c == ',') break;
      if (c == ';') {
        parameters = true;
        ++i;
        break;
      }
      if (IsBlank(c)) {
        // One blank or tab may follow the token.
        const char next = s[i + 1];
        if (next == ';') {
          parameters = true;
          // Skips the blank and the ';' to where ParseParameters starts. With two blanks `next` is
          // itself a blank and the text is refused.
          i += 2;
        } else if (next != ',' && next != '\0') {
          return false;
        }
        break;
      }
      token += c;
    }
  }
  std::map<std::string, std::string> parsed;
  if (with_parameters && parameters && !ParseParameters(s, i, parsed)) return false;
  out.value = std::move(token);
  for (auto& [name, value] : parsed) out.parameters.emplace(name, std::move(value));
  return true;
}

bool ParseMediaType(const std::string& text, MediaType& out, bool with_parameters) {
  HeaderValue header;
  if (!ParseHeaderValue(text, header, with_parameters)) return false;
  const size_t slash = header.value.find('/');
  // Refuses "text", "/plain" and "text/"; "a/b/c" passes with the subtype "b/c".
  if (slash == std::string::npos || slash == 0 || slash + 1 == header.value.size()) return false;
  out.type = header.value.substr(0, slash);
  out.subtype = header.value.substr(slash + 1);
  if (with_parameters) out.parameters = std::move(header.parameters);
  return true;
}

// The disposition must be "form-data" in exactly that case and carry a name. The filename and the
// content type may be absent, and their fields then keep their defaults, but a malformed content
// type rejects the part.
FormDataMessagePtr FormDataMessage::FromMimeMessage(const MimeMessage& part) {
  const std::string* disposition = part.headers.Find("Content-Disposition");
  if (disposition == nullptr) throw Http::BadRequest("Missing Content-Disposition");
  auto message = std::make_shared<FormDataMessage>();
  HeaderValue header;
  if (!ParseHeaderValue(*disposition, header, true)) throw Http::BadRequest("Content-Disposition: Parse error");
  if (header.value != "form-data") throw Http::BadRequest("Content-Disposition: Invalid disposition type");
  const auto name = header.parameters.find("name");
  if (name == header.parameters.end()) throw Http::BadRequest("Content-Disposition: Missing name parameter");
  message->disposition = header.value;
  message->name = name->second;
  if (const auto filename = header.parameters.find("filename"); filename != header.parameters.end())
    message->filename = filename->second;
  if (const std::string* type = part.headers.Find("Content-Type"))
    if (!ParseMediaType(*type, message->content_type, true)) throw Http::BadRequest("Content-Type: Parse error");
  message->body = part.body;
  return message;
}

}  // namespace utility
