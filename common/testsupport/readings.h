// Standard sensor readings for tests: supported numbers of each type, built
// the way the controller builds them.
#pragma once

#include <cstdint>

#include "common/SaHpi.h"
#include "common/reading_value.h"

namespace amb::testsupport {

inline SaHpiSensorReadingT IntReading(int64_t v) { return cAmbHpiSensorReadingT::FromInt64(v).Reading(); }
inline SaHpiSensorReadingT UintReading(uint64_t v) { return cAmbHpiSensorReadingT::FromUint64(v).Reading(); }
inline SaHpiSensorReadingT FloatReading(double v) { return cAmbHpiSensorReadingT::FromFloat64(v).Reading(); }

}  // namespace amb::testsupport
