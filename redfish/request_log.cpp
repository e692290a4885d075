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
  // Whole microseconds, formatted as integers: cheaper than a double's
  // conversion on every request.
  const long long us = std::max<long long>(
      0, std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - arrival).count());
  std::string method, path, peer;
  eal_log(EAL_ZONE_INFO, "%s %s %d %lld.%03lld ms %s\n", Printable(request.method, method),
          Printable(request.path, path), status, us / 1000, us % 1000,
          request.peer.empty() ? "-" : Printable(request.peer, peer));
}
