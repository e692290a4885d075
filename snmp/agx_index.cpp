/*
 * Models a table's instance OIDs as one descriptor per position, the column at position 0 and the
 * row values after it. Walk moves a vector on with AgxTableIndexNext, which steps it like an
 * odometer from the last position leftwards, so a column's rows come before the next column. Each
 * value list starts with its key and keeps its values ascending behind it, which the binary
 * searches rely on. The model's mutex is held per call, so the rows may be replaced between two
 * steps of a walk.
 */
#include "snmp/agx_index.h"

#include <algorithm>

namespace {

// Inserts `value` into a value list (position 0 is its key), keeping the
// values ascending; a duplicate is ignored.
void InsertValue(std::vector<uint32_t>& list, uint32_t value) {
  const auto it = std::lower_bound(list.begin() + 1, list.end(), value);
  if (it == list.end() || *it != value) list.insert(it, value);
}

bool HasValues(const std::vector<uint32_t>& list) { return list.size() > 1; }

// The first value of the first list that holds one, or none.
const uint32_t* FirstKeyedValue(const AgxIndexDescriptor& d) {
  for (const auto& list : d.sets)
    if (HasValues(list)) return &list[1];
  return nullptr;
}

// Steps one position; true when the step carried. `key` is the value at the
// previous position (used by an "Indexed set").
bool Step(const AgxIndexDescriptor& d, uint32_t key, uint32_t& value) {
  switch (d.kind) {
    case kAgxIndexUnlimited:
      ++value;
      return false;
    case kAgxIndexLimited:
      // At or past the limit the position wraps: with limit 4, 3 becomes 4, while 4 or a requested
      // 9 becomes 1 and carries.
      if (value >= d.limit) {
        value = 1;
        return true;
      }
      ++value;
      return false;
    case kAgxIndexSet: {
      // Without values there is no carry: as the last position this leaves the vector unchanged,
      // which Walk takes as its end.
      if (d.sets.empty() || !HasValues(d.sets[0])) return false;
      const auto& list = d.sets[0];
      // The value need not be listed: with values 2 and 5, 0 gives 2, 3 gives 5, and 5 wraps to 2
      // with a carry.
      const auto above = std::upper_bound(list.begin() + 1, list.end(), value);
      if (above != list.end()) {
        value = *above;
        return false;
      }
      value = list[1];
      return true;
    }
    case kAgxIndexIndexedSet: {
      const uint32_t* first = FirstKeyedValue(d);
      if (first == nullptr) return false;
      // The list of the key: the first (holding values) whose key is not below it.
      auto it = std::find_if(d.sets.begin(), d.sets.end(),
                             [key](const auto& list) { return HasValues(list) && list[0] >= key; });
      if (it != d.sets.end()) {
        const auto above = std::upper_bound(it->begin() + 1, it->end(), value);
        if (above != it->end()) {
          value = *above;
          return false;
        }
        // The key's list is used up. The carry makes the key step as well, so the value already
        // comes from the following list: with 5 and 6 under key 1 and 3 under key 2, 1.6 becomes
        // 2.3. This needs the previous position to step through the same keys, those holding
        // values.
        const auto next = std::find_if(std::next(it), d.sets.end(), HasValues);
        if (next != d.sets.end()) {
          value = (*next)[1];
          return true;
        }
      }
      value = *first;
      return true;
    }
  }
  return false;
}

}  // namespace

AgxIndexDescriptor AgxIndexDescriptor::Limited(uint32_t limit) {
  AgxIndexDescriptor d;
  d.kind = kAgxIndexLimited;
  d.limit = limit;
  return d;
}

void AgxIndexDescriptor::AgxIndexAddToSet(uint32_t value) {
  if (kind != kAgxIndexSet) return;
  // A plain set has one list; the 0 only fills the key's place.
  if (sets.empty()) sets.push_back({0});
  InsertValue(sets[0], value);
}

void AgxIndexDescriptor::AgxIndexAddKey(uint32_t key) {
  // Going in before the first greater key keeps the lists ascending by key, as the search in Step
  // expects.
  const auto at = std::find_if(sets.begin(), sets.end(), [key](const auto& list) { return list[0] > key; });
  sets.insert(at, std::vector<uint32_t>{key});
}

void AgxIndexDescriptor::AgxIndexAddToKeyedSet(uint32_t key, uint32_t value) {
  if (kind != kAgxIndexIndexedSet) return;
  // A value whose key has not been added yet is dropped.
  for (auto& list : sets)
    if (list[0] == key) InsertValue(list, value);
}

