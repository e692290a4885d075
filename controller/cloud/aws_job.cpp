/*
 * Runs cloud jobs one at a time on a worker thread, which asks for the next job, waits, passes a
 * received job to HandleCurrentJob and pauses before it asks again. Reactions from the message
 * thread queue closures under a mutex of their own; the worker applies them from its waits with
 * m_Lock held, so they cannot interleave with its other steps. In Azure mode the requests publish
 * nothing and ReportJobStatus writes the upgrade record instead. ShareInformation copies the shown
 * fields under a third mutex, which lets readers avoid m_Lock.
 */
#include "controller/cloud/aws_job.h"

#include <algorithm>
#include <chrono>
#include <regex>

#include "common/eal_log.h"
#include "common/eal_string.h"
#include "controller/cloud/cloud_documents.h"
#include "controller/config/config_store.h"
#include "controller/cloud/mqtt_dispatcher.h"

namespace {

// Seconds, and upper limits, since a wake-up ends these waits early. The first applies when
// SendStartNextJob returned SA_OK, which includes Azure mode, where nothing is sent; the second
// when it failed.
constexpr int kNextJobPause = 300;
constexpr int kNextJobRetry = 20;
constexpr int kAfterJobPause = 30;

// The hand-formatted start-next request.
std::string StartNextPayload(const std::string& token) {
  return "{\n\t\"clientToken\" : \"" + token + "\"\n}";
}

}  // namespace

cAmbAwsJob::cAmbAwsJob(cAmbMQTTDispatcher& dispatcher, cAmbCloudJobServices& services)
    : m_Dispatcher(dispatcher), m_Services(services) {}

// Joining here is required: destroying a std::thread that is still joinable ends the process, and
// the worker uses the members.
cAmbAwsJob::~cAmbAwsJob() { Stop(); }

bool cAmbAwsJob::ValidJobId(const std::string& id) {
  static const std::regex kForm("[A-Za-z0-9_-]{1,64}");
  return std::regex_match(id, kForm);
}

std::string cAmbAwsJob::WithoutQueries(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  bool inQuery = false;
  for (char c : text) {
    if (c == '?') inQuery = true;
    // The flag is cleared before the append below, so the ending character itself is kept:
    // "u?k=1","s" becomes "u","s". The backslash counts as an end because a quote inside a JSON
    // string is written as \".
    if (inQuery && (c == '"' || c == ' ' || c == '\n' || c == '\t' || c == '\\')) inQuery = false;
    if (!inQuery) out += c;
  }
  return eal_printable(out);
}

bool cAmbAwsJob::Azure() const { return m_Dispatcher.Azure(); }
std::string cAmbAwsJob::JobsTopic() const { return m_Dispatcher.JobsTopic(); }

bool cAmbAwsJob::Publish(const std::string& topic, const std::string& payload, int qos) {
  return m_Dispatcher.PublishAsync(topic, payload, qos);
}

void cAmbAwsJob::Start() {
  std::lock_guard<std::recursive_mutex> lock(m_Lock);
  if (m_Worker.joinable()) return;
  m_Stop = false;
  eal_log(EAL_ZONE_INFO, "cAmbAwsJob::Start\n");
  m_Worker = std::thread(&cAmbAwsJob::ServiceThread, this);
}

void cAmbAwsJob::Stop() {
  eal_log(EAL_ZONE_INFO, "cAmbAwsJob::Stop - started\n");
  {
    // The lock must be released before the join, because the worker needs it to return from its
    // wait. For the same reason the caller must not hold m_Lock when it calls Stop.
    std::lock_guard<std::recursive_mutex> lock(m_Lock);
    m_Stop = true;
    ++m_Wakeups;
    m_Wake.notify_all();
  }
  if (m_Worker.joinable()) m_Worker.join();
  std::lock_guard<std::recursive_mutex> lock(m_Lock);
  m_Stop = false;
  eal_log(EAL_ZONE_INFO, "cAmbAwsJob::Stop - finished\n");
}

SaErrorT cAmbAwsJob::SendStartNextJob() {
  if (Azure()) return SA_OK;
  const std::string payload = StartNextPayload(m_ClientToken);
  if (!Publish(JobsTopic() + "/start-next", payload, 1)) {
    eal_log(EAL_ZONE_ERROR, "SendStartNewJob: Failed to publish job Start-Next request\n");
    return SA_ERR_HPI_INTERNAL_ERROR;
  }
  eal_log(EAL_ZONE_INFO, "SendStartNewJob: published payload %s\n", WithoutQueries(payload).c_str());
  return SA_OK;
}

SaErrorT cAmbAwsJob::SendGetJobsList() {
  if (Azure()) return SA_OK;
  const std::string payload = CloudDocumentText(AmbJson{{"clientToken", m_ClientToken}});
  if (!Publish(JobsTopic() + "/get", payload, 1)) {
    eal_log(EAL_ZONE_ERROR, "cAmbAwsJob::SendGetJobsList: Failed to publish get jobs request\n");
    return SA_ERR_HPI_INTERNAL_ERROR;
  }
  eal_log(EAL_ZONE_INFO, "cAmbAwsJob::SendGetJobsList: published payload %s\n", WithoutQueries(payload).c_str());
  return SA_OK;
}

