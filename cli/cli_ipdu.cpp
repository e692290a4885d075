// ipdu: the power unit's counts, plugs, phases, branches and outlets, and
// the switching of outlets and branch relays.
#include "cli/cli_ipdu.h"

#include <strings.h>

#include <clocale>
#include <cmath>
#include <cstdio>
#include <string>

#include "cli/cli_commands.h"
#include "client/amb_client.h"
#include "common/eal_string.h"

namespace ambcli {

namespace {

// Plugs count from 1, and 64 is the code just before 'A' in ASCII: 1 gives 'A', 2 gives 'B'.
char PlugLetter(int plug) { return static_cast<char>(64 + plug); }

// One set end is enough for a range to be printed. This is looser than IpduHasSensors, which wants
// both ends in order before a loop may run over them.
bool HasRange(SaHpiUint32T first, SaHpiUint32T last) { return first != kNoInstrument || last != kNoInstrument; }

// "; Control Range: a - b" and "; Sensor Range: c - d" of a record.
void PrintRanges(const AmbHpiIpduInstrumentsT& r, const char* controlFormat, const char* sensorFormat) {
  if (HasRange(r.FirstControlNum, r.LastControlNum))
    printf(controlFormat, static_cast<int>(r.FirstControlNum), static_cast<int>(r.LastControlNum));
  if (HasRange(r.FirstSensorNum, r.LastSensorNum))
    printf(sensorFormat, static_cast<int>(r.FirstSensorNum), static_cast<int>(r.LastSensorNum));
}

// One line per sensor of the record's range: name, value and state.
void ListSensors(const AmbHpiIpduInstrumentsT& r) {
  // Keeps unset and reversed ranges out of the loop below, which counts from the first number to
  // the last.
  if (!IpduHasSensors(r)) return;
  // The interrupt flag is tested before each sensor, so a long listing stops between two lines,
  // not within one.
  for (SaHpiUint32T s = r.FirstSensorNum; s <= r.LastSensorNum && g_Interrupted == 0; ++s) {
    SaHpiSensorReadingT reading{};
    SaHpiEventStateT state = 0;
    bool available = true;
    if (!IpduReadSensor(r.ResourceId, s, reading, state, available)) continue;
    SaHpiRdrT rdr{};
    if (!IpduSensorRdr(r.ResourceId, s, reading, state, rdr)) continue;
    // This may print a notice of its own. The sensor's text is gathered in `line` and printed at
    // the end, so the notice comes out as a separate line above it.
    const AmbHpiExtendedSensorRdrT extended = IpduExtendedRdr(r.ResourceId, s);
    std::string line = TextOf(rdr.IdString) + ": ";
    // A sensor that did not respond has no reading or state to format, so its name is shown with
    // N/A and the rest is skipped.
    if (!available) {
      printf("%s%s\n", line.c_str(), _("N/A"));
      continue;
    }
    const SaHpiSensorRecT& rec = rdr.RdrTypeUnion.SensorRec;
    // Sensors without a supported data format show just their state. The "; " is added only
    // between a value and a state, as in "Input: 230 V; Ok" against "Relay: On".
    const bool value = rec.DataFormat.IsSupported;
    if (value) line += IpduValueText(reading, rec, extended);
    const std::string stateText = IpduStateText(rec, state);
    if (!stateText.empty()) line += (value ? "; " : "") + stateText;
    printf("%s\n", line.c_str());
  }
}

// A record shown under `label` (which ends without a newline).
void ShowRecord(const std::string& label, const AmbHpiIpduInstrumentsT& r) {
  // The label is written with fputs because it is finished text: a '%' in it must not be taken as
  // a conversion.
  fputs(label.c_str(), stdout);
  PrintRanges(r, _("; Control Range: %1$d - %2$d"), _("; Sensor Range: %1$d - %2$d"));
  printf("\n");
  ListSensors(r);
}

// The digital controls of a range as "name: ON|OFF" lines; `verbose`
// reports the controls that cannot be read.
void ListDigitalControls(const AmbHpiIpduInstrumentsT& r, bool verbose) {
  if (r.FirstControlNum == kNoInstrument || r.FirstControlNum > r.LastControlNum) return;
  for (SaHpiUint32T c = r.FirstControlNum; c <= r.LastControlNum && g_Interrupted == 0; ++c) {
    SaHpiRdrT rdr{};
    if (Api(saHpiRdrGetByInstrumentId(g_SessionId, r.ResourceId, SAHPI_CTRL_RDR, c, &rdr)) != SA_OK) {
      // A control number with no record is passed over even in verbose mode, since a range may
      // have gaps.
      if (verbose && g_LastResult != SA_ERR_HPI_NOT_PRESENT)
        printf(_("Control %1$d/%2$d: saHpiRdrGetByInstrumentId=%3$d\n"), static_cast<int>(r.ResourceId),
               static_cast<int>(c), static_cast<int>(g_LastResult));
      continue;
    }
    SaHpiCtrlModeT mode = 0;
    SaHpiCtrlStateT state{};
    const SaErrorT err = Api(saHpiControlGet(g_SessionId, r.ResourceId, c, &mode, &state));
    // Controls of other types are skipped as if unreadable, because the Digital member of the
    // union has meaning only for the digital type.
    if (err != SA_OK || state.Type != SAHPI_CTRL_TYPE_DIGITAL) {
      if (verbose)
        printf(_("Control %1$d/%2$d: saHpiControlGet=%3$d\n"), static_cast<int>(r.ResourceId), static_cast<int>(c),
               static_cast<int>(err));
      continue;
    }
    // Digital state 1 is shown as ON and any other value as OFF.
    printf("%s: %s\n", TextOf(rdr.IdString).c_str(), state.StateUnion.Digital == 1 ? _("ON") : _("OFF"));
  }
}

// Sets a digital control in manual mode.
SaErrorT SetDigital(SaHpiResourceIdT resourceId, SaHpiCtrlNumT control, SaHpiCtrlStateDigitalT value) {
  // The type must be set along with the value, as it tells the call which member of the union to
  // read. Some callers do not keep the returned result but look at g_LastResult afterwards.
  SaHpiCtrlStateT state{};
  state.Type = SAHPI_CTRL_TYPE_DIGITAL;
  state.StateUnion.Digital = value;
  return Api(saHpiControlSet(g_SessionId, resourceId, control, SAHPI_CTRL_MODE_MANUAL, &state));
}

int IpduInfo(int argc, char** argv) {
  if (argc > 0) return CmdNotFound(argc, argv);
  // The call fills six counts; the inlet count is received but not printed.
  SaHpiUint32T inlets = 0, plugs = 0, phases = 0, branches = 0, outlets = 0, rcms = 0;
  if (Api(ambHpiIpduCountsGet(g_SessionId, &inlets, &plugs, &phases, &branches, &outlets, &rcms)) != SA_OK) {
    PrintApiError("ambHpiIpduCountsGet");
    return -1;
  }
  printf(_("IPDU Information:\n   Plug Count: %d\n   Phase Count: %d\n   Branch Count: %d\n   Outlet Count: %d\n"
           "   RCM Count: %d\n"),
         static_cast<int>(plugs), static_cast<int>(phases), static_cast<int>(branches), static_cast<int>(outlets),
         static_cast<int>(rcms));
  return 0;
}

// Phase `argv[0]` of `plug`.
int PhaseView(int plug, int argc, char** argv) {
  int32_t phase = 0;
  // Prints its own message for a missing or malformed number, so the handler just returns.
  if (!IpduNumberArg(argc, argv, _("phase number"), _("phase number expected:"), phase)) return -1;
  printf(_("Getting information about plug %1$c phase %2$d\n"), PlugLetter(plug), static_cast<int>(phase));
  // The phase becomes an index into three records, so it has to be checked before records[phase -
  // 1] is formed. The check also spares the API call.
  if (phase < 1 || phase > 3) {
    PrintBadArgument(_("Phase number is out of range: "), std::to_string(phase).c_str());
    return -1;
  }
  if (argc > 1) return CmdNotFound(argc - 1, argv + 1);
  AmbHpiIpduInstrumentsT records[3]{};
  if (Api(ambHpiFindPhaseInstruments(g_SessionId, static_cast<SaHpiUint32T>(plug), &records[0], &records[1],
                                     &records[2])) != SA_OK) {
    PrintApiError("ambHpiFindPhaseInstruments");
    return -1;
  }
  const AmbHpiIpduInstrumentsT& r = records[phase - 1];
  if (r.ResourceId == kNoInstrument) {
    // Tells a missing plug from a missing phase by the first record. If phase 3 is asked for and
    // just phase 1 is set, the phase is reported; if phase 1 is unset too, the plug is.
    if (records[0].ResourceId == kNoInstrument) {
      PrintBadArgument(_("Plug does not exist:"), std::to_string(plug).c_str());
    } else {
      PrintBadArgument(_("Phase does not exist:"), std::to_string(phase).c_str());
    }
    return -1;
  }
  ShowRecord(eal_string_format(_("Plug %1$c, Phase %2$d:  Resource ID: %3$d"), PlugLetter(plug),
                               static_cast<int>(phase), static_cast<int>(r.ResourceId)),
             r);
  return 0;
}

// Without a plug word, the phase is looked up on plug 1, shown as A.
int IpduPhase(int argc, char** argv) { return PhaseView(1, argc, argv); }

int IpduPlug(int argc, char** argv) {
  int plug = 1;
  int at = 0;
  // "reset" is tested first so that it is not parsed as a plug number; the plug then stays 1. `at`
  // is the index of the first word after the plug, or 0 if no plug was named.
  if (argc > 0 && !SameWord(argv[0], "reset")) {
    const char* w = argv[0];
    // Accepts exactly one letter, in either case. A longer word such as "AB" falls through to the
    // number parser.
    if (w[0] != '\0' && w[1] == '\0' && (w[0] == 'A' || w[0] == 'a' || w[0] == 'B' || w[0] == 'b')) {
      plug = (w[0] == 'A' || w[0] == 'a') ? 1 : 2;
    } else {
      int32_t number = 0;
      if (!ParseInt32(w, number)) {
        PrintBadArgument(_("plug number expected:"), w);
        return -1;
      }
      // Must precede plugs[plug - 1] below, an array of two.
      if (number != 1 && number != 2) {
        PrintBadArgument(_("Plug number is out of range:"), std::to_string(number).c_str());
        return -1;
      }
      plug = number;
    }
    at = 1;
  }
  // For "b phase 2", `at` is 1, and PhaseView receives plug 2 with the single word "2".
  if (at < argc && SameWord(argv[at], "phase")) return PhaseView(plug, argc - at - 1, argv + at + 1);
  AmbHpiIpduInstrumentsT plugs[2]{};
  if (Api(ambHpiFindPlugInstruments(g_SessionId, &plugs[0], &plugs[1])) != SA_OK) {
    PrintApiError("ambHpiFindPlugInstruments");
    return -1;
  }
  const AmbHpiIpduInstrumentsT& r = plugs[plug - 1];
  if (r.ResourceId == kNoInstrument) {
    PrintBadArgument(_("Plug does not exist:"), plug == 1 ? "A" : "B");
    return -1;
  }
  if (at < argc) {
    // At this point the one accepted form is "reset" as the last word; another word, or anything
    // after it, is not found.
    if (argc - at > 1 || !SameWord(argv[at], "reset")) return CmdNotFound(argc - at, argv + at);
    // The plug's first control is the one that resets its energy count, so a record without
    // controls cannot do it.
    if (r.FirstControlNum == kNoInstrument) {
      printf(_("Plug %d does not support active energy reset operation\n"), plug);
      return -1;
    }
    if (SetDigital(r.ResourceId, r.FirstControlNum, SAHPI_CTRL_STATE_ON) != SA_OK) {
      PrintApiError("saHpiControlSet");
      return -1;
    }
    return 0;
  }
  ShowRecord(eal_string_format(_("Plug %1$c:  Resource ID: %2$d"), PlugLetter(plug), static_cast<int>(r.ResourceId)),
             r);
  AmbHpiIpduInstrumentsT phases[3]{};
  if (Api(ambHpiFindPhaseInstruments(g_SessionId, static_cast<SaHpiUint32T>(plug), &phases[0], &phases[1],
                                     &phases[2])) != SA_OK) {
    PrintApiError("ambHpiFindPhaseInstruments");
    return -1;
  }
  // Records that are unset are passed over, so a single-phase plug lists one phase and no error. k
  // + 1 turns the index back into the phase number.
  for (int k = 0; k < 3; ++k) {
    if (phases[k].ResourceId == kNoInstrument) continue;
    ShowRecord(eal_string_format(_("Plug %1$c, Phase %2$d:  Resource ID: %3$d"), PlugLetter(plug), k + 1,
                                 static_cast<int>(phases[k].ResourceId)),
               phases[k]);
  }
  return 0;
}

int IpduBranch(int argc, char** argv) {
  int32_t branch = 0;
  if (!IpduNumberArg(argc, argv, _("branch number"), _("branch number expected:"), branch)) return -1;
  AmbHpiIpduInstrumentsT inlet{}, outlet{};
  // The branch is looked up before the operation word is examined, so a failed lookup is reported
  // even when that word is wrong too.
  if (Api(ambHpiFindBranchInstruments(g_SessionId, static_cast<SaHpiUint32T>(branch), &inlet, &outlet)) != SA_OK) {
    PrintApiError("ambHpiFindBranchInstruments");
    return -1;
  }
  if (argc > 2) return CmdNotFound(argc - 1, argv + 1);
  if (argc == 2) {
    const char* word = argv[1];
    if (SameWord(word, "on") || SameWord(word, "off")) {
      // The relay is switched inside the condition. Without a control nothing is sent, thanks to
      // the short circuit; a NOT_PRESENT answer counts as having no relay; any other failure goes
      // on to the common check below.
      if (inlet.FirstControlNum == kNoInstrument ||
          SetDigital(inlet.ResourceId, inlet.FirstControlNum, SameWord(word, "on") ? 1 : 0) == SA_ERR_HPI_NOT_PRESENT) {
        printf(_("Branch %d does not support inlet relay operations\n"), static_cast<int>(branch));
        return -1;
      }
    } else if (SameWord(word, "reset")) {
      // Switching uses the first control of the inlet record, but the energy reset uses the first
      // control of the outlet record.
      if (outlet.FirstControlNum == kNoInstrument) {
        printf(_("Branch %d does not support active energy reset operation\n"), static_cast<int>(branch));
        return -1;
      }
      SetDigital(outlet.ResourceId, outlet.FirstControlNum, SAHPI_CTRL_STATE_ON);
    } else {
      return CmdNotFound(argc - 1, argv + 1);
    }
    // Shared by the switch and the reset, whose result is not stored. No other Api call may be
    // placed between SetDigital and this test, or its result would be judged instead.
    if (g_LastResult != SA_OK) {
      PrintApiError("saHpiControlSet");
      return -1;
    }
    return 0;
  }
  // The inlet record is optional and its line is left out when it is unset.
  if (inlet.ResourceId != kNoInstrument) {
    printf(_("Inlet Module:  Resource ID: %d"), static_cast<int>(inlet.ResourceId));
    PrintRanges(inlet, _("; Control Range: %1$d - %2$d"), "; Sensor Range: %d - %d");
    printf("\n");
  }
  printf(_("Outlet Module: Resource ID: %d"), static_cast<int>(outlet.ResourceId));
  PrintRanges(outlet, _("; Control Range: %1$d - %2$d"), _("; Sensor Range: %1$d - %2$d"));
  printf("\n");
  SaHpiUint32T plug = 0, phase = 0;
  // A failed lookup costs just this line; the controls and sensors are still listed.
  if (Api(ambHpiFindPlugPhaseForBranch(g_SessionId, static_cast<SaHpiUint32T>(branch), &plug, &phase)) == SA_OK)
    printf(_("Phase: %c%d\n"), PlugLetter(static_cast<int>(plug)), static_cast<int>(phase));
  // Verbose here, so controls that cannot be read are named along with the error number.
  ListDigitalControls(inlet, true);
  ListSensors(inlet);
  ListSensors(outlet);
  return 0;
}

// With no word it reads the name, with one it sets it. A second word decides whether the
// instruments are renamed too.
int OutletName(SaHpiUint32T outlet, int argc, char** argv) {
  if (argc == 0) {
    SaHpiTextBufferT name{};
    if (Api(ambHpiOutletUserNameGet(g_SessionId, outlet, &name)) != SA_OK) {
      PrintApiError("ambHpiOutletUserNameGet");
      return -1;
    }
    printf(_("Outlet name: %s\n"), TextOf(name).c_str());
    return 0;
  }
  const SaHpiTextBufferT name = MakeTextBuffer(argv[0]);
  // Any prefix of "instruments" (the empty word too) renames the outlet's
  // instruments as well.
  const std::string next = argc > 1 ? argv[1] : "";
  // The comparison ignores case and covers the length of the given word: "INST" is matched over 4
  // characters and accepted, while "instrumentsx" has 12 and is refused. A word that does not
  // match is not an error; the outlet alone is renamed.
  const bool instruments =
      argc > 1 && next.size() <= 11 && strncasecmp(next.c_str(), "instruments", next.size()) == 0;
  if (Api(ambHpiOutletUserNameSet(g_SessionId, outlet, &name, instruments ? 1 : 0)) != SA_OK) {
    PrintApiError("ambHpiOutletUserNameSet");
    return -1;
  }
  return 0;
}

int IpduOutlet(int argc, char** argv) {
  int32_t number = 0;
  if (!IpduNumberArg(argc, argv, _("outlet number"), _("outlet number expected:"), number)) return -1;
  const SaHpiUint32T outlet = static_cast<SaHpiUint32T>(number);
  AmbHpiIpduInstrumentsT r{};
  if (Api(ambHpiFindOutletInstruments(g_SessionId, outlet, &r)) != SA_OK) {
    PrintApiError("ambHpiFindOutletInstruments");
    return -1;
  }
  printf("argc=%d, argv=%s\n", argc - 1, argc > 1 ? argv[1] : "");
  // Only "name" takes words of its own: "5 name rack1" sets the name, while "5 name" is handled
  // below and reads it.
  if (argc > 2) {
    if (SameWord(argv[1], "name")) return OutletName(outlet, argc - 2, argv + 2);
    return CmdNotFound(argc - 1, argv + 1);
  }
  if (argc == 2) {
    const char* word = argv[1];
    if (SameWord(word, "name")) return OutletName(outlet, 0, argv + 2);
    if (SameWord(word, "on") || SameWord(word, "off")) {
      // The outlet's first control is its switch. As for a branch, NOT_PRESENT is reported as an
      // unsupported operation and other failures are left to the check below.
      if (r.FirstControlNum == kNoInstrument ||
          SetDigital(r.ResourceId, r.FirstControlNum, SameWord(word, "on") ? 1 : 0) == SA_ERR_HPI_NOT_PRESENT) {
        printf(_("Outlet %d does not support turn on/off operation\n"), static_cast<int>(number));
        return -1;
      }
    } else if (SameWord(word, "reset")) {
      // The energy reset is the second control, so the range must hold at least two numbers. A
      // range of 10 - 10 is refused; 10 - 11 writes to control 11.
      if (r.FirstControlNum == kNoInstrument || r.LastControlNum == kNoInstrument ||
          r.LastControlNum < r.FirstControlNum + 1) {
        printf(_("Outlet %d does not support active energy reset operation\n"), static_cast<int>(number));
        return -1;
      }
      SetDigital(r.ResourceId, r.FirstControlNum + 1, SAHPI_CTRL_STATE_ON);
    } else {
      return CmdNotFound(argc - 1, argv + 1);
    }
    // Reads the result left by the SetDigital call just made, so nothing that calls the API may
    // come between them.
    if (g_LastResult != SA_OK) {
      PrintApiError("saHpiControlSet");
      return -1;
    }
    return 0;
  }
  printf(_("Resource ID: %d"), static_cast<int>(r.ResourceId));
  PrintRanges(r, _("; Control Range : %1$d - %2$d"), _("; Sensor Range : %1$d - %2$d"));
  printf("\n");
  SaHpiTextBufferT name{};
  // From here on failures are not fatal: a name or type that cannot be read is replaced by a line
  // with the error number, and the listing continues.
  if (Api(ambHpiOutletUserNameGet(g_SessionId, outlet, &name)) == SA_OK) {
    printf(_("Outlet name: %s\n"), TextOf(name).c_str());
  } else {
    printf(_("ambHpiOutletUserNameGet returns error %d\n"), static_cast<int>(g_LastResult));
  }
  SaHpiUint32T type = 0;
  if (Api(ambHpiOutletTypeGet(g_SessionId, outlet, &type)) == SA_OK) {
    printf(_("Outlet Type: %s\n"), OutletTypeName(type));
  } else {
    printf(_("ambHpiOutletTypeGet returns error %d\n"), static_cast<int>(g_LastResult));
  }
  SaHpiUint32T branch = 0;
  if (Api(ambHpiFindBranchForOutlet(g_SessionId, outlet, &branch)) == SA_OK)
    printf(_("Branch: %d\n"), static_cast<int>(branch));
  // Not verbose, unlike the branch view: controls of this outlet that cannot be read, or are not
  // digital, are left out silently.
  ListDigitalControls(r, false);
  ListSensors(r);
  return 0;
}

const std::vector<CommandEntry> kIpduCommands = {
    {"info", IpduInfo},         {"branch", IpduBranch},   {"outlet", IpduOutlet},   {"phase", IpduPhase},
    {"plug", IpduPlug},         {"startup", IpduStartup}, {"nominal", IpduNominal}, {"all", IpduAll},
    {"not_found", CmdNotFound},
};

}  // namespace

// Parses argv[0] alone and does not check its range; that is left to the caller or the API. The
// caller supplies both texts, and false means a message has already been printed.
bool IpduNumberArg(int argc, char** argv, const char* missing, const char* expected, int32_t& number) {
  if (argc < 1) {
    PrintMissing(missing);
    return false;
  }
  if (!ParseInt32(argv[0], number)) {
    PrintBadArgument(expected, argv[0]);
    return false;
  }
  return true;
}

bool IpduHasSensors(const AmbHpiIpduInstrumentsT& r) {
  return r.FirstSensorNum != kNoInstrument && r.LastSensorNum != kNoInstrument && r.FirstSensorNum <= r.LastSensorNum;
}

// Has three outcomes. True with `available` set is a normal reading; true with it cleared means
// the sensor exists but gave no response; false means the caller should skip it.
bool IpduReadSensor(SaHpiResourceIdT resource, SaHpiUint32T s, SaHpiSensorReadingT& reading, SaHpiEventStateT& state,
                    bool& available) {
  available = true;
  if (Api(saHpiSensorReadingGet(g_SessionId, resource, s, &reading, &state)) == SA_OK) return true;
  // An absent sensor is skipped without a message, whereas other errors apart from NO_RESPONSE
  // print their code first.
  if (g_LastResult == SA_ERR_HPI_NOT_PRESENT) return false;
  if (g_LastResult != SA_ERR_HPI_NO_RESPONSE) {
    printf(_("Sensor %1$d/%2$d: saHpiSensorReadingGet returns %3$d\n"), static_cast<int>(resource), static_cast<int>(s),
           static_cast<int>(g_LastResult));
    return false;
  }
  available = false;
  return true;
}

// If the record cannot be fetched, the reading and state already obtained are shown raw, since
// name, units and category are unknown without it. The caller then moves to the next sensor.
bool IpduSensorRdr(SaHpiResourceIdT resource, SaHpiUint32T s, const SaHpiSensorReadingT& reading,
                   SaHpiEventStateT state, SaHpiRdrT& rdr) {
  if (Api(saHpiRdrGetByInstrumentId(g_SessionId, resource, SAHPI_SENSOR_RDR, s, &rdr)) == SA_OK) return true;
  printf(_("Sensor %1$d/%2$d: cannot get RDR, raw value=%3$s, state=%4$04x\n"), static_cast<int>(resource),
         static_cast<int>(s), IpduReadingText(reading, "%g").c_str(), static_cast<unsigned>(state));
  return false;
}

AmbHpiExtendedSensorRdrT IpduExtendedRdr(SaHpiResourceIdT resource, SaHpiUint32T s) {
  AmbHpiExtendedSensorRdrT extended{};
  SaHpiUint32T size = 0;
  if (Api(ambHpiExtendedSensorRdrGet(g_SessionId, resource, s, sizeof extended, &extended, &size)) != SA_OK) {
    fputs(_("Extended RDR is not available\n"), stdout);
    // Clears whatever the failed call may have written. With zeros, IpduValueFormat falls back to
    // "%lf" and IpduValueText adds no prefix, so the value is still shown.
    extended = AmbHpiExtendedSensorRdrT{};
  }
  return extended;
}

// Picks as many decimals as the resolution needs. For 0.05, q goes 1, 0.1, 0.01 and stops after
// two steps, giving "%.2lf". Exactly 1 never enters the loop and gives "%.0lf", and 0 means
// unknown and gets the default format.
std::string IpduValueFormat(double resolution) {
  const double s = std::fabs(resolution);
  if (s == 0) return "%lf";
  if (s > 1) return "%.0lf";
  int j = 0;
  double q = 1.0;
  // The cap of 30 ends the loop for extremely small resolutions and keeps the format text well
  // inside its 16 characters.
  while (q > s && j < 30) {
    q /= 10;
    ++j;
  }
  char format[16];
  snprintf(format, sizeof format, "%%.%dlf", j);
  return format;
}

// `format` applies to floating-point readings alone and must contain one conversion for a double;
// integers are printed whole.
std::string IpduReadingText(const SaHpiSensorReadingT& reading, const char* format) {
  if (!reading.IsSupported) return _("Unsupported");
  char text[128];
  switch (reading.Type) {
    case SAHPI_SENSOR_READING_TYPE_INT64:
      snprintf(text, sizeof text, "%lld", static_cast<long long>(reading.Value.SensorInt64));
      return text;
    case SAHPI_SENSOR_READING_TYPE_UINT64:
      snprintf(text, sizeof text, "%llu", static_cast<unsigned long long>(reading.Value.SensorUint64));
      return text;
    case SAHPI_SENSOR_READING_TYPE_FLOAT64: {
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
      snprintf(text, sizeof text, format, reading.Value.SensorFloat64);
#pragma GCC diagnostic pop
      std::string t = text;
      // snprintf writes the decimal point of the current locale, so the search has to use the same
      // character. With a comma locale, "12,50" becomes "12,5".
      const char* point = localeconv()->decimal_point;
      const size_t at = t.rfind(point != nullptr && point[0] != '\0' ? point[0] : '.');
      // Without a decimal point nothing is trimmed, so the zeros of "100" survive.
      if (at == std::string::npos) return t;
      size_t end = t.size();
      while (end > at + 1 && t[end - 1] == '0') --end;
      // When just zeros followed the point, the point goes too: "12.000" becomes "12", while
      // "230.500" becomes "230.5".
      if (end == at + 1) end = at;
      return t.substr(0, end);
    }
    default:
      return _("Unsupported");
  }
}

// Joins number, space, prefix and unit. Value1 sets the decimals and Field3 the prefix: a reading
// of 1.5 in volts with Field3 = 3 gives "1.5 kV".
std::string IpduValueText(const SaHpiSensorReadingT& reading, const SaHpiSensorRecT& rec,
                          const AmbHpiExtendedSensorRdrT& extended) {
  std::string text = IpduReadingText(reading, IpduValueFormat(extended.Value1).c_str()) + " ";
  const SaHpiSensorDataFormatT& f = rec.DataFormat;
  const char* unit = "";
  switch (f.BaseUnits) {
    case SAHPI_SU_VOLTS: unit = "V"; break;
    case SAHPI_SU_AMPS: unit = "A"; break;
    case SAHPI_SU_WATTS:
      unit = "W";
      // Watts multiplied by a time unit are an energy, so seconds turn the unit into J and hours
      // into W*h. Other modifiers leave it as W.
      if (f.ModifierUse == SAHPI_SMUU_BASIC_TIMES_MODIFIER && f.ModifierUnits == SAHPI_SU_SECOND) unit = "J";
      if (f.ModifierUse == SAHPI_SMUU_BASIC_TIMES_MODIFIER && f.ModifierUnits == SAHPI_SU_HOUR) unit = "W*h";
      break;
    case SAHPI_SU_JOULES: unit = "J"; break;
    case SAHPI_SU_VA: unit = "VA"; break;
    case SAHPI_SU_HZ: unit = "Hz"; break;
    default: break;
  }
  if (extended.Field3 == -3) text += "m";
  if (extended.Field3 == 3) text += "k";
  return text + unit;
}

// Chooses words by category first and by sensor type after that. An empty result means there is
// nothing to say, and ListSensors then adds no separator.
std::string IpduStateText(const SaHpiSensorRecT& rec, SaHpiEventStateT state) {
  // In the two-state cases bit 1 decides and bit 0 is the alternative, so a state of 0x3 reads as
  // On. With neither bit set these cases do not apply.
  const bool low = (state & 0x3) != 0;
  if (rec.Category == SAHPI_EC_STATE && low) return (state & 2) ? _("On") : _("Off");
  if (rec.Category == SAHPI_EC_PRESENCE && low) return (state & 2) ? _("Present") : _("Absent");
  if (rec.Category != SAHPI_EC_STATE && rec.Category != SAHPI_EC_PRESENCE && rec.Type == 320 && low)
    return (state & 2) ? _("Open") : _("Closed");
  // Here the lowest bit wins instead: 0x3 gives Ok, 0x2 Fault and 0x4 Off.
  if (rec.Type == 258 && (state & 0x7) != 0) return (state & 1) ? _("Ok") : (state & 2) ? _("Fault") : _("Off");
  return "";
}

const char* OutletTypeName(uint32_t type) {
  switch (type) {
    case 0: return _("Unspecified");
    case 1: return "C13";
    case 2: return "C19";
    case 3: return "NEMA 5-20R";
    default: return _("Unknown");
  }
}

// No word means the counts. Otherwise the subcommand is removed, so in "outlet 5 on" the handler
// sees "5" as argv[0].
int CmdIpdu(int argc, char** argv) {
  if (argc == 0) return IpduInfo(0, argv);
  return DispatchCommand(argv[0], kIpduCommands, argc - 1, argv + 1);
}

}  // namespace ambcli
