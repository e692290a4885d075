// Sensor user types.
#include "controller/core/resource0/sensor_user_types.h"

#include "common/eal_log.h"
#include "common/event_state_names.h"
#include "controller/config/config_store.h"

// Keeps two tables of sensor types, m_predefined and m_user, in which an id is the table's base
// plus the slot index and an entry with an empty Name is a free slot. A change to a user type
// copies m_user, edits the live table and hands the copy to SaveOrUndo, which writes the whole
// section and puts the copy back when that fails. Predefined types go through SetPredefined and
// are not saved. The public operations hold m_lock; those that also need the configuration take
// cAmbConfig::Mutex() second, and new code has to keep that order to avoid a deadlock.
cAmbSensorUserTypeList& AmbSensorUserTypeList() {
  static cAmbSensorUserTypeList list;
  return list;
}

cAmbSensorUserTypeList::cAmbSensorUserTypeList(cAmbConfig* config) : m_config(config) {}

// The null pointer is resolved here on each call and not in the constructor, so building a list
// does not touch g_AmbConfig.
cAmbConfig& cAmbSensorUserTypeList::Config() { return m_config != nullptr ? *m_config : g_AmbConfig; }

// Keeps Severities[n] paired with States[n] by making both lists equally long. With 3 states and 1
// severity, two informational ones are appended; with 2 states and 5 severities, the last three
// are dropped.
void cAmbSensorUserTypeList::Fit(Entry& entry) {
  entry.Severities.resize(entry.States.size(), SAHPI_INFORMATIONAL);
}

// Turns an id into an index of m_user: with three slots, 450 gives 2 and 451 gives -1. The slot
// found may be a free one, so callers also test its Name. Call it with m_lock held.
long cAmbSensorUserTypeList::UserSlot(uint32_t id) const {
  // Id 0 means slot 0 itself, not the first slot in use, so it finds no type when slot 0 is free.
  if (id == 0) return m_user.empty() ? -1 : 0;
  if (id < kUserBase) return -1;
  const uint32_t slot = id - kUserBase;
  if (slot >= m_user.size()) return -1;
  return static_cast<long>(slot);
}

void cAmbSensorUserTypeList::LoadFromConfig() {
  std::lock_guard<std::recursive_mutex> g(m_lock);
  std::vector<cAmbSensorUserTypeConfig> records;
  {
    // The configuration lock is held only while the records are copied; the table is built from
    // the copy.
    std::lock_guard<std::recursive_mutex> c(cAmbConfig::Mutex());
    records = Config().SensorUserTypes;
  }
  // A load replaces the user types only; predefined types and their registered state names stay.
  m_user.clear();
  for (const auto& r : records) {
    // The accepted ids are 448 to 1471. The check comes before the subtraction and also bounds how
    // far the table can grow below.
    if (r.Type < kUserBase || r.Type >= kUserBase + kMaxUserSlots) {
      eal_log(EAL_ZONE_WARNING,
              "cAmbSensorUserTypeList::LoadFromConfig: stored type %u (%s) is outside the user type range, skipped\n",
              static_cast<unsigned>(r.Type), r.Name.c_str());
      continue;
    }
    const size_t slot = r.Type - kUserBase;
    // The slot comes from the stored id, not from the record's position, so ids survive a restart.
    // Records for 448 and 451 give four slots, with 449 and 450 free.
    if (m_user.size() <= slot) m_user.resize(slot + 1);
    Entry& e = m_user[slot];
    e.Name = r.Name;
    e.Predefined = false;
    e.States = r.States;
    // A second record with the same id lands in a slot that is already filled, and it must replace
    // the severities, not add to them.
    e.Severities.clear();
    for (int32_t s : r.Severities) e.Severities.push_back(static_cast<SaHpiSeverityT>(s));
    Fit(e);
  }
}

// Call it with m_lock held. Free slots are left out, which loses nothing because each record
// carries its own id.
std::vector<cAmbSensorUserTypeConfig> cAmbSensorUserTypeList::Records() const {
  std::vector<cAmbSensorUserTypeConfig> records;
  for (size_t slot = 0; slot < m_user.size(); ++slot) {
    const Entry& e = m_user[slot];
    if (e.Name.empty() || e.Predefined) continue;
    cAmbSensorUserTypeConfig r;
    r.Name = e.Name;
    r.Type = static_cast<uint32_t>(kUserBase + slot);
    r.States = e.States;
    for (SaHpiSeverityT s : e.Severities) r.Severities.push_back(static_cast<int32_t>(s));
    records.push_back(std::move(r));
  }
  return records;
}

