// The index models of the tables, rebuilt from the resource map.
#include "snmp/agx_objects.h"
#include "snmp/agx_resmap.h"

namespace {

AgxIndexDescriptor Descriptor(uint32_t kind) {
  AgxIndexDescriptor d;
  d.kind = kind;
  return d;
}

// A "Set" and its keyed "Indexed set": the ids of the resources and, per
// resource, its numbers (0 as 65536).
struct KeyedNumbers {
  AgxIndexDescriptor keys = Descriptor(kAgxIndexSet);
  AgxIndexDescriptor numbers = Descriptor(kAgxIndexIndexedSet);

  void Add(uint32_t id, const std::vector<uint32_t>& values) {
    keys.AgxIndexAddToSet(id);
    numbers.AgxIndexAddKey(id);
    for (uint32_t v : values) numbers.AgxIndexAddToKeyedSet(id, AgxIndexOf(v));
  }
};

// "Limited" to `limit`, or no row index at all for 0.
std::vector<AgxIndexDescriptor> LimitedRows(uint32_t limit) {
  if (limit == 0) return {};
  return {AgxIndexDescriptor::Limited(limit)};
}

}  // namespace

void AgxBuildTableIndexes() {
  const std::vector<AgxResourceEntry> resources = AgxResmapCopyResources();
  const std::vector<AgxResourceEntry> devices = AgxResmapCopyDevices();

  AgxIndexDescriptor s0 = Descriptor(kAgxIndexSet);
  KeyedNumbers sensors, controls, makers;
  for (const AgxResourceEntry& r : resources) {
    if (r.id == 0) {
      for (uint32_t n : r.sensors) s0.AgxIndexAddToSet(AgxIndexOf(n));
      continue;
    }
    if (!r.sensors.empty()) sensors.Add(r.id, r.sensors);
    if (!r.controls.empty()) {
      std::vector<uint32_t> numbers;
      for (const AgxControlEntry& c : r.controls) numbers.push_back(c.number);
      controls.Add(r.id, numbers);
    }
  }
  if (s0.sets.empty()) s0.AgxIndexAddToSet(kAgxIndexZero);
  for (const AgxResourceEntry& d : devices) makers.Add(d.id, d.sensors);

  // The tables of the map hold every row once the map was read whole.
  const bool map = AgxResmapComplete();
  g_AgxNetworkTable.index.ReplaceRows(LimitedRows(AgxNetworkAdapterCount()));
  g_AgxQhvConfigTable.index.ReplaceRows({makers.keys}, map);
  g_AgxQhvSensorCountTable.index.ReplaceRows({makers.keys}, map);
  g_AgxQhvSensorTable.index.ReplaceRows({makers.keys, makers.numbers}, map);
  g_AgxManagedSensorTable.index.ReplaceRows({s0}, map);
  g_AgxControlSensorTable.index.ReplaceRows({controls.keys, controls.numbers}, map);
  g_AgxExternalSensorTable.index.ReplaceRows({sensors.keys, sensors.numbers}, map);
  g_AgxLogTimestampTable.index.ReplaceRows(LimitedRows(16));
  g_AgxSensorLogTable.index.ReplaceRows({s0, AgxIndexDescriptor::Limited(16)}, map);
  g_AgxMeasurementsTable.index.ReplaceRows({s0}, map);
  g_AgxCommonMeasurementsTable.index.ReplaceRows({sensors.keys, sensors.numbers}, map);
  g_AgxControlsTable.index.ReplaceRows({controls.keys, controls.numbers}, map);
  g_AgxReachabilityTable.index.ReplaceRows(LimitedRows(16));

  const AgxIpduMap ipdu = AgxIpduGetMap();
  AgxIpduKeep(ipdu);
  std::vector<AgxIndexDescriptor> phases;
  if (ipdu.valid) {
    KeyedNumbers plugPhases;
    std::vector<uint32_t> perPlug;
    for (uint32_t phase = 1; phase <= ipdu.phases; ++phase) perPlug.push_back(phase);
    for (uint32_t plug = 1; plug <= ipdu.plugs; ++plug) plugPhases.Add(plug, perPlug);
    phases = {plugPhases.keys, plugPhases.numbers};
  }
  // Without the counts the power unit's rows are not known.
  const bool valid = ipdu.valid != 0;
  g_AgxPlugsTable.index.ReplaceRows(LimitedRows(valid ? ipdu.plugs : 0), valid);
  g_AgxPhasesTable.index.ReplaceRows(phases, valid);
  g_AgxBranchesTable.index.ReplaceRows(LimitedRows(valid ? ipdu.branches : 0), valid);
  g_AgxOutletsTable.index.ReplaceRows(LimitedRows(valid ? ipdu.outlets : 0), valid);
}
