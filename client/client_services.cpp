// BACnet, Redfish, action-list and sensor-tuning calls of the API client library.
#include <algorithm>
#include <cstring>

#include "client/amb_client.h"
#include "client/client_call.h"
#include "client/client_checks.h"
#include "common/hpi_validate.h"

// 429
SaErrorT ambHpiBACnetEnableAndDeviceIdGet(SaHpiSessionIdT SessionId, SaHpiUint8T* Enabled, SaHpiUint32T* DeviceInstance) {
  // The first list holds the addresses of the inputs and the second holds the output pointers,
  // both in the order that call 429 uses. Enabled and DeviceInstance are handed on just as the
  // caller gave them, because this function makes no test of its own before the exchange.
  return amb::ClientCall(429, {&SessionId}, {Enabled, DeviceInstance});
}

// 430
SaErrorT ambHpiBACnetEnableAndDeviceIdSet(SaHpiSessionIdT SessionId, SaHpiUint8T Enabled, SaHpiUint32T DeviceInstance) {
  // The flag and the device instance travel together. To change one of them, read the pair with
  // ambHpiBACnetEnableAndDeviceIdGet first and send the other back unchanged. The inputs are a
  // one-byte and a four-byte value, so the parameter types matter as much as their order.
  return amb::ClientCall(430, {&SessionId, &Enabled, &DeviceInstance}, {});
}

// 481
SaErrorT ambHpiBACnetDeviceIdSet(SaHpiSessionIdT SessionId, SaHpiUint32T DeviceInstance) {
  // Sends the device instance alone, so the caller need not know the enable flag that call 430
  // would carry with it.
  return amb::ClientCall(481, {&SessionId, &DeviceInstance}, {});
}

// 483
SaErrorT ambHpiBACnetMaxCountsGet(SaHpiSessionIdT SessionId, SaHpiUint32T* Calendars, SaHpiUint32T* Schedules, SaHpiUint32T* NotificationClasses, SaHpiUint32T* TrendLogs) {
  // The four outputs have the same type, so a swapped pair would still compile and hand one limit
  // back under another's name. Keep this order equal to the input order of call 482.
  return amb::ClientCall(483, {&SessionId}, {Calendars, Schedules, NotificationClasses, TrendLogs});
}

// 482
SaErrorT ambHpiBACnetMaxCountsSet(SaHpiSessionIdT SessionId, SaHpiUint32T Calendars, SaHpiUint32T Schedules, SaHpiUint32T NotificationClasses, SaHpiUint32T TrendLogs) {
  // Here the setter has the lower number and the getter the higher one, the reverse of 429 and
  // 430. The number selects the call, so take it from the table entry above each function and do
  // not infer it from a neighbour.
  return amb::ClientCall(482, {&SessionId, &Calendars, &Schedules, &NotificationClasses, &TrendLogs}, {});
}

// 457
SaErrorT ambHpiRedFishEnableGet(SaHpiSessionIdT SessionId, SaHpiUint8T* Enabled, SaHpiUint16T* Port) {
  return amb::ClientCall(457, {&SessionId}, {Enabled, Port});
}

// 458
SaErrorT ambHpiRedFishEnableSet(SaHpiSessionIdT SessionId, SaHpiUint8T Enabled, SaHpiUint16T Port) {
  // Port is a 16-bit value, so its range ends at 65535. It is sent even when Enabled is 0, which
  // means a caller that turns the service off still has to supply a port.
  return amb::ClientCall(458, {&SessionId, &Enabled, &Port}, {});
}

// 433
SaErrorT ambHpiPersistentResourcesGet(SaHpiSessionIdT SessionId, SaHpiUint32T Entry, SaHpiUint32T* NextEntry, SaHpiUint32T* Resource, SaHpiTextBufferT* Name) {
  // One step of a walk: the caller passes Entry and gets one resource plus NextEntry, which it
  // passes as Entry the next time. No position is kept here between calls.
  return amb::ClientCall(433, {&SessionId, &Entry}, {NextEntry, Resource, Name});
}

// 434
SaErrorT ambHpiPersistentResourceDelete(SaHpiSessionIdT SessionId, SaHpiUint32T Resource) {
  // Expects the Resource number that ambHpiPersistentResourcesGet returns beside the name, not the
  // Entry value used to step through the list.
  return amb::ClientCall(434, {&SessionId, &Resource}, {});
}

// 435
SaErrorT ambHpiPersistentResourceDriverNameGet(SaHpiSessionIdT SessionId, SaHpiUint32T Resource, SaHpiTextBufferT* DriverName, SaHpiUint8T* Forced) {
  return amb::ClientCall(435, {&SessionId, &Resource}, {DriverName, Forced});
}

