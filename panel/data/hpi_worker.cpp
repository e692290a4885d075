#include "panel/data/hpi_worker.h"

#include <mutex>

#include "client/amb_client.h"
#include "panel/data/hpi_session.h"
#include "panel/data/hpi_tracker.h"
#include "panel/data/latin1_text.h"
#include "panel/data/panel_debug.h"

namespace {

// The worker's session as stop() sees it. `open` is set while the session
// is the worker's to close; stop() closes it and clears `open`, so that the
// worker does not close the same id again (by then it may be another
// thread's session).
struct WorkerSession {
  std::mutex mutex;
  bool stopping = false;
  bool open = false;
  SaHpiSessionIdT sid = 0;
};

WorkerSession& workerSession() {
  static WorkerSession* state = new WorkerSession;  // the worker may outlive static destruction
  return *state;
}

// Publishes the calling thread's open session to stop(); false when a stop
// came first.
bool publishSession() {
  WorkerSession& state = workerSession();
  std::lock_guard<std::mutex> lock(state.mutex);
  if (state.stopping) return false;
  state.open = true;
  state.sid = hpiSession()->sid;
  return true;
}

// Closes the calling thread's session unless stop() has closed it already.
void closeSession(bool published) {
  WorkerSession& state = workerSession();
  std::lock_guard<std::mutex> lock(state.mutex);
  if (published && !state.open) {
    hpiSession()->connected = false;
  } else {
    hpiDisconnect();
  }
  state.open = false;
}

struct ResourceEventText {
  SaHpiResourceEventTypeT type;
  const char* text;
};
constexpr ResourceEventText kResourceEvents[] = {
    {SAHPI_RESE_RESOURCE_REMOVED, "resource removed event: rid = "},
    {SAHPI_RESE_RESOURCE_ADDED, "resource added event: rid = "},
    {SAHPI_RESE_RESOURCE_UPDATED, "resource updated event: rid = "},
};

void applyResourceEvent(const SaHpiEventT& event) {
  PANEL_DEBUG() << "new resource event";
  const SaHpiResourceEventTypeT type = event.EventDataUnion.ResourceEvent.ResourceEventType;
  for (const ResourceEventText& known : kResourceEvents) {
    if (known.type != type) continue;
    PANEL_DEBUG() << known.text << event.Source;
    if (type == SAHPI_RESE_RESOURCE_REMOVED) {
      HpiTracker::deleteResource(event.Source);
    } else {
      HpiTracker::addResourceById(event.Source, true);
    }
    return;
  }
  PANEL_DEBUG() << "unsupported resource event: " << event.Source;
}

}  // namespace

void HpiWorker::stop() {
  WorkerSession& state = workerSession();
  std::lock_guard<std::mutex> lock(state.mutex);
  state.stopping = true;
  if (!state.open) return;
  saHpiSessionClose(state.sid);
  state.open = false;
}

void HpiWorker::process() {
  PANEL_DEBUG() << "resource worker started, opening a new session...";
  HpiSession* session = hpiSession();
  session->name = QStringLiteral("HpiWorker");
  hpiConnect();
  const bool published = publishSession();
  if (!published) {
    // Stopped before it began: nothing to wait for.
  } else if (HpiTracker::syncAll() == -1) {
    PANEL_DEBUG() << "failed to synchronize resources";
  } else if (hpiCall(QStringLiteral("saHpiSubscribe"), "", [](SaHpiSessionIdT sid) { return saHpiSubscribe(sid); }) !=
             SA_OK) {
    PANEL_DEBUG() << "failed to subscribe to events";
  } else {
    while (session->connected) {
      PANEL_DEBUG() << "waiting for event...";
      SaHpiEventT event{};
      SaHpiRdrT rdr{};
      SaHpiRptEntryT rptEntry{};
      const SaErrorT rv = hpiCall(QStringLiteral("saHpiEventGet"), "SAHPI_TIMEOUT_BLOCK, &event, &rdr, &rptEntry, NULL, 0",
                                  [&](SaHpiSessionIdT sid) {
                                    return saHpiEventGet(sid, SAHPI_TIMEOUT_BLOCK, &event, &rdr, &rptEntry, nullptr);
                                  });
      if (rv != SA_OK) {
        PANEL_DEBUG() << "error while getting events, connection lost???";
        break;
      }
      if (event.EventType == SAHPI_ET_RESOURCE) {
        applyResourceEvent(event);
      } else if (event.EventType == SAHPI_ET_HPI_SW) {
        const QString text = latin1Text(event.EventDataUnion.HpiSwEvent.EventData);
        PANEL_DEBUG() << "new software event";
        PANEL_DEBUG() << "event data: " << text;
        if (text.contains(QLatin1String("global parameters changed"))) {
          HpiTracker::syncAll();
        } else {
          emit softwareEvent(text);
        }
      } else {
        PANEL_DEBUG() << "unsupported event type: " << event.EventType;
      }
    }
  }
  closeSession(published);
  PANEL_DEBUG() << "HpiTracker: EXITING!";
  emit finished();
}
