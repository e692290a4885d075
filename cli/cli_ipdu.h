// The ipdu command family: what its files share (instrument ranges, the
// texts of a reading and of a sensor's state, the outlet type names).
#pragma once

#include <string>

#include "cli/cli_core.h"
#include "common/AmbHpi.h"
#include "common/SaHpi.h"

namespace ambcli {

constexpr SaHpiUint32T kNoInstrument = 0xFFFFFFFF;

// The printf format of a FLOAT64 reading shown at resolution `resolution`.
std::string IpduValueFormat(double resolution);
// A reading printed with `format` (FLOAT64 without trailing zeros).
std::string IpduReadingText(const SaHpiSensorReadingT& reading, const char* format);
// The reading, a blank and its unit (with the power-of-ten prefix).
std::string IpduValueText(const SaHpiSensorReadingT& reading, const SaHpiSensorRecT& rec,
                          const AmbHpiExtendedSensorRdrT& extended);
// "On", "Off", "Present", "Absent", "Open", "Closed", "Ok", "Fault" or "".
std::string IpduStateText(const SaHpiSensorRecT& rec, SaHpiEventStateT state);
const char* OutletTypeName(uint32_t type);
// The number in the first of `argc` words: false after reporting it missing
// (`missing`: "outlet number") or not a number (`expected`).
bool IpduNumberArg(int argc, char** argv, const char* missing, const char* expected, int32_t& number);
// Whether the record has a sensor range.
bool IpduHasSensors(const AmbHpiIpduInstrumentsT& r);
// Reads sensor `s` of resource `resource`. False when the sensor is to be
// left out: absent, or failed (reported). `available` false: no response.
bool IpduReadSensor(SaHpiResourceIdT resource, SaHpiUint32T s, SaHpiSensorReadingT& reading, SaHpiEventStateT& state,
                    bool& available);
// The record of sensor `s`; false after reporting it missing with the raw
// `reading` and `state`.
bool IpduSensorRdr(SaHpiResourceIdT resource, SaHpiUint32T s, const SaHpiSensorReadingT& reading,
                   SaHpiEventStateT state, SaHpiRdrT& rdr);
// The extended record of sensor `s`; zeros, reported, when there is none.
AmbHpiExtendedSensorRdrT IpduExtendedRdr(SaHpiResourceIdT resource, SaHpiUint32T s);

// Word handlers of the ipdu table in their own files.
int IpduAll(int argc, char** argv);
int IpduStartup(int argc, char** argv);
int IpduNominal(int argc, char** argv);

}  // namespace ambcli
