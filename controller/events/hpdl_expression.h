// HPDL, the controller's expression language: compiled expressions (a flat
// item list forming a tree whose last item is the root), their name
// resolution, evaluation, diagnostic dump and JSON form, and the builder
// that turns a text into the item list (lexer and parser).
//
// Files: hpdl_expression.cpp (items, resolution, dump, JSON), hpdl_eval.cpp
// (evaluation), hpdl_functions.cpp (built-in functions), hpdl_lexer.cpp and
// hpdl_parser.cpp (the builder), hpdl_variables.cpp (variable stores).
//
// Threads: an expression object is used by one thread at a time; the
// variable stores and the services below are shared and safe to use from
// any thread.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "common/SaHpi.h"
#include "common/expr_fields.h"
#include "common/reading_value.h"

class cAmbHpiExpressionServices;

// The API services object that expressions and Lua scripts read sensors,
// controls and groups through (always as session 0). Installed at start-up;
// without it every lookup fails.
void HpdlSetServices(cAmbHpiExpressionServices* services);
cAmbHpiExpressionServices* HpdlServices();

// Script directory of the `lua` function and of script verification.
std::string HpdlLuaScriptDir();  // SysPath("/var/nvdata/lua_src/")

class cHpdlNamedObject {
 public:
  explicit cHpdlNamedObject(std::string name = "") : m_Name(std::move(name)) {}
  virtual ~cHpdlNamedObject() = default;
  virtual int GetObjectType() const { return 0; }
  virtual int GetSecondaryType() const { return 0; }
  const std::string& Name() const { return m_Name; }

 protected:
  std::string m_Name;
};

// Item kinds.
enum : int {
  kHpdlReference = 0,
  kHpdlInteger = 1,
  kHpdlReal = 2,
  kHpdlString = 3,
  kHpdlOperator = 4,
  kHpdlSensor = 5,
  kHpdlControl = 6,
  kHpdlFunction = 7,
  kHpdlIndexed = 8,
};

// Operator codes.
enum : int {
  kHpdlOpPlus = 0,
  kHpdlOpMinus = 1,
  kHpdlOpMul = 2,
  kHpdlOpDiv = 3,
  kHpdlOpMod = 4,
  kHpdlOpEq = 5,
  kHpdlOpNe = 6,
  kHpdlOpLt = 7,
  kHpdlOpGt = 8,
  kHpdlOpLe = 9,
  kHpdlOpGe = 10,
  kHpdlOpBitAnd = 11,
  kHpdlOpBitOr = 12,
  kHpdlOpBitXor = 13,
  kHpdlOpAnd = 14,
  kHpdlOpOr = 15,
  kHpdlOpShl = 16,
  kHpdlOpShr = 17,
  kHpdlOpAssign = 18,
  kHpdlOpSequence = 19,
  kHpdlOpNot = 20,
  kHpdlOpBitNot = 21,
  kHpdlOpConditional = 27,
};

// Sensor operators beyond the event-state bits 1 to 16.
enum : int {
  kHpdlSensorLNC = 17,
  kHpdlSensorLC = 18,
  kHpdlSensorLNR = 19,
  kHpdlSensorUNC = 20,
  kHpdlSensorUC = 21,
  kHpdlSensorUNR = 22,
  kHpdlSensorFailed = 23,
  kHpdlSensorInitialUpdate = 24,
};

class cHpdlExpressionItem {
 public:
  virtual ~cHpdlExpressionItem() = default;

  int Kind = 0;
  std::string Text;
  std::vector<int> Operands;
  // By kind: 1 the value, 2 the double, 4 the code, 5 resource/sensor/op,
  // 6 resource/control.
  int64_t IntValue = 0;
  double RealValue = 0.0;
  int Code = 0;
  int32_t Resource = -1;
  uint32_t Number = 0;
  int SensorOp = 0;
};

