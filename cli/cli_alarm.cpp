// alarm: the controller's alarm table (list, one alarm, acknowledge,
// delete) and the configured name of an alarm condition.
#include <cstdio>
#include <string>

#include "cli/cli_commands.h"
#include "client/amb_client.h"
#include "common/entity_path.h"
#include "common/hpi_text.h"

namespace ambcli {

namespace {

// Passed as the severity to the list, acknowledge and delete calls, so that severity never narrows
// what they act on.
constexpr SaHpiSeverityT kAllSeverities = 0xFF;
constexpr size_t kAlarmNameShown = 32;

// Indexed directly by the HPI severity, so the order must stay that of the HPI constants: 0 is
// CRITICAL and 4 is OK.
const char* const kSeverityNames[] = {"CRITICAL", "MAJOR", "MINOR", "INFORMATIONAL", "OK"};
const char* const kConditionTypeNames[] = {"SENSOR", "RESOURCE", "OEM", "USER"};

// Values 0 to 4 come from the table. SAHPI_DEBUG lies outside that run and needs its own test. Any
// other value is shown as a number, so a severity of 7 gives "7". The names pass through _() here,
// at the time of use, and not in the table.
std::string SeverityText(SaHpiSeverityT severity) {
  if (severity < 5) return _(kSeverityNames[severity]);
  if (severity == SAHPI_DEBUG) return _("DEBUG");
  return std::to_string(static_cast<int>(severity));
}

// Works like SeverityText: types 0 to 3 are looked up and anything higher is printed as its
// number.
std::string ConditionTypeText(uint32_t type) {
  if (type < 4) return _(kConditionTypeNames[type]);
  return std::to_string(static_cast<int>(type));
}

// The first 32 characters of the condition's name; "" when its length is
// below 2 (no name shown then).
std::string AlarmName(const SaHpiNameT& name) {
  if (name.Length < 2) return "";
  // Length arrives with the reply, so it is capped at the size of the Value array before any byte
  // is read, and then at 32. A Length of 40 copies 32 characters. If a NUL sits at index 5 the
  // result is cut to 5 characters; with no NUL, find returns npos and substr keeps them all.
  size_t n = name.Length < SA_HPI_MAX_NAME_LENGTH ? name.Length : SA_HPI_MAX_NAME_LENGTH;
  if (n > kAlarmNameShown) n = kAlarmNameShown;
  std::string text(reinterpret_cast<const char*>(name.Value), n);
  return text.substr(0, text.find('\0'));
}

std::string TimeText(SaHpiTimeT time) {
  std::string text;
  HpiTimeToString(time, text);
  return text;
}

const char* YesNo(bool value) { return value ? _("Yes") : _("No"); }

// The alarm id word: false (message printed) when missing or not a number.
bool AlarmId(int argc, char** argv, int32_t& id) {
  if (argc < 1) {
    PrintMissing("alarm ID");
    return false;
  }
  if (!ParseInt32(argv[0], id, 0)) {
    PrintBadArgument("alarm ID expected:", argv[0]);
    return false;
  }
  return true;
}

// Walks the alarm table with one SaHpiAlarmT that is both the cursor and the result. Each call
// takes the position from the entry the previous call filled in, so the struct must not be cleared
// or changed inside the loop. SAHPI_FIRST_ENTRY starts the walk.
int CmdAlarmList(int, char**) {
  SaHpiAlarmT alarm{};
  alarm.AlarmId = SAHPI_FIRST_ENTRY;
  // SAHPI_FALSE asks for acknowledged alarms as well as unacknowledged ones, which is why each
  // line has an Ack column.
  while (Api(saHpiAlarmGetNext(g_SessionId, kAllSeverities, SAHPI_FALSE, &alarm)) == SA_OK) {
    const SaHpiConditionT& c = alarm.AlarmCond;
    printf(_("(%1$d): %2$s; Severity: %3$s; Ack: %4$s; Type: %5$s; Resource: %6$d"), static_cast<int>(alarm.AlarmId),
           TimeText(alarm.Timestamp).c_str(), SeverityText(alarm.Severity).c_str(), YesNo(alarm.Acknowledged),
           ConditionTypeText(c.Type).c_str(), static_cast<int>(c.ResourceId));
    // AlarmName returns "" for lengths below 2; the same limit here keeps an empty "Alarm:" label
    // off the line.
    if (c.Type == SAHPI_STATUS_COND_TYPE_RESOURCE && c.Name.Length >= 2) {
      printf(_("; Alarm: %s"), AlarmName(c.Name).c_str());
    }
    // The sensor number and event state have a meaning just for sensor conditions. The state is a
    // bit mask, hence the hexadecimal output.
    if (c.Type == SAHPI_STATUS_COND_TYPE_SENSOR) {
      printf(_("; Sensor: %1$d; Event State: %2$x"), static_cast<int>(c.SensorNum), c.EventState);
    }
    printf("\n");
  }
  return 0;
}

// Fetches one alarm by id and prints it field by field. The condition's optional parts are printed
// according to its resource id, type and lengths, so the number of lines varies between alarms.
int CmdAlarmShow(int argc, char** argv) {
  int32_t id = 0;
  if (!AlarmId(argc, argv, id)) return -1;
  SaHpiAlarmT alarm{};
  if (Api(saHpiAlarmGet(g_SessionId, static_cast<SaHpiUint32T>(id), &alarm)) != SA_OK) {
    PrintApiError("saHpiAlarmGet");
    return -1;
  }
  const SaHpiConditionT& c = alarm.AlarmCond;
  printf(_("AlarmId: %d\n"), static_cast<int>(alarm.AlarmId));
  printf(_("Timestamp: %s\n"), TimeText(alarm.Timestamp).c_str());
  printf(_("Alarm Severity: %s\n"), SeverityText(alarm.Severity).c_str());
  printf(_("Acknowledged: %s\n"), YesNo(alarm.Acknowledged));
  printf("%s", _("Alarm Condition:\n"));
  printf(_("    Type: %s\n"), ConditionTypeText(c.Type).c_str());
  printf(_("    Entity: %s\n"), FormatEntityPathRootFirst(&c.Entity).c_str());
  // 0xFFFFFFFF is the HPI value for an unspecified resource. For such a condition both the
  // resource id and the name line are left out.
  if (c.ResourceId != 0xFFFFFFFF) {
    printf(_("    Resource ID: %d\n"), static_cast<int>(c.ResourceId));
    if (c.Name.Length >= 2) printf(_("    Alarm: %s\n"), AlarmName(c.Name).c_str());
  }
  if (c.Type == SAHPI_STATUS_COND_TYPE_SENSOR) {
    printf(_("    Sensor: %1$d\n    Event State: %2$x\n"), static_cast<int>(c.SensorNum), c.EventState);
  }
  // The manufacturer id is padded to six hexadecimal digits, so 0x1A2 is printed as 0001a2.
  if (c.Type == SAHPI_STATUS_COND_TYPE_OEM) printf(_("    Manufacturer ID: %06x\n"), c.Mid);
  if (c.Data.DataLength > 0) printf(_("    Data: \"%s\"\n"), TextOf(c.Data).c_str());
  printf("\n");
  return 0;
}

int CmdAlarmAck(int argc, char** argv) {
  int32_t id = 0;
  if (!AlarmId(argc, argv, id)) return -1;
  // Under the HPI standard an id of 0 is SAHPI_ENTRY_UNSPECIFIED and addresses all alarms of the
  // given severity; together with kAllSeverities that means the whole table.
  if (Api(saHpiAlarmAcknowledge(g_SessionId, static_cast<SaHpiAlarmIdT>(id), kAllSeverities)) != SA_OK) {
    PrintApiError("saHpiAlarmAcknowledge");
    return -1;
  }
  return 0;
}

int CmdAlarmDelete(int argc, char** argv) {
  int32_t id = 0;
  if (!AlarmId(argc, argv, id)) return -1;
  // The id and severity follow the same HPI rule as in CmdAlarmAck, so 0 is not an ordinary alarm
  // id here either. Unlike the acknowledge command, this one confirms success with a message.
  if (Api(saHpiAlarmDelete(g_SessionId, static_cast<SaHpiAlarmIdT>(id), kAllSeverities)) != SA_OK) {
    PrintApiError("saHpiAlarmDelete");
    return -1;
  }
  PrintSuccess();
  return 0;
}

// Takes a resource id, optionally followed by a sensor number and an event mask. The last two
// belong together: a sensor without a mask is refused. With the resource alone, the sensor stays
// -1, which is sent as 0xFFFFFFFF, and the mask stays 0.
int CmdAlarmName(int argc, char** argv) {
  int32_t resource = 0, sensor = -1, mask = 0;
  if (argc < 1) {
    PrintMissing("resource ID");
    return -1;
  }
  if (!ParseInt32(argv[0], resource, 0)) {
    PrintBadArgument("resource ID expected:", argv[0]);
    return -1;
  }
  if (argc >= 2) {
    if (!ParseInt32(argv[1], sensor, 0)) {
      PrintBadArgument("sensor number expected:", argv[1]);
      return -1;
    }
    if (argc < 3) {
      PrintMissing("event mask");
      return -1;
    }
    if (!ParseInt32(argv[2], mask, 0)) {
      PrintBadArgument("event mask expected:", argv[2]);
      return -1;
    }
  }
  SaHpiTextBufferT name{};
  // The event mask is a 16-bit field in the call, so higher bits are dropped: 0x12345 is sent as
  // 0x2345.
  if (Api(ambHpiAlarmGetName(g_SessionId, static_cast<SaHpiUint32T>(resource), static_cast<SaHpiUint32T>(sensor),
                             static_cast<SaHpiUint16T>(mask & 0xFFFF), &name)) != SA_OK) {
    PrintApiError("ambHpiAlarmGetName");
    return -1;
  }
  printf(_("Alarm name: %s\n"), TextOf(name).c_str());
  return 0;
}

// Some words are aliases: info and show share a handler, as do ack and acknowledge. The not_found
// row leads to CmdAlarmShow too, which then expects an alarm id.
const std::vector<CommandEntry> kAlarmCommands = {
    {"list", CmdAlarmList},  {"info", CmdAlarmShow},          {"show", CmdAlarmShow},
    {"ack", CmdAlarmAck},    {"acknowledge", CmdAlarmAck},    {"delete", CmdAlarmDelete},
    {"name", CmdAlarmName},  {"not_found", CmdAlarmShow},
};

}  // namespace

int CmdAlarm(int argc, char** argv) {
  // Without a subcommand there is no argv[0] to dispatch on, so this test must come first; the
  // plain command lists the alarms.
  if (argc == 0) return CmdAlarmList(0, argv);
  return DispatchCommand(argv[0], kAlarmCommands, argc - 1, argv + 1);
}

}  // namespace ambcli
