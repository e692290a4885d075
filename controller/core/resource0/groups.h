// Control and sensor groups: named, ordered sets of controls and sensors.
// A control group applies one value (or one mode and state) to every control
// in order, pausing after each by the member's delay, either in the caller's
// thread or in a worker thread that can be watched and cancelled. A sensor
// group combines the readings of its sensors into one aggregate value.
//
// Every control and sensor access goes through the API services object
// (cAmbGroupServices) with the caller's session id, so privileges, unit
// conversions and control events apply as for a direct call.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "common/SaHpi.h"
#include "common/eal_condvar.h"
#include "common/reading_value.h"

class cAmbConfig;

// The calls of the API services object that groups use (server methods with
// the caller's session first).
class cAmbGroupServices {
 public:
  virtual SaErrorT saHpiControlTypeGet(SaHpiSessionIdT session, SaHpiResourceIdT resourceId, SaHpiCtrlNumT ctrlNum,
                                       SaHpiCtrlTypeT* type) = 0;
  virtual SaErrorT saHpiControlSet(SaHpiSessionIdT session, SaHpiResourceIdT resourceId, SaHpiCtrlNumT ctrlNum,
                                   SaHpiCtrlModeT mode, const SaHpiCtrlStateT* state) = 0;
  virtual SaErrorT ambHpiControlAnalogFloatSet(SaHpiSessionIdT session, SaHpiResourceIdT resourceId,
                                               SaHpiCtrlNumT ctrlNum, SaHpiUint32T mode, SaHpiFloat64T value) = 0;
  virtual SaErrorT saHpiSensorReadingGet(SaHpiSessionIdT session, SaHpiResourceIdT resourceId,
                                         SaHpiSensorNumT sensorNum, SaHpiSensorReadingT* reading,
                                         SaHpiEventStateT* state) = 0;
  // False once `session` no longer names an open session: a run stops
  // before its next member.
  virtual bool SessionOpen(SaHpiSessionIdT /*session*/) { return true; }

 protected:
  ~cAmbGroupServices() = default;
};

// Aggregate operation codes (shared with the expression language).
enum : uint32_t {
  kAmbGroupOpCount = 0,
  kAmbGroupOpTotal = 1,
  kAmbGroupOpMinimum = 2,
  kAmbGroupOpMaximum = 3,
  kAmbGroupOpAverage = 4,
  kAmbGroupOpSquareTotal = 5,
  kAmbGroupOpDispersion = 6,
  kAmbGroupOpStateCount = 7,
  kAmbGroupOpStateAnd = 8,
  kAmbGroupOpStateOr = 9,
  kAmbGroupOpStateXor = 10,
};

class cAmbGroup {
 public:
  struct ControlMember {
    uint32_t ResourceId = 0;
    uint32_t ControlNumber = 0;
    uint32_t DelayMs = 0;
  };
  struct SensorMember {
    uint32_t ResourceId = 0;
    uint32_t SensorNumber = 0;
  };

  cAmbGroup(std::string name, cAmbGroupServices* services);
  ~cAmbGroup();
  cAmbGroup(const cAmbGroup&) = delete;
  cAmbGroup& operator=(const cAmbGroup&) = delete;

  const std::string& Name() const { return m_name; }
  std::string Description();
  void SetDescription(const std::string& description);

  // ---- members (guarded by the members lock) ----
  bool InsertSensor(uint32_t position, uint32_t resourceId, uint32_t sensorNumber);
  bool InsertControl(uint32_t position, uint32_t resourceId, uint32_t controlNumber, uint32_t delayMs);
  bool RemoveSensor(uint32_t resourceId, uint32_t sensorNumber);
  bool RemoveSensorByIndex(uint32_t index);
  bool RemoveControl(uint32_t resourceId, uint32_t controlNumber);
  bool RemoveControlByIndex(uint32_t index);
  std::vector<ControlMember> Controls();
  std::vector<SensorMember> SensorMembers();

