/*
 * Collects the network settings into rows and shows them as one HTML page. The NetConfig
 * constructor does all the work: it walks the adapters by index, adds four rows for each one named
 * in kPorts, then adds the name servers and host name, which belong to no adapter, and sets the
 * finished text last. Each value is a separate controller call whose result and text buffer go
 * through callText().
 */
#include "panel/ui/screens/net_config.h"

#include <QFile>

#include "client/amb_client.h"
#include "common/amb_platform.h"
#include "panel/data/panel_debug.h"
#include "panel/ui/screen_metrics.h"
#include "panel/ui/screens/info_rows.h"

namespace {

// Adapters asked for, from index 1.
constexpr SaHpiUint32T kMaxAdapters = 5;
// The developer's line above the rows (debug hooks only).
constexpr const char* kDebugFile = "/mnt/var/fennick_debug.txt";

// The four labels of a port that gets rows.
struct PortLabels {
  const char* adapter;
  const char* address;
  const char* gateway;
  const char* mac;
  const char* ipv6;
};
// The texts are only marked for translation here; tr() translates them when the rows are made. The
// context must stay NetConfig, the class whose tr() looks them up.
const PortLabels kPorts[] = {
    {"eth0", QT_TRANSLATE_NOOP("NetConfig", "IPv4 address:"), QT_TRANSLATE_NOOP("NetConfig", "IPv4 gateway:"),
     QT_TRANSLATE_NOOP("NetConfig", "MAC address:"), QT_TRANSLATE_NOOP("NetConfig", "IPv6 addresses:")},
    {"wlan0", QT_TRANSLATE_NOOP("NetConfig", "WiFi IPv4 address:"), QT_TRANSLATE_NOOP("NetConfig", "WiFi IPv4 gateway:"),
     QT_TRANSLATE_NOOP("NetConfig", "WiFi MAC address:"), QT_TRANSLATE_NOOP("NetConfig", "WiFi IPv6 addresses:")},
};

// Gives the first line of the file without its line ending, or an empty string when the hooks are
// off or the file cannot be opened.
QString debugLine() {
  if (!debugHooks()) return QString();
  QFile file(QString::fromStdString(amb::SysPath(kDebugFile)));
  if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) return QString();
  QString line = QString::fromLocal8Bit(file.readLine());
  while (line.endsWith(QLatin1Char('\n')) || line.endsWith(QLatin1Char('\r'))) line.chop(1);
  return line;
}

// An IPv4 text without its "/prefix"; "0.0.0.0" shows as "N/A".
QString ipv4Text(const QString& value) {
  const QString address = value.section(QLatin1Char('/'), 0, 0);
  return address == QLatin1String("0.0.0.0") ? QStringLiteral("N/A") : address;
}

}  // namespace

NetConfig::NetConfig() : InfoDialog(tr("Net Config"), QString()) {
  setFixedSize(screenMetrics().viewWidth, screenMetrics().viewHeight);
  InfoRows rows;
  for (SaHpiUint32T i = 1; i <= kMaxAdapters; ++i) {
    SaHpiTextBufferT textbuf{};
    // The first index that fails ends the walk, so adapters after a gap in the numbering are not
    // asked for.
    if (HPI_CALL(ambHpiAdapterNameGet, i, &textbuf) != SA_OK) break;
    const QString name = callText(SA_OK, textbuf);
    PANEL_DEBUG() << "Adapter " << i << ": " << name;
    const PortLabels* port = nullptr;
    for (const PortLabels& p : kPorts)
      if (name == QLatin1String(p.adapter)) port = &p;
    if (port == nullptr) continue;

    SaHpiTextBufferT _tb{};
    QString address = ipv4Text(callText(HPI_CALL(ambHpiIPv4AddressGet, i, &_tb), _tb));
    // Escaped before the tags are added, since addHtml() takes markup; escaping later would show
    // the tags as text.
    QString addressHtml = address.toHtmlEscaped();
    if (address != QLatin1String("N/A")) {
      SaHpiUint8T dhcpFlag = 0;
      if (HPI_CALL(ambHpiIPv4DHCPGet, i, &dhcpFlag) == SA_OK) {
        addressHtml += dhcpFlag ? QStringLiteral("<br><font size=5>(DHCP)</font>")
                                : QStringLiteral("<br><font size=5>(static)</font>");
      }
    }
    rows.addHtml(tr(port->address), addressHtml);
    // The buffer is shared by the calls, so it is zeroed before each one to keep the previous
    // answer out of the next row.
    _tb = {};
    rows.add(tr(port->gateway), ipv4Text(callText(HPI_CALL(ambHpiIPv4GatewayGet, i, &_tb), _tb)));
    _tb = {};
    rows.add(tr(port->mac), callText(HPI_CALL(ambHpiMACAddressGet, i, &_tb), _tb));
    _tb = {};
    rows.add(tr(port->ipv6), callText(HPI_CALL(ambHpiIPv6AddressesPrefixesGet, i, &_tb), _tb));
  }
  SaHpiTextBufferT _tb{};
  rows.add(tr("IPv4 DNS:"), callText(HPI_CALL(ambHpiIPv4DNSServersGet, &_tb), _tb));
  _tb = {};
  rows.add(tr("IPv6 DNS:"), callText(HPI_CALL(ambHpiIPv6DNSServersGet, &_tb), _tb));
  _tb = {};
  rows.add(tr("Host name:"), callText(HPI_CALL(ambHpiHostNameGet, &_tb), _tb));
  setHtml(rows.html(debugLine()));
}

View* newNetConfigView() { return new NetConfig; }