SaErrorT cAmbAwsJob::SendUpdateJobStatus(const std::string& jobId, int32_t expectedVersion, const std::string& status,
                                         const std::string& details) {
  std::lock_guard<std::recursive_mutex> lock(m_Lock);
  SetStatus(status, details);
  if (Azure()) return SA_OK;
  AmbJson document{{"clientToken", m_ClientToken},
                   {"expectedVersion", static_cast<uint32_t>(expectedVersion)},
                   {"status", status}};
  if (!details.empty()) document["statusDetails"] = AmbJson{{"errorMessage", details}};
  const std::string payload = CloudDocumentText(document);
  // An empty id, as there is between jobs, fails ValidJobId; the short circuit then skips the
  // publish and the caller gets the error.
  if (!ValidJobId(jobId) || !Publish(JobsTopic() + "/" + jobId + "/update", payload, 1)) {
    eal_log(EAL_ZONE_ERROR, "cAmbAwsJob::SendUpdateJobStatus: Failed to publish job status update\n");
    return SA_ERR_HPI_INTERNAL_ERROR;
  }
  eal_log(EAL_ZONE_INFO, "cAmbAwsJob::SendUpdateJobStatus: published payload %s\n", WithoutQueries(payload).c_str());
  return SA_OK;
}

SaErrorT cAmbAwsJob::ReportJobStatus(const std::string& status, const std::string& details) {
  std::lock_guard<std::recursive_mutex> lock(m_Lock);
  if (!Azure()) return SendUpdateJobStatus(m_JobId, m_VersionNumber, status, details);
  SetStatus(status, details);
  std::lock_guard<std::recursive_mutex> config(cAmbConfig::Mutex());
  cAmbUpgradeInfoConfig& record = g_AmbConfig.UpgradeInfo;
  record.Status = status;
  record.ErrorMessage = details;
  record.LastUpdateTime = UpgradeTimeNow();
  // These statuses end the upgrade; another one, such as IN_PROGRESS, leaves Active and a
  // requested cancel as they are.
  if (status == "SUCCEEDED" || status == "FAILED" || status == "CANCELED") {
    record.Active = false;
    m_CancelRequested = false;
  }
  if (!g_AmbConfig.SaveUpgradeInfo()) eal_log(EAL_ZONE_ERROR, "cAmbAwsJob::ReportJobStatus: cannot save\n");
  return SA_OK;
}

void cAmbAwsJob::HandOver(std::function<void()> change) {
  {
    std::lock_guard<std::mutex> lock(m_HandOverMutex);
    m_HandedOver.push_back(std::move(change));
  }
  // m_Wakeups is not counted here because m_Lock guards it and this thread must not take that
  // lock; the queued closure itself tells the worker that it was woken.
  m_Wake.notify_all();
}

bool cAmbAwsJob::TakeHandedOver() {
  std::vector<std::function<void()>> changes;
  {
    std::lock_guard<std::mutex> lock(m_HandOverMutex);
    // The queue is swapped out so that the closures run without m_HandOverMutex: a long one does
    // not block HandOver, and closures queued meanwhile wait for the next call.
    changes.swap(m_HandedOver);
  }
  for (const auto& change : changes) change();
  if (!changes.empty()) ShareInformation();
  return !changes.empty();
}

void cAmbAwsJob::ShareInformation() {
  // The values must stand in the order of Information's members; two swapped strings would still
  // compile. The copy is made before the lock is taken, so readers are held up only for the move.
  Information shown{m_JobId,       m_Status,         m_StatusDetails, m_VersionNumber,
                    m_CurrentStep, m_UpdateAccepted, m_UpdateRejected};
  std::lock_guard<std::mutex> lock(m_InformationMutex);
  m_Information = std::move(shown);
}

cAmbAwsJob::Information cAmbAwsJob::GetInformation() const {
  std::lock_guard<std::mutex> lock(m_InformationMutex);
  return m_Information;
}

void cAmbAwsJob::SetStep(int32_t step) {
  m_CurrentStep = step;
  ShareInformation();
}

void cAmbAwsJob::SetStatus(const std::string& status, const std::string& details) {
  m_Status = status;
  m_StatusDetails = details;
  ShareInformation();
}

void cAmbAwsJob::SetConfirmationTiming(const ConfirmationTiming& timing) {
  std::lock_guard<std::recursive_mutex> lock(m_Lock);
  m_Confirmation = timing;
}

void cAmbAwsJob::UpdateJobFromNotification(const std::string& topic, const std::string& payload) {
  if (Azure()) return;
  HandOver([this, topic, payload] { TakeJobNotification(topic, payload); });
}

