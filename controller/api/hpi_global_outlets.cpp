// Outlet and iPDU calls: the unit's counts and nominal values, the user
// names, power-on states and start-up order of the outlets, and the lookups
// from an outlet, branch, plug or phase to its resource and instruments.
#include <libintl.h>

#include <cstdio>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "common/eal_log.h"
#include "common/event_state_names.h"
#include "controller/api/hpi_global.h"
#include "controller/config/config_store.h"
#include "controller/power/inlet_outlet_subsystem.h"

namespace {

constexpr uint64_t kPrivChangeIpdu = 0x4000;    // ch_ipdu
constexpr uint64_t kPrivReset = 0x20000;        // reset
constexpr uint64_t kPrivViewIpdu = 0x1000000;   // v_ipdu
// The next resource, 4001, is the second inlet: ambHpiIpduCountsGet counts it, and
// ambHpiFindBranchInstruments searches both.
constexpr SaHpiResourceIdT kFirstInlet = 4000;
// The searches below walk 4002 to 4009, both included, and skip those that are not mapped, so the
// modules need not be consecutive.
constexpr SaHpiResourceIdT kFirstOutletModule = 4002;
constexpr SaHpiResourceIdT kLastOutletModule = 4009;
// Marks a field of an instrument range that has no value. Test for it before looping over a range,
// because a last number of 0xFFFFFFFF would never end a `<=` loop over 32 bits.
constexpr uint32_t kNone = 0xFFFFFFFFu;
// Matches the 64 bits of the outlet privilege mask; the reader and the setter of the start-up
// order both apply it.
constexpr uint32_t kMaxStartupEntries = 64;
constexpr int32_t kOutletRenamedCode = 115;

// Outlet 1 is bit 0 and outlet 64 is bit 63. Other numbers give an empty mask, which also avoids
// an undefined shift by 64 or more.
uint64_t OutletBit(SaHpiUint32T outlet) { return outlet >= 1 && outlet <= 64 ? 1ull << (outlet - 1) : 0; }

// The answer of a setting: -1004 when its save failed (the change in memory
// was then taken back).
SaErrorT Stored(bool saved) { return saved ? SA_OK : SA_ERR_HPI_INTERNAL_ERROR; }

}  // namespace

// The inlet/outlet subsystem behind resource 4000, or null.
static cAmbInletOutletSubsystem* PowerSubsystem(cAmbHpiGlobal& global) {
  // Looked up anew on each call, and callers neither keep nor delete the pointer. The dynamic_cast
  // also gives null when another kind of interface answers for the resource, so a caller has a
  // single case to test.
  cAmbLowInterface* iface = nullptr;
  SaHpiSessionIdT low = 0;
  SaHpiEntityPathT root{};
  SaHpiResourceIdT local = 0;
  if (global.MapResourceId(kFirstInlet, &iface, &low, &root, &local) != SA_OK || iface == nullptr) return nullptr;
  return dynamic_cast<cAmbInletOutletSubsystem*>(iface);
}

// Only asks whether the number resolves; the interface and local id that come with it are dropped.
static bool ResourceMapped(cAmbHpiGlobal& global, SaHpiResourceIdT id) {
  cAmbLowInterface* iface = nullptr;
  SaHpiSessionIdT low = 0;
  SaHpiEntityPathT root{};
  SaHpiResourceIdT local = 0;
  return global.MapResourceId(id, &iface, &low, &root, &local) == SA_OK;
}

// The outlet count N, or -1011 without the inlet/outlet subsystem.
static SaErrorT OutletCount(cAmbHpiGlobal& global, uint32_t* n) {
  // `*n` is written on success only, so callers return the error before they use the count.
  cAmbInletOutletSubsystem* power = PowerSubsystem(global);
  if (power == nullptr) return SA_ERR_HPI_NOT_PRESENT;
  *n = static_cast<uint32_t>(power->GetOutletCount());
  return SA_OK;
}

SaErrorT cAmbHpiGlobal::ambHpiOutletUserNameGet(SaHpiSessionIdT SessionId, SaHpiUint32T Outlet,
                                                SaHpiTextBufferT* Name) {
  if (Name == nullptr) return SA_ERR_HPI_INVALID_PARAMS;
  if (!HasPrivilege(SessionId, kPrivViewIpdu)) return AMB_ERR_HPI_INSUFFICIENT_PRIVILEGES;
  uint32_t n = 0;
  if (SaErrorT err = OutletCount(*this, &n); err != SA_OK) return err;
  // The count comes from the hardware side, so a name stored for an outlet beyond it cannot be
  // read here.
  if (Outlet == 0 || Outlet > n) return SA_ERR_HPI_INVALID_PARAMS;
  std::string text;
  {
    // The lock covers just the lookup, and the name is copied out, so formatting and translation
    // run without holding the configuration.
    std::lock_guard<std::recursive_mutex> g(cAmbConfig::Mutex());
    const auto& map = g_AmbConfig.OutletNameMap.Map;
    auto it = map.find(static_cast<int32_t>(Outlet));
    if (it != map.end()) text = it->second;
  }
  // An outlet without an entry and one whose stored name is empty are treated alike: outlet 7 is
  // then "Outlet 7", in the active translation.
  if (text.empty()) {
    char buffer[64];
    snprintf(buffer, sizeof buffer, gettext("Outlet %d"), static_cast<int>(Outlet));
    text = buffer;
  }
  AmbSetTextBuffer(*Name, text);
  return SA_OK;
}

