#include "snmp/agx_sensor_read.h"

#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>

#include "client/amb_client.h"
#include "snmp/agx_caches.h"
#include "snmp/agx_resmap.h"

namespace {

// Where a worker leaves its result; shared by the worker and the request.
struct ReadPlace {
  std::mutex mutex;
  std::condition_variable done_cv;
  bool done = false;
  SaErrorT rv = SA_ERR_HPI_ERROR;
  AgxValue value;
};

// The outstanding workers by row; used by the main thread only.
std::unordered_map<std::string, std::shared_ptr<ReadPlace>>& Outstanding() {
  static auto* outstanding = new std::unordered_map<std::string, std::shared_ptr<ReadPlace>>;
  return *outstanding;
}

void RunRead(AgxGetter get, AgxRow row, const std::shared_ptr<ReadPlace>& place) {
  SaErrorT rv = SA_ERR_HPI_ERROR;
  AgxValue value;
  SaHpiSessionIdT session = 0;
  if (saHpiSessionOpen(SAHPI_UNSPECIFIED_DOMAIN_ID, &session, nullptr) == SA_OK) {
    rv = get(session, row, value);
    saHpiSessionClose(session);
  } else {
    snmp_log(LOG_ERR, "AGX : %s : Cannot open HPI session\n", "HndRoIndexedParameter");
  }
  std::lock_guard<std::mutex> lock(place->mutex);
  place->rv = rv;
  place->value = std::move(value);
  place->done = true;
  place->done_cv.notify_all();
}

}  // namespace

bool AgxReadSensorBounded(AgxGetter get, const AgxRow& row, std::chrono::steady_clock::time_point deadline,
                          SaErrorT& rv, AgxValue& out) {
  auto& outstanding = Outstanding();
  const std::string key = AgxCacheKey({row.resource, row.instrument});
  if (auto it = outstanding.find(key); it != outstanding.end()) {
    bool done = false;
    {
      std::lock_guard<std::mutex> lock(it->second->mutex);
      done = it->second->done;
    }
    // Still reading: this request does not add a second worker.
    if (!done) return false;
    // A result that came too late is dropped.
    outstanding.erase(it);
  }
  auto place = std::make_shared<ReadPlace>();
  if (!AgxStartWorker([get, row, place] { RunRead(get, row, place); })) {
    snmp_log(LOG_ERR, "AGX : %s : Cannot create sensor reading thread\n", "HndRoIndexedParameter");
    return false;
  }
  std::unique_lock<std::mutex> lock(place->mutex);
  if (!place->done_cv.wait_until(lock, deadline, [&] { return place->done; })) {
    lock.unlock();
    outstanding[key] = std::move(place);
    return false;
  }
  rv = place->rv;
  out = place->value;
  return true;
}
