// Checks of caller-supplied HPI records against the HPI rules and, where the
// record belongs to an instrument, against that instrument's record. Pure
// functions over the caller's records; only the threshold check logs.
#pragma once

#include "common/SaHpi.h"

// True when the text buffer is valid for its data type (null is invalid).
bool IsValidTextBuffer(const SaHpiTextBufferT* buffer);

// 0 when the event is a valid user event, else SA_ERR_HPI_INVALID_PARAMS.
SaErrorT ValidateUserEvent(const SaHpiEventT& event);

// 0, SA_ERR_HPI_INVALID_PARAMS, SA_ERR_HPI_INVALID_DATA or SA_ERR_HPI_READ_ONLY.
// `state` may be null (allowed in AUTO mode only).
SaErrorT ValidateControlState(const SaHpiCtrlRecT& record, SaHpiCtrlModeT mode, const SaHpiCtrlStateT* state);

// 0, SA_ERR_HPI_INVALID_CMD, SA_ERR_HPI_INVALID_PARAMS or SA_ERR_HPI_INVALID_DATA.
SaErrorT ValidateSensorThresholds(const SaHpiSensorThresholdsT& thresholds, const SaHpiRdrT& rdr);

// True when a resource may go from hot-swap state `from` to `to`.
bool IsValidHotSwapTransition(SaHpiHsStateT from, SaHpiHsStateT to);
