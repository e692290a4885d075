/*
 * Turns a sensor's RDR and its polled reading into the name, value and severity that the panel
 * shows. updateAll takes the descriptive data and ends with a first updateState. Later, getValue
 * and getSeverity go through syncState, which asks the controller again only when the cached state
 * is too old. updateAll and updateState change the shared members without locking, so their caller
 * holds the lock for writing; the getters lock for themselves.
 */
#include "panel/data/hpi_sensor.h"

#include <QFile>
#include <QRegularExpression>

#include <algorithm>
#include <limits>

#include "client/amb_client.h"
#include "common/amb_platform.h"
#include "common/hpi_text.h"
#include "common/reading_value.h"
#include "panel/data/hpi_session.h"
#include "panel/data/latin1_text.h"

namespace {

constexpr qint64 kStateMaxAgeMs = 2000;
// Numerically above SAHPI_OK, so the minimum taken in getSeverity passes over it and the result
// stays OK.
constexpr SaHpiSeverityT kUnknownSeverity = 0xF1;

// A double narrowed to single precision; beyond its range the result is the
// infinity of that sign (a plain conversion would be undefined).
float narrowToFloat(double value) {
  constexpr double kMax = std::numeric_limits<float>::max();
  if (value > kMax) return std::numeric_limits<float>::infinity();
  if (value < -kMax) return -std::numeric_limits<float>::infinity();
  return static_cast<float>(value);
}

// An unsupported or unconvertible reading gives 0, the same as a measured 0.
float readingToFloat(const SaHpiSensorReadingT& value) {
  double v = 0;
  if (!value.IsSupported || !ReadingToDouble(value, v)) return 0;
  return narrowToFloat(v);
}

}  // namespace

HpiSensor::HpiSensor(SaHpiResourceIdT rid, const SaHpiRdrT& rdr)
    : HpiInstrument(rid, rdr.RdrTypeUnion.SensorRec.Num) {
  HpiSensor::updateAll(rdr);
}

int HpiSensor::updateAll(const SaHpiRdrT& rdr) {
  PANEL_DEBUG() << "updateAll called for sensor <" << rid << "," << num << ">";
  this->rdr = rdr;
  // Stays false through the early returns below: without the extended RDR or a first state the
  // sensor is not valid, while a missing name or missing severities are tolerated.
  valid = false;
  SaHpiUint32T extRdrSize = sizeof extRdr;
  if (HPI_CALL(ambHpiExtendedSensorRdrGet, rid, num, extRdrSize, &extRdr, &extRdrSize) != SA_OK) {
    PANEL_DEBUG() << "ambHpiExtendedSensorRdrGet failed";
    return -1;
  }
  // An empty name makes getName fall back to the RDR's IdString.
  userName.clear();
  if (rid == 0) {
    SaHpiTextBufferT text{};
    if (HPI_CALL(ambHpiSensorNameGet, num, &text) == SA_OK) userName = latin1Text(text);
  }
  const SaHpiSensorRecT* sen = &this->rdr.RdrTypeUnion.SensorRec;
  if (HPI_CALL(ambHpiSensorStateSeverityGet, rid, num, sen->Events, severities) != SA_OK) {
    PANEL_DEBUG() << "ambHpiSensorStateSeverityGet failed";
    std::fill(std::begin(severities), std::end(severities), kUnknownSeverity);
  }
  if (updateState() != 0) {
    PANEL_DEBUG() << "updateState failed";
    return -1;
  }
  valid = true;
  return 0;
}

