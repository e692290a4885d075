// The cloud jobs: AWS IoT Jobs over the dispatcher's jobs topics, and in
// Azure IoT Hub mode the firmware upgrade's direct methods, both executed
// by one worker thread (a firmware install, a configuration download or a
// configuration upload).
//
// Every field is guarded by the job lock (recursive). The worker holds it
// except inside its waits, the file transfers, the forced configuration
// write and the upgrade tool: only then can the routing thread take a
// start-next answer, set the update flags or an Azure cancel. The lock is
// taken before the dispatcher's mutex (publishing), never after it.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "common/SaHpi.h"
#include "common/eal_condvar.h"
#include "controller/config/config_json.h"

class cAmbMQTTDispatcher;

// The upgrade record's time form: UTC, "2026-12-12T18:33:59.123Z".
std::string UpgradeTimeNow();
class cAmbCloudJobServices;

class cAmbAwsJob {
 public:
  // Current step codes (the FUMI upgrade status numbers).
  enum Step : int32_t {
    kStepNone = 0,
    kStepDownloading = 1,
    kStepDownloadFailed = 2,
    kStepDownloaded = 3,
    kStepCancelledAfterDownload = 4,
    kStepInstalling = 5,
    kStepInstallFailed = 8,
    kStepInstalled = 9,
    kStepCancelledAfterInstall = 10,
    kStepActivationPending = 23,
    kStepActivating = 27,
    kStepCancelledBeforeActivation = 32,
  };

  cAmbAwsJob(cAmbMQTTDispatcher& dispatcher, cAmbCloudJobServices& services);
  ~cAmbAwsJob();
  cAmbAwsJob(const cAmbAwsJob&) = delete;
  cAmbAwsJob& operator=(const cAmbAwsJob&) = delete;

  void Start();
  // Ends every wait and joins the worker.
  void Stop();

  // ---- requests of the job object (0, or -1004 when not published; Azure:
  // nothing published, 0) ----
  SaErrorT SendStartNextJob();
  SaErrorT SendGetJobsList();
  SaErrorT SendUpdateJobStatus(const std::string& jobId, int32_t expectedVersion, const std::string& status,
                               const std::string& details);
  // AWS: the status update of the current job. Azure: the upgrade record.
  SaErrorT ReportJobStatus(const std::string& status, const std::string& details);

  // ---- the routing's reactions ----
  // They run on the MQTT library's thread, which holds the library's lock,
  // while the worker publishes through the library holding m_Lock: so they
  // never take m_Lock; they hand their change to the worker, which applies
  // it under m_Lock at its next wake-up (at most a second later).
  void UpdateJobFromNotification(const std::string& topic, const std::string& payload);
  void Notify();
  // The service's answer to a status update of the job `jobId`; an answer
  // for another job than the current one changes nothing.
  void SetUpdateAccepted(const std::string& jobId);
  void SetUpdateRejected(const std::string& jobId);

  // What the job-information document shows. The worker refreshes this copy
  // under a lock of its own whenever one of its fields changes, so a reader
  // on the MQTT library's thread never waits for the worker (which holds the
  // job lock while it publishes through the library).
  struct Information {
    std::string jobId;
    std::string status;
    std::string statusDetails;
    int32_t versionNumber = 0;
    int32_t currentStep = 0;
    bool updateAccepted = false;
    bool updateRejected = false;
  };
  Information GetInformation() const;

  // Before the board restarts into a new image the service must have taken
  // the job's IN_PROGRESS: the update is sent again after `answer` without
  // an answer (after `retry` when it could not be sent), and after
  // `attempts` sent updates without an answer the install is reported
  // FAILED and the image is not activated.
  struct ConfirmationTiming {
    std::chrono::milliseconds answer{30000};
    std::chrono::milliseconds retry{5000};
    int attempts = 10;
  };
  void SetConfirmationTiming(const ConfirmationTiming& timing);

