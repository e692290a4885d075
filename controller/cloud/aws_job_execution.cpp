// The execution of a cloud job's document: a firmware install with the
// board's upgrade tool, a configuration download, and the upload of a
// configuration archive written for it. Progress goes to the cloud through
// ReportJobStatus and to the controller's event stream as FUMI events.
#include <fstream>

#include "common/amb_platform.h"
#include "common/eal_log.h"
#include "common/eal_string.h"
#include "controller/cloud/aws_job.h"
#include "controller/cloud/cloud_http.h"
#include "controller/cloud/cloud_service_links.h"
#include "controller/config/config_store.h"
#include "controller/core/hw/board_tools.h"

namespace {

constexpr SaHpiSeverityT kProgress = 3;  // informational
constexpr SaHpiSeverityT kFailure = 2;   // minor
constexpr int32_t kAllComponents = 0x00FFFFFF;
// Retries after the first call, so a busy board gets at most 11 calls, with a one-second wait
// between them.
constexpr int kForcedWriteRetries = 10;
constexpr SaHpiResourceIdT kControllerBoard = 3000;
constexpr SaHpiUint32T kRebootReasonType = 0x101;
constexpr SaHpiEventStateT kRestartAfterActivation = 0x10;
const char* const kUnknownFailure = "Could not upgrade, internal server error, reason unknown";
const char* const kUnanswered = "The job service did not answer the IN_PROGRESS update before the restart";

const char* const kImage = "/tmp/image.aws.new";
const char* const kConfigDownload = "/tmp/config_new.tgz";
const char* const kPublicKey = "/var/data/public.key";
const char* const kProgressFile = "/tmp/.upgrade_progress";

// A missing or empty file gives an empty string, not an error.
std::string FirstLine(const std::string& path) {
  std::ifstream in(path);
  std::string line;
  std::getline(in, line);
  return line;
}

// The details of a failed transfer: `what`, and for transfer and HTTP
// errors ":" with their text.
std::string TransferFailure(const char* what, const amb::HttpResult& result) {
  std::string details = what;
  // SA_ERR_HPI_ERROR gives, for example, "File download failed:" followed by the error text; other
  // codes leave the bare words.
  if (result.code == SA_ERR_HPI_ERROR) details += ":" + result.error;
  return details;
}

}  // namespace

// True when the board's last restart followed a firmware activation: the
// first sensor of type 0x101 of the controller board has bit 0x10.
static bool RestartedAfterActivation(cAmbCloudJobServices& services) {
  // Sensors are numbered from 1, and the first number the board does not know ends the search with
  // false.
  for (SaHpiUint32T number = 1;; ++number) {
    SaHpiUint32T type = 0;
    SaHpiUint8T category = 0;
    if (services.saHpiSensorTypeGet(0, kControllerBoard, number, &type, &category) != SA_OK) return false;
    if (type != kRebootReasonType) continue;
    SaHpiSensorReadingT reading{};
    SaHpiUint16T state = 0;
    if (services.saHpiSensorReadingGet(0, kControllerBoard, number, &reading, &state) != SA_OK) return false;
    // Other bits may be set as well: 0x30 & 0x10 is 0x10, so true, while 0x20 & 0x10 is 0, so
    // false.
    return (state & kRestartAfterActivation) != 0;
  }
}

// Settles a job once the board is back. HandleInstall calls it with m_Lock already held, which
// works because the mutex is recursive; the Azure check calls it without the lock. Active is read
// again here under both locks.
void cAmbAwsJob::ReportRestartOutcome() {
  std::lock_guard<std::recursive_mutex> lock(m_Lock);
  if (Azure()) {
    std::lock_guard<std::recursive_mutex> config(cAmbConfig::Mutex());
    if (!g_AmbConfig.UpgradeInfo.Active) return;
  }
  const bool activated = RestartedAfterActivation(m_Services);
  if (activated) {
    SetPhase("ACTIVATE_DONE", false);
    ReportJobStatus("SUCCEEDED", "");
  } else {
    ReportJobStatus("FAILED", kUnknownFailure);
  }
}

