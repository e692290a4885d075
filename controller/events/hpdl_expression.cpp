// HPDL compiled expressions: item creation, name resolution, the diagnostic
// dump and the JSON form.
#include "controller/events/hpdl_expression.h"

#include <strings.h>

#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "common/amb_platform.h"
#include "common/eal_log.h"
#include "controller/api/hpi_service_links.h"

namespace {
// Null until HpdlSetServices runs. The sensor and control resolvers cope with that by treating a
// null pointer as a failed lookup, so resolving early gives unresolved symbols, not a crash.
std::atomic<cAmbHpiExpressionServices*> g_services{nullptr};
}  // namespace

// The release store pairs with the acquire load in HpdlServices: a thread that reads the new
// pointer also sees everything written to the object before it was published. Only the raw pointer
// is kept, so the object has to outlive its use by the resolvers.
void HpdlSetServices(cAmbHpiExpressionServices* services) { g_services.store(services, std::memory_order_release); }
cAmbHpiExpressionServices* HpdlServices() { return g_services.load(std::memory_order_acquire); }

std::string HpdlLuaScriptDir() { return amb::SysPath("/var/nvdata/lua_src/"); }

// ---------------------------------------------------------------------------
// Item creation

int cHpdlExpression::Append(cHpdlExpressionItem item) {
  // The expression is a flat list whose items name their operands by index. Children have to be
  // added before their parent, because the parent needs their indices, and the item added last is
  // the root from which Resolve and SaveToJson start. For example, Addnumber gives 0, Addname
  // gives 1, and AddOperator(code, {0, 1}) gives 2, the root.
  m_Items.push_back(std::move(item));
  return static_cast<int>(m_Items.size()) - 1;
}

int cHpdlExpression::AddFunction(const std::string& name, std::vector<int> params) {
  eal_log(EAL_ZONE_VERBOSE, "AddFunction, params=%p, child count=%zd\n", static_cast<const void*>(&params),
          params.size());
  cHpdlExpressionItem item;
  item.Kind = kHpdlFunction;
  item.Text = name;
  // Moved only after the log call above has read the size; a moved-from vector would no longer
  // give a reliable count.
  item.Operands = std::move(params);
  return Append(std::move(item));
}

int cHpdlExpression::Addnumber(int64_t value) {
  // The count is logged before the append, so it equals the index that the new item receives.
  eal_log(EAL_ZONE_VERBOSE, "Addnumber: %lld, %zd items\n", static_cast<long long>(value), m_Items.size());
  cHpdlExpressionItem item;
  item.Kind = kHpdlInteger;
  item.IntValue = value;
  return Append(std::move(item));
}

int cHpdlExpression::Addname(const std::string& name) {
  eal_log(EAL_ZONE_VERBOSE, "Addname: %s, %zd items\n", name.c_str(), m_Items.size());
  cHpdlExpressionItem item;
  item.Kind = kHpdlReference;
  item.Text = name;
  return Append(std::move(item));
}

int cHpdlExpression::Addstring(const std::string& text) {
  eal_log(EAL_ZONE_VERBOSE, "Addstring: %s, %zd items\n", text.c_str(), m_Items.size());
  cHpdlExpressionItem item;
  item.Kind = kHpdlString;
  item.Text = text;
  return Append(std::move(item));
}

int cHpdlExpression::AddRealnumber(double value) {
  eal_log(EAL_ZONE_VERBOSE, "AddRealnumber: %lf, %zd items\n", value, m_Items.size());
  cHpdlExpressionItem item;
  item.Kind = kHpdlReal;
  item.RealValue = value;
  return Append(std::move(item));
}

int cHpdlExpression::AddOperator(int code, std::vector<int> operands) {
  cHpdlExpressionItem item;
  item.Kind = kHpdlOperator;
  item.Code = code;
  item.Operands = std::move(operands);
  return Append(std::move(item));
}

int cHpdlExpression::AddIndexed(const std::string& name, int index) {
  cHpdlExpressionItem item;
  item.Kind = kHpdlIndexed;
  item.Text = name;
  // The subscript is itself an item index, so it may be any expression; ResolveIndexed resolves it
  // like every other operand.
  item.Operands = {index};
  return Append(std::move(item));
}