  // ---- control assignment ----
  bool AssignToControlGroup(SaHpiSessionIdT session, const cAmbHpiSensorReadingT& value, SaErrorT* error);
  bool AssignToControlGroup(SaHpiSessionIdT session, SaHpiCtrlModeT mode, const SaHpiCtrlStateT* state,
                            SaErrorT* error);
  bool AssignToControlGroupAsynchronous(SaHpiSessionIdT session, const cAmbHpiSensorReadingT& value, SaErrorT* error);
  bool AssignStateToControlGroupAsynchronous(SaHpiSessionIdT session, SaHpiCtrlModeT mode,
                                             const SaHpiCtrlStateT* state, SaErrorT* error);
  bool CancelAsynchronous();
  bool GetAsynchronousProgress(uint32_t* done, uint32_t* total, SaErrorT* result);
  // Waits for the worker of the last asynchronous run to end.
  void JoinWorker();

  // ---- sensor aggregate ----
  bool EvaluateSensorGroup(cAmbHpiSensorReadingT* result, uint32_t operation, SaHpiSessionIdT session);

 private:
  // Both run with the group lock held by the caller; `error` is written
  // under that lock.
  bool RunValue(std::unique_lock<std::recursive_mutex>& lock, SaHpiSessionIdT session,
                const cAmbHpiSensorReadingT& value, SaErrorT* error);
  bool RunState(std::unique_lock<std::recursive_mutex>& lock, SaHpiSessionIdT session, SaHpiCtrlModeT mode,
                const SaHpiCtrlStateT* state, SaErrorT* error);
  // Applies `apply` to each control member in turn, with the members'
  // pauses, the progress count and the cancel test; a member whose `apply`
  // fails is skipped and its error becomes the run's error. The run stops
  // (-1014) before a member when `session` has closed.
  bool RunMembers(std::unique_lock<std::recursive_mutex>& lock, SaHpiSessionIdT session, SaErrorT* error,
                  const std::function<SaErrorT(const ControlMember&)>& apply);
  // Starts an asynchronous run on the worker thread (group lock held).
  bool StartWorker(SaErrorT* error, std::function<void(std::unique_lock<std::recursive_mutex>&)> run);
  // The pause after a member; true when the run goes on.
  void Pause(std::unique_lock<std::recursive_mutex>& lock, uint32_t delayMs);
  bool CancelTest(SaErrorT* error);

  const std::string m_name;
  cAmbGroupServices* const m_services;

  std::mutex m_membersLock;  // guards the description and both member sequences
  std::string m_description;
  std::vector<ControlMember> m_controls;
  std::vector<SensorMember> m_sensors;

  std::recursive_mutex m_lock;  // guards the assignment state below
  condition_variable_with_handler m_wakeUp;
  bool m_running = false;
  bool m_cancelRequested = false;
  bool m_workerBusy = false;  // the worker has not finished its run yet
  uint32_t m_progress = 0;
  SaErrorT m_lastResult = SA_OK;
  std::thread m_worker;
};

class cAmbGroupList {
 public:
  // `config` null: the process-wide configuration.
  explicit cAmbGroupList(cAmbGroupServices* services, cAmbConfig* config = nullptr);

  bool LoadFromConfig();
  std::shared_ptr<cAmbGroup> Create(const std::string& name);
  std::shared_ptr<cAmbGroup> FindByName(const std::string& name);
  std::shared_ptr<cAmbGroup> GetByIndex(uint32_t index, bool* last);
  bool Delete(const std::string& name);
  bool SaveToConfig();
  size_t Count();

 private:
  cAmbConfig& Config();

  cAmbGroupServices* const m_services;
  cAmbConfig* const m_config;
  std::mutex m_listLock;  // guards m_groups
  std::vector<std::shared_ptr<cAmbGroup>> m_groups;
};