// Picks the handler by the document's "operation". The lock must be held on entry; handlers
// release it around slow transfers and tool runs and take it back before touching job state. A
// missing jobDocument or a field of the wrong type throws and ends as a FAILED report.
SaErrorT cAmbAwsJob::HandleCurrentJob(std::unique_lock<std::recursive_mutex>& lock) {
  std::string operation;
  try {
    const AmbJson& document = m_Execution.at("jobDocument");
    if (!document.is_object()) throw std::invalid_argument("jobDocument is not an object");
    operation = document.value("operation", std::string());
    const std::string url = document.value("url", std::string());
    if (operation == "install") return HandleInstall(lock, url, document.value("forced", false));
    if (operation == "config-download") return HandleConfigDownload(lock, url);
    if (operation == "config-upload") return HandleConfigUpload(lock, url);
  } catch (const std::exception& e) {
    ReportJobStatus("FAILED", eal_string_format("Exception caught in cAmbAwsJob::HandleCurrentJob: %s", e.what()));
    return SA_ERR_HPI_INVALID_DATA;
  }
  ReportJobStatus("FAILED", eal_string_format("Invalid or unspecified operation in job document: %s", operation.c_str()));
  return SA_ERR_HPI_INVALID_DATA;
}

// Runs download, install and activation in sequence, with a cancel check after each of the first
// two and another just before activation. Each failure or cancel posts a FUMI event and leaves its
// own step number behind.
SaErrorT cAmbAwsJob::HandleInstall(std::unique_lock<std::recursive_mutex>& lock, const std::string& url,
                                   bool forced) {
  if (m_VersionNumber > 2) {
    // Met again after the restart: the install stopped before activation
    // unless the board restarted after one.
    ReportRestartOutcome();
    return SA_OK;
  }
  if (url.empty()) {
    ReportJobStatus("FAILED", "Empty job URL");
    return SA_ERR_HPI_INVALID_DATA;
  }
  const std::string image = amb::SysPath(kImage);
  const auto fail = [&](SaHpiUint32T step) {
    m_Services.PostFumiEvent(0, kFailure, step);
    SetStep(static_cast<int32_t>(step));
  };
  // Status is what the event stream hears, step is what the job remembers; they differ once, when
  // activation is announced but still pending.
  const auto progress = [&](SaHpiUint32T status, int32_t step, bool start) {
    m_Services.ambHpiUpgradeReportProgress(0, kProgress, status, start ? 1 : 0, 0);
    SetStep(step);
  };
  // Acts only for Azure jobs. When it returns true the job is already reported, the image deleted
  // and the step set, so the caller must just return.
  const auto cancelled = [&](SaHpiUint32T step) {
    if (!Azure() || !m_CancelRequested) return false;
    ReportJobStatus("CANCELED", "");
    unlink(image.c_str());
    fail(step);
    return true;
  };

  progress(kStepDownloading, kStepDownloading, true);
  SetPhase("SOURCE_VALIDATION_INITIATED", true);
  // Released for the whole transfer so that the status and cancel methods can take m_Lock
  // meanwhile.
  lock.unlock();
  const amb::HttpResult download = amb::HttpDownloadToFile(url, image, amb::kHttpOrHttps);
  lock.lock();
  if (!download.ok()) {
    fail(kStepDownloadFailed);
    SetPhase("SOURCE_VALIDATION_FAILED", false);
    ReportJobStatus("FAILED", TransferFailure("File download failed", download));
    return SA_ERR_HPI_ERROR;
  }
  if (cancelled(kStepCancelledAfterDownload)) return SA_ERR_HPI_ERROR;
  eal_log(EAL_ZONE_INFO, "cAmbAwsJob::HandleCurrentJob: file download completed\n");
  progress(kStepDownloaded, kStepDownloaded, false);
  progress(kStepInstalling, kStepInstalling, false);
  SetPhase("INSTALL_INITIATED", true);

  // A forced run becomes: rupgrade -q -c -f, the image path, -k, the key path.
  std::vector<std::string> command{"rupgrade", "-q", "-c"};
  if (forced) command.push_back("-f");
  for (const std::string& arg : {image, std::string("-k"), amb::SysPath(kPublicKey)}) command.push_back(arg);
  std::string shown;
  for (const std::string& arg : command) shown += (shown.empty() ? "" : " ") + arg;
  eal_log(EAL_ZONE_INFO, "cAmbAwsJob::HandleCurrentJob: running upgrade command: \"%s\"\n",
          eal_printable(shown).c_str());
  lock.unlock();
  const int status = amb::RunBoardTool(command);
  lock.lock();
  eal_log(EAL_ZONE_INFO, "cAmbAwsJob::HandleCurrentJob: rupgrade returned %d\n", status);
  if (status != 0) {
    SetPhase("INSTALL_FAILED_ROLLBACK_NOT_POSSIBLE", false);
    // The tool's own reason is the first line of its progress file; the report is empty when that
    // file cannot be read.
    ReportJobStatus("FAILED", FirstLine(amb::SysPath(kProgressFile)));
    unlink(image.c_str());
    fail(kStepInstallFailed);
    return SA_ERR_HPI_ERROR;
  }
  if (cancelled(kStepCancelledAfterInstall)) return SA_ERR_HPI_ERROR;
  progress(kStepInstalled, kStepInstalled, false);
  // ActivationPending is one of the steps CancelAzureFirmwareUpgrade accepts, Activating is not.
  // Storing the pending step keeps the cancel open until the wait below is over.
  progress(kStepActivating, kStepActivationPending, false);

  if (Azure()) {
    // Saves the record with Active set before the restart; CheckAzureFirmwareUpgradeCompletion
    // depends on that flag to report the outcome afterwards.
    SetPhase("ACTIVATE_INITIATED", true);
    eal_log(EAL_ZONE_INFO, "cAmbAwsJob::HandleCurrentJob: rupgrade: waiting for 5 seconds before ACTIVATION\n");
    WaitStopped(lock, 5);
    eal_log(EAL_ZONE_INFO, "cAmbAwsJob::HandleCurrentJob: rupgrade: initiating ACTIVATION\n");
    if (cancelled(kStepCancelledBeforeActivation)) return SA_ERR_HPI_ERROR;
  } else if (!ConfirmBeforeActivation(lock)) {
    // False has two causes. A stop is no failure: the image stays, nothing is reported and SA_OK
    // is returned without activating. Otherwise the service never answered and the job fails here.
    if (!m_Stop) {
      // Settled here before the service hears of it.
      unlink(image.c_str());
      fail(kStepCancelledBeforeActivation);
      ReportJobStatus("FAILED", kUnanswered);
      return SA_ERR_HPI_TIMEOUT;
    }
    SetStep(kStepActivating);
    return SA_OK;
  }
  // From here a cancel is refused, since the check above was the last one.
  SetStep(kStepActivating);
  if (!m_Stop) {
    // Flushes pending writes to storage first, because the activation restarts the board.
    amb::RunBoardTool({"sync"});
    amb::RunBoardTool({"rupgrade", "-a"});
  }
  return SA_OK;
}