// What an evaluation reads fields from: a name table and its context record.
struct cHpdlEvalContext {
  const cHpdlFieldTable* Table = nullptr;
  const void* Record = nullptr;
  bool Verification = false;
};

class cHpdlExpression : public cHpdlNamedObject {
 public:
  explicit cHpdlExpression(std::string name = "") : cHpdlNamedObject(std::move(name)) {}
  ~cHpdlExpression() override = default;
  cHpdlExpression(const cHpdlExpression&) = default;
  cHpdlExpression& operator=(const cHpdlExpression&) = default;

  int GetObjectType() const override { return 9; }

  // ---- item creation (the builder's); each returns the new item's index ----
  int AddFunction(const std::string& name, std::vector<int> params);
  int Addnumber(int64_t value);
  int Addname(const std::string& name);
  int Addstring(const std::string& text);
  int AddRealnumber(double value);
  int AddOperator(int code, std::vector<int> operands);
  int AddIndexed(const std::string& name, int index);
  int AddcontrolItem(int group);
  int AddcontrolItem(int resource, int control);
  int AddSensorItem(int resource, int sensor, int op);
  void Clear() { m_Items.clear(); }

  const std::vector<cHpdlExpressionItem>& Items() const { return m_Items; }
  bool IsResolved() const { return m_Resolved; }

  // ---- resolution ----
  bool Resolve(std::string& unresolved);
  bool ResolveItem(int index, const cHpdlFieldTable& table, std::string& unresolved);
  virtual bool ResolveReference(const std::string& name, const cHpdlFieldTable& table, std::string& unresolved);

  // ---- evaluation ----
  bool Evaluate(cAmbHpiSensorReadingT& out);
  bool EvaluateForEvent(cAmbHpiSensorReadingT& out, const SaHpiEventT& event);
  bool EvaluateForVerification(cAmbHpiSensorReadingT& out, const cHpdlVerifyContext& context);
  virtual bool EvaluateReference(cAmbHpiSensorReadingT& out, const std::string& name, const cHpdlEvalContext& ctx);

  // ---- output ----
  void Dump() const;
  bool SaveToJson(nlohmann::ordered_json& out) const;
  bool SaveItemToJson(nlohmann::ordered_json& out, int index) const;

  static double ReadingAsDouble(const cAmbHpiSensorReadingT& value);
  // Truth of a value for "?:" and the alarm queries; `known` false for an
  // unsupported value without text.
  static bool Truth(const cAmbHpiSensorReadingT& value, bool* known);

 protected:
  // For expressions that resolve against a name table of their own and
  // evaluate with their own context.
  void SetResolved(bool resolved) { m_Resolved = resolved; }
  bool EvaluateEntry(cAmbHpiSensorReadingT& out, const cHpdlEvalContext& ctx);

 private:
  int Append(cHpdlExpressionItem item);
  static void AppendUnresolved(std::string& unresolved, const std::string& symbol);
  std::string OperandText(int index) const;
  bool ResolveSensorItem(cHpdlExpressionItem& item, std::string& unresolved);
  bool ResolveControlItem(cHpdlExpressionItem& item, const cHpdlFieldTable& table, std::string& unresolved);
  bool ResolveIndexed(int index, const cHpdlFieldTable& table, std::string& unresolved);
  bool ResolveFunction(int index, const cHpdlFieldTable& table, std::string& unresolved);

