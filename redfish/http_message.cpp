/*
 * Keeps the fields and body of a request or an answer apart from the HTTP library, and decodes
 * percent-encoded text. Header lookup, replacement and removal share one case-insensitive
 * comparison over a plain list of fields. A request body comes from the callbacks set on the
 * request or, without them, from the text stored in it, so callers read both the same way.
 */
#include "redfish/http_message.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <memory>

// Header names and the words compared are ASCII: the comparison needs no
// locale.
bool EqualsIgnoreCase(std::string_view a, std::string_view b) {
  auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
  return a.size() == b.size() &&
         std::equal(a.begin(), a.end(), b.begin(), [&](char x, char y) { return lower(x) == lower(y); });
}

// The pointer leads into the list itself, so a later Set or Remove may leave it dangling.
const std::string* HttpHeaders::Find(std::string_view name) const {
  for (const Field& f : fields_)
    if (EqualsIgnoreCase(f.first, name)) return &f.second;
  return nullptr;
}

std::string HttpHeaders::Get(std::string_view name) const {
  const std::string* v = Find(name);
  return v ? *v : std::string();
}

void HttpHeaders::Set(std::string_view name, std::string value) {
  for (Field& f : fields_)
    if (EqualsIgnoreCase(f.first, name)) {
      f.second = std::move(value);
      return;
    }
  // Room for the fields of a typical request or answer at once, rather
  // than growing one field at a time.
  if (fields_.capacity() == 0) fields_.reserve(kFirstFields);
  fields_.emplace_back(std::string(name), std::move(value));
}

void HttpHeaders::Remove(std::string_view name) {
  std::erase_if(fields_, [&](const Field& f) { return EqualsIgnoreCase(f.first, name); });
}

HttpRequest::BodyStream HttpRequest::OpenBodyStream() const {
  if (bodyStream) return bodyStream;
  // The offset is shared because a std::function may be copied: all copies of one stream go on
  // from the same position.
  auto offset = std::make_shared<size_t>(0);
  return [text = body, offset](char* buffer, size_t size) -> long {
    const size_t n = std::min(size, text.size() - *offset);
    std::memcpy(buffer, text.data() + *offset, n);
    *offset += n;
    return static_cast<long>(n);
  };
}

HttpRequest::BodyStatus HttpRequest::ReadBody(size_t limit, std::string& out) const {
  if (bodyReader) return bodyReader(limit, out);
  // A body of exactly `limit` bytes still passes; on TooLarge `out` keeps what it held.
  if (body.size() > limit) return BodyStatus::TooLarge;
  out = body;
  return BodyStatus::Ok;
}

void SetTextBody(HttpResponse& response, std::string text, const std::string& contentType) {
  response.body = std::move(text);
  if (!response.headers.Has("Content-Type")) response.headers.Set("Content-Type", contentType);
}

std::string PercentDecode(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '%' && i + 2 < text.size() && std::isxdigit(static_cast<unsigned char>(text[i + 1])) &&
        std::isxdigit(static_cast<unsigned char>(text[i + 2]))) {
      out.push_back(static_cast<char>(std::stoi(std::string(text.substr(i + 1, 2)), nullptr, 16)));
      // Skips both digits, so decoded text is not decoded again: "%2524" gives "%24".
      i += 2;
    } else {
      out.push_back(text[i]);
    }
  }
  return out;
}
