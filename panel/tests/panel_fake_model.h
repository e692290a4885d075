// A controller model behind the recording fake controller, for what the
// real one cannot be made to do on demand: an RPT whose entries change
// between two calls, RDR walks and reads that fail, events of any kind in
// any order, and an alarm table the test writes. Answers the calls of the
// resource cache, its event thread and the alarm reader.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <functional>
#include <iterator>
#include <map>
#include <mutex>
#include <set>
#include <vector>

#include "client/client_checks.h"
#include "panel/data/hpi_session.h"
#include "panel/tests/panel_fake.h"
#include "panel/tests/panel_fixture.h"

namespace panel_test {

enum : uint32_t {
  kRptEntryGet = 7,
  kRptEntryGetById = 8,
  kSubscribe = 25,
  kEventGet = 27,
  kAlarmGetNext = 29,
  kAlarmAcknowledge = 31,
  kRdrGet = 34,
};

inline SaHpiTextBufferT TextBuffer(const char* s) {
  SaHpiTextBufferT t{};
  t.DataType = SAHPI_TL_TYPE_TEXT;
  t.DataLength = static_cast<SaHpiUint8T>(std::strlen(s));
  std::memcpy(t.Data, s, t.DataLength);
  return t;
}

// A numeric voltage sensor RDR (one threshold state) or a digital control RDR.
inline SaHpiRdrT SensorRdr(SaHpiSensorNumT num, const char* name = "Voltage") {
  SaHpiRdrT rdr{};
  rdr.RdrType = SAHPI_SENSOR_RDR;
  rdr.IdString = TextBuffer(name);
  SaHpiSensorRecT& s = rdr.RdrTypeUnion.SensorRec;
  s.Num = num;
  s.Type = SAHPI_VOLTAGE;
  s.Category = SAHPI_EC_THRESHOLD;
  s.Events = 0x1;
  s.DataFormat.IsSupported = SAHPI_TRUE;
  s.DataFormat.BaseUnits = SAHPI_SU_VOLTS;
  return rdr;
}
inline SaHpiRdrT ControlRdr(SaHpiCtrlNumT num) {
  SaHpiRdrT rdr{};
  rdr.RdrType = SAHPI_CTRL_RDR;
  rdr.IdString = TextBuffer("Relay");
  rdr.RdrTypeUnion.CtrlRec.Num = num;
  return rdr;
}

struct FakeResource {
  SaHpiCapabilitiesT capabilities = SAHPI_CAPABILITY_SENSOR;
  const char* tag = "Resource";
  std::vector<SaHpiRdrT> rdrs;
};

class FakeHpiModel {
 public:
  FakeHpiModel() : fake_(Handlers()) {}

  bool ok() const { return fake_.ok(); }
  int Count(uint32_t id) { return fake_.Count(id); }

  // The RPT from now on (ascending ids).
  void SetResources(std::map<SaHpiResourceIdT, FakeResource> resources) {
    std::lock_guard<std::mutex> lock(mutex_);
    resources_ = std::move(resources);
  }
  // Called with the id asked before each answer of saHpiRptEntryGet; it may
  // change the RPT (the model's lock is not held).
  void OnRptEntryGet(std::function<void(SaHpiEntryIdT)> hook) {
    std::lock_guard<std::mutex> lock(mutex_);
    rptHook_ = std::move(hook);
  }
  // Calls of `id` answer `error` from now on (SA_OK: normal answers again).
  void Fail(uint32_t id, SaErrorT error) {
    std::lock_guard<std::mutex> lock(mutex_);
    failures_[id] = error;
  }
  // The extended record of these sensors cannot be read (updateAll fails).
  void BreakSensor(SaHpiSensorNumT num, bool broken) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (broken) {
      brokenSensors_.insert(num);
    } else {
      brokenSensors_.erase(num);
    }
  }

  // Queues an event for the subscribed session.
  void Post(const SaHpiEventT& event) {
    std::lock_guard<std::mutex> lock(mutex_);
    events_.push_back(event);
    changed_.notify_all();
  }
  static SaHpiEventT ResourceEvent(SaHpiResourceIdT rid, SaHpiResourceEventTypeT type) {
    SaHpiEventT e{};
    e.Source = rid;
    e.EventType = SAHPI_ET_RESOURCE;
    e.EventDataUnion.ResourceEvent.ResourceEventType = type;
    return e;
  }
  static SaHpiEventT SoftwareEvent(const char* text) {
    SaHpiEventT e{};
    e.EventType = SAHPI_ET_HPI_SW;
    e.EventDataUnion.HpiSwEvent.EventData = TextBuffer(text);
    return e;
  }
  // True once the queue is empty and the event thread is waiting again.
  bool WaitEventsTaken(int seconds = 10) {
    std::unique_lock<std::mutex> lock(mutex_);
    return changed_.wait_for(lock, std::chrono::seconds(seconds), [&] { return events_.empty() && waiting_; });
  }