SaErrorT cAmbHpiGlobal::ambHpiOutletUserNameSet(SaHpiSessionIdT SessionId, SaHpiUint32T Outlet,
                                                const SaHpiTextBufferT* Name, SaHpiUint8T Rename) {
  // The fixed bound of 64 is tested before the privilege, because OutletBit has a bit for 1 to 64
  // only. The real outlet count is checked further down.
  if (Name == nullptr || Outlet < 1 || Outlet > 64) return SA_ERR_HPI_INVALID_PARAMS;
  // Either is enough: the general right to change the unit, or the right to this one outlet.
  if (!HasPrivilege(SessionId, kPrivChangeIpdu) && !HasOutletPrivilege(SessionId, OutletBit(Outlet)))
    return AMB_ERR_HPI_INSUFFICIENT_PRIVILEGES;
  uint32_t n = 0;
  if (SaErrorT err = OutletCount(*this, &n); err != SA_OK) return err;
  if (Outlet > n) return SA_ERR_HPI_INVALID_PARAMS;
  // A name the store cannot write would fail every later save of the map.
  if (!StorableText(Name)) return SA_ERR_HPI_INVALID_PARAMS;

  AmbHpiIpduInstrumentsT ranges{};
  std::vector<std::pair<SaHpiRdrTypeT, SaHpiInstrumentIdT>> instruments;
  std::vector<std::string> names;
  // The current instrument names are gathered before anything is stored, so an outlet whose
  // instruments cannot be found ends the call with its name unchanged.
  if (Rename) {
    // Session 0 is used for this lookup and the reads below, so they are not tied to the caller's
    // session, which may hold only the right to change and not v_ipdu.
    if (SaErrorT err = ambHpiFindOutletInstruments(0, Outlet, &ranges); err != SA_OK) return err;
    // Numbers without an RDR are skipped, as the ranges may have holes. Both vectors grow
    // together, so entry i of `names` belongs to entry i of `instruments`.
    auto collect = [&](SaHpiRdrTypeT type, uint32_t number) {
      SaHpiRdrT rdr{};
      if (saHpiRdrGetByInstrumentId(0, ranges.ResourceId, type, number, &rdr) != SA_OK) return;
      instruments.emplace_back(type, number);
      // The text is taken with its stated length, since a text buffer need not end with a zero
      // byte.
      names.emplace_back(reinterpret_cast<const char*>(rdr.IdString.Data), rdr.IdString.DataLength);
    };
    // For outlet 5 the ranges are sensors 610 to 619 and controls 600 to 602.
    for (uint32_t s = ranges.FirstSensorNum; s <= ranges.LastSensorNum; ++s) collect(SAHPI_SENSOR_RDR, s);
    for (uint32_t c = ranges.FirstControlNum; c <= ranges.LastControlNum; ++c) collect(SAHPI_CTRL_RDR, c);
    // Two more controls of the outlet lie outside its range: for outlet 5 they are 10004 and
    // 11004.
    collect(SAHPI_CTRL_RDR, 9999 + Outlet);
    collect(SAHPI_CTRL_RDR, 10999 + Outlet);
  }
  const std::string name = TextOf(*Name);
  cAmbCallerChange caller;
  // Comes before the save, so a refusal leaves the stored name as it was. `caller` stays alive
  // until the event is posted through it at the end.
  if (const SaErrorT rv = BeginCallerChange(SessionId, m_LocalEventService != nullptr, caller); rv != SA_OK) return rv;
  // From here on the new name is stored. What fails later is logged but does not change the
  // answer, because the name itself has been set.
  if (!amb::CfgChangeSaved(&cAmbConfig::OutletNameMap, &cAmbConfig::SaveOutletNameMap,
                           [&](cAmbOutletNameConfig& c) { c.Map[static_cast<int32_t>(Outlet)] = name; }))
    return SA_ERR_HPI_INTERNAL_ERROR;

  // Skipped when no rename was asked for or when no instrument of the outlet was found.
  if (Rename && !names.empty()) {
    char prefix[300];
    // Outlet 5 named "Pump" gives "#5:Pump: ". The numbered arguments let a translation reorder
    // them, and snprintf cuts a long name to the buffer.
    snprintf(prefix, sizeof prefix, gettext("#%1$d:%2$s: "), static_cast<int>(Outlet), name.c_str());
    std::vector<bool> changed;
    // Works on `names` in place and sets `changed` per entry, so the loop below writes back only
    // the names that differ.
    if (HpiReplaceInstrumentNamePrefix(names, changed, prefix) != SA_OK) {
      eal_log(1, "cAmbHpiGlobal::ambHpiOutletUserNameSet: HpiReplaceInstrumentNamePrefix failed on outlet %d, %d names\n",
              static_cast<int>(Outlet), static_cast<int>(names.size()));
    } else {
      cAmbLowInterface* iface = nullptr;
      SaHpiSessionIdT low = 0;
      SaHpiEntityPathT root{};
      SaHpiResourceIdT local = 0;
      // The instruments are addressed by a global resource number, while the interface call wants
      // its own session and local id, which this mapping supplies.
      const SaErrorT err = MapResourceId(ranges.ResourceId, &iface, &low, &root, &local);
      if (err != SA_OK || iface == nullptr) {
        eal_log(1, "cAmbHpiGlobal::ambHpiOutletUserNameSet: MapResourceId failed on outlet %d, resource %d, err=%d\n",
                static_cast<int>(Outlet), static_cast<int>(ranges.ResourceId), err);
      } else {
        for (size_t i = 0; i < names.size(); ++i) {
          if (!changed[i]) continue;
          SaHpiTextBufferT text{};
          AmbSetTextBuffer(text, names[i]);
          // One failure does not stop the loop, so the remaining instruments still get the new
          // prefix.
          const SaErrorT e = iface->ambHpiInstrumentNameSet(low, local, instruments[i].first, instruments[i].second,
                                                           &text);
          if (e != SA_OK)
            eal_log(1, "cAmbHpiGlobal::ambHpiOutletUserNameSet: failed to set name, res=%d, type=%d, instr=%d, err=%d\n",
                    static_cast<int>(ranges.ResourceId), static_cast<int>(instruments[i].first),
                    static_cast<int>(instruments[i].second), e);
        }
        // Posted once after the loop, not per instrument, and also when single names could not be
        // set.
        PostResourceUpdatedEvent(ranges.ResourceId);
      }
    }
  }
  // The same condition was passed to BeginCallerChange, so an event is posted only if the change
  // was announced with the event service present.
  if (m_LocalEventService != nullptr) {
    std::string user;
    // The event still needs a user text when the session has no known or only an empty name.
    if (!GetSessionUserName(SessionId, user) || user.empty()) user = "(none)";
    char text[600];
    snprintf(text, sizeof text, gettext("User: %1$s changed name for outlet %2$d to \"%3$s\""), user.c_str(),
             static_cast<int>(Outlet), name.c_str());
    eal_log(4, "cAmbHpiGlobal::ambHpiOutletUserNameSet: generating an event\n");
    eal_log(4, "cAmbHpiGlobal::ambHpiOutletUserNameSet: before PostEvent\n");
    caller.Post(UserEventRecord(kOutletRenamedCode, text));
    eal_log(4, "cAmbHpiGlobal::ambHpiOutletUserNameSet: after PostEvent\n");
  }
  // The cloud's picture of the unit names the outlet; its publication does
  // not change the result.
  if (GetMQTTDispatcher() != nullptr) MQTTPublishIPDUInformation();
  return SA_OK;
}

