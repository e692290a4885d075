// HPDL evaluation: entry points, operators, references, variables, sensors,
// controls and the alarm-table queries.
#include <strings.h>

#include <cmath>
#include <cstring>
#include <functional>

#include "common/eal_log.h"
#include "controller/api/hpi_service_links.h"
#include "controller/core/resource0/groups.h"
#include "controller/events/alarm_table.h"
#include "controller/events/hpdl_expression.h"
#include "controller/events/hpdl_variables.h"

namespace {

// The field table for expressions evaluated without a record: the search in EvaluateReference
// finds nothing, so a bare name fails while $ variables still work. It is static because contexts
// keep a pointer to it.
const cHpdlFieldTable& EmptyTable() {
  static const cHpdlFieldTable table;
  return table;
}

cAmbHpiSensorReadingT SignedValue(int64_t v) { return cAmbHpiSensorReadingT::FromInt64(v); }

// The walk over the alarm table for alarm_exists and alarm_count: calls
// `visit` for each alarm until it returns false. False when there is no
// alarm table to walk.
bool WalkAlarmTable(const std::function<bool(const cAmbAlarmTableEntry&)>& visit) {
  // A missing service object and a missing table both give false. An empty table gives true
  // without a single visit, so the caller can tell "no table" from "no alarms".
  cAmbHpiExpressionServices* services = HpdlServices();
  cAmbAlarmTable* table = services != nullptr ? services->AlarmTable() : nullptr;
  if (table == nullptr) return false;
  // The same structure is cursor and result: each GetNextAlarm call gets the alarm that the last
  // one returned, and the zero id and timestamp start the walk. Its id and timestamp must not be
  // changed between calls.
  cAmbAlarmTable::Alarm alarm;
  alarm.AlarmId = 0;
  alarm.Timestamp = 0;
  for (;;) {
    const SaErrorT rv = table->GetNextAlarm(&alarm);
    if (rv == SA_ERR_HPI_NOT_PRESENT) break;
    if (rv != SA_OK) {
      eal_log(EAL_ZONE_ERROR, "EvaluateOnAlarmTable: alarmTable->GetNextAlarm returned error %d\n", rv);
      break;
    }
    // The entry lives for one round only, so a visitor must not keep a pointer to it after it
    // returns.
    cAmbAlarmTableEntry entry{};
    entry.Alarm = alarm;
    entry.SensorType = alarm.SensorType;
    entry.EventCategory = alarm.EventCategory;
    if (!visit(entry)) break;
  }
  return true;
}

}  // namespace

// The type decides which union member is read. An unsigned value must not go through the signed
// member: 18446744073709551615 would turn into -1. A value that is not supported falls through to
// the signed member, so callers that care must check IsSupported() first.
double cHpdlExpression::ReadingAsDouble(const cAmbHpiSensorReadingT& value) {
  if (value.IsSupported() && value.Type == SAHPI_SENSOR_READING_TYPE_FLOAT64) return value.Value.SensorFloat64;
  if (value.IsSupported() && value.Type == SAHPI_SENSOR_READING_TYPE_UINT64) {
    return static_cast<double>(value.Value.SensorUint64);
  }
  return static_cast<double>(value.Value.SensorInt64);
}

// A number decides before a text does: a value of 0 that also carries a text is false. A text
// alone is true unless it is empty. With neither, the result is false and `known` is false, which
// lets a caller tell "unknown" from "no".
bool cHpdlExpression::Truth(const cAmbHpiSensorReadingT& value, bool* known) {
  *known = true;
  if (value.IsSupported()) {
    if (value.Type == SAHPI_SENSOR_READING_TYPE_FLOAT64) return value.Value.SensorFloat64 != 0.0;
    return value.Value.SensorInt64 != 0;
  }
  if (value.IsText) return !value.Text.empty();
  *known = false;
  return false;
}

// ---------------------------------------------------------------------------
// Entry points

