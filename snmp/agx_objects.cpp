/*
 * Describes the MIB as one constant array and resolves its entries. A scalar entry carries an id,
 * which AgxFindScalar looks up in four groups of accessors; a table entry points to one of the
 * globals defined first, which pair a column count with a column function and an index model.
 * AgxObjectOid builds the full name of either kind. The index models start out empty and are
 * filled at run time.
 */
#include "snmp/agx_objects.h"

#include <cstdlib>
#include <string>

#include "common/SaHpi.h"

// The first number is the column count, 8 here for the eight entries behind AgxNetworkColumns, so
// a column added there needs a new count here. Storing the function instead of its span means no
// column function is called while these globals are initialized.
AgxTableDef g_AgxNetworkTable{8, AgxNetworkColumns, {}};
AgxTableDef g_AgxQhvConfigTable{9, AgxQhvConfigColumns, {}};
AgxTableDef g_AgxQhvSensorCountTable{1, AgxQhvSensorCountColumns, {}};
AgxTableDef g_AgxQhvSensorTable{31, AgxQhvSensorColumns, {}};
AgxTableDef g_AgxManagedSensorTable{36, AgxManagedSensorColumns, {}};
AgxTableDef g_AgxControlSensorTable{13, AgxControlSensorColumns, {}};
AgxTableDef g_AgxExternalSensorTable{39, AgxExternalSensorColumns, {}};
AgxTableDef g_AgxLogTimestampTable{2, AgxLogTimestampColumns, {}};
AgxTableDef g_AgxSensorLogTable{8, AgxSensorLogColumns, {}};
AgxTableDef g_AgxMeasurementsTable{4, AgxMeasurementsColumns, {}};
AgxTableDef g_AgxCommonMeasurementsTable{4, AgxCommonMeasurementsColumns, {}};
AgxTableDef g_AgxControlsTable{3, AgxControlsColumns, {}};
AgxTableDef g_AgxReachabilityTable{5, AgxReachabilityColumns, {}};
AgxTableDef g_AgxPlugsTable{3, AgxPlugsColumns, {}};
AgxTableDef g_AgxPhasesTable{9, AgxPhasesColumns, {}};
AgxTableDef g_AgxBranchesTable{13, AgxBranchesColumns, {}};
AgxTableDef g_AgxOutletsTable{17, AgxOutletsColumns, {}};
AgxTableDef g_AgxSelTable{18, AgxSelColumns, {}};

