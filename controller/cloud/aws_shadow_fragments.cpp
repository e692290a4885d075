// The device shadow's fragment documents and the delta rule that keeps each
// to what changed. All API calls use session 0.
#include <cmath>
#include <deque>

#include "common/eal_log.h"
#include "common/eal_string.h"
#include "common/hpi_text.h"
#include "controller/cloud/aws_shadow.h"
#include "controller/cloud/cloud_documents.h"

namespace {

// RetrieveAndMergeData builds one fragment per call: it reads the counts and the layout afresh,
// picks the branch or outlet that belongs to the number, and passes each value read through
// AddJsonDelta. That function fills two objects side by side, the delta to be sent and the pending
// copy of the saved entry. The helpers return references into that copy, so a write through them
// changes the entry itself. The caller has to call KeepFragment before it builds the next
// fragment, because the next build drops the pending copies. Metering readings bypass the delta
// and go out while the fragment is being built.
constexpr SaHpiUint32T kNone = 0xFFFFFFFF;

// The check comes before any offset is added to a sensor number: 0xFFFFFFFF + 7 would wrap to 6
// and read an unrelated sensor.
bool Present(SaHpiUint32T a, SaHpiUint32T b) { return a != kNone && b != kNone; }

// The text "" and the number 0 are not empty here. An empty saved object means that nothing has
// been reported yet, which turns the comparison in AddJsonDelta off.
bool EmptyValue(const AmbJson& value) { return value.is_null() || (value.is_structured() && value.empty()); }

// What a member missing from a saved object counts as: the empty text, 0
// of the value's own number type, false, or null.
AmbJson MissingValue(const AmbJson& value) {
  // Once something is saved, a new member that is 0, "" or false is therefore not sent: with
  // {"Id":3} saved, an empty "Name" adds nothing. An object or array never equals the null of the
  // default case, so it is sent.
  switch (value.type()) {
    case AmbJson::value_t::string: return "";
    case AmbJson::value_t::number_integer: return int64_t{0};
    case AmbJson::value_t::number_unsigned: return uint64_t{0};
    case AmbJson::value_t::number_float: return 0.0;
    case AmbJson::value_t::boolean: return false;
    default: return nullptr;
  }
}

// The "Ipdu" (or other `key`) member of a saved entry, or the entry itself.
AmbJson& Enveloped(AmbJson& entry, const char* key) {
  // Looked up with find, because operator[] would insert a null member and turn a null entry into
  // an object.
  if (entry.is_object()) {
    auto it = entry.find(key);
    if (it != entry.end()) return *it;
  }
  return entry;
}

// An "Id" member's value for the log.
int IdNumber(const AmbJson& value) { return value.is_number() ? value.get<int>() : 0; }

// The state of a digital control: "On", "Off", or null when it cannot be read.
AmbJson DigitalState(cAmbCloudShadowServices& api, const AmbHpiIpduInstrumentsT& record, int outlet = 0) {
  SaHpiUint32T mode = 0;
  SaHpiCtrlStateT state{};
  const SaErrorT err = api.saHpiControlGet(0, record.ResourceId, record.FirstControlNum, &mode, &state);
  // Logged before the error check, so that a failed read shows up too. Outlet numbers start at 1;
  // the default 0 keeps circuit breakers out of the log.
  if (outlet != 0) {
    eal_log(EAL_ZONE_INFO, "+++cAmbAwsShadow::RetrieveAndMergeData: outlet %d: state: %d; type: %d; err: %d\n", outlet,
            static_cast<int>(state.StateUnion.Digital), static_cast<int>(state.Type), static_cast<int>(err));
  }
  // The callers leave the member out on null, so the last saved state stays and is compared again
  // at the next pass.
  if (err != SA_OK || state.Type != SAHPI_CTRL_TYPE_DIGITAL) return nullptr;
  return state.StateUnion.Digital != 0 ? "On" : "Off";
}

void LogRange(const char* what, const AmbHpiIpduInstrumentsT& r) {
  // The casts show an absent number, 0xFFFFFFFF, as -1.
  eal_log(EAL_ZONE_INFO, "%s: Resource=%d, sensors=(%d-%d), controls=(%d-%d)\n", what, static_cast<int>(r.ResourceId),
          static_cast<int>(r.FirstSensorNum), static_cast<int>(r.LastSensorNum), static_cast<int>(r.FirstControlNum),
          static_cast<int>(r.LastControlNum));
}

// A layout read that failed: the fragment is given up.
int LayoutFailure(const std::string& what) {
  eal_log(EAL_ZONE_ERROR, "cAmbAwsShadow::RetrieveAndMergeData: %s\n", what.c_str());
  return 0;
}

}  // namespace