bool cHpdlExpression::EvaluateEntry(cAmbHpiSensorReadingT& out, const cHpdlEvalContext& ctx) {
  // An expression whose names could not be resolved at load time may be marked for a later try,
  // which happens here on first use. Success is remembered in m_Resolved; after a failure the next
  // evaluation tries again.
  if (!m_Resolved) {
    if (!m_ResolveLater) {
      eal_log(EAL_ZONE_ERROR, "cHpdlExpression::Evaluate: expression \"%s\" hasn't been resolved before\n",
              m_Name.c_str());
      return false;
    }
    std::string unresolved;
    // The root of the expression is the last item, and operands are indexes into the same list.
    // Resolving and evaluating both start there and work down.
    m_Resolved = !m_Items.empty() &&
                 ResolveItem(static_cast<int>(m_Items.size()) - 1, HpdlEventFieldTable(), unresolved);
    if (!m_Resolved) {
      eal_log(EAL_ZONE_INFO, "cHpdlExpression::Evaluate: Postponed resolve \"%s\" isn't OK, unresolved symbols: %s\n",
              m_Name.c_str(), unresolved.c_str());
      return false;
    }
    eal_log(EAL_ZONE_INFO, "cHpdlExpression::Evaluate: Postponed resolve \"%s\" is OK\n", m_Name.c_str());
  }
  if (m_Items.empty()) return false;
  return EvaluateItem(out, static_cast<int>(m_Items.size()) - 1, ctx);
}

// Evaluates without any record, so the expression can use constants, variables, sensors and
// controls but no field names.
bool cHpdlExpression::Evaluate(cAmbHpiSensorReadingT& out) {
  cHpdlEvalContext ctx;
  ctx.Table = &EmptyTable();
  return EvaluateEntry(out, ctx);
}

// Table and Record belong together: the accessors of the table get the record as an untyped
// pointer, so a table paired with another kind of record would read the wrong memory. The event is
// only referred to and must live until the call returns.
bool cHpdlExpression::EvaluateForEvent(cAmbHpiSensorReadingT& out, const SaHpiEventT& event) {
  cHpdlEvalContext ctx;
  ctx.Table = &HpdlEventFieldTable();
  ctx.Record = &event;
  return EvaluateEntry(out, ctx);
}

bool cHpdlExpression::EvaluateForVerification(cAmbHpiSensorReadingT& out, const cHpdlVerifyContext& context) {
  cHpdlEvalContext ctx;
  ctx.Table = &HpdlVerifyFieldTable();
  ctx.Record = &context;
  // With this flag EvaluateSensor gives an unsupported value instead of asking the sensor service,
  // so the result does not depend on current readings.
  ctx.Verification = true;
  return EvaluateEntry(out, ctx);
}

// ---------------------------------------------------------------------------
// Items

bool cHpdlExpression::EvaluateItem(cAmbHpiSensorReadingT& out, int index, const cHpdlEvalContext& ctx) {
  // Each operand passes through here, so this check covers the operand indexes of all nested
  // items. False means that the evaluation failed and ends the whole expression, apart from
  // operands that are not reached; true with an unsupported value means that the value is unknown,
  // and the operators go on with it.
  if (index < 0 || static_cast<size_t>(index) >= m_Items.size()) {
    eal_log(EAL_ZONE_ERROR, "EvaluateItem: item index %d is out of range (>=%zd)\n", index, m_Items.size());
    return false;
  }
  const cHpdlExpressionItem& item = m_Items[index];
  switch (item.Kind) {
    case kHpdlReference: return EvaluateReference(out, item.Text, ctx);
    case kHpdlInteger: out = SignedValue(item.IntValue); return true;
    case kHpdlReal: out = cAmbHpiSensorReadingT::FromFloat64(item.RealValue); return true;
    case kHpdlString: out = cAmbHpiSensorReadingT::FromText(item.Text); return true;
    case kHpdlOperator: return EvaluateOperator(out, index, ctx);
    case kHpdlSensor: return EvaluateSensor(out, item, ctx);
    case kHpdlControl: return EvaluateControl(out, item, ctx);
    case kHpdlFunction: return EvaluateFunction(out, index, ctx);
    case kHpdlIndexed: return EvaluateIndexed(out, item, ctx);
    default:
      eal_log(EAL_ZONE_ERROR, "EvaluateItem: unknown item type: %d in item %d\n", item.Kind, index);
      return false;
  }
}