// Returns true once the service has answered, and a rejection counts as much as an acceptance.
// False means a stop, or that the allowed number of sent updates went unanswered.
bool cAmbAwsJob::ConfirmBeforeActivation(std::unique_lock<std::recursive_mutex>& lock) {
  // The service must know the job is under way before the board restarts
  // into the new image. Only updates that went out count as attempts: while
  // the connection is down the service cannot answer.
  int unanswered = 0;
  while (true) {
    // Cleared before each send, so an answer to an earlier update cannot pass for an answer to
    // this one.
    m_UpdateAccepted = false;
    m_UpdateRejected = false;
    ShareInformation();
    eal_log(EAL_ZONE_INFO, "cAmbAwsJob::HandleCurrentJob: rupgrade: sending IN_PROGRESS before restart\n");
    const SaErrorT sent = ReportJobStatus("IN_PROGRESS", "");
    // An update that went out gets the answer time; one that could not be sent only gets the pause
    // before the next try.
    WaitForUpdateAnswer(lock, sent == SA_OK ? m_Confirmation.answer : m_Confirmation.retry);
    eal_log(EAL_ZONE_INFO,
            "cAmbAwsJob::HandleCurrentJob: rupgrade: sending IN_PROGRESS before restart: accepted=%d, "
            "rejected=%d, finished=%d\n",
            m_UpdateAccepted ? 1 : 0, m_UpdateRejected ? 1 : 0, m_Stop ? 1 : 0);
    if (m_UpdateAccepted || m_UpdateRejected) return true;
    if (m_Stop) return false;
    // The count rises only after a successful send. With attempts at 3, the results sent, not
    // sent, sent, sent leave the loop at the fourth pass, with unanswered at 3.
    if (sent == SA_OK && ++unanswered >= m_Confirmation.attempts) break;
  }
  eal_log(EAL_ZONE_ERROR, "cAmbAwsJob::HandleCurrentJob: rupgrade: IN_PROGRESS not answered %d times, not activating\n",
          unanswered);
  return false;
}

