/*
 * Carries one firmware update through its steps on a background thread, while the caller of
 * Transfer writes the image file on another. The manager checks the request and starts a
 * RupgradeTask, whose Run waits for the file, has the board tool validate and install it, waits
 * for the activation and activates it. The two threads meet in Events: the image name and path are
 * set before `transferred` and read by the tool steps after it. PushStatus turns each outcome into
 * a task state, mostly with a message and an event. A step that fails pushes the final status
 * itself.
 */
#include "redfish/rupgrade.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <thread>

#include "common/amb_platform.h"
#include "common/eal_log.h"
#include "common/eal_run.h"
#include "common/eal_string.h"
#include "redfish/event_record.h"
#include "redfish/event_service.h"
#include "redfish/http_context.h"
#include "redfish/http_error.h"
#include "redfish/redfish_service.h"
#include "redfish/task_service.h"

namespace {

constexpr const char* kTarget = "AMBC";
constexpr const char* kSuccessCode = "Base.1.13.0.Success";
constexpr const char* kSuccessText = "The request completed successfully.";
constexpr const char* kGeneralErrorText =
    "A general error has occurred. See Resolution for information on how to resolve the error, or "
    "@Message.ExtendedInfo if Resolution is not provided.";

// What PushStatus does for one status. With a null `id` only the task state changes: no message is
// added and no event is sent.
struct StatusRow {
  UpdateStatus status;
  const char* id;  // nullptr: no message
  const char* text;
  int16_t severity;
  int args;  // 0 none; 1 image, target; 2 target, image
  int state;  // -1: unchanged
};

// `args` has to follow the placeholders of its text. TargetDetermined names the device as '%1' and
// the image as '%2', so it takes order 2; the other texts with placeholders name the image first
// and take order 1.
const StatusRow kStatusRows[] = {
    {TargetDetermined, "TargetDetermined", "The target device '%1' will be updated with image '%2'.",
     Http::Message::OK, 2, -1},
    {UpdateInProgress, "UpdateInProgress", "An update is in progress.", Http::Message::OK, 0, Running},
    {TransferringToComponent, "TransferringToComponent", "Image '%1' is being transferred to '%2'.",
     Http::Message::OK, 1, -1},
    {VerifyingAtComponent, "VerifyingAtComponent", "Image '%1' is being verified at '%2'.", Http::Message::OK, 1, -1},
    {InstallingOnComponent, "InstallingOnComponent", "Image '%1' is being installed on '%2'.", Http::Message::OK, 1,
     -1},
    {TransferFailed, "TransferFailed", "Transfer of image '%1' to '%2' failed.", Http::Message::Critical, 1,
     Exception},
    {VerificationFailed, "VerificationFailed", "Verification of image '%1' at '%2' failed.", Http::Message::Critical,
     1, Exception},
    {ApplyFailed, "ApplyFailed", "Installation of image '%1' to '%2' failed.", Http::Message::Critical, 1, Exception},
    {ActivateFailed, "ActivateFailed", "Activation of image '%1' on '%2' failed.", Http::Message::Critical, 1,
     Exception},
    {AwaitToActivate, "AwaitToActivate", "Awaiting for an action to proceed with activating image '%1' on '%2'.",
     Http::Message::OK, 1, Suspended},
    {UpdateCompleted, nullptr, nullptr, 0, 0, Completed},
    {UpdateCanceled, nullptr, nullptr, 0, 0, Canceled},
    {NoOperation, "NoOperation",
     "The request body submitted contain no data to act upon and no changes to the resource took place.",
     Http::Message::Warning, 0, CompletedWithWarnings},
};

// A status without a row gives nullptr, and PushStatus then does nothing, so a new UpdateStatus
// value needs a row here to have an effect.
const StatusRow* FindRow(UpdateStatus status) {
  for (const StatusRow& row : kStatusRows)
    if (row.status == status) return &row;
  return nullptr;
}

}  // namespace

// Held by shared pointer because the task's cancel function keeps it too. That function can then
// run after the RupgradeTask is gone, and it does not keep the RupgradeTask alive in a circle
// through `task_`. Once set, `transferred`, `activation` and `cancelled` are not cleared again.
struct RupgradeTask::Events {
  std::mutex mutex;
  std::condition_variable changed;
  bool transferred = false;
  bool transferOk = false;
  bool activation = false;
  bool cancelled = false;