// Reads a variable from the store. One that was never set gives the integer 0 along with false,
// and callers within expressions ignore the false, so an unset variable simply counts as 0. For a
// name without the leading $, `out` is left untouched.
bool HpdlEvaluateVariable(cAmbHpiSensorReadingT& out, const std::string& name) {
  eal_log(EAL_ZONE_INFO, "Evaluate variable %s\n", name.c_str());
  if (name.empty() || name[0] != '$') return false;
  if (HpdlVariableGet(name, &out)) {
    eal_log(EAL_ZONE_INFO, "Evaluate variable %s, return true\n", name.c_str());
    return true;
  }
  out = cAmbHpiSensorReadingT::FromInt64(0);
  eal_log(EAL_ZONE_INFO, "Evaluate variable %s, return false\n", name.c_str());
  return false;
}

bool HpdlAssignVariable(const std::string& name, const cAmbHpiSensorReadingT& value) {
  eal_log(EAL_ZONE_INFO, "Assign variable %s\n", name.c_str());
  if (name.empty() || name[0] != '$') return false;
  // The second $ makes a variable persistent: $$limit is saved, $limit is not. For a persistent
  // one, false means that the saving failed, and the assignment in the expression then fails too.
  if (name.size() > 1 && name[1] == '$') {
    eal_log(EAL_ZONE_INFO, "Assign variable %s, persistent\n", name.c_str());
    if (!HpdlVariableSet(name, value)) {
      eal_log(EAL_ZONE_ERROR, "Assign variable %s: the persistent variables could not be saved\n", name.c_str());
      return false;
    }
  } else {
    size_t before = 0;
    // The count is taken under the store's lock; the line is logged after.
    const bool stored = HpdlVariableSet(name, value, &before);
    eal_log(EAL_ZONE_INFO,
            "Assign variable %s, non-persistent, result=%lf, has_string=%d, supported=%d, map size=%d\n",
            name.c_str(), cHpdlExpression::ReadingAsDouble(value), value.IsText ? 1 : 0, value.IsSupported() ? 1 : 0,
            static_cast<int>(before));
    if (!stored) return false;
  }
  eal_log(EAL_ZONE_INFO, "Assign variable %s, return true\n", name.c_str());
  return true;
}

// A name with $ goes to the variable store and the context is not asked. Other names are looked up
// in the table of the context without regard to case. An unknown name fails the evaluation, while
// a known field without an accessor gives an unsupported value and succeeds.
bool cHpdlExpression::EvaluateReference(cAmbHpiSensorReadingT& out, const std::string& name,
                                        const cHpdlEvalContext& ctx) {
  if (!name.empty() && name[0] == '$') {
    HpdlEvaluateVariable(out, name);
    return true;
  }
  if (ctx.Table == nullptr) return false;
  for (const cHpdlFieldEntry& entry : *ctx.Table) {
    if (strcasecmp(entry.Name, name.c_str()) != 0) continue;
    if (entry.Accessor != nullptr) {
      // Fields pass through a signed 32-bit number, so an unsigned field of 0xFFFFFFFF arrives as
      // -1.
      const int32_t v = entry.Accessor(ctx.Record);
      out = SignedValue(v);
      if (entry.ToText != nullptr) {
        // The value now carries both number and text. Truth() still goes by the number, so the
        // text does not change a condition.
        out.IsText = true;
        out.Text = entry.ToText(v);
      }
      return true;
    }
    // Text without a value has no getter in these tables: the field has no
    // meaning for this context.
    out = cAmbHpiSensorReadingT();
    return true;
  }
  return false;
}

// ---------------------------------------------------------------------------
// Operators

