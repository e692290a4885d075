/*
 * Turns the integer in a sysfs file into a threshold sensor's FLOAT64 reading and event state. Two
 * constant rows hold what differs between the sensors, and the derived classes do little more than
 * pick one. The shared base class fills the sensor record from its row at construction. On a read,
 * the file's text goes through ReadInteger, the row's scale and Float, and the inherited
 * EvaluateReading then works out the state.
 */
#include "controller/io/gpio/board_monitors.h"

#include <libintl.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <optional>

#include "common/amb_platform.h"
#include "controller/core/device/local_device.h"

namespace {

constexpr uint32_t kPollingMs = 3000;
constexpr double kResolution = 0.1;

// An empty optional becomes IsSupported false with the value 0.0. That form stands both for a
// threshold the sensor lacks and for a read that failed.
SaHpiSensorReadingT Float(std::optional<double> v) {
  SaHpiSensorReadingT r{};
  r.IsSupported = v ? SAHPI_TRUE : SAHPI_FALSE;
  r.Type = SAHPI_SENSOR_READING_TYPE_FLOAT64;
  r.Value.SensorFloat64 = v.value_or(0.0);
  return r;
}

SaHpiSensorThresholdsT MakeThresholds(double lowCrit, double lowMajor, std::optional<double> upMinor, double upMajor,
                                  double upCrit) {
  SaHpiSensorThresholdsT t{};
  t.LowCritical = Float(lowCrit);
  t.LowMajor = Float(lowMajor);
  t.LowMinor = Float(std::nullopt);
  t.UpMinor = Float(upMinor);
  t.UpMajor = Float(upMajor);
  t.UpCritical = Float(upCrit);
  t.PosThdHysteresis = Float(std::nullopt);
  t.NegThdHysteresis = Float(std::nullopt);
  return t;
}

// ADC count * 15 V / 4096; all thresholds readable but lower minor.
const amb::mcb::MonitorDefaults k12V{"MCB 12V", SAHPI_VOLTAGE, SAHPI_SU_VOLTS, 36.0, 0xFE, amb::mcb::k12VFile,
                                     15.0 / 4096.0, MakeThresholds(10.8, 11.4, 12.6, 13.2, 13.8)};
// Millidegrees; lower and upper major and critical and both hysteresis values readable.
const amb::mcb::MonitorDefaults kTemperature{"MCB Temperature", SAHPI_TEMPERATURE, SAHPI_SU_DEGREES_C, 100.0, 0xF6,
                                             amb::mcb::kTemperatureFile, 1.0 / 1000.0,
                                             MakeThresholds(0.0, 5.0, std::nullopt, 65.0, 70.0)};

// The first line of `path` as a decimal int (leading blanks and a sign
// allowed, text after the number ignored); nothing when there is none.
std::optional<long> ReadInteger(const std::string& path) {
  FILE* f = fopen(path.c_str(), "re");
  if (f == nullptr) return std::nullopt;
  char line[64] = {0};
  const bool got = fgets(line, sizeof line, f) != nullptr;
  fclose(f);
  if (!got) return std::nullopt;
  char* end = nullptr;
  // strtol leaves errno alone on success, so an old ERANGE would otherwise reject a good number.
  errno = 0;
  const long v = strtol(line, &end, 10);
  // Where long has 64 bits, strtol takes 5000000000 without complaint, so the int range is tested
  // separately. `end == line` means that no digits were found.
  if (end == line || errno == ERANGE || v < INT_MIN || v > INT_MAX) return std::nullopt;
  return v;
}

}  // namespace

// The row is kept by reference in m_defaults and must outlive the signal; the two constants above
// do.
cAmbMcbSysfsThresholdSignal::cAmbMcbSysfsThresholdSignal(cAmbLocalDevice* owner,
                                                         const amb::mcb::MonitorDefaults& defaults)
    : cAmbLocalSignal(owner), m_defaults(defaults) {
  Rdr.RdrType = SAHPI_SENSOR_RDR;
  if (owner != nullptr) Rdr.Entity = owner->RptEntry.ResourceEntity;
  SaHpiSensorRecT& rec = SensorRec();
  rec.Type = defaults.type;
  rec.Category = SAHPI_EC_THRESHOLD;
  rec.EnableCtrl = SAHPI_FALSE;
  rec.EventCtrl = SAHPI_SEC_PER_EVENT;
  rec.Events = 0x3F;
  rec.DataFormat.IsSupported = SAHPI_TRUE;
  rec.DataFormat.ReadingType = SAHPI_SENSOR_READING_TYPE_FLOAT64;
  rec.DataFormat.Range.Flags = SAHPI_SRF_MIN | SAHPI_SRF_MAX;
  rec.DataFormat.BaseUnits = defaults.units;
  rec.DataFormat.Range.Min = Float(0.0);
  rec.DataFormat.Range.Max = Float(defaults.max);
  rec.ThresholdDefn.IsAccessible = SAHPI_TRUE;
  rec.ThresholdDefn.ReadThold = defaults.readable;
  rec.ThresholdDefn.WriteThold = 0;
  SetName(gettext(defaults.name));
  SetDefaultPollingInterval(kPollingMs);
  Extended.Value1 = kResolution;
  UpdateThresholds();
  // Assigned after UpdateThresholds, so the row's values stand whatever that call left here.
  Thresholds = defaults.thresholds;
}

// The result is SA_OK even when the file gives no number; the caller must look at IsSupported. A
// temperature file holding 66000 gives 66.0, between upper major 65.0 and upper critical 70.0.
SaErrorT cAmbMcbSysfsThresholdSignal::GetSensorReading(SaHpiSensorReadingT* reading, SaHpiEventStateT* state) {
  if (state != nullptr) *state = 0;
  const std::optional<long> raw = ReadInteger(amb::SysPath(m_defaults.file));
  SaHpiSensorReadingT r = Float(std::nullopt);
  if (raw) r = Float(static_cast<double>(*raw) * m_defaults.scale);
  if (reading != nullptr) *reading = r;
  // Evaluates the local copy, so a caller that passes no `reading` still gets its state.
  if (state != nullptr) EvaluateReading(&r, state);
  return SA_OK;
}

// The base runs first; the interval and thresholds are then set again so that the row's values are
// the ones left.
void cAmbMcbSysfsThresholdSignal::Initialize() {
  cAmbLocalSignal::Initialize();
  SetDefaultPollingInterval(kPollingMs);
  Thresholds = m_defaults.thresholds;
}

cAmbMCB12VSignal::cAmbMCB12VSignal(cAmbLocalDevice* owner) : cAmbMcbSysfsThresholdSignal(owner, k12V) {}

void cAmbMCB12VSignal::Initialize() {
  cAmbMcbSysfsThresholdSignal::Initialize();
  SensorRec().Type = SAHPI_VOLTAGE;
  SensorRec().Category = SAHPI_EC_THRESHOLD;
}

cAmbLM75Signal::cAmbLM75Signal(cAmbLocalDevice* owner) : cAmbMcbSysfsThresholdSignal(owner, kTemperature) {}
