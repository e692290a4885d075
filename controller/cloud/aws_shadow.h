// The device shadow: the controller's state as the reported state of the AWS
// IoT device shadow (or the reported properties of the Azure device twin).
//
// A thread of its own publishes the document in fragments, 30 s after Start,
// then once per interval and at once after an outlet was switched: fragment
// 0 holds the general information and, on a power unit, the frequency, the
// phases and branch 1; each further fragment one branch, then one outlet
// (outlets switched since the last pass first). A fragment carries only the
// members whose value differs from what was last reported for it; the first
// fragment after the process start carries all. The metering readings of
// the phases, branches and outlets go out as sensor-reading responses on
// every pass. After each pass a keepalive "{}" follows.
//
// What was reported is kept per fragment in the saved documents: each
// fragment is built against a copy of its entry, and the copy is kept only
// when the fragment was published, so a change that could not be sent (the
// client reconnecting) is offered again at the next pass.
//
// Locks: the outlets' link (Mutex, then ConditionMutex) guards the interval,
// the outlet mask and the thread's wait; the thread holds neither during a
// pass. The saved documents belong to the thread (and to the test that
// drives RetrieveAndMergeData without it).
#pragma once

#include <atomic>
#include <cstdint>
#include <deque>
#include <string>
#include <thread>
#include <vector>

#include "common/SaHpi.h"
#include "controller/cloud/mqtt_dispatcher.h"
#include "controller/config/config_json.h"
#include "controller/power/outlet.h"

class cAmbAwsShadow {
 public:
  // `services`: what the fragments are read from.
  cAmbAwsShadow(cAmbMQTTDispatcher& dispatcher, cAmbCloudShadowServices& services);
  ~cAmbAwsShadow();
  cAmbAwsShadow(const cAmbAwsShadow&) = delete;
  cAmbAwsShadow& operator=(const cAmbAwsShadow&) = delete;

  // Seconds between passes after the first; taken at the next wait.
  void SetInterval(uint32_t seconds);
  // Registers with the outlets and starts the thread (once).
  void Start();
  // Wakes and joins the thread and leaves the outlets; harmless when never
  // started.
  void Stop();

  // The document of fragment `fragment` (null when nothing changed) with the
  // outlet order of `outletMask` (bit n-1: outlet n first). 1 while the
  // fragment exists, 0 past the last one or when the power unit's layout
  // cannot be read. The fragment's saved entries are updated only by
  // KeepFragment.
  int RetrieveAndMergeData(AmbJson& document, uint32_t fragment, uint64_t outletMask);
  // Records what the last RetrieveAndMergeData compared against as reported.
  void KeepFragment();
  // The saved entry `index` (null when there is none).
  AmbJson SavedDocument(size_t index) const;
  // Publishes the three metering readings from sensor `first` on.
  void PublishMeteringReadings(SaHpiUint32T resourceId, SaHpiUint32T first);
  // The changed general-information members into `delta` (delta rule).
  void PopulateGeneralInformation(AmbJson& delta, AmbJson& saved);
  // Publishes a non-empty fragment on the shadow's update topic (QoS 0):
  // whether the client took it.
  bool PublishFragment(const AmbJson& document);

 private:
  void ServiceThread();
  // One publishing pass with the outlets of `mask` first, and its keepalive.
  void PublishingPass(uint64_t mask);
  void PublishKeepalive();
  // The saved object of `key` within `saved` ("Phase 1" ...): its member, or
  // `saved` itself when there is none.
  static AmbJson& MemberOrSelf(AmbJson& saved, const std::string& key);
  // The pending copy of saved entry `index`, made at its first use in a
  // fragment.
  AmbJson& Pending(size_t index);
  void BranchFragment(AmbJson& delta, AmbJson& saved, uint32_t branch, uint32_t phase);
  // The outlet fragment: `k` is the outlet's zero-based index.
  void OutletFragment(AmbJson& delta, uint32_t branches, uint32_t k, uint32_t branch);
  std::string ObjectName(const char* kind, uint32_t number) const;

  cAmbMQTTDispatcher& m_Dispatcher;
  cAmbCloudShadowServices& m_Services;
  std::atomic<bool> m_StopFlag{false};
  std::thread m_Thread;
  cAmbOutletShadowLink m_Link;  // the outlet mask, the wait and (under Mutex) the interval
  uint32_t m_IntervalSeconds = 30;
  std::vector<AmbJson> m_SavedDocuments;
  // The entries of the fragment being built, by index, until KeepFragment.
  std::deque<std::pair<size_t, AmbJson>> m_Pending;
};

// The delta rule for one member: unless `saved` is empty (null, {} or []),
// a `value` equal to its member `key` (a missing one counts as "", 0, false
// or null after the value's type) adds nothing; otherwise `key` goes into
// `delta` (a member already there stays) and, unless `saved` is empty, into
// `saved`.
void AddJsonDelta(AmbJson& delta, AmbJson& saved, const std::string& key, const AmbJson& value);
// The delta rule for a sensor's reading (session 0): the read's error, 0
// when the reading is not supported (nothing added), -1010 for a reading
// that is not a number. A float that is not finite is null.
SaErrorT AddSensorReadingDelta(cAmbCloudShadowServices& api, AmbJson& delta, AmbJson& saved, const std::string& key,
                               SaHpiUint32T resourceId, SaHpiUint32T sensorNum);
