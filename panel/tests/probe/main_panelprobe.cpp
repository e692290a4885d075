// panelprobe: a test aid that runs the front panel's data layer on the
// "main" thread's session, as the panel's user-interface thread does, and
// answers one line on standard output per command line on standard input.
// The data layer's diagnostics go to standard error.
//
//   panelprobe [-p] [-d]
//     -p  profiling: the profiler's dump file every 10 s
//     -d  debug hooks (the sensor override file)
//
// Commands (RID resource id, NUM sensor or control number):
//   reading RID NUM [DIGITS]   the reading text (digit budget 10)
//   threshold RID NUM INDEX    a threshold's text
//   hysteresis RID NUM INDEX   a hysteresis' text
//   value RID NUM              the reading as a number
//   severity RID NUM           the severity of the asserted states
//   state RID NUM              the names of the asserted states
//   control RID NUM            the control's digital state: 1 ON, else 0
//   set RID NUM 0|1            switches the control: 0, or -1
//   outlet N                   the outlet's instrument range "RID C1 C2 S1 S2"
//   requests                   the thread's API request count
//   mark TEXT                  writes TEXT to standard error (tests line the
//                              two streams up with it)
// The resource cache and its event thread (HpiTracker):
//   track                      starts the event thread; from then on every
//                              software event it passes on is written to
//                              standard error as "softwareEvent: TEXT"
//   synced                     1 once the first synchronisation has finished
//   running                    1 while the event thread runs
//   resources                  the valid cached resources, ascending:
//                              RID "TAG" COUNT, ... (COUNT: valid cached sensors)
//   tsensor RID NUM            a sensor through the cache: 1|0 (valid) and its name
// The alarm reader (HpiDatUpdater):
//   alarms                     a read (update, then wait up to 30 s): the ids
//   ack ID                     acknowledges a stored alarm: 0 or -1
// The capability word and the panel-function flags (numbers may be 0x...):
//   loadcaps                   loadCapabilities: 0 or -1
//   caps                       the capability word
//   has MASK                   hasCapabilities: 1 or 0
//   flags                      the panel-function flags word
//   allowed BIT                the flags helper: allowed or refused
// A sensor or control is read from the controller when first named. A
// command that fails answers "error " and the API error or a reason.
#include <unistd.h>

#include <QCoreApplication>
#include <QMap>
#include <QPair>
#include <QSocketNotifier>
#include <QStringList>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "client/amb_client.h"
#include "common/amb_platform.h"
#include "common/eal_log.h"
#include "panel/data/capabilities.h"
#include "panel/data/hpi_alarm.h"
#include "panel/data/hpi_control.h"
#include "panel/data/hpi_sensor.h"
#include "panel/data/hpi_session.h"
#include "panel/data/hpi_tracker.h"
#include "panel/data/hpi_worker.h"
#include "panel/data/panel_debug.h"
#include "panel/data/prof.h"

namespace {

using InstrumentKey = QPair<SaHpiResourceIdT, SaHpiUint32T>;

void writeDiagnostic(QtMsgType, const QMessageLogContext&, const QString& message) {
  std::fprintf(stderr, "%s\n", qUtf8Printable(message));
  std::fflush(stderr);
}

void answer(const QString& line) {
  std::printf("%s\n", qUtf8Printable(line));
  std::fflush(stdout);
}

QString errorText(SaErrorT rv) { return QStringLiteral("error %1").arg(rv); }

class Probe {
 public:
  void handle(const QString& line) {
    const QStringList words = line.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    if (words.isEmpty()) return;
    answer(run(words));
  }

 private:
  // The numbers after the command word (decimal, or in C notation with
  // `base` 0); false when one is not a number or there are fewer than
  // `least` or more than `most`.
  static bool numbers(const QStringList& words, int least, int most, QList<long long>& out, int base = 10) {
    if (words.size() - 1 < least || words.size() - 1 > most) return false;
    for (int i = 1; i < words.size(); ++i) {
      bool ok = false;
      out.append(words[i].toLongLong(&ok, base));
      if (!ok) return false;
    }
    return true;
  }

  // The RDR of an instrument; the API error when it cannot be read.
  static SaErrorT readRdr(SaHpiRdrTypeT type, SaHpiResourceIdT rid, SaHpiUint32T num, SaHpiRdrT& rdr) {
    return HPI_CALL(saHpiRdrGetByInstrumentId, rid, type, num, &rdr);
  }

  template <class Instrument>
  Instrument* find(QMap<InstrumentKey, Instrument*>& known, SaHpiRdrTypeT type, SaHpiResourceIdT rid,
                   SaHpiUint32T num, SaErrorT& rv) {
    const InstrumentKey key(rid, num);
    if (Instrument* i = known.value(key)) return i;
    SaHpiRdrT rdr{};
    rv = readRdr(type, rid, num, rdr);
    if (rv != SA_OK) return nullptr;
    return known[key] = new Instrument(rid, rdr);
  }

