// readingToStr and the text getters of HpiSensor.
#include "panel/data/reading_text.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <iterator>

#include "client/amb_client.h"
#include "common/reading_value.h"
#include "panel/data/hpi_sensor.h"
#include "panel/data/hpi_session.h"

namespace {

// The extended record's fields that the texts use.
static_assert(offsetof(AmbHpiExtendedSensorRdrT, Field3) == 16, "exponent at byte 16");
static_assert(offsetof(AmbHpiExtendedSensorRdrT, Value1) == 24, "resolution at byte 24");
static_assert(sizeof(AmbHpiExtendedSensorRdrT) == 592, "the record's size on the wire");
int exponentOf(const AmbHpiExtendedSensorRdrT& ext) { return ext.Field3; }
double resolutionOf(const AmbHpiExtendedSensorRdrT& ext) { return ext.Value1; }

// Abbreviations of the sensor units (SaHpiSensorUnitsT 0 to 90), the
// panel's own: not translated.
// Non-ASCII characters by code point: degree U+00B0, micro U+03BC, cube
// U+00B3, the dot of the compound units U+0387, ohm U+03A9.
const char* const kUnitAbbreviations[] = {
    /*  0 */ "?", "\u00B0C", "\u00B0F", "K", "V", "A", "W", "J", "C", "VA",
    /* 10 */ "nt", "lm", "lx", "cd", "kPa", "psi", "N", "cfm", "rpm", "Hz",
    /* 20 */ "\u03BCs", "ms", "s", "min", "h", "d", "w", "mil", "in", "ft",
    /* 30 */ "in\u00B3", "ft\u00B3", "mm", "cm", "m", "cm\u00B3", "m\u00B3", "l", "fl oz", "rad",
    /* 40 */ "sr", "rev", "cycl/s", "gu", "oz", "lbf", "ft\u0387lbf", "ozf\u0387in", "G", "Gb",
    /* 50 */ "H", "mH", "F", "\u03BCF", "\u03A9", "S", "mol", "Bq", "ppm", "",
    /* 60 */ "dB", "dBa", "dBc", "Gy", "Sv", "cK", "b", "Mb", "kb", "Gb",
    /* 70 */ "B", "kB", "MB", "GB", "w", "dw", "qw", "L", "hit", "mis",
    /* 80 */ "retr", "rst", "ovr", "undr", "coll", "pck", "msg", "chr", "err", "cerr",
    /* 90 */ "unerr",
};
static_assert(std::size(kUnitAbbreviations) == 91, "one abbreviation per unit 0 to 90");

QString unitAbbreviation(SaHpiSensorUnitsT units) {
  return units < std::size(kUnitAbbreviations) ? QString::fromUtf8(kUnitAbbreviations[units]) : QString();
}

// SI prefix of a decimal exponent; none for 0 and exponents without one.
const char* prefixOf(int exponent) {
  switch (exponent) {
    case -6: return "u";
    case -3: return "m";
    case 3: return "k";
    case 6: return "M";
    case 9: return "G";
    case 12: return "T";
    case 15: return "P";
    case 18: return "E";
    case 21: return "Z";
    default: return "";
  }
}

// Decimals shown for a resolution `r` (> 0): one per power of ten below 1.
// The slack keeps a resolution stored in single precision (0.1f is a little
// above 0.1) at its decimals.
int decimalsOf(double r) {
  const double decimals = std::trunc(std::log10(1 / r) + 1e-6);
  return decimals < 0 ? 0 : static_cast<int>(decimals);
}

// Integer digits of `v` (v >= 0; a negative value counts none).
int integerDigits(double v) {
  if (v == 0) return 1;
  if (v < 0) return 0;
  return static_cast<int>(std::trunc(std::log10(v) + 1));
}

// The thresholds in the order of getThresholdText's index.
constexpr SaHpiSensorReadingT SaHpiSensorThresholdsT::*kThresholds[] = {
    &SaHpiSensorThresholdsT::UpMinor,  &SaHpiSensorThresholdsT::UpMajor,  &SaHpiSensorThresholdsT::UpCritical,
    &SaHpiSensorThresholdsT::LowMinor, &SaHpiSensorThresholdsT::LowMajor, &SaHpiSensorThresholdsT::LowCritical};
constexpr SaHpiSensorReadingT SaHpiSensorThresholdsT::*kHystereses[] = {&SaHpiSensorThresholdsT::PosThdHysteresis,
                                                                        &SaHpiSensorThresholdsT::NegThdHysteresis};

}  // namespace