SaErrorT cAmbHpiGlobal::ambHpiOutletInitialStateGet(SaHpiSessionIdT SessionId, SaHpiUint32T Outlet,
                                                    SaHpiUint32T* State) {
  if (State == nullptr) return SA_ERR_HPI_INVALID_PARAMS;
  if (!HasPrivilege(SessionId, kPrivViewIpdu)) return AMB_ERR_HPI_INSUFFICIENT_PRIVILEGES;
  uint32_t n = 0;
  if (SaErrorT err = OutletCount(*this, &n); err != SA_OK) return err;
  if (Outlet == 0 || Outlet > n) return SA_ERR_HPI_INVALID_PARAMS;
  std::lock_guard<std::recursive_mutex> g(cAmbConfig::Mutex());
  const auto& outlets = g_AmbConfig.OutletInitialDisposition.Outlets;
  // An outlet without an entry reports AMB_OUTLET_INITIAL_IPDU_DEFAULT, meaning that the value of
  // ambHpiOutletDefaultInitialStateGet applies to it.
  auto it = outlets.find(static_cast<int32_t>(Outlet));
  *State = it == outlets.end() ? AMB_OUTLET_INITIAL_IPDU_DEFAULT : it->second;
  return SA_OK;
}

SaErrorT cAmbHpiGlobal::ambHpiOutletInitialStateSet(SaHpiSessionIdT SessionId, SaHpiUint32T Outlet,
                                                    SaHpiUint32T State) {
  // The default marker itself is accepted. It is stored as an ordinary entry and not removed from
  // the map, and the getter gives the same answer either way.
  if (State > AMB_OUTLET_INITIAL_IPDU_DEFAULT) return SA_ERR_HPI_INVALID_PARAMS;
  if (!HasPrivilege(SessionId, kPrivChangeIpdu)) return AMB_ERR_HPI_INSUFFICIENT_PRIVILEGES;
  uint32_t n = 0;
  if (SaErrorT err = OutletCount(*this, &n); err != SA_OK) return err;
  if (Outlet == 0 || Outlet > n) return SA_ERR_HPI_INVALID_PARAMS;
  return Stored(amb::CfgChangeSaved(
      &cAmbConfig::OutletInitialDisposition, &cAmbConfig::SaveOutletInitialDisposition,
      [&](cAmbOutletInitialDispositionConfig& c) { c.Outlets[static_cast<int32_t>(Outlet)] = State; }));
}

