// Field tables of the rule and filter expression language: for each field
// name an expression may use, an accessor that reads the value from the
// evaluation's context record and, for sensor_type and severity, a converter
// to the display text.
//
// Contexts (the record an accessor is called with):
//   event table        - const SaHpiEventT*
//   alarm table        - const cAmbAlarmTableEntry*
//   verification table - const cHpdlVerifyContext*
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "common/SaHpi.h"

// An entry of the alarm table: the alarm and what is known of the sensor
// that raised it.
struct cAmbAlarmTableEntry {
  SaHpiAlarmT Alarm;
  uint32_t SensorType;
  uint8_t EventCategory;
};

// An expression verified before it is stored: a resource and one of its sensors.
struct cHpdlVerifyContext {
  SaHpiRptEntryT Rpt;
  SaHpiRdrT Rdr;
};

using HpdlFieldAccessor = int32_t (*)(const void* context);
// Display text of a field value; empty when there is no name for it.
using HpdlFieldTextConverter = std::string (*)(int32_t value);

struct cHpdlFieldEntry {
  const char* Name;
  HpdlFieldAccessor Accessor;        // null: the context does not supply the field
  HpdlFieldTextConverter ToText;     // null: no display text
  int Reserved;                      // always 0
};

using cHpdlFieldTable = std::vector<cHpdlFieldEntry>;

// The three tables, built on first use and never changed.
const cHpdlFieldTable& HpdlEventFieldTable();
const cHpdlFieldTable& HpdlAlarmFieldTable();
const cHpdlFieldTable& HpdlVerifyFieldTable();

// Managed-sensor number of a physical sensor (resource id, sensor number),
// as the controller's API services give it for session 0: 0 and *num set, or
// an error code. The managed_sensor field calls it and takes any non-zero
// result as -1. Until the controller installs its lookup, every sensor is
// unmanaged (SA_ERR_HPI_NOT_PRESENT).
using HpdlManagedSensorNumFn = SaErrorT (*)(SaHpiSessionIdT session, SaHpiResourceIdT resource,
                                            SaHpiSensorNumT sensor, SaHpiSensorNumT* num);
// Installs the lookup (null restores the default); safe to call while
// expressions are evaluated in other threads.
void HpdlSetManagedSensorNumFn(HpdlManagedSensorNumFn fn);
