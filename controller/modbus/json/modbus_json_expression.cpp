// Register references of Modbus expressions: the register-kind table, the
// identity provider, resolution (with the refused items) and evaluation.
#include "controller/modbus/json/modbus_json_expression.h"

#include <strings.h>

#include "common/eal_log.h"

namespace {

// One reader for all kinds: the table offset and the sign are fixed per kind, and the register
// number comes from the context. Input_12 asks the provider for 0x10000 + 12 = 65548. A missing
// context or provider gives the same result as a failed read.
template <int32_t Offset, bool Signed>
int32_t ReadKind(const void* context) {
  const auto* c = static_cast<const cAmbModbusRegisterContext*>(context);
  int32_t value = 0;
  if (c == nullptr || c->Provider == nullptr || !c->Provider->ReadModbusRegister(value, Offset + c->Number, Signed)) {
    return cAmbModbusJsonExpression::kFailedRead;
  }
  return value;
}

// Compares addresses, not contents, so it relies on AmbModbusRegisterKindTable returning the same
// static table on each call; a copy would not be recognized.
bool IsRegisterTable(const cHpdlFieldTable& table) { return &table == &AmbModbusRegisterKindTable(); }

// Ignores case, so "reg_3" and "Reg_3" name the same register; null when the kind is unknown.
const cHpdlFieldEntry* FindKind(const cHpdlFieldTable& table, const std::string& kind) {
  for (const cHpdlFieldEntry& entry : table) {
    if (strcasecmp(entry.Name, kind.c_str()) == 0) return &entry;
  }
  return nullptr;
}

void AppendName(std::string& list, const std::string& name) {
  if (!list.empty()) list += ",";
  list += name;
}

}  // namespace

// Ignores the sign flag: narrowing to 16 bits would destroy ids such as 65548.
bool cAmbModbusIdentityRegisterProvider::ReadModbusRegister(int32_t& value, int32_t registerId, bool) {
  value = registerId;
  return true;
}

const cHpdlFieldTable& AmbModbusRegisterKindTable() {
  static const cHpdlFieldTable table = {
      {"Coil", &ReadKind<0x20000, false>, nullptr, 0},     {"InputBit", &ReadKind<0x30000, false>, nullptr, 0},
      {"Input", &ReadKind<0x10000, false>, nullptr, 0},    {"Reg", &ReadKind<0, false>, nullptr, 0},
      {"SignedInput", &ReadKind<0x10000, true>, nullptr, 0}, {"SignedReg", &ReadKind<0, true>, nullptr, 0},
  };
  return table;
}

// Splits at the first underscore and writes the outputs on success alone. "Reg_3" gives "Reg" and
// 3; "_3", "Reg_" and "Reg_70000" are refused. Whether the kind exists is left to FindKind.
bool cAmbModbusJsonExpression::SplitReference(const std::string& name, std::string* kind, int32_t* number) {
  const size_t underscore = name.find('_');
  if (underscore == std::string::npos || underscore == 0) return false;
  const std::string digits = name.substr(underscore + 1);
  // Five digits reach 99999 at most, so the sum below cannot overflow; the limit of 65535 is
  // tested after it. Leading zeros count as digits, so "Reg_000003" is refused.
  if (digits.empty() || digits.size() > 5) return false;
  int32_t n = 0;
  for (char c : digits) {
    if (c < '0' || c > '9') return false;
    n = n * 10 + (c - '0');
  }
  if (n >= 65536) return false;
  *kind = name.substr(0, underscore);
  *number = n;
  return true;
}

// Goes through all items instead of stopping at the first refused one, so the caller can report
// them together. Function names are compared without case, so "LUA" is refused like "lua".
bool cAmbModbusJsonExpression::FindRefusedItems(std::string& unresolved) const {
  bool refused = false;
  for (const cHpdlExpressionItem& item : Items()) {
    std::string name;
    if (item.Kind == kHpdlOperator && item.Code == kHpdlOpAssign) {
      name = "=";
    } else if (item.Kind == kHpdlIndexed) {
      name = item.Text + "[]";
    } else if (item.Kind == kHpdlFunction &&
               (strcasecmp(item.Text.c_str(), "lua") == 0 || strcasecmp(item.Text.c_str(), "pid") == 0)) {
      name = item.Text;
    } else {
      continue;
    }
    eal_log(EAL_ZONE_ERROR, "cAmbModbusJsonExpression::Resolve: %s is not allowed in a register expression\n",
            name.c_str());
    AppendName(unresolved, name);
    refused = true;
  }
  return refused;
}