SaErrorT cAmbHpiGlobal::ambHpiOutletDefaultInitialStateGet(SaHpiSessionIdT SessionId, SaHpiUint32T* State) {
  if (State == nullptr) return SA_ERR_HPI_INVALID_PARAMS;
  if (!HasPrivilege(SessionId, kPrivViewIpdu)) return AMB_ERR_HPI_INSUFFICIENT_PRIVILEGES;
  std::lock_guard<std::recursive_mutex> g(cAmbConfig::Mutex());
  *State = g_AmbConfig.OutletInitialDisposition.IpduDefault;
  return SA_OK;
}

SaErrorT cAmbHpiGlobal::ambHpiOutletDefaultInitialStateSet(SaHpiSessionIdT SessionId, SaHpiUint32T State) {
  // The limit is AMB_OUTLET_INITIAL_LAST_KNOWN here and not the marker a single outlet may take,
  // since the unit's default is what that marker refers to.
  if (State > AMB_OUTLET_INITIAL_LAST_KNOWN) return SA_ERR_HPI_INVALID_PARAMS;
  if (!HasPrivilege(SessionId, kPrivChangeIpdu)) return AMB_ERR_HPI_INSUFFICIENT_PRIVILEGES;
  return Stored(amb::CfgChangeSaved(&cAmbConfig::OutletInitialDisposition,
                                    &cAmbConfig::SaveOutletInitialDisposition,
                                    [&](cAmbOutletInitialDispositionConfig& c) { c.IpduDefault = State; }));
}

SaErrorT cAmbHpiGlobal::ambHpiOutletStartupSequenceGet(SaHpiSessionIdT SessionId, SaHpiUint32T Capacity,
                                                       SaHpiUint32T* Count, AmbHpiOutletStartupEntryT* Entries) {
  // A null array is allowed with capacity 0, which lets a caller ask for the count first.
  if (Count == nullptr || (Entries == nullptr && Capacity != 0)) return SA_ERR_HPI_INVALID_PARAMS;
  if (!HasPrivilege(SessionId, kPrivViewIpdu)) return AMB_ERR_HPI_INSUFFICIENT_PRIVILEGES;
  uint32_t n = 0;
  if (SaErrorT err = OutletCount(*this, &n); err != SA_OK) return err;
  const uint32_t room = std::min(Capacity, kMaxStartupEntries);
  // Both locks are taken in this order here and in ambHpiOutletStartupSequenceSet. Taking them the
  // other way round in one place could deadlock.
  std::lock_guard<std::recursive_mutex> lock(m_Mutex);
  std::lock_guard<std::recursive_mutex> g(cAmbConfig::Mutex());
  const auto& stored = g_AmbConfig.OutletStartupSequence;
  uint32_t count = 0;
  std::set<uint32_t> reported;
  // With 4 outlets and stored entries 3/500, 3/100, 9/0 and 1/0, the result is 3/500, 1/0, 2/0,
  // 4/0: the repeat and the unknown outlet are dropped, and the missing ones follow with delay 0.
  if (!stored.empty()) {
    for (const auto& e : stored) {
      if (e.OutletNumber < 1 || e.OutletNumber > n || reported.count(e.OutletNumber)) continue;
      // The count goes on when the array is full, so a caller with room for 2 of 4 entries gets
      // two entries and a count of 4 and can see that the list was cut.
      if (count < room) Entries[count] = {e.OutletNumber, e.DelayMs};
      reported.insert(e.OutletNumber);
      ++count;
    }
    // Outlets the stored order does not mention are added in number order, so each existing outlet
    // is reported once.
    for (uint32_t o = 1; o <= n; ++o) {
      if (reported.count(o)) continue;
      if (count < room) Entries[count] = {o, 0};
      ++count;
    }
  } else {
    // Without a stored order the outlets start by number and without delay. The count is the full
    // number here too, even if fewer entries fit.
    for (uint32_t o = 1; o <= n && o <= room; ++o) Entries[o - 1] = {o, 0};
    count = n;
  }
  *Count = count;
  return SA_OK;
}

