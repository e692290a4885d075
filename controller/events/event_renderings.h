// The forms in which an event leaves the device: the JSON event document
// (compact for MQTT and SNMP traps; indented by 4 with the RDR and RPT entry
// for mail) and the one-line text for syslog; and the JSON objects of an RDR
// and of an RPT entry that the document carries.
//
// Objects list their members in ascending key order; an enumeration value
// outside its table is written as its number; text buffers are their first
// DataLength bytes, and bytes that are not UTF-8 are written as U+FFFD.
// The functions keep no state and may run on any thread.
#pragma once

#include <cstdint>
#include <ostream>
#include <string>

#include "common/SaHpi.h"
#include "controller/config/config_json.h"

struct AmbHpiEventRecord;
class cAmbSensorUserTypeList;

// The names of the set bits of `mask` (bit 0 first) among the first `count`
// bits; null when none is set.
AmbJson BitsToJsonArray(uint64_t mask, const char* const* names, int count);

bool RdrToJson(const SaHpiRdrT& rdr, AmbJson& out);
bool RptEntryToJson(const SaHpiRptEntryT& rpt, AmbJson& out);

// The event document: {"Event": ...} and, unless `eventOnly`, "RDR" (when
// the RDR has a type) and "RptEntry" (when the resource has capabilities).
// `types` names user-defined sensor types (may be null).
void EventToJson(const AmbHpiEventRecord& record, std::ostream& out, cAmbSensorUserTypeList* types, bool compact,
                 bool eventOnly);
void EventToJsonString(const AmbHpiEventRecord& record, std::string& out, cAmbSensorUserTypeList* types,
                       bool compact, bool eventOnly);

// "Event: resource: 5, type: Sensor, Sensor number: 3, current state: 10".
void EventToText(const AmbHpiEventRecord& record, std::string& out);