QString readingToStr(const HpiSensor& sensor, const SaHpiSensorReadingT& value, int maxDigits) {
  const SaHpiSensorDataFormatT& format = sensor.rdr.RdrTypeUnion.SensorRec.DataFormat;
  double v = 0;
  // A number that is not finite (a device's fault) has no text either.
  if (!format.IsSupported || !value.IsSupported || !ReadingToDouble(value, v) || !std::isfinite(v)) {
    return QStringLiteral("N/A");
  }
  double r = resolutionOf(sensor.extRdr);
  // No resolution (or none that makes sense): one decimal, steps of 0.1.
  if (!(r > 0) || !std::isfinite(r)) r = 0.1;
  const int decimals = decimalsOf(r);
  int digits;
  if (r > std::fabs(v)) {
    v = 0;
    digits = 1;
  } else {
    digits = integerDigits(v);
  }
  int exponent = exponentOf(sensor.extRdr);
  while (digits > maxDigits) {
    digits -= 3;
    exponent += 3;
    v /= 1000;
  }
  const int precision = maxDigits < decimals + digits ? std::max(0, maxDigits - digits) : decimals;
  QString text = QString::number(v, 'f', precision);
  if (format.Percentage) {
    text += QLatin1Char('%');
  } else {
    text += QLatin1String(prefixOf(exponent));
    if (format.BaseUnits != 0) {
      text += unitAbbreviation(format.BaseUnits);
      if (format.ModifierUse != 0) {
        if (format.ModifierUse == SAHPI_SMUU_BASIC_OVER_MODIFIER) text += QLatin1Char('/');
        text += unitAbbreviation(format.ModifierUnits);
      }
    }
  }
  PANEL_DEBUG() << "readingToStr: returning " << text;
  return text;
}

QString HpiSensor::getReadingText(int maxDigits) {
  QString result = QStringLiteral("N/A");
  syncState();
  ReadLocker locker(lock);
  if (rdr.RdrTypeUnion.SensorRec.DataFormat.IsSupported) {
    result = readingToStr(*this, reading, maxDigits);
  } else if (eventState != 0) {
    result = stateText;
  }
  return result;
}

QString HpiSensor::getThresholdText(int index) {
  SaHpiSensorThresholdsT s_thresh{};
  if (HPI_CALL(saHpiSensorThresholdsGet, getRid(), getNum(), &s_thresh) != SA_OK || index < 0 ||
      index >= static_cast<int>(std::size(kThresholds))) {
    return QStringLiteral("N/A");
  }
  ReadLocker locker(lock);
  return readingToStr(*this, s_thresh.*kThresholds[index], 10);
}

QString HpiSensor::getHysteresisText(int index) {
  SaHpiSensorThresholdsT s_thresh{};
  if (HPI_CALL(saHpiSensorThresholdsGet, getRid(), getNum(), &s_thresh) != SA_OK || index < 0 ||
      index >= static_cast<int>(std::size(kHystereses))) {
    return QStringLiteral("N/A");
  }
  const SaHpiSensorReadingT& value = s_thresh.*kHystereses[index];
  if (!value.IsSupported) return QStringLiteral("N/A");
  ReadLocker locker(lock);
  return readingToStr(*this, value, 10);
}
