// global: the controller-wide settings. Each has a show block (no word)
// and a set form; `global` alone prints every block.
#include <cstdio>
#include <string>

#include "cli/cli_commands.h"
#include "cli/cli_user.h"
#include "client/amb_client.h"

namespace ambcli {

namespace {

// Shows and changes the controller-wide settings. CmdGlobal sends the first word to a handler
// through kGlobalCommands; most handlers call their show function when no word follows, and
// otherwise check the word and make one set call. Info runs the show functions one after another
// and adds the Lua lines. Settings that the controller takes as a group need care: Measure and the
// Lua commands read the current group first and write it back changed, while Web builds its group
// from the words. No setting is kept here between commands.
const std::vector<KeywordEntry> kSeverities = {
    {0, "critical", "CRITICAL"}, {1, "major", "MAJOR"}, {2, "minor", "MINOR"}, {3, "info", "INFORMATIONAL"},
    {4, "ok", "OK"}};

// The show functions share one form: read first, and on failure return -1 before anything of the
// block is printed. Their three-space indent places them under the heading that Info prints.
int ShowMeasure() {
  AmbHpiMeasurementUnitsT units{};
  if (ApiFailed(ambHpiGlobalMeasurementUnitsGet(g_SessionId, &units), "ambHpiGlobalMeasurementUnitsGet")) return -1;
  printf("%s", _("   Measurement Units:\n"));
  printf(_("      Temperature: %s\n"), units.TemperatureUnits != 0 ? _("Fahrenheit") : _("Celsius"));
  printf(_("      Length: %s\n"), units.LengthUnits != 0 ? _("Feet") : _("Meters"));
  printf(_("      Pressure: %s\n"), units.PressureUnits != 0 ? _("PSI") : _("Pascals"));
  return 0;
}

int ShowWeb() {
  AmbHpiWebParametersT web{};
  if (ApiFailed(ambHpiGlobalWebParametersGet(g_SessionId, &web), "ambHpiGlobalWebParametersGet")) return -1;
  printf("%s", _("   Web Parameters:\n"));
  printf(_("      Idle Detection: %s\n"), web.IdleDetectionEnabled != 0 ? _("Enabled") : _("Disabled"));
  printf(_("      Idle Timeout: %d sec\n"), static_cast<int>(web.IdleTimeout));
  printf(_("      Delay Before Disconnect: %d sec\n"), static_cast<int>(web.DelayBeforeDisconnect));
  printf(_("      Event Log Poll Period: %d sec\n"), static_cast<int>(web.EventLogQueryPollPeriod));
  return 0;
}

int ShowLcd() {
  SaHpiUint32T flags = 0;
  if (ApiFailed(ambHpiCurrentFENNICKFlagsGet(g_SessionId, &flags), "ambHpiCurrentFENNICKFlagsGet")) return -1;
  printf(_("   LCD UI Flags: 0x%x\n"), flags);
  return 0;
}

int ShowZCoord() {
  SaHpiUint32T coord = 0;
  if (ApiFailed(ambHpiExternalSensorZCoordGet(g_SessionId, &coord), "ambHpiExternalSensorZCoordGet")) return -1;
  // Shown both as the number and as its meaning; 0 is rack units and any other value is shown as
  // text.
  printf(_("   Extended Sensor Z-Coordinate: %d (%s)\n"), static_cast<int>(coord),
         coord == 0 ? _("Rack Units") : _("Text"));
  return 0;
}

int ShowSeverity() {
  SaHpiUint32T severity = 0;
  if (ApiFailed(ambHpiTransientAlarmSeverityGet(g_SessionId, &severity), "ambHpiTransientAlarmSeverityGet")) {
    return -1;
  }
  // The table is searched with an 8-bit value, so the range is tested before the cast; otherwise
  // 256 would become 0 and be shown as CRITICAL. Larger values show an empty text.
  printf(_("   Transient Alarm Severity: %s\n"),
         severity <= 0xFF ? KeywordDisplayByValue(kSeverities, static_cast<uint8_t>(severity)) : "");
  return 0;
}

int ShowWebSockets() {
  SaHpiUint8T use = 0;
  if (ApiFailed(ambHpiIotUseWebSocketsGet(g_SessionId, &use), "ambHpiIotUseWebSocketsGet")) return -1;
  printf(_("   IoT Use WebSockets: %s\n"), use != 0 ? "true" : "false");
  return 0;
}

int ShowW1Poll() {
  SaHpiUint32T interval = 0;
  if (ApiFailed(ambHpiW1PollIntervalGet(g_SessionId, &interval), "ambHpiW1PollIntervalGet")) return -1;
  printf(_("   1Wire Poll Interval: %d ms\n"), static_cast<int>(interval));
  return 0;
}

// The controller reads and writes these two values in one call, so changing one of them means
// reading both first.
struct LuaSettings {
  SaHpiUint8T enabled = 0;
  SaHpiUint32T timeout = 0;
};
// True when the settings were read, the reverse of ApiFailed; on false the callers must not write
// `lua` back, since it may hold only the defaults.
bool ReadLua(LuaSettings& lua) {
  return !ApiFailed(ambHpiLuaConfigurationGet(g_SessionId, &lua.enabled, &lua.timeout), "ambHpiLuaConfigurationGet");
}
int WriteLua(const LuaSettings& lua) {
  return ApiFailed(ambHpiLuaConfigurationSet(g_SessionId, lua.enabled, lua.timeout), "ambHpiLuaConfigurationSet") ? -1
                                                                                                                   : 0;
}
// The Lua lines: in the info listing they sit one level deeper.
void PrintLua(const LuaSettings& lua, bool nested) {
  const char* state = lua.enabled != 0 ? _("enabled") : _("disabled");
  // Both indents are written as whole texts inside _(), so each form is a message of its own for
  // translation.
  printf(nested ? _("      Lua interpreter: %s\n") : _("   Lua interpreter: %s\n"), state);
  printf(nested ? _("      Lua script execution timeout: %d ms\n") : _("   Lua script execution timeout: %d ms\n"),
         static_cast<int>(lua.timeout));
}

int Info(int, char**) {
  printf("%s", _("Global parameters:\n"));
  // The results are ignored on purpose of the listing: a block that cannot be read is left out and
  // the following ones are still printed. The order of this list is the order of the output.
  for (int (*block)() : {ShowMeasure, ShowWeb, ShowLcd, ShowZCoord, ShowSeverity, ShowWebSockets, ShowW1Poll}) {
    block();
  }
  LuaSettings lua;
  // Kept out of the loop because these lines have a heading of their own, which must appear only
  // when the read succeeded.
  if (ReadLua(lua)) {
    printf("%s", _("   Lua parameters:\n"));
    PrintLua(lua, true);
  }
  return 0;
}

int TransientSeverity(int argc, char** argv) {
  if (argc == 0) return ShowSeverity();
  // Input is matched against the keyword and the number is what gets sent: "major" sets 1.
  const KeywordEntry* k = KeywordByKey(kSeverities, argv[0]);
  if (k == nullptr) {
    PrintBadArgument(_("illegal severity:"), argv[0]);
    return -1;
  }
  return ApiFailed(ambHpiTransientAlarmSeveritySet(g_SessionId, k->value), "ambHpiTransientAlarmSeveritySet") ? -1 : 0;
}

// The settings that are one number: show without a word, else set.
int NumberSetting(int argc, char** argv, int (*show)(), const char* bad,
                  SaErrorT (*set)(SaHpiSessionIdT, SaHpiUint32T), const char* function) {
  // `show` runs only when no word is given. `function` is used just to name the call in an error
  // message, so it must belong to the same function as `set`; `bad` arrives already translated.
  if (argc == 0) return show();
  int32_t value = 0;
  if (!ParseInt32(argv[0], value)) {
    PrintBadArgument(bad, argv[0]);
    return -1;
  }
  return ApiFailed(set(g_SessionId, static_cast<SaHpiUint32T>(value)), function) ? -1 : 0;
}
int ExtZCoord(int argc, char** argv) {
  return NumberSetting(argc, argv, ShowZCoord, _("External Z-coordinate flag expected:"),
                       ambHpiExternalSensorZCoordSet, "ambHpiExternalSensorZCoordSet");
}
int LcdUi(int argc, char** argv) {
  return NumberSetting(argc, argv, ShowLcd, _("LCD UI Flags expected:"), ambHpiCurrentFENNICKFlagsSet,
                       "ambHpiCurrentFENNICKFlagsSet");
}
int W1Poll(int argc, char** argv) {
  return NumberSetting(argc, argv, ShowW1Poll, _("1-Wire poll interval expected:"), ambHpiW1PollIntervalSet,
                       "ambHpiW1PollIntervalSet");
}

int Measure(int argc, char** argv) {
  if (argc == 0) return ShowMeasure();
  AmbHpiMeasurementUnitsT units{};
  // The set call takes the whole structure, so the words are applied on top of the current units.
  // A bad word returns before the set call, which leaves the controller's units as they were.
  if (ApiFailed(ambHpiGlobalMeasurementUnitsGet(g_SessionId, &units), "ambHpiGlobalMeasurementUnitsGet")) return -1;
  if (!ApplyUnitWords(argc, argv, {false, _("Length units"), _("Pressure units")}, units)) return -1;
  return ApiFailed(ambHpiGlobalMeasurementUnitsSet(g_SessionId, &units), "ambHpiGlobalMeasurementUnitsSet") ? -1 : 0;
}

int Web(int argc, char** argv) {
  if (argc == 0) return ShowWeb();
  // Both groups of three follow the same order: idle timeout, delay before disconnect, event log
  // poll period.
  const WebWordTexts texts = {
      _("'enable' or 'disable' expected:"),
      {_("Idle Timeout"), _("Delay Before Disconnect"), _("Event Log Poll Period")},
      {_("Idle Timeout (number) expected:"), _("Delay Before Disconnect (number) expected:"),
       _("Event Log Poll Period (number) expected:")},
  };
  // Starts from zeros and not from the controller's current values, unlike Measure, so what is
  // sent is what ReadWebWords fills in from the words.
  AmbHpiWebParametersT web{};
  if (!ReadWebWords(argc, argv, texts, web)) return -1;
  return ApiFailed(ambHpiGlobalWebParametersSet(g_SessionId, &web), "ambHpiGlobalWebParametersSet") ? -1 : 0;
}

int WebSockets(int argc, char** argv) {
  if (argc == 0) return ShowWebSockets();
  // Three spellings for each of the two values. The display texts stay empty because the table
  // only reads input; ShowWebSockets prints "true" or "false" itself.
  const std::vector<KeywordEntry> kWords = {{1, "yes", ""}, {1, "true", ""}, {1, "t", ""},
                                            {0, "no", ""},  {0, "false", ""}, {0, "f", ""}};
  const KeywordEntry* k = KeywordByKey(kWords, argv[0]);
  if (k == nullptr) {
    PrintBadArgument(_("illegal value of \"websockets\" flag:"), argv[0]);
    return -1;
  }
  return ApiFailed(ambHpiIotUseWebSocketsSet(g_SessionId, k->value), "ambHpiIotUseWebSocketsSet") ? -1 : 0;
}

int LuaStatus(int, char**) {
  LuaSettings lua;
  if (!ReadLua(lua)) return -1;
  PrintLua(lua, false);
  return 0;
}

int LuaSwitch(SaHpiUint8T enabled) {
  LuaSettings lua;
  // Read first so that the timeout survives the switch: with {0, 500} stored, enabling writes {1,
  // 500}. If the read fails nothing is written.
  if (!ReadLua(lua)) return -1;
  lua.enabled = enabled;
  return WriteLua(lua);
}
int LuaEnable(int, char**) { return LuaSwitch(1); }
int LuaDisable(int, char**) { return LuaSwitch(0); }

int LuaTimeout(int argc, char** argv) {
  LuaSettings lua;
  // One read serves both uses: it gives the timeout to show when there is no word, and the on/off
  // state that must be written back unchanged with a new timeout.
  if (!ReadLua(lua)) return -1;
  if (argc == 0) {
    printf(_("   Lua script execution timeout: %d ms\n"), static_cast<int>(lua.timeout));
    return 0;
  }
  int32_t timeout = 0;
  // A bad number returns before `lua` is changed or written.
  if (!ParseInt32(argv[0], timeout)) {
    PrintBadArgument(_("Lua execution timeout expected:"), argv[0]);
    return -1;
  }
  lua.timeout = static_cast<SaHpiUint32T>(timeout);
  return WriteLua(lua);
}

const std::vector<CommandEntry> kLuaCommands = {
    {"status", LuaStatus}, {"enable", LuaEnable}, {"disable", LuaDisable}, {"timeout", LuaTimeout},
    {"not_found", CmdNotFound},
};

// A second level of dispatch. For `global lua timeout 500` this function sees "timeout" as
// argv[0], and LuaTimeout sees "500".
int Lua(int argc, char** argv) {
  if (argc == 0) return LuaStatus(0, argv);
  return DispatchCommand(argv[0], kLuaCommands, argc - 1, argv + 1);
}

// The handlers share one signature, so those that need no words, such as Info, still take argc and
// argv and leave them unused.
const std::vector<CommandEntry> kGlobalCommands = {
    {"info", Info},       {"transient_severity", TransientSeverity},
    {"ext_zcoord", ExtZCoord}, {"lcd_ui", LcdUi},
    {"measure", Measure}, {"web", Web},
    {"websockets", WebSockets}, {"w1poll", W1Poll},
    {"lua", Lua},         {"not_found", CmdNotFound},
};

}  // namespace

int CmdGlobal(int argc, char** argv) {
  // `global` alone does the same as `global info`; the test also keeps argv[0] from being read
  // when there is no word.
  if (argc == 0) return Info(0, argv);
  return DispatchCommand(argv[0], kGlobalCommands, argc - 1, argv + 1);
}

}  // namespace ambcli
