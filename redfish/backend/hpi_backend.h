// The HPI backend core: one object per process mirrors the controller's
// domain into resources (one HpiResource per RPT entry, one record per RDR)
// that build and refresh the Redfish tree. It owns the controller session,
// the resource map and the event thread, which follows the controller's
// events. The product backend derives from it and decides which class
// represents each resource and what happens around discovery.
#pragma once

#include <atomic>
#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <thread>

#include "common/SaHpi.h"

class Chassis;
class HpiResource;
class Manager;
class RedfishService;
class StopState;

class HpiRedfishBackend {
 public:
  HpiRedfishBackend();
  // The product backend stops itself before its part is gone.
  virtual ~HpiRedfishBackend();
  HpiRedfishBackend(const HpiRedfishBackend&) = delete;
  HpiRedfishBackend& operator=(const HpiRedfishBackend&) = delete;

  // Discovery, subscription and the event thread, on the open controller
  // session `session` (the backend closes it at Stop). True when the
  // backend runs; a failed start has stopped it again. When the event
  // thread loses the controller (a restart of it), it opens a new session
  // as OpenSession does, reads the resources anew and goes on with their
  // events; meanwhile the tree is served as it was.
  bool Init(RedfishService& service, SaHpiSessionIdT session, StopState& stop);
  // Opens a controller session, trying again after a pause that grows to
  // kRetryMost while the controller cannot give one (not running yet,
  // restarting, no session free); each new cause is logged once. False
  // when `stop` is requested (or `giveUp` says so) first.
  static bool OpenSession(StopState& stop, SaHpiSessionIdT& session,
                          const std::function<bool()>& giveUp = nullptr);
  static constexpr std::chrono::milliseconds kRetryFirst{100};
  static constexpr std::chrono::milliseconds kRetryMost{1000};
  // Ends the event thread, releases every resource and closes the session.
  void Stop();

  // The resource with exactly that id, or null. Used on the event thread and
  // under the request mutex.
  HpiResource* FindResource(SaHpiResourceIdT id) const;

  // The controller session (0 once the controller was lost).
  SaHpiSessionIdT SessionId() const { return session_; }
  // Passes `result` on; -1012 (no connection) first drops the session id.
  SaErrorT Checked(SaErrorT result);
  RedfishService* Service() const { return service_; }

  // The chassis of the whole unit, set by the product backend's top
  // resource; every chassis made after it is contained in it.
  const std::shared_ptr<Chassis>& GetTopChassis() const { return topChassis_; }
  void SetTopChassis(std::shared_ptr<Chassis> chassis) { topChassis_ = std::move(chassis); }
  // The manager of the service, set by the product backend before the
  // resources are discovered; every chassis is linked with it.
  const std::shared_ptr<Manager>& GetManager() const { return manager_; }
  void SetManager(std::shared_ptr<Manager> manager) { manager_ = std::move(manager); }

  // The wait of one event request in nanoseconds: 10 s, and at most half
  // the client library's reply time-out, after which it would end the
  // exchange as if the controller were lost.
  static SaHpiTimeoutT EventWaitNs();

 protected:
  // The resource object for an RPT entry, or none to ignore the entry.
  virtual std::unique_ptr<HpiResource> CreateResource(const SaHpiRptEntryT& entry) = 0;
  // Product start-up after the controller's discovery; false stops.
  virtual bool OnInit() = 0;
  // After the walk of the resource table; false stops the backend.
  virtual bool OnDiscovered() = 0;
  virtual void OnStop() = 0;
  // Event handlers, called on the event thread under the request mutex.
  // A resource event adds, updates or removes the resource it names.
  virtual void OnResourceEvent(const SaHpiEventT& event);
  virtual void OnHotSwapEvent(const SaHpiEventT&) {}
  virtual void OnSoftwareEvent(const SaHpiEventT&) {}
  virtual void OnSensorEvent(const SaHpiEventT&) {}
  virtual void OnFumiEvent(const SaHpiEventT&) {}

 private:
  // The walk of the resource table: a new resource is made and added, one
  // known already takes its entry anew (HpiResource::OnUpdated). The ids
  // walked go into `seen`; false when the walk ended early.
  bool DiscoverResources(std::set<SaHpiResourceIdT>& seen);
  // Keeps the map's object when the id is known already, then runs Init on
  // the one in the map.
  void AddResource(std::unique_ptr<HpiResource> resource);
  void EventLoop(StopState& stop);
  // After the controller was lost: a new session, subscribed, and every
  // resource read anew on it. False when the backend stops first.
  bool Reconnect(StopState& stop);
  // On the new session, under the tree lock: every record's objects keep
  // the session they were made with, so they are made anew; the resources
  // and their chassis stay, so that the tree's addresses and its power tree
  // stay as clients know them. False when the controller failed meanwhile.
  bool Rediscover();
  void Dispatch(const SaHpiEventT& event);
  void CloseSession();

  RedfishService* service_ = nullptr;
  std::atomic<SaHpiSessionIdT> session_{0};
  bool initialized_ = false;
  std::atomic<bool> subscribed_{false};  // also set by the event thread when it reconnects
  std::atomic<bool> stopping_{false};
  std::thread eventThread_;
  std::map<SaHpiResourceIdT, std::unique_ptr<HpiResource>> resources_;
  std::shared_ptr<Chassis> topChassis_;
  std::shared_ptr<Manager> manager_;
};

// A controller text up to its first NUL.
std::string UpToNul(const std::string& text);