int cHpdlExpression::AddcontrolItem(int group) {
  eal_log(EAL_ZONE_VERBOSE, "AddcontrolItem (group), first=%d\n", group);
  cHpdlExpressionItem item;
  item.Kind = kHpdlControl;
  // A single operand is what marks the group form. ResolveControlItem tells it from the resource
  // and control form by the operand count alone.
  item.Operands = {group};
  return Append(std::move(item));
}

// Both arguments are indices of items that hold the resource and the control, not HPI ids. The ids
// are worked out later by ResolveControlItem.
int cHpdlExpression::AddcontrolItem(int resource, int control) {
  eal_log(EAL_ZONE_VERBOSE, "AddcontrolItem, first=%d, second=%d\n", resource, control);
  cHpdlExpressionItem item;
  item.Kind = kHpdlControl;
  item.Operands = {resource, control};
  return Append(std::move(item));
}

int cHpdlExpression::AddSensorItem(int resource, int sensor, int op) {
  eal_log(EAL_ZONE_VERBOSE, "AddSensorItem, first=%d, second=%d, oper=%d\n", resource, sensor, op);
  cHpdlExpressionItem item;
  item.Kind = kHpdlSensor;
  item.Operands = {resource, sensor};
  // The operation is a plain code and not an item index, so it stays out of Operands, where the
  // resolver would otherwise try to resolve it.
  item.SensorOp = op;
  return Append(std::move(item));
}

// ---------------------------------------------------------------------------
// Resolution

void cHpdlExpression::AppendUnresolved(std::string& unresolved, const std::string& symbol) {
  // The comma goes in only between entries, so the first symbol stands alone: adding A and then B
  // gives "A,B". Repeated symbols are not merged.
  if (!unresolved.empty()) unresolved += ",";
  unresolved += symbol;
}

// Starts at the last item and works down through the operands. It can be called again, since the
// list of unresolved symbols is cleared first. An empty expression counts as not resolved, and
// then the list stays empty although the result is false.
bool cHpdlExpression::Resolve(std::string& unresolved) {
  unresolved.clear();
  m_ResolveLater = true;
  m_Resolved = !m_Items.empty() &&
               ResolveItem(static_cast<int>(m_Items.size()) - 1, HpdlEventFieldTable(), unresolved);
  return m_Resolved;
}

// Recursive step of Resolve. Constants succeed at once, and the other known kinds check their
// names or operands. Symbols that cannot be found are gathered in unresolved, so one pass can
// report several of them.
bool cHpdlExpression::ResolveItem(int index, const cHpdlFieldTable& table, std::string& unresolved) {
  if (index < 0 || static_cast<size_t>(index) >= m_Items.size()) {
    eal_log(EAL_ZONE_ERROR, "ResolveItem: item index %d is out of range (>=%zd)\n", index, m_Items.size());
    return false;
  }
  cHpdlExpressionItem& item = m_Items[index];
  switch (item.Kind) {
    case kHpdlInteger:
    case kHpdlReal:
    case kHpdlString:
      return true;
    case kHpdlReference:
      return ResolveReference(item.Text, table, unresolved);
    case kHpdlOperator: {
      bool all = true;
      // A copy, so the loop does not depend on the item reference staying valid while nested calls
      // work on m_Items.
      const std::vector<int> operands = item.Operands;
      // The call stands to the left of && on purpose. Swapped round, the first failure would
      // short-circuit the rest, and unknown names in later operands would go unreported.
      for (int operand : operands) all = ResolveItem(operand, table, unresolved) && all;
      return all;
    }
    case kHpdlSensor:
      return ResolveSensorItem(item, unresolved);
    case kHpdlControl:
      return ResolveControlItem(item, table, unresolved);
    case kHpdlFunction:
      return ResolveFunction(index, table, unresolved);
    case kHpdlIndexed:
      return ResolveIndexed(index, table, unresolved);
    default:
      eal_log(EAL_ZONE_ERROR, "ResolveItem: unknown item type: %d in item %d\n", item.Kind, index);
      return false;
  }
}