SaErrorT cAmbHpiGlobal::ambHpiOutletStartupSequenceSet(SaHpiSessionIdT SessionId, SaHpiUint32T Count,
                                                       const AmbHpiOutletStartupEntryT* Entries) {
  if (Entries == nullptr || Count == 0) return SA_ERR_HPI_INVALID_PARAMS;
  if (!HasPrivilege(SessionId, kPrivChangeIpdu)) return AMB_ERR_HPI_INSUFFICIENT_PRIVILEGES;
  uint32_t n = 0;
  if (SaErrorT err = OutletCount(*this, &n); err != SA_OK) return err;
  // Fewer entries than outlets are fine, as the rest is filled in below; more would need a
  // repeated or unknown number.
  if (Count > n || Count > kMaxStartupEntries) return SA_ERR_HPI_INVALID_PARAMS;
  // One element more than there are outlets, so that the outlet number, which starts at 1, is the
  // index.
  std::vector<bool> named(n + 1, false);
  // The delays are slept at every power-up: their sum is bounded by the
  // unit's start-up limit (64 delays of 32 bits cannot overflow 64 bits).
  uint64_t total = 0;
  for (uint32_t i = 0; i < Count; ++i) {
    const uint32_t o = Entries[i].OutletNumber;
    // The range is tested before the number is used as an index, and a number given twice is
    // refused, not merged.
    if (o < 1 || o > n || named[o]) return SA_ERR_HPI_INVALID_PARAMS;
    named[o] = true;
    total += Entries[i].DelayMs;
  }
  // Held from the limit check to the end of the save, so the limit cannot change in between.
  std::lock_guard<std::recursive_mutex> lock(m_Mutex);
  std::lock_guard<std::recursive_mutex> g(cAmbConfig::Mutex());
  if (total > g_AmbConfig.IpduParameters.StartupDelayLimitMs) return SA_ERR_HPI_INVALID_PARAMS;
  return Stored(amb::CfgChangeSaved(&cAmbConfig::OutletStartupSequence, &cAmbConfig::SaveOutletStartupSequence,
                                    [&](std::vector<cAmbHpiOutletStartupSequenceConfig>& stored) {
                                      // The stored list is complete: with 4 outlets and the
                                      // entries 3/500 and 1/200 it becomes 3/500, 1/200, 2/0, 4/0.
                                      // The added outlets have no delay, so the checked total of
                                      // 700 stays right.
                                      stored.clear();
                                      for (uint32_t i = 0; i < Count; ++i)
                                        stored.push_back({Entries[i].OutletNumber, Entries[i].DelayMs});
                                      for (uint32_t o = 1; o <= n; ++o)
                                        if (!named[o]) stored.push_back({o, 0});
                                    }));
}

SaErrorT cAmbHpiGlobal::ambHpiOutletTypeGet(SaHpiSessionIdT SessionId, SaHpiUint32T Outlet, SaHpiUint32T* Type) {
  if (Type == nullptr) return SA_ERR_HPI_INVALID_PARAMS;
  if (!HasPrivilege(SessionId, kPrivViewIpdu)) return AMB_ERR_HPI_INSUFFICIENT_PRIVILEGES;
  // Gets the subsystem itself instead of going through OutletCount, because the type is asked from
  // the same object.
  cAmbInletOutletSubsystem* power = PowerSubsystem(*this);
  if (power == nullptr) return SA_ERR_HPI_NOT_PRESENT;
  if (Outlet == 0 || Outlet > static_cast<uint32_t>(power->GetOutletCount())) return SA_ERR_HPI_INVALID_PARAMS;
  // The outlet's type code, not its metering flag.
  *Type = static_cast<SaHpiUint32T>(power->GetOutletType(static_cast<int>(Outlet)));
  return SA_OK;
}

SaErrorT cAmbHpiGlobal::ambHpiIpduCountsGet(SaHpiSessionIdT SessionId, SaHpiUint32T* Inlets, SaHpiUint32T* Plugs,
                                            SaHpiUint32T* Phases, SaHpiUint32T* Branches, SaHpiUint32T* Outlets,
                                            SaHpiUint32T* Monitors) {
  // All outputs but Monitors must be given; Monitors may be null and is then left out.
  if (!Inlets || !Plugs || !Phases || !Branches || !Outlets) return SA_ERR_HPI_INVALID_PARAMS;
  if (!HasPrivilege(SessionId, kPrivViewIpdu)) return AMB_ERR_HPI_INSUFFICIENT_PRIVILEGES;
  cAmbInletOutletSubsystem* power = PowerSubsystem(*this);
  // Past this test resource 4000 is known to be mapped, which is why the inlet count starts at 1,
  // and a mapped 4001 makes it 2.
  if (power == nullptr) return SA_ERR_HPI_NOT_PRESENT;
  *Inlets = ResourceMapped(*this, 4001) ? 2 : 1;
  *Plugs = static_cast<SaHpiUint32T>(power->GetPlugCount());
  *Phases = static_cast<SaHpiUint32T>(power->GetPhaseCount());
  *Branches = static_cast<SaHpiUint32T>(power->GetBranchCount());
  *Outlets = static_cast<SaHpiUint32T>(power->GetOutletCount());
  // 4010 is tested first: without it the count is 0 even if 4011 were mapped; with both it is 2.
  if (Monitors != nullptr) *Monitors = !ResourceMapped(*this, 4010) ? 0 : ResourceMapped(*this, 4011) ? 2 : 1;
  return SA_OK;
}

