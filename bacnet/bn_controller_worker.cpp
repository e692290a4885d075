// The worker of the writes that call the controller.
#include "bacnet/bn_controller_worker.h"

#include "bacnet/stack/write_order.h"
#include "common/eal_log.h"

void cBnControllerWorker::Start(const cBnHPIConnectorApi* api) {
  if (m_thread.joinable()) return;
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_stop = false;
  }
  cBnHPIConnector connector = api ? cBnHPIConnector(*api) : cBnHPIConnector();
  m_thread = std::thread([this, connector]() mutable { Work(std::move(connector)); });
}

void cBnControllerWorker::Stop() {
  if (!m_thread.joinable()) return;
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_stop = true;
  }
  m_wake.notify_all();
  m_thread.join();
  std::lock_guard<std::mutex> lock(m_mutex);
  m_calls.clear();
  m_outcomes.clear();
}

void cBnControllerWorker::Run(Call call, Done done) {
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_calls.emplace_back(std::move(call), std::move(done));
  }
  m_wake.notify_all();
}

void cBnControllerWorker::Deliver() {
  std::deque<std::pair<Done, std::pair<bool, SaErrorT>>> outcomes;
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_outcomes.empty()) return;
    outcomes.swap(m_outcomes);
  }
  for (auto& [done, outcome] : outcomes) done(outcome.first, outcome.second);
}

void cBnControllerWorker::Work(cBnHPIConnector connector) {
  // The session is opened before the first write comes, so that the first
  // write does not wait for it.
  connector.Connect();
  for (;;) {
    std::pair<Call, Done> next;
    {
      std::unique_lock<std::mutex> lock(m_mutex);
      m_wake.wait(lock, [this] { return m_stop || !m_calls.empty(); });
      if (m_stop) break;
      next = std::move(m_calls.front());
      m_calls.pop_front();
    }
    // A session lost before (or never opened) is opened again for this
    // call; when that fails the call fails with the reason.
    const bool ok = (connector.IsConnected() || connector.Connect()) && next.first(connector);
    const SaErrorT error = connector.LastError();
    if (error == SA_ERR_HPI_NO_RESPONSE && connector.IsConnected()) {
      eal_log(EAL_ZONE_ERROR, "BACnet: the write worker lost the AMBC server, connecting again\n");
      connector.Disconnect();
    }
    std::lock_guard<std::mutex> lock(m_mutex);
    m_outcomes.emplace_back(std::move(next.second), std::make_pair(ok, error));
  }
  if (connector.IsConnected()) connector.Disconnect();
}

cBnControllerWorker& BnControllerWorker() {
  static cBnControllerWorker worker;
  return worker;
}

bool BnWriteThroughController(BACNET_WRITE_PROPERTY_DATA* wp, cBnHPIConnector& connector,
                              cBnControllerWorker::Call call, BnWriteApplied applied,
                              BACNET_ERROR_CLASS error_class, BACNET_ERROR_CODE error_code) {
  cBnControllerWorker& worker = BnControllerWorker();
  // One write waits for the worker at a time (the writes after it wait
  // their turn); a write made outside that order is made at once.
  if (!worker.Running() || wp_outcome_pending()) {
    const bool called = call(connector);
    if (applied(called, connector.LastError())) return true;
    return wp_error(wp, error_class, error_code);
  }
  worker.Run(std::move(call), [applied = std::move(applied), error_class, error_code](bool ok, SaErrorT error) {
    wp_complete(applied(ok, error), error_class, error_code);
  });
  return wp_defer(wp);
}