// Only confirms that the name is known; nothing is stored in the item. Names that begin with '$'
// are variables and are accepted without a lookup, while others must match a table entry, ignoring
// case.
bool cHpdlExpression::ResolveReference(const std::string& name, const cHpdlFieldTable& table,
                                       std::string& unresolved) {
  if (!name.empty() && name[0] == '$') return true;
  for (const cHpdlFieldEntry& entry : table) {
    if (strcasecmp(entry.Name, name.c_str()) == 0) return true;
  }
  eal_log(EAL_ZONE_ERROR, "ResolveReference: unknown reference %s\n", name.c_str());
  AppendUnresolved(unresolved, name);
  return false;
}

// Gives a short text for an operand in error reports. Kinds with no simple text, and indices out
// of range such as the -1 used for a missing operand, become "?".
std::string cHpdlExpression::OperandText(int index) const {
  if (index < 0 || static_cast<size_t>(index) >= m_Items.size()) return "?";
  const cHpdlExpressionItem& item = m_Items[index];
  if (item.Kind == kHpdlReference || item.Kind == kHpdlString) return item.Text;
  if (item.Kind == kHpdlInteger) return std::to_string(static_cast<long long>(item.IntValue));
  return "?";
}

namespace {

bool IsNameOperand(const cHpdlExpressionItem& item) {
  return item.Kind == kHpdlReference || item.Kind == kHpdlString;
}

bool ResourceExists(cAmbHpiExpressionServices* services, int64_t id) {
  // The entry is required by the call but thrown away; only the return code matters here.
  SaHpiRptEntryT rpt{};
  return services != nullptr && services->saHpiRptEntryGetByResourceId(0, static_cast<SaHpiUint32T>(id), &rpt) == SA_OK;
}

bool InstrumentExists(cAmbHpiExpressionServices* services, SaHpiResourceIdT resource, SaHpiRdrTypeT type, int64_t number) {
  SaHpiRdrT rdr{};
  return services != nullptr &&
         services->saHpiRdrGetByInstrumentId(0, resource, type, static_cast<SaHpiUint32T>(number), &rdr) == SA_OK;
}

}  // namespace

// Turns the two operands into a resource id and a sensor number and stores them in the item. Each
// operand may be a name, which is looked up, or an integer, which must exist. The item has to be
// an element of m_Items, because its index is computed from its address.
bool cHpdlExpression::ResolveSensorItem(cHpdlExpressionItem& item, std::string& unresolved) {
  if (item.Operands.size() != 2) return false;
  cAmbHpiExpressionServices* services = HpdlServices();
  const int first = item.Operands[0];
  const int second = item.Operands[1];
  // Reports the whole item when no single name is to blame. With integer operands 5 and 9, where
  // either does not exist, the entry reads "SENSOR(5,9)". It returns false so that callers can
  // return its result directly.
  const auto whole = [&]() {
    const std::string text = "SENSOR(" + OperandText(first) + "," + OperandText(second) + ")";
    eal_log(EAL_ZONE_ERROR, "ResolveSensorItem: cannot resolve sensor item as a whole: %s\n", text.c_str());
    AppendUnresolved(unresolved, text);
    return false;
  };
  if (first < 0 || static_cast<size_t>(first) >= m_Items.size() || second < 0 ||
      static_cast<size_t>(second) >= m_Items.size()) {
    return whole();
  }
  const cHpdlExpressionItem resItem = m_Items[first];
  const cHpdlExpressionItem numItem = m_Items[second];
  SaHpiResourceIdT resource = 0;
  // A reference is taken as a resource tag here, just like a string. ResolveControlItem differs:
  // there a reference supplies the resource at evaluation time.
  if (IsNameOperand(resItem)) {
    if (services == nullptr || !services->FindResourceByTag(&resource, resItem.Text)) {
      eal_log(EAL_ZONE_ERROR, "ResolveSensorItem: unknown resource tag %s\n", resItem.Text.c_str());
      AppendUnresolved(unresolved, resItem.Text);
      return false;
    }
  } else if (resItem.Kind == kHpdlInteger && ResourceExists(services, resItem.IntValue)) {
    resource = static_cast<SaHpiResourceIdT>(resItem.IntValue);
  } else {
    return whole();
  }
  SaHpiInstrumentIdT number = 0;
  if (IsNameOperand(numItem)) {
    // No null test is needed: both ways of getting a resource above fail when services is null.
    if (!services->FindInstrumentByName(resource, SAHPI_SENSOR_RDR, numItem.Text, &number)) {
      eal_log(EAL_ZONE_ERROR, "ResolveSensorItem: unknown sensor name %s in resource %d\n", numItem.Text.c_str(),
              static_cast<int>(resource));
      AppendUnresolved(unresolved, numItem.Text);
      return false;
    }
  } else if (numItem.Kind == kHpdlInteger && InstrumentExists(services, resource, SAHPI_SENSOR_RDR, numItem.IntValue)) {
    number = static_cast<SaHpiInstrumentIdT>(numItem.IntValue);
  } else {
    return whole();
  }
  // Written only after both lookups succeed, so a failed attempt leaves the earlier Resource and
  // Number as they were.
  m_Items[&item - m_Items.data()].Resource = static_cast<int32_t>(resource);
  m_Items[&item - m_Items.data()].Number = number;
  return true;
}

