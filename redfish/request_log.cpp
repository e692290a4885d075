#include "redfish/request_log.h"

#include <algorithm>
#include <cctype>

#include "common/eal_log.h"
#include "common/eal_string.h"

namespace {

// Most texts are printable already: they are copied only when they are not.
const char* Printable(const std::string& text, std::string& copy) {
  if (std::all_of(text.begin(), text.end(), [](char c) { return isprint(static_cast<unsigned char>(c)) != 0; }))
    return text.c_str();
  copy = eal_printable(text);
  return copy.c_str();
}

}  // namespace

void LogAnswer(const HttpRequest& request, int status, std::chrono::steady_clock::time_point arrival) {
  if (!eal_zone_enabled(EAL_ZONE_INFO)) return;
  const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - arrival).count();
  std::string method, path, peer;
  eal_log(EAL_ZONE_INFO, "%s %s %d %.3f ms %s\n", Printable(request.method, method), Printable(request.path, path),
          status, ms, request.peer.empty() ? "-" : Printable(request.peer, peer));
}