// Example: with {"Id":3,"State":"On"} saved, the value "Off" puts "State" into the delta and into
// the saved copy, while "Id" 3 adds nothing.
void AddJsonDelta(AmbJson& delta, AmbJson& saved, const std::string& key, const AmbJson& value) {
  const bool compared = !EmptyValue(saved);
  AmbJson previous = MissingValue(value);
  if (compared && saved.is_object()) {
    auto it = saved.find(key);
    if (it != saved.end()) previous = *it;
  }
  // The comparison is exact: a float reading that moved by the smallest step counts as changed.
  if (compared && previous == value) return;
  if (key == "Id") {
    if (!compared) {
      eal_log(EAL_ZONE_INFO, "Saved empty for Id %d\n", IdNumber(value));
    } else {
      eal_log(EAL_ZONE_INFO, "previous value=%d for Id %d\n", IdNumber(previous), IdNumber(value));
    }
  }
  if (!delta.contains(key)) delta[key] = value;
  // An empty saved object is left empty on purpose. If the first member were stored, the following
  // ones would be compared, and those that are 0 or "" would be missing from the first report.
  // RetrieveAndMergeData records the whole document at its end instead.
  if (compared && saved.is_object()) saved[key] = value;
}

SaErrorT AddSensorReadingDelta(cAmbCloudShadowServices& api, AmbJson& delta, AmbJson& saved, const std::string& key,
                               SaHpiUint32T resourceId, SaHpiUint32T sensorNum) {
  SaHpiSensorReadingT reading{};
  SaHpiEventStateT eventState = 0;
  const SaErrorT err = api.saHpiSensorReadingGet(0, resourceId, sensorNum, &reading, &eventState);
  if (err != SA_OK) return err;
  if (!reading.IsSupported) return SA_OK;
  AmbJson value;
  switch (reading.Type) {
    case SAHPI_SENSOR_READING_TYPE_INT64: value = reading.Value.SensorInt64; break;
    case SAHPI_SENSOR_READING_TYPE_UINT64: value = reading.Value.SensorUint64; break;
    case SAHPI_SENSOR_READING_TYPE_FLOAT64:
      // JSON has no number for NaN or infinity, so the value stays null. After a finite reading,
      // that null is reported as a change.
      if (std::isfinite(reading.Value.SensorFloat64)) value = reading.Value.SensorFloat64;
      break;
    default: return SA_ERR_HPI_INVALID_DATA;
  }
  AddJsonDelta(delta, saved, key, value);
  return SA_OK;
}

std::string cAmbAwsShadow::ObjectName(const char* kind, uint32_t number) const {
  // These names are also the keys in the saved entries, so storing and looking up must both use
  // this form: "Phase 1", or "Phase_1" for Azure.
  return eal_string_format(m_Dispatcher.Azure() ? "%s_%u" : "%s %u", kind, static_cast<unsigned>(number));
}

AmbJson& cAmbAwsShadow::MemberOrSelf(AmbJson& saved, const std::string& key) {
  if (saved.is_object()) {
    auto it = saved.find(key);
    if (it != saved.end()) return *it;
  }
  return saved;
}

AmbJson& cAmbAwsShadow::Pending(size_t index) {
  // A second request for the same index must return the same copy, or the changes already made to
  // it would be lost.
  for (auto& [at, entry] : m_Pending)
    if (at == index) return entry;
  // Entries created by the resize are null and thus count as never reported.
  if (m_SavedDocuments.size() <= index) m_SavedDocuments.resize(index + 1);
  // Appending to a deque leaves references to its elements valid. This matters when there are no
  // branches: fragment 0 then holds entry 0 while OutletFragment may add the entry of another
  // outlet.
  return m_Pending.emplace_back(index, m_SavedDocuments[index]).second;
}

void cAmbAwsShadow::KeepFragment() {
  // The index is in range because Pending has enlarged the vector. After the clear, a second call
  // changes nothing.
  for (auto& [index, entry] : m_Pending) m_SavedDocuments[index] = std::move(entry);
  m_Pending.clear();
}

