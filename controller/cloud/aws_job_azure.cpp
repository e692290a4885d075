// The Azure IoT Hub firmware upgrade: the start, status and cancel direct
// methods, the upgrade record that outlives the restart into the new image,
// and the check after that restart.
#include <sys/time.h>

#include <ctime>

#include "common/eal_log.h"
#include "common/eal_string.h"
#include "controller/cloud/aws_job.h"
#include "controller/config/config_store.h"

namespace {

// The refusal document of a direct method.
void Refuse(AmbJson& response, int& status, int code, const std::string& message) {
  status = code;
  response = AmbJson{{"ErrorMessage", message}};
}

}  // namespace

// Milliseconds are cut, not rounded, and padded to three digits: tv_usec 45678 ends the text in
// ".045Z".
std::string UpgradeTimeNow() {
  struct timeval now {};
  gettimeofday(&now, nullptr);
  struct tm utc {};
  gmtime_r(&now.tv_sec, &utc);
  char text[32];
  strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S", &utc);
  return eal_string_format("%s.%03dZ", text, static_cast<int>(now.tv_usec / 1000));
}

// Does nothing unless the job is an Azure one, so the shared install path can call it freely. With
// timeAndSave false the phase changes only in memory, except for ACTIVATE_DONE, which is saved
// either way.
void cAmbAwsJob::SetPhase(const char* phase, bool timeAndSave) {
  if (!Azure()) return;
  std::lock_guard<std::recursive_mutex> config(cAmbConfig::Mutex());
  cAmbUpgradeInfoConfig& record = g_AmbConfig.UpgradeInfo;
  record.CurrentPhase = phase;
  if (std::string(phase) == "ACTIVATE_INITIATED") record.Active = true;
  if (timeAndSave) record.LastUpdateTime = UpgradeTimeNow();
  if (timeAndSave || std::string(phase) == "ACTIVATE_DONE") {
    if (!g_AmbConfig.SaveUpgradeInfo()) eal_log(EAL_ZONE_ERROR, "cAmbAwsJob::SetPhase: cannot save\n");
  }
}

// Takes m_Lock before the configuration mutex, the order the status and cancel methods also keep.
// On success response and status stay untouched; the install itself runs later, through
// HandleCurrentJob.
void cAmbAwsJob::UpdateJobAzureFirmwareUpgrade(AmbJson& response, int& status, const std::string& requestId,
                                               const std::string& payload) {
  std::lock_guard<std::recursive_mutex> lock(m_Lock);
  std::lock_guard<std::recursive_mutex> config(cAmbConfig::Mutex());
  cAmbUpgradeInfoConfig& record = g_AmbConfig.UpgradeInfo;
  if (record.Active) {
    Refuse(response, status, 429, "Active upgrade in progress, cannot start a new one");
    return;
  }
  eal_log(EAL_ZONE_INFO, "cAmbAwsJob::UpdateJobAzureFirmwareUpgrade: payload=%s\n", WithoutQueries(payload).c_str());
  try {
    const AmbJson request = AmbJson::parse(payload);
    const std::string url = request.value("url", std::string());
    if (url.empty()) {
      Refuse(response, status, 400, "No URL specified");
      return;
    }
    const bool forced = request.value("forced", false);
    // Same shape as a cloud job document, so HandleCurrentJob needs no separate path for Azure.
    m_Execution = AmbJson{{"jobDocument", {{"forced", forced}, {"operation", "install"}, {"url", url}}}};
    m_JobId = requestId;
    m_Status.clear();
    // HandleInstall takes a version above 2 as a job met again after the restart; 1 makes it start
    // with the download.
    m_VersionNumber = 1;
    ShareInformation();
    record.Operation = "FIRMWARE_UPGRADE";
    record.Status = "IN_PROGRESS";
    record.CurrentPhase = "STARTED";
    record.LastUpdateTime = UpgradeTimeNow();
    record.StartTime = record.LastUpdateTime;
    record.URL = url;
    record.ErrorMessage.clear();
    record.Active = true;
    record.Forced = forced;
    if (!g_AmbConfig.SaveUpgradeInfo()) {
      eal_log(EAL_ZONE_ERROR, "cAmbAwsJob::UpdateJobAzureFirmwareUpgrade: cannot save\n");
    }
    // Raised only after the job and its record are complete, with m_Lock still held, so a thread
    // that takes the lock on waking finds a whole job.
    m_AzurePending = true;
    ++m_Wakeups;
    m_Wake.notify_all();
  } catch (const std::exception& e) {
    eal_log(EAL_ZONE_ERROR, "cAmbAwsJob::UpdateJobAzureFirmwareUpgrade: %s\n", eal_printable(e.what()).c_str());
    Refuse(response, status, 400, std::string("Exception caught: ") + e.what());
    // A throw may come after Active was set; left set, it would make each later start request end
    // in 429.
    record.Active = false;
    g_AmbConfig.SaveUpgradeInfo();
  }
}

void cAmbAwsJob::GetAzureFirmwareUpgradeStatus(AmbJson& response, int&) {
  std::lock_guard<std::recursive_mutex> lock(m_Lock);
  std::lock_guard<std::recursive_mutex> config(cAmbConfig::Mutex());
  UpgradeInfoToJson(response, g_AmbConfig.UpgradeInfo);
}

// Only raises a flag. HandleInstall looks at it between its steps, so a cancel during the download
// takes effect once the transfer has returned.
void cAmbAwsJob::CancelAzureFirmwareUpgrade(AmbJson& response, int& status) {
  std::lock_guard<std::recursive_mutex> lock(m_Lock);
  std::lock_guard<std::recursive_mutex> config(cAmbConfig::Mutex());
  if (!g_AmbConfig.UpgradeInfo.Active) {
    Refuse(response, status, 429, "No active upgrade in progress, cannot cancel");
  } else if (m_CancelRequested) {
    Refuse(response, status, 429, "Cancel request is already in progress, cannot cancel");
  } else if (m_CurrentStep != kStepDownloading && m_CurrentStep != kStepInstalling &&
             m_CurrentStep != kStepActivationPending) {
    Refuse(response, status, 429, "Upgrade job is not in a cancelable state, cannot cancel");
  } else {
    m_CancelRequested = true;
  }
}

void cAmbAwsJob::CheckAzureFirmwareUpgradeCompletion() {
  {
    // The mutex is released before ReportRestartOutcome, which takes m_Lock first and then this
    // mutex. Holding it across the call would reverse the lock order and could deadlock with a
    // direct method.
    std::lock_guard<std::recursive_mutex> config(cAmbConfig::Mutex());
    if (!g_AmbConfig.UpgradeInfo.Active) return;
  }
  ReportRestartOutcome();
}
