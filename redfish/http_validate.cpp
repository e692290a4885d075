/*
 * Matches what a client sent against what a resource supports and throws the HTTP error for a
 * mismatch; a normal return means the check passed. The splitters return views into the caller's
 * text, so that text must outlive their results.
 */
#include "redfish/http_validate.h"

#include "common/eal_log.h"
#include "redfish/http_error.h"

MediaTypeView SplitMediaType(std::string_view text) {
  const size_t slash = text.find('/');
  if (slash == std::string_view::npos) return {};
  std::string_view rest = text.substr(slash + 1);
  return {text.substr(0, slash), rest.substr(0, rest.find(';'))};
}

// With ',' the text "a, b," gives "a" and "b", while "a,,b" gives "a", "" and "b".
std::vector<std::string_view> SplitHeaderList(std::string_view text, char separator) {
  std::vector<std::string_view> items;
  size_t start = 0;
  for (;;) {
    const size_t end = text.find(separator, start);
    std::string_view item = text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
    while (!item.empty() && item.front() == ' ') item.remove_prefix(1);
    if (end == std::string_view::npos) {
      if (!item.empty()) items.push_back(item);
      return items;
    }
    items.push_back(item);
    start = end + 1;
  }
}

bool MediaTypeMatches(std::string_view offered, std::string_view supported) {
  const MediaTypeView o = SplitMediaType(offered);
  const MediaTypeView s = SplitMediaType(supported);
  return (o.type == "*" || o.type == s.type) && (o.subtype == "*" || o.subtype == s.subtype);
}

void ValidateContentType(std::string_view contentType, const std::string& supported) {
  if (!MediaTypeMatches(contentType, supported)) throw Http::UnsupportedMediaType(supported);
}

void ValidateAccept(std::string_view accept, const std::string& supported) {
  if (eal_zone_enabled(EAL_ZONE_TRACE)) {
    const MediaTypeView s = SplitMediaType(supported);
    eal_log(EAL_ZONE_TRACE, "validate accept: %s %s\n", std::string(accept).c_str(), supported.c_str());
    eal_log(EAL_ZONE_TRACE, "validate accept: %s %s\n", std::string(s.type).c_str(), std::string(s.subtype).c_str());
  }
  // One matching item is enough, whatever its place in the list. An empty `accept` yields no items
  // and so ends in NotAcceptable.
  for (std::string_view item : SplitHeaderList(accept, ','))
    if (MediaTypeMatches(item, supported)) return;
  throw Http::NotAcceptable(supported);
}

void ValidateMethod(std::string_view method, const std::string& allowed) {
  // The comparison is case-sensitive: "get" is not found in "GET HEAD".
  for (std::string_view word : SplitHeaderList(allowed, ' '))
    if (word == method) return;
  throw Http::MethodNotAllowed(allowed);
}
