/*
 * Keeps the resource map in step with the controller over one session. Init discovers, subscribes,
 * walks the resource table and then starts EventLoop, which dispatches events under the service's
 * request mutex. When an event request fails, the same thread runs Reconnect, which opens a new
 * session and has Rediscover refresh the resources it kept. Stop ends the thread before it
 * releases the resources and the session. session_, subscribed_ and stopping_ are atomic because
 * the event thread shares them with the thread that calls Init and Stop.
 */
#include "redfish/backend/hpi_backend.h"

#include <algorithm>
#include <chrono>
#include <exception>
#include <mutex>

#include "client/amb_client.h"
#include "client/client_call.h"
#include "common/eal_log.h"
#include "common/hpi_text.h"
#include "redfish/backend/hpi_resource.h"
#include "redfish/redfish_service.h"
#include "redfish/stop_state.h"

namespace {

// Indexed by the event type's value, so the order must follow the HPI enumeration: SAHPI_ET_FUMI
// is 11, the last entry.
const char* const kEventTypeNames[] = {"Resource", "Domain", "Sensor", "Sensor Enable Change",
                                       "Hot Swap", "Watchdog", "HPI Software", "OEM",
                                       "User",     "DIMI",     "DIMI Update",  "FUMI"};
const char* const kResourceEventNames[] = {"Failure", "Restored", "Added", "Removed", "Inaccessible", "Updated"};

// N comes from the array itself, so a longer table needs no change here. With the twelve event
// names, value 12 gives "Unknown".
template <size_t N>
const char* NameOf(const char* const (&names)[N], SaHpiUint32T value) {
  return value < N ? names[value] : "Unknown";
}

}  // namespace

// Without a NUL, find gives npos and substr keeps the whole text.
std::string UpToNul(const std::string& text) { return text.substr(0, text.find('\0')); }

HpiRedfishBackend::HpiRedfishBackend() = default;

// With a reply time-out of 8 s the wait is 4 s; with 30 s it is 10 s, as half would be 15 s.
SaHpiTimeoutT HpiRedfishBackend::EventWaitNs() {
  const std::chrono::nanoseconds wait =
      std::min<std::chrono::nanoseconds>(std::chrono::seconds(10), amb::GetClientReplyTimeout() / 2);
  return wait.count();
}

HpiRedfishBackend::~HpiRedfishBackend() = default;

// With the id at 0, a later CloseSession sends no close for the lost session.
SaErrorT HpiRedfishBackend::Checked(SaErrorT result) {
  if (result == SA_ERR_HPI_NO_RESPONSE) session_ = 0;
  return result;
}

bool HpiRedfishBackend::Init(RedfishService& service, SaHpiSessionIdT session, StopState& stop) {
  service_ = &service;
  session_ = session;
  // A Stop before this start left it set, and the new event loop would end at its first time-out.
  stopping_ = false;
  try {
    if (Checked(saHpiDiscover(session_)) != SA_OK) {
      // Until OnInit has succeeded only the session needs releasing. After that the failure paths
      // use Stop, which also calls OnStop.
      CloseSession();
      return false;
    }
    eal_log(EAL_ZONE_INFO, "saHpiDiscover OK\n");
    if (!OnInit()) {
      CloseSession();
      return false;
    }
    eal_log(EAL_ZONE_INFO, "OnInit OK\n");
    initialized_ = true;
    // Subscribed before the walk, so that a change during the walk waits as an event instead of
    // being missed.
    if (Checked(saHpiSubscribe(session_)) != SA_OK) {
      Stop();
      return false;
    }
    subscribed_ = true;
    std::set<SaHpiResourceIdT> seen;
    DiscoverResources(seen);
    if (!OnDiscovered()) {
      Stop();
      return false;
    }
    // Started last: no event is dispatched before the walk has filled the map.
    eventThread_ = std::thread(&HpiRedfishBackend::EventLoop, this, std::ref(stop));
    eal_log(EAL_ZONE_VERBOSE, "Initialized\n");
    return true;
  } catch (const std::exception& e) {
    eal_log(EAL_ZONE_ERROR, "Caught exception: %s\n", e.what());
    Stop();
    return false;
  }
}

void HpiRedfishBackend::Stop() {
  // Set before the unsubscribe, so that the loop takes an error that follows as its end and not as
  // a lost controller.
  stopping_ = true;
  if (subscribed_) {
    Checked(saHpiUnsubscribe(session_));
    subscribed_ = false;
  }
  // The handlers use pointers into resources_, so the thread must be over before the map is
  // cleared. The caller must not hold the request mutex, which the thread may be waiting for; the
  // join would then never return.
  if (eventThread_.joinable()) eventThread_.join();
  if (initialized_) {
    OnStop();
    initialized_ = false;
  }
  // The chassis leave the tree: a start tried again lists them anew.
  for (auto& [id, resource] : resources_) resource->Remove();
  resources_.clear();
  CloseSession();
}