  // The alarm table from now on, in table order.
  void SetAlarms(std::vector<SaHpiAlarmT> alarms) {
    std::lock_guard<std::mutex> lock(mutex_);
    alarms_ = std::move(alarms);
  }
  static SaHpiAlarmT Alarm(SaHpiAlarmIdT id, bool acknowledged, const char* data = "") {
    SaHpiAlarmT a{};
    a.AlarmId = id;
    a.Timestamp = 1000 + id;
    a.Severity = SAHPI_MAJOR;
    a.Acknowledged = acknowledged ? SAHPI_TRUE : SAHPI_FALSE;
    a.AlarmCond.Data = TextBuffer(data);
    return a;
  }
  // Holds every session open until Release: a thread that connects waits.
  void HoldSessionOpens() {
    std::lock_guard<std::mutex> lock(mutex_);
    holdOpens_ = true;
  }
  void ReleaseSessionOpens() {
    std::lock_guard<std::mutex> lock(mutex_);
    holdOpens_ = false;
    changed_.notify_all();
  }

 private:
  using Handler = FakePanelController::Handler;

  // How long a wait for events lasts here at most: the fake answers one
  // connection at a time, so a long wait would hold the other threads' calls.
  static constexpr std::chrono::milliseconds kEventWait{20};

  std::map<uint32_t, Handler> Handlers() {
    std::map<uint32_t, Handler> h;
    for (uint32_t id : std::initializer_list<uint32_t>{kSessionOpen, kSessionClose, kRptEntryGet, kRptEntryGetById, kSubscribe, kEventGet, kAlarmGetNext,
                        kAlarmAcknowledge, kRdrGet, kRdrByInstrument, kReadingGet, kSeverityGet, kExtendedRdrGet,
                        kStatesGet}) {
      h[id] = [this, id](const Bytes& m) { return Answer(id, m); };
    }
    return h;
  }

  // The entry of `rid` as the controller gives it.
  SaHpiRptEntryT Entry(SaHpiResourceIdT rid, const FakeResource& r) const {
    SaHpiRptEntryT e{};
    e.EntryId = rid;
    e.ResourceId = rid;
    e.ResourceCapabilities = r.capabilities;
    e.ResourceTag = TextBuffer(r.tag);
    return e;
  }

