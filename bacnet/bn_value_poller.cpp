// The poller of the values BACnet reads.
#include "bacnet/bn_value_poller.h"

#include <algorithm>

#include "bacnet/bn_hpi_connector.h"
#include "bacnet/property_text.h"
#include "common/eal_log.h"
#include "common/hpi_text.h"

namespace {

// Values are handed over in batches of this many instruments, so the first
// ones of a long pass are answered from early.
constexpr size_t kBatch = 32;

// The most severe severity the controller gives the set states.
bool ReadSeverity(cBnHPIConnector& connector, const BnPollTarget& target, SaHpiEventStateT states,
                  SaHpiSeverityT* severity) {
  // The number of set bits tells how many entries of `severities` count: states 0x0005 has two, so
  // only the first two are compared. HPI numbers severities from critical = 0 upwards, so the
  // smallest is the most severe.
  int count = 0;
  for (unsigned bit = 0; bit < 16; ++bit) count += (states >> bit) & 1;
  SaHpiSeverityT severities[16] = {};
  // With no state set there is nothing to compare, and the zeroed array would read as critical.
  if (count == 0 || !connector.SensorStateSeverityGet(target.resource, target.number, states, severities)) return false;
  *severity = *std::min_element(severities, severities + count);
  return true;
}

// The value of an instrument (a sensor's reading and event state with the
// severity of its set states, a control's mode and state).
void ReadValue(cBnHPIConnector& connector, const BnPollTarget& target, BnPolledValue* v) {
  v->target = target;
  // Taken before the controller is asked, so a value never looks newer than it is when compared
  // with the time of a write.
  v->read_at = std::chrono::steady_clock::now();
  if (target.type == SAHPI_SENSOR_RDR) {
    v->has_value = connector.SensorReadingGet(target.resource, target.number, &v->reading, &v->event_state);
    // The severity belongs to the states just read, so it is asked for only when that read
    // succeeded.
    if (v->has_value) v->has_severity = ReadSeverity(connector, target, v->event_state, &v->severity);
  } else {
    v->has_value = connector.ControlGet(target.resource, target.number, &v->mode, &v->control_state);
  }
}

// What seldom changes: the RDR (for the units), the extended record and
// the description.
void ReadSeldom(cBnHPIConnector& connector, const BnPollTarget& target, BnPolledValue* v) {
  v->target = target;
  v->read_at = std::chrono::steady_clock::now();
  if (target.units_follow_user) {
    v->has_rdr = connector.RdrGetByInstrumentId(target.resource, target.type, target.number, &v->rdr);
  }
  if (target.type == SAHPI_SENSOR_RDR) {
    SaHpiUint32T length = 0;
    v->has_extended = connector.ExtendedSensorRdrGet(target.resource, target.number, sizeof v->extended,
                                                     &v->extended, &length);
  }
  SaHpiTextBufferT text{};
  v->has_description = connector.InstrumentDescriptionGet(target.resource, target.type, target.number, &text);
  if (v->has_description) v->description = HpiTextBufferString(text);
}

}  // namespace

bool& BnValuesPolled() {
  // Starts as false. Start, Stop and Run leave it alone; it is changed through the returned
  // reference.
  static bool polled = false;
  return polled;
}

void cBnValuePoller::Start() {
  // m_thread is not guarded by the mutex, so Start and Stop belong on the same thread.
  if (m_thread.joinable()) return;
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    // Stop leaves this flag set; without the reset a restarted thread would end at once.
    m_stop = false;
    m_first_pass_done = false;
  }
  m_thread = std::thread([this] { Run(); });
}

void cBnValuePoller::Stop() {
  if (!m_thread.joinable()) return;
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_stop = true;
  }
  m_wake.notify_all();
  // Joined without holding the mutex, because Run needs it to see m_stop. The leftovers are
  // cleared only afterwards, when nothing more can be published.
  m_thread.join();
  std::lock_guard<std::mutex> lock(m_mutex);
  m_ready = BnPolledBatch{};
}

void cBnValuePoller::SetTargets(std::vector<BnPollTarget> targets, std::vector<SaHpiResourceIdT> resources) {
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_targets = std::move(targets);
    m_resources = std::move(resources);
    // Run copies both lists at the start of a pass, so a pass under way finishes with the old
    // ones. The flag stays set until that copy and makes the next pass a seldom one.
    m_targets_changed = true;
  }
  m_wake.notify_all();
}

void cBnValuePoller::SetWanted(std::vector<BnPollTarget> wanted) {
  std::lock_guard<std::mutex> lock(m_mutex);
  // Nobody is woken: the list is picked up at the next wanted read.
  m_wanted = std::move(wanted);
}

void cBnValuePoller::Take(BnPolledBatch* batch) {
  std::lock_guard<std::mutex> lock(m_mutex);
  *batch = std::move(m_ready);
  // A move leaves plain members such as has_event_log as they were, so the batch has to be reset
  // explicitly.
  m_ready = BnPolledBatch{};
}

bool cBnValuePoller::WaitFirstPass(std::chrono::milliseconds wait) {
  std::unique_lock<std::mutex> lock(m_mutex);
  // Pause waits on the same condition variable, which is why notify_all is used and each waiter
  // checks its own condition.
  return m_wake.wait_for(lock, wait, [this] { return m_first_pass_done; });
}

bool cBnValuePoller::Pause(std::chrono::milliseconds pause) {
  std::unique_lock<std::mutex> lock(m_mutex);
  m_wake.wait_for(lock, pause, [this] { return m_stop || m_targets_changed; });
  return !m_stop;
}