SaErrorT cAmbHpiGlobal::ambHpiIpduNominalVoltageFrequencyGet(SaHpiSessionIdT SessionId, SaHpiUint32T* Voltage,
                                                             SaHpiUint32T* Frequency, SaHpiUint32T* RecordVoltage,
                                                             SaHpiUint32T* RecordFrequency) {
  if (Voltage == nullptr || Frequency == nullptr) return SA_ERR_HPI_INVALID_PARAMS;
  uint32_t v = 0, f = 0;
  {
    std::lock_guard<std::recursive_mutex> g(cAmbConfig::Mutex());
    // A configured 0 means "not set": the value from the unit's record is then returned. With 0
    // configured and 230 in the record the answer is 230; with 208 configured it is 208.
    v = g_AmbConfig.IpduParameters.NominalVoltage;
    f = g_AmbConfig.IpduParameters.Frequency;
  }
  eal_log(4, "Entering cAmbHpiGlobal::ambHpiIpduNominalVoltageFrequencyGet: V=%d, F=%d\n", static_cast<int>(v),
          static_cast<int>(f));
  if (!HasPrivilege(SessionId, kPrivViewIpdu)) return AMB_ERR_HPI_INSUFFICIENT_PRIVILEGES;
  cAmbInletOutletSubsystem* power = PowerSubsystem(*this);
  if (power == nullptr) return SA_ERR_HPI_NOT_PRESENT;
  const uint32_t rv = power->RecordNominalVoltage(), rf = power->RecordNominalFrequency();
  eal_log(4, "cAmbHpiGlobal::ambHpiIpduNominalVoltageFrequencyGet: iosp returned: V=%d, F=%d\n", static_cast<int>(rv),
          static_cast<int>(rf));
  *Voltage = v != 0 ? v : rv;
  *Frequency = f != 0 ? f : rf;
  // The optional outputs carry the record's own values, so a caller can tell whether the
  // configuration overrides them.
  if (RecordVoltage != nullptr) *RecordVoltage = rv;
  if (RecordFrequency != nullptr) *RecordFrequency = rf;
  eal_log(4, "cAmbHpiGlobal::ambHpiIpduNominalVoltageFrequencyGet: returned: V=%d(%d), F=%d(%d)\n",
          static_cast<int>(*Voltage), static_cast<int>(rv), static_cast<int>(*Frequency), static_cast<int>(rf));
  return SA_OK;
}

SaErrorT cAmbHpiGlobal::ambHpiIpduNominalVoltageFrequencySet(SaHpiSessionIdT SessionId, SaHpiUint32T Voltage,
                                                             SaHpiUint32T Frequency) {
  if (!HasPrivilege(SessionId, kPrivChangeIpdu | kPrivReset)) return AMB_ERR_HPI_INSUFFICIENT_PRIVILEGES;
  {
    std::lock_guard<std::recursive_mutex> g(cAmbConfig::Mutex());
    // Equal values end the call before the save and, above all, before the restart, so repeating a
    // setting does not interrupt the unit.
    if (g_AmbConfig.IpduParameters.NominalVoltage == Voltage && g_AmbConfig.IpduParameters.Frequency == Frequency) {
      eal_log(4, "cAmbHpiGlobal::ambHpiIpduNominalVoltageFrequencySet: same values: V=%d, F=%d, nothing to do!\n",
              static_cast<int>(Voltage), static_cast<int>(Frequency));
      return SA_OK;
    }
  }
  // Tested before the save, so that values are not stored when there is no power subsystem to use
  // them.
  if (PowerSubsystem(*this) == nullptr) return SA_ERR_HPI_NOT_PRESENT;
  if (!amb::CfgChangeSaved(&cAmbConfig::IpduParameters, &cAmbConfig::SaveIpduParameters,
                           [&](cAmbIpduParametersConfig& c) {
                             c.NominalVoltage = Voltage;
                             c.Frequency = Frequency;
                           }))
    return SA_ERR_HPI_INTERNAL_ERROR;
  // Runs only after the save has succeeded, and its result is the answer. An error from here
  // therefore does not mean that the values were not stored.
  return ambHpiRestart(0);
}

SaErrorT cAmbHpiGlobal::ambHpiFindOutletInstruments(SaHpiSessionIdT SessionId, SaHpiUint32T Outlet,
                                                    AmbHpiIpduInstrumentsT* Out) {
  if (Outlet == 0 || Out == nullptr) return SA_ERR_HPI_INVALID_PARAMS;
  // The right to the single outlet is enough for its instruments. An outlet above 64 has an empty
  // mask, so v_ipdu is what counts there.
  if (!HasPrivilege(SessionId, kPrivViewIpdu) && !HasOutletPrivilege(SessionId, OutletBit(Outlet)))
    return AMB_ERR_HPI_INSUFFICIENT_PRIVILEGES;
  // Each outlet has a block of 100 numbers: outlet 1 starts at 200 and outlet 5 at 600. The first
  // control of the block is used to search for the module.
  const uint32_t control = 100u * Outlet + 100u;
  for (SaHpiResourceIdT r = kFirstOutletModule; r <= kLastOutletModule; ++r) {
    if (!ResourceMapped(*this, r)) continue;
    SaHpiRdrT rdr{};
    if (saHpiRdrGetByInstrumentId(0, r, SAHPI_CTRL_RDR, control, &rdr) != SA_OK) continue;
    // The number alone does not prove the match: the control's Oem field must name the same
    // outlet, otherwise the search goes on with the next module. Out is written only on a match.
    if (rdr.RdrTypeUnion.CtrlRec.Oem != Outlet) continue;
    *Out = {r, control, control + 2, control + 10, control + 19};
    return SA_OK;
  }
  return SA_ERR_HPI_NOT_PRESENT;
}