// 437
SaErrorT ambHpiNamedActionListCreate(SaHpiSessionIdT SessionId, const SaHpiTextBufferT* ListName) {
  // ListName is already a pointer, so it goes into the list without an ampersand. Adding one would
  // pass the address of the pointer variable instead of the text buffer. The same holds for the
  // other const text parameters here.
  return amb::ClientCall(437, {&SessionId, ListName}, {});
}

// 438
SaErrorT ambHpiNamedActionListRemove(SaHpiSessionIdT SessionId, const SaHpiTextBufferT* ListName) {
  return amb::ClientCall(438, {&SessionId, ListName}, {});
}

// 439
SaErrorT ambHpiNamedActionListGetNext(SaHpiSessionIdT SessionId, SaHpiUint32T Entry, SaHpiUint32T* NextEntry, SaHpiTextBufferT* ListName) {
  // Uses the same Entry and NextEntry stepping as ambHpiPersistentResourcesGet. The name it
  // returns is the key that the named-list calls take, since those lists are addressed by name and
  // not by number.
  return amb::ClientCall(439, {&SessionId, &Entry}, {NextEntry, ListName});
}

// 440
SaErrorT ambHpiEventActionListNameGet(SaHpiSessionIdT SessionId, const SaHpiTextBufferT* RuleName, SaHpiTextBufferT* ListName) {
  return amb::ClientCall(440, {&SessionId, RuleName}, {ListName});
}

// 441
SaErrorT ambHpiEventActionListSetNamed(SaHpiSessionIdT SessionId, const SaHpiTextBufferT* RuleName, const SaHpiTextBufferT* ListName) {
  // The rule comes first and the list second. Both are text buffers, so an exchange of the two
  // would compile and look up a rule under the list's name.
  return amb::ClientCall(441, {&SessionId, RuleName, ListName}, {});
}

// 442
SaErrorT ambHpiEventActionListSetAnonymous(SaHpiSessionIdT SessionId, const SaHpiTextBufferT* RuleName) {
  // Sends just the rule name, because an anonymous list has no name to pass. Call 452 is the one
  // that supplies a name for such a rule's list.
  return amb::ClientCall(442, {&SessionId, RuleName}, {});
}

// 452
SaErrorT ambHpiEventActionListConvertToNamed(SaHpiSessionIdT SessionId, const SaHpiTextBufferT* RuleName, const SaHpiTextBufferT* NewListName) {
  return amb::ClientCall(452, {&SessionId, RuleName, NewListName}, {});
}

// 443, 444 and 446 name the action type before the disposition; the
// controller's wire order puts the disposition first.

// 443
SaErrorT ambHpiNamedActionListActionAdd(SaHpiSessionIdT SessionId, const SaHpiTextBufferT* ListName, SaHpiUint32T ActionType, SaHpiUint32T Disposition, const SaHpiTextBufferT* Parameters, SaHpiUint32T* ActionNumber) {
  // Disposition goes out before ActionType although the parameters come the other way round. Both
  // are 32-bit, so the compiler would not notice a mistake: ActionType 2 with Disposition 1 must
  // leave as 1, then 2. ActionNumber then identifies the action in calls 444 to 446.
  return amb::ClientCall(443, {&SessionId, ListName, &Disposition, &ActionType, Parameters}, {ActionNumber});
}

// 444
SaErrorT ambHpiNamedActionListActionGet(SaHpiSessionIdT SessionId, const SaHpiTextBufferT* ListName, SaHpiUint32T ActionNumber, SaHpiUint32T* NextActionNumber, SaHpiUint32T* ActionType, SaHpiUint32T* Disposition, SaHpiTextBufferT* Parameters) {
  // The same exchange applies to the reply: the value after NextActionNumber belongs in
  // Disposition and the following one in ActionType. Putting these pointers in parameter order
  // would return each value under the other's name.
  return amb::ClientCall(444, {&SessionId, ListName, &ActionNumber}, {NextActionNumber, Disposition, ActionType, Parameters});
}

// 445
SaErrorT ambHpiNamedActionListActionRemove(SaHpiSessionIdT SessionId, const SaHpiTextBufferT* ListName, SaHpiUint32T ActionNumber) {
  return amb::ClientCall(445, {&SessionId, ListName, &ActionNumber}, {});
}