  std::optional<Bytes> Answer(uint32_t id, const Bytes& m) {
    const SaErrorT ok = SA_OK;
    const SaErrorT notPresent = SA_ERR_HPI_NOT_PRESENT;
    SaHpiSessionIdT sid = 0;
    SaHpiResourceIdT rid = 0;
    if (id == kRptEntryGet) {
      SaHpiEntryIdT entry = 0;
      DecodeRequest(m, &sid, &entry);
      std::function<void(SaHpiEntryIdT)> hook;
      {
        std::lock_guard<std::mutex> lock(mutex_);
        hook = rptHook_;
      }
      if (hook) hook(entry);
    }
    std::unique_lock<std::mutex> lock(mutex_);
    const auto failure = failures_.find(id);
    if (failure != failures_.end() && failure->second != SA_OK) return Reply(id, {&failure->second});
    switch (id) {
      case kSessionOpen: {
        changed_.wait(lock, [&] { return !holdOpens_; });
        const SaHpiSessionIdT opened = 7;
        closed_ = false;
        return Reply(id, {&ok, &opened});
      }
      case kSessionClose:
        // Ends a wait for events, as the controller does.
        closed_ = true;
        changed_.notify_all();
        return Reply(id, {&ok});
      case kRptEntryGet: {
        SaHpiEntryIdT entry = 0;
        DecodeRequest(m, &sid, &entry);
        auto it = entry == SAHPI_FIRST_ENTRY ? resources_.begin() : resources_.find(entry);
        if (it == resources_.end()) return Reply(id, {&notPresent});
        const SaHpiRptEntryT e = Entry(it->first, it->second);
        const SaHpiEntryIdT next = std::next(it) == resources_.end() ? SAHPI_LAST_ENTRY : std::next(it)->first;
        return Reply(id, {&ok, &next, &e});
      }
      case kRptEntryGetById: {
        DecodeRequest(m, &sid, &rid);
        const auto it = resources_.find(rid);
        if (it == resources_.end()) return Reply(id, {&notPresent});
        const SaHpiRptEntryT e = Entry(rid, it->second);
        return Reply(id, {&ok, &e});
      }
      case kRdrGet: {
        SaHpiEntryIdT entry = 0;
        DecodeRequest(m, &sid, &rid, &entry);
        const auto it = resources_.find(rid);
        if (it == resources_.end() || entry >= it->second.rdrs.size()) return Reply(id, {&notPresent});
        const SaHpiEntryIdT next = entry + 1 < it->second.rdrs.size() ? entry + 1 : SAHPI_LAST_ENTRY;
        return Reply(id, {&ok, &next, &it->second.rdrs[entry]});
      }
      case kRdrByInstrument: {
        SaHpiRdrTypeT type = 0;
        SaHpiUint32T num = 0;
        DecodeRequest(m, &sid, &rid, &type, &num);
        const SaHpiRdrT* rdr = FindRdr(rid, type, num);
        if (rdr == nullptr) return Reply(id, {&notPresent});
        return Reply(id, {&ok, rdr});
      }
      case kExtendedRdrGet: {
        SaHpiSensorNumT num = 0;
        SaHpiUint32T size = 0;
        DecodeRequest(m, &sid, &rid, &num, &size);
        if (brokenSensors_.count(num) != 0) return Reply(id, {&notPresent});
        AmbHpiExtendedSensorRdrT ext{};
        ext.Length = sizeof ext;
        ext.Value1 = 0.1;
        size = sizeof ext;
        return Reply(id, {&ok, &ext, &size});
      }
      case kSeverityGet: {
        SaHpiSensorNumT num = 0;
        SaHpiEventStateT mask = 0;
        DecodeRequest(m, &sid, &rid, &num, &mask);
        const SaHpiSeverityT severities[16] = {SAHPI_MAJOR};
        const AmbHpiSensorStateSeveritiesT sent = amb::MakeSeverities(mask, severities);
        return Reply(id, {&ok, &sent});
      }
      case kReadingGet: {
        SaHpiSensorReadingT reading{};
        reading.IsSupported = SAHPI_TRUE;
        reading.Type = SAHPI_SENSOR_READING_TYPE_FLOAT64;
        reading.Value.SensorFloat64 = 230;
        const SaHpiEventStateT state = 0;
        return Reply(id, {&ok, &reading, &state});
      }
      case kStatesGet: {
        const SaHpiTextBufferT type = TextBuffer("Voltage");
        const SaHpiTextBufferT first = TextBuffer("S0\n");
        const SaHpiTextBufferT second = TextBuffer("");
        return Reply(id, {&ok, &type, &first, &second});
      }
      case kSubscribe:
        return Reply(id, {&ok});
      case kEventGet: {
        if (events_.empty() && !closed_) {
          waiting_ = true;
          changed_.notify_all();
          changed_.wait_for(lock, kEventWait, [&] { return !events_.empty() || closed_; });
          waiting_ = false;
        }
        const SaErrorT invalidSession = SA_ERR_HPI_INVALID_SESSION;
        const SaErrorT timeout = SA_ERR_HPI_TIMEOUT;
        if (closed_) return Reply(id, {&invalidSession});
        if (events_.empty()) return Reply(id, {&timeout});
        const SaHpiEventT event = events_.front();
        events_.pop_front();
        const SaHpiRdrT rdr{};
        const SaHpiRptEntryT rpt{};
        const SaHpiUint32T status = 0;
        return Reply(id, {&ok, &event, &rdr, &rpt, &status});
      }
      case kAlarmGetNext: {
        SaHpiSeverityT severity = 0;
        SaHpiBoolT unacknowledgedOnly = 0;
        SaHpiAlarmT position{};
        DecodeRequest(m, &sid, &severity, &unacknowledgedOnly, &position);
        size_t at = 0;
        if (position.AlarmId != SAHPI_FIRST_ENTRY) {
          while (at < alarms_.size() && alarms_[at].AlarmId != position.AlarmId) ++at;
          ++at;
        }
        if (at >= alarms_.size()) return Reply(id, {&notPresent});
        return Reply(id, {&ok, &alarms_[at]});
      }
      case kAlarmAcknowledge:
        return Reply(id, {&ok});
      default:
        return std::nullopt;
    }
  }

  const SaHpiRdrT* FindRdr(SaHpiResourceIdT rid, SaHpiRdrTypeT type, SaHpiUint32T num) const {
    const auto it = resources_.find(rid);
    if (it == resources_.end()) return nullptr;
    for (const SaHpiRdrT& rdr : it->second.rdrs) {
      if (rdr.RdrType != type) continue;
      const SaHpiUint32T n = type == SAHPI_SENSOR_RDR ? rdr.RdrTypeUnion.SensorRec.Num : rdr.RdrTypeUnion.CtrlRec.Num;
      if (n == num) return &rdr;
    }
    return nullptr;
  }

  std::mutex mutex_;
  std::condition_variable changed_;
  std::map<SaHpiResourceIdT, FakeResource> resources_;
  std::function<void(SaHpiEntryIdT)> rptHook_;
  std::map<uint32_t, SaErrorT> failures_;
  std::set<SaHpiSensorNumT> brokenSensors_;
  std::deque<SaHpiEventT> events_;
  bool waiting_ = false;
  bool closed_ = false;
  bool holdOpens_ = false;
  std::vector<SaHpiAlarmT> alarms_;
  FakePanelController fake_;  // last: its thread stops before the rest goes
};

// A private root with the model on its socket, this thread's panel session
// ("test") connected to it and the panel's debug messages recorded.
class FakeModelTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(model_.ok());
    EnsureQtApp();
    ResetThreadSession("test");
    ASSERT_EQ(hpiConnect(), 0);
  }
  void TearDown() override {
    hpiDisconnect();
    ResetThreadSession("test");
  }

  amb::sim::TempRoot root_{"amb_panel_model"};
  const bool socketDir_ = std::filesystem::create_directories(root_("/tmp"));  // before the model binds
  DebugLog log_;
  FakeHpiModel model_;
};

}  // namespace panel_test