bool HpiSensor::readOverride(SaHpiSensorReadingT& value) const {
  // Only a developer's switch lets a file on the device replace readings:
  // otherwise the file is never opened.
  if (!debugHooks()) return false;
  QFile file(QString::fromStdString(amb::SysPath(kSensorOverrideFile)));
  if (!file.open(QIODevice::ReadOnly)) return false;
  static const QRegularExpression line(QStringLiteral("^(\\d+)/(\\d+): (.*)$"));
  bool found = false;
  while (!file.atEnd()) {
    QString text = QString::fromUtf8(file.readLine());
    if (text.endsWith(QLatin1Char('\n'))) text.chop(1);
    const QRegularExpressionMatch match = line.match(text);
    if (!match.hasMatch()) continue;
    bool ridOk = false;
    bool numOk = false;
    // The numbers are parsed as 64 bits, so one too large for an id cannot wrap round and match.
    // The line "0/12: 3.5" sets sensor 12 of resource 0 to 3.5.
    if (match.captured(1).toULongLong(&ridOk, 10) != rid || !ridOk ||
        match.captured(2).toULongLong(&numOk, 10) != num || !numOk) {
      continue;
    }
    const double v = match.captured(3).toDouble();
    PANEL_DEBUG() << "OVERRIDE for sensor <" << rid << "," << num << ">: val = " << v;
    value = SaHpiSensorReadingT{};
    value.IsSupported = SAHPI_TRUE;
    value.Type = SAHPI_SENSOR_READING_TYPE_FLOAT64;
    value.Value.SensorFloat64 = v;
    // The search goes on, so the last matching line wins.
    found = true;
  }
  return found;
}

int HpiSensor::updateState() {
  PANEL_DEBUG() << "updateState called for sensor <" << rid << "," << num << ">";
  SaHpiSensorReadingT newReading{};
  SaHpiEventStateT newState = 0;
  // An overridden reading leaves newState at 0: no event state is asserted and getSeverity reports
  // OK.
  if (!readOverride(newReading)) {
    const SaErrorT rv = saHpiSensorReadingGet(hpiSession()->sid, rid, num, &newReading, &newState);
    if (rv != SA_OK) {
      PANEL_DEBUG() << "SensorReadingGet FAILED (rv = " << rv << ")";
      return -1;
    }
  }
  // Stored only after a successful read; a failure keeps the old reading and its time, so the next
  // syncState tries again.
  reading = newReading;
  eventState = newState;
  SaHpiTextBufferT typeName{};
  SaHpiTextBufferT states1{};
  SaHpiTextBufferT states2{};
  if (HPI_CALL(ambHpiSensorStatesGet, rdr.RdrTypeUnion.SensorRec.Type, rdr.RdrTypeUnion.SensorRec.Category,
               &typeName, &states1, &states2) == SA_OK) {
    stateText = QString::fromStdString(
        SelectedLinesToList(eventState, HpiTextBufferString(states1) + HpiTextBufferString(states2)));
  } else {
    stateText = QStringLiteral("N/A");
  }
  lastUpdate.start();
  return 0;
}

int HpiSensor::syncState() {
  PANEL_DEBUG() << "syncState called for instrument <" << rid << "," << num << ">";
  {
    ReadLocker locker(lock);
    // A state exactly 2000 ms old still counts as fresh.
    if (lastUpdate.isValid() && lastUpdate.elapsed() <= kStateMaxAgeMs) return 0;
  }
  int rv;
  {
    WriteLocker locker(lock);
    rv = updateState();
  }
  PANEL_DEBUG() << "syncState: reading updated";
  return rv;
}

QString HpiSensor::getName() const {
  ReadLocker locker(lock);
  return userName.isEmpty() ? latin1Text(rdr.IdString) : userName;
}

bool HpiSensor::hasThresholds() const {
  ReadLocker locker(lock);
  return rdr.RdrTypeUnion.SensorRec.ThresholdDefn.IsAccessible;
}

float HpiSensor::getRangeMax() const {
  ReadLocker locker(lock);
  return readingToFloat(rdr.RdrTypeUnion.SensorRec.DataFormat.Range.Max);
}

float HpiSensor::getValue() {
  // The result is ignored: after a failed read the last stored reading is returned.
  syncState();
  ReadLocker locker(lock);
  return readingToFloat(reading);
}

SaHpiSeverityT HpiSensor::getSeverity() {
  syncState();
  ReadLocker locker(lock);
  int32_t result = SAHPI_OK;
  int k = 0;
  const SaHpiEventStateT events = rdr.RdrTypeUnion.SensorRec.Events;
  for (int bit = 0; bit < 16; ++bit) {
    if ((events & (1u << bit)) == 0) continue;
    // Lower numbers are more severe, hence the minimum. The severities are packed, one for each
    // supported event in bit order, so k also advances past events that are not asserted. With
    // events 0x14, bit 2 uses severities[0] and bit 4 uses severities[1].
    if ((eventState & (1u << bit)) != 0) result = std::min(result, static_cast<int32_t>(severities[k]));
    ++k;
  }
  return static_cast<SaHpiSeverityT>(result);
}
