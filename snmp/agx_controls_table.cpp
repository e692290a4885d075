// "Controls table": the mode and state of every control of a resource other
// than 0, index = resource id, control number. Column 2 reads and sets the
// controller's state; column 3 answers the state last asked for at once and
// leaves the controller's part to the control workers.
#include <utility>

#include "client/amb_client.h"
#include "snmp/agx_objects.h"
#include "snmp/agx_resmap.h"
#include "snmp/agx_row_cache.h"

namespace {

// The control's mode and state, read once for the columns of its row (a
// SET reads them afresh).
constexpr char kControlRead = 0;

SaErrorT ReadControl(SaHpiSessionIdT session, const AgxRow& row, SaHpiCtrlModeT& mode, SaHpiCtrlStateT& state) {
  std::pair<SaHpiCtrlModeT, SaHpiCtrlStateT> read{};
  const SaErrorT rv = AgxRowRead<std::pair<SaHpiCtrlModeT, SaHpiCtrlStateT>>(
      {&kControlRead, row.resource, row.instrument}, read,
      [=](auto& control) { return saHpiControlGet(session, row.resource, row.instrument, &control.first, &control.second); });
  mode = read.first;
  state = read.second;
  return rv;
}

SaErrorT Mode(SaHpiSessionIdT session, const AgxRow& row, AgxValue& out) {
  SaHpiCtrlModeT mode = 0;
  SaHpiCtrlStateT state{};
  const SaErrorT rv = ReadControl(session, row, mode, state);
  if (rv == SA_OK) out = static_cast<int32_t>(mode + 1);
  return rv;
}

// The new mode (1 automatic, 2 manual) with the state as it is now.
SaErrorT SetMode(SaHpiSessionIdT session, const AgxRow& row, const AgxValue& value) {
  SaHpiCtrlModeT mode = 0;
  SaHpiCtrlStateT state{};
  const SaErrorT rv = saHpiControlGet(session, row.resource, row.instrument, &mode, &state);
  if (rv != SA_OK) return rv;
  return saHpiControlSet(session, row.resource, row.instrument, static_cast<SaHpiCtrlModeT>(std::get<int32_t>(value) - 1),
                         &state);
}

// A control that cannot be read (a write-only one) reads as digital 0.
SaErrorT State(SaHpiSessionIdT session, const AgxRow& row, AgxValue& out) {
  SaHpiCtrlModeT mode = 0;
  SaHpiCtrlStateT state{};
  SaErrorT rv = ReadControl(session, row, mode, state);
  if (rv == SA_ERR_HPI_INVALID_CMD) {
    state = SaHpiCtrlStateT{};
    rv = SA_OK;
  }
  if (rv == SA_OK) out = state;
  return rv;
}

// The new state with the control's current mode.
SaErrorT SetState(SaHpiSessionIdT session, const AgxRow& row, const AgxValue& value) {
  SaHpiCtrlModeT mode = 0;
  SaHpiCtrlStateT current{};
  const SaErrorT rv = saHpiControlGet(session, row.resource, row.instrument, &mode, &current);
  if (rv != SA_OK) return rv;
  return AgxResmapSetControlStateSync(session, row.resource, row.instrument, mode,
                                      std::get<SaHpiCtrlStateT>(value), true);
}

SaErrorT RequestedState(SaHpiSessionIdT session, const AgxRow& row, AgxValue& out) {
  SaHpiCtrlStateT state{};
  const SaErrorT rv = AgxResmapGetControlState(session, row.resource, row.instrument, &state);
  if (rv == SA_OK) out = state;
  return rv;
}

SaErrorT SetRequestedState(SaHpiSessionIdT session, const AgxRow& row, const AgxValue& value) {
  return AgxResmapSetControlState(session, row.resource, row.instrument, &std::get<SaHpiCtrlStateT>(value));
}

constexpr AgxColumn kColumns[] = {
    {kAgxInteger2, Mode, SetMode, AgxOneOf<1, 2>},
    {kAgxControlState, State, SetState},
    {kAgxControlState, RequestedState, SetRequestedState},
};

}  // namespace

std::span<const AgxColumn> AgxControlsColumns() { return kColumns; }