AmbJson cAmbAwsShadow::SavedDocument(size_t index) const {
  return index < m_SavedDocuments.size() ? m_SavedDocuments[index] : AmbJson();
}

void cAmbAwsShadow::PublishMeteringReadings(SaHpiUint32T resourceId, SaHpiUint32T first) {
  // From 11 on, sensors 11, 12 and 13 are published. For an absent first sensor, 0xFFFFFFFF, the
  // end wraps to 2 and the loop does not run.
  for (SaHpiUint32T sensor = first; sensor < first + 3; ++sensor)
    m_Services.MQTTReadSensorReading(resourceId, sensor);
}

void cAmbAwsShadow::PopulateGeneralInformation(AmbJson& delta, AmbJson& saved) {
  eal_log(EAL_ZONE_INFO, "cAmbAwsShadow::PopulateGeneralInformation called\n");
  for (const CloudMember& member :
       GeneralInformationMembers(m_Services, m_Dispatcher.ThingName(), true, m_Dispatcher.Azure())) {
    AddJsonDelta(delta, saved, member.Key, member.Value);
  }
}

int cAmbAwsShadow::RetrieveAndMergeData(AmbJson& document, uint32_t fragment, uint64_t outletMask) {
  cAmbCloudShadowServices& api = m_Services;
  // Copies of a fragment that was not kept go away here, so its changes differ from the saved
  // entry again when it is next built.
  m_Pending.clear();
  document = nullptr;
  AmbJson delta = AmbJson::object();
  // The document from the delta; a fragment entry that is still empty
  // records it whole.
  const auto finish = [&](const char* key) {
    // The double braces make an object such as {"Ipdu":{...}}; a single pair would make an array
    // of two elements.
    if (!delta.empty()) document = {{key, delta}};
    for (auto& [index, entry] : m_Pending)
      if (EmptyValue(entry)) entry = document;
    // The result is 1 even when the document is null: this fragment has no change, but later ones
    // may.
    return 1;
  };
  // Dropping the copies keeps a later KeepFragment from recording values that were never sent.
  // References into them are invalid from here on, so callers return at once.
  const auto giveUp = [&](int result) {
    m_Pending.clear();
    document = nullptr;
    return result;
  };

  SaHpiUint32T inlets = 0, plugs = 0, phases = 0, branches = 0, outlets = 0, rcms = 0;
  if (api.ambHpiIpduCountsGet(0, &inlets, &plugs, &phases, &branches, &outlets, &rcms) != SA_OK) {
    // Without counts there is just fragment 0, with the general information alone.
    if (fragment > 0) return giveUp(0);
    PopulateGeneralInformation(delta, Enveloped(Pending(0), "Pallenor"));
    return finish("Pallenor");
  }
  // Fragment 0 and the branch fragments compare with their own entry; an
  // outlet fragment with its outlet's (OutletFragment).
  AmbJson outletFragment;
  // With 3 branches and 8 outlets, fragments 0 to 2 use entries 0 to 2, and fragments 3 to 10 are
  // outlets.
  AmbJson& saved = fragment == 0 || fragment < branches ? Enveloped(Pending(fragment), "Ipdu") : outletFragment;
  if (fragment == 0) PopulateGeneralInformation(delta, saved);
  if (plugs == 0) return fragment == 0 ? finish("Ipdu") : giveUp(0);

  SaErrorT err;
  AmbHpiIpduInstrumentsT plug1{}, plug2{}, phaseRecords[3]{};
  if ((err = api.ambHpiFindPlugInstruments(0, &plug1, &plug2)) != SA_OK) {
    return giveUp(LayoutFailure(eal_string_format("failed to get plug instruments, error=%d", static_cast<int>(err))));
  }
  if ((err = api.ambHpiFindPhaseInstruments(0, 1, &phaseRecords[0], &phaseRecords[1], &phaseRecords[2])) != SA_OK) {
    return giveUp(LayoutFailure(eal_string_format("failed to get phase instruments, error=%d", static_cast<int>(err))));
  }
  // Fragment 0 exists on every power unit: with neither branches nor
  // outlets it still carries the general information and the phases.
  if (fragment > 0 && fragment >= uint64_t{branches} + outlets) return giveUp(0);
  // Branches and outlets are numbered from 1, hence the extra element. A phase or branch left at 0
  // makes the fragment skip that object.
  std::vector<SaHpiUint32T> branchPhase(branches + 1, 0), outletBranch(outlets + 1, 0);
  for (SaHpiUint32T b = 1; b <= branches; ++b) {
    SaHpiUint32T plug = 0;
    if ((err = api.ambHpiFindPlugPhaseForBranch(0, b, &plug, &branchPhase[b])) != SA_OK) {
      return giveUp(LayoutFailure(eal_string_format("failed to get plug/phase for branch %d, error=%d",
                                                    static_cast<int>(b), static_cast<int>(err))));
    }
  }
  for (SaHpiUint32T o = 1; o <= outlets; ++o) {
    if ((err = api.ambHpiFindBranchForOutlet(0, o, &outletBranch[o])) != SA_OK) {
      return giveUp(LayoutFailure(eal_string_format("failed to get branch for outlet %d, error=%d",
                                                    static_cast<int>(o), static_cast<int>(err))));
    }
  }

  if (fragment == 0) {
    if (Present(plug1.ResourceId, plug1.FirstSensorNum)) {
      // The frequency is the eighth sensor of the plug: with a first sensor of 20 it is 27. A
      // failed read is logged and the rest of the fragment still goes out.
      err = AddSensorReadingDelta(api, delta, saved, "Frequency", plug1.ResourceId, plug1.FirstSensorNum + 7);
      if (err != SA_OK) {
        eal_log(EAL_ZONE_ERROR, "cAmbAwsShadow::RetrieveAndMergeData: failed to read frequency for plug %d, error=%d\n",
                1, static_cast<int>(err));
      }
    }
    // The bound of 3 is the size of phaseRecords, whatever count the unit gives.
    for (SaHpiUint32T n = 1; n <= phases && n <= 3; ++n) {
      const std::string name = ObjectName("Phase", n);
      AmbJson phase = AmbJson::object();
      AddJsonDelta(phase, MemberOrSelf(saved, name), "Id", n);
      PublishMeteringReadings(phaseRecords[n - 1].ResourceId, phaseRecords[n - 1].FirstSensorNum);
      // An empty phase object would make the delta non-empty and send the fragment on every pass.
      if (!phase.empty()) delta[name] = std::move(phase);
    }
  }
  // Fragment 0 comes through here as well and adds branch 1, or the first outlet in order when
  // there are no branches.
  if (fragment < branches) {
    BranchFragment(delta, saved, fragment + 1, branchPhase[fragment + 1]);
  } else if (fragment - branches < outlets) {
    // Outlets switched since the last pass first, each in ascending order.
    const uint32_t i = fragment - branches;
    uint32_t k = i;
    // With 4 outlets and mask 0xA (outlets 2 and 4) the order is 1, 3, 0, 2, so the first outlet
    // fragment carries outlet 2. The mask must stay the same for all fragments of a pass, or
    // outlets would be repeated or left out. Outlets past the 64th have no bit and count as not
    // switched.
    if (outletMask != 0) {
      std::vector<uint32_t> order;
      for (bool switched : {true, false})
        for (uint32_t o = 0; o < outlets; ++o)
          if ((o < 64 && (outletMask >> o & 1) != 0) == switched) order.push_back(o);
      k = order[i];
      eal_log(EAL_ZONE_INFO, "cAmbAwsShadow::RetrieveAndMergeData: mask=%llx, count=%d, outlet fragment %d mapped to %d\n",
              static_cast<unsigned long long>(outletMask), static_cast<int>(outlets), static_cast<int>(i),
              static_cast<int>(k));
    }
    if (outletBranch[k + 1] != 0) OutletFragment(delta, branches, k, outletBranch[k + 1]);
  }
  return finish("Ipdu");
}