bool cHpdlExpression::EvaluateOperator(cAmbHpiSensorReadingT& out, int index, const cHpdlEvalContext& ctx) {
  const cHpdlExpressionItem item = m_Items[index];
  const int code = item.Code;
  const size_t count = item.Operands.size();
  // Plus and minus have the lowest codes and take one or two operands, as in -a and a - b. The
  // other operators have a fixed count. This relies on the order of the codes, and the operand
  // accesses below rely on this check.
  if (code > kHpdlOpMinus) {
    const size_t expected = (code == kHpdlOpNot || code == kHpdlOpBitNot) ? 1 : code == kHpdlOpConditional ? 3 : 2;
    if (count != expected) {
      eal_log(EAL_ZONE_ERROR, "EvaluateOperator: wrong number of operands for operator %d, actual %zd, expected %d\n",
              code, count, static_cast<int>(expected));
      return false;
    }
  } else if (count != 1 && count != 2) {
    eal_log(EAL_ZONE_ERROR, "EvaluateOperator: wrong number of operands (%zd) for operator '%c'\n", count,
            code == kHpdlOpPlus ? '+' : '-');
    return false;
  }
  cAmbHpiSensorReadingT a, b;
  // These operators choose for themselves which operands to evaluate. Done up front, a conditional
  // would carry out assignments in both branches, and an assignment would read its target first.
  const bool lazy = code == kHpdlOpAnd || code == kHpdlOpOr || code == kHpdlOpAssign || code == kHpdlOpConditional;
  if (!lazy) {
    if (!EvaluateItem(a, item.Operands[0], ctx)) return false;
    if (count > 1 && !EvaluateItem(b, item.Operands[1], ctx)) return false;
  }
  switch (code) {
    case kHpdlOpPlus: out = count == 1 ? a : a + b; return true;
    case kHpdlOpMinus: out = count == 1 ? a.Negate() : a - b; return true;
    case kHpdlOpMul: out = a * b; return true;
    case kHpdlOpDiv:
      // Comparing as a double catches a signed, an unsigned and a floating-point zero with one
      // test. The division fails the expression rather than giving a value.
      if (ReadingAsDouble(b) == 0.0) {
        eal_log(EAL_ZONE_ERROR, "EvaluateOperator: divide by zero\n");
        return false;
      }
      out = a / b;
      return true;
    case kHpdlOpMod: out = a % b; return true;
    case kHpdlOpEq: out = a == b; return true;
    case kHpdlOpNe: out = a != b; return true;
    case kHpdlOpLt: out = a < b; return true;
    case kHpdlOpGt: out = a > b; return true;
    case kHpdlOpLe: out = a <= b; return true;
    case kHpdlOpGe: out = a >= b; return true;
    case kHpdlOpBitAnd: out = a & b; return true;
    case kHpdlOpBitOr: out = a | b; return true;
    case kHpdlOpBitXor: out = a ^ b; return true;
    case kHpdlOpShl: out = a << b; return true;
    case kHpdlOpShr: out = a >> b; return true;
    // The first operand was evaluated for its effects only and its value is dropped, but had it
    // failed, the whole sequence would have failed above.
    case kHpdlOpSequence: out = b; return true;
    case kHpdlOpAnd:
    case kHpdlOpOr: {
      // The result is the deciding operand itself and not 0 or 1: 5 and 7 under "and" give 7, 0
      // and 7 give 0, and 5 and 7 under "or" give 5. When the left value is not supported it
      // decides nothing, and the right operand gives the result.
      if (!EvaluateItem(out, item.Operands[0], ctx)) return false;
      if (out.IsSupported()) {
        bool known = false;
        const bool truth = Truth(out, &known);
        if (code == kHpdlOpAnd ? !truth : truth) return true;
      }
      return EvaluateItem(out, item.Operands[1], ctx);
    }
    case kHpdlOpNot:
      // Unknown stays unknown. Otherwise the negation of a missing value would come out as 1 and
      // make a condition true.
      if (!a.IsSupported()) {
        out = cAmbHpiSensorReadingT();
        return true;
      }
      {
        bool known = false;
        out = SignedValue(Truth(a, &known) ? 0 : 1);
      }
      return true;
    case kHpdlOpBitNot:
      // Copying first keeps the type, and all 64 bits are then inverted: a signed 5 becomes -6.
      out = a;
      out.Value.SensorUint64 = ~a.Value.SensorUint64;
      return true;
    case kHpdlOpConditional: {
      cAmbHpiSensorReadingT condition;
      if (!EvaluateItem(condition, item.Operands[0], ctx)) return false;
      bool known = false;
      // An unknown condition counts as false and selects the third operand. Only the selected
      // branch is evaluated, so the other one has no effects and cannot fail.
      const bool truth = Truth(condition, &known);
      return EvaluateItem(out, item.Operands[truth ? 1 : 2], ctx);
    }
    case kHpdlOpAssign: {
      const int target = item.Operands[0];
      // The target is judged by its kind and is not evaluated. This comes before the right side is
      // evaluated, so a target of the wrong kind is refused before anything on the right takes
      // effect.
      if (target < 0 || static_cast<size_t>(target) >= m_Items.size() ||
          (m_Items[target].Kind != kHpdlReference && m_Items[target].Kind != kHpdlControl &&
           m_Items[target].Kind != kHpdlIndexed)) {
        eal_log(EAL_ZONE_ERROR, "EvaluateOperator: assignment not to a name or control or indexed item (item %d of %zd)\n",
                target, m_Items.size());
        return false;
      }
      // The assigned value stays in `out` and becomes the value of the assignment, so it can serve
      // as an operand of an enclosing expression.
      if (!EvaluateItem(out, item.Operands[1], ctx)) return false;
      const cHpdlExpressionItem lhs = m_Items[target];
      if (lhs.Kind == kHpdlControl) return AssignToControl(lhs, out, ctx);
      if (lhs.Kind == kHpdlIndexed) return AssignToIndexed(lhs, out, ctx);
      // A plain name stands for a field of the record being looked at, and those can only be read.
      if (lhs.Text.empty() || lhs.Text[0] != '$') {
        eal_log(EAL_ZONE_ERROR, "EvaluateOperator: assignment not to a variable (%s)\n", lhs.Text.c_str());
        return false;
      }
      return HpdlAssignVariable(lhs.Text, out);
    }
    default:
      eal_log(EAL_ZONE_ERROR, "EvaluateOperator: wrong operator %d\n", code);
      return false;
  }
}