  // Sets the other two events as well, so that both waits end. `transferOk` is left alone, and
  // WaitEvent looks at `cancelled` first, so the forced flags are not taken for a real transfer or
  // activation.
  void Cancel() {
    std::lock_guard<std::mutex> lock(mutex);
    cancelled = true;
    transferred = true;
    activation = true;
    changed.notify_all();
  }
};

// ---- RupgradeManager ----

std::shared_ptr<UpgradeActivation> RupgradeManager::Start(const HttpContextPtr& context,
                                                          const UpdateParameters& parameters) {
  if (parameters.Targets.size() > 1) throw Http::BadRequest("Multiple targets are not supported");
  if (parameters.Targets.size() == 1) {
    // GetTargets gives an empty list, so a request that names a target ends in the refusal below.
    const std::vector<std::string> targets = GetTargets(context);
    if (std::find(targets.begin(), targets.end(), parameters.Targets[0]) == targets.end())
      throw Http::BadRequest("Unsupported target");
  }
  if (parameters.ApplyTime != Immediate && parameters.ApplyTime != OnStartUpdateRequest)
    throw Http::BadRequest("Unsupported apply time");
  // Held from the check of `current_` until it is assigned, so two requests at the same moment
  // cannot both find it expired and start two updates.
  std::lock_guard<std::mutex> lock(mutex_);
  // `current_` is weak and needs no reset: it expires when the last owner, such as the sequence
  // thread or the holder of the returned pointer, lets go. Until then a new update is refused,
  // even if the task has already reached its final state.
  if (!current_.expired()) throw Http::Forbidden("Upgrade is already in progress");
  std::shared_ptr<UpdateService> service = context->service ? context->service->GetService<UpdateService>() : nullptr;
  if (!service) throw Http::InternalGenericError();
  std::shared_ptr<RupgradeTask> activation =
      RupgradeTask::RunUpgrade(std::move(service), parameters.ApplyTime == Immediate, parameters.ForceUpdate);
  if (!activation) throw Http::InternalGenericError();
  current_ = activation;
  return activation;
}

void RupgradeManager::Activate() {
  std::lock_guard<std::mutex> lock(mutex_);
  if (const std::shared_ptr<UpgradeActivation> current = current_.lock()) current->Activate();
}

void RupgradeManager::Cancel() {
  std::shared_ptr<UpgradeActivation> current;
  {
    // The lock covers only the copy of the pointer. The cancel function, and perhaps the release
    // of the last owner, then run without the manager's mutex, which is not recursive.
    std::lock_guard<std::mutex> lock(mutex_);
    current = current_.lock();
  }
  if (current) current->Cancel();
}

std::vector<std::string> RupgradeManager::GetTargets(const HttpContextPtr&) { return {}; }

// ---- RupgradeTask ----

RupgradeTask::RupgradeTask(std::shared_ptr<UpdateService> service, bool immediate, bool force)
    : service_(std::move(service)), force_(force), events_(std::make_shared<Events>()) {
  task_ = std::make_shared<SimpleTask>(TaskService::Instance(), [events = events_] {
    events->Cancel();
    // The sequence reports the end itself.
    return false;
  });
  task_->SetName("Firmware upgrade");
  task_->SetDescription("Firmware upgrade");
  TaskService::Instance()->AddTask(task_);
  // An immediate update starts with its activation already given, so WaitForActivation passes
  // straight through and the task is not suspended.
  if (immediate) events_->activation = true;
}

RupgradeTask::~RupgradeTask() {
  // The path is empty unless this update created the file, so an update that failed to create it
  // removes nothing. The tool steps need the file, and the sequence thread's ownership keeps it in
  // place until they are over.
  if (!imagePath_.empty()) unlink(imagePath_.c_str());
}

std::shared_ptr<RupgradeTask> RupgradeTask::RunUpgrade(std::shared_ptr<UpdateService> service, bool immediate,
                                                       bool force) {
  auto upgrade = std::make_shared<RupgradeTask>(std::move(service), immediate, force);
  // Started here and not in the constructor, because the lambda needs a shared owner to copy and
  // that exists only once make_shared has returned.
  std::thread([upgrade] { upgrade->Run(); }).detach();
  return upgrade;
}

void RupgradeTask::Run() {
  // The first operand that ends the update stops the chain, and it has pushed the final status by
  // then. If Validate fails, for example, VerificationFailed is already set and Install is not
  // reached. CancelledNow stands between the steps because a cancel may arrive while the tool
  // runs.
  if (!WaitTransfer() || !Validate() || CancelledNow() || !Install() || CancelledNow() || !WaitForActivation() ||
      CancelledNow())
    return;
  ActivateImage();
}