  // ---- Azure firmware upgrade (aws_job_azure.cpp): the direct methods set
  // `status` (preset by the caller) and `response` ----
  void UpdateJobAzureFirmwareUpgrade(AmbJson& response, int& status, const std::string& requestId,
                                     const std::string& payload);
  void GetAzureFirmwareUpgradeStatus(AmbJson& response, int& status);
  void CancelAzureFirmwareUpgrade(AmbJson& response, int& status);
  // After a restart: decides an upgrade left active from the reboot reason.
  void CheckAzureFirmwareUpgradeCompletion();

  // A job id as AWS makes them: 1 to 64 of [A-Za-z0-9_-]. Any other is
  // refused before it becomes a topic level.
  static bool ValidJobId(const std::string& id);
  // `text` with every URL query ("?" up to a quote, a blank or the end)
  // cut off: a presigned URL is a credential.
  static std::string WithoutQueries(const std::string& text);

 private:
  void ServiceThread();
  // Executes the job document (aws_job_execution.cpp), lock held.
  SaErrorT HandleCurrentJob(std::unique_lock<std::recursive_mutex>& lock);
  SaErrorT HandleInstall(std::unique_lock<std::recursive_mutex>& lock, const std::string& url, bool forced);
  SaErrorT HandleConfigDownload(std::unique_lock<std::recursive_mutex>& lock, const std::string& url);
  SaErrorT HandleConfigUpload(std::unique_lock<std::recursive_mutex>& lock, const std::string& url);
  // Reports the end of an install after the restart that activated it:
  // "SUCCEEDED" when the board restarted after a firmware activation.
  void ReportRestartOutcome();
  // Waits on the wake-up for `seconds` (lock released meanwhile); true when
  // the stop flag is set afterwards.
  bool WaitStopped(std::unique_lock<std::recursive_mutex>& lock, int seconds) {
    return WaitStopped(lock, std::chrono::milliseconds(seconds * 1000LL));
  }
  bool WaitStopped(std::unique_lock<std::recursive_mutex>& lock, std::chrono::milliseconds limit);
  // Waits until the service answered the last status update, the stop flag
  // is set or `limit` passed; other wake-ups do not end it.
  void WaitForUpdateAnswer(std::unique_lock<std::recursive_mutex>& lock, std::chrono::milliseconds limit);
  // The confirmation before the restart into a new image (AWS): true when
  // the service answered; false after a stop, or after the unanswered
  // attempts.
  bool ConfirmBeforeActivation(std::unique_lock<std::recursive_mutex>& lock);
  // m_Lock held: the current step, and the copy of the shown fields.
  void SetStep(int32_t step);
  // m_Lock held: the status and its details, and the copy of the shown fields.
  void SetStatus(const std::string& status, const std::string& details);
  void ShareInformation();
  bool Azure() const;
  std::string JobsTopic() const;
  bool Publish(const std::string& topic, const std::string& payload, int qos);
  // Azure: the upgrade record's phase; with `timeAndSave` also the time of
  // the change, and the record is saved. No effect in AWS mode.
  void SetPhase(const char* phase, bool timeAndSave);

  cAmbMQTTDispatcher& m_Dispatcher;
  cAmbCloudJobServices& m_Services;

  std::string m_JobId;
  std::string m_Status;
  const std::string m_ClientToken = "AMBC_CLIENT";
  std::string m_StatusDetails;
  AmbJson m_Execution;
  int32_t m_VersionNumber = 0;
  int32_t m_CurrentStep = kStepNone;
  bool m_Stop = false;
  bool m_UpdateAccepted = false;
  bool m_UpdateRejected = false;
  bool m_CancelRequested = false;
  // An Azure start that the worker has not taken yet.
  bool m_AzurePending = false;
  ConfirmationTiming m_Confirmation;
  std::thread m_Worker;
  std::recursive_mutex m_Lock;
  // Notifications of the wake-up given under the lock, counted.
  uint64_t m_Wakeups = 0;
  mutable std::mutex m_InformationMutex;
  Information m_Information;
  condition_variable_with_handler m_Wake;
  // Changes handed over by the routing's reactions (see above).
  void HandOver(std::function<void()> change);
  // Applies the handed-over changes (m_Lock held); true when there were any.
  bool TakeHandedOver();
  void TakeJobNotification(const std::string& topic, const std::string& payload);
  std::mutex m_HandOverMutex;
  std::vector<std::function<void()>> m_HandedOver;
};