// ---------------------------------------------------------------------------
// Indexed variables

bool cHpdlExpression::IndexedName(const cHpdlExpressionItem& item, const cHpdlEvalContext& ctx, std::string* name) {
  // An indexed element is an ordinary variable whose name contains the index as text. With an
  // index that prints as 3, $t becomes the variable "$t[3]", however the 3 was computed. The
  // prefix is kept, so elements of a $$ name are persistent.
  if (item.Operands.empty()) return false;
  cAmbHpiSensorReadingT index;
  if (!EvaluateItem(index, item.Operands[0], ctx)) return false;
  *name = item.Text + "[" + index.ToString() + "]";
  return true;
}

bool cHpdlExpression::EvaluateIndexed(cAmbHpiSensorReadingT& out, const cHpdlExpressionItem& item,
                                      const cHpdlEvalContext& ctx) {
  if (item.Text.empty() || item.Text[0] != '$') {
    eal_log(EAL_ZONE_ERROR, "cHpdlExpression::EvaluateIndexed: not a variable, cannot evaluate!\n");
    return false;
  }
  std::string name;
  if (!IndexedName(item, ctx, &name)) return false;
  eal_log(EAL_ZONE_INFO, "cHpdlExpression::EvaluateIndexed: %s\n", name.c_str());
  // The result is ignored on purpose of the same rule as for plain variables: an element that was
  // never set reads as 0.
  HpdlEvaluateVariable(out, name);
  return true;
}

// Only builds the element's name and leaves the storing to HpdlAssignVariable, so the rules for
// persistent variables hold for elements too. The index is evaluated after the right side of the
// assignment, which matters when both change the same variable.
bool cHpdlExpression::AssignToIndexed(const cHpdlExpressionItem& item, const cAmbHpiSensorReadingT& value,
                                      const cHpdlEvalContext& ctx) {
  if (item.Text.empty() || item.Text[0] != '$') {
    eal_log(EAL_ZONE_ERROR, "cHpdlExpression::assignToIndexed: not a variable, cannot assign!\n");
    return false;
  }
  std::string name;
  if (!IndexedName(item, ctx, &name)) return false;
  eal_log(EAL_ZONE_INFO, "cHpdlExpression::AssignToIndexed: %s = %s\n", name.c_str(), value.ToString().c_str());
  return HpdlAssignVariable(name, value);
}

// ---------------------------------------------------------------------------
// Sensors and controls