// Merges into what has not been taken yet: values are appended in the order read, so one
// instrument may occur several times with the newest last, while texts and the event log state
// replace older ones. The batch is emptied for reuse.
void cBnValuePoller::Publish(BnPolledBatch& batch) {
  if (batch.empty()) return;
  std::lock_guard<std::mutex> lock(m_mutex);
  for (BnPolledValue& v : batch.values) m_ready.values.push_back(std::move(v));
  for (auto& [id, text] : batch.resource_descriptions) m_ready.resource_descriptions[id] = std::move(text);
  // Texts not taken yet keep the earliest time of their reads.
  if (m_ready.device_texts.empty()) m_ready.device_texts_read_at = batch.device_texts_read_at;
  // Has to follow the choice of the time above, which depends on whether texts were waiting before
  // these came in.
  for (auto& [property, text] : batch.device_texts) m_ready.device_texts[property] = std::move(text);
  if (batch.has_event_log) {
    m_ready.has_event_log = true;
    m_ready.event_log = batch.event_log;
    m_ready.event_log_total = batch.event_log_total;
  }
  batch = BnPolledBatch{};
}

void cBnValuePoller::Run() {
  cBnHPIConnector connector;
  unsigned pass = 0;
  for (;;) {
    if (!connector.IsConnected() && !connector.Connect()) {
      if (!Pause(kPassPause)) break;
      continue;
    }
    std::vector<BnPollTarget> targets;
    std::vector<SaHpiResourceIdT> resources;
    // Passes 0, 30, 60 and so on are seldom ones. The counter moves only once a session is open,
    // so the first real pass is among them.
    bool seldom = pass++ % kSeldomEvery == 0;
    {
      std::lock_guard<std::mutex> lock(m_mutex);
      if (m_stop) break;
      targets = m_targets;
      resources = m_resources;
      seldom = seldom || m_targets_changed;
      // Cleared under the same lock as the copy, so targets set later are kept for the next pass.
      m_targets_changed = false;
    }
    const auto started = std::chrono::steady_clock::now();
    BnPolledBatch batch;
    // The values clients watch, read again between batches and pauses.
    const auto read_wanted = [&] {
      // Copied first, so the mutex is not held during the slow controller calls.
      std::vector<BnPollTarget> wanted;
      {
        std::lock_guard<std::mutex> lock(m_mutex);
        wanted = m_wanted;
      }
      for (const BnPollTarget& target : wanted) ReadValue(connector, target, &batch.values.emplace_back());
      Publish(batch);
    };
    batch.device_texts_read_at = std::chrono::steady_clock::now();
    for (uint32_t property : kDeviceTextProperties) {
      std::string text;
      if (ReadDevicePropertyText(connector.SessionId(), property, &text)) batch.device_texts[property] = text;
    }
    batch.has_event_log = connector.EventLogInfoGet(&batch.event_log, &batch.event_log_total);
    // Handed over at once, so texts and log state need not wait for the instruments.
    Publish(batch);
    // The values first, so that they are current early; then what seldom
    // changes.
    bool stopped = false;
    for (const auto reader : {&ReadValue, &ReadSeldom}) {
      if (reader == &ReadSeldom && !seldom) break;
      for (size_t i = 0; i < targets.size() && !stopped; ++i) {
        reader(connector, targets[i], &batch.values.emplace_back());
        // With 70 instruments an ordinary pass publishes after 32 and 64, and the last 6 go out
        // after the loops. A stop request is noticed here too, at the end of a batch.
        if (batch.values.size() >= kBatch) {
          Publish(batch);
          read_wanted();
          // Locked only now, since Publish and read_wanted take the same mutex, which is not
          // recursive.
          std::lock_guard<std::mutex> lock(m_mutex);
          stopped = m_stop;
        }
      }
    }
    if (seldom && !stopped) {
      for (SaHpiResourceIdT id : resources) {
        SaHpiTextBufferT text{};
        if (connector.ResourceDescriptionGet(id, &text)) batch.resource_descriptions[id] = HpiTextBufferString(text);
      }
    }
    Publish(batch);
    if (seldom && !stopped) {
      {
        std::lock_guard<std::mutex> lock(m_mutex);
        // Set after the last Publish, so whoever WaitFirstPass lets go finds the whole pass in
        // Take.
        m_first_pass_done = true;
      }
      m_wake.notify_all();
    }
    eal_log(EAL_ZONE_VERBOSE, "BACnet: value poller pass of %d instruments%s in %d ms\n",
            static_cast<int>(targets.size()), seldom ? " (with units and descriptions)" : "",
            static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                 std::chrono::steady_clock::now() - started).count()));
    if (connector.LastError() == SA_ERR_HPI_NO_RESPONSE) {
      eal_log(EAL_ZONE_ERROR, "BACnet: the value poller lost the AMBC server, connecting again\n");
      connector.Disconnect();
    }
    bool running = true;
    // The 1000 ms between passes are five waits of 200 ms, each followed by the wanted reads. Once
    // new targets are set the remaining waits return immediately, so the next pass comes early.
    for (auto paused = std::chrono::milliseconds(0); running && paused < kPassPause; paused += kWantedPause) {
      running = Pause(kWantedPause);
      if (running && connector.IsConnected()) read_wanted();
    }
    if (!running) break;
  }
  if (connector.IsConnected()) connector.Disconnect();
}
