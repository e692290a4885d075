/*
 * Runs the board tool reset_cause on each sensor read and turns the first line it prints into one
 * event-state bit. GetSensorReading cuts out the line and StateOfLine matches it against the
 * keyword table; the constructor declares the six possible bits and their severities. No result is
 * kept between reads.
 */
#include "controller/io/gpio/reboot_reason_signal.h"

#include <libintl.h>

#include "common/eal_run.h"
#include "controller/core/device/local_device.h"
#include "controller/core/hw/board_tools.h"

namespace {

constexpr SaHpiSensorTypeT kRebootReasonType = 0x101;
constexpr uint32_t kPollingMs = 30000;
constexpr size_t kMaxLine = 255;

// Searched in this order; the first keyword found decides.
struct CauseRow {
  const char* keyword;
  SaHpiEventStateT bit;
};
// The order matters where a line holds several keywords: "WDT RESET" gives 0x02, as WDT comes
// before RESET. The match is a case-sensitive substring search.
constexpr CauseRow kCauses[] = {{"POR", 0x01},   {"WDT", 0x02}, {"SOFT", 0x04},
                                {"RESET", 0x08}, {"UPG", 0x10}, {"CRASH", 0x20}};

}  // namespace

cAmbRebootReasonSignal::cAmbRebootReasonSignal(cAmbLocalDevice* owner) : cAmbLocalSignal(owner) {
  Rdr.RdrType = SAHPI_SENSOR_RDR;
  if (owner != nullptr) Rdr.Entity = owner->RptEntry.ResourceEntity;
  SaHpiSensorRecT& rec = SensorRec();
  rec.Type = kRebootReasonType;
  rec.Category = SAHPI_EC_GENERIC;
  rec.Events = 0x3F;
  rec.DataFormat.IsSupported = SAHPI_FALSE;
  rec.ThresholdDefn.IsAccessible = SAHPI_FALSE;
  SetName(gettext("Reboot Reason"));
  SetDefaultPollingInterval(kPollingMs);
  // Indexed by bit number: 0x20 is bit 5.
  for (int i = 0; i < 6; ++i) Severities[i] = SAHPI_INFORMATIONAL;
  Severities[5] = SAHPI_CRITICAL;  // software crash
}

SaHpiEventStateT cAmbRebootReasonSignal::StateOfLine(const std::string& line) {
  for (const CauseRow& row : kCauses) {
    if (line.find(row.keyword) != std::string::npos) return row.bit;
  }
  return 0;
}

SaErrorT cAmbRebootReasonSignal::GetSensorReading(SaHpiSensorReadingT* reading, SaHpiEventStateT* state) {
  if (reading != nullptr) reading->IsSupported = SAHPI_FALSE;
  // Run by argv, never through a shell; under a test or simulated root only
  // the stand-in in sim-bin runs.
  std::string output;
  // On this failure *state is left as the caller had it.
  if (amb::RunBoardTool({"reset_cause"}, &output) == amb::kRunNotStarted || output.empty()) {
    return SA_ERR_HPI_INVALID_DATA;
  }
  // Without a newline, find gives npos and the whole output is the line; a leading newline gives
  // an empty line, hence state 0 with SA_OK.
  std::string line = output.substr(0, output.find('\n'));
  if (line.size() > kMaxLine) line.resize(kMaxLine);
  if (state == nullptr) return SA_OK;
  *state = StateOfLine(line);
  return SA_OK;
}