// 446
SaErrorT ambHpiNamedActionListActionSet(SaHpiSessionIdT SessionId, const SaHpiTextBufferT* ListName, SaHpiUint32T ActionNumber, SaHpiUint32T ActionType, SaHpiUint32T Disposition, const SaHpiTextBufferT* Parameters) {
  // Type, disposition and parameters are sent as one set, so changing a single one means reading
  // the action with call 444 first. The two numbers are exchanged here as well.
  return amb::ClientCall(446, {&SessionId, ListName, &ActionNumber, &Disposition, &ActionType, Parameters}, {});
}

// 449
SaErrorT ambHpiVerifyExpressionForSensor(SaHpiSessionIdT SessionId, const SaHpiTextBufferT* Expression, SaHpiUint32T Resource, SaHpiUint32T Sensor, SaHpiUint8T* Valid) {
  // There are two results: the return value tells whether the exchange worked, and Valid carries
  // the verdict on the expression. Read Valid after SA_OK, since a failed call leaves no verdict.
  return amb::ClientCall(449, {&SessionId, Expression, &Resource, &Sensor}, {Valid});
}

// 450
SaErrorT ambHpiVerifyFilterForSensor(SaHpiSessionIdT SessionId, const SaHpiTextBufferT* Filter, SaHpiUint32T Resource, SaHpiUint32T Sensor, SaHpiUint8T* Valid) {
  return amb::ClientCall(450, {&SessionId, Filter, &Resource, &Sensor}, {Valid});
}

// 453
SaErrorT ambHpiAssetTagGet(SaHpiSessionIdT SessionId, SaHpiTextBufferT* AssetTag) {
  return amb::ClientCall(453, {&SessionId}, {AssetTag});
}

// 454
SaErrorT ambHpiAssetTagSet(SaHpiSessionIdT SessionId, const SaHpiTextBufferT* AssetTag) {
  return amb::ClientCall(454, {&SessionId, AssetTag}, {});
}

// 455
SaErrorT ambHpiLocationGet(SaHpiSessionIdT SessionId, SaHpiTextBufferT* Location) {
  return amb::ClientCall(455, {&SessionId}, {Location});
}

// 456
SaErrorT ambHpiLocationSet(SaHpiSessionIdT SessionId, const SaHpiTextBufferT* Location) {
  return amb::ClientCall(456, {&SessionId, Location}, {});
}

// 480
SaErrorT ambHpiDeviceDescriptionGet(SaHpiSessionIdT SessionId, SaHpiTextBufferT* Description) {
  return amb::ClientCall(480, {&SessionId}, {Description});
}

// 479
SaErrorT ambHpiDeviceDescriptionSet(SaHpiSessionIdT SessionId, const SaHpiTextBufferT* Description) {
  return amb::ClientCall(479, {&SessionId, Description}, {});
}

// 466
SaErrorT ambHpiW1PollIntervalGet(SaHpiSessionIdT SessionId, SaHpiUint32T* IntervalMs) {
  return amb::ClientCall(466, {&SessionId}, {IntervalMs});
}

// 467
SaErrorT ambHpiW1PollIntervalSet(SaHpiSessionIdT SessionId, SaHpiUint32T IntervalMs) {
  return amb::ClientCall(467, {&SessionId, &IntervalMs}, {});
}

// 470
SaErrorT ambHpiLuaConfigurationGet(SaHpiSessionIdT SessionId, SaHpiUint8T* Enabled, SaHpiUint32T* ExecutionTimeoutMs) {
  return amb::ClientCall(470, {&SessionId}, {Enabled, ExecutionTimeoutMs});
}

// 471
SaErrorT ambHpiLuaConfigurationSet(SaHpiSessionIdT SessionId, SaHpiUint8T Enabled, SaHpiUint32T ExecutionTimeoutMs) {
  return amb::ClientCall(471, {&SessionId, &Enabled, &ExecutionTimeoutMs}, {});
}

// 474
SaErrorT ambHpiLuaVerifyScript(SaHpiSessionIdT SessionId, const SaHpiTextBufferT* ScriptPath, SaHpiTextBufferT* Message, SaHpiUint8T* Valid) {
  // The request carries the script's path, not its text. Message and Valid come back together, so
  // the verdict must be read from Valid and not from whether Message holds text.
  return amb::ClientCall(474, {&SessionId, ScriptPath}, {Message, Valid});
}

// 468
SaErrorT ambHpiSensorAssertionDelayGet(SaHpiSessionIdT SessionId, SaHpiUint32T Resource, SaHpiUint32T Sensor, SaHpiUint32T* DelaysMs) {
  // DelaysMs is a bare pointer without an element count. The amount written is fixed by call 468,
  // and the caller's storage must have room for it.
  return amb::ClientCall(468, {&SessionId, &Resource, &Sensor}, {DelaysMs});
}