// Handles two forms: one operand names a control group, two operands give a resource and a
// control. As in ResolveSensorItem, the item must be an element of m_Items.
bool cHpdlExpression::ResolveControlItem(cHpdlExpressionItem& item, const cHpdlFieldTable& table,
                                         std::string& unresolved) {
  cAmbHpiExpressionServices* services = HpdlServices();
  const size_t self = static_cast<size_t>(&item - m_Items.data());
  // Missing operands become -1, which OperandText prints as "?". An unknown group named lamps is
  // therefore reported as "CONTROL(lamps,?)".
  const int first = item.Operands.empty() ? -1 : item.Operands[0];
  const int second = item.Operands.size() > 1 ? item.Operands[1] : -1;
  const auto whole = [&]() {
    const std::string text = "CONTROL(" + OperandText(first) + "," + OperandText(second) + ")";
    eal_log(EAL_ZONE_ERROR, "ResolveControlItem: cannot resolve control item as a whole: %s\n", text.c_str());
    AppendUnresolved(unresolved, text);
    return false;
  };
  const auto valid = [&](int i) { return i >= 0 && static_cast<size_t>(i) < m_Items.size(); };
  // For a group only its existence is checked. Resource and Number are not written.
  if (item.Operands.size() == 1) {
    if (valid(first) && IsNameOperand(m_Items[first]) && services != nullptr &&
        services->FindGroupByName(m_Items[first].Text) != nullptr) {
      return true;
    }
    return whole();
  }
  if (item.Operands.size() != 2 || !valid(first) || !valid(second)) return whole();
  const cHpdlExpressionItem resItem = m_Items[first];
  const cHpdlExpressionItem numItem = m_Items[second];
  // The value -1 means that the resource is not known yet. It stays so only when the first operand
  // is a reference, and the checks below depend on it.
  int32_t resource = -1;
  if (resItem.Kind == kHpdlInteger) {
    if (!ResourceExists(services, resItem.IntValue)) return whole();
    resource = static_cast<int32_t>(resItem.IntValue);
  } else if (resItem.Kind == kHpdlString) {
    SaHpiResourceIdT id = 0;
    if (services == nullptr || !services->FindResourceByTag(&id, resItem.Text)) {
      eal_log(EAL_ZONE_ERROR, "ResolveControlItem: unknown resource tag %s\n", resItem.Text.c_str());
      AppendUnresolved(unresolved, resItem.Text);
      return false;
    }
    resource = static_cast<int32_t>(id);
  } else if (resItem.Kind == kHpdlReference) {
    // The resource is read from this reference at evaluation time.
    if (!ResolveReference(resItem.Text, table, unresolved)) {
      eal_log(EAL_ZONE_ERROR, "ResolveControlItem: cannot resolve resource %s\n", resItem.Text.c_str());
      // ResolveReference has already added the name to unresolved; adding it here would list it
      // twice.
      return false;
    }
  } else {
    return whole();
  }
  if (IsNameOperand(numItem)) {
    SaHpiInstrumentIdT number = 0;
    // A control name can be looked up only within a known resource. When the resource comes from a
    // reference, the control must therefore be given by number; a name is reported as unresolved.
    if (services == nullptr || resource == -1 ||
        !services->FindInstrumentByName(static_cast<SaHpiResourceIdT>(resource), SAHPI_CTRL_RDR, numItem.Text,
                                        &number)) {
      eal_log(EAL_ZONE_ERROR, "ResolveControlItem: unknown control name %s in resource %d\n", numItem.Text.c_str(),
              resource);
      AppendUnresolved(unresolved, numItem.Text);
      return false;
    }
    m_Items[self].Resource = resource;
    m_Items[self].Number = number;
    return true;
  }
  if (numItem.Kind != kHpdlInteger) return whole();
  // With a resource still open there is nothing to check the number against, so it is accepted as
  // it stands and stored beside a Resource of -1.
  if (resource != -1 &&
      !InstrumentExists(services, static_cast<SaHpiResourceIdT>(resource), SAHPI_CTRL_RDR, numItem.IntValue)) {
    return whole();
  }
  m_Items[self].Resource = resource;
  m_Items[self].Number = static_cast<uint32_t>(numItem.IntValue);
  return true;
}

