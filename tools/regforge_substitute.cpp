// regforge's stand-ins for the controller services that the description
// parser and the expression engine reach. The tool has no controller: its
// API services object is one of the controller's class with substitute
// bodies (every API method answers -1002, see the generated part), and the
// other services give fixed answers, so register expressions work and
// anything that names the controller stays unresolved or fails.
//
// The global object is built by static initialisation; its condition
// variable registers with the clock-jump watcher, whose thread therefore runs
// from then until the static objects are destroyed at exit.
#include <memory>
#include <string>

#include "controller/api/hpi_global.h"
#include "controller/core/resource0/groups.h"
#include "controller/events/alarm_table.h"
#include "controller/events/lua_sandbox.h"

cAmbHpiGlobal::cAmbHpiGlobal() = default;
cAmbHpiGlobal::~cAmbHpiGlobal() = default;

namespace {
cAmbHpiGlobal g_services;
}  // namespace

cAmbHpiGlobal& cAmbHpiGlobal::Instance() { return g_services; }

bool cAmbHpiGlobal::ValidateSession(SaHpiSessionIdT, const uint8_t*, const AmbPeerCredentials&) { return false; }
bool cAmbHpiGlobal::SessionOpen(SaHpiSessionIdT) { return false; }
void cAmbHpiGlobal::OnSensorPolled(cAmbLowInterface*, SaHpiResourceIdT, SaHpiSensorNumT, const SaHpiSensorReadingT&,
                                   SaHpiEventStateT, SaErrorT) {}

bool cAmbHpiGlobal::FindResourceByTag(SaHpiResourceIdT*, const std::string&) { return false; }
bool cAmbHpiGlobal::FindInstrumentByName(SaHpiResourceIdT, SaHpiRdrTypeT, const std::string&, SaHpiInstrumentIdT*) {
  return false;
}
std::shared_ptr<cAmbGroup> cAmbHpiGlobal::FindGroupByName(const std::string&) { return nullptr; }
// No subsystems and no sessions: no event reaches the services object.
bool cAmbHpiGlobal::TranslateEvent(cAmbLowInterface*, AmbHpiEventRecord&) { return false; }
void cAmbHpiGlobal::DistributeEvent(const AmbHpiEventRecord&) {}
// No cloud connection and no firmware upgrade: the cloud's calls are never made.
SaErrorT cAmbHpiGlobal::PostFumiEvent(SaHpiSessionIdT, SaHpiSeverityT, SaHpiUint32T) {
  return SA_ERR_HPI_UNSUPPORTED_API;
}
SaErrorT cAmbHpiGlobal::GetInventoryField(SaHpiSessionIdT, SaHpiIdrAreaTypeT, SaHpiIdrFieldTypeT, SaHpiTextBufferT*) {
  return SA_ERR_HPI_UNSUPPORTED_API;
}
SaErrorT cAmbHpiGlobal::MQTTReadSensorReading(SaHpiUint32T, SaHpiUint32T) { return SA_ERR_HPI_UNSUPPORTED_API; }
SaErrorT cAmbHpiGlobal::MQTTPublishSensorReading(SaHpiUint32T, SaHpiUint32T, const SaHpiSensorReadingT&,
                                                 SaHpiEventStateT, SaErrorT) {
  return SA_ERR_HPI_UNSUPPORTED_API;
}
SaErrorT cAmbHpiGlobal::MQTTPublishSensorList(SaHpiUint32T, bool) { return SA_ERR_HPI_UNSUPPORTED_API; }
SaErrorT cAmbHpiGlobal::MQTTPublishControlList(SaHpiUint32T, bool) { return SA_ERR_HPI_UNSUPPORTED_API; }
SaErrorT cAmbHpiGlobal::MQTTPublishResourceList(bool, bool) { return SA_ERR_HPI_UNSUPPORTED_API; }

// Reached only through a group or an alarm table, which the tool never has.
bool cAmbGroup::AssignToControlGroup(SaHpiSessionIdT, const cAmbHpiSensorReadingT&, SaErrorT*) { return false; }
bool cAmbGroup::EvaluateSensorGroup(cAmbHpiSensorReadingT*, uint32_t, SaHpiSessionIdT) { return false; }
SaErrorT cAmbAlarmTable::GetNextAlarm(Alarm*) { return SA_ERR_HPI_UNSUPPORTED_API; }
// Never run (the tool has no alarm table); its type information, which a
// build with the undefined-behaviour checks needs at the call above, comes
// with the destructor.
cAmbAlarmTable::~cAmbAlarmTable() = default;

// No Lua scripts: the function "lua" names none and runs none.
bool LuaScriptPath(const std::string&, std::string*) { return false; }
int luai_start(const std::string&, cAmbHpiSensorReadingT*) { return -1; }
