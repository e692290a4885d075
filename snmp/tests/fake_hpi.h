// A recording stand-in for the controller, as the agent's client calls see
// it: a few resources with sensors, controls and inventory, answered on the
// API socket of a private platform root by the real client library's wire
// format. Every call is recorded as "name arg arg ...".
#pragma once

#include <gtest/gtest.h>

#include <dirent.h>

#include <chrono>
#include <condition_variable>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "client/client_call.h"
#include "client/tests/fake_controller.h"
#include "common/api_table.h"
#include "common/marshal.h"
#include "common/testsupport/test_env.h"

namespace snmptest {

// The threads of this process.
inline size_t Threads() {
  // Linux keeps one directory per live thread under /proc/self/task, so counting its entries
  // counts the threads. "." and ".." are skipped, and the result stays 0 when the directory cannot
  // be opened.
  size_t n = 0;
  if (DIR* dir = opendir("/proc/self/task")) {
    while (const dirent* e = readdir(dir))
      if (e->d_name[0] != '.') ++n;
    closedir(dir);
  }
  return n;
}

// One control as saHpiControlGet reports it. saHpiControlSet replaces only the state: the mode it
// is given goes into the recorded call text and leaves `mode` as it was.
struct FakeControl {
  SaHpiCtrlModeT mode = SAHPI_CTRL_MODE_MANUAL;
  SaHpiCtrlStateT state{};
  SaErrorT set_result = SA_OK;
};

struct FakeResource {
  SaHpiCapabilitiesT capabilities = SAHPI_CAPABILITY_RESOURCE | SAHPI_CAPABILITY_RDR;
  std::vector<SaHpiSensorNumT> sensors;
  std::map<SaHpiCtrlNumT, FakeControl> controls;
  bool inventory = true;  // false: the IDR cannot be read
  // asset_tag answers every inventory field type other than product name and product version.
  std::string product_name, product_version, asset_tag;
  SaHpiSensorReadingT reading{};
};

inline SaHpiCtrlStateT Digital(SaHpiCtrlStateDigitalT value) {
  SaHpiCtrlStateT s{};
  s.Type = SAHPI_CTRL_TYPE_DIGITAL;
  s.StateUnion.Digital = value;
  return s;
}

inline SaHpiCtrlStateT Analog(SaHpiCtrlStateAnalogT value) {
  SaHpiCtrlStateT s{};
  s.Type = SAHPI_CTRL_TYPE_ANALOG;
  s.StateUnion.Analog = value;
  return s;
}

inline SaHpiTextBufferT TextBuffer(const std::string& text) {
  SaHpiTextBufferT t{};
  t.DataType = SAHPI_TL_TYPE_TEXT;
  t.Language = SAHPI_LANG_ENGLISH;
  t.DataLength = static_cast<SaHpiUint8T>(text.size());
  std::memcpy(t.Data, text.data(), text.size());
  return t;
}

// Requests arrive through the callback given to FakeController and are answered under m_mutex, the
// same lock a test takes through Lock() to change the model. The public fields therefore need that
// lock once a client may be calling.
class FakeHpi {
 public:
  explicit FakeHpi(const std::string& root) {
    std::filesystem::create_directories(root + "/tmp");
    m_peer = std::make_unique<amb_test::FakeController>(
        root + "/tmp/AmbrelController", [this](const amb_test::Bytes& m) { return Answer(m); });
    EXPECT_TRUE(m_peer->ok());
  }
  // The peer goes first, while the mutex, the condition variable and the model that its callback
  // uses still exist.
  ~FakeHpi() { m_peer.reset(); }