bool cAmbSensorUserTypeList::SaveToConfig() {
  std::lock_guard<std::recursive_mutex> g(m_lock);
  // Held from filling the section to writing it, so that no other holder of this lock can change
  // the section in between.
  std::lock_guard<std::recursive_mutex> c(cAmbConfig::Mutex());
  Config().SensorUserTypes = Records();
  // The last type deleted leaves the empty file, which the store answers false for.
  return amb::CfgListSaved(Config().SaveSensorUserTypes(), Config().SensorUserTypes.empty(), Config().Directory(),
                           "sensor_user_types");
}

// The caller holds m_lock and passes the table as it was before its edit. After a failure m_user
// has new contents, so references into it taken before the call must not be used again.
SaErrorT cAmbSensorUserTypeList::SaveOrUndo(std::vector<Entry> before) {
  if (SaveToConfig()) return SA_OK;
  // A change that was not saved is not kept: it would be lost at the next
  // start, and a text the section cannot hold would fail every later save.
  m_user = std::move(before);
  std::lock_guard<std::recursive_mutex> c(cAmbConfig::Mutex());
  // SaveToConfig had already put the refused change into the configuration in memory. Without this
  // step a later LoadFromConfig would bring it back.
  Config().SensorUserTypes = Records();
  return SA_ERR_HPI_INTERNAL_ERROR;
}

// Registering an id again replaces the earlier entry. Registering 330 first makes eleven slots, of
// which the first ten stay free. The caller has checked the range; an id below 320 would wrap the
// subtraction.
void cAmbSensorUserTypeList::SetPredefined(const std::string& name, uint32_t id,
                                           const std::vector<std::string>& states,
                                           const std::vector<SaHpiSeverityT>& severities) {
  const size_t slot = id - kPredefinedBase;
  if (m_predefined.size() <= slot) m_predefined.resize(slot + 1);
  Entry& e = m_predefined[slot];
  e.Name = name;
  e.Predefined = true;
  e.States = states;
  e.Severities = severities;
  Fit(e);
}

SaErrorT cAmbSensorUserTypeList::AddPredefinedSensorType(const std::string& name, uint32_t id,
                                                         const std::vector<std::string>& states,
                                                         const std::vector<SaHpiSeverityT>& severities) {
  std::lock_guard<std::recursive_mutex> g(m_lock);
  if (id < kPredefinedBase || id >= kPredefinedEnd) return SA_ERR_HPI_INVALID_PARAMS;
  // Also kept by id apart from the entry, so that the overload without states can find these names
  // later.
  m_stateNames[id] = states;
  SetPredefined(name, id, states, severities);
  return SA_OK;
}

// Finds the state names itself: those registered for the id come first, then the common
// event-state table. When neither knows the id, nothing is stored.
SaErrorT cAmbSensorUserTypeList::AddPredefinedSensorType(const std::string& name, uint32_t id,
                                                         const std::vector<SaHpiSeverityT>& severities) {
  std::lock_guard<std::recursive_mutex> g(m_lock);
  if (id < kPredefinedBase || id >= kPredefinedEnd) return SA_ERR_HPI_INVALID_PARAMS;
  std::vector<std::string> states;
  // This call takes m_lock a second time, which works because the mutex is recursive.
  if (!GetRegisteredStateNames(id, states) &&
      !HpiEventStateNames().GetEventStateNamesBySensorType(static_cast<SaHpiSensorTypeT>(id), states)) {
    return SA_ERR_HPI_NOT_PRESENT;
  }
  SetPredefined(name, id, states, severities);
  return SA_OK;
}

bool cAmbSensorUserTypeList::GetRegisteredStateNames(uint32_t id, std::vector<std::string>& names) {
  std::lock_guard<std::recursive_mutex> g(m_lock);
  auto it = m_stateNames.find(id);
  if (it == m_stateNames.end()) return false;
  names = it->second;
  return true;
}

// Takes the lowest free slot, so the id of a deleted type can be given out again, and grows the
// table only when no slot is free.
SaErrorT cAmbSensorUserTypeList::AddSensorUserType(const std::string& name, const std::vector<std::string>& states,
                                                   const std::vector<SaHpiSeverityT>& severities, uint32_t* id) {
  std::lock_guard<std::recursive_mutex> g(m_lock);
  if (states.size() > kMaxStates) return SA_ERR_HPI_INVALID_PARAMS;
  // Both tables are searched for the name, because FindByName has nothing but the name to tell
  // types apart.
  for (const Entry& e : m_predefined) {
    if (!e.Name.empty() && e.Name == name) return SA_ERR_HPI_DUPLICATE;
  }
  long freeSlot = -1;
  // The loop goes on after the first free slot, since an entry with the same name may stand behind
  // it.
  for (size_t i = 0; i < m_user.size(); ++i) {
    if (m_user[i].Name.empty()) {
      if (freeSlot < 0) freeSlot = static_cast<long>(i);
    } else if (m_user[i].Name == name) {
      return SA_ERR_HPI_DUPLICATE;
    }
  }
  // Copied before the table grows, so that undoing also removes a slot added here.
  std::vector<Entry> before = m_user;
  if (freeSlot < 0) {
    // The same limit as in LoadFromConfig, so an id given out here is accepted again at the next
    // start.
    if (m_user.size() >= kMaxUserSlots) return SA_ERR_HPI_OUT_OF_SPACE;
    m_user.emplace_back();
    freeSlot = static_cast<long>(m_user.size() - 1);
  }
  // The reference is taken after emplace_back, which may move the entries.
  Entry& e = m_user[static_cast<size_t>(freeSlot)];
  e.Name = name;
  e.Predefined = false;
  e.States = states;
  e.Severities = severities;
  Fit(e);
  const SaErrorT saved = SaveOrUndo(std::move(before));
  // Slot 2 gives id 450. After a failed save the caller's id is left as it was.
  if (saved == SA_OK && id != nullptr) *id = kUserBase + static_cast<uint32_t>(freeSlot);
  return saved;
}

