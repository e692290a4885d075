// The controller's process-wide objects. Each is one instance reached
// through its accessor (created on first use); AmbConstructGlobals creates
// them all, in a fixed order, before the start-up runs, so that they are
// destroyed in the reverse order after the program returns.
#pragma once

class cAmbHpiGlobal;
class cAmbWatchdog;
class cAmbSensorList;
class cAmbGroupList;
class cAmbMQTTDispatcher;
class cAmbMQTTSensorTable;
class cAmbAwsShadow;
class cAmbAwsJob;

// Creates every process-wide object in construction order.
void AmbConstructGlobals();

// The API services object. API connection threads are detached and may
// outlive the main thread, so this one object is never destroyed.
cAmbHpiGlobal& AmbHpiGlobal();
// The managed-sensor registry (resource 0 and the system inventory).
cAmbSensorList& AmbSensorList();
// The control and sensor groups; they reach controls and sensors through
// the API services object.
cAmbGroupList& AmbGroupList();
// The hardware watchdog keeper.
cAmbWatchdog& AmbWatchdog();
// The controller's one cloud connection objects: the MQTT dispatcher, the
// cloud's sensor subscriptions, the device shadow and the job service.
cAmbMQTTDispatcher& AmbMQTTDispatcher();
cAmbMQTTSensorTable& AmbMQTTSensorTable();
cAmbAwsShadow& AmbAwsShadow();
cAmbAwsJob& AmbAwsJob();