bool cHpdlExpression::ResolveIndexed(int index, const cHpdlFieldTable& table, std::string& unresolved) {
  const cHpdlExpressionItem item = m_Items[index];
  // Only variables can be indexed. A name such as speed is reported as "speed[]", the brackets
  // setting it apart from a plain unknown reference.
  if (item.Text.empty() || item.Text[0] != '$') {
    eal_log(EAL_ZONE_ERROR, "ResolveIndexed: reference is not a variable: %s\n", item.Text.c_str());
    AppendUnresolved(unresolved, item.Text + "[]");
    return false;
  }
  bool all = true;
  // As for operators, the call comes before && so that each operand is visited even after a
  // failure.
  for (int operand : item.Operands) all = ResolveItem(operand, table, unresolved) && all;
  return all;
}

// ---------------------------------------------------------------------------
// Dump and JSON

void cHpdlExpression::Dump() const {
  eal_log(EAL_ZONE_INFO, "%zd items:\n", m_Items.size());
  // Lists items in storage order, not as a tree; the operand numbers printed are the indices at
  // the start of other lines.
  for (size_t i = 0; i < m_Items.size(); ++i) {
    const cHpdlExpressionItem& item = m_Items[i];
    const int n = static_cast<int>(i);
    // Yields -1 for an operand that is not there, so the formats below can always print a fixed
    // number of operands.
    const auto op = [&](size_t k) { return k < item.Operands.size() ? item.Operands[k] : -1; };
    switch (item.Kind) {
      case kHpdlReference:
        eal_log(EAL_ZONE_INFO, "%d: Reference: \"%s\"\n", n, item.Text.c_str());
        break;
      case kHpdlInteger:
        eal_log(EAL_ZONE_INFO, "%d: Constant: %lld\n", n, static_cast<long long>(item.IntValue));
        break;
      case kHpdlReal:
        eal_log(EAL_ZONE_INFO, "%d: Real Constant: %lf\n", n, item.RealValue);
        break;
      case kHpdlString:
        eal_log(EAL_ZONE_INFO, "%d: String Constant: \"%s\"\n", n, item.Text.c_str());
        break;
      case kHpdlOperator:
        switch (item.Operands.size()) {
          case 0: eal_log(EAL_ZONE_INFO, "%d: Operator %d: no operands\n", n, item.Code); break;
          case 1: eal_log(EAL_ZONE_INFO, "%d: Operator %d: one operand: %d\n", n, item.Code, op(0)); break;
          case 2: eal_log(EAL_ZONE_INFO, "%d: Operator %d: two operands: %d %d\n", n, item.Code, op(0), op(1)); break;
          default:
            // Prints the full operand count but only the first three indices.
            eal_log(EAL_ZONE_INFO, "%d: Operator %d: %zd operands: %d %d %d\n", n, item.Code, item.Operands.size(),
                    op(0), op(1), op(2));
        }
        break;
      case kHpdlSensor:
        eal_log(EAL_ZONE_INFO, "%d: SENSOR(%d,%d,%d): operands: %d %d\n", n, item.Resource,
                static_cast<int>(item.Number), item.SensorOp, op(0), op(1));
        break;
      case kHpdlControl:
        // A group control has one operand: the second shows as -1.
        eal_log(EAL_ZONE_INFO, "%d: CONTROL(%d,%d): operands: %d %d\n", n, item.Resource,
                static_cast<int>(item.Number), op(0), op(1));
        break;
      case kHpdlFunction: {
        // Arguments that do not fit the 256-character buffer are left out.
        char args[256] = "";
        size_t used = 0;
        for (int a : item.Operands) {
          char one[16];
          const int len = snprintf(one, sizeof one, "%d ", a);
          // Using >= keeps one byte for the terminator. With 250 characters used, a 5-character
          // piece ends at 255 and fits, while a 6-character piece would reach 256 and stops the
          // loop.
          if (len < 0 || used + static_cast<size_t>(len) >= sizeof args) break;
          // The extra byte copies the terminator, so args is a valid string after each round.
          memcpy(args + used, one, static_cast<size_t>(len) + 1);
          used += static_cast<size_t>(len);
        }
        eal_log(EAL_ZONE_INFO, "%d: Function %s: %zd arguments: %s\n", n, item.Text.c_str(), item.Operands.size(),
                args);
        break;
      }
      default:
        eal_log(EAL_ZONE_INFO, "%d: type %d\n", n, item.Kind);
    }
  }
}

