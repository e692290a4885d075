// The HPDL parser: a hand-written recursive-descent parser with precedence
// climbing that accepts the LALR(1) grammar of the language with its
// precedences and builds the items in the same order as the grammar's
// reductions. Tokens are read lazily (one lookahead, read only when a
// decision needs it), so lexical and semantic errors are reported in the
// order a table-driven parser would report them.
//
// Syntax errors stop the parse. Their expected-token lists name what the
// construct being completed accepts; where an operand or an operator may
// follow (more than four choices) the short "unexpected" form is used.
#include <string>
#include <vector>

#include "controller/events/hpdl_expression.h"

namespace yy {

class cHpdlExpressionParser {
 public:
  explicit cHpdlExpressionParser(cHpdlExpressionBuilder* builder) : m_Builder(builder) {}
  virtual ~cHpdlExpressionParser() = default;

  virtual int parse() {
    try {
      ParseExpression();
      Expect(B::kEof, {B::kEof});
      return 0;
    } catch (const SyntaxError&) {
      return 1;
    }
  }

  virtual void error(const cHpdlExpressionBuilder::Location& location, const std::string& message) {
    m_Builder->ReportError(location, message);
  }

 private:
  using B = cHpdlExpressionBuilder;
  struct SyntaxError {};

  int Peek() {
    if (!m_HaveToken) {
      m_Value = B::Value{};
      m_Token = m_Builder->Lex(&m_Value, &m_Location);
      m_HaveToken = true;
    }
    return m_Token;
  }
  // Takes the lookahead; its value and location stay readable until the
  // next Peek.
  void Shift() {
    Peek();
    m_HaveToken = false;
  }

  [[noreturn]] void Fail(const std::vector<int>& expected) {
    std::string message = "syntax error, unexpected " + B::TokenName(m_Token);
    if (!expected.empty() && expected.size() <= 4) {
      for (size_t i = 0; i < expected.size(); ++i) {
        message += (i == 0 ? ", expecting " : " or ") + B::TokenName(expected[i]);
      }
    }
    error(m_Location, message);
    throw SyntaxError{};
  }
  // Many tokens would do here (an operand or an operator).
  [[noreturn]] void FailMany() { Fail({}); }

  void Expect(int token, const std::vector<int>& expected) {
    if (Peek() != token) Fail(expected);
    Shift();
  }

  cHpdlExpression& T() { return *m_Builder->Target(); }

  // expression: conditional_expression ("," conditional_expression)*
  int ParseExpression() {
    int left = ParseConditional();
    while (Peek() == B::kComma) {
      Shift();
      const int right = ParseConditional();
      left = T().AddOperator(kHpdlOpSequence, {left, right});
    }
    return left;
  }

  int ParseConditional() {
    if (Peek() == B::kIf) {
      Shift();
      const int condition = ParseOperand(kLowest);
      if (Peek() != B::kThen) FailMany();
      Shift();
      const int then = ParseOperand(kLowest);
      if (Peek() != B::kElse) FailMany();
      Shift();
      const int otherwise = ParseOperand(kLowest);
      return T().AddOperator(kHpdlOpConditional, {condition, then, otherwise});
    }
    const int condition = ParseOperand(kLowest);
    if (Peek() != B::kQuestion) return condition;
    Shift();
    const int then = ParseOperand(kLowest);
    if (Peek() != B::kColon) FailMany();
    Shift();
    const int otherwise = ParseOperand(kLowest);
    return T().AddOperator(kHpdlOpConditional, {condition, then, otherwise});
  }

  static constexpr int kLowest = 3;  // "||"; "=" (2) is handled with its lvalue

  // Level and code of a binary operator token; level 0: not one.
  static int BinaryLevel(int token, int* code) {
    struct Row {
      int Token, Level, Code;
    };
    static const Row kRows[] = {
        {B::kOrOr, 3, kHpdlOpOr},      {B::kAndAnd, 4, kHpdlOpAnd},  {B::kOr, 5, kHpdlOpBitOr},
        {B::kCaret, 5, kHpdlOpBitXor}, {B::kAnd, 6, kHpdlOpBitAnd},  {B::kEqEq, 7, kHpdlOpEq},
        {B::kNe, 7, kHpdlOpNe},        {B::kLt, 7, kHpdlOpLt},       {B::kLe, 7, kHpdlOpLe},
        {B::kGt, 7, kHpdlOpGt},        {B::kGe, 7, kHpdlOpGe},       {B::kShl, 8, kHpdlOpShl},
        {B::kShr, 8, kHpdlOpShr},      {B::kPlus, 9, kHpdlOpPlus},   {B::kMinus, 9, kHpdlOpMinus},
        {B::kStar, 10, kHpdlOpMul},    {B::kSlash, 10, kHpdlOpDiv},  {B::kPercent, 10, kHpdlOpMod},
    };
    for (const Row& r : kRows) {
      if (r.Token == token) {
        *code = r.Code;
        return r.Level;
      }
    }
    return 0;
  }

  // expression_sans_comma whose binary operators bind at least at `level`.
  int ParseOperand(int level) {
    // Nesting is bounded like a table-driven parser's stack, so a long text
    // cannot exhaust the thread's stack here or in resolution and
    // evaluation, which recurse along the same tree.
    struct Depth {
      int& n;
      explicit Depth(int& d) : n(++d) {}
      ~Depth() { --n; }
    } depth(m_Depth);
    if (m_Depth > kMaxDepth) {
      error(m_Location, "memory exhausted");
      throw SyntaxError{};
    }
    int left = ParsePrefix();
    for (;;) {
      int code = 0;
      const int opLevel = BinaryLevel(Peek(), &code);
      if (opLevel == 0 || opLevel < level) return left;
      Shift();
      const int right = ParseOperand(opLevel + 1);  // left associative
      left = T().AddOperator(code, {left, right});
    }
  }

