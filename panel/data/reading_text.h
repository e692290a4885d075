// Texts of a sensor's numbers (its reading, thresholds and hystereses): the
// number fitted into a count of digits by moving to a larger SI prefix, its
// decimals taken from the sensor's resolution, then the unit.
#pragma once

#include <QString>

#include "common/SaHpi.h"

class HpiSensor;

// `value` (the sensor's reading or one of its thresholds) as text of at most
// `maxDigits` digits where the prefixes allow; "N/A" when the sensor or the
// value has no number.
QString readingToStr(const HpiSensor& sensor, const SaHpiSensorReadingT& value, int maxDigits);
