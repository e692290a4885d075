// The controller calls of BACnet writes, made by a thread with a controller
// session of its own: switching an outlet or saving a setting keeps the
// controller up to a second, and the server's loop goes on serving other
// requests meanwhile. A write whose work is such a call is deferred
// (bacnet/stack/write_order.h): the loop applies the call's outcome and
// answers the request once the call has ended.
#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <utility>

#include "bacnet/bn_hpi_connector.h"
#include "bacnet/stack/write_property.h"

class cBnControllerWorker {
 public:
  // Runs on the worker with its session; whether the call succeeded.
  using Call = std::function<bool(cBnHPIConnector& connector)>;
  // Runs on the server's loop with the call's outcome and API result.
  using Done = std::function<void(bool ok, SaErrorT error)>;

  cBnControllerWorker() = default;
  ~cBnControllerWorker() { Stop(); }
  cBnControllerWorker(const cBnControllerWorker&) = delete;
  cBnControllerWorker& operator=(const cBnControllerWorker&) = delete;

  // Starts the thread (once), its session through `api` (the client
  // library's when null), opened there, and again for the next call after
  // the controller was lost.
  void Start(const cBnHPIConnectorApi* api = nullptr);
  // Ends the thread once the call it is in has ended; calls not yet made
  // and outcomes not yet delivered are dropped.
  void Stop();
  bool Running() const { return m_thread.joinable(); }
  // Makes `call` on the worker; `done` gets its outcome from Deliver.
  void Run(Call call, Done done);
  // Runs the `done` of every call that has ended (the server's loop).
  void Deliver();

 private:
  void Work(cBnHPIConnector connector);

  std::thread m_thread;
  std::mutex m_mutex;
  std::condition_variable m_wake;
  bool m_stop = false;
  std::deque<std::pair<Call, Done>> m_calls;
  std::deque<std::pair<Done, std::pair<bool, SaErrorT>>> m_outcomes;
};

// The server's worker.
cBnControllerWorker& BnControllerWorker();

// A write whose work is the controller call `call`. While the worker runs,
// the write is deferred and `applied` runs on the server's loop with the
// call's outcome (and API result) once it has ended; otherwise the call is
// made at once through `connector` and `applied` right after it. `applied`
// applies what the call changed and answers whether the write succeeded; a
// write that did not is answered `error_class` / `error_code`.
using BnWriteApplied = std::function<bool(bool called, SaErrorT error)>;
bool BnWriteThroughController(BACNET_WRITE_PROPERTY_DATA* wp, cBnHPIConnector& connector,
                              cBnControllerWorker::Call call, BnWriteApplied applied,
                              BACNET_ERROR_CLASS error_class = ERROR_CLASS_PROPERTY,
                              BACNET_ERROR_CODE error_code = ERROR_CODE_OTHER);