bool cHpdlExpression::SaveToJson(nlohmann::ordered_json& out) const {
  // An empty expression passes index -1, which fails the range check: the result is false and out
  // is left untouched.
  return SaveItemToJson(out, static_cast<int>(m_Items.size()) - 1);
}

// Writes one item and, through Subs, everything below it. The ordered JSON type keeps insertion
// order, so Type comes first, then the value of the item, then Subs.
bool cHpdlExpression::SaveItemToJson(nlohmann::ordered_json& out, int index) const {
  if (index < 0 || static_cast<size_t>(index) >= m_Items.size()) {
    eal_log(EAL_ZONE_ERROR, "SaveItemToJson: item index %d is out of range (>=%zd)\n", index, m_Items.size());
    return false;
  }
  const cHpdlExpressionItem& item = m_Items[index];
  bool ok = true;
  out = nlohmann::ordered_json::object();
  out["Type"] = item.Kind;
  const auto resNum = [&]() {
    // Zero in both fields is taken as no target and gives an empty object. Otherwise the resource
    // is written unsigned, so an open resource of -1 appears as 4294967295.
    if (item.Resource == 0 && item.Number == 0) return nlohmann::ordered_json::object();
    return nlohmann::ordered_json{{"Res", static_cast<uint32_t>(item.Resource)}, {"Num", item.Number}};
  };
  switch (item.Kind) {
    case kHpdlReference: out["Ref"] = item.Text; break;
    case kHpdlInteger: out["Const"] = item.IntValue; break;
    // JSON has no notation for infinity or NaN, so these are written as null.
    case kHpdlReal: out["Real"] = std::isfinite(item.RealValue) ? nlohmann::ordered_json(item.RealValue) : nlohmann::ordered_json(); break;
    case kHpdlString: out["Str"] = item.Text; break;
    case kHpdlOperator: out["Op"] = item.Code; break;
    case kHpdlSensor: {
      nlohmann::ordered_json s = resNum();
      // Added even when there is no target, so Sens always holds at least Op.
      s["Op"] = item.SensorOp;
      out["Sens"] = s;
      break;
    }
    case kHpdlControl: {
      nlohmann::ordered_json c = resNum();
      // Without a target the value is null, not an empty object. With resource 5 and number 3 it
      // is {"Res":5,"Num":3}.
      out["Ctrl"] = c.empty() ? nlohmann::ordered_json() : c;
      break;
    }
    case kHpdlFunction: out["Func"] = item.Text; break;
    default:
      eal_log(EAL_ZONE_ERROR, "ResolveItem: unknown item type: %d in item %d\n", item.Kind, index);
      // The failure is remembered but the work goes on, so the output still holds Type and the
      // operands of this item.
      ok = false;
  }
  // Items without operands get no Subs key at all.
  if (!item.Operands.empty()) {
    nlohmann::ordered_json subs = nlohmann::ordered_json::array();
    for (int operand : item.Operands) {
      nlohmann::ordered_json sub;
      // The recursive call comes first so that later operands are still written after a failure.
      // An operand index out of range leaves sub null, and that null is still pushed, which keeps
      // the other operands at their positions.
      ok = SaveItemToJson(sub, operand) && ok;
      subs.push_back(std::move(sub));
    }
    out["Subs"] = std::move(subs);
  }
  return ok;
}
