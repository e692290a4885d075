/*
 * Walks a table that pairs each label with a controller call, runs each call through hpiCall and
 * has callText turn the result into a row. The capability word is added last and the finished HTML
 * is set once.
 */
#include "panel/ui/screens/device_info.h"

#include "client/amb_client.h"
#include "panel/data/capabilities.h"
#include "panel/ui/screen_metrics.h"
#include "panel/ui/screens/info_rows.h"

namespace {

using DeviceTextCall = SaErrorT (*)(SaHpiSessionIdT, SaHpiTextBufferT*);

struct DeviceRow {
  const char* label;
  const char* apiName;
  DeviceTextCall call;
};
const DeviceRow kRows[] = {
    {QT_TRANSLATE_NOOP("DeviceInfo", "Device:"), "ambHpiGetDeviceName", ambHpiGetDeviceName},
    {QT_TRANSLATE_NOOP("DeviceInfo", "Model:"), "ambHpiGetDeviceModel", ambHpiGetDeviceModel},
    {QT_TRANSLATE_NOOP("DeviceInfo", "Serial No:"), "ambHpiGetSerialNumber", ambHpiGetSerialNumber},
    {QT_TRANSLATE_NOOP("DeviceInfo", "H/W version:"), "ambHpiGetHardwareVersion", ambHpiGetHardwareVersion},
    {QT_TRANSLATE_NOOP("DeviceInfo", "F/W version:"), "ambHpiGetFirmwareVersion", ambHpiGetFirmwareVersion},
};

}  // namespace

DeviceInfo::DeviceInfo() : InfoDialog(tr("Device Info"), QString()) {
  setFixedSize(screenMetrics().viewWidth, screenMetrics().viewHeight);
  InfoRows rows;
  for (const DeviceRow& row : kRows) {
    // Zeroed afresh for each row, so a call that writes nothing leaves no text from the row
    // before.
    SaHpiTextBufferT text{};
    const SaErrorT rv = hpiCall(QLatin1String(row.apiName), "&_tb",
                                [&](SaHpiSessionIdT sid) { return row.call(sid, &text); });
    // A failed call keeps its row and reads ERROR; an empty answer drops the row.
    rows.add(tr(row.label), callText(rv, text));
  }
  // Shown in base 16 without a prefix: 26 reads "1a".
  rows.add(tr("Capabilities:"), QString::number(getCapabilities(), 16));
  setHtml(rows.html());
}

View* newDeviceInfoView() { return new DeviceInfo; }