void cAmbAwsShadow::BranchFragment(AmbJson& delta, AmbJson& saved, uint32_t b, uint32_t phase) {
  if (phase == 0) return;
  cAmbCloudShadowServices& api = m_Services;
  AmbHpiIpduInstrumentsT breaker{}, meter{};
  const SaErrorT err = api.ambHpiFindBranchInstruments(0, b, &breaker, &meter);
  if (err != SA_OK) {
    eal_log(EAL_ZONE_ERROR, "cAmbAwsShadow::RetrieveAndMergeData: failed to find instruments for branch %d, error=%d\n",
            static_cast<int>(b), static_cast<int>(err));
    // The fragment still counts as existing, so one unreadable branch does not end the pass.
    return;
  }
  LogRange(eal_string_format("Branch %d in_range", static_cast<int>(b)).c_str(), breaker);
  LogRange(eal_string_format("Branch %d out_range", static_cast<int>(b)).c_str(), meter);
  const std::string name = ObjectName("Branch", b);
  AmbJson& savedBranch = MemberOrSelf(saved, name);
  AmbJson branch = AmbJson::object();
  AddJsonDelta(branch, savedBranch, "Id", b);
  AddJsonDelta(branch, savedBranch, "Phase", phase);
  if (Present(breaker.ResourceId, breaker.FirstControlNum)) {
    const AmbJson state = DigitalState(api, breaker);
    if (!state.is_null()) AddJsonDelta(branch, savedBranch, "Circuit Breaker", state);
  }
  // The meter's first sensor is skipped: with a first sensor of 40, sensors 41 to 43 are
  // published, whether or not the branch object changed.
  if (Present(meter.ResourceId, meter.FirstSensorNum)) PublishMeteringReadings(meter.ResourceId, meter.FirstSensorNum + 1);
  if (!branch.empty()) delta[name] = std::move(branch);
}