namespace {

// Lies outside the scalar ids 0 to 35, so looking it up as a scalar finds nothing.
constexpr int kTable = -1;

// The id is a lookup key, not a position: 33 to 35 stand between 11 and 12 because the rows follow
// OID order. An entry has either an id and a null table, or kTable and a pointer. A scalar's OID
// ends in its instance 0, a table's does not.
const AgxObjectDef kObjects[] = {
    {"QHV devices count", "2.3.1.1.1.1.0", 0, nullptr},
    {"Device name", "2.3.1.1.1.2.0", 1, nullptr},
    {"Hardware version", "2.3.1.1.1.3.0", 2, nullptr},
    {"Firmware version", "2.3.1.1.1.4.0", 3, nullptr},
    {"UTC offset", "2.3.1.1.1.5.0", 4, nullptr},
    {"Resource count", "2.3.1.1.1.6.0", 5, nullptr},
    {"External sensor count", "2.3.1.1.1.7.0", 6, nullptr},
    {"Managed external sensor count", "2.3.1.1.1.8.0", 7, nullptr},
    {"External sensor count Z-coordinate units", "2.3.1.1.1.9.0", 8, nullptr},
    {"Server reachability count", "2.3.1.1.1.10.0", 9, nullptr},
    {"Device model", "2.3.1.1.1.11.0", 10, nullptr},
    {"Cascade device connected", "2.3.1.1.1.12.0", 11, nullptr},
    {"Device network config table", "2.3.1.1.1.13", kTable, &g_AgxNetworkTable},
    {"Temperature measurement units", "2.3.1.1.1.14.0", 33, nullptr},
    {"Length measurement units", "2.3.1.1.1.15.0", 34, nullptr},
    {"Pressure measurement units", "2.3.1.1.1.16.0", 35, nullptr},
    {"QHV devices config table", "2.3.1.1.2.1", kTable, &g_AgxQhvConfigTable},
    {"QHV devices sensor count table", "2.3.1.1.2.2", kTable, &g_AgxQhvSensorCountTable},
    {"QHV devices sensor config table", "2.3.1.1.2.3", kTable, &g_AgxQhvSensorTable},
    {"Managed sensor config table", "2.3.1.1.3", kTable, &g_AgxManagedSensorTable},
    {"Control sensor config table", "2.3.1.1.4", kTable, &g_AgxControlSensorTable},
    {"Data Retrieval: enabled/disabled", "2.3.1.1.5.1.0", 12, nullptr},
    {"Data Collection periodicity", "2.3.1.1.5.2.0", 13, nullptr},
    {"Number of entries in the log", "2.3.1.1.5.3.0", 14, nullptr},
    {"External sensor config table", "2.3.1.1.6", kTable, &g_AgxExternalSensorTable},
    {"Index of the oldest sample in the log", "2.3.1.2.1.1.0", 15, nullptr},
    {"Index of the newest sample in the log", "2.3.1.2.1.2.0", 16, nullptr},
    {"Log timestamp table", "2.3.1.2.2", kTable, &g_AgxLogTimestampTable},
    {"Sensor data log table", "2.3.1.2.3", kTable, &g_AgxSensorLogTable},
    {"Measurements table", "2.3.1.3.1", kTable, &g_AgxMeasurementsTable},
    {"Common measurements table", "2.3.1.3.2", kTable, &g_AgxCommonMeasurementsTable},
    {"Controls table", "2.3.1.4.1", kTable, &g_AgxControlsTable},
    {"Server reachability table", "2.3.1.5.1", kTable, &g_AgxReachabilityTable},
    {"IPDU list of plugs table", "2.3.1.6.1", kTable, &g_AgxPlugsTable},
    {"IPDU list of phases table", "2.3.1.6.2", kTable, &g_AgxPhasesTable},
    {"IPDU list of branches table", "2.3.1.6.3", kTable, &g_AgxBranchesTable},
    {"IPDU list of outlets table", "2.3.1.6.4", kTable, &g_AgxOutletsTable},
    {"IPDU Inlet count", "2.3.1.6.5.0", 27, nullptr},
    {"IPDU Plug count", "2.3.1.6.6.0", 28, nullptr},
    {"IPDU Phase count", "2.3.1.6.7.0", 29, nullptr},
    {"IPDU Branch count", "2.3.1.6.8.0", 30, nullptr},
    {"IPDU Outlet count", "2.3.1.6.9.0", 31, nullptr},
    {"IPDU RCM count", "2.3.1.6.10.0", 32, nullptr},
    {"Number of SEL entries", "2.3.1.7.1.0", 17, nullptr},
    {"Number of oldest SEL entry", "2.3.1.7.2.0", 18, nullptr},
    {"Number of newest SEL entry", "2.3.1.7.3.0", 19, nullptr},
    {"Maximun number of SEL entries", "2.3.1.7.4.0", 20, nullptr},
    {"Timestamp of SEL last update", "2.3.1.7.5.0", 21, nullptr},
    {"Current time", "2.3.1.7.6.0", 22, nullptr},
    {"SEL enabled", "2.3.1.7.7.0", 23, nullptr},
    {"SEL overflow flag", "2.3.1.7.8.0", 24, nullptr},
    {"SEL overflow action", "2.3.1.7.9.0", 25, nullptr},
    {"Control for SEL clear action", "2.3.1.7.10.0", 26, nullptr},
    {"SEL list of entries table", "2.3.1.7.11", kTable, &g_AgxSelTable},
};
// 18 tables and 36 scalars: a row lost or added stops the build here, while a duplicate id or OID
// would pass.
static_assert(std::size(kObjects) == 54);

}  // namespace

std::span<const AgxObjectDef> AgxObjects() { return kObjects; }

// Seven fixed sub-ids come first, then the parsed ones: "2.3.1.1.1.13" adds six, for a name of 13.
std::vector<oid> AgxObjectOid(const AgxObjectDef& object) {
  std::vector<oid> name = {1, 3, 6, 1, 4, 1, AMB_MANUFACTURER_ID};
  // For "2.3" the loop stores 2, steps over the dot, stores 3 and ends at the terminator. The
  // strings may hold digits and dots only: on a letter strtoul would not advance and the loop
  // would not end.
  for (const char* p = object.oid; *p != '\0';) {
    char* end = nullptr;
    name.push_back(std::strtoul(p, &end, 10));
    p = *end == '.' ? end + 1 : end;
  }
  return name;
}

// The first match wins, so an id must be unique across the four groups. The loops copy only spans;
// the returned pointer refers to the accessor's own array and stays valid as long as that array
// does.
const AgxScalarDef* AgxFindScalar(int id) {
  for (const auto group : {AgxDeviceScalars(), AgxSensorLogScalars(), AgxSelScalars(), AgxIpduScalars()})
    for (const AgxScalarDef& scalar : group)
      if (scalar.id == id) return &scalar;
  return nullptr;
}