  int ParsePrefix() {
    bool lvalue = false;
    int item = -1;
    switch (Peek()) {
      case B::kPlus:
      case B::kMinus: {
        const int code = m_Token == B::kPlus ? kHpdlOpPlus : kHpdlOpMinus;
        Shift();
        // Unary + and - sit at the level of binary + and -: only "*", "/"
        // and "%" bind more tightly.
        const int operand = ParseOperand(10);
        return T().AddOperator(code, {operand});
      }
      case B::kNot:
      case B::kTilde: {
        const int code = m_Token == B::kNot ? kHpdlOpNot : kHpdlOpBitNot;
        Shift();
        const int operand = ParseOperand(11 + 1);
        return T().AddOperator(code, {operand});
      }
      case '(': {
        Shift();
        const int inner = ParseExpression();
        Expect(')', {B::kComma, ')'});
        return inner;
      }
      case B::kIdentifier: {
        const std::string name = m_Value.Text;
        const B::Location at = m_Location;
        Shift();
        if (Peek() != '(') return T().Addname(name);
        Shift();
        std::vector<int> params;
        if (Peek() != ')') {
          params.push_back(ParseOperand(kLowest));
          while (Peek() == B::kComma) {
            Shift();
            params.push_back(ParseOperand(kLowest));
          }
        }
        Expect(')', {B::kComma, ')'});
        m_Builder->CheckFunction(at, name, params.size());
        return T().AddFunction(name, std::move(params));
      }
      case B::kString: {
        const std::string text = m_Value.Text;
        Shift();
        return T().Addstring(text);
      }
      case B::kInteger: {
        const int64_t v = m_Value.Integer;
        Shift();
        return T().Addnumber(v);
      }
      case B::kNumber: {
        const double v = m_Value.Real;
        Shift();
        return T().AddRealnumber(v);
      }
      case B::kVariable: {
        const std::string name = m_Value.Text;
        Shift();
        if (Peek() == '[') {
          Shift();
          const int index = ParseExpression();
          Expect(']', {B::kComma, ']'});
          item = T().AddIndexed(name, index);
        } else {
          item = T().Addname(name);
        }
        lvalue = true;
        break;
      }
      case B::kSensor:
        return ParseSensor();
      case B::kControl:
        item = ParseControl();
        lvalue = true;
        break;
      default:
        FailMany();
    }
    if (lvalue && Peek() == B::kAssign) {
      Shift();
      // Right associative and the lowest operator level: the value takes
      // every binary operator that follows.
      const int value = ParseOperand(kLowest);
      return T().AddOperator(kHpdlOpAssign, {item, value});
    }
    return item;
  }

  int ParseNameOrNumber() {
    switch (Peek()) {
      case B::kIdentifier: {
        const std::string name = m_Value.Text;
        Shift();
        return T().Addname(name);
      }
      case B::kString: {
        const std::string text = m_Value.Text;
        Shift();
        return T().Addstring(text);
      }
      case B::kInteger: {
        const int64_t v = m_Value.Integer;
        Shift();
        return T().Addnumber(v);
      }
      default:
        Fail({B::kIdentifier, B::kString, B::kInteger});
    }
  }

  int ParseSensor() {
    Shift();
    Expect('(', {'('});
    const int resource = ParseNameOrNumber();
    Expect(B::kComma, {B::kComma});
    const int sensor = ParseNameOrNumber();
    Expect(')', {')'});
    int op = 0;
    if (Peek() == '.') {
      Shift();
      switch (Peek()) {
        case B::kLNC: op = kHpdlSensorLNC; break;
        case B::kLC: op = kHpdlSensorLC; break;
        case B::kLNR: op = kHpdlSensorLNR; break;
        case B::kUNC: op = kHpdlSensorUNC; break;
        case B::kUC: op = kHpdlSensorUC; break;
        case B::kUNR: op = kHpdlSensorUNR; break;
        case B::kFailed: op = kHpdlSensorFailed; break;
        case B::kInitialUpdate: op = kHpdlSensorInitialUpdate; break;
        case B::kInteger: op = m_Builder->CheckEventState(m_Location, m_Value.Integer); break;
        default: FailMany();
      }
      Shift();
    }
    return T().AddSensorItem(resource, sensor, op);
  }

  int ParseControl() {
    Shift();
    Expect('(', {'('});
    int first = -1;
    if (Peek() == B::kIdentifier || m_Token == B::kString) {
      const int token = m_Token;
      const std::string text = m_Value.Text;
      Shift();
      if (Peek() == ')') {  // the group form
        Shift();
        const int group = token == B::kIdentifier ? T().Addname(text) : T().Addstring(text);
        return T().AddcontrolItem(group);
      }
      first = token == B::kIdentifier ? T().Addname(text) : T().Addstring(text);
    } else if (m_Token == B::kInteger) {
      first = ParseNameOrNumber();
    } else {
      Fail({B::kIdentifier, B::kString, B::kInteger});
    }
    Expect(B::kComma, {B::kComma});
    const int second = ParseNameOrNumber();
    Expect(')', {')'});
    return T().AddcontrolItem(first, second);
  }

  static constexpr int kMaxDepth = cHpdlExpressionBuilder::kMaxTreeDepth;

  cHpdlExpressionBuilder* m_Builder;
  int m_Depth = 0;
  bool m_HaveToken = false;
  int m_Token = 0;
  B::Value m_Value;
  B::Location m_Location;
};

}  // namespace yy

int HpdlParse(cHpdlExpressionBuilder& builder) {
  yy::cHpdlExpressionParser parser(&builder);
  return parser.parse();
}