void HpiRedfishBackend::CloseSession() {
  // Takes the id and clears it in one step, so two callers can't close the same session.
  const SaHpiSessionIdT session = session_.exchange(0);
  if (session != 0) saHpiSessionClose(session);
}

HpiResource* HpiRedfishBackend::FindResource(SaHpiResourceIdT id) const {
  auto it = resources_.find(id);
  return it == resources_.end() ? nullptr : it->second.get();
}

bool HpiRedfishBackend::DiscoverResources(std::set<SaHpiResourceIdT>& seen) {
  SaHpiEntryIdT entry = SAHPI_FIRST_ENTRY;
  do {
    // Preset to the end marker, so the walk goes on only if the call names a next entry.
    SaHpiEntryIdT next = SAHPI_LAST_ENTRY;
    SaHpiRptEntryT rpt{};
    if (Checked(saHpiRptEntryGet(session_, entry, &next, &rpt)) != SA_OK) return false;
    eal_log(EAL_ZONE_INFO, "RPT Id %d, type=%d (%s)\n", static_cast<int>(rpt.ResourceId),
            static_cast<int>(EntityTypeOf(rpt.ResourceEntity)), HpiTextBufferString(rpt.ResourceTag).c_str());
    // Noted even when CreateResource ignores the entry; Rediscover only compares the ids with
    // those in the map.
    seen.insert(rpt.ResourceId);
    if (HpiResource* known = FindResource(rpt.ResourceId))
      known->OnUpdated(rpt);
    else if (std::unique_ptr<HpiResource> resource = CreateResource(rpt))
      AddResource(std::move(resource));
    entry = next;
  } while (entry != SAHPI_LAST_ENTRY);
  return true;
}

void HpiRedfishBackend::AddResource(std::unique_ptr<HpiResource> resource) {
  const SaHpiResourceIdT id = resource->ResourceId();
  // For a known id try_emplace does not take the new object, which is destroyed on return, and the
  // object in the map runs its Init again.
  auto it = resources_.try_emplace(id, std::move(resource)).first;
  it->second->Init();
}

void HpiRedfishBackend::EventLoop(StopState& stop) {
  for (;;) {
    SaHpiEventT event{};
    SaHpiRdrT rdr{};
    SaHpiRptEntryT rpt{};
    SaHpiEvtQueueStatusT queueStatus = 0;
    // The wait is made without the request mutex, so requests are served meanwhile; the lock is
    // taken only once an event is there to dispatch.
    const SaErrorT rv = Checked(saHpiEventGet(session_, EventWaitNs(), &event, &rdr, &rpt, &queueStatus));
    // A quiet spell is no error. While stopping, a time-out falls through to the return below.
    if (rv == SA_ERR_HPI_TIMEOUT && !stopping_) continue;
    if (rv != SA_OK) {
      if (stopping_) return;
      // Without its events the tree would go stale: the controller is
      // asked again until it serves (it restarts), and the tree read anew.
      eal_log(EAL_ZONE_ERROR, "SaHpiEventGet returned error %d, reconnecting to the controller\n", rv);
      if (!Reconnect(stop)) return;
      continue;
    }
    eal_log(EAL_ZONE_INFO, "HPI event received, event type=%d (%s)\n", static_cast<int>(event.EventType),
            NameOf(kEventTypeNames, event.EventType));
    std::lock_guard<TreeMutex> lock(service_->RequestMutex());
    try {
      Dispatch(event);
    } catch (const std::exception& e) {
      eal_log(EAL_ZONE_ERROR, "Caught exception: %s\n", e.what());
    } catch (...) {
      // A handler's refusal must not end the thread (nor the service).
      eal_log(EAL_ZONE_ERROR, "Caught exception: unknown\n");
    }
  }
}

bool HpiRedfishBackend::OpenSession(StopState& stop, SaHpiSessionIdT& session, const std::function<bool()>& giveUp) {
  std::chrono::milliseconds pause = kRetryFirst;
  SaErrorT logged = SA_OK;
  for (;;) {
    if (stop.Requested() || (giveUp && giveUp())) return false;
    session = 0;
    const SaErrorT rv = saHpiSessionOpen(SAHPI_UNSPECIFIED_DOMAIN_ID, &session, nullptr);
    if (rv == SA_OK) {
      if (logged != SA_OK) eal_log(EAL_ZONE_WARNING, "Opened a session after error=%d\n", logged);
      return true;
    }
    // Logs only when the error differs from the last one, so a controller that stays away does not
    // fill the log.
    if (rv != logged) eal_log(EAL_ZONE_ERROR, "Failed to open a session, error=%d, trying again\n", rv);
    logged = rv;
    // Waits in short steps, so that a stop of the backend alone is seen too.
    for (auto left = pause; left.count() > 0; left -= kRetryFirst) {
      if (stop.WaitFor(std::min(left, kRetryFirst)) || (giveUp && giveUp())) return false;
    }
    // The pauses run 100, 200, 400, 800 and then 1000 ms, as 1600 is cut to kRetryMost.
    pause = std::min(pause * 2, kRetryMost);
  }
}

