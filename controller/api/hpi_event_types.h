// The unit of an event as the API services, the event services, the
// dispatcher, the event queues and the event log pass it. The events and the
// cloud connection include this header, not the whole services class.
#pragma once

#include "common/SaHpi.h"

// The event, the RDR of its instrument (zeroed when there is none) and the
// RPT entry of its resource.
struct AmbHpiEventRecord {
  SaHpiEventT Event;
  SaHpiRdrT Rdr;
  SaHpiRptEntryT RptEntry;
};