bool RupgradeTask::IsCancelled() {
  std::lock_guard<std::mutex> lock(events_->mutex);
  return events_->cancelled;
}

// A running tool step is not interrupted, so the cancellation is looked at
// before every further step: a cancelled update runs no more tool steps.
bool RupgradeTask::CancelledNow() {
  if (!IsCancelled()) return false;
  eal_log(EAL_ZONE_ERROR, "Upgrade has been cancelled.\n");
  PushStatus(UpdateCanceled);
  return true;
}

RupgradeTask::Wait RupgradeTask::WaitEvent(bool Events::*event) {
  std::unique_lock<std::mutex> lock(events_->mutex);
  // The flags are tested under the mutex before sleeping, so an event set before the wait began is
  // not lost. A cancellation wins over an event that is set as well.
  events_->changed.wait(lock, [&] { return (*events_).*event || events_->cancelled; });
  return events_->cancelled ? Wait::Cancelled : Wait::Done;
}

// Only records the wish. An activation that arrives while the image is still being transferred or
// installed stays set, and WaitForActivation finds it later.
void RupgradeTask::Activate() {
  std::lock_guard<std::mutex> lock(events_->mutex);
  events_->activation = true;
  events_->changed.notify_all();
}

void RupgradeTask::Cancel() { task_->Cancel(); }

void RupgradeTask::PushStatus(UpdateStatus status) {
  const StatusRow* row = FindRow(status);
  if (row == nullptr) return;
  const TaskState current = task_->State();
  // The first final status stands. Both Transfer and WaitTransfer may push UpdateCanceled for the
  // same cancel, and a failure may be reported after it.
  if (IsFinalTaskState(current)) return;
  Http::Message message;
  const bool hasMessage = row->id != nullptr;
  if (hasMessage) {
    message.MessageId = row->id;
    message.Text = row->text;
    message.MessageSeverity = row->severity;
    // For an image "a.bin" this gives {"a.bin", "AMBC"}, hence "Image 'a.bin' is being transferred
    // to 'AMBC'."; order 2 below gives {"AMBC", "a.bin"}.
    if (row->args == 1) message.MessageArgs = {imageName_, kTarget};
    if (row->args == 2) message.MessageArgs = {kTarget, imageName_};
    task_->AddMessage(message);
    // The event gets a copy, because `message` is used again for the final response below.
    EventService::Instance()->SendEvent(MakeEventRecord(Http::Message(message), task_->GetOdataId()));
  }
  const TaskState state = row->state < 0 ? current : static_cast<TaskState>(row->state);
  if (IsFinalTaskState(state)) {
    std::shared_ptr<HttpResponse> response;
    if (state == Completed || state == CompletedWithWarnings) {
      // UpdateCompleted has no message and answers with an empty list; NoOperation also answers
      // 200 but carries its warning.
      response = hasMessage ? MakeErrorResponseWithMessage(200, kSuccessCode, kSuccessText, message)
                            : MakeErrorResponse(200, kSuccessCode, kSuccessText, Json::Array());
    } else if (state == Canceled) {
      // A cancelled update answers 500 with a message made here, as the UpdateCanceled row has
      // none.
      response = MakeErrorResponseWithMessage(
          500, kGeneralErrorCode, kGeneralErrorText,
          Http::Message("TaskCancelled",
                        "Work on the task with Id '%1' has been halted prior to completion due to an explicit request.",
                        Http::Message::Warning, task_->GetId()));
    } else {
      // The failure states end here, and the message of the failed step goes into the 500 answer.
      response = hasMessage ? MakeErrorResponseWithMessage(500, kGeneralErrorCode, kGeneralErrorText, message)
                            : MakeErrorResponse(500, kGeneralErrorCode, kGeneralErrorText, Json::Array());
    }
    // Set before the state changes, so a client that sees the final state finds the answer ready.
    // Each call returns a copy of the stored response, so it can be asked for repeatedly.
    task_->SetResponseProvider([response] { return *response; });
  }
  task_->SetState(state);
}

