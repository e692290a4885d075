/*
 * Answers queries about a sensor with what the controller knows beyond its RDR. The constructors
 * fetch or copy the extended record once, and precision and unit prefixes come from that copy. The
 * poll interval, the state names and the power sensor's companion readings are asked for on each
 * call. A query returns false when the controller does not deliver.
 */
#include "redfish/backend/ambc_sensor.h"

#include <algorithm>
#include <cmath>

#include "client/amb_client.h"
#include "common/eal_log.h"
#include "common/hpi_text.h"
#include "redfish/backend/hpi_resource.h"

// Powers of ten come from pow: repeated division by ten drifts below 1e-5.
// The loops end: 10^k overflows to infinity and 10^-p underflows to 0.
int32_t PrecisionOfStep(double step) {
  // Without this, the last loop would run on until 10^-p underflows to 0.
  if (step == 0) return 0;
  const double a = std::fabs(step);
  // A step of 25 passes 10 and stops at 100, giving -2. A step of exactly 1 goes to the loop below
  // and gives 0.
  if (a > 1) {
    int32_t k = 1;
    while (std::pow(10.0, k) < a) ++k;
    return -k;
  }
  // A step of 0.05 is below 1 and 0.1 but not below 0.01, giving 2.
  int32_t p = 0;
  while (std::pow(10.0, -p) > a) ++p;
  return p;
}

AmbcSensor::AmbcSensor(SaHpiSessionIdT session, SaHpiResourceIdT resource, const SaHpiRdrT& rdr)
    : HpiSensor(session, resource, rdr) {
  if (!Record().DataFormat.IsSupported) return;
  SaHpiUint32T length = 0;
  extendedValid_ = ambHpiExtendedSensorRdrGet(session, resource, Record().Num, sizeof extended_, &extended_,
                                              &length) == SA_OK;
  // GetReadingUnits uses the exponents without asking extendedValid_, so whatever a failed call
  // left in the record must be cleared.
  if (!extendedValid_) extended_ = {};
}

AmbcSensor::AmbcSensor(SaHpiSessionIdT session, SaHpiResourceIdT resource, const SaHpiRdrT& rdr,
                       const AmbHpiExtendedSensorRdrT* extended)
    : HpiSensor(session, resource, rdr) {
  if (extended == nullptr) return;
  extended_ = *extended;
  extendedValid_ = true;
}

bool AmbcSensor::GetReadingUnits(std::string& units) {
  const int exponents[] = {extended_.Field3, extended_.Field4};
  return ReadingUnitsText(Record().DataFormat, exponents, units);
}

bool AmbcSensor::GetSensingInterval(int32_t& milliseconds) {
  SaHpiUint32T interval = 0;
  if (ambHpiSensorPollIntervalGet(session_, resource_, Record().Num, &interval) != SA_OK) return false;
  milliseconds = static_cast<int32_t>(interval);
  return true;
}

bool AmbcSensor::GetPrecision(int32_t& precision) {
  if (!extendedValid_) return false;
  precision = PrecisionOfStep(extended_.Value1);
  return true;
}

// The controller splits a long list of names across the second and third
// text.
bool AmbcSensor::GetPossibleStates(std::vector<std::string>& states) {
  SaHpiTextBufferT first{}, second{}, third{};
  if (ambHpiSensorStatesGet(session_, Record().Type, Record().Category, &first, &second, &third) != SA_OK) return false;
  const std::string names = HpiTextBufferString(second) + HpiTextBufferString(third);
  // Line breaks separate the names, so there is one name more than breaks: "Off\nOn\nTrip" has two
  // breaks and three names. An empty text gives one empty name.
  const int count = static_cast<int>(std::count(names.begin(), names.end(), '\n')) + 1;
  eal_log(EAL_ZONE_INFO, "Possible states: num=%d, states=\"%s\"\n", count, names.c_str());
  states.resize(static_cast<size_t>(count));
  for (int i = 0; i < count; ++i) states[static_cast<size_t>(i)] = GetTextLine(i, names);
  return true;
}

// False when the sensor cannot be read and also when its reading does not convert to a number.
bool AmbcPowerSensor::ReadingOf(SaHpiSensorNumT number, double& value) const {
  SaHpiSensorReadingT reading{};
  return ReadSensor(number, reading) && ReadingToDouble(reading, value);
}

bool AmbcPowerSensor::GetApparentVA(double& value) { return ReadingOf(Record().Num + 1, value); }

bool AmbcPowerSensor::GetPowerFactor(double& value) {
  // The offsets here must agree with the instrument numbers that CreateSensorSource leaves out;
  // otherwise another sensor's reading would be shown as the power factor. An active-power sensor
  // 10 reads 12 on a plug and 13 on an outlet.
  switch (EntityTypeOf(Rdr().Entity)) {
    case amb::power::kEntPhase:
    case amb::power::kEntPlug: return ReadingOf(Record().Num + 2, value);
    case amb::power::kEntOutlet:
    case amb::power::kEntBranch: return ReadingOf(Record().Num + 3, value);
    default: return false;
  }
}
