// The agent's picture of the controller: which resources exist with which
// sensors and controls (the resource map, and the maker's devices among
// them), the state of every control, the event log's state and the counts
// of the power unit. The controller event thread keeps it current and
// rebuilds the table index models after every change; control states are
// read and written by the agent's workers (agx_workers.h), so that a
// request never waits for a control.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include "common/SaHpi.h"

struct AgxControlEntry {
  uint32_t number = 0;
  uint32_t mode = 0;
  SaHpiCtrlStateT requested{};  // what SNMP reads, and what a pending set carries
  SaHpiCtrlStateT current{};    // last known to be in the controller (undoes a failed set)
  uint32_t status = 0;          // kAgxControl...
  std::chrono::steady_clock::time_point read_at{};  // when a read of the controller last ended
};

enum : uint32_t { kAgxControlIdle = 0, kAgxControlReadPending = 1, kAgxControlSetPending = 2 };

// A field of the product-information area of a device's inventory, as
// read with the device: the controller's result and, on success, the text.
struct AgxHeldField {
  SaErrorT rv = SA_ERR_HPI_NOT_PRESENT;
  SaHpiTextBufferT text{};
};

struct AgxResourceEntry {
  uint32_t id = 0;
  std::vector<uint32_t> sensors;  // in the order of the resource's RDRs
  std::vector<AgxControlEntry> controls;
  // The maker's devices only: their inventory sits behind the field bus,
  // so it is read once with the device rather than by every request.
  bool inventory_held = false;
  AgxHeldField product_name, product_version, asset_tag;
  std::vector<SaHpiRdrT> sensor_rdrs;  // likewise their sensors' RDRs
};

struct AgxSelState {
  uint32_t newest = 0;
  uint32_t oldest = 0;
  uint32_t entries = 0;
};

struct AgxIpduMap {
  uint8_t valid = 0;
  uint32_t inlets = 0, plugs = 0, phases = 0, branches = 0, outlets = 0, rcms = 0;
};

// The map's mutex: both lists, every control entry and the event-log state.
std::mutex& AgxResmapMutex();

// Rebuilds both lists from the controller (the lists keep their content
// when no session opens). The resources off the field bus are read first;
// what is read is published, and the table index models rebuilt, every
// kAgxMapPublishTime while the rest is read.
inline constexpr std::chrono::milliseconds kAgxMapPublishTime{500};
void AgxResmapFill();
// True once the map was read whole (every resource the controller listed):
// until then a resource it lacks may exist.
bool AgxResmapComplete();
// Fills `entry` from the resource's RDRs (what was read before a failure
// is kept).
void AgxResmapGetSensorList(SaHpiSessionIdT session, uint32_t id, AgxResourceEntry& entry);
void AgxResmapUpdateResource(SaHpiSessionIdT session, uint32_t id);
void AgxResmapRemoveResource(uint32_t id);
size_t AgxResmapResourceCount();
size_t AgxResmapDeviceCount();
std::vector<AgxResourceEntry> AgxResmapCopyResources();
std::vector<AgxResourceEntry> AgxResmapCopyDevices();
// The RDR of a sensor of one of the maker's devices as the map holds it;
// false when it holds none.
bool AgxResmapDeviceSensorRdr(uint32_t id, uint32_t sensor, SaHpiRdrT& rdr);
// True when the map holds `id` as one of the maker's devices.
bool AgxResmapHoldsDevice(uint32_t id);
// A product-information field (name, version or asset tag) the map holds
// of one of the maker's devices; false when it holds none.
bool AgxResmapDeviceField(uint32_t id, SaHpiIdrFieldTypeT type, AgxHeldField& field);
// The number of sensors the map holds of one of the maker's devices; false
// when the map holds no such device.
bool AgxResmapDeviceSensorCount(uint32_t id, uint32_t& count);
// The caller holds the map's mutex.
AgxControlEntry* AgxResmapFindControl(uint32_t resource, uint32_t control);
void AgxShowResourceMap();

// Control states: a read answers the last requested state at once and
// starts a refresh; a set answers at once and is carried out by a worker
// (SA_ERR_HPI_OUT_OF_SPACE when the workers' queue is full and it is
// not taken).
SaErrorT AgxResmapGetControlState(SaHpiSessionIdT any, uint32_t resource, uint32_t control, SaHpiCtrlStateT* out);
// As AgxResmapGetControlState, but a state read within `fresh` is not
// read again.
SaErrorT AgxResmapGetControlStateHeld(uint32_t resource, uint32_t control, SaHpiCtrlStateT* out,
                                      std::chrono::milliseconds fresh);
SaErrorT AgxResmapSetControlState(SaHpiSessionIdT any, uint32_t resource, uint32_t control,
                                  const SaHpiCtrlStateT* state);
SaErrorT AgxResmapSetControlStateSync(SaHpiSessionIdT session, uint32_t resource, uint32_t control, uint32_t mode,
                                      const SaHpiCtrlStateT& state, bool mark);
// Records a state that a set outside the control workers put into the
// controller: the state SNMP reads and the last known one. A read pending
// for the control may have read the state before the set: what it brings
// no longer becomes the state SNMP reads.
void AgxResmapNoteControlState(uint32_t resource, uint32_t control, const SaHpiCtrlStateT& state);

// The event log: newest and oldest entry ids and the number of entries;
// also resets the model of the "SEL list of entries table".
AgxSelState AgxSelRefresh(SaHpiSessionIdT session);
// The state the last refresh found.
AgxSelState AgxSelCurrent();
// The entry id of the row-th oldest entry (row from 1) by the controller's
// numbering, given the oldest entry's id and the number of entries.
uint32_t AgxSelEntryIdOfRow(const AgxSelState& sel, uint32_t row);
// Reads the entry of a row of the "SEL list of entries table": the row-th
// oldest (refreshes the state when that fails or no output is given).
SaErrorT AgxSelEventGet(SaHpiSessionIdT session, uint32_t row, SaHpiEventLogEntryT* out);

// The power unit's counts, in a session of its own.
AgxIpduMap AgxIpduGetMap();
// The map the index builder read last (for the iPDU scalars).
AgxIpduMap AgxIpduCurrent();
void AgxIpduKeep(const AgxIpduMap& map);

// Starts a thread of the agent: the termination signals stay with the main
// thread, whose wait for requests they have to end.
std::thread AgxStartThread(std::function<void()> work);

// The controller event thread: keeps the map and the index models current
// for as long as the agent runs.
void AgxStartEventThread();
// Ends it (the agent's shutdown).
void AgxStopEventThread();
// True once the thread is asked to end (a rebuild stops there).
bool AgxEventThreadStopping();
void AgxOnSigpipe(int);
// Network adapters counted by the event thread (5 before the first count).
uint32_t AgxNetworkAdapterCount();
