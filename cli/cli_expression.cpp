// expression, verify_expression and verify_filter: the controller's
// expression language tried out without a rule.
#include <cstdio>
#include <cstring>
#include <string>

#include "cli/cli_commands.h"
#include "client/amb_client.h"

namespace ambcli {

namespace {

// Tries out the controller's expression language from the command line without creating a rule.
// CmdExpression sends its words for evaluation and prints the typed result. CmdVerifyExpression
// and CmdVerifyFilter first read two numbers through ParseResourceSensor, then ask whether an
// expression or a named filter fits that sensor. Expression words are joined with nothing between
// them, so "1", "+", "2" become "1+2". The handlers share the session g_SessionId and return -1
// once a message about a bad word or a failed call is printed.
std::string Joined(int argc, char** argv) {
  std::string text;
  for (int i = 0; i < argc; ++i) text += argv[i];
  return text;
}

// Resource id and sensor number words; false (message printed) when one is
// missing or not a number.
bool ParseResourceSensor(int argc, char** argv, int32_t& resource, int32_t& sensor) {
  if (argc < 1) {
    PrintMissing("resource ID");
    return false;
  }
  // The first word is checked before the second is looked for, so the single word "abc" is
  // reported as a bad resource ID, not as a missing sensor number.
  if (!ParseInt32(argv[0], resource, 0)) {
    PrintBadArgument("resource ID number expected:", argv[0]);
    return false;
  }
  if (argc < 2) {
    PrintMissing("sensor number");
    return false;
  }
  if (!ParseInt32(argv[1], sensor, 0)) {
    PrintBadArgument("sensor number expected:", argv[1]);
    return false;
  }
  return true;
}

void PrintApplicable(SaHpiUint8T valid) { printf("%s\n", valid != 0 ? _("Applicable") : _("Not applicable")); }

}  // namespace

int CmdExpression(int argc, char** argv) {
  if (argc < 1) {
    PrintMissing("expression");
    return -1;
  }
  const SaHpiTextBufferT text = MakeTextBuffer(Joined(argc, argv));
  SaHpiSensorReadingT value{};
  SaHpiTextBufferT result{};
  SaHpiUint8T isText = 0;
  if (Api(ambHpiExpressionEvaluate(g_SessionId, &text, &value, &result, &isText)) != SA_OK) {
    PrintApiError("ambHpiExpressionEvaluate");
    return -1;
  }
  printf("%s", _("Result: "));
  // The text flag is tested first because it tells which of the two outputs holds the answer; a
  // reading that is not supported prints N/A and still counts as success.
  if (isText != 0) {
    printf("String: \"%s\"\n", TextOf(result).c_str());
  } else if (value.IsSupported) {
    switch (value.Type) {
      case SAHPI_SENSOR_READING_TYPE_INT64:
        printf("INT64: %lld\n", static_cast<long long>(value.Value.SensorInt64));
        break;
      case SAHPI_SENSOR_READING_TYPE_UINT64:
        printf("UINT64: %llu\n", static_cast<unsigned long long>(value.Value.SensorUint64));
        break;
      case SAHPI_SENSOR_READING_TYPE_FLOAT64:
        printf("FLOAT64: %f\n", value.Value.SensorFloat64);
        break;
      default: {
        long long raw = 0;
        // Copies the leading bytes of the union without choosing a member, so a type without a
        // case above still shows its raw contents.
        memcpy(&raw, &value.Value, sizeof raw);
        printf(_("unknown type(%1$u): %2$lld\n"), static_cast<unsigned>(value.Type), raw);
        break;
      }
    }
  } else {
    printf("%s", _("N/A\n"));
  }
  return 0;
}

int CmdVerifyExpression(int argc, char** argv) {
  int32_t resource = 0, sensor = 0;
  if (!ParseResourceSensor(argc, argv, resource, sensor)) return -1;
  if (argc < 3) {
    PrintMissing("expression");
    return -1;
  }
  // The two number words are skipped: for "3 7 a > b" argc is 5, and the last three words are
  // joined to "a>b".
  const SaHpiTextBufferT text = MakeTextBuffer(Joined(argc - 2, argv + 2));
  SaHpiUint8T valid = 0;
  if (Api(ambHpiVerifyExpressionForSensor(g_SessionId, &text, static_cast<SaHpiUint32T>(resource),
                                          static_cast<SaHpiUint32T>(sensor), &valid)) != SA_OK) {
    PrintApiError("ambHpiVerifyExpressionForSensor");
    return -1;
  }
  // "Not applicable" is a valid answer, so the command returns 0 for it too.
  PrintApplicable(valid);
  return 0;
}

int CmdVerifyFilter(int argc, char** argv) {
  int32_t resource = 0, sensor = 0;
  if (!ParseResourceSensor(argc, argv, resource, sensor)) return -1;
  if (argc < 3) {
    PrintMissing("filter name");
    return -1;
  }
  // Only the third word is used, so a filter name with spaces must arrive as one word.
  const SaHpiTextBufferT name = MakeTextBuffer(argv[2]);
  SaHpiUint8T valid = 0;
  if (Api(ambHpiVerifyFilterForSensor(g_SessionId, &name, static_cast<SaHpiUint32T>(resource),
                                      static_cast<SaHpiUint32T>(sensor), &valid)) != SA_OK) {
    PrintApiError("ambHpiVerifyFilterForSensor");
    return -1;
  }
  PrintApplicable(valid);
  return 0;
}

}  // namespace ambcli
