// The HPDL builder: lexer, error collection and the build operation.
#include <libintl.h>
#include <strings.h>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <algorithm>
#include <vector>

#include "common/eal_log.h"
#include "controller/events/hpdl_expression.h"

namespace {

// Splits an HPDL text into tokens, collects the messages of a build and drives the parser. Build
// resets the builder, empties the target and calls HpdlParse; Lex hands out one token per call and
// moves m_Position past it. Errors and warnings are gathered as text with column ranges and handed
// out at the end. A build succeeds only if the parser returns 0 and no error was reported, so a
// wrong argument count fails it even when the syntax is right.
const char* Tr(const char* text) { return dgettext("ambrel_controller", text); }

struct Keyword {
  const char* Spelling;
  int Token;
};

using B = cHpdlExpressionBuilder;

// Several spellings share a token. TokenName returns the first one listed, so the order decides
// what a message shows: kLNR appears as LNR, not as LCR or LCRIT.
const Keyword kKeywords[] = {
    {"IF", B::kIf},          {"THEN", B::kThen},       {"ELSE", B::kElse},
    {"SENSOR", B::kSensor},  {"CONTROL", B::kControl}, {"LNR", B::kLNR},
    {"LCR", B::kLNR},        {"LCRIT", B::kLNR},       {"LC", B::kLC},
    {"LMJ", B::kLC},         {"LMAJ", B::kLC},         {"LNC", B::kLNC},
    {"LMN", B::kLNC},        {"LMIN", B::kLNC},        {"UNR", B::kUNR},
    {"UCR", B::kUNR},        {"UCRIT", B::kUNR},       {"UC", B::kUC},
    {"UMJ", B::kUC},         {"UMAJ", B::kUC},         {"UNC", B::kUNC},
    {"UMN", B::kUNC},        {"UMIN", B::kUNC},        {"INITIAL_UPDATE", B::kInitialUpdate},
    {"FAILED", B::kFailed},
};

// Longest match first.
struct Operator {
  const char* Text;
  int Token;
};
// Lex takes the first entry that matches. If "<" stood before "<=", the text "<=" would be read as
// kLt followed by kAssign.
const Operator kOperators[] = {
    {"!=", B::kNe},    {"!", B::kNot},     {"&&", B::kAndAnd},  {"&", B::kAnd},      {"||", B::kOrOr},
    {"|", B::kOr},     {"==", B::kEqEq},   {"=", B::kAssign},   {"<=", B::kLe},      {"<<", B::kShl},
    {"<", B::kLt},     {">=", B::kGe},     {">>", B::kShr},     {">", B::kGt},       {"+", B::kPlus},
    {"-", B::kMinus},  {"*", B::kStar},    {"/", B::kSlash},    {"%", B::kPercent},  {",", B::kComma},
    {"~", B::kTilde},  {"?", B::kQuestion}, {":", B::kColon},   {"^", B::kCaret},
};

// The dot belongs to a word, so a dotted name such as a.b is one identifier. The cast matters
// because isalnum is undefined for negative char values.
bool IsWordChar(char c) {
  return isalnum(static_cast<unsigned char>(c)) != 0 || c == '_' || c == '$' || c == '.';
}

}  // namespace

cHpdlExpressionBuilder::cHpdlExpressionBuilder(cHpdlExpression* target, std::string text, bool debug)
    : m_Target(target), m_Text(std::move(text)), m_Debug(debug) {}

// Operators and keywords are found in the lexer's own tables, so an entry added there gets its
// name without a change here.
std::string cHpdlExpressionBuilder::TokenName(int token) {
  switch (token) {
    case kEof: return "end of file";
    case kUndefined: return "$undefined";
    case kIdentifier: return "identifier";
    case kVariable: return "variable";
    case kString: return "string literal";
    case kInteger: return "integer number";
    case kNumber: return "number";
    case kComma: return "\",\"";
    case kDelay: return "TK_DELAY";
    case '(': case ')': case '[': case ']': case '.':
      return std::string("'") + static_cast<char>(token) + "'";
    default: break;
  }
  for (const Operator& op : kOperators) {
    if (op.Token == token) return op.Text;
  }
  for (const Keyword& k : kKeywords) {
    if (k.Token == token) return k.Spelling;
  }
  return "$undefined";
}

