// TimeSynchronization and UTCTimeSynchronization: the clock set from a
// client's date and time, when the guard allows it.
#include <time.h>

#include <cerrno>
#include <filesystem>
#include <string>

#include "bacnet/handlers.h"
#include "bacnet/stack/datetime.h"
#include "bacnet/stack/timesync.h"
#include "common/amb_platform.h"
#include "common/eal_log.h"
#include "common/file_replace.h"

namespace {

struct {
  timesync_guard_function guard = nullptr;
  void* context = nullptr;
} g_timesync;

// Under a platform root other than "/" the seconds are recorded there
// instead of setting the machine's clock.
void SetClock(time_t seconds) {
  if (amb::IsDefaultRoot()) {
    timespec ts{};
    ts.tv_sec = seconds;
    clock_settime(CLOCK_REALTIME, &ts);
    return;
  }
  const std::string record = amb::SysPath("/var/run/ostrel_clock");
  std::error_code ec;
  std::filesystem::create_directories(amb::SysPath("/var/run"), ec);
  const amb::FileReplaceResult result = amb::ReplaceFileContent(record, std::to_string(seconds) + "\n", 0644);
  if (!result.ok()) {
    eal_log(EAL_ZONE_ERROR, "BACnet: cannot write %s, errno=%d\n", record.c_str(), result.error);
  }
}

void Synchronize(const char* name, bool utc, const uint8_t* service_request, uint16_t service_len) {
  RequestReader in(service_request, service_len);
  BACNET_DATE_TIME when;
  if (!timesync_decode_service_request(in, &when)) return;
  if (!datetime_is_valid(when.date, when.time)) {
    eal_log(EAL_ZONE_ERROR, "BACnet: %s, invalid date_time\n", name);
    return;
  }
  struct tm broken {};
  broken.tm_year = when.date.year < BACNET_DATE_YEAR_EPOCH ? 0 : when.date.year - BACNET_DATE_YEAR_EPOCH;
  broken.tm_mon = when.date.month - 1;
  broken.tm_mday = when.date.day;
  broken.tm_hour = when.time.hour;
  broken.tm_min = when.time.min;
  broken.tm_sec = when.time.sec;
  const time_t seconds = utc ? timegm(&broken) : mktime(&broken);
  if (seconds == static_cast<time_t>(-1)) {
    eal_log(EAL_ZONE_ERROR, "BACnet: %s, failed to convert time\n", name);
    return;
  }
  // The clock stamps the event log and decides certificate validity: an
  // unauthenticated datagram sets it only when nothing else keeps it.
  if (!g_timesync.guard || !g_timesync.guard(name, g_timesync.context)) {
    eal_log(EAL_ZONE_INFO, "BACnet: %s, NTP is enabled, time not set\n", name);
    return;
  }
  SetClock(seconds);
  char text[32] = {};
  ctime_r(&seconds, text);
  eal_log(EAL_ZONE_INFO, "BACnet: %s, set time: %s\n", name, text);
}

}  // namespace

void handler_timesync_set_guard(timesync_guard_function guard, void* context) {
  g_timesync.guard = guard;
  g_timesync.context = context;
}

void handler_timesync(const uint8_t* service_request, uint16_t service_len, BACNET_ADDRESS*) {
  Synchronize("handler_timesync", false, service_request, service_len);
}

void handler_timesync_utc(const uint8_t* service_request, uint16_t service_len, BACNET_ADDRESS*) {
  Synchronize("handler_timesync_utc", true, service_request, service_len);
}