// The first pass fetches the archive and reports IN_PROGRESS; SUCCEEDED follows only when the job
// is met again with a version above 2.
SaErrorT cAmbAwsJob::HandleConfigDownload(std::unique_lock<std::recursive_mutex>& lock, const std::string& url) {
  if (m_VersionNumber > 2) {
    ReportJobStatus("SUCCEEDED", "");
    return SA_OK;
  }
  if (url.empty()) {
    ReportJobStatus("FAILED", "Empty job URL");
    return SA_ERR_HPI_INVALID_DATA;
  }
  lock.unlock();
  const amb::HttpResult download = amb::HttpDownloadToFile(url, amb::SysPath(kConfigDownload), amb::kHttpOrHttps);
  lock.lock();
  if (!download.ok()) {
    ReportJobStatus("FAILED", TransferFailure("File download failed", download));
    return SA_ERR_HPI_ERROR;
  }
  ReportJobStatus("IN_PROGRESS", "");
  return SA_OK;
}

// Has the board write its configuration to an archive, polls until that is complete, then uploads
// the archive. The reservation from the start call ties the three together: it is polled for and
// it names the file.
SaErrorT cAmbAwsJob::HandleConfigUpload(std::unique_lock<std::recursive_mutex>& lock, const std::string& url) {
  if (url.empty()) {
    ReportJobStatus("FAILED", "Empty job URL");
    return SA_ERR_HPI_INVALID_DATA;
  }
  SaHpiInt32T reservation = 0;
  SaErrorT err = SA_OK;
  for (int attempt = 0;; ++attempt) {
    lock.unlock();
    err = m_Services.ambHpiForcedConfigWriteStart(0, kAllComponents, &reservation);
    lock.lock();
    // Only SA_ERR_HPI_INVALID_STATE is worth another try. Leaving on the last attempt or on a stop
    // keeps that error in err, so the check below reports it.
    if (err != SA_ERR_HPI_INVALID_STATE || attempt == kForcedWriteRetries) break;
    if (WaitStopped(lock, 1)) break;
  }
  if (err != SA_OK) {
    ReportJobStatus("FAILED", eal_string_format("ambForcedConfigWriteStart failed, error=%d", static_cast<int>(err)));
    return err;
  }
  while (true) {
    SaHpiUint8T completed = 0;
    err = m_Services.ambHpiForcedConfigWriteCompleted(0, reservation, &completed);
    if (err == SA_OK && completed != 0) break;
    // A stop during the wait is turned into a timeout error, so it takes the same failure report
    // as an error from the call.
    if (err == SA_OK && WaitStopped(lock, 1)) err = SA_ERR_HPI_TIMEOUT;
    if (err != SA_OK) {
      ReportJobStatus("FAILED",
                      eal_string_format("ambHpiForcedConfigWriteCompleted failed, error=%d", static_cast<int>(err)));
      return err;
    }
  }
  // Reservation 7 gives /tmp/config_saved_7.tgz under the platform root.
  const std::string archive = amb::SysPath(eal_string_format("/tmp/config_saved_%d.tgz", static_cast<int>(reservation)));
  eal_log(EAL_ZONE_INFO, "cAmbAwsJob::HandleCurrentJob: File %s: access returns %d\n", archive.c_str(),
          access(archive.c_str(), R_OK));
  // The archive holds password hashes and keys: it leaves only over TLS.
  lock.unlock();
  const amb::HttpResult upload = amb::HttpUploadFile(url, archive, amb::kHttpsOnly);
  lock.lock();
  eal_log(EAL_ZONE_INFO, "UploadFileToUrl: returned %d\n", static_cast<int>(upload.code));
  // Deleted whether or not the upload worked, so the hashes and keys do not stay in /tmp.
  unlink(archive.c_str());
  if (!upload.ok()) {
    ReportJobStatus("FAILED", TransferFailure("File upload failed", upload));
    return SA_ERR_HPI_ERROR;
  }
  ReportJobStatus("SUCCEEDED", "");
  return SA_OK;
}
