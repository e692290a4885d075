// Managed-sensor, reachability and instrument-count calls of the API client library.
#include <algorithm>
#include <cstring>

#include "client/amb_client.h"
#include "client/client_call.h"
#include "client/client_checks.h"
#include "common/hpi_validate.h"

// 165
SaErrorT ambHpiSensorNameGet(SaHpiSessionIdT SessionId, SaHpiUint32T SensorNum, SaHpiTextBufferT* Name) {
  // In these wrappers the number names the call, the first brace list holds the inputs and the
  // second the outputs, both in list order. By-value parameters go in by address, while text
  // buffers are pointers already. The addresses of SessionId and SensorNum die when this function
  // returns, so they must not be kept beyond the call.
  return amb::ClientCall(165, {&SessionId, &SensorNum}, {Name});
}

// 166
SaErrorT ambHpiSensorNameSet(SaHpiSessionIdT SessionId, SaHpiUint32T SensorNum, const SaHpiTextBufferT* Name) {
  // Name sits in the input list here and takes no ampersand: &Name would hand over the address of
  // the local pointer variable instead of the text buffer.
  return amb::ClientCall(166, {&SessionId, &SensorNum, Name}, {});
}

// 167
SaErrorT ambHpiSensorDescriptionGet(SaHpiSessionIdT SessionId, SaHpiUint32T SensorNum, SaHpiTextBufferT* Description) {
  return amb::ClientCall(167, {&SessionId, &SensorNum}, {Description});
}

// 168
SaErrorT ambHpiSensorDescriptionSet(SaHpiSessionIdT SessionId, SaHpiUint32T SensorNum, const SaHpiTextBufferT* Description) {
  return amb::ClientCall(168, {&SessionId, &SensorNum, Description}, {});
}

// 169
SaErrorT ambHpiSensorUserTypeGet(SaHpiSessionIdT SessionId, SaHpiUint32T SensorNum, SaHpiTextBufferT* UserType, SaHpiTextBufferT* UserSubType) {
  // Both outputs have the same type, so their place in the list alone tells type from subtype. A
  // swap would still compile and exchange the two texts.
  return amb::ClientCall(169, {&SessionId, &SensorNum}, {UserType, UserSubType});
}

// 170
SaErrorT ambHpiSensorUserTypeSet(SaHpiSessionIdT SessionId, SaHpiUint32T SensorNum, const SaHpiTextBufferT* UserType, const SaHpiTextBufferT* UserSubType) {
  return amb::ClientCall(170, {&SessionId, &SensorNum, UserType, UserSubType}, {});
}

// 171
SaErrorT ambHpiSensorCoordinatesGet(SaHpiSessionIdT SessionId, SaHpiSensorNumT SensorNum, SaHpiTextBufferT* X, SaHpiTextBufferT* Y, SaHpiTextBufferT* Z, SaHpiUint8T* Flag) {
  // The flag is not carried by the call; it is required all the same.
  if (X == nullptr || Y == nullptr || Z == nullptr || Flag == nullptr) return SA_ERR_HPI_INVALID_PARAMS;
  // Just the three texts can be filled in. *Flag keeps whatever the caller had stored there, so it
  // must not be read as a result.
  return amb::ClientCall(171, {&SessionId, &SensorNum}, {X, Y, Z});
}

// 172
SaErrorT ambHpiSensorCoordinatesSet(SaHpiSessionIdT SessionId, SaHpiSensorNumT SensorNum, const SaHpiTextBufferT* X, const SaHpiTextBufferT* Y, const SaHpiTextBufferT* Z, SaHpiUint8T Flag) {
  (void)Flag;  // not carried by the call
  return amb::ClientCall(172, {&SessionId, &SensorNum, X, Y, Z}, {});
}

// 173
SaErrorT ambHpiSensorAttach(SaHpiSessionIdT SessionId, SaHpiUint32T SensorNum, SaHpiUint32T ResourceId, SaHpiUint32T PhysSensorNum) {
  // The last three inputs share one integer type, so the compiler cannot catch a wrong order.
  // Attaching sensor 5 to physical sensor 7 of resource 2 sends 5, 2, 7 after the session.
  return amb::ClientCall(173, {&SessionId, &SensorNum, &ResourceId, &PhysSensorNum}, {});
}

// 174
SaErrorT ambHpiSensorDetach(SaHpiSessionIdT SessionId, SaHpiUint32T SensorNum) {
  return amb::ClientCall(174, {&SessionId, &SensorNum}, {});
}

// 175
SaErrorT ambHpiSensorAttachStateGet(SaHpiSessionIdT SessionId, SaHpiUint32T SensorNum, SaHpiUint32T* AttachState, SaHpiUint32T* ResourceId, SaHpiUint32T* PhysSensorNum, SaHpiEntityPathT* EntityPath) {
  // The resource and physical number come back in the same order in which ambHpiSensorAttach sends
  // them, with the state in front and the entity path behind.
  return amb::ClientCall(175, {&SessionId, &SensorNum}, {AttachState, ResourceId, PhysSensorNum, EntityPath});
}

// 176
SaErrorT ambHpiSensorManage(SaHpiSessionIdT SessionId, SaHpiUint32T ResourceId, SaHpiUint32T PhysSensorNum, SaHpiUint8T Create, SaHpiUint32T* SensorNum) {
  // Inputs run from the physical side to the managed side: a resource and physical number go in
  // and the managed SensorNum comes out. Create is a one-byte flag and travels last.
  return amb::ClientCall(176, {&SessionId, &ResourceId, &PhysSensorNum, &Create}, {SensorNum});
}

