#include "snmp/agx_sensor_read.h"

#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>

#include "client/amb_client.h"
#include "snmp/agx_caches.h"
#include "snmp/agx_workers.h"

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

SaErrorT RunRead(SaHpiSessionIdT session, AgxGetter get, const AgxRow& row, const std::shared_ptr<ReadPlace>& place) {
  AgxValue value;
  const SaErrorT rv = session != 0 ? get(session, row, value) : SA_ERR_HPI_NO_RESPONSE;
  if (rv == SA_ERR_HPI_INVALID_SESSION) return rv;  // read again in a new session
  std::lock_guard<std::mutex> lock(place->mutex);
  place->rv = rv;
  place->value = std::move(value);
  place->done = true;
  place->done_cv.notify_all();
  return rv;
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
  if (!AgxWorkSubmit(kAgxAnyOrder, [get, row, place](SaHpiSessionIdT session) {
        return RunRead(session, get, row, place);
      })) {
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