// Only the member of value that fits the token is set: Text for names and strings, Integer or Real
// for numbers. The others keep what they held before. At the end of the text each further call
// returns kEof again, with the last location noted.
int cHpdlExpressionBuilder::Lex(Value* value, Location* location) {
  for (;;) {
    if (m_Position >= m_Text.size()) {
      *location = m_Location;
      return kEof;
    }
    const char c = m_Text[m_Position];
    if (isspace(static_cast<unsigned char>(c)) != 0) {
      ++m_Position;
      continue;
    }
    const size_t start = m_Position;
    // Columns are byte positions counted from 1, and End is the column after the token: a
    // two-character word at offset 3 gets Begin 4 and, through finish, End 6.
    m_Location.Begin = static_cast<int>(start) + 1;
    m_Location.End = static_cast<int>(start) + 2;
    // A comment runs to the end of the whole text, not of the line, so text after a later line
    // break is skipped too.
    if (c == '#') {
      m_Position = m_Text.size();
      continue;
    }
    auto finish = [&](size_t end, int token) {
      m_Position = end;
      m_Location.End = static_cast<int>(end) + 1;
      *location = m_Location;
      return token;
    };
    if (c == '\'' || c == '"') {
      // There are no escape sequences; the string ends at the next quote of the same kind, so the
      // other kind may appear inside it.
      const size_t close = m_Text.find(c, start + 1);
      if (close == std::string::npos) {
        value->Text = m_Text.substr(start + 1);
        // The rest of the text still counts as a string, so parsing can go on, while the reported
        // error makes Build fail. finish comes first so that the error's location covers the whole
        // string.
        const int token = finish(m_Text.size(), kString);
        ReportError(m_Location, Tr("unterminated string"));
        return token;
      }
      value->Text = m_Text.substr(start + 1, close - start - 1);
      return finish(close + 1, kString);
    }
    if (c == '$') {
      size_t end = start + 1;
      while (end < m_Text.size() && (isalnum(static_cast<unsigned char>(m_Text[end])) != 0 ||
                                     m_Text[end] == '_' || m_Text[end] == '$')) {
        ++end;
      }
      // The '$' stays in the text, where the pid check in ResolveFunction looks for it. Unlike in
      // identifiers, a dot ends the name.
      value->Text = m_Text.substr(start, end - start);
      return finish(end, kVariable);
    }
    if (isalpha(static_cast<unsigned char>(c)) != 0 || c == '_') {
      size_t end = start + 1;
      while (end < m_Text.size() && IsWordChar(m_Text[end])) ++end;
      const std::string word = m_Text.substr(start, end - start);
      for (const Keyword& k : kKeywords) {
        // The whole word is compared, so "iffy" and "if.x" remain identifiers.
        if (strcasecmp(word.c_str(), k.Spelling) == 0) return finish(end, k.Token);
      }
      value->Text = word;
      return finish(end, kIdentifier);
    }
    if (isdigit(static_cast<unsigned char>(c)) != 0) {
      const char* begin = m_Text.c_str() + start;
      char* stop = nullptr;
      int64_t integer = 0;
      if (c == '0' && start + 1 < m_Text.size() && (m_Text[start + 1] == 'x' || m_Text[start + 1] == 'X')) {
        errno = 0;
        // Read as unsigned so that all 64 bits can be written: 0xFFFFFFFFFFFFFFFF becomes -1,
        // where strtoll would clamp it to the largest positive value.
        integer = static_cast<int64_t>(strtoull(begin, &stop, 0));
        eal_log(EAL_ZONE_INFO, "***Info***: lval=%lld, %llx\n", static_cast<long long>(integer),
                static_cast<unsigned long long>(integer));
      } else {
        errno = 0;
        integer = strtoll(begin, &stop, 0);  // a leading 0 means octal; clamped when out of range
      }
      size_t end = start + static_cast<size_t>(stop - begin);
      if (end < m_Text.size() && m_Text[end] == '.') {
        ++end;
        // The fraction is gathered as a quotient: 2.75 gives numerator 75 and denominator 100, so
        // 2 + 75 / 100. "3." has no digits and gives 3 + 0 / 1. Nine digits at most keep both
        // numbers far below the uint64 limit.
        uint64_t numerator = 0;
        uint64_t denominator = 1;
        int counted = 0;
        while (end < m_Text.size() && isdigit(static_cast<unsigned char>(m_Text[end])) != 0) {
          if (counted < 9) {  // further digits are read and ignored
            numerator = numerator * 10 + static_cast<uint64_t>(m_Text[end] - '0');
            denominator *= 10;
            ++counted;
          }
          ++end;
        }
        value->Real = static_cast<double>(integer) + static_cast<double>(numerator) / static_cast<double>(denominator);
        eal_log(EAL_ZONE_INFO, "returning dval: %lf\n", value->Real);
        return finish(end, kNumber);
      }
      value->Integer = integer;
      return finish(end, kInteger);
    }
    for (const Operator& op : kOperators) {
      const size_t n = strlen(op.Text);
      // compare is cut off at the end of the text, so a two-character operator does not match when
      // only one character is left.
      if (m_Text.compare(start, n, op.Text) == 0) return finish(start + n, op.Token);
    }
    if (c == '(' || c == ')' || c == '[' || c == ']' || c == '.') return finish(start + 1, c);
    // The unknown character is consumed, so the next call makes progress and does not meet it
    // again.
    return finish(start + 1, kUndefined);
  }
}

