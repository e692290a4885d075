// HPDL built-in functions: the parser's function table, and resolution and
// evaluation of alarm queries, group aggregates, pid, min/max, asfloat32/64,
// select and lua.
#include <strings.h>

#include <cstring>

#include "common/eal_log.h"
#include "controller/api/hpi_service_links.h"
#include "controller/config/config_store.h"
#include "controller/core/resource0/groups.h"
#include "controller/events/hpdl_expression.h"
#include "controller/events/hpdl_variables.h"
#include "controller/events/lua_sandbox.h"

namespace {

// Gives each built-in function its checks when an expression is resolved and its computation when
// it is evaluated. The parser sees only the name and count table; ResolveFunction then checks
// operand kinds, group names and script names, and EvaluateFunction computes the value. Operands
// are indices into the flat item list, so both methods recurse through ResolveItem and
// EvaluateItem. Groups and scripts are looked up by name again at evaluation, as resolution stores
// nothing about them. Besides returning a value, pid writes three variables to the shared variable
// store.
struct NamedCode {
  const char* Name;
  int Code;
};

// The code is passed on as the function argument of EvaluateOnAlarmTable.
const NamedCode kAlarmFunctions[] = {{"alarm_exists", 0}, {"alarm_count", 1}};
// These codes go unchanged to EvaluateSensorGroup as its operation number, so they must stay in
// step with that method: average, for example, arrives there as 4.
const NamedCode kAggregateFunctions[] = {
    {"count", 0},         {"total", 1},        {"minimum", 2},   {"maximum", 3},
    {"average", 4},       {"square_total", 5}, {"dispersion", 6}, {"state_count", 7},
    {"state_and", 8},     {"state_or", 9},     {"state_xor", 10},
};

// Returns -1 when no name matches. Since 0 is a valid code (alarm_exists, count), callers have to
// test for >= 0 and not for nonzero.
template <size_t N>
int FindCode(const NamedCode (&table)[N], const std::string& name) {
  for (const NamedCode& f : table) {
    if (strcasecmp(f.Name, name.c_str()) == 0) return f.Code;
  }
  return -1;
}

bool Is(const std::string& name, const char* spelling) { return strcasecmp(name.c_str(), spelling) == 0; }

// Accepts a group or script name given either as a reference or as a string. Only the item's Text
// is used; the item itself is neither resolved nor evaluated.
bool IsNameOperand(const cHpdlExpressionItem& item) {
  return item.Kind == kHpdlReference || item.Kind == kHpdlString;
}

}  // namespace

// The table is built on the first call and lives until the program ends, so the returned reference
// stays valid. Where the count is -1, the minimum is enforced later: 8 for pid, 2 for select. A
// name added here also needs a branch in ResolveFunction and EvaluateFunction, which otherwise
// reject it as unknown.
const std::vector<cHpdlFunctionSpec>& HpdlFunctionTable() {
  static const std::vector<cHpdlFunctionSpec> table = {
      {"ALARM_EXISTS", 1}, {"ALARM_COUNT", 1}, {"count", 1},       {"total", 1},      {"minimum", 1},
      {"maximum", 1},      {"average", 1},     {"square_total", 1}, {"dispersion", 1}, {"state_count", 1},
      {"state_and", 1},    {"state_or", 1},    {"state_xor", 1},   {"pid", -1},       {"min", 2},
      {"max", 2},          {"asfloat32", 1},   {"asfloat64", 1},   {"select", -1},    {"lua", 1},
  };
  return table;
}

