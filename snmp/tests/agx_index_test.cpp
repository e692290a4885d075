// Index models: descriptors, the first vector, odometer stepping, and how a
// request's index vector is fitted to a model.
#include <gtest/gtest.h>

#include <vector>

#include "snmp/agx_handlers.h"
#include "snmp/agx_index.h"
#include "snmp/tests/model_rows.h"

namespace {

using snmptest::WalkColumn1;
using Vector = std::vector<uint32_t>;

AgxIndexDescriptor Set(const Vector& values) {
  AgxIndexDescriptor d;
  d.kind = kAgxIndexSet;
  for (uint32_t v : values) d.AgxIndexAddToSet(v);
  return d;
}

// An "Indexed set" with the keys in the order given, each with its values.
AgxIndexDescriptor Keyed(const std::vector<std::pair<uint32_t, Vector>>& lists) {
  AgxIndexDescriptor d;
  d.kind = kAgxIndexIndexedSet;
  for (const auto& [key, values] : lists) {
    d.AgxIndexAddKey(key);
    for (uint32_t v : values) d.AgxIndexAddToKeyedSet(key, v);
  }
  return d;
}

TEST(AgxIndex, DescriptorsKeepValuesAscendingWithoutDuplicates) {
  const AgxIndexDescriptor set = Set({30, 10, 20, 10});
  ASSERT_EQ(set.sets.size(), 1u);
  EXPECT_EQ(set.sets[0], (Vector{0, 10, 20, 30}));  // key 0, then the values
  AgxIndexDescriptor wrong = Set({});
  wrong.kind = kAgxIndexIndexedSet;
  wrong.AgxIndexAddToSet(5);  // a "Set" operation on another kind
  EXPECT_TRUE(wrong.sets.empty());

  // Keys are placed after every list whose key is not above theirs.
  const AgxIndexDescriptor keyed = Keyed({{2000, {3, 1}}, {1000, {2}}, {1500, {}}, {1000, {9}}});
  ASSERT_EQ(keyed.sets.size(), 4u);
  EXPECT_EQ(keyed.sets[0], (Vector{1000, 2, 9}));
  EXPECT_EQ(keyed.sets[1], (Vector{1000, 9}));  // a value goes into every list of its key
  EXPECT_EQ(keyed.sets[2], (Vector{1500}));
  EXPECT_EQ(keyed.sets[3], (Vector{2000, 1, 3}));
}

TEST(AgxIndex, SteppingCarriesLikeAnOdometer) {
  struct Case {
    const char* what;
    std::vector<AgxIndexDescriptor> rows;
    Vector from, to;
  };
  const AgxIndexDescriptor sensors = Keyed({{1000, {1, 2}}, {2000, {}}, {3000, {5, kAgxIndexZero}}});
  const Case cases[] = {
      {"limited steps", {AgxIndexDescriptor::Limited(3)}, {2, 1}, {2, 2}},
      {"limited wraps to the next column", {AgxIndexDescriptor::Limited(3)}, {2, 3}, {3, 1}},
      {"limited past its limit wraps", {AgxIndexDescriptor::Limited(3)}, {2, 9}, {3, 1}},
      {"set steps to the next value", {Set({4, 8})}, {1, 4}, {1, 8}},
      {"set from between values", {Set({4, 8})}, {1, 5}, {1, 8}},
      {"set wraps", {Set({4, 8})}, {1, 8}, {2, 4}},
      {"an empty set never moves", {Set({})}, {1, 0}, {1, 0}},
      {"keyed steps within its key", {Set({1000, 3000}), sensors}, {1, 1000, 1}, {1, 1000, 2}},
      {"keyed moves to the next key", {Set({1000, 3000}), sensors}, {1, 1000, 2}, {1, 3000, 5}},
      {"number 0 comes last", {Set({1000, 3000}), sensors}, {1, 3000, 5}, {1, 3000, kAgxIndexZero}},
      {"after the last key: the next column", {Set({1000, 3000}), sensors}, {1, 3000, kAgxIndexZero},
       {2, 1000, 1}},
      {"a key not in the set uses the next key's list", {Set({1000, 3000}), sensors}, {1, 1500, 0}, {1, 1500, 5}},
      {"a vector shorter than the model stays", {Set({1000}), sensors}, {1, 1000}, {1, 1000}},
  };
  for (const Case& c : cases) {
    AgxTableIndex model;
    model.ReplaceRows(c.rows);
    Vector v = c.from;
    AgxTableIndexNext(model, v);
    EXPECT_EQ(v, c.to) << c.what;
  }
}

TEST(AgxIndex, FirstVectorsAndWalksOfTypicalModels) {
  AgxTableIndex model;
  Vector v;
  AgxTableIndexFirst(model, v);
  EXPECT_EQ(v, (Vector{1}));  // a model not built: the column only

  AgxTableIndexAddLimited(model, 0);  // adds nothing
  EXPECT_EQ(model.Count(), 1u);
  AgxTableIndexAddLimited(model, 2);
  EXPECT_EQ(WalkColumn1(model), (std::vector<Vector>{{1, 1}, {1, 2}}));

  // Resources with their sensors: resource by resource, sensor 0 last.
  AgxTableIndex sensors;
  sensors.ReplaceRows({Set({1000, 3000}), Keyed({{1000, {2, kAgxIndexZero}}, {3000, {1}}})});
  AgxTableIndexFirst(sensors, v);
  EXPECT_EQ(v, (Vector{1, 1000, 2}));
  EXPECT_EQ(WalkColumn1(sensors), (std::vector<Vector>{{1, 1000, 2}, {1, 1000, kAgxIndexZero}, {1, 3000, 1}}));

  // No rows: nothing to walk.
  AgxTableIndex none;
  none.ReplaceRows({Set({})});
  EXPECT_TRUE(WalkColumn1(none).empty());
  AgxTableIndexReset(sensors);
  EXPECT_EQ(sensors.Count(), 1u);
}

TEST(AgxIndex, RequestVectorsAreFittedToTheModel) {
  struct Case {
    Vector in;
    size_t n;
    bool ok;
    Vector out;
  };
  const Case cases[] = {
      {{2, 5}, 2, true, {2, 5}},           // as the model counts
      {{2, 5, 0}, 2, true, {2, 5}},        // a trailing 0 past the model is dropped
      {{2, 1000}, 3, true, {2, 1000, 0}},  // a lone row value: before that key's first row
      {{2, 1000, 3, 0}, 3, true, {2, 1000, 3}},
      {{2}, 2, true, {2}},                 // fewer values: as they are
      {{1, 1, 7, 7}, 2, false, {}},        // three row values on a one-index table
      {{2, 1000, 3, 4}, 3, false, {}},
  };
  for (const Case& c : cases) {
    Vector v = c.in;
    EXPECT_EQ(AgxReconcileIndex(v, c.n), c.ok) << ::testing::PrintToString(c.in);
    if (c.ok) {
      EXPECT_EQ(v, c.out) << ::testing::PrintToString(c.in);
    }
  }
}

}  // namespace