// 469
SaErrorT ambHpiSensorAssertionDelaySet(SaHpiSessionIdT SessionId, SaHpiUint32T Resource, SaHpiUint32T Sensor, SaHpiUint16T EventStateMask, const SaHpiUint32T* DelaysMs) {
  // EventStateMask is 16 bits wide and stands before the delays. DelaysMs is passed without an
  // ampersand because it already points at the first value.
  return amb::ClientCall(469, {&SessionId, &Resource, &Sensor, &EventStateMask, DelaysMs}, {});
}

// 485
SaErrorT ambHpiSensorDeassertionDelayGet(SaHpiSessionIdT SessionId, SaHpiUint32T Resource, SaHpiUint32T Sensor, SaHpiUint32T* DelaysMs) {
  return amb::ClientCall(485, {&SessionId, &Resource, &Sensor}, {DelaysMs});
}

// 486
SaErrorT ambHpiSensorDeassertionDelaySet(SaHpiSessionIdT SessionId, SaHpiUint32T Resource, SaHpiUint32T Sensor, SaHpiUint16T EventStateMask, const SaHpiUint32T* DelaysMs) {
  // Has the same signature and input order as call 469, so the number alone separates deassertion
  // delays from assertion delays. A copied number would change the wrong set without any compile
  // error.
  return amb::ClientCall(486, {&SessionId, &Resource, &Sensor, &EventStateMask, DelaysMs}, {});
}

// 472
SaErrorT ambHpiSupportedDriverListGet(SaHpiSessionIdT SessionId, const SaHpiTextBufferT* Bus, SaHpiUint32T Index, SaHpiUint32T* NextIndex, SaHpiTextBufferT* DriverName) {
  return amb::ClientCall(472, {&SessionId, Bus, &Index}, {NextIndex, DriverName});
}

// 487
SaErrorT ambHpiGetResourceInventoryField(SaHpiSessionIdT SessionId, SaHpiUint32T Resource, SaHpiUint32T AreaType, SaHpiUint32T FieldType, SaHpiTextBufferT* FieldText) {
  // Finds the text by area type and field type in one exchange, whereas saHpiIdrFieldGet works
  // with area and field ids and returns a whole field record.
  return amb::ClientCall(487, {&SessionId, &Resource, &AreaType, &FieldType}, {FieldText});
}

// 488
SaErrorT ambHpiSensorOffsetGet(SaHpiSessionIdT SessionId, SaHpiUint32T Resource, SaHpiUint32T Sensor, SaHpiFloat64T* Offset) {
  return amb::ClientCall(488, {&SessionId, &Resource, &Sensor}, {Offset});
}

// 489
SaErrorT ambHpiSensorOffsetSet(SaHpiSessionIdT SessionId, SaHpiUint32T Resource, SaHpiUint32T Sensor, SaHpiFloat64T Offset) {
  // Offset is a 64-bit floating-point value passed by address like the integers. Narrowing the
  // parameter to a smaller type would change how many bytes lie behind that address.
  return amb::ClientCall(489, {&SessionId, &Resource, &Sensor, &Offset}, {});
}

// 491
SaErrorT ambHpiConfigUpdateCountGet(SaHpiSessionIdT SessionId, SaHpiUint32T* UpdateCount) {
  return amb::ClientCall(491, {&SessionId}, {UpdateCount});
}

// 493
SaErrorT ambHpiControlAnalogFloatSet(SaHpiSessionIdT SessionId, SaHpiUint32T Resource, SaHpiUint32T Control, SaHpiUint32T Mode, SaHpiFloat64T Value) {
  return amb::ClientCall(493, {&SessionId, &Resource, &Control, &Mode, &Value}, {});
}

// 492
SaErrorT ambHpiControlAnalogFloatGet(SaHpiSessionIdT SessionId, SaHpiUint32T Resource, SaHpiUint32T Control, SaHpiUint32T* Mode, SaHpiFloat64T* Value) {
  // Mode precedes Value in the reply, matching the order in which call 493 sends them. This pair
  // also has the getter on the lower number.
  return amb::ClientCall(492, {&SessionId, &Resource, &Control}, {Mode, Value});
}

// 494
SaErrorT ambHpiControlAnalogRangeFloatGet(SaHpiSessionIdT SessionId, SaHpiUint32T Resource, SaHpiUint32T Control, SaHpiFloat64T* Minimum, SaHpiFloat64T* Maximum, SaHpiFloat64T* Default) {
  // Three outputs of one type again: the order minimum, maximum, default is the sole thing that
  // tells them apart.
  return amb::ClientCall(494, {&SessionId, &Resource, &Control}, {Minimum, Maximum, Default});
}