bool cHpdlExpression::ResolveFunction(int index, const cHpdlFieldTable& table, std::string& unresolved) {
  // A copy, so that the name and the operand list stay unchanged while ResolveItem works on other
  // entries of m_Items.
  const cHpdlExpressionItem item = m_Items[index];
  const std::string& name = item.Text;
  const char* fn = name.c_str();
  const size_t count = item.Operands.size();
  const auto resolveAll = [&](const cHpdlFieldTable& t) {
    bool all = true;
    // ResolveItem stands to the left of && so that the remaining operands are still resolved after
    // one has failed, and unresolved collects the missing symbols of them all in one pass.
    for (int operand : item.Operands) all = ResolveItem(operand, t, unresolved) && all;
    return all;
  };

  // The operand is a predicate over alarms, so its names are looked up among the alarm fields and
  // not in the caller's table.
  if (FindCode(kAlarmFunctions, name) >= 0) return resolveAll(HpdlAlarmFieldTable());

  if (FindCode(kAggregateFunctions, name) >= 0) {
    if (count != 1) {
      eal_log(EAL_ZONE_ERROR, "ResolveFunction: function %s requires 1 argument but %zd are provided\n", fn, count);
      return false;
    }
    const cHpdlExpressionItem& arg = m_Items[item.Operands[0]];
    if (!IsNameOperand(arg)) {
      eal_log(EAL_ZONE_ERROR, "ResolveFunction: function %s: argument must be a group name\n", fn);
      return false;
    }
    cAmbHpiExpressionServices* services = HpdlServices();
    // Only proves that the group exists at this moment; the pointer is not kept. Without installed
    // services the group counts as unknown.
    if (services == nullptr || services->FindGroupByName(arg.Text) == nullptr) {
      eal_log(EAL_ZONE_ERROR, "ResolveFunction: unknown group %s for aggregate function %s\n", arg.Text.c_str(), fn);
      AppendUnresolved(unresolved, name);
      return false;
    }
    return true;
  }

  if (Is(name, "pid")) {
    if (count < 8) {
      eal_log(EAL_ZONE_ERROR, "ResolveFunction: function %s requires at least 8 arguments but %zd are provided\n",
              fn, count);
      return false;
    }
    bool all = resolveAll(table);
    // Arguments 3 to 5 must be variables because evaluation writes the new error, integral and
    // derivative back to them. The check looks for a reference whose text starts with '$'; k
    // counts from 0, hence k + 1 in the message.
    for (int k = 2; k < 5; ++k) {
      const cHpdlExpressionItem& arg = m_Items[item.Operands[k]];
      if (arg.Kind != kHpdlReference || arg.Text.empty() || arg.Text[0] != '$') {
        eal_log(EAL_ZONE_ERROR, "ResolveFunction: function %s: argument %d must be a variable name\n", fn, k + 1);
        all = false;
      }
    }
    return all;
  }

  if (Is(name, "min") || Is(name, "max")) {
    if (count != 2) {
      eal_log(EAL_ZONE_ERROR, "ResolveFunction: function %s requires 2 arguments but %zd are provided\n", fn, count);
      return false;
    }
    // Unlike resolveAll, this stops at the first failure, so names missing in the second operand
    // are not collected then.
    return ResolveItem(item.Operands[0], table, unresolved) && ResolveItem(item.Operands[1], table, unresolved);
  }

  if (Is(name, "asfloat32") || Is(name, "asfloat64")) {
    if (count != 1) {
      eal_log(EAL_ZONE_ERROR, "ResolveFunction: function %s requires 1 argument but %zd are provided\n", fn, count);
      return false;
    }
    return ResolveItem(item.Operands[0], table, unresolved);
  }

  if (Is(name, "select")) {
    if (count < 2) {
      eal_log(EAL_ZONE_ERROR, "ResolveFunction: function %s requires at least 2 arguments but %zd are provided\n",
              fn, count);
      return false;
    }
    // All values are resolved, although an evaluation picks only one, because the selector is not
    // known until then.
    return resolveAll(table);
  }

  if (Is(name, "lua")) {
    // The setting is read here and again at evaluation, so an expression resolved while lua was
    // enabled fails to evaluate once it is disabled.
    if (!g_AmbConfig.IsLuaEnabled()) {
      eal_log(EAL_ZONE_ERROR, "ResolveFunction: lua interpreter is disabled\n");
      return false;
    }
    if (count != 1) {
      eal_log(EAL_ZONE_ERROR, "ResolveFunction: function %s requires 1 argument but %zd are provided\n", fn, count);
      return false;
    }
    const cHpdlExpressionItem& arg = m_Items[item.Operands[0]];
    if (!IsNameOperand(arg)) {
      eal_log(EAL_ZONE_ERROR, "ResolveFunction: function %s: argument must be a file name\n", fn);
      return false;
    }
    std::string path;
    if (!LuaScriptPath(arg.Text, &path)) {
      eal_log(EAL_ZONE_ERROR, "ResolveFunction: unknown file name %s for function %s\n",
              (HpdlLuaScriptDir() + arg.Text).c_str(), fn);
      AppendUnresolved(unresolved, name);
      return false;
    }
    return true;
  }

  eal_log(EAL_ZONE_ERROR, "ResolveFunction: unknown function %s\n", fn);
  AppendUnresolved(unresolved, name);
  return false;
}