bool HpiRedfishBackend::Reconnect(StopState& stop) {
  // The subscription belonged to the old session, so a Stop from now on has nothing to
  // unsubscribe.
  subscribed_ = false;
  CloseSession();
  for (;;) {
    SaHpiSessionIdT session = 0;
    if (!OpenSession(stop, session, [this] { return stopping_.load(); })) return false;
    // Every record's objects keep the session they were made with: they
    // are made anew. The resources and their chassis stay, so that the
    // tree's addresses and its power tree stay as clients know them.
    {
      // The session was opened without the lock, so requests go on while the controller is away.
      // The lock covers the rebuilding, so that none sees it half done.
      std::lock_guard<TreeMutex> lock(service_->RequestMutex());
      session_ = session;
      try {
        if (Rediscover()) {
          eal_log(EAL_ZONE_WARNING, "Controller connection restored, %zu resources\n", resources_.size());
          return true;
        }
      } catch (const std::exception& e) {
        eal_log(EAL_ZONE_ERROR, "Caught exception: %s\n", e.what());
      }
      // Rediscover can fail after it has subscribed, in the walk or in OnDiscovered.
      if (subscribed_) Checked(saHpiUnsubscribe(session_));
      subscribed_ = false;
      CloseSession();
    }
    // A controller that gives sessions but fails what follows is asked
    // again after a pause.
    if (stop.WaitFor(kRetryMost) || stopping_) return false;
  }
}

bool HpiRedfishBackend::Rediscover() {
  for (auto& [id, resource] : resources_) resource->DropRecords();
  if (Checked(saHpiDiscover(session_)) != SA_OK || Checked(saHpiSubscribe(session_)) != SA_OK) return false;
  subscribed_ = true;
  std::set<SaHpiResourceIdT> seen;
  // Must return before the sweep below: after a walk cut short, resources it did not reach would
  // count as gone and be removed.
  if (!DiscoverResources(seen)) return false;
  // What the restarted controller no longer has goes.
  for (auto it = resources_.begin(); it != resources_.end();) {
    if (seen.count(it->first) != 0) {
      ++it;
      continue;
    }
    it->second->Remove();
    it = resources_.erase(it);
  }
  return OnDiscovered();
}

// Runs with the request mutex held by EventLoop. Types without a case end with the log line
// written there.
void HpiRedfishBackend::Dispatch(const SaHpiEventT& event) {
  switch (event.EventType) {
    case SAHPI_ET_RESOURCE: OnResourceEvent(event); break;
    case SAHPI_ET_SENSOR: OnSensorEvent(event); break;
    case SAHPI_ET_HOTSWAP: OnHotSwapEvent(event); break;
    case SAHPI_ET_HPI_SW: OnSoftwareEvent(event); break;
    case SAHPI_ET_FUMI: OnFumiEvent(event); break;
    default: break;
  }
}

void HpiRedfishBackend::OnResourceEvent(const SaHpiEventT& event) {
  const SaHpiResourceEventTypeT type = event.EventDataUnion.ResourceEvent.ResourceEventType;
  const SaHpiResourceIdT source = event.Source;
  eal_log(EAL_ZONE_INFO, "HPI resource event received, event type=%d (%s), source=%d\n", static_cast<int>(type),
          NameOf(kResourceEventNames, type), static_cast<int>(source));
  auto it = resources_.find(source);
  if (it == resources_.end()) {
    // Only an added resource is looked up; other events for an unknown id, such as one
    // CreateResource ignored, are dropped.
    if (type != SAHPI_RESE_RESOURCE_ADDED) return;
    SaHpiRptEntryT rpt{};
    if (Checked(saHpiRptEntryGetByResourceId(session_, source, &rpt)) != SA_OK) return;
    if (std::unique_ptr<HpiResource> resource = CreateResource(rpt)) AddResource(std::move(resource));
    return;
  }
  HpiResource& resource = *it->second;
  switch (type) {
    case SAHPI_RESE_RESOURCE_FAILURE: resource.OnFailure(); break;
    case SAHPI_RESE_RESOURCE_RESTORED: resource.OnRestored(); break;
    case SAHPI_RESE_RESOURCE_INACCESSIBLE: resource.OnInaccessible(); break;
    case SAHPI_RESE_RESOURCE_REMOVED:
      resource.Remove();
      // Ends the life of the object behind `resource`, which must not be used after this.
      resources_.erase(it);
      break;
    case SAHPI_RESE_RESOURCE_UPDATED: {
      SaHpiRptEntryT rpt{};
      if (Checked(saHpiRptEntryGetByResourceId(session_, source, &rpt)) == SA_OK) resource.OnUpdated(rpt);
      break;
    }
    // An added event for a known resource ends here, for instance when the walk after the
    // subscription had already found it.
    default: break;
  }
}