SaErrorT cAmbHpiGlobal::ambHpiFindBranchInstruments(SaHpiSessionIdT SessionId, SaHpiUint32T Branch,
                                                    AmbHpiIpduInstrumentsT* Inlet, AmbHpiIpduInstrumentsT* Outlet) {
  if (Branch == 0 || Inlet == nullptr || Outlet == nullptr) return SA_ERR_HPI_INVALID_PARAMS;
  if (!HasPrivilege(SessionId, kPrivViewIpdu)) return AMB_ERR_HPI_INSUFFICIENT_PRIVILEGES;
  cAmbInletOutletSubsystem* power = PowerSubsystem(*this);
  if (power == nullptr) return SA_ERR_HPI_NOT_PRESENT;
  // Reads with session 0, as the caller's privilege has already been checked above.
  auto hasSensor = [&](SaHpiResourceIdT r, uint32_t s) {
    SaHpiRdrT rdr{};
    return saHpiRdrGetByInstrumentId(0, r, SAHPI_SENSOR_RDR, s, &rdr) == SA_OK;
  };
  *Inlet = {kNone, kNone, kNone, kNone, kNone};
  for (SaHpiResourceIdT r : {kFirstInlet, kFirstInlet + 1}) {
    if (!ResourceMapped(*this, r)) continue;
    // Branch 3 has sensors 300 and 301 on an inlet. Either one is enough, and the range still
    // names both, so whoever uses it must expect one to be missing.
    if (hasSensor(r, 100 * Branch) || hasSensor(r, 100 * Branch + 1)) {
      *Inlet = {r, kNone, kNone, 100 * Branch, 100 * Branch + 1};
      break;
    }
  }
  *Outlet = {kNone, kNone, kNone, kNone, kNone};
  // The subsystem's own answer has priority. If it has none, Outlet is reset, as the call may have
  // written to it, and the modules are searched by number.
  if (power->FindBranchInstruments(static_cast<int>(Branch), Outlet)) return SA_OK;
  *Outlet = {kNone, kNone, kNone, kNone, kNone};
  for (SaHpiResourceIdT r = kFirstOutletModule; r <= kLastOutletModule; ++r) {
    if (!ResourceMapped(*this, r)) continue;
    // For branch 3 this looks for sensor 40 or 41; the range is then sensors 40 to 47 and the
    // single control 55.
    if (hasSensor(r, 20 * Branch - 20) || hasSensor(r, 20 * Branch - 19)) {
      *Outlet = {r, 20 * Branch - 5, 20 * Branch - 5, 20 * Branch - 20, 20 * Branch - 13};
      break;
    }
  }
  // SA_OK also when neither side was found: the ResourceId is then kNone, which the caller must
  // test, as ambHpiFindPlugPhaseForBranch does.
  return SA_OK;
}

SaErrorT cAmbHpiGlobal::ambHpiFindPlugInstruments(SaHpiSessionIdT SessionId, AmbHpiIpduInstrumentsT* Plug1,
                                                  AmbHpiIpduInstrumentsT* Plug2) {
  if (Plug1 == nullptr || Plug2 == nullptr) return SA_ERR_HPI_INVALID_PARAMS;
  if (!HasPrivilege(SessionId, kPrivViewIpdu)) return AMB_ERR_HPI_INSUFFICIENT_PRIVILEGES;
  cAmbInletOutletSubsystem* power = PowerSubsystem(*this);
  if (power == nullptr) return SA_ERR_HPI_NOT_PRESENT;
  power->FindPlugInstruments(Plug1, Plug2);
  return SA_OK;
}

SaErrorT cAmbHpiGlobal::ambHpiFindPhaseInstruments(SaHpiSessionIdT SessionId, SaHpiUint32T Plug,
                                                   AmbHpiIpduInstrumentsT* P1, AmbHpiIpduInstrumentsT* P2,
                                                   AmbHpiIpduInstrumentsT* P3) {
  // The plug number is limited to 1 and 2 here, so the subsystem is not asked for others.
  if ((Plug != 1 && Plug != 2) || !P1 || !P2 || !P3) return SA_ERR_HPI_INVALID_PARAMS;
  if (!HasPrivilege(SessionId, kPrivViewIpdu)) return AMB_ERR_HPI_INSUFFICIENT_PRIVILEGES;
  cAmbInletOutletSubsystem* power = PowerSubsystem(*this);
  if (power == nullptr) return SA_ERR_HPI_NOT_PRESENT;
  return power->GetPhaseInstrumentRanges(static_cast<int>(Plug), P1, P2, P3) ? SA_OK : SA_ERR_HPI_NOT_PRESENT;
}

// The RDR of the first existing sensor of `range` (caller's session).
static SaErrorT FirstSensorRdr(cAmbHpiGlobal& global, SaHpiSessionIdT session, const AmbHpiIpduInstrumentsT& range,
                               SaHpiRdrT* rdr, uint32_t* number) {
  // The start value answers for an empty range; otherwise the error of the last sensor tried is
  // returned. Callers rule out kNone first, as the loop could not pass a last number of
  // 0xFFFFFFFF.
  SaErrorT err = SA_ERR_HPI_NOT_PRESENT;
  for (uint32_t s = range.FirstSensorNum; s <= range.LastSensorNum; ++s) {
    err = global.saHpiRdrGetByInstrumentId(session, range.ResourceId, SAHPI_SENSOR_RDR, s, rdr);
    if (err == SA_OK) {
      *number = s;
      return SA_OK;
    }
  }
  return err;
}

