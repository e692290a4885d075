// A controller sensor as the panel caches it: its RDR and extended record,
// the severities of its event states, and its reading and event state, kept
// for 2 s: a reader that finds them older fetches them again on its own
// thread. With the debug hooks on, the sensor override file can replace the
// readings of chosen sensors.
#pragma once

#include <QString>

#include "common/AmbHpi.h"
#include "panel/data/hpi_instrument.h"

// The sensor override file (a system path): lines "RID/NUM: VALUE".
inline constexpr const char* kSensorOverrideFile = "/mnt/var/sensor_override.txt";

class HpiSensor final : public HpiInstrument {
 public:
  // Reads what the sensor needs from the controller; a sensor whose first
  // update fails exists, invalid.
  HpiSensor(SaHpiResourceIdT rid, const SaHpiRdrT& rdr);

  int updateAll(const SaHpiRdrT& rdr) override;
  int updateState() override;
  // Refreshes the cached state when it is older than 2000 ms: 0 when it was
  // fresh, else the result of updateState.
  int syncState();

  // The user's name of the sensor (sensors of resource 0), else the RDR's.
  QString getName() const;
  bool hasThresholds() const;
  // The top of the sensor's range (no refresh); 0 when it has no number.
  float getRangeMax() const;
  // The reading as a number; 0 when it has none.
  float getValue();
  // The most severe severity of the asserted event states, SAHPI_OK when
  // none has one.
  SaHpiSeverityT getSeverity();

  // Texts of the reading, of threshold `index` (0 upper minor, 1 upper
  // major, 2 upper critical, 3 lower minor, 4 lower major, 5 lower critical)
  // and of hysteresis `index` (0 positive, 1 negative); "N/A" where there is
  // none. Thresholds and hystereses are read on every call.
  QString getReadingText(int maxDigits);
  QString getThresholdText(int index);
  QString getHysteresisText(int index);

  QString userName;
  AmbHpiExtendedSensorRdrT extRdr{};  // exponent and resolution of the readings
  SaHpiEventStateT eventState = 0;
  QString stateText;  // asserted states' names joined by ","; "N/A" when unknown
  SaHpiSensorReadingT reading{};
  // Severity of the k-th event state of the RDR's Events mask (counted from
  // bit 0); 0xF1 (above every real severity) when they could not be read.
  SaHpiSeverityT severities[16]{};

 private:
  bool readOverride(SaHpiSensorReadingT& value) const;
};

