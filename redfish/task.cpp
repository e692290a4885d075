/*
 * Carries a task from its start to its removal. SimpleTask::SetState is the centre: it ignores
 * changes after a final state, stamps the start and end times, starts the expiry wait, marks the
 * task modified and sends the event of the new state, if it has one. Cancel passes through
 * SetState, and Delete cancels and then takes the task out of its service. The table kTaskStates
 * decides which states count as started or final. The mutable data of SimpleTask is guarded by
 * mutex_, the replaceable clock by g_clockMutex.
 */
#include "redfish/task.h"

#include <boost/asio/post.hpp>
#include <boost/asio/system_timer.hpp>

#include "redfish/date_time.h"
#include "redfish/event_service.h"
#include "redfish/task_monitor_controller.h"
#include "redfish/http_listener.h"
#include "redfish/task_service.h"

namespace {

// `started` decides whether "StartTime" is shown, `final` whether "EndTime" and "TaskStatus" are.
// Completed and CompletedWithWarnings share the text "Completed"; their events differ.
struct TaskStateRow {
  const char* text;
  bool started;
  bool final;
};
// By TaskState value.
constexpr TaskStateRow kTaskStates[] = {
    {"New", false, false},       {"Starting", false, false},  {"Running", true, false},
    {"Suspended", true, false},  {"Interrupted", true, false}, {"Pending", false, false},
    {"Stopping", true, false},   {"Completed", true, true},    {"Completed", true, true},
    {"Killed", true, true},      {"Exception", true, true},    {"Service", true, false},
    {"Cancelling", true, false}, {"Canceled", true, true},
};

// A value outside the table, such as -1 or 14, has no row; callers must expect nullptr.
const TaskStateRow* StateRow(int state) {
  return state >= 0 && static_cast<size_t>(state) < std::size(kTaskStates) ? &kTaskStates[state] : nullptr;
}

std::mutex g_clockMutex;
Task::Clock g_clock = [] { return std::chrono::system_clock::now(); };

// The clock runs with the mutex held, so it must not call SetClock or ClockNow itself.
std::chrono::system_clock::time_point ClockNow() {
  std::lock_guard<std::mutex> lock(g_clockMutex);
  return g_clock();
}

// now + `span`, held at the clock's last time point rather than wrapping.
std::chrono::system_clock::time_point AddSaturating(std::chrono::system_clock::time_point now,
                                                    std::chrono::seconds span) {
  const auto max = std::chrono::system_clock::time_point::max();
  // Compares with max - span because now + span could itself overflow. With a last point of 100
  // and a span of 30, 80 gives 100 and 60 gives 90.
  return now > max - span ? max : now + span;
}

// The event of a new state, by the state it left; none for the others.
bool StateMessage(TaskState from, TaskState to, const std::string& id, Http::Message& message) {
  using M = Http::Message;
  // Only Running looks at the old state: coming from Suspended it is a resumption, from any other
  // state a start.
  switch (to) {
    case Running:
      message = from == Suspended ? M("TaskResumed", "The task with Id '%1' has been resumed.", M::OK, id)
                                  : M("TaskStarted", "The task with id %1 has started.", M::OK, id);
      return true;
    case Suspended: message = M("TaskPaused", "The task with Id '%1' has been paused.", M::Warning, id); return true;
    case Completed: message = M("TaskCompletedOK", "The task with Id '%1' has completed.", M::OK, id); return true;
    case CompletedWithWarnings:
      message = M("TaskCompletedWarning", "The task with Id '%1' has completed with warnings.", M::Warning, id);
      return true;
    case Killed:
    case Exception:
      message = M("TaskAborted", "The task with Id '%1' has completed with errors.", M::Critical, id);
      return true;
    case Canceled:
      message = M("TaskCancelled",
                  "Work on the task with Id '%1' has been halted prior to completion due to an explicit request.",
                  M::Warning, id);
      return true;
    // States such as Pending, Stopping and Cancelling change without an event.
    default: return false;
  }
}

}  // namespace

// An unknown value counts as neither started nor final.
bool IsStartedTaskState(int state) {
  const TaskStateRow* row = StateRow(state);
  return row && row->started;
}

