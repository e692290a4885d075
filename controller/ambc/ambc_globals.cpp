/*
 * Builds the controller's long-lived objects on first call and hands out references to them, so
 * callers share one instance of each. Accessors that pass another accessor's result to a
 * constructor also settle the order: the argument is complete before the object that takes it.
 * AmbConstructGlobals forces all this early and then installs the hooks through which other code
 * asks for a stop, restart or reboot.
 */
#include "controller/ambc/ambc_globals.h"

#include "controller/ambc/control_state.h"
#include "controller/api/controller_hooks.h"
#include "controller/api/hpi_global.h"
#include "controller/cloud/aws_job.h"
#include "controller/cloud/aws_shadow.h"
#include "controller/cloud/mqtt_dispatcher.h"
#include "controller/cloud/mqtt_sensor_table.h"
#include "controller/config/config_archiver.h"
#include "controller/ambc/ambc_wiring.h"
#include "controller/core/resource0/groups.h"
#include "controller/core/resource0/managed_sensors.h"
#include "controller/core/resource0/sensor_user_types.h"
#include "controller/core/hw/watchdog.h"
#include "controller/events/alarm_table.h"
#include "controller/events/event_dispatcher.h"
#include "controller/events/event_log.h"
#include "controller/events/event_services.h"
#include "controller/events/rule_list.h"
#include "controller/events/server_reachability.h"
#include "controller/io/gpio/gpio_subsystem.h"
#include "controller/io/w1/w1_subsystem.h"
#include "controller/modbus/modbus_subsystem.h"
#include "controller/power/inlet_outlet_subsystem.h"
#include "controller/system/user_role_list.h"
#include "controller/system/wlan_config.h"

cAmbHpiGlobal& AmbHpiGlobal() {
  // Only the pointer is static, so program exit runs no destructor for the object behind it.
  static cAmbHpiGlobal* services = new cAmbHpiGlobal();
  return *services;
}

cAmbHpiGlobal& cAmbHpiGlobal::Instance() { return AmbHpiGlobal(); }

cAmbSensorList& AmbSensorList() {
  static cAmbSensorList list;
  return list;
}

// The group list keeps the API services object from its construction on, so
// that object is created here already (it is never destroyed).
cAmbGroupList& AmbGroupList() {
  static cAmbGroupList groups(&AmbHpiGlobal());
  return groups;
}

cAmbWatchdog& AmbWatchdog() {
  static cAmbWatchdog watchdog;
  return watchdog;
}

// The cloud connection's objects reach the API services through the
// interfaces they declare; the services object is handed to each here.
cAmbMQTTDispatcher& AmbMQTTDispatcher() {
  static cAmbMQTTDispatcher dispatcher(AmbHpiGlobal());
  return dispatcher;
}
cAmbMQTTSensorTable& AmbMQTTSensorTable() {
  static cAmbMQTTSensorTable table;
  return table;
}
cAmbAwsShadow& AmbAwsShadow() {
  // The dispatcher finishes construction before the shadow does, whoever calls first, so at exit
  // the shadow is destroyed while the dispatcher still exists.
  static cAmbAwsShadow shadow(AmbMQTTDispatcher(), AmbHpiGlobal());
  return shadow;
}
cAmbAwsJob& AmbAwsJob() {
  static cAmbAwsJob job(AmbMQTTDispatcher(), AmbHpiGlobal());
  return job;
}

// The order of calls matters: function-local statics are destroyed in reverse, so moving a line up
// makes that object outlive more of the others.
void AmbConstructGlobals() {
  AmbModbusSubsystem();
  AmbW1Subsystem();
  AmbGpioSubsystem();
  AmbInletOutletSubsystem();
  AmbSensorList();
  AmbRuleList();
  AmbEventLog();
  AmbAlarmTable();
  AmbEventDispatcher();
  AmbEventServiceLocal();
  AmbGroupList();
  AmbUserRoleList();
  AmbWlanConfig();
  AmbWatchdog();
  AmbSensorUserTypeList();
  AmbMQTTDispatcher();
  AmbMQTTSensorTable();
  AmbAwsShadow();
  AmbAwsJob();
  AmbServerReachabilityTable();
  // AmbGroupList above has already created this object, so the call just finds it.
  AmbHpiGlobal();
  AmbLocalEventLink();
  AmbSensorListLink();
  AmbControllerHooks hooks;
  hooks.StopRequested = [] { return AmbControlStopRequested(); };
  hooks.LogPendingSignal = [] { AmbControlLogPendingSignal(); };
  hooks.SignalController = [] { return AmbControlSignalController(); };
  // Restart and reboot only set a flag here. AmbcMain reads both after its orderly shutdown, and
  // reboot wins if both are set.
  hooks.MarkRestart = [] { g_AmbRestartFlag.store(true); };
  hooks.MarkReboot = [] { g_AmbRebootFlag.store(true); };
  hooks.ClockChanged = [] { AmbWatchdog().NotifyTimeChange(); };
  AmbSetControllerHooks(hooks);
}