void cHpdlExpressionBuilder::ReportError(const Location& location, const std::string& message) {
  m_Errors += std::to_string(location.Begin) + "-" + std::to_string(location.End) + ": " + message + "\n";
  // The count decides the outcome of Build, whereas warnings are only tallied.
  ++m_ErrorCount;
}

void cHpdlExpressionBuilder::ReportWarning(const Location& location, const std::string& message) {
  m_Warnings += std::to_string(location.Begin) + "-" + std::to_string(location.End) + ": " + message + "\n";
  ++m_WarningCount;
}

// A fixed count must match exactly: min with 3 arguments reports 3 given, 2 expected. snprintf
// cuts a very long name to the buffer size.
void cHpdlExpressionBuilder::CheckFunction(const Location& location, const std::string& name, size_t count) {
  char buffer[256];
  for (const cHpdlFunctionSpec& f : HpdlFunctionTable()) {
    if (strcasecmp(f.Name, name.c_str()) != 0) continue;
    if (f.Arguments >= 0 && static_cast<size_t>(f.Arguments) != count) {
      snprintf(buffer, sizeof buffer, Tr("incorrect number of parameters for HPDL function %s: %d given, %d expected"),
               name.c_str(), static_cast<int>(count), f.Arguments);
      ReportError(location, buffer);
    }
    return;
  }
  snprintf(buffer, sizeof buffer, Tr("undefined HPDL function: %s"), name.c_str());
  ReportError(location, buffer);
}

int cHpdlExpressionBuilder::CheckEventState(const Location& location, int64_t number) {
  if (number >= 1 && number <= 16) return static_cast<int>(number);
  char buffer[256];
  snprintf(buffer, sizeof buffer, Tr("incorrect event state number: %d"), static_cast<int>(number));
  ReportError(location, buffer);
  // 0 lies outside the valid range 1 to 16; the error reported just before makes the build fail.
  return 0;
}

// The reset allows repeated builds with one builder. The target is emptied before parsing, so a
// failed build loses its earlier items and may leave a partial list. Each output pointer may be
// null.
bool cHpdlExpressionBuilder::Build(int* errorCount, int* warningCount, std::string* errors, std::string* warnings) {
  m_ErrorCount = 0;
  m_WarningCount = 0;
  m_Errors.clear();
  m_Warnings.clear();
  m_Position = 0;
  m_Location = Location{};
  m_Target->Clear();
  int result = HpdlParse(*this);
  // Resolution and evaluation recurse along the item tree: a tree deeper
  // than the parser's own nesting bound (a long chain of binary operators)
  // is refused as well.
  if (result == 0) {
    const auto& items = m_Target->Items();
    // One forward pass is enough when operands precede the item that uses them: for items 1, 2, +,
    // 3, + the depths are 1, 1, 2, 1, 3. An operand index that is negative or not below i is left
    // out of the count.
    std::vector<int> depth(items.size(), 1);
    for (size_t i = 0; i < items.size() && result == 0; ++i) {
      for (int operand : items[i].Operands) {
        if (operand >= 0 && static_cast<size_t>(operand) < i) depth[i] = std::max(depth[i], depth[operand] + 1);
      }
      if (depth[i] > kMaxTreeDepth) {
        // Items carry no location, so the message uses the last one the lexer noted. Setting
        // result also ends the outer loop.
        ReportError(m_Location, "memory exhausted");
        result = 1;
      }
    }
  }
  if (m_Debug) eal_log(EAL_ZONE_INFO, "Parse complete, err=%d\n", result);
  eal_log(EAL_ZONE_VERBOSE, "Build complete, %zd items in expr\n", m_Target->Items().size());
  if (errorCount != nullptr) *errorCount = m_ErrorCount;
  if (warningCount != nullptr) *warningCount = m_WarningCount;
  if (errors != nullptr) *errors = m_Errors;
  if (warnings != nullptr) *warnings = m_Warnings;
  return result == 0 && m_ErrorCount == 0;
}
