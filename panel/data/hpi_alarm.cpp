#include "panel/data/hpi_alarm.h"

#include <QMap>

#include <condition_variable>
#include <iterator>
#include <mutex>

#include "client/amb_client.h"
#include "panel/data/hpi_session.h"
#include "panel/data/latin1_text.h"
#include "panel/data/panel_debug.h"

namespace {

// The reader's process-wide state, never freed (the reader thread runs
// until the program ends).
struct Reader {
  HpiDatUpdater* updaterThread = nullptr;
  std::mutex mutex;  // guards updateRequested and the wait on wakeUp
  bool updateRequested = false;
  std::condition_variable wakeUp;
  // The alarms of the last read by id. Written only by the reader thread
  // while updateRequested is set, read only while it is clear.
  QMap<SaHpiAlarmIdT, HpiAlarm*> alarms;
};

Reader& reader() {
  static Reader* state = new Reader;
  return *state;
}

struct SeverityLevel {
  SaHpiSeverityT severity;
  int level;
};
constexpr SeverityLevel kSeverityLevels[] = {
    {SAHPI_OK, 0}, {SAHPI_INFORMATIONAL, 1}, {SAHPI_MINOR, 2}, {SAHPI_MAJOR, 3}, {SAHPI_CRITICAL, 4}, {SAHPI_DEBUG, 5},
};
constexpr int kOtherSeverityLevel = 6;

// Texts of the condition types 0 to 3.
const char* const kCondTypeTexts[] = {"SENSOR", "RES", "OEM", "USER"};
constexpr int kOtherCondType = 4;

// Reads the whole table into the reader's map: the unacknowledged alarms
// reached, each kept in the record of its id when there is one.
void readAlarms(QMap<SaHpiAlarmIdT, HpiAlarm*>& alarms) {
  QList<SaHpiAlarmIdT> leftover = alarms.keys();
  SaHpiAlarmT alarm{};
  alarm.AlarmId = SAHPI_FIRST_ENTRY;
  // The record returned is the position of the next call; the end of the
  // table answers -1011, which the wrapper logs like any failure.
  while (HPI_CALL(saHpiAlarmGetNext, SAHPI_ALL_SEVERITIES, SAHPI_FALSE, &alarm) == SA_OK) {
    if (alarm.Acknowledged) continue;
    HpiAlarm*& stored = alarms[alarm.AlarmId];
    if (stored != nullptr) {
      static_cast<SaHpiAlarmT&>(*stored) = alarm;
    } else {
      stored = new HpiAlarm(alarm);
    }
    leftover.removeOne(alarm.AlarmId);
  }
  for (SaHpiAlarmIdT id : qAsConst(leftover)) delete alarms.take(id);
}

}  // namespace

int HpiAlarm::getSeverityLevel() const {
  for (const SeverityLevel& s : kSeverityLevels)
    if (s.severity == Severity) return s.level;
  return kOtherSeverityLevel;
}

int HpiAlarm::getCondType() const {
  return AlarmCond.Type < std::size(kCondTypeTexts) ? static_cast<int>(AlarmCond.Type) : kOtherCondType;
}

QString HpiAlarm::getCondTypeText() const {
  if (AlarmCond.Type < std::size(kCondTypeTexts)) return QString::fromLatin1(kCondTypeTexts[AlarmCond.Type]);
  return QStringLiteral("COND %1").arg(static_cast<qint32>(AlarmCond.Type));
}

QString HpiAlarm::getDataText() const { return latin1Text(AlarmCond.Data); }

int acknowledgeHpiAlarm(const HpiAlarm& alarm) {
  return HPI_CALL(saHpiAlarmAcknowledge, alarm.AlarmId, SAHPI_ALL_SEVERITIES) == SA_OK ? 0 : -1;
}

void HpiDatUpdater::update() {
  Reader& state = reader();
  PANEL_DEBUG() << "HpiDatUpdater::update called";
  if (state.updaterThread == nullptr) {
    PANEL_DEBUG() << "creating updater thread";
    state.updaterThread = new HpiDatUpdater;
    state.updaterThread->start(QThread::InheritPriority);
  }
  std::lock_guard<std::mutex> lock(state.mutex);
  state.updateRequested = true;
  PANEL_DEBUG() << "waking up the updater thread";
  state.wakeUp.notify_all();
}

bool HpiDatUpdater::isDataReady() {
  Reader& state = reader();
  std::lock_guard<std::mutex> lock(state.mutex);
  return !state.updateRequested;
}

bool HpiDatUpdater::hasEnded() {
  HpiDatUpdater* thread = reader().updaterThread;
  return thread != nullptr && thread->isFinished();
}

QList<SaHpiAlarmIdT> HpiDatUpdater::getAlarmIds() { return reader().alarms.keys(); }

HpiAlarm* HpiDatUpdater::getAlarm(SaHpiAlarmIdT id) { return reader().alarms.value(id); }

void HpiDatUpdater::run() {
  Reader& state = reader();
  PANEL_DEBUG() << "HpiDatUpdater thread: opening a new session...";
  HpiSession* session = hpiSession();
  session->name = QStringLiteral("HpiDatUpdater");
  hpiConnect();
  for (;;) {
    if (!session->connected) break;
    {
      std::unique_lock<std::mutex> lock(state.mutex);
      state.wakeUp.wait(lock, [&] { return state.updateRequested; });
    }
    PANEL_DEBUG() << "HpiDatUpdater thread woken up: updaging DAT...";
    readAlarms(state.alarms);
    if (!session->connected) break;
    PANEL_DEBUG() << "HpiDatUpdater::run finished, got " << state.alarms.size() << " entries";
    std::lock_guard<std::mutex> lock(state.mutex);
    state.updateRequested = false;
  }
  PANEL_DEBUG() << "HpiDatUpdater: connection lost, terminating!";
}