SaErrorT cAmbSensorUserTypeList::DeleteSensorUserType(uint32_t id) {
  std::lock_guard<std::recursive_mutex> g(m_lock);
  const long slot = UserSlot(id);
  if (slot < 0 || m_user[static_cast<size_t>(slot)].Name.empty()) return SA_ERR_HPI_NOT_PRESENT;
  // Computed from the slot because the caller may have passed 0, while the sensor maps are
  // compared with the full id, here 448.
  const uint32_t typeId = kUserBase + static_cast<uint32_t>(slot);
  {
    std::lock_guard<std::recursive_mutex> c(cAmbConfig::Mutex());
    for (const auto& [infix, map] : Config().SensorMaps) {
      for (const auto& [key, record] : map.Records) {
        if (record.SensorType == typeId) {
          eal_log(EAL_ZONE_INFO,
                  "cAmbSensorUserTypeList::DeleteSensorUserType: Cannot delete sensor type %x, used in the sensor "
                  "%s:%d:%d\n",
                  static_cast<unsigned>(typeId), key.Interface.c_str(), static_cast<int>(key.ResourceId),
                  static_cast<int>(key.Number));
          return SA_ERR_HPI_BUSY;
        }
      }
    }
  }
  std::vector<Entry> before = m_user;
  // The slot is emptied and not erased; erasing would shift every later type to another id.
  m_user[static_cast<size_t>(slot)] = Entry{};
  return SaveOrUndo(std::move(before));
}

// States that keep their position keep their severity. A type going from 3 to 4 states gets an
// informational fourth one.
SaErrorT cAmbSensorUserTypeList::SetSensorUserTypeStates(uint32_t id, const std::vector<std::string>& states) {
  std::lock_guard<std::recursive_mutex> g(m_lock);
  const long slot = UserSlot(id);
  if (slot < 0 || m_user[static_cast<size_t>(slot)].Name.empty()) return SA_ERR_HPI_NOT_PRESENT;
  if (states.size() > kMaxStates) return SA_ERR_HPI_INVALID_PARAMS;
  std::vector<Entry> before = m_user;
  Entry& e = m_user[static_cast<size_t>(slot)];
  e.States = states;
  Fit(e);
  return SaveOrUndo(std::move(before));
}

SaErrorT cAmbSensorUserTypeList::SetSensorUserTypeStatesAndSeverities(uint32_t id,
                                                                      const std::vector<std::string>& states,
                                                                      const std::vector<SaHpiSeverityT>& severities) {
  std::lock_guard<std::recursive_mutex> g(m_lock);
  const long slot = UserSlot(id);
  if (slot < 0 || m_user[static_cast<size_t>(slot)].Name.empty()) return SA_ERR_HPI_NOT_PRESENT;
  if (states.size() > kMaxStates) return SA_ERR_HPI_INVALID_PARAMS;
  std::vector<Entry> before = m_user;
  Entry& e = m_user[static_cast<size_t>(slot)];
  e.States = states;
  e.Severities = severities;
  Fit(e);
  return SaveOrUndo(std::move(before));
}

// The severities are packed: the k-th one belongs to the k-th set bit of the mask. With mask 0x5
// and two severities, the first goes to state 0 and the second to state 2.
SaErrorT cAmbSensorUserTypeList::SetSensorUserTypeSeverities(uint32_t id, uint32_t mask,
                                                             const std::vector<SaHpiSeverityT>& severities) {
  std::lock_guard<std::recursive_mutex> g(m_lock);
  const long slot = UserSlot(id);
  if (slot < 0 || m_user[static_cast<size_t>(slot)].Name.empty()) return SA_ERR_HPI_NOT_PRESENT;
  // Nothing to change, so nothing is saved; an unknown id was already refused above.
  if (mask == 0) return SA_OK;
  std::vector<Entry> before = m_user;
  Entry& e = m_user[static_cast<size_t>(slot)];
  size_t k = 0;
  // Ends when the severities run out; states of the remaining mask bits keep what they had.
  for (uint32_t n = 0; n < 32 && k < severities.size(); ++n) {
    if ((mask & (1u << n)) == 0) continue;
    // A bit beyond the type's last state uses up its severity without effect.
    if (n < e.Severities.size()) e.Severities[n] = severities[k];
    ++k;
  }
  return SaveOrUndo(std::move(before));
}