bool IsFinalTaskState(int state) {
  const TaskStateRow* row = StateRow(state);
  return row && row->final;
}

// A wait that is already running keeps the time point it was given.
void Task::SetClock(Clock clock) {
  std::lock_guard<std::mutex> lock(g_clockMutex);
  g_clock = std::move(clock);
}

// The timer of a wait belongs to the wait's handler, never to the task: at
// the program's end the worker pool's I/O context and the tasks go in
// either order, and the context frees the handlers (and with them the
// timers) that still wait. The task keeps a weak reference, to cancel a
// wait it no longer wants.
struct Task::Expiry {
  std::mutex mutex;
  std::weak_ptr<boost::asio::system_timer> timer;

  void Cancel() {
    std::lock_guard<std::mutex> lock(mutex);
    // The cancel runs on the timer's executor, and the captured pointer keeps the timer alive
    // until then. Nothing is posted when the wait is over and its handler has freed the timer.
    if (const std::shared_ptr<boost::asio::system_timer> waiting = timer.lock())
      boost::asio::post(waiting->get_executor(), [waiting] { waiting->cancel(); });
    timer.reset();
  }
};

// The service is held by a weak reference, so a task does not keep it alive.
Task::Task(std::shared_ptr<TaskService> owner) : owner_(std::move(owner)), expiry_(std::make_unique<Expiry>()) {
  Id = "invalid";
  Name = "Task";
  Description = "Invalid Task";
}

// A pending wait ends; its handler holds the service and the Id, never the
// task.
Task::~Task() { expiry_->Cancel(); }

std::string Task::GetAllowedMethods() const { return CanCancel() ? "GET, HEAD, DELETE" : "GET, HEAD"; }

Json Task::Serialize(const HttpContextPtr& context) {
  Json body = RedfishResource::Serialize(context);
  // Read once, so that the text and the choice of the time fields agree even when the task moves
  // on meanwhile.
  const TaskState state = State();
  const TaskStateRow* row = StateRow(state);
  body["TaskState"] = row ? row->text : "Unknown";
  if (IsStartedTaskState(state)) body["StartTime"] = FormatUtcTicks(StartTime());
  if (IsFinalTaskState(state)) {
    body["EndTime"] = FormatUtcTicks(EndTime());
    body["TaskStatus"] = Http::SeverityName(TaskStatus());
  }
  body["HidePayload"] = true;
  body["PercentComplete"] = PercentComplete();
  body["TaskMonitor"] = GetOdataId() + "/monitor";
  body["Messages"] = MessagesToJson(Messages());
  return body;
}

Json Task::Delete(const HttpContextPtr&, const Json&) {
  // A cancellation under way is not asked for twice. The result is not looked at: the task leaves
  // the service even when its work could not be stopped.
  if (State() != Cancelling) Cancel();
  if (const auto owner = owner_.lock()) owner->RemoveTask(Id);
  return Json();
}

std::shared_ptr<ResourceController> Task::Route(const HttpContextPtr&, const std::string& segment) {
  if (segment != "monitor") return nullptr;
  // shared_from_this needs a task that is owned by a shared_ptr; otherwise it throws.
  return std::make_shared<TaskMonitorController>("application/json;charset=utf-8",
                                                 std::static_pointer_cast<Task>(shared_from_this()));
}

HttpResponse Task::GetResponse() {
  HttpResponse response;
  response.status = TaskStatus() == Http::Message::OK ? 200 : 500;
  return response;
}

void Task::StartExpiry() {
  expiry_->Cancel();  // a pending wait is replaced
  auto timer = std::make_shared<boost::asio::system_timer>(HttpIoService(), AddSaturating(ClockNow(), kExpiry));
  {
    // Cancel locks the same mutex, so it has to run before this block, not inside it.
    std::lock_guard<std::mutex> lock(expiry_->mutex);
    expiry_->timer = timer;
  }
  timer->async_wait([timer, weak = owner_, id = Id](const boost::system::error_code& error) {
    // A cancelled wait also calls the handler, with an error set; it must not remove the task.
    if (error) return;
    if (const auto owner = weak.lock()) owner->RemoveTask(id);
  });
}