  bool EvaluateItem(cAmbHpiSensorReadingT& out, int index, const cHpdlEvalContext& ctx);
  bool EvaluateOperator(cAmbHpiSensorReadingT& out, int index, const cHpdlEvalContext& ctx);
  bool EvaluateSensor(cAmbHpiSensorReadingT& out, const cHpdlExpressionItem& item, const cHpdlEvalContext& ctx);
  bool ControlResource(const cHpdlExpressionItem& item, const cHpdlEvalContext& ctx, int32_t* resource);
  bool EvaluateControl(cAmbHpiSensorReadingT& out, const cHpdlExpressionItem& item, const cHpdlEvalContext& ctx);
  bool AssignToControl(const cHpdlExpressionItem& item, const cAmbHpiSensorReadingT& value,
                       const cHpdlEvalContext& ctx);
  bool IndexedName(const cHpdlExpressionItem& item, const cHpdlEvalContext& ctx, std::string* name);
  bool EvaluateIndexed(cAmbHpiSensorReadingT& out, const cHpdlExpressionItem& item, const cHpdlEvalContext& ctx);
  bool AssignToIndexed(const cHpdlExpressionItem& item, const cAmbHpiSensorReadingT& value,
                       const cHpdlEvalContext& ctx);
  bool EvaluateOnAlarmTable(cAmbHpiSensorReadingT& out, int function, int predicate);
  bool EvaluateFunction(cAmbHpiSensorReadingT& out, int index, const cHpdlEvalContext& ctx);

  std::vector<cHpdlExpressionItem> m_Items;
  bool m_Resolved = false;
  bool m_ResolveLater = false;
  bool m_Third = false;
};

// Built-in function table of the parser's check: name and argument count
// (-1: any count). Names are compared without regard to case.
struct cHpdlFunctionSpec {
  const char* Name;
  int Arguments;
};
const std::vector<cHpdlFunctionSpec>& HpdlFunctionTable();

// Turns a text into the item list of a target expression.
class cHpdlExpressionBuilder {
 public:
  cHpdlExpressionBuilder(cHpdlExpression* target, std::string text, bool debug);
  // The form generated driver sources use.
  cHpdlExpressionBuilder(cHpdlExpression& target, std::string text, bool debug = false)
      : cHpdlExpressionBuilder(&target, std::move(text), debug) {}
  virtual ~cHpdlExpressionBuilder() = default;

  bool Build(int* errorCount, int* warningCount, std::string* errors, std::string* warnings);
  bool Build(int& errorCount, int& warningCount, std::string& errors, std::string& warnings) {
    return Build(&errorCount, &warningCount, &errors, &warnings);
  }

  // Deepest item tree a build accepts.
  static constexpr int kMaxTreeDepth = 500;

  // ---- used by the parser ----
  struct Location {
    int Begin = 1;
    int End = 1;
  };
  // Token codes.
  enum Token : int {
    kEof = 0,
    kUndefined = 256,
    kIdentifier, kVariable, kString, kInteger, kNumber,
    kNe, kNot, kAndAnd, kAnd, kOrOr, kOr, kEqEq, kAssign, kLe, kShl, kLt, kGe, kShr, kGt,
    kPlus, kMinus, kStar, kSlash, kPercent, kComma, kTilde, kQuestion, kColon, kCaret,
    kDelay, kIf, kThen, kElse, kSensor, kControl, kLNR, kLC, kLNC, kUNR, kUC, kUNC,
    kInitialUpdate, kFailed,
    // '(' ')' '[' ']' '.' are returned as their characters.
  };
  struct Value {
    int64_t Integer = 0;
    double Real = 0.0;
    std::string Text;
  };
  int Lex(Value* value, Location* location);
  void ReportError(const Location& location, const std::string& message);
  void ReportWarning(const Location& location, const std::string& message);
  // 0 and no error when the function is known with a fitting count.
  void CheckFunction(const Location& location, const std::string& name, size_t count);
  int CheckEventState(const Location& location, int64_t number);
  cHpdlExpression* Target() { return m_Target; }
  static std::string TokenName(int token);

 private:
  cHpdlExpression* m_Target;
  std::string m_Text;
  size_t m_Position = 0;
  Location m_Location;
  int m_ErrorCount = 0;
  int m_WarningCount = 0;
  std::string m_Errors;
  std::string m_Warnings;
  bool m_Debug = false;
};

// Runs the parser over a builder (hpdl_parser.cpp): 0 on success, 1 after a
// syntax error.
int HpdlParse(cHpdlExpressionBuilder& builder);
