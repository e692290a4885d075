// control: lists, shows and sets the controls of any resource.
#include "cli/cli_control.h"

#include <cstdio>
#include <string>

#include "cli/cli_commands.h"
#include "cli/cli_sensor.h"
#include "client/amb_client.h"
#include "common/entity_path.h"
#include "common/hpi_text.h"

namespace ambcli {

// Each row holds the value, the word typed and the text shown. ControlAddress searches by word and
// ShowControl by value, so one row serves both directions.
const std::vector<KeywordEntry> kControlModeKeywords = {{0, "auto", "Auto"}, {1, "manual", "Manual"}};
// The values are the HPI digital states, and lookups go by key or value, so the order of the rows
// does not matter.
const std::vector<KeywordEntry> kDigitalStateKeywords = {
    {1, "on", "ON"}, {0, "off", "OFF"}, {3, "pulseon", "Pulse ON"}, {2, "pulseoff", "Pulse OFF"}};
const std::vector<KeywordEntry> kControlTypeKeywords = {
    {0, "digit", "Digital"}, {1, "discr", "Discrete"}, {2, "analog", "Analog"}, {192, "oem", "OEM"}};

namespace {

// Resource ids of the outlet modules, both ends included. ControlInfo uses the range to decide
// whether a control's Oem field is an outlet number.
constexpr SaHpiResourceIdT kFirstOutletModule = 4002;
constexpr SaHpiResourceIdT kLastOutletModule = 4009;

// The HPI name functions can yield null for unknown values, and printf must not get a null for %s.
const char* Text(const char* name) { return name != nullptr ? name : ""; }

// A keyword table's display text for a 32-bit value ("" when none).
const char* DisplayOf(const std::vector<KeywordEntry>& table, uint32_t value) {
  // The range is tested before narrowing to 8 bits. Without it, 256 would turn into 0 and be shown
  // as the text of row 0.
  return value > 0xFF ? "" : KeywordDisplayByValue(table, static_cast<uint8_t>(value));
}

// The low byte is the output type proper. For analog controls the higher bits describe the unit,
// as PrintAnalogUnits decodes them, so the full value must not be used for the name lookup.
int OutputLowByte(const SaHpiCtrlRecT& rec) { return static_cast<int>(rec.OutputType & 0xFF); }

// Resource id and control number (words 1 and 2); false after a message.
bool ParseControlAddress(int argc, char** argv, SaHpiResourceIdT& resourceId, SaHpiCtrlNumT& control) {
  // `value` serves both words in turn, so each is stored in its output before the next is parsed.
  // After a failure on the second word resourceId is already set, and callers must go by the
  // return value.
  int32_t value = 0;
  if (argc < 1) {
    PrintMissing(_("resource ID"));
    return false;
  }
  if (!ParseInt32(argv[0], value)) {
    PrintBadArgument(_("resource ID number expected:"), argv[0]);
    return false;
  }
  resourceId = static_cast<SaHpiResourceIdT>(value);
  if (argc < 2) {
    PrintMissing(_("control number"));
    return false;
  }
  if (!ParseInt32(argv[1], value)) {
    PrintBadArgument(_("control number expected:"), argv[1]);
    return false;
  }
  control = static_cast<SaHpiCtrlNumT>(value);
  return true;
}

// Follows the resource's records through `next` until SAHPI_LAST_ENTRY, an error or an interrupt.
// It returns no status, so ControlList carries on with the next resource after a failure here.
void ListResourceControls(SaHpiResourceIdT resourceId) {
  SaHpiEntryIdT entry = SAHPI_FIRST_ENTRY;
  while (entry != SAHPI_LAST_ENTRY && g_Interrupted == 0) {
    SaHpiEntryIdT next = SAHPI_LAST_ENTRY;
    SaHpiRdrT rdr{};
    if (Api(saHpiRdrGet(g_SessionId, resourceId, entry, &next, &rdr)) != SA_OK) {
      // NOT_PRESENT is the usual answer for a resource without records, so it ends the walk
      // without a message.
      if (g_LastResult != SA_ERR_HPI_NOT_PRESENT) PrintApiError("saHpiRdrGet");
      return;
    }
    // The repository mixes sensors, controls and other record types. CtrlRec is one member of a
    // union and may be read only after this test.
    if (rdr.RdrType == SAHPI_CTRL_RDR) {
      const SaHpiCtrlRecT& rec = rdr.RdrTypeUnion.CtrlRec;
      printf(_("Control(%1$d/%2$d): \"%3$s\", Type: %4$s%5$s, Output: %6$s\n"), static_cast<int>(resourceId),
             static_cast<int>(rec.Num), TextOf(rdr.IdString).c_str(), Text(HpiControlTypeName(rec.Type)),
             rec.WriteOnly ? _(" (Write Only)") : "",
             Text(HpiControlOutputTypeName(static_cast<SaHpiCtrlOutputTypeT>(OutputLowByte(rec)))));
    }
    entry = next;
  }
}

// With a resource id it lists that resource alone; without one it walks the resource table and
// lists each entry in turn. An interrupt stops both the inner and the outer loop.
int ControlList(int argc, char** argv) {
  if (argc > 0) {
    int32_t resourceId = 0;
    if (!ParseInt32(argv[0], resourceId)) {
      PrintBadArgument(_("resource ID number expected:"), argv[0]);
      return -1;
    }
    ListResourceControls(static_cast<SaHpiResourceIdT>(resourceId));
    return 0;
  }
  SaHpiEntryIdT entry = SAHPI_FIRST_ENTRY;
  while (entry != SAHPI_LAST_ENTRY && g_Interrupted == 0) {
    SaHpiEntryIdT next = SAHPI_LAST_ENTRY;
    SaHpiRptEntryT rpt{};
    if (Api(saHpiRptEntryGet(g_SessionId, entry, &next, &rpt)) != SA_OK) {
      PrintApiError("saHpiRptEntryGet");
      return -1;
    }
    ListResourceControls(rpt.ResourceId);
    entry = next;
  }
  return 0;
}

// The default state of an analog control with its range, in the control's
// decimals; nothing when the range cannot be read.
void PrintAnalogDefault(SaHpiResourceIdT resourceId, const SaHpiCtrlRecT& rec) {
  double minimum = 0, maximum = 0, value = 0;
  if (Api(ambHpiControlAnalogRangeFloatGet(g_SessionId, resourceId, rec.Num, &minimum, &maximum, &value)) != SA_OK)
    return;
  // For analog controls the Oem field is used as the number of decimals. With 2, a default of 1.5
  // is printed as 1.50; with 0 or a negative number the values are cut to whole numbers, so 7.9
  // shows as 7.
  const int digits = static_cast<int32_t>(rec.Oem);
  if (digits >= 1) {
    printf("%.*lf (min = %.*lf, max = %.*lf)\n", digits, value, digits, minimum, digits, maximum);
  } else {
    printf("%d (min = %d, max = %d)\n", static_cast<int>(value), static_cast<int>(minimum), static_cast<int>(maximum));
  }
}

// Describes a control from its record: name, type, output and defaults. It does not read the
// current state, which is the work of ShowControl. A control that does not exist is reported as an
// answer and not as a failure, hence the return value 0.
int ControlInfo(int argc, char** argv) {
  SaHpiResourceIdT resourceId = 0;
  SaHpiCtrlNumT control = 0;
  if (!ParseControlAddress(argc, argv, resourceId, control)) return -1;
  SaHpiRdrT rdr{};
  if (Api(saHpiRdrGetByInstrumentId(g_SessionId, resourceId, SAHPI_CTRL_RDR, control, &rdr)) != SA_OK) {
    if (g_LastResult == SA_ERR_HPI_NOT_PRESENT) {
      printf(_("There is no control %1$d on the resource %2$d\n"), static_cast<int>(control),
             static_cast<int>(resourceId));
      return 0;
    }
    PrintApiError("saHpiRdrGetByInstrumentId");
    return -1;
  }
  const SaHpiCtrlRecT& rec = rdr.RdrTypeUnion.CtrlRec;
  printf(_("Name:           %s\n"), TextOf(rdr.IdString).c_str());
  fputs(_("Entity path:    "), stdout);
  // An entity type of 0 in the first entry is taken as a path that was never set.
  if (rdr.Entity.Entry[0].EntityType != 0) {
    printf("%s\n", FormatEntityPathRootFirst(&rdr.Entity).c_str());
  } else {
    fputs(_("Not defined\n"), stdout);
  }
  printf(_("Type:           %1$d %2$s%3$s\n"), static_cast<int>(rec.Type), DisplayOf(kControlTypeKeywords, rec.Type),
         rec.WriteOnly ? _(" (Write only)") : "");
  printf(_("Output type:    %1$d %2$s\n"), OutputLowByte(rec),
         Text(HpiControlOutputTypeName(static_cast<SaHpiCtrlOutputTypeT>(OutputLowByte(rec)))));
  // Oem is an outlet number just on the outlet modules, and 0 there means no outlet. On other
  // resources the raw value is still printed further down.
  if (resourceId >= kFirstOutletModule && resourceId <= kLastOutletModule && rec.Oem != 0)
    printf(_("IPDU Outlet:    %1$d\n"), static_cast<int>(rec.Oem));
  SaHpiUint32T count = 0;
  // The update count is optional: if the call fails, the line is left out and the command goes on.
  if (Api(saHpiInstrumentUpdateCountGet(g_SessionId, resourceId, SAHPI_CTRL_RDR, control, &count)) == SA_OK)
    printf(_("Update count:   %d\n"), static_cast<int>(count));
  printf(_("Oem:            %d\n"), static_cast<int>(rec.Oem));
  fputs(_("Default:\n  State:        "), stdout);
  switch (rec.Type) {
    case SAHPI_CTRL_TYPE_DIGITAL: {
      static const char* const kStates[] = {"OFF", "ON", "PULSE OFF", "PULSE ON"};
      // The state is compared with 4 before it indexes the four names; larger values are shown as
      // "Unknown".
      const uint32_t d = rec.TypeUnion.Digital.Default;
      printf("%1$d %2$s\n", static_cast<int>(d), d < 4 ? _(kStates[d]) : _("Unknown"));
      break;
    }
    case SAHPI_CTRL_TYPE_DISCRETE:
      printf("%u\n", static_cast<unsigned>(rec.TypeUnion.Discrete.Default));
      break;
    case SAHPI_CTRL_TYPE_ANALOG:
      PrintAnalogDefault(resourceId, rec);
      break;
    default:
      break;
  }
  printf(_("  Mode:         %1$s%2$s\n\n"), rec.DefaultMode.Mode != 0 ? _("Manual") : _("Auto"),
         rec.DefaultMode.ReadOnly ? _(" (Read only)") : "");
  return 0;
}

int ControlName(int argc, char** argv) {
  SaHpiResourceIdT resourceId = 0;
  SaHpiCtrlNumT control = 0;
  if (!ParseControlAddress(argc, argv, resourceId, control)) return -1;
  if (argc < 3) {
    PrintMissing(_("control name"));
    return -1;
  }
  // Renaming is shared with other instrument types; the record type tells the helper that the
  // number is a control number.
  return SetInstrumentName(resourceId, SAHPI_CTRL_RDR, control, argv[2]);
}

int ControlDefaultName(int argc, char** argv) {
  SaHpiResourceIdT resourceId = 0;
  SaHpiCtrlNumT control = 0;
  if (!ParseControlAddress(argc, argv, resourceId, control)) return -1;
  return SetInstrumentDefaultName(resourceId, SAHPI_CTRL_RDR, control);
}

int ControlDescription(int argc, char** argv) {
  SaHpiResourceIdT resourceId = 0;
  SaHpiCtrlNumT control = 0;
  if (!ParseControlAddress(argc, argv, resourceId, control)) return -1;
  // A missing third word is passed as null and an empty one as "", so the helper can tell the two
  // apart.
  return InstrumentDescription(resourceId, SAHPI_CTRL_RDR, control, argc < 3 ? nullptr : argv[2]);
}

// The unit of an analog control carried in its output type's high bits.
void PrintAnalogUnits(uint32_t outputType) {
  // Unpacks the bits above the output type: 8 to 15 are the base unit, 16 to 23 the modifier unit,
  // 24 and 25 how the two combine, 26 the percentage flag and 27 to 31 a power of ten.
  const SaHpiSensorUnitsT base = (outputType >> 8) & 0xFF;
  const SaHpiSensorUnitsT modifier = (outputType >> 16) & 0xFF;
  const int use = static_cast<int>((outputType >> 24) & 3);
  const bool percentage = ((outputType >> 26) & 1) != 0;
  int exponent = static_cast<int>((outputType >> 27) & 0x1F);
  // The exponent is a signed 5-bit number, so 16 to 31 stand for -16 to -1: a raw 29 becomes -3,
  // while 3 stays 3.
  if (exponent >= 16) exponent -= 32;
  fputs(_("  Units:        "), stdout);
  std::string a = Text(HpiSensorUnitAbbreviation(base));
  std::string n = Text(HpiSensorUnitName(base));
  // Kilopascal already contains a prefix, so putting another in front would give "kkPa". Its
  // results are spelled out instead: 3 gives MPa, -3 gives Pa and -6 gives mPa. Volts with 3
  // simply become kV.
  const bool kpa = base == SAHPI_SU_KPA;
  if (exponent == 3) {
    a = kpa ? "MPa" : "k" + a;
    n = kpa ? _("Mega-Pascals") : _("Kilo") + n;
  } else if (exponent == -3) {
    a = kpa ? "Pa" : "m" + a;
    n = kpa ? _("Pascals") : _("Milli") + n;
  } else if (exponent == -6) {
    a = kpa ? "mPa" : "u" + a;
    n = kpa ? _("Milli-Pascals") : _("Micro") + n;
  }
  const char* ma = Text(HpiSensorUnitAbbreviation(modifier));
  const char* mn = Text(HpiSensorUnitName(modifier));
  // A use of 1 means base over modifier and 2 means base times modifier. For any other value the
  // modifier unit is left out of the text but still appears in the raw numbers below.
  if (use == 1) {
    printf("%s/%s (%s/%s)\n", a.c_str(), ma, n.c_str(), mn);
  } else if (use == 2) {
    printf("%s*%s (%s*%s)\n", a.c_str(), ma, n.c_str(), mn);
  } else {
    printf("%s (%s)\n", a.c_str(), n.c_str());
  }
  printf(_("    Base unit: %1$d; Modifier: %2$d; Modifier unit: %3$d\n"), static_cast<int>(base), use,
         static_cast<int>(modifier));
  printf(_("  Percentage:   %s\n"), percentage ? _("Yes") : _("No"));
  // Exponents other than 3, -3 and -6 have no prefix above, so this line is where they become
  // visible.
  if (exponent != 0) printf(_("  Base Units Modifier: %d\n"), exponent);
}

// Reads the mode and state first and prints afterwards, so a failed read leaves no half-printed
// control. The caller supplies the record, whose type decides which member of the state union is
// valid.
int ShowControl(SaHpiResourceIdT resourceId, SaHpiCtrlNumT control, const SaHpiRdrT& rdr) {
  const SaHpiCtrlRecT& rec = rdr.RdrTypeUnion.CtrlRec;
  const long long started = MonotonicMs();
  // The default mode stands in for the current one when the control is write-only or its state is
  // unknown.
  SaHpiCtrlModeT mode = rec.DefaultMode.Mode;
  SaHpiCtrlStateT state{};
  bool available = true;
  if (!rec.WriteOnly) {
    // A separate variable receives the mode, so a failed call cannot disturb the default kept in
    // `mode`.
    SaHpiCtrlModeT m = 0;
    if (Api(saHpiControlGet(g_SessionId, resourceId, control, &m, &state)) == SA_OK) {
      mode = m;
    } else if (g_LastResult == SA_ERR_HPI_UNKNOWN) {
      available = false;
    } else {
      PrintApiError("saHpiControlGet");
      return -1;
    }
  }
  // Taken right after the state read, so the time printed at the end covers that call and not the
  // later ones or the output. For a write-only control it is close to 0.
  const long long finished = MonotonicMs();
  printf(_("\nControl(%1$d/%2$d)\n  Name:         %3$s\n  Type:         %4$s%5$s\n  Output:       %6$s (%7$d)\n"
           "  Mode:         %8$s\n"),
         static_cast<int>(resourceId), static_cast<int>(control), TextOf(rdr.IdString).c_str(),
         Text(HpiControlTypeName(rec.Type)), rec.WriteOnly ? _(" (Write Only)") : "",
         Text(HpiControlOutputTypeName(static_cast<SaHpiCtrlOutputTypeT>(OutputLowByte(rec)))), OutputLowByte(rec),
         DisplayOf(kControlModeKeywords, mode));
  SaHpiUint32T count = 0;
  if (Api(saHpiInstrumentUpdateCountGet(g_SessionId, resourceId, SAHPI_CTRL_RDR, control, &count)) == SA_OK)
    printf(_("  Update count: %d\n"), static_cast<int>(count));
  printf(_("  Oem:          %d\n"), static_cast<int>(rec.Oem));
  printf(_("  Default Mode: %1$s%2$s\n  Default Data: "), DisplayOf(kControlModeKeywords, rec.DefaultMode.Mode),
         rec.DefaultMode.ReadOnly ? _(" (Read Only)") : "");
  switch (rec.Type) {
    case SAHPI_CTRL_TYPE_DIGITAL: {
      const char* name = HpiControlDigitalStateName(rec.TypeUnion.Digital.Default);
      if (name != nullptr) {
        printf("%s\n", name);
      } else {
        printf(_("Invalid value (0x%x)\n"), static_cast<unsigned>(rec.TypeUnion.Digital.Default));
      }
      // The state of a write-only control was never read. It is still all zeros and would wrongly
      // appear as OFF.
      if (rec.WriteOnly) break;
      if (!available) {
        fputs(_("  Actual:       UNKNOWN\n"), stdout);
      } else {
        const uint32_t s = state.StateUnion.Digital;
        // The size test must come first, since the cast to 8 bits would turn 257 into 1 and report
        // ON. An empty key means that the table has no such state.
        if (s <= 0xFF && KeywordKeyByValue(kDigitalStateKeywords, static_cast<uint8_t>(s))[0] != '\0') {
          printf(_("  Actual state: %s\n"), DisplayOf(kDigitalStateKeywords, s));
        } else {
          printf(_("  Actual:       Invalid value (0x%x)\n"), static_cast<unsigned>(s));
        }
      }
      break;
    }
    case SAHPI_CTRL_TYPE_DISCRETE: {
      SaHpiUint32T names = 0;
      SaHpiTextBufferT t1{}, t2{};
      std::string list;
      // The state names come in two buffers that are joined in this order, and GetTextLine then
      // picks the line for a state number. If the call fails or both buffers are empty, the states
      // are shown as numbers alone.
      if (Api(ambHpiControlDiscreteStatesGet(g_SessionId, resourceId, control, &names, &t1, &t2)) == SA_OK)
        list = TextOf(t1) + TextOf(t2);
      const int def = static_cast<int>(rec.TypeUnion.Discrete.Default);
      if (!list.empty()) {
        printf("%d: \"%s\"\n", def, GetTextLine(def, list).c_str());
      } else {
        printf("%d\n", def);
      }
      if (rec.WriteOnly) break;
      const int s = static_cast<int>(state.StateUnion.Discrete);
      if (!available) {
        fputs(_("  Actual state: UNKNOWN\n"), stdout);
      } else if (!list.empty()) {
        printf("  Actual state: %d: \"%s\"\n", s, GetTextLine(s, list).c_str());
      } else {
        printf("  Actual state: %d\n", s);
      }
      break;
    }
    case SAHPI_CTRL_TYPE_ANALOG: {
      PrintAnalogDefault(resourceId, rec);
      // Anything above the low byte means that the output type carries unit information.
      if (rec.OutputType > 0xFF) PrintAnalogUnits(rec.OutputType);
      if (rec.WriteOnly) break;
      if (!available) {
        fputs(_("  Actual:       UNKNOWN\n"), stdout);
        break;
      }
      SaHpiUint32T m = 0;
      double value = 0;
      // The printed value comes from this floating-point read and not from `state`, whose earlier
      // read supplied the mode and the availability. It uses the same decimals rule as
      // PrintAnalogDefault.
      if (Api(ambHpiControlAnalogFloatGet(g_SessionId, resourceId, control, &m, &value)) == SA_OK) {
        const int digits = static_cast<int32_t>(rec.Oem);
        if (digits >= 1) {
          printf(_("  Actual value: %.*f\n"), digits, value);
        } else {
          printf(_("  Actual value: %d\n"), static_cast<int>(value));
        }
      }
      break;
    }
    default:
      fputs(_("Unknown control type\n"), stdout);
      break;
  }
  printf("\n%lld ms\n", finished - started);
  return 0;
}

// The default action: show a control, or set its mode and value.
int ControlAddress(int argc, char** argv) {
  // Two words show the control. A third word sets it: `auto` alone, `manual` with a state, or just
  // a state, which implies manual mode. So `10 2 on` and `10 2 manual on` do the same.
  SaHpiResourceIdT resourceId = 0;
  SaHpiCtrlNumT control = 0;
  if (!ParseControlAddress(argc, argv, resourceId, control)) return -1;
  SaHpiRdrT rdr{};
  // The record is needed in every form, because its type decides how the state word is parsed and
  // which call sets it.
  if (Api(saHpiRdrGetByInstrumentId(g_SessionId, resourceId, SAHPI_CTRL_RDR, control, &rdr)) != SA_OK) {
    PrintApiError("saHpiRdrGetByInstrumentId");
    return -1;
  }
  if (argc == 2) return ShowControl(resourceId, control, rdr);
  const char* value = argv[2];
  const KeywordEntry* mode = KeywordByKey(kControlModeKeywords, argv[2]);
  if (mode != nullptr && mode->value == SAHPI_CTRL_MODE_AUTO) {
    // In automatic mode no state is sent, so null is passed and any further words are ignored.
    if (Api(saHpiControlSet(g_SessionId, resourceId, control, SAHPI_CTRL_MODE_AUTO, nullptr)) != SA_OK) {
      PrintApiError("saHpiControlSet");
      return -1;
    }
    PrintSuccess();
    return 0;
  }
  if (mode != nullptr) {
    if (argc < 4) {
      PrintMissing(_("control state"));
      return -1;
    }
    // After `manual` the state is one word further on; otherwise `value` still points to the third
    // word.
    value = argv[3];
  }
  const SaHpiCtrlRecT& rec = rdr.RdrTypeUnion.CtrlRec;
  SaHpiCtrlStateT state{};
  state.Type = rec.Type;
  // Names the call for the error message after the switch. The analog branch uses another function
  // and changes it.
  const char* called = "saHpiControlSet";
  switch (rec.Type) {
    case SAHPI_CTRL_TYPE_DIGITAL: {
      const KeywordEntry* row = KeywordByKey(kDigitalStateKeywords, value);
      if (row == nullptr) {
        PrintBadArgument(_("expected 'on|off|pulseon|pulseoff' state, got:"), value);
        return -1;
      }
      state.StateUnion.Digital = row->value;
      // The result is not tested here. Each setting branch ends with its Api call, and
      // g_LastResult is checked once after the switch, so no other Api call may follow in a
      // branch.
      Api(saHpiControlSet(g_SessionId, resourceId, control, SAHPI_CTRL_MODE_MANUAL, &state));
      break;
    }
    case SAHPI_CTRL_TYPE_DISCRETE: {
      int32_t s = 0;
      uint32_t u = 0;
      // Signed numbers are tried first, so -1 is stored as 0xFFFFFFFF. A word that ParseInt32
      // refuses gets a second chance as an unsigned number.
      if (ParseInt32(value, s)) {
        state.StateUnion.Discrete = static_cast<uint32_t>(s);
      } else if (ParseUint32(value, u)) {
        state.StateUnion.Discrete = u;
      } else {
        PrintBadArgument(_("incorrect state value:"), value);
        return -1;
      }
      Api(saHpiControlSet(g_SessionId, resourceId, control, SAHPI_CTRL_MODE_MANUAL, &state));
      break;
    }
    case SAHPI_CTRL_TYPE_ANALOG: {
      double number = 0;
      int32_t whole = 0;
      bool parsed;
      // Input follows the rule used for display: a fraction is accepted only if the control has at
      // least one decimal. Otherwise the word must be a whole number.
      if (static_cast<int32_t>(rec.Oem) >= 1) {
        parsed = ParseFloat(value, number);
      } else {
        parsed = ParseInt32(value, whole);
        number = whole;
      }
      if (!parsed) {
        PrintBadArgument(_("incorrect control value:"), value);
        return -1;
      }
      called = "ambHpiControlAnalogFloatSet";
      Api(ambHpiControlAnalogFloatSet(g_SessionId, resourceId, control, SAHPI_CTRL_MODE_MANUAL, number));
      break;
    }
    default:
      // This branch has to return by itself: g_LastResult still holds the success of the record
      // read, and falling through would report that the control was set.
      fputs(_("Unknown control type\n"), stdout);
      return -1;
  }
  if (g_LastResult != SA_OK) {
    PrintApiError(called);
    return -1;
  }
  PrintSuccess();
  return 0;
}

// The not_found row leads to ControlAddress, so a first word that is no subcommand is taken as a
// resource id.
const std::vector<CommandEntry> kControlCommands = {
    {"list", ControlList},
    {"info", ControlInfo},
    {"name", ControlName},
    {"default_name", ControlDefaultName},
    {"description", ControlDescription},
    {"not_found", ControlAddress},
};

}  // namespace

int CmdControl(int argc, char** argv) {
  // Tested before argv[0] is used; the plain command lists the controls of all resources.
  if (argc == 0) return ControlList(0, argv);
  return DispatchCommand(argv[0], kControlCommands, argc - 1, argv + 1);
}

}  // namespace ambcli
