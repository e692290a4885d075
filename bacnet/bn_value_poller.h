// The values BACnet reads, kept current without holding the server's
// receive loop: a thread with a controller session of its own reads every
// sensor's reading and event state, every control's mode and state, the
// Device's texts and the event log's state, pass after pass (units, descriptions and the severity of
// a set state more seldom), and hands what it read to the main loop, which
// applies it to the instruments (their change-of-value decision included)
// and answers reads from it.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "common/AmbHpi.h"
#include "common/SaHpi.h"

// Whether reads answer from polled values (set while the poller runs);
// otherwise every read asks the controller.
bool& BnValuesPolled();

// One instrument the poller reads.
struct BnPollTarget {
  SaHpiResourceIdT resource = 0;
  SaHpiRdrTypeT type = SAHPI_SENSOR_RDR;
  SaHpiUint32T number = 0;
  // Its RDR is read again for the units (they follow the session user's
  // unit system).
  bool units_follow_user = false;
};

// What one pass read of one instrument; each part only when its read
// succeeded.
struct BnPolledValue {
  BnPollTarget target;
  // When the reads of this instrument began: a value read before a write
  // of the instrument ended is older than what the write set.
  std::chrono::steady_clock::time_point read_at;
  bool has_value = false;
  SaHpiSensorReadingT reading{};
  SaHpiEventStateT event_state = 0;
  SaHpiCtrlModeT mode = 0;
  SaHpiCtrlStateT control_state{};
  // The most severe severity of a sensor's set states (none when no state
  // is set).
  bool has_severity = false;
  SaHpiSeverityT severity = 0;
  bool has_rdr = false;
  SaHpiRdrT rdr{};
  bool has_extended = false;
  AmbHpiExtendedSensorRdrT extended{};
  bool has_description = false;
  std::string description;
};

// What the poller read since the main loop last took it.
struct BnPolledBatch {
  std::vector<BnPolledValue> values;
  std::map<SaHpiResourceIdT, std::string> resource_descriptions;
  // The Device's texts by property, and when their reads began.
  std::map<uint32_t, std::string> device_texts;
  std::chrono::steady_clock::time_point device_texts_read_at;
  // The controller's event log: its size, entries and state, and the
  // entries it ever logged.
  bool has_event_log = false;
  SaHpiEventLogInfoT event_log{};
  SaHpiUint32T event_log_total = 0;
  bool empty() const {
    return values.empty() && resource_descriptions.empty() && device_texts.empty() && !has_event_log;
  }
};

class cBnValuePoller {
 public:
  // The pause between passes, and every how many passes the seldom reads
  // are made. The instruments a client watches (SetWanted) are read again
  // every kWantedPause meanwhile, and between batches of a pass.
  static constexpr std::chrono::milliseconds kPassPause{1000};
  static constexpr std::chrono::milliseconds kWantedPause{200};
  static constexpr unsigned kSeldomEvery = 30;

  cBnValuePoller() = default;
  ~cBnValuePoller() { Stop(); }
  cBnValuePoller(const cBnValuePoller&) = delete;
  cBnValuePoller& operator=(const cBnValuePoller&) = delete;

  // Starts the thread (once); its session is opened there, and opened
  // again after the controller was lost.
  void Start();
  // Ends the thread and its session; reads ask the controller again.
  void Stop();
  // The instruments and resources to read from the next pass on; a new
  // instrument is read at once, seldom reads included.
  void SetTargets(std::vector<BnPollTarget> targets, std::vector<SaHpiResourceIdT> resources);
  // The instruments clients read or subscribed to lately: their values are
  // kept fresher.
  void SetWanted(std::vector<BnPollTarget> wanted);
  // Moves what was read since the last call into `batch`.
  void Take(BnPolledBatch* batch);
  // Waits up to `wait` for the first whole pass (seldom reads included)
  // since Start; whether it has ended.
  bool WaitFirstPass(std::chrono::milliseconds wait);

 private:
  void Run();
  // Waits up to `pause` or until stopped or given new targets; false when
  // stopped.
  bool Pause(std::chrono::milliseconds pause);
  void Publish(BnPolledBatch& batch);

  std::thread m_thread;
  std::mutex m_mutex;
  std::condition_variable m_wake;
  bool m_stop = false;
  bool m_targets_changed = false;
  bool m_first_pass_done = false;
  std::vector<BnPollTarget> m_targets;
  std::vector<BnPollTarget> m_wanted;
  std::vector<SaHpiResourceIdT> m_resources;
  BnPolledBatch m_ready;
};
