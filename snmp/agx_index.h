// Table index models: which rows a MIB table has and how a walk steps
// through them. A model is an ordered list of index descriptors, one per
// position of an index vector (column number, then the row index values);
// stepping works like an odometer whose last position turns fastest, so a
// walk goes column by column, rows in ascending order.
#pragma once

#include <cstdint>
#include <mutex>
#include <vector>

// Kinds of index descriptor (the texts of the model's dump follow them).
enum : uint32_t {
  kAgxIndexUnlimited = 0,
  kAgxIndexLimited = 1,
  kAgxIndexSet = 2,
  kAgxIndexIndexedSet = 3,
};

// A sensor or control number 0 stands in index models and instance OIDs as
// 65536: a walk uses 0 to mean "before the first row".
inline constexpr uint32_t kAgxIndexZero = 65536;
inline uint32_t AgxIndexOf(uint32_t number) { return number == 0 ? kAgxIndexZero : number; }
inline uint32_t AgxNumberOf(uint32_t index) { return index == kAgxIndexZero ? 0 : index; }

struct AgxIndexDescriptor {
  uint32_t kind = kAgxIndexUnlimited;
  // Value lists: a key at position 0, then the values, strictly ascending.
  // A "Set" has one list with key 0; an "Indexed set" one list per key, the
  // lists in ascending key order.
  std::vector<std::vector<uint32_t>> sets;
  uint32_t limit = 0;  // "Limited": the values run 1..limit

  static AgxIndexDescriptor Limited(uint32_t limit);

  // "Set" only: adds a value (a duplicate is ignored).
  void AgxIndexAddToSet(uint32_t value);
  // Appends the value list [key] after every list whose key is not above it.
  void AgxIndexAddKey(uint32_t key);
  // "Indexed set" only: adds a value to every list of that key.
  void AgxIndexAddToKeyedSet(uint32_t key, uint32_t value);
};

// One table's model; every operation holds the model's mutex for its own
// duration, so a reader never sees a half-built descriptor list.
class AgxTableIndex {
 public:
  AgxTableIndex();
  AgxTableIndex(const AgxTableIndex&) = delete;
  AgxTableIndex& operator=(const AgxTableIndex&) = delete;

  // Number of descriptors (the column's included).
  size_t Count() const;
  // Replaces the descriptors after the column's in one step. `complete`:
  // they hold every row the table has; false while the rows are still
  // being read from the controller (the agent's start), or when they could
  // not be read.
  void ReplaceRows(std::vector<AgxIndexDescriptor> rows, bool complete = true);
  // True once the rows given last were complete: until then a row the
  // model lacks may still exist.
  bool Ready() const;
  // True when `vector` (column, then the row index values) names a row of
  // the model.
  bool Holds(const std::vector<uint32_t>& vector) const;

 private:
  friend void AgxTableIndexReset(AgxTableIndex& model);
  friend void AgxTableIndexAdd(AgxTableIndex& model, const AgxIndexDescriptor& descriptor);
  friend void AgxTableIndexAddLimited(AgxTableIndex& model, uint32_t limit);
  friend void AgxTableIndexFirst(const AgxTableIndex& model, std::vector<uint32_t>& vector);
  friend void AgxTableIndexNext(const AgxTableIndex& model, std::vector<uint32_t>& vector);

  mutable std::mutex m_mutex;
  std::vector<AgxIndexDescriptor> m_descriptors;
  bool m_ready = false;
};

// The model becomes one "Unlimited" descriptor (the column's).
void AgxTableIndexReset(AgxTableIndex& model);
void AgxTableIndexAdd(AgxTableIndex& model, const AgxIndexDescriptor& descriptor);
// Appends a "Limited" descriptor; a limit of 0 appends nothing.
void AgxTableIndexAddLimited(AgxTableIndex& model, uint32_t limit);
// The first index vector: one value per descriptor.
void AgxTableIndexFirst(const AgxTableIndex& model, std::vector<uint32_t>& vector);
// Steps the vector to the next index vector in place; a vector shorter than
// the model stays as it is.
void AgxTableIndexNext(const AgxTableIndex& model, std::vector<uint32_t>& vector);