// 177
SaErrorT ambHpiSensorManagedNumGet(SaHpiSessionIdT SessionId, SaHpiUint32T ResourceId, SaHpiUint32T PhysSensorNum, SaHpiUint32T* SensorNum) {
  // Takes the same resource and physical number pair as ambHpiSensorManage but has no Create
  // input.
  return amb::ClientCall(177, {&SessionId, &ResourceId, &PhysSensorNum}, {SensorNum});
}

// 349
SaErrorT ambHpiInstrumentCountGet(SaHpiSessionIdT SessionId, SaHpiUint32T ResourceId, SaHpiUint32T RdrType, SaHpiUint32T* Count) {
  return amb::ClientCall(349, {&SessionId, &ResourceId, &RdrType}, {Count});
}

// 350
SaErrorT ambHpiTotalInstrumentCountGet(SaHpiSessionIdT SessionId, SaHpiUint32T RdrType, SaHpiUint32T* Count) {
  // Without a ResourceId the count is not tied to one resource, unlike ambHpiInstrumentCountGet,
  // which sends the resource ahead of RdrType.
  return amb::ClientCall(350, {&SessionId, &RdrType}, {Count});
}

// 351
SaErrorT ambHpiExternalSensorCountGet(SaHpiSessionIdT SessionId, SaHpiUint32T* Count) {
  return amb::ClientCall(351, {&SessionId}, {Count});
}

// 159
SaErrorT ambServerReachabilityAdd(SaHpiSessionIdT SessionId, const SaHpiTextBufferT* Destination, SaHpiUint32T SuccessfulPingsCount, SaHpiUint32T UnsuccessfulPingsCount, SaHpiUint32T SecondsWaitAfterSuccessful, SaHpiUint32T SecondsWaitAfterUnsuccessful, SaHpiUint32T SecondsBeforeResuming, SaHpiUint8T Enabled, SaHpiUint32T* EntryNumber) {
  // Five 32-bit settings follow the destination, and their order is all that tells them apart.
  // Enabled is the one narrower value. The EntryNumber handed back is the key that the set,
  // delete, enable and get calls below take.
  return amb::ClientCall(159, {&SessionId, Destination, &SuccessfulPingsCount, &UnsuccessfulPingsCount, &SecondsWaitAfterSuccessful, &SecondsWaitAfterUnsuccessful, &SecondsBeforeResuming, &Enabled}, {EntryNumber});
}

// 160
SaErrorT ambServerReachabilitySet(SaHpiSessionIdT SessionId, SaHpiUint32T EntryNumber, const SaHpiTextBufferT* Destination, SaHpiUint32T SuccessfulPingsCount, SaHpiUint32T UnsuccessfulPingsCount, SaHpiUint32T SecondsWaitAfterSuccessful, SaHpiUint32T SecondsWaitAfterUnsuccessful, SaHpiUint32T SecondsBeforeResuming, SaHpiUint8T Enabled) {
  // EntryNumber goes between the session and the destination; the rest keeps the order of
  // ambServerReachabilityAdd. The whole entry is sent, so to change one setting, pass the current
  // values for the others as well.
  return amb::ClientCall(160, {&SessionId, &EntryNumber, Destination, &SuccessfulPingsCount, &UnsuccessfulPingsCount, &SecondsWaitAfterSuccessful,
                               &SecondsWaitAfterUnsuccessful, &SecondsBeforeResuming, &Enabled}, {});
}

// 161
SaErrorT ambServerReachabilityGetCount(SaHpiSessionIdT SessionId, SaHpiUint32T* Count) {
  return amb::ClientCall(161, {&SessionId}, {Count});
}

// 162
SaErrorT ambServerReachabilityDelete(SaHpiSessionIdT SessionId, SaHpiUint32T EntryNumber) {
  return amb::ClientCall(162, {&SessionId, &EntryNumber}, {});
}

// 163
SaErrorT ambServerReachabilitySetEnabled(SaHpiSessionIdT SessionId, SaHpiUint32T EntryNumber, SaHpiUint8T Enabled) {
  // Switches one entry without resending its destination and timings, which
  // ambServerReachabilitySet would require.
  return amb::ClientCall(163, {&SessionId, &EntryNumber, &Enabled}, {});
}

// 164
SaErrorT ambServerReachabilityGet(SaHpiSessionIdT SessionId, SaHpiUint32T EntryNumber, SaHpiTextBufferT* Destination, SaHpiUint32T* SuccessfulPingsCount, SaHpiUint32T* UnsuccessfulPingsCount, SaHpiUint32T* SecondsWaitAfterSuccessful, SaHpiUint32T* SecondsWaitAfterUnsuccessful, SaHpiUint32T* SecondsBeforeResuming, SaHpiUint8T* Enabled, SaHpiUint8T* Reachable, SaHpiUint8T* Unreachable) {
  // All nine outputs are required. A single null pointer ends the function here, before the call
  // is made, so none of the caller's variables has been touched.
  if (Destination == nullptr || SuccessfulPingsCount == nullptr || UnsuccessfulPingsCount == nullptr || SecondsWaitAfterSuccessful == nullptr ||
      SecondsWaitAfterUnsuccessful == nullptr || SecondsBeforeResuming == nullptr || Enabled == nullptr || Reachable == nullptr || Unreachable == nullptr) {
    return SA_ERR_HPI_INVALID_PARAMS;
  }
  // The first seven outputs mirror the settings order of ambServerReachabilitySet. Reachable and
  // Unreachable are two separate flags that the add and set calls have no input for.
  return amb::ClientCall(164, {&SessionId, &EntryNumber}, {Destination, SuccessfulPingsCount, UnsuccessfulPingsCount, SecondsWaitAfterSuccessful,
                                                          SecondsWaitAfterUnsuccessful, SecondsBeforeResuming, Enabled, Reachable, Unreachable});
}
