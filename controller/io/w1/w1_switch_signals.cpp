#include "controller/io/w1/w1_switch_signals.h"

#include <libintl.h>

#include <cstdio>

#include "common/entity_path.h"

namespace {

constexpr SaHpiEntityTypeT kEntityChannel = 38;
constexpr SaHpiSensorTypeT kInputSensorType = 0x1A;
constexpr uint32_t kInputPollingMs = 1000;

std::string Numbered(const char* format, int number) {
  char text[64];
  snprintf(text, sizeof text, gettext(format), number);
  return text;
}

void PrependChannel(cAmbW1Signal& signal, int channel, int pin) {
  if (pin == kAmbW1NoPin) {
    PrependEntityPathElement(&signal.Rdr.Entity, kEntityChannel, static_cast<SaHpiEntityLocationT>(channel + 1));
  }
}

}  // namespace

void AmbW1SwitchInputRecord(cAmbW1Signal& signal, int channel, int pin) {
  SaHpiSensorRecT& rec = signal.SensorRec();
  rec.Type = kInputSensorType;
  rec.Category = SAHPI_EC_STATE;
  rec.EventCtrl = SAHPI_SEC_PER_EVENT;
  rec.Events = SAHPI_ES_STATE_00 | SAHPI_ES_STATE_01;
  rec.DataFormat.IsSupported = SAHPI_FALSE;
  signal.SetName(Numbered("Digital Input %d", (pin == kAmbW1NoPin ? channel : pin) + 1));
  for (int state = 0; state < 3; ++state) {
    signal.Severities[state] = SAHPI_INFORMATIONAL;
    signal.DefaultSeverities[state] = SAHPI_INFORMATIONAL;
  }
  signal.AssertEventMask = SAHPI_ES_STATE_00 | SAHPI_ES_STATE_01;
  signal.DeassertEventMask = 0;
  signal.SetDefaultPollingInterval(kInputPollingMs);
  PrependChannel(signal, channel, pin);
}

void AmbW1SwitchOutputRecord(cAmbW1Signal& signal, int channel, int pin) {
  SaHpiCtrlRecT& rec = signal.CtrlRec();
  rec.OutputType = SAHPI_CTRL_GENERIC;
  rec.Type = SAHPI_CTRL_TYPE_DIGITAL;
  rec.TypeUnion.Digital.Default = SAHPI_CTRL_STATE_OFF;
  rec.DefaultMode.Mode = SAHPI_CTRL_MODE_MANUAL;
  rec.DefaultMode.ReadOnly = SAHPI_TRUE;
  rec.WriteOnly = SAHPI_FALSE;
  signal.SetName(Numbered("Pin %d Control", pin == kAmbW1NoPin ? channel : pin));
  PrependChannel(signal, channel, pin);
}
