// Registration of the MIB objects with the agent library and their two
// node handlers: HndTableCommon for the tables, HndRwVariable for the
// scalars. Both run in the main thread, one variable at a time.
#pragma once

#include <net-snmp/net-snmp-config.h>
#include <net-snmp/net-snmp-includes.h>
#include <net-snmp/agent/net-snmp-agent-includes.h>

#include <cstdint>
#include <vector>

#include "common/SaHpi.h"
#include "snmp/agx_objects.h"

// Registers every object (one that fails is logged and skipped) after the
// start-up diagnostic and the start of the controller event thread.
int AgxInit();
// Start-up diagnostic: the sensor log's first and last record and size.
void AgxGetSensorDataLog();

int HndTableCommon(netsnmp_handler_registration* reginfo, netsnmp_agent_request_info* reqinfo,
                   netsnmp_request_info* request, AgxTableDef& table);
int HndRwVariable(netsnmp_handler_registration* reginfo, netsnmp_agent_request_info* reqinfo,
                  netsnmp_request_info* request, int id);

// Fits a request's index vector to a model of `n` descriptors (the
// column's included): a trailing 0 past the model is dropped, a lone row
// value gets a 0 appended. False when the vector is too long (genErr).
bool AgxReconcileIndex(std::vector<uint32_t>& index, size_t n);

const char* AgxHpiErrorText(SaErrorT code);
