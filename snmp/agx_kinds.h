// Column value kinds: how a table column's row index values become the
// arguments of its getter and setter, how the getter's result becomes an
// SNMP value, and what a SET of the column accepts. Every column is one
// (kind, getter, setter) triple, handled by HndRoIndexedParameter.
#pragma once

#include <net-snmp/net-snmp-config.h>
#include <net-snmp/net-snmp-includes.h>
#include <net-snmp/agent/net-snmp-agent-includes.h>

#include <cstdint>
#include <string>
#include <variant>
#include <vector>

#include "common/AmbHpi.h"
#include "common/SaHpi.h"
#include "snmp/agx_caches.h"
#include "snmp/agx_workers.h"

enum : uint32_t {
  kAgxUnsigned = 1,
  kAgxInteger = 2,
  kAgxTruth = 3,
  kAgxText = 4,
  kAgxTime = 5,
  kAgxReading = 6,
  kAgxLogRecord = 7,
  kAgxLogReadCount = 8,
  kAgxLogEventStateCount = 9,
  kAgxLogAverage = 10,
  kAgxLogMax = 11,
  kAgxLogMin = 12,
  kAgxLogDispersion = 13,
  kAgxLogEventState = 14,
  kAgxLogTimestamp = 15,
  kAgxSensorFetch = 16,
  kAgxCachedEventState = 17,
  kAgxCachedReading = 18,
  kAgxCachedTime = 19,
  kAgxReadSupported = 20,
  kAgxReadEventState = 21,
  kAgxReadText = 22,
  kAgxReadTime = 23,
  kAgxText2 = 24,
  kAgxUnsigned2 = 25,
  kAgxInteger2 = 26,
  kAgxTruth2 = 27,
  kAgxFloat2 = 28,
  kAgxReading2 = 29,
  kAgxControlState = 30,
};

// The row a getter or setter addresses: `index` for the one-index kinds,
// `resource` and `instrument` for the two-part kinds (an instrument number
// 0, kept as 65536 in the index, arrives as 0). The sensor-log kinds pass
// the sensor as `instrument` and the log record (row record - 1) as
// `index`; the log timestamp the record (row - 1) as `index`; the reading
// kinds the sensor as `instrument`; the control state the control.
struct AgxRow {
  uint32_t index = 0;
  uint32_t resource = 0;
  uint32_t instrument = 0;
};

// A value as getters give it and setters take it: Unsigned u32, Integer
// i32, Truth a byte (1 = true), Text a text buffer, Reading a sensor
// reading, Float a double, Time and Log timestamp the HPI time in
// nanoseconds, the sensor-log kinds a log record, the sensor reading kinds
// a reading with its event state, Control state a control's state.
using AgxValue = std::variant<std::monostate, uint32_t, int32_t, uint8_t, SaHpiTextBufferT, SaHpiSensorReadingT, double,
                              int64_t, AmbHpiSensorLogEntryT, AgxReadingRecord, SaHpiCtrlStateT>;

using AgxGetter = SaErrorT (*)(SaHpiSessionIdT session, const AgxRow& row, AgxValue& out);
using AgxSetter = SaErrorT (*)(SaHpiSessionIdT session, const AgxRow& row, const AgxValue& value);

// A column accessor; kind 0: the column has none.
// `check`, when given, answers a value the setter would refuse whatever the
// controller's state with the SNMP error of that refusal (0: accepted): it
// is refused in the second reserve phase, before any value of the SET is
// applied.
using AgxCheck = int (*)(const AgxValue& value);

// A change that a SET accepts now and the agent's workers make once the
// SET is over (agx_set_undo.h, AgxSetDefer): `work` runs under `key`.
struct AgxDeferred {
  uint64_t key = 0;
  AgxWork work;
};
// `defer`, when given, takes the place of the setter in a SET's action: it
// checks the change against the controller and gives what makes it; a
// failure refuses the SET.
using AgxDeferSet = SaErrorT (*)(SaHpiSessionIdT session, const AgxRow& row, const AgxValue& value,
                                 AgxDeferred& later);

struct AgxColumn {
  uint32_t kind = 0;
  AgxGetter get = nullptr;
  AgxSetter set = nullptr;
  AgxCheck check = nullptr;
  AgxDeferSet defer = nullptr;
};

// The check of an enumerated INTEGER column: the values listed, no other.
template <int32_t... Values>
int AgxOneOf(const AgxValue& value) {
  const auto* v = std::get_if<int32_t>(&value);
  return v != nullptr && ((*v == Values) || ...) ? SNMP_ERR_NOERROR : SNMP_ERR_WRONGVALUE;
}

// The getter of a client call that answers one value for the row's index.
template <typename Out, SaErrorT (*Call)(SaHpiSessionIdT, SaHpiUint32T, Out*)>
SaErrorT AgxIndexGetter(SaHpiSessionIdT session, const AgxRow& row, AgxValue& out) {
  Out value{};
  const SaErrorT rv = Call(session, row.index, &value);
  if (rv == SA_OK) out = value;
  return rv;
}

// The setter of read-only columns: -1019 without a controller call.
SaErrorT AgxReadOnlySet(SaHpiSessionIdT session, const AgxRow& row, const AgxValue& value);

// One variable of a table: `mode` is the request's (GET for every step of
// a walk), `index` the index vector (element 0 the column). The SNMP error
// code; on GET success the variable holds the value.
int HndRoIndexedParameter(netsnmp_agent_request_info* reqinfo, netsnmp_request_info* request, int mode,
                          SaHpiSessionIdT session, const std::vector<uint32_t>& index, const AgxColumn& column);

// Sets the variable to a getter's value as `kind` answers it; false when
// the value is not of the kind's type (or a control state of a type that
// has no number).
bool AgxAnswer(netsnmp_variable_list* variable, uint32_t kind, const AgxValue& value);

// The text of a sensor reading: "N/A" when not supported, else the value
// ("%lld", "%llu", "%lg", or a buffer's text up to its first NUL).
std::string AgxReadingText(const SaHpiSensorReadingT& reading);
// Sets the variable to that text as an OCTET STRING.
void agx_set_var_typed_value(netsnmp_variable_list* variable, const SaHpiSensorReadingT& reading);

// Sets the variable to the DateAndTime of an HPI time in nanoseconds.
bool AgxSetDateAndTime(netsnmp_variable_list* variable, int64_t nanoseconds);

// The number of a digital, discrete or analog control state; false for
// another type.
bool AgxControlStateValue(const SaHpiCtrlStateT& state, long& value);

// A text a SET may store: no NUL byte and no other control character (a
// byte below 0x20, or 0x7F), the rule the controller keeps for the texts
// of its users and roles.
bool AgxTextAcceptable(const u_char* bytes, size_t length);

// Text buffer of an OCTET STRING value: DataType text, English, the bytes
// up to the first zero byte and at most 255.
SaHpiTextBufferT AgxTextOfOctets(const u_char* bytes, size_t length);