SimpleTask::SimpleTask(std::shared_ptr<TaskService> owner, CancelFunction cancel)
    : Task(std::move(owner)), cancel_(std::move(cancel)) {}

TaskState SimpleTask::State() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return state_;
}

int64_t SimpleTask::StartTime() {
  std::lock_guard<std::mutex> lock(mutex_);
  return startTime_;
}

int64_t SimpleTask::EndTime() {
  std::lock_guard<std::mutex> lock(mutex_);
  return endTime_;
}

std::vector<Http::Message> SimpleTask::Messages() {
  std::lock_guard<std::mutex> lock(mutex_);
  return messages_;
}

int SimpleTask::TaskStatus() {
  const TaskState state = State();
  // Canceled counts as Critical, so a cancelled task without a response provider answers 500,
  // while CompletedWithWarnings answers 200.
  return state == Killed || state == Exception || state == Canceled ? Http::Message::Critical : Http::Message::OK;
}

int SimpleTask::PercentComplete() {
  std::lock_guard<std::mutex> lock(mutex_);
  return percent_;
}

HttpResponse SimpleTask::GetResponse() {
  // Copied under the lock but called without it, because the provider may use this task's locking
  // methods, and so does the fallback through TaskStatus.
  ResponseProvider provider;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    provider = response_;
  }
  return provider ? provider() : Task::GetResponse();
}

void SimpleTask::SetResponseProvider(ResponseProvider provider) {
  std::lock_guard<std::mutex> lock(mutex_);
  response_ = std::move(provider);
}

void SimpleTask::SetPercentComplete(int percent) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (AssignChanged(percent_, percent)) SetModifyFlag(false, false);
}

void SimpleTask::SetMessages(std::vector<Http::Message> messages) {
  std::lock_guard<std::mutex> lock(mutex_);
  // Messages have no comparison of their own: a call is a change.
  messages_ = std::move(messages);
  // Marked with the lock still held, as in the other setters. The mutex is not recursive, so
  // SetModifyFlag must not lead back into a locking method of this task.
  SetModifyFlag(false, false);
}

void SimpleTask::AddMessage(Http::Message message) {
  std::lock_guard<std::mutex> lock(mutex_);
  messages_.push_back(std::move(message));
  SetModifyFlag(false, false);
}

void SimpleTask::SetState(TaskState state) {
  std::lock_guard<std::mutex> lock(mutex_);
  const TaskState old = state_;
  // The first final state stays: a late Completed after Canceled changes nothing, so the end time,
  // the expiry wait and the final event happen once.
  if (state == old || IsFinalTaskState(old)) return;
  state_ = state;
  if (state == Completed || state == CompletedWithWarnings) percent_ = 100;
  // Final states count as started too, so a task that goes from New straight to Killed still gets
  // a start time.
  if (IsStartedTaskState(state) && !IsStartedTaskState(old)) startTime_ = UtcNowTicks();
  if (IsFinalTaskState(state) && !IsFinalTaskState(old)) {
    endTime_ = UtcNowTicks();
    StartExpiry();
  }
  SetModifyFlag(false, false);
  Http::Message message;
  // The event is made and sent under mutex_ as well; the Id and the path used here must not need
  // that lock.
  if (StateMessage(old, state, Id, message))
    EventService::Instance()->SendEvent(MakeEventRecord(std::move(message), GetOdataId()));
}

bool SimpleTask::Cancel() {
  // A finished task reports success without calling the cancel function.
  if (IsFinalTaskState(State())) return true;
  // Set before the cancel function runs, so that clients see Cancelling while it works.
  SetState(Cancelling);
  CancelFunction cancel;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // Copied so that it runs without the lock and may call SetState or AddMessage itself.
    cancel = cancel_;
  }
  // Without a cancel function, or when it returns false, the task stays in Cancelling until
  // another SetState moves it on. If the work reaches a final state during the call, the Canceled
  // below is ignored, yet the result is still true.
  const bool stopped = cancel && cancel();
  if (stopped) SetState(Canceled);
  return stopped;
}