SaErrorT cAmbHpiGlobal::ambHpiFindBranchForOutlet(SaHpiSessionIdT SessionId, SaHpiUint32T Outlet,
                                                  SaHpiUint32T* Branch) {
  if (Branch == nullptr) return SA_ERR_HPI_INVALID_PARAMS;
  AmbHpiIpduInstrumentsT range{};
  // Also checks the outlet number and the privilege, so this method does neither itself. A session
  // with the right to the outlet alone gets past it.
  if (SaErrorT err = ambHpiFindOutletInstruments(SessionId, Outlet, &range); err != SA_OK) return err;
  if (range.ResourceId == kNone || range.FirstSensorNum == kNone) return SA_ERR_HPI_NOT_PRESENT;
  SaHpiRdrT rdr{};
  uint32_t sensor = 0;
  if (SaErrorT err = FirstSensorRdr(*this, SessionId, range, &rdr, &sensor); err != SA_OK) return err;
  const SaHpiEntityT* e = rdr.Entity.Entry;
  // The path runs from the innermost entity outward. A sensor of outlet 5 on branch 2 must begin
  // with (219,5) and then (220,2), and the branch is read from the second entry. The location is
  // compared too, so that a sensor of another outlet is not used.
  if (e[0].EntityType == 219 && e[0].EntityLocation == Outlet && e[1].EntityType == 220) {
    *Branch = e[1].EntityLocation;
    return SA_OK;
  }
  // The entities are logged from the outer to the inner one, the reverse of their order in the
  // array.
  eal_log(1,
          "cAmbHpiGlobal::ambHpiFindBranchForOutlet: incorrect entity for sensor (%d,%d); outlet=%d; last two "
          "entities=(%d,%d)(%d,%d)\n",
          static_cast<int>(range.ResourceId), static_cast<int>(sensor), static_cast<int>(Outlet),
          static_cast<int>(e[1].EntityType), static_cast<int>(e[1].EntityLocation), static_cast<int>(e[0].EntityType),
          static_cast<int>(e[0].EntityLocation));
  return SA_ERR_HPI_ENTITY_NOT_PRESENT;
}

SaErrorT cAmbHpiGlobal::ambHpiFindPlugPhaseForBranch(SaHpiSessionIdT SessionId, SaHpiUint32T Branch,
                                                     SaHpiUint32T* Plug, SaHpiUint32T* Phase) {
  if (Plug == nullptr || Phase == nullptr) return SA_ERR_HPI_INVALID_PARAMS;
  AmbHpiIpduInstrumentsT inlet{}, outlet{};
  if (SaErrorT err = ambHpiFindBranchInstruments(SessionId, Branch, &inlet, &outlet); err != SA_OK) return err;
  const AmbHpiIpduInstrumentsT* range = nullptr;
  // The inlet side is preferred, and the outlet side serves when no inlet has sensors for the
  // branch. Both fields are tested because the lookup succeeds even if it found nothing.
  if (inlet.ResourceId != kNone && inlet.FirstSensorNum != kNone)
    range = &inlet;
  else if (outlet.ResourceId != kNone && outlet.FirstSensorNum != kNone)
    range = &outlet;
  if (range == nullptr) return SA_ERR_HPI_NOT_PRESENT;
  SaHpiRdrT rdr{};
  uint32_t sensor = 0;
  if (SaErrorT err = FirstSensorRdr(*this, SessionId, *range, &rdr, &sensor); err != SA_OK) return err;
  const SaHpiEntityT* e = rdr.Entity.Entry;
  // For branch 3 on phase 2 of plug 1 the path must begin with (220,3), (221,2), (222,1), so the
  // phase is in the second entry and the plug in the third. Anything else is logged, and the
  // outputs stay unwritten.
  if (e[0].EntityType == 220 && e[0].EntityLocation == Branch && e[1].EntityType == 221 && e[2].EntityType == 222) {
    *Plug = e[2].EntityLocation;
    *Phase = e[1].EntityLocation;
    return SA_OK;
  }
  eal_log(1,
          "cAmbHpiGlobal::ambHpiFindPlugPhaseForBranch: incorrect entity for sensor (%d,%d); branch=%d; last three "
          "entities=(%d,%d)(%d,%d)(%d,%d)\n",
          static_cast<int>(range->ResourceId), static_cast<int>(sensor), static_cast<int>(Branch),
          static_cast<int>(e[2].EntityType), static_cast<int>(e[2].EntityLocation), static_cast<int>(e[1].EntityType),
          static_cast<int>(e[1].EntityLocation), static_cast<int>(e[0].EntityType),
          static_cast<int>(e[0].EntityLocation));
  return SA_ERR_HPI_ENTITY_NOT_PRESENT;
}