int RupgradeTask::CreateImageFile() {
  const std::string path = amb::SysPath(kImagePath);
  // Whatever is there (a link planted by someone else above all) goes; the
  // file is then made anew for this update alone. An entry that reappears
  // in between makes the creation fail. The sticky /tmp keeps others from
  // replacing the file afterwards.
  if (unlink(path.c_str()) != 0 && errno != ENOENT)
    eal_log(EAL_ZONE_WARNING, "Cannot remove %s: errno %d\n", path.c_str(), errno);
  // O_EXCL makes the call fail if the name exists, which also covers an unlink that did not work.
  // Mode 0600 leaves the file to its owner, and O_CLOEXEC keeps the descriptor out of programs
  // started meanwhile.
  const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd >= 0) imagePath_ = path;
  return fd;
}

// Runs on the caller's thread while the sequence sits in WaitTransfer. It either returns after
// finish(true) or throws, so the upload request fails together with the update.
void RupgradeTask::Transfer(const utility::FormDataMessagePtr& part) {
  imageName_ = part->filename;
  const std::string logName = eal_printable(imageName_);
  eal_log(EAL_ZONE_INFO, "Transferring image %s\n", logName.c_str());
  PushStatus(TargetDetermined);
  PushStatus(UpdateInProgress);
  // The progress is fixed per step: 5 here, then 25 for validation, 50 for installation and 75 for
  // the wait for activation.
  task_->SetPercentComplete(5);
  PushStatus(TransferringToComponent);

  // The result and the event change under one lock, so the sequence, once woken, reads the
  // `transferOk` that belongs to this transfer.
  auto finish = [this](bool ok) {
    std::lock_guard<std::mutex> lock(events_->mutex);
    events_->transferOk = ok;
    events_->transferred = true;
    events_->changed.notify_all();
  };
  // The status goes out before finish() wakes the sequence, because WaitTransfer then returns
  // false without reporting anything itself.
  auto fail = [&](const char* why) {
    eal_log(EAL_ZONE_ERROR, "Transfer of %s failed\n", logName.c_str());
    if (why != nullptr) eal_log(EAL_ZONE_ERROR, "%s\n", why);
    PushStatus(TransferFailed);
    finish(false);
  };
  const int fd = CreateImageFile();
  if (fd < 0) {
    fail("the image file cannot be created");
    throw Http::InternalGenericError();
  }
  long total = 0;
  std::vector<char> buffer(64 * 1024);
  // Every way out of the copy closes the file, and every failure ends the
  // update: the sequence must never wait for a transfer that has stopped.
  const char* failure = nullptr;
  bool cancelled = false;
  try {
    for (;;) {
      // Looked at once per chunk, so a cancel takes effect after at most one more read and write
      // of 64 KiB. finish() is not needed here, since Cancel has already set `transferred`.
      if (IsCancelled()) {
        cancelled = true;
        close(fd);
        PushStatus(UpdateCanceled);
        throw Http::InternalGenericError("Task is canceled");
      }
      const size_t n = part->body->Read(buffer.data(), buffer.size());
      if (n == 0) break;
      for (size_t done = 0; done < n;) {
        // write may take only a part. With n = 65536 and a first result of 40960, `done` becomes
        // 40960 and the next call offers the remaining 24576 bytes. A result of 0 counts as a
        // failure, otherwise the loop might not end.
        const ssize_t w = write(fd, buffer.data() + done, n - done);
        if (w < 0 && errno == EINTR) continue;
        if (w <= 0) {
          failure = "the image file cannot be written";
          throw Http::InternalGenericError();
        }
        done += static_cast<size_t>(w);
      }
      total += static_cast<long>(n);
    }
    // Brings out write errors that write itself has not reported, before the tool is given the
    // file.
    if (fsync(fd) != 0) {
      failure = "the image file cannot be saved";
      throw Http::InternalGenericError();
    }
  } catch (const Http::InternalGenericError&) {
    // The cancel branch has closed the file and pushed its status, so doing either again here
    // would be wrong. `failure` may still be null below if the upload's own Read threw this type;
    // the log then has only the general line.
    if (cancelled) throw;
    close(fd);
    fail(failure);
    throw;
  } catch (...) {
    // The upload failed (ended early, malformed) or the copy could not go on.
    close(fd);
    fail(nullptr);
    throw;
  }
  // Outside the try block, so a failing close is not followed by a second close of the same
  // descriptor.
  if (close(fd) != 0) {
    fail("the image file cannot be saved");
    throw Http::InternalGenericError();
  }
  eal_log(EAL_ZONE_INFO, "transferred %ld bytes\n", total);
  // Comes after the close, so the file is complete when the sequence hands it to the tool.
  finish(true);
}