  // The model, changed under Lock().
  std::unique_lock<std::mutex> Lock() { return std::unique_lock<std::mutex>(m_mutex); }
  std::map<SaHpiResourceIdT, FakeResource> resources;
  // What saHpiEventGet answers, taken one by one: the events first, then the
  // errors; with neither, -1006 after a short pause.
  std::vector<SaHpiEventT> events;
  std::vector<SaErrorT> event_results;
  // saHpiControlGet waits while this is set.
  bool hold_control_reads = false;
  // saHpiSensorReadingGet waits while this is set (the model's lock released).
  bool hold_sensor_reads = false;
  SaErrorT reading_result = SA_OK;
  // Calls (by name) of the catch-all below that answer an error.
  std::map<std::string, SaErrorT> results;
  // Calls (by name) of the catch-all answered these errors first, one each
  // time, before they answer as above.
  std::map<std::string, std::vector<SaErrorT>> first_results;
  // Calls (by name) answered only after this long: a slow field bus.
  std::map<std::string, std::chrono::milliseconds> delays;
  SaHpiEventStateT event_state = 0;
  uint32_t adapters = 2;
  uint32_t log_entries = 0;  // the event log's count; its entries read zeroed

  // Calls recorded so far whose text starts with `prefix`.
  std::vector<std::string> Calls(const std::string& prefix = "") {
    // std::mutex is not recursive, so a thread that still holds Lock() must let go before it calls
    // this or Count(). The prefix is plain text: "saHpiControlGet 1 2" also matches a call on
    // control 20.
    std::lock_guard<std::mutex> lock(m_mutex);
    std::vector<std::string> out;
    for (const auto& c : m_calls)
      if (c.compare(0, prefix.size(), prefix) == 0) out.push_back(c);
    return out;
  }
  size_t Count(const std::string& call) { return Calls(call).size(); }
  void Release() {
    {
      // Changing the flags under the mutex keeps a handler from testing its condition, missing the
      // notification and then sleeping on. Both kinds of held read wait on the one condition
      // variable, hence notify_all.
      std::lock_guard<std::mutex> lock(m_mutex);
      hold_control_reads = false;
      hold_sensor_reads = false;
    }
    m_changed.notify_all();
  }
  // Waits up to 10 s for `condition` (checked without the model's lock).
  static bool WaitFor(const std::function<bool()>& condition) {
    return amb::testsupport::WaitFor(condition, std::chrono::seconds(10));
  }

 private:
  using Bytes = amb_test::Bytes;

  // Decodes the arguments that follow the message header. The pointers must match the function's
  // request parameters in the table by type and order, with the session first where there is one.
  template <typename... P>
  bool Args(const ApiDescriptor* d, const Bytes& m, P*... p) {
    return DemarshalRequestArgs(kAmbByteOrderLittle, d, m.data() + kAmbApiHeaderSize, m.size() - kAmbApiHeaderSize,
                                p...) >= 0;
  }
  static Bytes Error(uint32_t id, SaErrorT rv) { return amb_test::Reply(id, {&rv}); }
  template <typename... V>
  static Bytes Ok(uint32_t id, const V*... values) {
    const SaErrorT ok = SA_OK;
    return amb_test::Reply(id, {&ok, values...});
  }