// Clears the results of an earlier resolution before starting. An empty or refused expression ends
// unresolved with no registers listed; the outcome is also stored through SetResolved.
bool cAmbModbusJsonExpression::Resolve(std::string& unresolved) {
  m_Registers.clear();
  unresolved.clear();
  bool resolved = false;
  // Refused before anything is looked up, so that nothing they name is read.
  if (!Items().empty() && !FindRefusedItems(unresolved)) {
    // Resolution starts at the last item and works down from there.
    resolved = ResolveItem(static_cast<int>(Items().size()) - 1, AmbModbusRegisterKindTable(), unresolved);
  }
  SetResolved(resolved);
  return resolved;
}

// Checks that the name is a known register kind with a valid number and records its register id.
// An unknown name is added to unresolved and returns false.
bool cAmbModbusJsonExpression::ResolveReference(const std::string& name, const cHpdlFieldTable& table,
                                                std::string& unresolved) {
  // Alarm-query predicates name the alarm table's fields.
  if (!IsRegisterTable(table)) return cHpdlExpression::ResolveReference(name, table, unresolved);
  std::string kind;
  int32_t number = 0;
  const cHpdlFieldEntry* entry = SplitReference(name, &kind, &number) ? FindKind(table, kind) : nullptr;
  if (entry == nullptr) {
    eal_log(EAL_ZONE_ERROR, "cAmbModbusJsonExpression::ResolveReference: unknown reference %s\n", name.c_str());
    AppendName(unresolved, name);
    return false;
  }
  if (entry->Accessor != nullptr) {
    eal_log(EAL_ZONE_VERBOSE, "Resolving %s\n", name.c_str());
    cAmbModbusIdentityRegisterProvider identity;
    const cAmbModbusRegisterContext context{&identity, number};
    // Runs the kind's own reader against the identity provider, so the id is formed by the same
    // offset arithmetic as in a real read: SignedInput_12 records 65548.
    m_Registers.push_back(entry->Accessor(&context));
    eal_log(EAL_ZONE_VERBOSE, "Resolving %s complete\n", name.c_str());
  }
  return true;
}

// Reads the register behind the name through the provider in the context and returns it as an
// Int64 reading. Tables other than the register kinds go to the base class, as in
// ResolveReference.
bool cAmbModbusJsonExpression::EvaluateReference(cAmbHpiSensorReadingT& out, const std::string& name,
                                                 const cHpdlEvalContext& ctx) {
  if (ctx.Table == nullptr || !IsRegisterTable(*ctx.Table)) return cHpdlExpression::EvaluateReference(out, name, ctx);
  std::string kind;
  int32_t number = 0;
  if (!SplitReference(name, &kind, &number)) return false;
  const cHpdlFieldEntry* entry = FindKind(*ctx.Table, kind);
  if (entry == nullptr || entry->Accessor == nullptr) return false;
  cAmbModbusRegisterContext context;
  // Works on a copy because the record is const and shared by the references of one evaluation;
  // each puts its own number into its copy. Without a record the provider stays null and the read
  // fails.
  if (ctx.Record != nullptr) context = *static_cast<const cAmbModbusRegisterContext*>(ctx.Record);
  context.Number = number;
  const int32_t value = entry->Accessor(&context);
  // Lets through the values of signed and unsigned 16-bit registers and stops kFailedRead
  // (0x7FFFFFFF), which is how a failed read makes the evaluation fail.
  if (value < -65536 || value > 65535) return false;
  out = cAmbHpiSensorReadingT::FromInt64(value);
  eal_log(EAL_ZONE_INFO, "Evaluate reference to %lld\n", static_cast<long long>(value));
  return true;
}

// Passes the provider down as the record of the evaluation context. The number 0 is a placeholder
// that EvaluateReference replaces. Both structures live on the stack, so the context is valid for
// this call alone.
bool cAmbModbusJsonExpression::Evaluate(cAmbHpiSensorReadingT& result, cAmbModbusRegisterProvider& provider) {
  const cAmbModbusRegisterContext context{&provider, 0};
  cHpdlEvalContext ctx;
  ctx.Table = &AmbModbusRegisterKindTable();
  ctx.Record = &context;
  return EvaluateEntry(result, ctx);
}