  // Starts the event thread once; its software events go to standard error
  // from the event thread itself.
  QString track() {
    if (m_tracker) return QStringLiteral("error already tracking");
    m_tracker = std::make_unique<HpiTracker>();
    QObject::connect(HpiTracker::worker(), &HpiWorker::softwareEvent, [](const QString& text) {
      std::fprintf(stderr, "softwareEvent: %s\n", qUtf8Printable(text));
      std::fflush(stderr);
    });
    return QStringLiteral("ok");
  }

  static QString resources() {
    QStringList entries;
    for (SaHpiResourceIdT rid : HpiTracker::getResourceIds()) {
      const TrackedResource* resource = HpiTracker::getResource(rid);
      entries.append(QStringLiteral("%1 \"%2\" %3")
                         .arg(rid)
                         .arg(resource->getName())
                         .arg(resource->getSensorNums().size()));
    }
    return entries.join(QStringLiteral(", "));
  }

  // A read of the alarm table, waited for as the alarm list does.
  static QString alarms() {
    HpiDatUpdater::update();
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!HpiDatUpdater::isDataReady()) {
      if (std::chrono::steady_clock::now() > deadline) return QStringLiteral("error not ready");
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    QStringList ids;
    for (SaHpiAlarmIdT id : HpiDatUpdater::getAlarmIds()) ids.append(QString::number(id));
    return ids.join(QLatin1Char(' '));
  }

  // The commands of the cache, the alarm reader and the two words: the
  // command's numbers (C notation), their least and most count, the action.
  using Command = std::function<QString(Probe&, const QList<long long>&)>;
  struct CommandEntry {
    int least;
    int most;
    Command run;
  };
  static const QMap<QString, CommandEntry>& commands() {
    static const QMap<QString, CommandEntry> table = {
        {QStringLiteral("track"), {0, 0, [](Probe& p, const QList<long long>&) { return p.track(); }}},
        {QStringLiteral("synced"),
         {0, 0, [](Probe&, const QList<long long>&) { return QString::number(HpiTracker::isSynchronized()); }}},
        {QStringLiteral("running"),
         {0, 0, [](Probe&, const QList<long long>&) { return QString::number(HpiTracker::isRunning()); }}},
        {QStringLiteral("resources"), {0, 0, [](Probe&, const QList<long long>&) { return resources(); }}},
        {QStringLiteral("tsensor"),
         {2, 2,
          [](Probe&, const QList<long long>& a) {
            HpiSensor* sensor = HpiTracker::getHpiSensor(a[0], a[1]);
            if (sensor == nullptr) return QStringLiteral("error not present");
            return QStringLiteral("%1 %2").arg(sensor->isValid() ? 1 : 0).arg(sensor->getName());
          }}},
        {QStringLiteral("alarms"), {0, 0, [](Probe&, const QList<long long>&) { return alarms(); }}},
        {QStringLiteral("ack"),
         {1, 1,
          [](Probe&, const QList<long long>& a) {
            const HpiAlarm* alarm = HpiDatUpdater::getAlarm(a[0]);
            if (alarm == nullptr) return QStringLiteral("error not stored");
            return QString::number(acknowledgeHpiAlarm(*alarm));
          }}},
        {QStringLiteral("loadcaps"),
         {0, 0, [](Probe&, const QList<long long>&) { return QString::number(loadCapabilities()); }}},
        {QStringLiteral("caps"), {0, 0, [](Probe&, const QList<long long>&) { return QString::number(getCapabilities()); }}},
        {QStringLiteral("has"),
         {1, 1, [](Probe&, const QList<long long>& a) { return QString::number(hasCapabilities(a[0])); }}},
        {QStringLiteral("flags"),
         {0, 0,
          [](Probe&, const QList<long long>&) {
            SaHpiUint32T flags = 0;
            const SaErrorT rv = getPanelFunctionFlags(flags);
            return rv == SA_OK ? QString::number(flags) : errorText(rv);
          }}},
        {QStringLiteral("allowed"),
         {1, 1,
          [](Probe&, const QList<long long>& a) {
            return panelFunctionAllowed(a[0]) ? QStringLiteral("allowed") : QStringLiteral("refused");
          }}},
    };
    return table;
  }

