// The expression language: building (lexer, grammar, error texts), the item
// tree, evaluation of operators, variables and built-in functions.
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <thread>
#include <vector>

#include "common/testsupport/test_env.h"
#include "controller/api/hpi_global.h"
#include "controller/config/config_store.h"
#include "controller/events/alarm_table.h"
#include "controller/events/hpdl_expression.h"
#include "controller/events/hpdl_variables.h"

namespace {

using amb::testsupport::LogCapture;
using amb::testsupport::TempRoot;

// `json` stays empty when the build left no items, which is different from a failed build: that
// can still leave some.
struct Built {
  bool ok = false;
  std::string errors;
  std::string json;  // the compact JSON form of the root
};

// Without a target the expression is thrown away after the build. A test passes its own to inspect
// the items or to build into the same object twice. No text used with this helper may cause a
// warning.
Built BuildText(const std::string& text, cHpdlExpression* target = nullptr) {
  cHpdlExpression local("t");
  cHpdlExpression& expr = target != nullptr ? *target : local;
  cHpdlExpressionBuilder builder(&expr, text, false);
  Built b;
  int errors = 0, warnings = 0;
  std::string warningText;
  b.ok = builder.Build(&errors, &warnings, &b.errors, &warningText);
  EXPECT_EQ(warnings, 0);
  EXPECT_EQ(warningText, "");
  // Looks at the items and not at the result, because an unterminated string fails to build and
  // still leaves an item to compare.
  if (!expr.Items().empty()) {
    nlohmann::ordered_json j;
    expr.SaveToJson(j);
    b.json = j.dump();
  }
  return b;
}

// The numbers in front of a message are columns counted from 1, the second one just behind the
// offending token: in the last case `foo` fills columns 22 to 24 and is reported as 22-25. That
// case also shows that pid and select with too few arguments get past the build, while min has its
// count checked here.
TEST(HpdlBuild, ErrorTexts) {
  struct Case {
    const char* text;
    const char* errors;
  } cases[] = {
      {"", "1-1: syntax error, unexpected end of file\n"},
      {"#x", "1-2: syntax error, unexpected end of file\n"},
      {"min(1)", "1-4: incorrect number of parameters for HPDL function min: 1 given, 2 expected\n"},
      {"'abc", "1-5: unterminated string\n"},
      {"foo(1)", "1-4: undefined HPDL function: foo\n"},
      {"1e3", "2-4: syntax error, unexpected identifier, expecting end of file\n"},
      {"x = 1", "3-4: syntax error, unexpected =, expecting end of file\n"},
      {"1 ? 2 : 3 ? 4 : 5", "11-12: syntax error, unexpected ?, expecting end of file\n"},
      {"IF 1 THEN 2 ELSE IF 3 THEN 4 ELSE 5", "18-20: syntax error, unexpected IF\n"},
      {"(1 2", "4-5: syntax error, unexpected integer number, expecting \",\" or ')'\n"},
      {"max(1 ? 2 : 3, 4)", "7-8: syntax error, unexpected ?, expecting \",\" or ')'\n"},
      {"SENSOR 1", "8-9: syntax error, unexpected integer number, expecting '('\n"},
      {"SENSOR($v, 1)", "8-10: syntax error, unexpected variable, expecting identifier or string literal or integer number\n"},
      {"SENSOR(a, b).17", "14-16: incorrect event state number: 17\n"},
      {"SENSOR(a, b).0", "14-15: incorrect event state number: 0\n"},
      {"CONTROL(1)", "10-11: syntax error, unexpected ')', expecting \",\"\n"},
      {"1 @ 2", "3-4: syntax error, unexpected $undefined, expecting end of file\n"},
      {"$a[1", "4-5: syntax error, unexpected end of file, expecting \",\" or ']'\n"},
      {"pid(1) + select(0) + foo()", "22-25: undefined HPDL function: foo\n"},
  };
  for (const Case& c : cases) {
    const Built b = BuildText(c.text);
    EXPECT_FALSE(b.ok) << c.text;
    EXPECT_EQ(b.errors, c.errors) << c.text;
  }
}

// The comparison is on the exact text, so the order of the keys counts too. Type 0 is a name, 1 an
// integer, 2 a real, 3 a string, 4 an operator, 5 a sensor, 6 a control, 7 a function and 8 an
// indexed variable. Nothing is resolved at this point, so sensors and controls still carry
// 4294967295 as their resource. An integer too large for 64 bits is held at the maximum, and
// digits after the ninth decimal are dropped, not rounded.
TEST(HpdlBuild, ItemTrees) {
  struct Case {
    const char* text;
    const char* json;
  } cases[] = {
      {"010", R"({"Type":1,"Const":8})"},
      {"0x10", R"({"Type":1,"Const":16})"},
      {"1.5", R"({"Type":2,"Real":1.5})"},
      {"1.", R"({"Type":2,"Real":1.0})"},
      {"2.1234567899", R"({"Type":2,"Real":2.123456789})"},
      {"99999999999999999999", R"({"Type":1,"Const":9223372036854775807})"},
      {"severity # the rest is a comment", R"({"Type":0,"Ref":"severity"})"},
      // Unary minus negates a whole product but only the first term of a sum.
      {"-2*3", R"({"Type":4,"Op":1,"Subs":[{"Type":4,"Op":2,"Subs":[{"Type":1,"Const":2},{"Type":1,"Const":3}]}]})"},
      {"-2+3", R"({"Type":4,"Op":0,"Subs":[{"Type":4,"Op":1,"Subs":[{"Type":1,"Const":2}]},{"Type":1,"Const":3}]})"},
      {"--1", R"({"Type":4,"Op":1,"Subs":[{"Type":4,"Op":1,"Subs":[{"Type":1,"Const":1}]}]})"},
      {"!!1", R"({"Type":4,"Op":20,"Subs":[{"Type":4,"Op":20,"Subs":[{"Type":1,"Const":1}]}]})"},
      {"~-1", R"({"Type":4,"Op":21,"Subs":[{"Type":4,"Op":1,"Subs":[{"Type":1,"Const":1}]}]})"},
      {"1 | 2 & 3", R"({"Type":4,"Op":12,"Subs":[{"Type":1,"Const":1},{"Type":4,"Op":11,"Subs":[{"Type":1,"Const":2},{"Type":1,"Const":3}]}]})"},
      // "=" takes everything to its right; an assignment can be an operand.
      {"1 + $x = 2 + 3", R"({"Type":4,"Op":0,"Subs":[{"Type":1,"Const":1},{"Type":4,"Op":18,"Subs":[{"Type":0,"Ref":"$x"},{"Type":4,"Op":0,"Subs":[{"Type":1,"Const":2},{"Type":1,"Const":3}]}]}]})"},
      {"$a = $b = 1", R"({"Type":4,"Op":18,"Subs":[{"Type":0,"Ref":"$a"},{"Type":4,"Op":18,"Subs":[{"Type":0,"Ref":"$b"},{"Type":1,"Const":1}]}]})"},
      {"$x = 1 ? 2 : 3", R"({"Type":4,"Op":27,"Subs":[{"Type":4,"Op":18,"Subs":[{"Type":0,"Ref":"$x"},{"Type":1,"Const":1}]},{"Type":1,"Const":2},{"Type":1,"Const":3}]})"},
      {"$$p[1] = 2", R"({"Type":4,"Op":18,"Subs":[{"Type":8,"Subs":[{"Type":1,"Const":1}]},{"Type":1,"Const":2}]})"},
      {"1, 2", R"({"Type":4,"Op":19,"Subs":[{"Type":1,"Const":1},{"Type":1,"Const":2}]})"},
      {"if 1 then 'a' else \"b\"", R"({"Type":4,"Op":27,"Subs":[{"Type":1,"Const":1},{"Type":3,"Str":"a"},{"Type":3,"Str":"b"}]})"},
      // Keywords in any case and spelling; .16 is event-state bit 15.
      {"SENSOR(Rack1, Temp).lc", R"({"Type":5,"Sens":{"Res":4294967295,"Num":0,"Op":18},"Subs":[{"Type":0,"Ref":"Rack1"},{"Type":0,"Ref":"Temp"}]})"},
      {"SENSOR(Rack1, Temp).LMAJ", R"({"Type":5,"Sens":{"Res":4294967295,"Num":0,"Op":18},"Subs":[{"Type":0,"Ref":"Rack1"},{"Type":0,"Ref":"Temp"}]})"},
      {"SENSOR(1, 'x').16", R"({"Type":5,"Sens":{"Res":4294967295,"Num":0,"Op":16},"Subs":[{"Type":1,"Const":1},{"Type":3,"Str":"x"}]})"},
      {"CONTROL(Fans) = 1", R"({"Type":4,"Op":18,"Subs":[{"Type":6,"Ctrl":{"Res":4294967295,"Num":0},"Subs":[{"Type":0,"Ref":"Fans"}]},{"Type":1,"Const":1}]})"},
      {"select(1, 2)", R"({"Type":7,"Func":"select","Subs":[{"Type":1,"Const":1},{"Type":1,"Const":2}]})"},
      {"PID()", R"({"Type":7,"Func":"PID"})"},
      {"lua(t.lua)", R"({"Type":7,"Func":"lua","Subs":[{"Type":0,"Ref":"t.lua"}]})"},
  };
  for (const Case& c : cases) {
    const Built b = BuildText(c.text);
    EXPECT_TRUE(b.ok) << c.text << ": " << b.errors;
    EXPECT_EQ(b.json, c.json) << c.text;
  }
}

TEST(HpdlBuild, DeepNestingIsRefusedNotFollowedToTheEndOfTheStack) {
#if defined(__SANITIZE_ADDRESS__)
  // The nesting limit is sized for the controller's own frames; AddressSanitizer's
  // frames are many times larger and would exhaust the stack first.
  GTEST_SKIP() << "not run under AddressSanitizer";
#endif
  // The parser has to give up with an error at its own limit; following 100000 parentheses by
  // recursion could overrun the stack and end the whole process.
  const Built b = BuildText(std::string(100000, '(') + "1" + std::string(100000, ')'));
  EXPECT_FALSE(b.ok);
  EXPECT_NE(b.errors.find(": memory exhausted\n"), std::string::npos);
  // The lower bound of the limit: 200 signs around 200 parentheses must still build.
  EXPECT_TRUE(BuildText(std::string(200, '-') + std::string(200, '(') + "1" + std::string(200, ')')).ok);
  std::string chain = "1";
  // A flat sum runs into the limit as well, although it has no parentheses, so long generated
  // expressions are bounded too.
  for (int i = 0; i < 5000; ++i) chain += "+1";
  EXPECT_NE(BuildText(chain).errors.find(": memory exhausted\n"), std::string::npos);
}

TEST(HpdlBuild, UnterminatedStringStillYieldsItsItemAndRebuildStartsOver) {
  cHpdlExpression expr("t");
  Built b = BuildText("\"ab'c", &expr);
  // The single quote is ordinary text inside a double-quoted string, so it does not close it, and
  // the item keeps everything up to the end of the input.
  EXPECT_FALSE(b.ok);
  EXPECT_EQ(b.json, R"({"Type":3,"Str":"ab'c"})");
  b = BuildText("1", &expr);
  EXPECT_TRUE(b.ok);
  // One item means that the second build discarded the string left by the first and did not add to
  // it.
  EXPECT_EQ(expr.Items().size(), 1u);
}

// ---------------------------------------------------------------------------
// Evaluation

class HpdlEval : public ::testing::Test {
 protected:
  // Configuration and variables are global to the process. Both are reset here, so that a variable
  // set in one test is not seen in the next.
  void SetUp() override {
    std::filesystem::create_directories(root_("/var/nvdata/config"));
    g_AmbConfig = cAmbConfig();
    g_AmbConfig.Load(root_("/var/nvdata/config"));
    HpdlClearVariables();
  }
  // Runs while the temporary root still exists, as members are destroyed only after TearDown.
  void TearDown() override {
    HpdlClearVariables();
    g_AmbConfig = cAmbConfig();
  }

  // Builds, resolves and evaluates; false when any step fails.
  bool Eval(const std::string& text, cAmbHpiSensorReadingT* value) {
    // The expression lives for one call only. What carries over from one Eval to the next is the
    // variable stores, and the tests below rely on that.
    cHpdlExpression expr("t");
    cHpdlExpressionBuilder builder(&expr, text, false);
    int e = 0, w = 0;
    std::string et, wt;
    if (!builder.Build(&e, &w, &et, &wt)) {
      // A text that does not build is a mistake in the test and is reported at once. Failing to
      // resolve or evaluate only returns false, because several tests expect exactly that.
      ADD_FAILURE() << text << ": " << et;
      return false;
    }
    std::string unresolved;
    if (!expr.Resolve(unresolved)) return false;
    *value = cAmbHpiSensorReadingT();
    return expr.Evaluate(*value);
  }
  // After a failure the test goes on with whatever the reading holds, so one bad case does not
  // hide those after it.
  cAmbHpiSensorReadingT Value(const std::string& text) {
    cAmbHpiSensorReadingT v;
    EXPECT_TRUE(Eval(text, &v)) << text;
    return v;
  }

  TempRoot root_{"hpdl"};
  LogCapture log_{EAL_ZONE_ERROR};
};

// The logical operators return an operand and not just 0 or 1: `1 && 0 || 7` is 7. The selector of
// select counts from 0 and loses its fraction, so 1.9 picks 20, and an argument that is not picked
// is not evaluated, so `1 / 0` does no harm there. min and max keep the type of the winning
// argument; min passes over the unsupported `5 % 0`. asfloat32 looks at the low 32 bits only.
TEST_F(HpdlEval, OperatorsAndFunctions) {
  struct Case {
    const char* text;
    SaHpiSensorReadingTypeT type;
    double value;
  } cases[] = {
      {"010 + 0x10", SAHPI_SENSOR_READING_TYPE_INT64, 24},
      {"1 && 0 || 7", SAHPI_SENSOR_READING_TYPE_INT64, 7},
      {"5 || 0", SAHPI_SENSOR_READING_TYPE_INT64, 5},
      {"-2 * 3 + 1", SAHPI_SENSOR_READING_TYPE_INT64, -5},
      {"!0 + !5", SAHPI_SENSOR_READING_TYPE_INT64, 1},
      {"~0", SAHPI_SENSOR_READING_TYPE_INT64, -1},
      {"7 / 2", SAHPI_SENSOR_READING_TYPE_INT64, 3},
      {"7 / 2.0", SAHPI_SENSOR_READING_TYPE_FLOAT64, 3.5},
      {"1 << 4 >> 2", SAHPI_SENSOR_READING_TYPE_INT64, 4},
      {"'abc' ? 1 : 2", SAHPI_SENSOR_READING_TYPE_INT64, 1},
      {"'' ? 1 : 2", SAHPI_SENSOR_READING_TYPE_INT64, 2},
      {"IF 0 THEN 1 ELSE 3", SAHPI_SENSOR_READING_TYPE_INT64, 3},
      {"select(1.9, 10, 20)", SAHPI_SENSOR_READING_TYPE_INT64, 20},
      {"select(1, 1 / 0, 20)", SAHPI_SENSOR_READING_TYPE_INT64, 20},
      {"max(3, 3.5)", SAHPI_SENSOR_READING_TYPE_FLOAT64, 3.5},
      {"MIN(3, 3.5)", SAHPI_SENSOR_READING_TYPE_INT64, 3},
      {"min(5 % 0, 7)", SAHPI_SENSOR_READING_TYPE_INT64, 7},
      {"asfloat32(0x3F800000)", SAHPI_SENSOR_READING_TYPE_FLOAT64, 1.0},
      {"asfloat32(0x123456783F800000)", SAHPI_SENSOR_READING_TYPE_FLOAT64, 1.0},
      {"asfloat64(0x3FF0000000000000)", SAHPI_SENSOR_READING_TYPE_FLOAT64, 1.0},
      {"$unknown + 1", SAHPI_SENSOR_READING_TYPE_INT64, 1},
  };
  for (const Case& c : cases) {
    const cAmbHpiSensorReadingT v = Value(c.text);
    EXPECT_TRUE(v.IsSupported()) << c.text;
    EXPECT_EQ(v.Type, c.type) << c.text;
    // Comparing as double serves integer and real results alike; the type has its own check above,
    // so 3 and 3.0 are still told apart.
    EXPECT_DOUBLE_EQ(cHpdlExpression::ReadingAsDouble(v), c.value) << c.text;
  }
}

TEST_F(HpdlEval, FailuresAndUnsupportedResults) {
  cAmbHpiSensorReadingT v;
  EXPECT_FALSE(Eval("5 / 0", &v));
  EXPECT_FALSE(Eval("5 / 0.0", &v));
  // Two messages, one for the integer and one for the real division.
  EXPECT_EQ(LogCapture::Count("EvaluateOperator: divide by zero\n"), 2);
  EXPECT_FALSE(Eval("select(2, 10, 20)", &v));
  // Two values follow the selector, so 0 and 1 are valid and 2 is already out of range.
  EXPECT_TRUE(LogCapture::Contains("Evaluate select(): selector value out of range (2 vs 2)\n"));
  EXPECT_FALSE(Eval("select(-1, 10)", &v));
  EXPECT_FALSE(Eval("select(1)", &v));  // fewer than two arguments: not resolved
  EXPECT_TRUE(LogCapture::Contains("ResolveFunction: function select requires at least 2 arguments but 1 are provided\n"));
  EXPECT_FALSE(Eval("a + b + c", &v));  // names the event table does not hold
  // This test installs no services, so there is no table to walk and the evaluation fails instead
  // of counting 0.
  EXPECT_FALSE(Eval("alarm_count(severity == 0)", &v));
  EXPECT_TRUE(LogCapture::Contains("EvaluateOnAlarmTable: no alarm table!\n"));

  // Empties the capture, as the divisions above have already logged the text that must not appear
  // from here on.
  LogCapture::Clear();
  // A modulo by zero evaluates successfully but gives an unsupported reading, without a log
  // message, unlike the division. Negating it leaves it unsupported.
  v = Value("5 % 0");
  EXPECT_FALSE(v.IsSupported());
  EXPECT_FALSE(LogCapture::Contains("divide by zero"));
  v = Value("!(5 % 0)");
  EXPECT_FALSE(v.IsSupported());
}

TEST_F(HpdlEval, UnresolvedSymbolsAreAllListed) {
  cHpdlExpression expr("t");
  cHpdlExpressionBuilder builder(&expr, "a + b + severity + c + foo.bar(1)", false);
  int e = 0, w = 0;
  std::string et, wt, unresolved;
  ASSERT_FALSE(builder.Build(&e, &w, &et, &wt));  // foo.bar is not a function
  cHpdlExpression good("t");
  // `Severity` is known in any case and `$i` is a variable, so neither may show up in the list.
  // The names come in the order of the text, including `x` from inside the function's arguments.
  cHpdlExpressionBuilder b2(&good, "a + Severity + b + c + pid(1, 2, 3, $i, x, 1, 1, 1)", false);
  ASSERT_TRUE(b2.Build(&e, &w, &et, &wt));
  EXPECT_FALSE(good.Resolve(unresolved));
  EXPECT_EQ(unresolved, "a,b,c,x");
  cAmbHpiSensorReadingT v;
  EXPECT_FALSE(good.Evaluate(v));  // postponed resolution fails again
}

TEST_F(HpdlEval, VariablesAndShortCuts) {
  // The right side must not run when the left side decides the result. Reading `$z` as 0
  // afterwards proves that the assignment was skipped; the second pair does the same for `||`.
  EXPECT_EQ(Value("0 && ($z = 5)").Value.SensorInt64, 0);
  EXPECT_EQ(Value("$z").Value.SensorInt64, 0);
  EXPECT_EQ(Value("5 || ($z = 5)").Value.SensorInt64, 5);
  EXPECT_EQ(Value("$z").Value.SensorInt64, 0);

  EXPECT_EQ(Value("$a[2] = 5").Value.SensorInt64, 5);
  EXPECT_EQ(Value("$a[2]").Value.SensorInt64, 5);
  // The type of an index is part of the variable's name, so 2 and 2.0 are different elements. In
  // the next line `1 + 1.0` is the real 2.0 and finds the element stored under it; the comma gives
  // the value of its last part.
  EXPECT_EQ(Value("$a[2.0]").Value.SensorInt64, 0);
  EXPECT_EQ(Value("$a[2.0] = 'two', $a[1 + 1.0]").Text, "two");

  EXPECT_EQ(Value("$s = 'x' + 'y'").Text, "xy");
  EXPECT_EQ(Value("$s").Text, "xy");

  EXPECT_EQ(Value("$$x = 41").Value.SensorInt64, 41);
  // The file is compared right after the assignment: it has to be saved by then, not at some later
  // point.
  EXPECT_EQ(root_.Read("/var/nvdata/config/persistent_variables.cfg"), "{\n    \"$$x\": 41\n}");
  // The persistent store is the configuration's section: a reload keeps it,
  // the non-persistent store starts empty.
  HpdlClearVariables();
  g_AmbConfig = cAmbConfig();
  g_AmbConfig.Load(root_("/var/nvdata/config"));
  // 41 has come back from the file. `$s` reads as 0, like a variable that was never set.
  EXPECT_EQ(Value("$$x + 1").Value.SensorInt64, 42);
  EXPECT_EQ(Value("$s").Value.SensorInt64, 0);
}

// A persistent variable whose name or text the section cannot hold (not
// UTF-8) is refused and not kept, so later stores are still saved; a
// non-persistent one is never saved and takes any text.
TEST_F(HpdlEval, PersistentTextsTheSectionCannotHoldAreRefused) {
  // Gives `$$x` a value that the refused assignment in the next step must leave alone.
  EXPECT_EQ(Value("$$x = 'keep'").Text, "keep");
  cAmbHpiSensorReadingT v;
  EXPECT_FALSE(Eval("$$x = 'a\xd7'", &v));
  EXPECT_FALSE(Eval("$$y = '\xd7'", &v));
  // The index belongs to the variable's name, so here it is the name that cannot be stored and not
  // the value.
  EXPECT_FALSE(Eval("$$z['\xd7'] = 1", &v));
  // Refused before the section is touched.
  EXPECT_FALSE(LogCapture::Contains("Exception writing persistent_variables"));
  EXPECT_EQ(Value("$$x").Text, "keep");
  // Asks the store directly, since an expression would read a missing variable as 0 and could not
  // show that it is absent.
  EXPECT_FALSE(HpdlVariableGet("$$y", &v));
  EXPECT_EQ(Value("$n = '\xd7'").Text, "\xd7");
  EXPECT_EQ(Value("$$w = 2").Value.SensorInt64, 2);
  EXPECT_EQ(root_.Read("/var/nvdata/config/persistent_variables.cfg"),
            "{\n    \"$$w\": 2,\n    \"$$x\": \"keep\"\n}");

  // A store whose save fails is taken back as well.
  const std::string section = root_("/var/nvdata/config/persistent_variables.cfg");
  std::filesystem::remove(section);
  // A directory in the file's place makes the save fail for root too, which removing write
  // permission would not do.
  std::filesystem::create_directory(section);
  EXPECT_FALSE(Eval("$$w = 3", &v));
  EXPECT_FALSE(Eval("$$q = 1", &v));
  std::filesystem::remove(section);
  // The value is 2 again and not 3: memory must not run ahead of what was saved. `$$q` had no
  // earlier value, so it has to vanish altogether.
  EXPECT_EQ(Value("$$w").Value.SensorInt64, 2);
  EXPECT_FALSE(HpdlVariableGet("$$q", &v));
}

TEST_F(HpdlEval, PidKeepsItsStateInVariables) {
  // error 10, integral 0 + 10*1, derivative (10-0)/1: 1*10 + 0.5*10 + 0*10.
  cAmbHpiSensorReadingT v = Value("pid(20, 10, $$e, $$i, $$d, 1, 0.5, 0)");
  EXPECT_EQ(v.Type, SAHPI_SENSOR_READING_TYPE_FLOAT64);
  EXPECT_DOUBLE_EQ(v.Value.SensorFloat64, 15.0);
  EXPECT_DOUBLE_EQ(cHpdlExpression::ReadingAsDouble(Value("$$i")), 10.0);
  // With an integer dt the arithmetic stays integer.
  v = Value("pid(20, 15, $$e2, $$i2, $$d2, 1, 1, 1, 1)");
  EXPECT_EQ(v.Type, SAHPI_SENSOR_READING_TYPE_INT64);
  EXPECT_EQ(v.Value.SensorInt64, 5 + 5 + 5);
  EXPECT_EQ(Value("$$e2").Value.SensorInt64, 5);

  // The zero dt has to be noticed before the state is written, or the stored error would become 10
  // while the call fails.
  EXPECT_FALSE(Eval("pid(20, 10, $$e2, $$i2, $$d2, 1, 1, 1, 0.0)", &v));
  EXPECT_TRUE(LogCapture::Contains("parameter dt == 0.0: cannot divide by zero!\n"));
  EXPECT_EQ(Value("$$e2").Value.SensorInt64, 5);  // unchanged
  // The three state arguments are written back, so a constant in one of them is rejected when the
  // expression is resolved.
  EXPECT_FALSE(Eval("pid(20, 10, $$e, $$i, 3, 1, 1, 1)", &v));
  EXPECT_TRUE(LogCapture::Contains("ResolveFunction: function pid: argument 5 must be a variable name\n"));
}

// Several threads assigning persistent and plain variables at once: every
// increment is kept and the section file stays a valid document.
TEST_F(HpdlEval, ConcurrentAssignmentsKeepEveryIncrement) {
  // Each persistent store saves the section (with fsync): fewer of those.
  constexpr int kThreads = 4, kSaves = 40, kRounds = 1000;
  std::vector<std::thread> threads;
  std::atomic<int> failures{0};
  for (int k = 0; k < kThreads; ++k) {
    // Each thread needs its own copy of `k`, as the loop changes it while the threads run. The
    // names are built from it, so no two threads increment the same variable.
    threads.emplace_back([&, k] {
      const std::string n = std::to_string(k);
      const std::string persistent = "$$p" + n + " = $$p" + n + " + 1";
      // A new variable in every round: the store's map grows in all threads.
      const std::string plain = "$q" + n + "[$q" + n + "] = 1, $q" + n + " = $q" + n + " + 1";
      cAmbHpiSensorReadingT v;
      for (int i = 0; i < kRounds; ++i) {
        if (!Eval(plain, &v)) ++failures;
        // Failures are counted and checked once after the join. Persistent stores stop after
        // kSaves rounds, so `$$p` ends at 40 and `$q` at 1000.
        if (i < kSaves && !Eval(persistent, &v)) ++failures;
      }
    });
  }
  for (auto& t : threads) t.join();
  EXPECT_EQ(failures.load(), 0);
  for (int k = 0; k < kThreads; ++k) {
    EXPECT_EQ(Value("$$p" + std::to_string(k)).Value.SensorInt64, kSaves);
    EXPECT_EQ(Value("$q" + std::to_string(k)).Value.SensorInt64, kRounds);
    // Round i sets element i before the counter goes up, so the last of the 1000 rounds leaves
    // element 999.
    EXPECT_EQ(Value("$q" + std::to_string(k) + "[" + std::to_string(kRounds - 1) + "]").Value.SensorInt64, 1);
  }
  // parse throws on a damaged document, so a file torn by overlapping saves would fail here even
  // before the values are compared.
  const auto saved = nlohmann::json::parse(root_.Read("/var/nvdata/config/persistent_variables.cfg"));
  EXPECT_EQ(saved, nlohmann::json({{"$$p0", kSaves}, {"$$p1", kSaves}, {"$$p2", kSaves}, {"$$p3", kSaves}}));
}

// The stores themselves under writers that keep adding names while another
// thread saves the persistent section.
TEST_F(HpdlEval, VariableStoresTakeConcurrentNewNames) {
  constexpr int kThreads = 4, kNames = 20000;
  std::atomic<bool> stop{false};
  std::atomic<int> ready{0};
  std::thread saver([&] {
    // Eight names are written in turn, so the section stays small while being saved again and
    // again for as long as the other threads add theirs.
    for (int i = 0; !stop.load(); ++i) HpdlVariableSet("$$s" + std::to_string(i % 8), cAmbHpiSensorReadingT::FromInt64(i + 1));
  });
  std::vector<std::thread> threads;
  for (int k = 0; k < kThreads; ++k) {
    threads.emplace_back([k, &ready] {
      // Waits until all writers are running, so that they grow the store at the same time and not
      // one after the other.
      ++ready;
      while (ready.load() < kThreads) std::this_thread::yield();
      for (int i = 0; i < kNames; ++i) {
        const std::string name = (i % 64 == 0 ? "$$n" : "$n") + std::to_string(k) + "_" + std::to_string(i);
        // One name in 64, starting with 0, is formed as a persistent one but not set. The count at
        // the end leaves out the same numbers, and both conditions must change together.
        if (i % 64 != 0) HpdlVariableSet(name, cAmbHpiSensorReadingT::FromInt64(i));
        cAmbHpiSensorReadingT v;
        // Reads names of the first thread, which may not exist yet, so the result is ignored. The
        // point is to look things up while the store grows.
        HpdlVariableGet("$n0_" + std::to_string(i / 2), &v);
      }
    });
  }
  for (auto& t : threads) t.join();
  // Only set after the writers have been joined, so that saving overlaps their whole run.
  stop = true;
  saver.join();
  int missing = 0;
  for (int k = 0; k < kThreads; ++k) {
    for (int i = 1; i < kNames; ++i) {
      cAmbHpiSensorReadingT v;
      if (i % 64 != 0 && !HpdlVariableGet("$n" + std::to_string(k) + "_" + std::to_string(i), &v)) ++missing;
    }
  }
  EXPECT_EQ(missing, 0);
}

// alarm_exists and alarm_count evaluate their predicate over every alarm
// with the alarm's fields.
TEST_F(HpdlEval, AlarmQueriesWalkTheAlarmTable) {
  cAmbHpiGlobal services;
  cAmbAlarmTable alarms;
  services.SetAlarmTable(&alarms);
  // Hands a global a pointer to objects on this test's stack. It has to be taken back before they
  // go out of scope, which the last line does; a fatal assertion in between would skip it.
  HpdlSetServices(&services);
  SaHpiConditionT c{};
  c.Type = SAHPI_STATUS_COND_TYPE_SENSOR;
  c.ResourceId = 1000;
  c.SensorNum = 1;
  c.EventState = 0x0004;
  alarms.AddAlarm(SAHPI_CRITICAL, c, 1, 1);
  c.SensorNum = 2;
  c.EventState = 0x0010;
  alarms.AddAlarm(SAHPI_MAJOR, c, 1, 1);
  // The other fields carry over, so the third alarm has event state 0x0010 like the second. That
  // is why the query for `upper_major` with a sensor number above 1 counts 2.
  c.SensorNum = 3;
  alarms.AddAlarm(SAHPI_CRITICAL, c, 1, 1);
  struct Case {
    const char* text;
    int64_t value;
  } cases[] = {
      {"ALARM_COUNT(severity == 0)", 2},
      {"alarm_count(1)", 3},
      {"alarm_count(upper_major && sensor_number > 1)", 2},
      {"alarm_exists(severity == 4)", 0},
      {"alarm_exists(lower_critical)", 1},
      {"alarm_count(acknowledged)", 0},
  };
  // The predicate is evaluated once for each alarm with that alarm's own fields: a constant 1
  // holds for all three, and `severity == 0` for the two critical ones.
  for (const Case& k : cases) EXPECT_EQ(Value(k.text).Value.SensorInt64, k.value) << k.text;
  HpdlSetServices(nullptr);
}

}  // namespace