// Repeats the count checks of ResolveFunction because the operands are indexed directly below, and
// a shorter list would be read past its end. A failing operand makes the whole function return
// false.
bool cHpdlExpression::EvaluateFunction(cAmbHpiSensorReadingT& out, int index, const cHpdlEvalContext& ctx) {
  const cHpdlExpressionItem item = m_Items[index];
  const std::string& name = item.Text;
  const char* fn = name.c_str();
  const size_t count = item.Operands.size();

  const int alarmCode = FindCode(kAlarmFunctions, name);
  if (alarmCode >= 0) {
    if (count != 1) {
      eal_log(EAL_ZONE_ERROR, "EvaluateFunction: function %s requires 1 argument (%zd specified)\n", fn, count);
      return false;
    }
    // The predicate is handed over as an item index, not as a value, since it has a meaning only
    // together with an alarm's fields.
    return EvaluateOnAlarmTable(out, alarmCode, item.Operands[0]);
  }

  const int aggregate = FindCode(kAggregateFunctions, name);
  if (aggregate >= 0) {
    if (count != 1) {
      eal_log(EAL_ZONE_ERROR, "EvaluateFunction: function %s requires 1 argument but %zd are provided\n", fn, count);
      return false;
    }
    const cHpdlExpressionItem& arg = m_Items[item.Operands[0]];
    if (!IsNameOperand(arg)) {
      eal_log(EAL_ZONE_ERROR, "EvaluateFunction: function %s: argument must be a group name\n", fn);
      return false;
    }
    cAmbHpiExpressionServices* services = HpdlServices();
    // The shared_ptr keeps the group alive during the call even if it is removed elsewhere
    // meanwhile. A group that has disappeared since resolution ends in false.
    std::shared_ptr<cAmbGroup> group = services != nullptr ? services->FindGroupByName(arg.Text) : nullptr;
    if (group == nullptr) return false;
    return group->EvaluateSensorGroup(&out, static_cast<uint32_t>(aggregate), 0);
  }

  if (Is(name, "pid")) {
    if (count < 8) {
      eal_log(EAL_ZONE_ERROR, "ResolveFunction: function %s requires at least 8 arguments but %zd are provided\n",
              fn, count);
      return false;
    }
    eal_log(EAL_ZONE_INFO, "Evaluating function PID\n");
    // Indexed by operand number, so this order is also the argument order of pid. The incoming
    // derivative is only logged; its operand serves as the place for the new one.
    static const char* const kLines[8] = {
        "Evaluate PID: setpoint=%lf\n", "Evaluate PID: input=%lf\n",      "Evaluate PID: prev_error=%lf\n",
        "Evaluate PID: integral=%lf\n", "Evaluate PID: derivative=%lf\n", "Evaluate PID: kp=%lf\n",
        "Evaluate PID: ki=%lf\n",       "Evaluate PID: kd=%lf\n",
    };
    cAmbHpiSensorReadingT v[8];
    for (int k = 0; k < 8; ++k) {
      if (!EvaluateItem(v[k], item.Operands[k], ctx)) return false;
      eal_log(EAL_ZONE_INFO, kLines[k], ReadingAsDouble(v[k]));
    }
    // The time step is 1.0 unless a ninth argument gives it; further arguments are not evaluated.
    cAmbHpiSensorReadingT dt = cAmbHpiSensorReadingT::FromFloat64(1.0);
    if (count >= 9 && !EvaluateItem(dt, item.Operands[8], ctx)) return false;
    const cAmbHpiSensorReadingT zero = cAmbHpiSensorReadingT::FromFloat64(0.0);
    // dt divides the error difference below, so a zero step is refused here, before any variable
    // has been changed.
    const cAmbHpiSensorReadingT isZero = dt == zero;
    bool known = false;
    if (isZero.IsSupported() && Truth(isZero, &known)) {
      eal_log(EAL_ZONE_ERROR, "parameter dt == 0.0: cannot divide by zero!\n");
      return false;
    }
    // With setpoint 50, input 47, previous error 2, integral 10 and dt 1, the error is 3, the
    // integral 13 and the derivative 1; kp 2, ki 0.1 and kd 1 then give 6 + 1.3 + 1 = 8.3.
    const cAmbHpiSensorReadingT error = v[0] - v[1];
    const cAmbHpiSensorReadingT integral = v[3] + error * dt;
    const cAmbHpiSensorReadingT derivative = (error - v[2]) / dt;
    out = v[5] * error + v[6] * integral + v[7] * derivative;
    eal_log(EAL_ZONE_INFO, "Evaluate PID done: result=%lf; err=%lf, integral=%lf, deriv=%lf\n", ReadingAsDouble(out),
            ReadingAsDouble(error), ReadingAsDouble(integral), ReadingAsDouble(derivative));
    // The stored error and integral are the input of the next evaluation, so every successful
    // evaluation advances the controller by one step, and evaluating an expression an extra time
    // changes later results.
    HpdlAssignVariable(m_Items[item.Operands[2]].Text, error);
    HpdlAssignVariable(m_Items[item.Operands[3]].Text, integral);
    HpdlAssignVariable(m_Items[item.Operands[4]].Text, derivative);
    return true;
  }

  if (Is(name, "min") || Is(name, "max")) {
    if (count != 2) {
      eal_log(EAL_ZONE_ERROR, "ResolveFunction: function %s requires 2 arguments but %zd are provided\n", fn, count);
      return false;
    }
    eal_log(EAL_ZONE_INFO, "Evaluating function %s\n", fn);
    cAmbHpiSensorReadingT a, b;
    if (!EvaluateItem(a, item.Operands[0], ctx) || !EvaluateItem(b, item.Operands[1], ctx)) return false;
    // max(3, 7) tests 3 > 7, which is false, and so returns the second operand. Equal operands
    // also give the second. The chosen reading is copied whole, so it keeps its type.
    const cAmbHpiSensorReadingT comparison = Is(name, "max") ? a > b : a < b;
    bool known = false;
    const bool first = Truth(comparison, &known);
    out = first ? a : b;
    return true;
  }

  if (Is(name, "asfloat32") || Is(name, "asfloat64")) {
    if (count != 1) {
      eal_log(EAL_ZONE_ERROR, "ResolveFunction: function %s requires 1 argument but %zd are provided\n", fn, count);
      return false;
    }
    eal_log(EAL_ZONE_INFO, "Evaluating function %s\n", fn);
    cAmbHpiSensorReadingT x;
    if (!EvaluateItem(x, item.Operands[0], ctx)) return false;
    // The bits are reinterpreted, not converted: the integer 0x3F800000 becomes 1.0 with
    // asfloat32. The upper 32 bits are ignored there. memcpy avoids the undefined behaviour of
    // reading through a cast pointer.
    const uint64_t bits = x.Value.SensorUint64;
    double result = 0;
    if (Is(name, "asfloat64")) {
      memcpy(&result, &bits, sizeof result);
    } else {
      const uint32_t low = static_cast<uint32_t>(bits);
      float single = 0;
      memcpy(&single, &low, sizeof single);
      result = single;
    }
    out = cAmbHpiSensorReadingT::FromFloat64(result);
    return true;
  }

  if (Is(name, "select")) {
    if (count < 2) {
      eal_log(EAL_ZONE_ERROR, "ResolveFunction: function %s requires at least 2 arguments but %zd are provided\n",
              fn, count);
      return false;
    }
    eal_log(EAL_ZONE_INFO, "Evaluating selector\n");
    cAmbHpiSensorReadingT selector;
    if (!EvaluateItem(selector, item.Operands[0], ctx)) return false;
    int64_t choice = selector.Value.SensorInt64;
    // A double is truncated toward zero, so 1.9 selects value 1. Converting one outside the int64
    // range would be undefined behaviour, hence the test first; the substitute -1 is refused by
    // the range check below.
    if (selector.IsSupported() && selector.Type == SAHPI_SENSOR_READING_TYPE_FLOAT64) {
      const double d = selector.Value.SensorFloat64;
      // Out-of-range doubles (and NaN) select nothing.
      choice = (d > -9.2e18 && d < 9.2e18) ? static_cast<int64_t>(d) : -1;
    }
    eal_log(EAL_ZONE_INFO, "Evaluated selector to %lld\n", static_cast<long long>(choice));
    // Values are numbered from 0 after the selector: select(s, a, b, c) has count 4 and 3 values,
    // choice 2 takes operand 3, which is c, and choice 3 is refused.
    const size_t values = count - 1;
    if (choice < 0 || static_cast<uint64_t>(choice) >= values) {
      eal_log(EAL_ZONE_ERROR, "Evaluate select(): selector value out of range (%lld vs %zd)\n",
              static_cast<long long>(choice), values);
      return false;
    }
    // Only the chosen operand is evaluated, so assignments in the others do not take place.
    return EvaluateItem(out, item.Operands[static_cast<size_t>(choice) + 1], ctx);
  }

  if (Is(name, "lua")) {
    if (!g_AmbConfig.IsLuaEnabled()) {
      eal_log(EAL_ZONE_ERROR, "EvaluateFunction: lua interpreter is disabled\n");
      return false;
    }
    if (count != 1) {
      eal_log(EAL_ZONE_ERROR, "EvaluateFunction: function %s requires 1 argument but %zd are provided\n", fn, count);
      return false;
    }
    const cHpdlExpressionItem& arg = m_Items[item.Operands[0]];
    if (!IsNameOperand(arg)) {
      eal_log(EAL_ZONE_ERROR, "EvaluateFunction: function %s: argument must be a file name\n", fn);
      return false;
    }
    std::string path;
    if (!LuaScriptPath(arg.Text, &path)) return false;
    eal_log(EAL_ZONE_INFO, "EvaluateFunction: lua(\"%s\") called\n", path.c_str());
    // A return of 0 counts as success; the script's result comes back through out.
    return luai_start(path, &out) == 0;
  }

  eal_log(EAL_ZONE_ERROR, "EvaluateFunction: unknown function %s\n", fn);
  return false;
}