bool cHpdlExpression::EvaluateSensor(cAmbHpiSensorReadingT& out, const cHpdlExpressionItem& item,
                                     const cHpdlEvalContext& ctx) {
  // A resource of -1 means that the sensor has no resolved resource, so there is nothing to ask.
  if (item.Resource == -1) return false;
  if (ctx.Verification) {
    out = cAmbHpiSensorReadingT();
    return true;
  }
  cAmbHpiExpressionServices* services = HpdlServices();
  SaHpiSensorReadingT reading{};
  SaHpiEventStateT state = 0;
  // Missing services are treated like a failed reading, so the test for a failed sensor below
  // answers 1 in that case as well.
  const SaErrorT rv = services == nullptr
                          ? SA_ERR_HPI_INVALID_STATE
                          : services->saHpiSensorReadingGet(0, static_cast<SaHpiUint32T>(item.Resource), item.Number,
                                                            &reading, &state);
  const int op = item.SensorOp;
  // This must come before the general error check, because here the error is the answer and not a
  // reason to fail.
  if (op == kHpdlSensorFailed) {
    out = SignedValue(rv != SA_OK ? 1 : 0);
    return true;
  }
  if (rv != SA_OK) {
    eal_log(EAL_ZONE_ERROR, "cHpdlExpression::EvaluateSensor: saHpiSensorReadingGet(%d,%d) returned %d\n",
            item.Resource, static_cast<int>(item.Number), rv);
    return false;
  }
  if (op == 0) {
    out = cAmbHpiSensorReadingT(reading);
    // A sensor that answers without a usable reading fails the expression, unlike the event-state
    // tests below, which need only the state bits.
    return out.IsSupported();
  }
  // Operators 1 to 16 test the event-state bits 0 to 15. With a state of 0x0004, operator 3 shifts
  // by 2 and gives 1, while operator 2 gives 0.
  if (op >= 1 && op <= 16) {
    out = SignedValue((state >> (op - 1)) & 1);
    return true;
  }
  // The threshold operators follow each other in the order of the state bits, starting at bit 0
  // with kHpdlSensorLNC, so the distance from it is the bit number. Reordering those constants
  // would test the wrong thresholds.
  if (op >= kHpdlSensorLNC && op <= kHpdlSensorUNR) {
    out = SignedValue((state >> (op - kHpdlSensorLNC)) & 1);
    return true;
  }
  if (op == kHpdlSensorInitialUpdate) {
    out = SignedValue(reading.IsSupported ? 0 : 1);
    return true;
  }
  eal_log(EAL_ZONE_ERROR, "cHpdlExpression::EvaluateSensor: bad sensor operator: %d\n", op);
  return false;
}

// Finds the resource of a control: either the fixed number stored in the item or, when that is -1,
// the value of the name given as first operand. This lets an expression address the resource that
// an event field or a variable names. An unset variable reads as 0 and so addresses resource 0.
bool cHpdlExpression::ControlResource(const cHpdlExpressionItem& item, const cHpdlEvalContext& ctx,
                                      int32_t* resource) {
  *resource = item.Resource;
  if (item.Resource != -1) return true;
  if (item.Operands.empty()) return false;
  const int first = item.Operands[0];
  if (first < 0 || static_cast<size_t>(first) >= m_Items.size() || m_Items[first].Kind != kHpdlReference) return false;
  cAmbHpiSensorReadingT value;
  if (!EvaluateReference(value, m_Items[first].Text, ctx)) return false;
  // A floating-point value must be converted by value, 5.0 to 5, since its raw bits would give a
  // meaningless number. Other values keep their low 32 bits.
  if (value.IsSupported() && value.Type == SAHPI_SENSOR_READING_TYPE_FLOAT64) {
    *resource = static_cast<int32_t>(value.Value.SensorFloat64);
  } else {
    *resource = static_cast<int32_t>(static_cast<uint32_t>(value.Value.SensorUint64));
  }
  return true;
}