  QString run(const QStringList& words) {
    const QString& command = words[0];
    QList<long long> n;
    const auto entry = commands().constFind(command);
    if (entry != commands().constEnd()) {
      if (!numbers(words, entry->least, entry->most, n, 0)) return QStringLiteral("error usage: ") + command;
      return entry->run(*this, n);
    }
    if (command == QLatin1String("requests")) return QString::number(hpiSession()->requestCount);
    if (command == QLatin1String("mark")) {
      std::fprintf(stderr, "%s\n", qUtf8Printable(words.mid(1).join(QLatin1Char(' '))));
      std::fflush(stderr);
      return QStringLiteral("ok");
    }
    if (command == QLatin1String("outlet")) {
      if (!numbers(words, 1, 1, n)) return QStringLiteral("error usage: outlet N");
      const SaHpiUint32T outlet = static_cast<SaHpiUint32T>(n[0]);
      AmbHpiIpduInstrumentsT range{};
      const SaErrorT rv = HPI_CALL(ambHpiFindOutletInstruments, outlet, &range);
      if (rv != SA_OK) return errorText(rv);
      return QStringLiteral("%1 %2 %3 %4 %5")
          .arg(static_cast<qint32>(range.ResourceId))
          .arg(static_cast<qint32>(range.FirstControlNum))
          .arg(static_cast<qint32>(range.LastControlNum))
          .arg(static_cast<qint32>(range.FirstSensorNum))
          .arg(static_cast<qint32>(range.LastSensorNum));
    }
    SaErrorT rv = SA_OK;
    if (command == QLatin1String("control") || command == QLatin1String("set")) {
      const bool set = command == QLatin1String("set");
      if (!numbers(words, set ? 3 : 2, set ? 3 : 2, n)) return QStringLiteral("error usage: control|set RID NUM [0|1]");
      HpiControl* control = find(m_controls, SAHPI_CTRL_RDR, n[0], n[1], rv);
      if (control == nullptr) return errorText(rv);
      if (set) return QString::number(control->setDigitalState(n[2] != 0 ? SAHPI_CTRL_STATE_ON : SAHPI_CTRL_STATE_OFF));
      return QString::number(control->getDigitalState() ? 1 : 0);
    }
    using SensorCommand = std::function<QString(HpiSensor&, const QList<long long>&)>;
    static const QMap<QString, QPair<int, SensorCommand>> sensorCommands = {
        {QStringLiteral("reading"),
         {1, [](HpiSensor& s, const QList<long long>& a) { return s.getReadingText(a.size() > 2 ? a[2] : 10); }}},
        {QStringLiteral("threshold"), {1, [](HpiSensor& s, const QList<long long>& a) { return s.getThresholdText(a[2]); }}},
        {QStringLiteral("hysteresis"),
         {1, [](HpiSensor& s, const QList<long long>& a) { return s.getHysteresisText(a[2]); }}},
        {QStringLiteral("value"), {0, [](HpiSensor& s, const QList<long long>&) { return QString::number(s.getValue()); }}},
        {QStringLiteral("severity"),
         {0, [](HpiSensor& s, const QList<long long>&) { return QString::number(s.getSeverity()); }}},
        {QStringLiteral("state"),
         {0,
          [](HpiSensor& s, const QList<long long>&) {
            s.syncState();
            ReadLocker locker(s.lock);
            return s.stateText;
          }}},
    };
    const auto found = sensorCommands.constFind(command);
    if (found == sensorCommands.constEnd()) return QStringLiteral("error unknown command ") + command;
    const int extra = found->first;
    // "reading" takes its digit budget optionally.
    if (!numbers(words, 2 + (command == QLatin1String("reading") ? 0 : extra), 2 + extra, n)) {
      return QStringLiteral("error usage: ") + command + QStringLiteral(" RID NUM");
    }
    HpiSensor* sensor = find(m_sensors, SAHPI_SENSOR_RDR, n[0], n[1], rv);
    if (sensor == nullptr) return errorText(rv);
    return found->second(*sensor, n);
  }

  // Kept for the whole run, as the panel's cache keeps them.
  QMap<InstrumentKey, HpiSensor*> m_sensors;
  QMap<InstrumentKey, HpiControl*> m_controls;
  // Ends the event thread when the probe ends (at the end of its input).
  std::unique_ptr<HpiTracker> m_tracker;
};

}  // namespace

int main(int argc, char** argv) {
  const char* slash = std::strrchr(argv[0], '/');
  dbg_prog_name = slash != nullptr ? slash + 1 : argv[0];
  // Standard output holds the answers only.
  dbg_print_mask_console = 0;
  dbg_print_mask = 0;
  bool profile = false;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "-p") == 0) {
      profile = true;
    } else if (std::strcmp(argv[i], "-d") == 0) {
      setDebugHooks(true);
    } else {
      std::fprintf(stderr, "usage: %s [-p] [-d]\n", argv[0]);
      return 2;
    }
  }
  qInstallMessageHandler(writeDiagnostic);
  QCoreApplication app(argc, argv);
  if (profile) Prof::instance().enable(QString::fromStdString(amb::SysPath(kProfDumpFile)));

  hpiSession()->name = QStringLiteral("main");
  hpiConnect();

  Probe probe;
  std::string pending;
  QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
  QObject::connect(&input, &QSocketNotifier::activated, [&] {
    char buffer[4096];
    const ssize_t got = read(STDIN_FILENO, buffer, sizeof buffer);
    if (got <= 0) {
      input.setEnabled(false);
      QCoreApplication::quit();
      return;
    }
    pending.append(buffer, static_cast<size_t>(got));
    for (size_t end; (end = pending.find('\n')) != std::string::npos;) {
      const std::string line = pending.substr(0, end);
      pending.erase(0, end + 1);
      probe.handle(QString::fromStdString(line));
    }
  });
  return app.exec();
}