bool RupgradeTask::WaitTransfer() {
  eal_log(EAL_ZONE_INFO, "Expecting transfer to complete...\n");
  // There is no time limit: only finish() or a cancel ends this wait.
  if (WaitEvent(&Events::transferred) == Wait::Cancelled) {
    // A transfer still copying reports the cancellation itself.
    PushStatus(UpdateCanceled);
    return false;
  }
  std::lock_guard<std::mutex> lock(events_->mutex);
  // A failed transfer has ended the update already.
  return events_->transferOk;
}

int RupgradeTask::RunTool(std::vector<std::string> arguments) {
  arguments.insert(arguments.begin(), "rupgrade");
  const int status = amb::RunBoardTool(arguments);
  // A status outside 0 to 255 becomes -1, which the callers treat as a failure: 100 stays 100, 256
  // becomes -1.
  return status < 0 || status > 255 ? -1 : status;
}

bool RupgradeTask::Validate() {
  const std::string logName = eal_printable(imageName_);
  eal_log(EAL_ZONE_INFO, "Validating %s\n", logName.c_str());
  PushStatus(VerifyingAtComponent);
  task_->SetPercentComplete(25);
  // The tool gets the path of the file written here, never the file name sent by the client, which
  // is used only in messages and in the log.
  if (RunTool({"-i", "-k", amb::SysPath(kKeyPath), imagePath_}) == 0) return true;
  eal_log(EAL_ZONE_ERROR, "Validation of %s failed\n", logName.c_str());
  PushStatus(VerificationFailed);
  return false;
}

bool RupgradeTask::Install() {
  const std::string logName = eal_printable(imageName_);
  eal_log(EAL_ZONE_INFO, "Installing %s\n", logName.c_str());
  PushStatus(InstallingOnComponent);
  task_->SetPercentComplete(50);
  std::vector<std::string> arguments = {"-k", amb::SysPath(kKeyPath), imagePath_};
  // A forced install passes "-f", "-k", the key path and the image path, in this order.
  if (force_) arguments.insert(arguments.begin(), "-f");
  // This line is only printed; the tool is run from the argument list. The flush puts it out
  // before the tool starts.
  std::string line = "/bin/rupgrade";
  for (const std::string& a : arguments) line += " " + a;
  std::printf("install_cmd=%s\n", line.c_str());
  std::fflush(stdout);
  const int status = RunTool(arguments);
  if (status == 0) return true;
  // Status 100 means the image is already installed. The task ends as CompletedWithWarnings, and
  // false keeps the sequence from waiting for an activation that has nothing to activate.
  if (status == 100) {
    PushStatus(NoOperation);
    eal_log(EAL_ZONE_WARNING, "%s is already installed\n", logName.c_str());
    return false;
  }
  PushStatus(ApplyFailed);
  eal_log(EAL_ZONE_ERROR, "Installation of %s failed\n", logName.c_str());
  return false;
}

bool RupgradeTask::WaitForActivation() {
  task_->SetPercentComplete(75);
  bool waiting = false;
  {
    std::lock_guard<std::mutex> lock(events_->mutex);
    // Read in a block of its own, so the mutex is free again while PushStatus calls the task and
    // the event service. An activation that comes between this check and the wait is still seen by
    // WaitEvent.
    waiting = !events_->activation;
  }
  if (waiting) {
    // The task stays Suspended until the update ends, because the sequence pushes no other status
    // before the final one.
    PushStatus(AwaitToActivate);
    eal_log(EAL_ZONE_INFO, "Waiting for activation...\n");
  }
  if (WaitEvent(&Events::activation) == Wait::Cancelled) {
    eal_log(EAL_ZONE_ERROR, "Upgrade has been cancelled.\n");
    PushStatus(UpdateCanceled);
    return false;
  }
  eal_log(EAL_ZONE_INFO, "Update request received.\n");
  return true;
}

void RupgradeTask::ActivateImage() {
  const std::string logName = eal_printable(imageName_);
  eal_log(EAL_ZONE_INFO, "Activating %s\n", logName.c_str());
  // The last step: the cancellation is not looked at again, so the tool's exit status alone
  // decides between completed and failed. Status 100 has no special meaning here and counts as a
  // failure.
  if (RunTool({"-b", "-c", "-a"}) != 0) {
    PushStatus(ActivateFailed);
    eal_log(EAL_ZONE_ERROR, "Activation of %s failed\n", logName.c_str());
    return;
  }
  PushStatus(UpdateCompleted);
  eal_log(EAL_ZONE_INFO, "Activation of %s succeded\n", logName.c_str());
}
