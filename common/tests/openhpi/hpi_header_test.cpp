// Our HPI header against an independent public header of the standard: every
// constant both define has the same value and every type both define has the
// same size, except where the system's own records deliberately differ.
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>

#include "common/tests/openhpi/hpi_header_values.h"

namespace {

std::map<std::string, long long> Table(const HpiHeaderValue* values) {
  std::map<std::string, long long> table;
  for (const HpiHeaderValue* v = values; v->name != nullptr; ++v) table[v->name] = v->value;
  return table;
}

// The system's own layouts: the sensor-enable-change record carries no alarm
// masks (18 bytes on the wire), and a DIMI event's percentage is 32 bits.
const std::set<std::string> kDeliberateDifferences = {
    "sizeof(SaHpiSensorEnableChangeEventT)",
    "sizeof(SaHpiDimiEventT::DimiTestPercentCompleted)",
};

TEST(HpiHeader, SharedValuesMatchTheReferenceHeader) {
  const auto own = Table(kHpiHeaderValues_own);
  const auto ref = Table(kHpiHeaderValues_ref);
  ASSERT_EQ(own.size(), ref.size());
  // A few names every version of both headers has: the generator found them.
  for (const char* name : {"SAHPI_INTERFACE_VERSION", "SAHPI_ENT_INDICATOR", "SAHPI_FUMI_CAP_BACKUP",
                           "SA_ERR_HPI_NO_RESPONSE", "sizeof(SaHpiRptEntryT)"}) {
    EXPECT_EQ(own.count(name), 1u) << name;
  }
  for (const auto& [name, value] : own) {
    if (kDeliberateDifferences.count(name) != 0) {
      EXPECT_NE(value, ref.at(name)) << name << " was expected to differ";
    } else {
      EXPECT_EQ(value, ref.at(name)) << name;
    }
  }
}

}  // namespace
