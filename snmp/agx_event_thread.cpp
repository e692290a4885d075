// The controller event thread: one subscribed session for as long as the
// controller answers; after every change of the controller's resources it
// updates the resource map and rebuilds the table index models.
#include <net-snmp/net-snmp-config.h>
#include <net-snmp/net-snmp-includes.h>

#include <signal.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <exception>
#include <thread>

#include "client/amb_client.h"
#include "client/client_call.h"
#include "snmp/agx_objects.h"
#include "snmp/agx_resmap.h"
#include "snmp/agx_row_cache.h"

namespace {

using Clock = std::chrono::steady_clock;

// Without a controller the thread tries again after a pause that doubles
// from the first to the longest: back at once after a restart, and no
// busy loop while the controller is away.
constexpr auto kFirstSessionRetry = std::chrono::milliseconds(250);
constexpr auto kLongestSessionRetry = std::chrono::milliseconds(5000);
constexpr auto kAfterUnsubscribe = std::chrono::milliseconds(500);
// The longest single wait for an event; well below the client's bound on a
// call, so that a quiet controller is not taken for a lost one.
constexpr auto kEventStep = std::chrono::seconds(5);
// More adapters than any board has: the count stops there.
constexpr uint32_t kMaxAdapters = 64;

// Set at start and by SIGPIPE: the next subscription rebuilds the whole map.
std::atomic<bool> g_rebuild{true};
std::atomic<uint32_t> g_adapters{5};

struct ThreadState {
  std::mutex mutex;
  std::condition_variable wake;
  bool stop = false;
  bool running = false;
  SaHpiSessionIdT session = 0;  // the subscribed session, while there is one
  std::thread thread;
};

ThreadState& Thread() {
  static auto* state = new ThreadState;
  return *state;
}

bool Stopping() {
  std::lock_guard<std::mutex> lock(Thread().mutex);
  return Thread().stop;
}

// Waits `time` or until the thread is stopped; false when it is.
bool Pause(Clock::duration time) {
  ThreadState& t = Thread();
  std::unique_lock<std::mutex> lock(t.mutex);
  return !t.wake.wait_for(lock, time, [&] { return t.stop; });
}

void Log(const char* text) { snmp_log(LOG_INFO, "%s", text); }

uint32_t CountAdapters(SaHpiSessionIdT session) {
  uint32_t n = 0;
  SaHpiTextBufferT name{};
  while (n < kMaxAdapters && ambHpiAdapterNameGet(session, n + 1, &name) == SA_OK) ++n;
  return n;
}

void Rebuild(SaHpiSessionIdT session) {
  g_adapters = CountAdapters(session);
  AgxSelRefresh(session);
  // The tables that need no map (the power unit's) serve at once; the
  // others as the map is read.
  AgxBuildTableIndexes();
  AgxResmapFill();
  AgxRowCacheInvalidate();
  AgxBuildTableIndexes();
}

void OnResourceEvent(SaHpiSessionIdT session, const SaHpiEventT& event) {
  const SaHpiResourceEventTypeT type = event.EventDataUnion.ResourceEvent.ResourceEventType;
  const char* what = type == SAHPI_RESE_RESOURCE_ADDED     ? "added"
                     : type == SAHPI_RESE_RESOURCE_REMOVED ? "removed"
                     : type == SAHPI_RESE_RESOURCE_UPDATED ? "updated"
                                                           : nullptr;
  if (what == nullptr) return;
  snmp_log(LOG_INFO, "Resource %Xh %s\n", event.Source, what);
  if (type == SAHPI_RESE_RESOURCE_REMOVED) {
    AgxResmapRemoveResource(event.Source);
  } else {
    AgxResmapUpdateResource(session, event.Source);
  }
  // The rows read of it before may have changed or gone.
  AgxRowCacheInvalidate();
  AgxBuildTableIndexes();
  AgxShowResourceMap();
}

// Takes events until the session fails or the thread is stopped.
void TakeEvents(SaHpiSessionIdT session) {
  const SaHpiTimeoutT step =
      std::chrono::duration_cast<std::chrono::nanoseconds>(
          std::min<Clock::duration>(kEventStep, amb::GetClientReplyTimeout() / 2))
          .count();
  while (!Stopping()) {
    SaHpiEventT event{};
    SaHpiRdrT rdr{};
    SaHpiRptEntryT rpt{};
    const SaErrorT rv = saHpiEventGet(session, step, &event, &rdr, &rpt, nullptr);
    if (rv == SA_ERR_HPI_TIMEOUT) continue;  // a quiet controller
    if (rv != SA_OK) {
      Log(">>>>>>> Re-establishing HPI session\n");
      return;
    }
    Log(">>>>>>> Got event\n");
    AgxSelRefresh(session);
    if (event.EventType == SAHPI_ET_RESOURCE) OnResourceEvent(session, event);
    Log(">>>>>>>\n");
  }
}

void AgxEventThread() {
  bool reopened = false;
  while (!Stopping()) {
    SaHpiSessionIdT session = 0;
    std::chrono::milliseconds retry = kFirstSessionRetry;
    SaErrorT rv = SA_OK;
    while ((rv = saHpiSessionOpen(SAHPI_UNSPECIFIED_DOMAIN_ID, &session, nullptr)) != SA_OK) {
      // The cause once per time the controller is away.
      if (retry == kFirstSessionRetry)
        snmp_log(LOG_ERR, "AGX : %s : Cannot open HPI session (%d), trying again\n", "AgxEventThread", rv);
      if (!Pause(retry)) return;
      retry = std::min(retry * 2, kLongestSessionRetry);
    }
    // A new session after a lost one: the controller may have restarted
    // with other resources (its socket gives no SIGPIPE to tell).
    if (reopened) g_rebuild = true;
    reopened = true;
    Log(">>>>>>> HPI session established\n");
    if (saHpiSubscribe(session) == SA_OK) {
      {
        std::lock_guard<std::mutex> lock(Thread().mutex);
        Thread().session = session;
      }
      try {
        if (g_rebuild.exchange(false)) Rebuild(session);
        TakeEvents(session);
      } catch (const std::exception&) {
        Log(">>>>>>> Re-establishing HPI session on exception\n");
      }
      {
        std::lock_guard<std::mutex> lock(Thread().mutex);
        Thread().session = 0;
      }
      saHpiUnsubscribe(session);
      Log(">>>>>>> Unsibscribed\n");
      Pause(kAfterUnsubscribe);
    }
    saHpiSessionClose(session);
    Log(">>>>>>> Closed\n");
  }
}

}  // namespace

void AgxOnSigpipe(int) { g_rebuild = true; }

bool AgxEventThreadStopping() { return Stopping(); }

uint32_t AgxNetworkAdapterCount() { return g_adapters; }

void AgxStartEventThread() {
  signal(SIGPIPE, AgxOnSigpipe);
  ThreadState& t = Thread();
  std::lock_guard<std::mutex> lock(t.mutex);
  if (t.running) return;
  t.stop = false;
  t.running = true;
  t.thread = AgxStartThread(AgxEventThread);
}

void AgxStopEventThread() {
  ThreadState& t = Thread();
  SaHpiSessionIdT session = 0;
  {
    std::lock_guard<std::mutex> lock(t.mutex);
    if (!t.running) return;
    t.stop = true;
    session = t.session;
  }
  t.wake.notify_all();
  // Ends a wait for an event at once (it would end within a step anyway).
  if (session != 0) {
    amb::ClientCallDeadline bound(Clock::now() + std::chrono::seconds(1));
    saHpiUnsubscribe(session);
  }
  t.thread.join();
  std::lock_guard<std::mutex> lock(t.mutex);
  t.running = false;
}
