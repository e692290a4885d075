// The product MIB as this agent serves it: 54 objects under the maker's
// enterprise arc (1.3.6.1.4.1.42417, then 2.3.1), 36 scalars and 18 tables,
// written once as data. A scalar is registered at its instance (sub-id 0);
// a table at its table OID, its instances being table.1.column.index...
#pragma once

#include <net-snmp/net-snmp-config.h>
#include <net-snmp/net-snmp-includes.h>
#include <net-snmp/agent/net-snmp-agent-includes.h>

#include <cstdint>
#include <span>
#include <vector>

#include "snmp/agx_index.h"
#include "snmp/agx_kinds.h"

// One table: its index model and its column accessors. Column n is entry
// n - 1 of `columns` (1-based); a column past the accessors given has none
// and is not supported (a walk passes it, a request of it gets genErr).
struct AgxTableDef {
  uint32_t ncols;
  std::span<const AgxColumn> (*columns)();
  AgxTableIndex index;
};

// One object of the MIB. `oid` is the part after the enterprise number.
struct AgxObjectDef {
  const char* description;
  const char* oid;
  int scalar_id;        // -1 for a table
  AgxTableDef* table;   // null for a scalar
};

// The 54 objects, in table order.
std::span<const AgxObjectDef> AgxObjects();
// The full OID of an object.
std::vector<oid> AgxObjectOid(const AgxObjectDef& object);

// The tables whose index models the builder and the event-log refresh fill.
extern AgxTableDef g_AgxNetworkTable;        // "Device network config table"
extern AgxTableDef g_AgxQhvConfigTable;      // "QHV devices config table"
extern AgxTableDef g_AgxQhvSensorCountTable; // "QHV devices sensor count table"
extern AgxTableDef g_AgxQhvSensorTable;      // "QHV devices sensor config table"
extern AgxTableDef g_AgxManagedSensorTable;  // "Managed sensor config table"
extern AgxTableDef g_AgxControlSensorTable;  // "Control sensor config table"
extern AgxTableDef g_AgxExternalSensorTable; // "External sensor config table"
extern AgxTableDef g_AgxLogTimestampTable;   // "Log timestamp table"
extern AgxTableDef g_AgxSensorLogTable;      // "Sensor data log table"
extern AgxTableDef g_AgxMeasurementsTable;   // "Measurements table"
extern AgxTableDef g_AgxCommonMeasurementsTable;  // "Common measurements table"
extern AgxTableDef g_AgxControlsTable;       // "Controls table"
extern AgxTableDef g_AgxReachabilityTable;   // "Server reachability table"
extern AgxTableDef g_AgxPlugsTable;          // "IPDU list of plugs table"
extern AgxTableDef g_AgxPhasesTable;         // "IPDU list of phases table"
extern AgxTableDef g_AgxBranchesTable;       // "IPDU list of branches table"
extern AgxTableDef g_AgxOutletsTable;        // "IPDU list of outlets table"
extern AgxTableDef g_AgxSelTable;            // "SEL list of entries table"

// Column accessors of the tables (one file per table, or per group of
// tables that share their accessors).
std::span<const AgxColumn> AgxNetworkColumns();
std::span<const AgxColumn> AgxQhvConfigColumns();
std::span<const AgxColumn> AgxQhvSensorCountColumns();
std::span<const AgxColumn> AgxReachabilityColumns();
std::span<const AgxColumn> AgxExternalSensorColumns();
std::span<const AgxColumn> AgxManagedSensorColumns();
std::span<const AgxColumn> AgxQhvSensorColumns();
std::span<const AgxColumn> AgxControlSensorColumns();
std::span<const AgxColumn> AgxLogTimestampColumns();
std::span<const AgxColumn> AgxSensorLogColumns();
std::span<const AgxColumn> AgxMeasurementsColumns();
std::span<const AgxColumn> AgxCommonMeasurementsColumns();
std::span<const AgxColumn> AgxControlsColumns();
std::span<const AgxColumn> AgxPlugsColumns();
std::span<const AgxColumn> AgxPhasesColumns();
std::span<const AgxColumn> AgxBranchesColumns();
std::span<const AgxColumn> AgxOutletsColumns();
std::span<const AgxColumn> AgxSelColumns();

// A scalar: its GET answer (the getter's value as the value kind `kind`
// answers it) and, when it is writable, the SNMP type its SET takes and the
// setter; `refusal` is the ACTION answer of a scalar without a setter
// (readOnly 4 or genErr 5).
struct AgxScalarDef {
  int id;
  uint32_t kind;
  SaErrorT (*get)(SaHpiSessionIdT session, AgxValue& out);
  u_char set_type;
  // Takes the SET variable; on success it may leave the value it stored there.
  SaErrorT (*set)(SaHpiSessionIdT session, netsnmp_variable_list* value);
  int refusal;
};

// The getter of a scalar from a client call that answers its one value.
template <typename Out, SaErrorT (*Call)(SaHpiSessionIdT, Out*)>
SaErrorT AgxScalarGetter(SaHpiSessionIdT session, AgxValue& out) {
  Out value{};
  const SaErrorT rv = Call(session, &value);
  if (rv == SA_OK) out = value;
  return rv;
}

// The scalar of an id, or null when no value mapping is served for it.
const AgxScalarDef* AgxFindScalar(int id);
// The scalars of the device objects (ids 0 to 11 and 33 to 35), of the
// sensor data log (12 to 16), of the event log (17 to 26) and of the power
// unit (27 to 32).
std::span<const AgxScalarDef> AgxDeviceScalars();
std::span<const AgxScalarDef> AgxSensorLogScalars();
std::span<const AgxScalarDef> AgxSelScalars();
std::span<const AgxScalarDef> AgxIpduScalars();

// Rebuilds the index models of every table but the event log's from the
// resource map, the network adapter count and the power unit's counts.
void AgxBuildTableIndexes();