void cAmbAwsShadow::OutletFragment(AmbJson& delta, uint32_t branches, uint32_t k, uint32_t branch) {
  cAmbCloudShadowServices& api = m_Services;
  const uint32_t o = k + 1;
  eal_log(EAL_ZONE_INFO, "cAmbAwsShadow::RetrieveAndMergeData: processing outlet %d\n", static_cast<int>(o));
  AmbHpiIpduInstrumentsT record{};
  SaErrorT err = api.ambHpiFindOutletInstruments(0, o, &record);
  if (err != SA_OK) {
    eal_log(EAL_ZONE_ERROR, "cAmbAwsShadow::RetrieveAndMergeData: failed to find instruments for outlet %d, error=%d\n",
            static_cast<int>(o), static_cast<int>(err));
    return;
  }
  LogRange(eal_string_format("Outlet %d range", static_cast<int>(o)).c_str(), record);
  // An outlet keeps its entry whatever place the mask gives its fragment.
  const std::string name = ObjectName("Outlet", o);
  // With 3 branches, outlet 5 (k = 4) uses entry 7.
  AmbJson& entry = Pending(size_t{branches} + k);
  AmbJson empty;
  AmbJson* saved = &empty;
  // The contains checks come first because operator[] would add missing members to the entry.
  if (entry.is_object() && entry.contains("Ipdu") && entry["Ipdu"].is_object() && entry["Ipdu"].contains(name)) {
    saved = &entry["Ipdu"][name];
  }
  eal_log(EAL_ZONE_INFO, "cAmbAwsShadow::RetrieveAndMergeData: saved data for outlet %d: %s\n", static_cast<int>(o),
          eal_printable(CloudDocumentText(*saved, -1)).c_str());
  AmbJson outlet = AmbJson::object();
  AddJsonDelta(outlet, *saved, "Id", o);
  SaHpiTextBufferT text{};
  // When the name cannot be read, the saved one stays and the other members are still compared.
  if ((err = api.ambHpiOutletUserNameGet(0, o, &text)) == SA_OK) {
    AddJsonDelta(outlet, *saved, "Name", HpiTextBufferString(text));
  } else {
    eal_log(EAL_ZONE_ERROR, "cAmbAwsShadow::RetrieveAndMergeData: failed to get name for outlet %d, error=%d\n",
            static_cast<int>(o), static_cast<int>(err));
  }
  AddJsonDelta(outlet, *saved, "Branch", branch);
  if (Present(record.ResourceId, record.FirstControlNum)) {
    const AmbJson state = DigitalState(api, record, static_cast<int>(o));
    if (!state.is_null()) AddJsonDelta(outlet, *saved, "State", state);
  }
  // The readings start at the outlet's third sensor: with a first sensor of 10, sensors 12 to 14
  // are published.
  if (Present(record.ResourceId, record.FirstSensorNum)) PublishMeteringReadings(record.ResourceId, record.FirstSensorNum + 2);
  if (!outlet.empty()) delta[name] = std::move(outlet);
}