// Serves both a lookup and a walk: start with id 0 and pass each nextId back in until it is
// 0xFFFFFFFF. That end mark is itself answered as not present.
SaErrorT cAmbSensorUserTypeList::GetSensorUserType(uint32_t* id, std::string* name, std::vector<std::string>* states,
                                                   std::vector<SaHpiSeverityT>* severities, uint32_t* nextId) {
  if (id == nullptr) return SA_ERR_HPI_INVALID_PARAMS;
  std::lock_guard<std::recursive_mutex> g(m_lock);
  // Slots in visiting order: predefined first, then user slots.
  const size_t total = m_predefined.size() + m_user.size();
  auto entryAt = [&](size_t pos) -> const Entry& {
    return pos < m_predefined.size() ? m_predefined[pos] : m_user[pos - m_predefined.size()];
  };
  // The reverse of the lookup below. With three predefined slots, position 4 is user slot 1 and so
  // id 449.
  auto idAt = [&](size_t pos) -> uint32_t {
    return pos < m_predefined.size() ? kPredefinedBase + static_cast<uint32_t>(pos)
                                     : kUserBase + static_cast<uint32_t>(pos - m_predefined.size());
  };
  size_t pos = total;
  // Here 0 means the first type in use in either table, unlike in the changing operations.
  if (*id == 0) {
    for (size_t i = 0; i < total; ++i) {
      if (!entryAt(i).Name.empty()) {
        pos = i;
        break;
      }
    }
  } else if (*id >= kPredefinedBase && *id < kPredefinedEnd) {
    const size_t slot = *id - kPredefinedBase;
    if (slot < m_predefined.size()) pos = slot;
  } else if (*id >= kUserBase) {
    const size_t slot = *id - kUserBase;
    if (slot < m_user.size()) pos = m_predefined.size() + slot;
  }
  // Ids 1 to 319 match no branch above and arrive here with pos still at total.
  if (pos >= total || entryAt(pos).Name.empty()) return SA_ERR_HPI_NOT_PRESENT;
  const Entry& e = entryAt(pos);
  *id = idAt(pos);
  if (name != nullptr) *name = e.Name;
  if (states != nullptr) *states = e.States;
  if (severities != nullptr) *severities = e.Severities;
  if (nextId != nullptr) {
    *nextId = 0xFFFFFFFFu;
    for (size_t i = pos + 1; i < total; ++i) {
      if (!entryAt(i).Name.empty()) {
        *nextId = idAt(i);
        break;
      }
    }
  }
  return SA_OK;
}

// Takes an exact id of either table; 0 has no special meaning here and is answered as not present.
SaErrorT cAmbSensorUserTypeList::GetSensorUserTypeSeverities(uint32_t id, std::vector<SaHpiSeverityT>* severities) {
  std::lock_guard<std::recursive_mutex> g(m_lock);
  const Entry* e = nullptr;
  if (id >= kPredefinedBase && id < kPredefinedEnd) {
    if (id - kPredefinedBase < m_predefined.size()) e = &m_predefined[id - kPredefinedBase];
  } else if (id >= kUserBase) {
    if (id - kUserBase < m_user.size()) e = &m_user[id - kUserBase];
  }
  if (e == nullptr || e->Name.empty()) return SA_ERR_HPI_NOT_PRESENT;
  if (severities != nullptr) *severities = e->Severities;
  return SA_OK;
}

// User types are searched first, so they win when a predefined type of the same name was
// registered afterwards.
SaErrorT cAmbSensorUserTypeList::FindByName(const std::string& name, uint32_t* id) {
  std::lock_guard<std::recursive_mutex> g(m_lock);
  for (size_t i = 0; i < m_user.size(); ++i) {
    if (!m_user[i].Name.empty() && m_user[i].Name == name) {
      if (id != nullptr) *id = kUserBase + static_cast<uint32_t>(i);
      return SA_OK;
    }
  }
  for (size_t i = 0; i < m_predefined.size(); ++i) {
    if (!m_predefined[i].Name.empty() && m_predefined[i].Name == name) {
      if (id != nullptr) *id = kPredefinedBase + static_cast<uint32_t>(i);
      return SA_OK;
    }
  }
  return SA_ERR_HPI_NOT_PRESENT;
}