bool cHpdlExpression::EvaluateControl(cAmbHpiSensorReadingT& out, const cHpdlExpressionItem& item,
                                      const cHpdlEvalContext& ctx) {
  int32_t resource = -1;
  // Reading needs the form with two operands. The form with one operand names a group, which can
  // be assigned to but not read.
  if (item.Operands.size() != 2 || !ControlResource(item, ctx, &resource)) return false;
  cAmbHpiExpressionServices* services = HpdlServices();
  if (services == nullptr) return false;
  SaHpiUint32T mode = 0;
  SaHpiCtrlStateT state{};
  const SaErrorT rv = services->saHpiControlGet(0, static_cast<SaHpiUint32T>(resource), item.Number, &mode, &state);
  if (rv != SA_OK) {
    eal_log(EAL_ZONE_ERROR, "cHpdlExpression::EvaluateControl: saHpiControlGet(%d,%d) returned %d\n", resource,
            static_cast<int>(item.Number), rv);
    return false;
  }
  switch (state.Type) {
    case SAHPI_CTRL_TYPE_DIGITAL:
      // Any state other than off counts as 1, not just a steady on.
      out = SignedValue(state.StateUnion.Digital != SAHPI_CTRL_STATE_OFF ? 1 : 0);
      return true;
    case SAHPI_CTRL_TYPE_DISCRETE:
      out = cAmbHpiSensorReadingT::FromUint64(state.StateUnion.Discrete);
      return true;
    case SAHPI_CTRL_TYPE_ANALOG: {
      SaHpiUint32T floatMode = 0;
      SaHpiFloat64T real = 0;
      // The plain state holds whole numbers only, so the exact value is asked for as well. It is
      // used when it differs: 21.5 beside a state of 21 gives 21.5, while 21.0 gives the integer
      // 21. If the call fails, the whole number stands.
      if (services->ambHpiControlAnalogFloatGet(0, static_cast<SaHpiUint32T>(resource), item.Number, &floatMode,
                                                &real) == SA_OK &&
          real != static_cast<double>(state.StateUnion.Analog)) {
        out = cAmbHpiSensorReadingT::FromFloat64(real);
      } else {
        out = SignedValue(state.StateUnion.Analog);
      }
      return true;
    }
    default:
      eal_log(EAL_ZONE_ERROR, "cHpdlExpression::EvaluateControl: unsupported control type: %d\n",
              static_cast<int>(state.Type));
      return false;
  }
}

// Writes to a group when the item has one operand and to a single control otherwise. A single
// control is tried as floating point first if it is analog, and then through the general call.
bool cHpdlExpression::AssignToControl(const cHpdlExpressionItem& item, const cAmbHpiSensorReadingT& value,
                                      const cHpdlEvalContext& ctx) {
  cAmbHpiExpressionServices* services = HpdlServices();
  if (services == nullptr) return false;
  if (item.Operands.size() == 1) {
    const int first = item.Operands[0];
    if (first < 0 || static_cast<size_t>(first) >= m_Items.size()) return false;
    const cHpdlExpressionItem& name = m_Items[first];
    if (name.Kind != kHpdlReference && name.Kind != kHpdlString) return false;
    // The shared pointer keeps the group alive during the assignment, even if it is removed from
    // the services meanwhile.
    std::shared_ptr<cAmbGroup> group = services->FindGroupByName(name.Text);
    if (group == nullptr) return false;
    SaErrorT error = SA_OK;
    return group->AssignToControlGroup(0, value, &error);
  }
  int32_t resource = -1;
  if (!ControlResource(item, ctx, &resource) || resource == -1) return false;
  // A text or an unknown value has no number to write. Groups do not reach this check and get the
  // value as it is.
  if (!value.IsSupported()) {
    eal_log(EAL_ZONE_ERROR, "cHpdlExpression::AssignToControl: !IsSupported() in the value\n");
    return false;
  }
  double real = 0;
  int32_t integer = 0;
  if (value.Type == SAHPI_SENSOR_READING_TYPE_FLOAT64) {
    real = value.Value.SensorFloat64;
    // Converting a number outside the range of the integer type is undefined in C++, so NaN,
    // infinities and magnitudes from 2147483648 up become 0 here. Within the range the fraction is
    // cut off, 3.9 to 3. The analog call still gets the full value in `real`.
    integer = std::isfinite(real) && std::fabs(real) < 2147483648.0 ? static_cast<int32_t>(real) : 0;
  } else {
    real = ReadingAsDouble(value);
    // Keeps the low 32 bits, so a signed -1 stays -1 and an unsigned 4294967295 also becomes -1.
    // The bit pattern is what is written further down.
    integer = static_cast<int32_t>(static_cast<uint32_t>(value.Value.SensorUint64));
  }
  const SaHpiUint32T res = static_cast<SaHpiUint32T>(resource);
  SaHpiUint32T type = 0;
  SaErrorT rv = services->saHpiControlTypeGet(0, res, item.Number, &type);
  if (rv != SA_OK) {
    eal_log(EAL_ZONE_ERROR, "cHpdlExpression::AssignToControl: saHpiControlTypeGet(%d,%d) returned %d\n", resource,
            static_cast<int>(item.Number), rv);
    return false;
  }
  // The floating-point call keeps the fraction. If it fails, the error is logged and the code goes
  // on to the general call, which writes the whole number.
  if (type == SAHPI_CTRL_TYPE_ANALOG) {
    rv = services->ambHpiControlAnalogFloatSet(0, res, item.Number, SAHPI_CTRL_MODE_MANUAL, real);
    if (rv == SA_OK) return true;
    eal_log(EAL_ZONE_ERROR, "cHpdlExpression::AssignToControl: ambHpiControlAnalogFloatSet(%d,%d) returned %d\n",
            resource, static_cast<int>(item.Number), rv);
  }
  SaHpiCtrlStateT state{};
  state.Type = type;
  const uint32_t word = static_cast<uint32_t>(integer);
  // The digital, discrete and analog states are each 32 bits wide and start at the same place in
  // the union, so one copy serves all three. state.Type tells the receiver which of them is meant.
  memcpy(&state.StateUnion, &word, sizeof word);
  rv = services->saHpiControlSet(0, res, item.Number, SAHPI_CTRL_MODE_MANUAL, &state);
  if (rv != SA_OK) {
    eal_log(EAL_ZONE_ERROR, "cHpdlExpression::AssignToControl: saHpiControlSet(%d,%d) returned %d\n", resource,
            static_cast<int>(item.Number), rv);
    return false;
  }
  return true;
}