AgxTableIndex::AgxTableIndex() : m_descriptors(1) {}

size_t AgxTableIndex::Count() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_descriptors.size();
}

void AgxTableIndex::ReplaceRows(std::vector<AgxIndexDescriptor> rows, bool complete) {
  rows.insert(rows.begin(), AgxIndexDescriptor{});
  std::lock_guard<std::mutex> lock(m_mutex);
  // The old rows end up in the parameter and are freed after the lock is released.
  m_descriptors.swap(rows);
  m_ready = complete;
}

bool AgxTableIndex::Ready() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_ready;
}

bool AgxTableIndex::Holds(const std::vector<uint32_t>& vector) const {
  std::lock_guard<std::mutex> lock(m_mutex);
  if (vector.size() != m_descriptors.size()) return false;
  const auto listed = [](const std::vector<uint32_t>& list, uint32_t value) {
    return std::binary_search(list.begin() + 1, list.end(), value);
  };
  for (size_t pos = 0; pos < vector.size(); ++pos) {
    const AgxIndexDescriptor& d = m_descriptors[pos];
    const uint32_t value = vector[pos];
    bool held = false;
    switch (d.kind) {
      case kAgxIndexUnlimited:
        held = value >= 1;
        break;
      case kAgxIndexLimited:
        held = value >= 1 && value <= d.limit;
        break;
      case kAgxIndexSet:
        held = !d.sets.empty() && listed(d.sets[0], value);
        break;
      case kAgxIndexIndexedSet:
        // Only a list under the previous position's value counts: 1.3 is not held when 3 is listed
        // under key 2 alone.
        held = pos > 0 && std::any_of(d.sets.begin(), d.sets.end(), [&](const std::vector<uint32_t>& list) {
                 return list[0] == vector[pos - 1] && listed(list, value);
               });
        break;
    }
    if (!held) return false;
  }
  return true;
}

void AgxTableIndexReset(AgxTableIndex& model) {
  std::lock_guard<std::mutex> lock(model.m_mutex);
  model.m_descriptors.assign(1, AgxIndexDescriptor{});
}

void AgxTableIndexAdd(AgxTableIndex& model, const AgxIndexDescriptor& descriptor) {
  std::lock_guard<std::mutex> lock(model.m_mutex);
  model.m_descriptors.push_back(descriptor);
}

void AgxTableIndexAddLimited(AgxTableIndex& model, uint32_t limit) {
  // AgxTableIndexFirst gives 1 without looking at the limit, so a limit of 0 would name a row that
  // does not exist.
  if (limit == 0) return;
  AgxTableIndexAdd(model, AgxIndexDescriptor::Limited(limit));
}

void AgxTableIndexFirst(const AgxTableIndex& model, std::vector<uint32_t>& vector) {
  std::lock_guard<std::mutex> lock(model.m_mutex);
  vector.clear();
  for (const AgxIndexDescriptor& d : model.m_descriptors) {
    switch (d.kind) {
      case kAgxIndexUnlimited:
      case kAgxIndexLimited:
        vector.push_back(1);
        break;
      case kAgxIndexSet:
        // 0 stands for no value; HndTableCommon accepts no row value of 0.
        vector.push_back(!d.sets.empty() && HasValues(d.sets[0]) ? d.sets[0][1] : 0);
        break;
      case kAgxIndexIndexedSet: {
        const uint32_t* first = FirstKeyedValue(d);
        vector.push_back(first != nullptr ? *first : 0);
        break;
      }
      default:
        break;
    }
  }
}

void AgxTableIndexNext(const AgxTableIndex& model, std::vector<uint32_t>& vector) {
  std::lock_guard<std::mutex> lock(model.m_mutex);
  const size_t n = model.m_descriptors.size();
  if (vector.size() < n || n == 0) return;
  for (size_t pos = n - 1;; --pos) {
    const AgxIndexDescriptor& d = model.m_descriptors[pos];
    const bool keyed = d.kind == kAgxIndexIndexedSet;
    if (d.kind > kAgxIndexIndexedSet || (keyed && pos == 0)) return;
    // The key is read before its own position steps, so Step still sees the old key.
    const bool carried = Step(d, pos > 0 ? vector[pos - 1] : 0, vector[pos]);
    // Stopping at position 0 also keeps the unsigned pos from wrapping below zero.
    if (!carried || pos == 0) return;
  }
}
