// Firmware updates through the board's upgrade tool "rupgrade": the image
// is streamed into "/tmp/tmp_upgrade_ambc", validated ("-i -k KEY IMAGE"),
// installed ("-k KEY IMAGE", "-f -k KEY IMAGE" when forced) and activated
// ("-b -c -a") at once or when a client asks with StartUpdate. A task named
// "Firmware upgrade" reports every step; its monitor gives the final
// answer. One update runs at a time.
#pragma once

#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "redfish/task.h"
#include "redfish/update_service.h"

class RupgradeManager : public UpgradeManager {
 public:
  std::shared_ptr<UpgradeActivation> Start(const HttpContextPtr& context, const UpdateParameters& parameters) override;
  void Activate() override;
  void Cancel() override;
  // None: only an update without targets is accepted.
  std::vector<std::string> GetTargets(const HttpContextPtr& context) override;

 private:
  std::weak_ptr<UpgradeActivation> current_;
  std::mutex mutex_;
};

enum UpdateStatus : int {
  TargetDetermined = 0,
  UpdateInProgress = 1,
  TransferringToComponent = 2,
  VerifyingAtComponent = 3,
  InstallingOnComponent = 4,
  TransferFailed = 6,
  VerificationFailed = 7,
  ApplyFailed = 8,
  ActivateFailed = 9,
  AwaitToActivate = 11,
  UpdateCompleted = 12,
  UpdateCanceled = 13,
  NoOperation = 14,
};

class RupgradeTask : public UpgradeActivation, public std::enable_shared_from_this<RupgradeTask> {
 public:
  // The image file (under the platform root) and the tool's key.
  static constexpr const char* kImagePath = "/tmp/tmp_upgrade_ambc";
  static constexpr const char* kKeyPath = "/var/data/public.key";

  // Makes the update and starts its sequence on a thread of its own, which
  // holds it until the sequence ends.
  static std::shared_ptr<RupgradeTask> RunUpgrade(std::shared_ptr<UpdateService> service, bool immediate,
                                                  bool force);
  RupgradeTask(std::shared_ptr<UpdateService> service, bool immediate, bool force);
  // Removes the image file this update wrote.
  ~RupgradeTask();

  void Transfer(const utility::FormDataMessagePtr& part) override;
  void Activate() override;
  void Cancel() override;
  std::shared_ptr<Task> GetTask() override { return task_; }

  // Adds the status's message to the task (and sends it as an event) and
  // moves the task to the status's state; nothing once the task finished.
  void PushStatus(UpdateStatus status);

 private:
  // The transfer and activation events and the cancellation, shared with
  // the task's cancel function.
  struct Events;
  enum class Wait { Done, Cancelled };
  void Run();
  bool WaitTransfer();
  bool Validate();
  bool Install();
  bool WaitForActivation();
  void ActivateImage();
  // True (after pushing UpdateCanceled) when the update was cancelled.
  bool CancelledNow();
  bool IsCancelled();
  // Waits until `event` is set or the update is cancelled.
  Wait WaitEvent(bool Events::*event);
  // Runs the tool with `arguments`: its exit status, or -1.
  int RunTool(std::vector<std::string> arguments);
  // Creates the image file for this update alone; -1 when it cannot.
  int CreateImageFile();

  std::shared_ptr<UpdateService> service_;
  std::shared_ptr<SimpleTask> task_;
  std::string imageName_;
  std::string imagePath_;  // set once this update created the file
  bool force_;

  std::shared_ptr<Events> events_;
};