// ---------------------------------------------------------------------------
// Alarm-table queries

bool cHpdlExpression::EvaluateOnAlarmTable(cAmbHpiSensorReadingT& out, int function, int predicate) {
  // Runs the predicate once per alarm, with the alarm as the record. Function 0 stops at the first
  // match and gives 0 or 1, function 1 counts them all: with three alarms of which two match, the
  // results are 1 and 2.
  if (predicate < 0 || static_cast<size_t>(predicate) >= m_Items.size()) {
    eal_log(EAL_ZONE_ERROR, "EvaluateOnAlarmTable: item index %d is out of range (>=%zd)\n", predicate,
            m_Items.size());
    return false;
  }
  if (function >= 2) {
    eal_log(EAL_ZONE_ERROR, "EvaluateOnAlarmTable: unknown function %d\n", function);
    return false;
  }
  // The context is a new one, so bare names in the predicate mean fields of the alarm and not
  // those of an event that the surrounding expression is evaluated for.
  cHpdlEvalContext ctx;
  ctx.Table = &HpdlAlarmFieldTable();
  int64_t count = 0;
  // WalkAlarmTable also returns true when the visitor ends the walk, so a failed predicate needs
  // its own flag to be told apart from an early match.
  bool failed = false;
  const bool walked = WalkAlarmTable([&](const cAmbAlarmTableEntry& entry) {
    ctx.Record = &entry;
    cAmbHpiSensorReadingT value;
    if (!EvaluateItem(value, predicate, ctx)) {
      eal_log(EAL_ZONE_ERROR, "EvaluateOnAlarmTable: EvaluateItem failed on alarm table entry %d\n",
              static_cast<int>(entry.Alarm.AlarmId));
      failed = true;
      return false;
    }
    bool known = false;
    // An alarm for which the predicate is unknown, such as one that lacks the field, is not
    // counted.
    if (Truth(value, &known) && known) {
      ++count;
      if (function == 0) return false;
    }
    return true;
  });
  if (!walked) {
    eal_log(EAL_ZONE_ERROR, "EvaluateOnAlarmTable: no alarm table!\n");
    return false;
  }
  if (failed) return false;
  out = SignedValue(count);
  eal_log(EAL_ZONE_INFO, "EvaluateOnAlarmTable: function=%d, result=%d\n", function, static_cast<int>(count));
  return true;
}