  // Looks the function up by the id in the header, then picks the answer by its name. The lock is
  // held throughout, except while a delay, an event pause or a held read is waiting. An id without
  // a table entry yields nullopt.
  std::optional<Bytes> Answer(const Bytes& m) {
    const uint32_t id = amb_test::HeaderId(m);
    const ApiDescriptor* d = FindApiDescriptor(id);
    if (d == nullptr) return std::nullopt;
    const std::string name = d->name;
    SaHpiSessionIdT session = 0;
    uint32_t a = 0, b = 0, c = 0, e = 0;
    std::unique_lock<std::mutex> lock(m_mutex);
    if (const auto delay = delays.find(name); delay != delays.end()) {
      // The duration is copied because a test may change `delays` once the lock is released. The
      // call is recorded only after the sleep, so a delayed call does not show in Calls() while it
      // is pending.
      const std::chrono::milliseconds time = delay->second;
      lock.unlock();
      std::this_thread::sleep_for(time);
      lock.lock();
    }
    auto record = [&](const std::string& text) { m_calls.push_back(text); };
    if (name == "saHpiSessionOpen") {
      record(name);
      const SaHpiSessionIdT sid = ++m_sessions;
      return Ok(id, &sid);
    }
    if (name == "saHpiSessionClose" || name == "saHpiSubscribe" || name == "saHpiUnsubscribe") {
      record(name);
      return Ok(id);
    }
    if (name == "saHpiEventGet") {
      record(name);
      if (!events.empty()) {
        const SaHpiEventT event = events.front();
        events.erase(events.begin());
        const SaHpiRdrT rdr{};
        const SaHpiRptEntryT rpt{};
        const SaHpiUint32T status = 0;
        return Ok(id, &event, &rdr, &rpt, &status);
      }
      if (!event_results.empty()) {
        const SaErrorT rv = event_results.front();
        event_results.erase(event_results.begin());
        return Error(id, rv);
      }
      // Without the lock, tests and other calls go on during the pause; the pause itself keeps a
      // polling client from spinning.
      lock.unlock();
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
      return Error(id, SA_ERR_HPI_TIMEOUT);
    }
    if (name == "saHpiRptEntryGet") {
      Args(d, m, &session, &a);
      record(name + " " + std::to_string(a));
      // The resource id doubles as the entry id. With resources 3 and 5, SAHPI_FIRST_ENTRY gives 3
      // with next 5, and asking for 5 gives SAHPI_LAST_ENTRY as next. An empty model answers
      // NOT_PRESENT, since begin() is then end().
      auto it = a == SAHPI_FIRST_ENTRY ? resources.begin() : resources.find(a);
      if (it == resources.end()) return Error(id, SA_ERR_HPI_NOT_PRESENT);
      SaHpiRptEntryT rpt{};
      rpt.EntryId = rpt.ResourceId = it->first;
      rpt.ResourceCapabilities = it->second.capabilities;
      const auto next = std::next(it);
      const SaHpiEntryIdT nextId = next == resources.end() ? SAHPI_LAST_ENTRY : next->first;
      return Ok(id, &nextId, &rpt);
    }
    if (name == "saHpiRdrGet") {
      Args(d, m, &session, &a, &b);
      record(name + " " + std::to_string(a) + " " + std::to_string(b));
      auto it = resources.find(a);
      if (it == resources.end()) return Error(id, SA_ERR_HPI_NOT_PRESENT);
      // Sensors first, then controls; entry ids count from 0.
      std::vector<SaHpiRdrT> rdrs;
      for (SaHpiSensorNumT n : it->second.sensors) {
        SaHpiRdrT r{};
        r.RdrType = SAHPI_SENSOR_RDR;
        r.RdrTypeUnion.SensorRec.Num = n;
        rdrs.push_back(r);
      }
      for (const auto& [n, control] : it->second.controls) {
        SaHpiRdrT r{};
        r.RdrType = SAHPI_CTRL_RDR;
        r.RdrTypeUnion.CtrlRec.Num = n;
        rdrs.push_back(r);
      }
      // With sensors {4, 9} and control 2 the entries are 0, 1 and 2: entry 1 names 2 as next,
      // entry 2 names SAHPI_LAST_ENTRY, and 3 is refused here.
      if (b >= rdrs.size()) return Error(id, SA_ERR_HPI_NOT_PRESENT);
      const SaHpiEntryIdT next = b + 1 < rdrs.size() ? b + 1 : SAHPI_LAST_ENTRY;
      return Ok(id, &next, &rdrs[b]);
    }
    if (name == "saHpiControlGet") {
      SaHpiCtrlStateT asked{};
      Args(d, m, &session, &a, &b, &asked);
      // Recorded before the wait, so a test can see that the read has arrived while it is held.
      record(name + " " + std::to_string(a) + " " + std::to_string(b));
      m_changed.wait(lock, [&] { return !hold_control_reads; });
      // Looked up only after the wait, because the wait releases the lock and the test may have
      // changed the controls meanwhile.
      FakeControl* control = FindControl(a, b);
      if (control == nullptr) return Error(id, SA_ERR_HPI_NOT_PRESENT);
      return Ok(id, &control->mode, &control->state);
    }
    if (name == "saHpiControlSet") {
      SaHpiCtrlStateT state{};
      Args(d, m, &session, &a, &b, &c, &state);
      // The text is resource, control, mode and the state's Analog member: setting control 3 of
      // resource 2 to 40 in mode 1 gives "saHpiControlSet 2 3 1 40".
      record(name + " " + std::to_string(a) + " " + std::to_string(b) + " " + std::to_string(c) + " " +
             std::to_string(state.StateUnion.Analog));
      FakeControl* control = FindControl(a, b);
      if (control == nullptr) return Error(id, SA_ERR_HPI_NOT_PRESENT);
      if (control->set_result != SA_OK) return Error(id, control->set_result);
      control->state = state;
      return Ok(id);
    }
    if (name == "saHpiSensorReadingGet") {
      Args(d, m, &session, &a, &b);
      record(name + " " + std::to_string(a) + " " + std::to_string(b));
      m_changed.wait(lock, [&] { return !hold_sensor_reads; });
      auto it = resources.find(a);
      if (it == resources.end()) return Error(id, SA_ERR_HPI_NOT_PRESENT);
      // Checked after the resource, so a missing resource answers NOT_PRESENT even while
      // reading_result is set.
      if (reading_result != SA_OK) return Error(id, reading_result);
      return Ok(id, &it->second.reading, &event_state);
    }
    // The power unit's instrument records, numbered as the controller numbers them.
    if (name == "ambHpiFindOutletInstruments") {
      Args(d, m, &session, &a);
      record(name + " " + std::to_string(a));
      // Outlet 1 gets 200, 202, 210 and 219 after the 4002, and outlet 2 gets 300, 302, 310 and
      // 319: a block of a hundred each.
      const AmbHpiIpduInstrumentsT r{4002, 100 * (a + 1), 100 * (a + 1) + 2, 100 * (a + 1) + 10, 100 * (a + 1) + 19};
      return Ok(id, &r);
    }
    if (name == "ambHpiFindBranchInstruments") {
      Args(d, m, &session, &a);
      record(name + " " + std::to_string(a));
      // For branch 2 the breaker record ends in 200 and 201, and the meter record holds 35, 35, 21
      // and 27 after the 4002. Branches count from 1, which a - 1 relies on.
      const AmbHpiIpduInstrumentsT breaker{4000, 0, 0, 100 * a, 100 * a + 1};
      const AmbHpiIpduInstrumentsT meter{4002, 20 * (a - 1) + 15, 20 * (a - 1) + 15, 20 * (a - 1) + 1, 20 * (a - 1) + 7};
      return Ok(id, &breaker, &meter);
    }
    if (name == "ambHpiFindPhaseInstruments") {
      Args(d, m, &session, &a);
      record(name + " " + std::to_string(a));
      AmbHpiIpduInstrumentsT r[3];
      // For a = 1 the three records end in 10 and 17, 20 and 27, 30 and 37; a = 2 goes on with 40
      // and 47.
      for (uint32_t i = 0; i < 3; ++i) r[i] = {4000, 0, 0, 30 * (a - 1) + 10 * (i + 1), 30 * (a - 1) + 10 * (i + 1) + 7};
      return Ok(id, &r[0], &r[1], &r[2]);
    }
    if (name == "ambHpiFindPlugInstruments") {
      record(name);
      const AmbHpiIpduInstrumentsT first{4000, 1, 2, 0, 0}, second{4000, 3, 4, 0, 0};
      return Ok(id, &first, &second);
    }
    if (name == "saHpiIdrAreaHeaderGet") {
      Args(d, m, &session, &a, &b, &c, &e);
      record(name + " " + std::to_string(a));
      auto it = resources.find(a);
      if (it == resources.end() || !it->second.inventory) return Error(id, SA_ERR_HPI_NOT_PRESENT);
      SaHpiIdrAreaHeaderT header{};
      // saHpiIdrFieldGet accepts only this area id, so the two must stay the same.
      header.AreaId = 7;
      header.Type = SAHPI_IDR_AREATYPE_PRODUCT_INFO;
      const SaHpiEntryIdT next = SAHPI_LAST_ENTRY;
      return Ok(id, &next, &header);
    }
    if (name == "saHpiIdrFieldGet") {
      SaHpiUint32T area = 0, type = 0;
      Args(d, m, &session, &a, &b, &area, &type, &e);
      record(name + " " + std::to_string(a) + " " + std::to_string(type));
      auto it = resources.find(a);
      if (it == resources.end() || !it->second.inventory || area != 7) return Error(id, SA_ERR_HPI_NOT_PRESENT);
      SaHpiIdrFieldT field{};
      field.AreaId = area;
      field.Type = type;
      field.Field = TextBuffer(type == SAHPI_IDR_FIELDTYPE_PRODUCT_NAME      ? it->second.product_name
                               : type == SAHPI_IDR_FIELDTYPE_PRODUCT_VERSION ? it->second.product_version
                                                                             : it->second.asset_tag);
      const SaHpiEntryIdT next = SAHPI_LAST_ENTRY;
      return Ok(id, &next, &field);
    }
    if (name == "ambHpiAdapterNameGet") {
      Args(d, m, &session, &a);
      record(name + " " + std::to_string(a));
      // Adapters count from 1 and their names from 0: with `adapters` at 2, 1 is eth0, 2 is eth1
      // and 3 is refused.
      if (a == 0 || a > adapters) return Error(id, SA_ERR_HPI_NOT_PRESENT);
      const SaHpiTextBufferT text = TextBuffer("eth" + std::to_string(a - 1));
      return Ok(id, &text);
    }
    if (name == "saHpiEventLogInfoGet") {
      record(name);
      SaHpiEventLogInfoT info{};
      info.Entries = log_entries;
      return Ok(id, &info);
    }
    if (name == "ambHpiIpduCountsGet") {
      record(name);
      const SaHpiUint32T inlets = 1, plugs = 2, phases = 3, branches = 3, outlets = 8, rcms = 0;
      return Ok(id, &inlets, &plugs, &phases, &branches, &outlets, &rcms);
    }
    // Only names not handled above get here, so entries in `results` and `first_results` have no
    // effect on the others. The arguments are not decoded, and the record is the bare name.
    record(name);
    if (const auto r = first_results.find(name); r != first_results.end() && !r->second.empty()) {
      const SaErrorT rv = r->second.front();
      r->second.erase(r->second.begin());
      return Error(id, rv);
    }
    if (const auto r = results.find(name); r != results.end()) return Error(id, r->second);
    // Everything else: an empty success (zeroed replies).
    static const std::vector<uint8_t> zeros(1 << 16);
    std::vector<const void*> values;
    // Every reply parameter, the result code included, points at the same zero block, so the
    // result reads as SA_OK. The block must be at least as large as the largest reply type.
    for (const MarshalType* const* t = d->reply; *t != nullptr; ++t) values.push_back(zeros.data());
    return amb_test::Reply(id, values);
  }

  // The pointer leads into the model, so the caller holds m_mutex for as long as it uses it.
  FakeControl* FindControl(uint32_t resource, uint32_t number) {
    auto it = resources.find(resource);
    if (it == resources.end()) return nullptr;
    auto c = it->second.controls.find(number);
    return c == it->second.controls.end() ? nullptr : &c->second;
  }

  std::mutex m_mutex;
  std::condition_variable m_changed;
  std::vector<std::string> m_calls;
  SaHpiSessionIdT m_sessions = 0;
  std::unique_ptr<amb_test::FakeController> m_peer;
};

}  // namespace snmptest