void cAmbAwsJob::TakeJobNotification(const std::string& topic, const std::string& payload) {
  std::lock_guard<std::recursive_mutex> lock(m_Lock);
  try {
    const AmbJson document = AmbJson::parse(payload);
    if (topic.find("accepted") == std::string::npos || topic.find("start-next") == std::string::npos ||
        !document.contains("execution")) {
      return;
    }
    const AmbJson& execution = document.at("execution");
    const std::string id = execution.value("jobId", std::string());
    // The id becomes a level of the update topic.
    if (!ValidJobId(id)) throw std::invalid_argument("invalid jobId");
    m_Status = execution.value("status", std::string());
    m_VersionNumber = execution.value("versionNumber", 0);
    // Set after the reads that can throw: if versionNumber is a string, value() throws and m_JobId
    // stays as it was, and with an empty id the worker starts no job.
    m_JobId = id;
    m_Execution = execution;
    ShareInformation();
    m_Wake.notify_all();
  } catch (const std::exception& e) {
    eal_log(EAL_ZONE_ERROR, "Exception caught in cAmbAwsJob::UpdateJobFromNotification: %s\n",
            eal_printable(e.what()).c_str());
  }
}

void cAmbAwsJob::Notify() {
  // The empty closure is enough: TakeHandedOver returns true for a queue that was not empty, which
  // ends the wait.
  HandOver([] {});
}

void cAmbAwsJob::SetUpdateAccepted(const std::string& jobId) {
  HandOver([this, jobId] {
    // Compared when the worker applies the closure, not when the answer arrived, so a late answer
    // for a finished job does not mark the next one.
    if (jobId == m_JobId) m_UpdateAccepted = true;
  });
}

void cAmbAwsJob::SetUpdateRejected(const std::string& jobId) {
  HandOver([this, jobId] {
    if (jobId == m_JobId) m_UpdateRejected = true;
  });
}

// Returning false does not mean that the limit has passed, so callers look at the state again. The
// unique_lock gives up one level of the recursive m_Lock: a caller must hold it just once, or
// other threads stay locked out during the wait.
bool cAmbAwsJob::WaitStopped(std::unique_lock<std::recursive_mutex>& lock, std::chrono::milliseconds limit) {
  // A hand-over ends the wait early. It cannot take m_Lock to wake the wait
  // reliably, so the wait looks for one at least once a second.
  const auto end = std::chrono::steady_clock::now() + limit;
  // A notification under the lock (a stop, an Azure start) ends the wait as
  // well; it is counted, so that one that comes as a slice runs out, which
  // the wait reports as a time-out, is not lost.
  const uint64_t wakeups = m_Wakeups;
  while (!m_Stop && m_Wakeups == wakeups) {
    if (TakeHandedOver()) break;
    const auto now = std::chrono::steady_clock::now();
    if (now >= end) break;
    // A limit of 2500 ms without a wake-up is waited as slices of 1000, 1000 and about 500 ms. The
    // end is kept on the steady clock; the system clock serves the single slice.
    const auto slice = std::min<std::chrono::steady_clock::duration>(end - now, std::chrono::seconds(1));
    if (m_Wake.wait_until(lock, std::chrono::system_clock::now() + slice) == std::cv_status::no_timeout) {
      TakeHandedOver();
      break;
    }
  }
  return m_Stop;
}

void cAmbAwsJob::WaitForUpdateAnswer(std::unique_lock<std::recursive_mutex>& lock, std::chrono::milliseconds limit) {
  // A notify or a start-next answer meanwhile must not shorten the wait:
  // each early end would send the update again.
  const auto end = std::chrono::steady_clock::now() + limit;
  // The flags are not cleared here: one left set from an earlier update ends the wait at once.
  while (!m_Stop && !m_UpdateAccepted && !m_UpdateRejected) {
    const auto now = std::chrono::steady_clock::now();
    if (now >= end) break;
    // Rounded up because a remaining 0.4 ms cut down to 0 would make the loop spin until the end.
    WaitStopped(lock, std::chrono::ceil<std::chrono::milliseconds>(end - now));
  }
}

void cAmbAwsJob::ServiceThread() {
  eal_log(EAL_ZONE_INFO, "cAmbAwsJob::ServiceThread: entering\n");
  std::unique_lock<std::recursive_mutex> lock(m_Lock);
  while (!m_Stop) {
    // An Azure start taken while the worker was busy keeps its job.
    if (!m_AzurePending) {
      m_JobId.clear();
      ShareInformation();
    }
    const SaErrorT sent = SendStartNextJob();
    // A wake-up (a notify, an answer, an Azure start) ends the wait early.
    if (!m_AzurePending) WaitStopped(lock, sent == SA_OK ? kNextJobPause : kNextJobRetry);
    if (m_Stop) break;
    if (m_JobId.empty()) continue;
    // Cleared before the job runs, so an Azure start taken while HandleCurrentJob has released the
    // lock can set it again for the next round.
    m_AzurePending = false;
    const SaErrorT err = HandleCurrentJob(lock);
    eal_log(EAL_ZONE_INFO, "cAmbAwsJob::ServiceThread: Handled job %s with status %s, err=%d\n",
            eal_printable(m_JobId).c_str(), eal_printable(m_Status).c_str(), static_cast<int>(err));
    if (WaitStopped(lock, kAfterJobPause)) break;
  }
  eal_log(EAL_ZONE_INFO, "cAmbAwsJob::ServiceThread: exiting\n");
}
