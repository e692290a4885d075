// sensor event_masks, event_control, enable_control, the delays, poll,
// offset, name, description, default_name and reset: one setting of one
// sensor each.
#include <cstdio>
#include <cstring>

#include "cli/cli_sensor.h"
#include "client/amb_client.h"

namespace ambcli {

namespace {

// Complaint text for commands whose first word can be nothing but a resource number;
// kResourceOrGet below serves the delay and poll commands.
const char* const kResourceExpected = "resource ID number expected:";
const char* const kResourceOrGet = "resource ID number or 'get' expected:";

using FlagGet = SaErrorT (*)(SaHpiSessionIdT, SaHpiUint32T, SaHpiUint32T, SaHpiUint8T*);
using FlagSet = SaErrorT (*)(SaHpiSessionIdT, SaHpiUint32T, SaHpiUint32T, SaHpiUint8T);

// Ties one on/off setting to its HPI getter and setter, so that ShowOrSetFlag can serve several
// commands. The two name strings go to PrintApiError and have to match the functions beside them.
// The shown text is a printf format that passes through _() first, so it and its translations need
// exactly one %s.
struct FlagCommand {
  FlagGet get;
  const char* getName;
  FlagSet set;
  const char* setName;
  const char* shown;  // "Event Control: %s\n"
};

// The word count picks the direction: resource and sensor alone read the flag and print it, while
// a third word is taken as the new state. argv[2] is read whenever argc is not 2, so this relies
// on ParseSensorAddress returning false for fewer than two words. Words after the third are
// ignored.
int ShowOrSetFlag(const FlagCommand& command, int argc, char** argv) {
  uint32_t resourceId = 0, sensor = 0;
  if (!ParseSensorAddress(argc, argv, kResourceExpected, resourceId, sensor)) return -1;
  if (argc == 2) {
    SaHpiUint8T value = 0;
    if (Api(command.get(g_SessionId, resourceId, sensor, &value)) != SA_OK) {
      PrintApiError(command.getName);
      return -1;
    }
    printf(_(command.shown), KeywordDisplayByValue(kEnableKeywords, value));
    return 0;
  }
  // The table that turns the value into a word for display also parses the input, so the words
  // shown are the ones accepted.
  const KeywordEntry* key = KeywordByKey(kEnableKeywords, argv[2]);
  if (key == nullptr) {
    PrintBadArgument(_("expected 'enable' or 'disable'"), argv[2]);
    return -1;
  }
  if (Api(command.set(g_SessionId, resourceId, sensor, key->value)) != SA_OK) {
    PrintApiError(command.setName);
    return -1;
  }
  return 0;
}

using DelaysGet = SaErrorT (*)(SaHpiSessionIdT, SaHpiUint32T, SaHpiUint32T, SaHpiUint32T*);
using DelaysSet = SaErrorT (*)(SaHpiSessionIdT, SaHpiUint32T, SaHpiUint32T, SaHpiUint16T, const SaHpiUint32T*);

// Describes one direction of event delay. The assertion flag does more than pick the printed word:
// with it set, ShowOrSetDelays also shows the assertion delay count and accepts a new one. The
// getter and setter must belong to the same direction as the flag.
struct DelayCommand {
  bool assertion;
  DelaysGet get;
  const char* getName;
  DelaysSet set;
  const char* setName;
};

// Handles three forms by word count. Two words show the delays; three words set the assertion
// delay count, for assertion only; anything longer is read as name and delay pairs. A three-word
// deassertion command goes to the pair loop too, where a valid name ends in the missing value
// message.
int ShowOrSetDelays(const DelayCommand& command, int argc, char** argv) {
  uint32_t resourceId = 0, sensor = 0;
  if (!ParseSensorAddress(argc, argv, kResourceOrGet, resourceId, sensor)) return -1;
  // The selection changes as soon as the address has parsed, so it stays changed even if a later
  // step fails.
  g_SelectedSensor = sensor;
  SaHpiRdrT rdr{};
  // The sensor's record is needed before anything else: its category decides whether slots are
  // named by threshold or by state number, and its Events mask tells which states the sensor has.
  if (Api(saHpiRdrGetByInstrumentId(g_SessionId, resourceId, SAHPI_SENSOR_RDR, sensor, &rdr)) != SA_OK) {
    PrintApiError("saHpiRdrGetByInstrumentId");
    return -1;
  }
  const bool threshold = rdr.RdrTypeUnion.SensorRec.Category == SAHPI_EC_THRESHOLD;
  const SaHpiEventStateT events = rdr.RdrTypeUnion.SensorRec.Events;
  const char* word = command.assertion ? "Assertion" : "Deassertion";
  if (argc == 2) {
    SaHpiUint32T value = 0;
    // Only the assertion side has a delay count, so the deassertion command goes straight to the
    // delays.
    if (command.assertion) {
      if (Api(ambHpiSensorAssertionDelayCountGet(g_SessionId, resourceId, sensor, &value)) != SA_OK) {
        PrintApiError("ambHpiSensorAssertionDelayCountGet");
        return -1;
      }
      printf(_("Assertion Delay Count: %d\n"), static_cast<int>(value));
    }
    // One slot for each bit of the 16-bit event state. Threshold sensors print just the first six.
    SaHpiUint32T delays[16] = {};
    if (Api(command.get(g_SessionId, resourceId, sensor, delays)) != SA_OK) {
      PrintApiError(command.getName);
      return -1;
    }
    if (threshold) {
      printf(_("Per-Threshold %s Delays:\n"), word);
      // Ids 0 to 5 index both the table and the delays. Ids 6 and 7 of the same table are the
      // hysteresis values, which have no delay line here.
      for (uint32_t id = 0; id <= 5; ++id) {
        printf(_("%s: %d ms\n"), _(DisplayByValue(kThresholdTable, id)), static_cast<int>(delays[id]));
      }
    } else {
      printf(_("Per-State %s Delays:\n"), word);
      for (int state = 0; state < 16; ++state) {
        // States the sensor does not support are left out: with Events 0x0005 only State0 and
        // State2 are printed.
        if ((events & (1u << state)) != 0) printf(_("State%d: %d ms\n"), state, static_cast<int>(delays[state]));
      }
    }
    return 0;
  }
  // This must come before the pair loop, which would take the lone number for a threshold or state
  // name and reject it.
  if (argc == 3 && command.assertion) {
    int32_t count = 0;
    if (!ParseInt32(argv[2], count)) {
      PrintBadArgument(_("assertion delay count expected:"), argv[2]);
      return -1;
    }
    if (Api(ambHpiSensorAssertionDelayCountSet(g_SessionId, resourceId, sensor, static_cast<SaHpiUint32T>(count))) !=
        SA_OK) {
      PrintApiError("ambHpiSensorAssertionDelayCountSet");
      return -1;
    }
    return 0;
  }
  // The mask records which slots the user named; the rest stay 0 with their bit clear. For
  // example, "st1 100 st3 250" gives delays[1] = 100, delays[3] = 250 and mask 0x000A. If a name
  // is repeated, the later delay replaces the earlier one.
  SaHpiUint32T delays[16] = {};
  SaHpiUint16T mask = 0;
  for (int i = 2; i < argc; i += 2) {
    uint32_t entry = 0;
    if (threshold) {
      const NamedValue* row = RowByKey(kThresholdTable, argv[i]);
      // The table also holds the hysteresis rows, which ThresholdSet accepts but which have no
      // delay, so values above 5 are refused like unknown names.
      if (row == nullptr || row->value > 5) {
        PrintBadArgument(_("incorrect threshold type (expected 'ucr', 'umj', 'umn', 'lcr', 'lmj', 'lmn')"), argv[i]);
        return -1;
      }
      entry = row->value;
    } else {
      // "st" and a state number as %u writes it: st0 ... st15.
      uint32_t state = 0;
      char canonical[16];
      // The order of the tests matters: snprintf runs only once state holds a parsed number of at
      // most 15, which also keeps the shifts below in range. Writing the number back and comparing
      // rejects other spellings of it, since "st07" read as 7 would come back as "st7".
      const bool named = strncmp(argv[i], "st", 2) == 0 && ParseUint32(argv[i] + 2, state, 10) && state <= 15 &&
                         (snprintf(canonical, sizeof canonical, "st%u", state), strcmp(canonical, argv[i]) == 0);
      if (!named) {
        PrintBadArgument(_("incorrect state name (expected 'st0' ...'st15')"), argv[i]);
        return -1;
      }
      // A well-formed name is still refused if the sensor's Events mask lacks that state.
      if ((events & (1u << state)) == 0) {
        PrintBadArgument(_("unsupported state name"), argv[i]);
        return -1;
      }
      entry = state;
    }
    // Checked before argv[i + 1] is touched. As the name was tested first, a bad last name is
    // reported as such and not as a missing value.
    if (i + 1 >= argc) {
      PrintMissing(_("delay value (ms)"));
      return -1;
    }
    int32_t value = 0;
    if (!ParseInt32(argv[i + 1], value)) {
      PrintBadArgument(_("integer value expected:"), argv[i + 1]);
      return -1;
    }
    delays[entry] = static_cast<SaHpiUint32T>(value);
    // The shift and the OR work in a wider integer type, hence the cast back to the 16-bit mask.
    mask = static_cast<SaHpiUint16T>(mask | (1u << entry));
  }
  // One call carries all the pairs, so an error in any of them returns before the sensor is
  // changed.
  if (Api(command.set(g_SessionId, resourceId, sensor, mask, delays)) != SA_OK) {
    PrintApiError(command.setName);
    return -1;
  }
  return 0;
}

// Shared by PollGet and PollSet, so both accept and report a period in the same way.
int SetPollPeriod(uint32_t resourceId, uint32_t sensor, const char* word) {
  int32_t period = 0;
  if (!ParseInt32(word, period)) {
    PrintBadArgument(_("poll period expected:"), word);
    return -1;
  }
  if (Api(ambHpiSensorPollIntervalSet(g_SessionId, resourceId, sensor, static_cast<SaHpiUint32T>(period))) != SA_OK) {
    PrintApiError("ambHpiSensorPollIntervalSet");
    return -1;
  }
  return 0;
}

// Shows the period when only the address is given, but sets it when a third word follows. PollGet
// therefore can write as well as read.
int PollGet(int argc, char** argv) {
  uint32_t resourceId = 0, sensor = 0;
  if (!ParseSensorAddress(argc, argv, kResourceOrGet, resourceId, sensor)) return -1;
  g_SelectedSensor = sensor;
  if (argc > 2) return SetPollPeriod(resourceId, sensor, argv[2]);
  SaHpiUint32T period = 0;
  if (Api(ambHpiSensorPollIntervalGet(g_SessionId, resourceId, sensor, &period)) != SA_OK) {
    PrintApiError("ambHpiSensorPollIntervalGet");
    return -1;
  }
  printf(_("Poll period: %d\n"), static_cast<int>(period));
  return 0;
}

// Differs from PollGet in that the period is mandatory: without it the command fails instead of
// showing the current value.
int PollSet(int argc, char** argv) {
  uint32_t resourceId = 0, sensor = 0;
  if (!ParseSensorAddress(argc, argv, kResourceOrGet, resourceId, sensor)) return -1;
  g_SelectedSensor = sensor;
  if (argc < 3) {
    PrintMissing(_("poll period"));
    return -1;
  }
  return SetPollPeriod(resourceId, sensor, argv[2]);
}

// The "not_found" row shares its handler with "get", which is why the prompt in PollGet names both
// a resource number and 'get'.
const std::vector<CommandEntry> kPollCommands = {
    {"get", PollGet},
    {"set", PollSet},
    {"not_found", PollGet},
};

}  // namespace

// With the address alone, prints both masks. Otherwise the words are an action, an assertion mask
// and a deassertion mask, and both masks are required because one call applies the action to the
// two together. To change just one side, give 0 for the other, which adds or removes no bits
// there.
int SensorEventMasks(int argc, char** argv) {
  uint32_t resourceId = 0, sensor = 0;
  if (!ParseSensorAddress(argc, argv, kResourceExpected, resourceId, sensor)) return -1;
  if (argc == 2) {
    SaHpiEventStateT assertMask = 0, deassertMask = 0;
    if (Api(saHpiSensorEventMasksGet(g_SessionId, resourceId, sensor, &assertMask, &deassertMask)) != SA_OK) {
      PrintApiError("saHpiSensorEventMasksGet");
      return -1;
    }
    printf("  Assert:       0x%04X\n", static_cast<unsigned>(assertMask));
    printf("  Deassert:     0x%04X\n", static_cast<unsigned>(deassertMask));
    return 0;
  }
  SaHpiSensorEventMaskActionT action = 0;
  if (SameWord(argv[2], "add")) {
    action = SAHPI_SENS_ADD_EVENTS_TO_MASKS;
  } else if (SameWord(argv[2], "remove")) {
    action = SAHPI_SENS_REMOVE_EVENTS_FROM_MASKS;
  } else {
    PrintBadArgument(_("expected 'add' or 'remove':"), argv[2]);
    return -1;
  }
  // Parsed as 32-bit numbers, then narrowed to 16 bits for the call, so only the low 16 bits
  // count: 65537 (0x10001) is sent as 0x0001.
  int32_t assertMask = 0, deassertMask = 0;
  if (argc < 4) {
    PrintMissing(_("assertion mask"));
    return -1;
  }
  if (!ParseInt32(argv[3], assertMask)) {
    PrintBadArgument(_("assertion state mask expected:"), argv[3]);
    return -1;
  }
  if (argc < 5) {
    PrintMissing(_("deassertion mask"));
    return -1;
  }
  if (!ParseInt32(argv[4], deassertMask)) {
    PrintBadArgument(_("deassertion state mask expected:"), argv[4]);
    return -1;
  }
  if (Api(saHpiSensorEventMasksSet(g_SessionId, resourceId, sensor, action, static_cast<SaHpiUint16T>(assertMask),
                                   static_cast<SaHpiUint16T>(deassertMask))) != SA_OK) {
    PrintApiError("saHpiSensorEventMasksSet");
    return -1;
  }
  return 0;
}

// Concerns whether the sensor generates events; SensorEnableControl is the separate switch for the
// sensor itself. Both go through ShowOrSetFlag and differ just in the table they pass.
int SensorEventControl(int argc, char** argv) {
  static const FlagCommand command = {saHpiSensorEventEnableGet, "saHpiSensorEventEnableGet",
                                      saHpiSensorEventEnableSet, "saHpiSensorEventEnableSet", "Event Control: %s\n"};
  return ShowOrSetFlag(command, argc, argv);
}

int SensorEnableControl(int argc, char** argv) {
  static const FlagCommand command = {saHpiSensorEnableGet, "saHpiSensorEnableGet", saHpiSensorEnableSet,
                                      "saHpiSensorEnableSet", "Enable Control: %s\n"};
  return ShowOrSetFlag(command, argc, argv);
}

// Passes true for the assertion flag, which is what makes the three-word form set the delay count.
int SensorAssertionDelay(int argc, char** argv) {
  static const DelayCommand command = {true, ambHpiSensorAssertionDelayGet, "ambHpiSensorAssertionDelayGet",
                                       ambHpiSensorAssertionDelaySet, "ambHpiSensorAssertionDelaySet"};
  return ShowOrSetDelays(command, argc, argv);
}

// Passes false, so no delay count is shown or set and a delay must come with the name it belongs
// to.
int SensorDeassertionDelay(int argc, char** argv) {
  static const DelayCommand command = {false, ambHpiSensorDeassertionDelayGet, "ambHpiSensorDeassertionDelayGet",
                                       ambHpiSensorDeassertionDelaySet, "ambHpiSensorDeassertionDelaySet"};
  return ShowOrSetDelays(command, argc, argv);
}

// The empty case is caught first because argv[0] is needed to choose the subcommand. The handler
// is given the words after it, so its own argv[0] is the resource.
int SensorPoll(int argc, char** argv) {
  if (argc == 0) {
    PrintBadArgument(_("Subcommand or parameters expected for the command"), "sensor poll");
    return -1;
  }
  return DispatchCommand(argv[0], kPollCommands, argc - 1, argv + 1);
}

// Reads or writes depending on whether a third word is present. The value is shown with six
// decimals, so an offset smaller than that prints as 0.000000 although it is not zero.
int SensorOffset(int argc, char** argv) {
  uint32_t resourceId = 0, sensor = 0;
  if (!ParseSensorAddress(argc, argv, kResourceExpected, resourceId, sensor, false)) return -1;
  if (argc == 2) {
    SaHpiFloat64T offset = 0;
    if (Api(ambHpiSensorOffsetGet(g_SessionId, resourceId, sensor, &offset)) != SA_OK) {
      PrintApiError("ambHpiSensorOffsetGet");
      return -1;
    }
    printf("Offset: %f\n", offset);
    return 0;
  }
  double offset = 0;
  if (!ParseFloat(argv[2], offset)) {
    PrintBadArgument("real number expected:", argv[2]);
    return -1;
  }
  if (Api(ambHpiSensorOffsetSet(g_SessionId, resourceId, sensor, offset)) != SA_OK) {
    PrintApiError("ambHpiSensorOffsetSet");
    return -1;
  }
  return 0;
}

// Takes the record type as a parameter and sits outside the unnamed namespace, so it is not tied
// to sensors; SensorName supplies SAHPI_SENSOR_RDR.
int SetInstrumentName(SaHpiResourceIdT resourceId, SaHpiRdrTypeT type, SaHpiUint32T num, const char* name) {
  const SaHpiTextBufferT text = MakeTextBuffer(name);
  if (Api(ambHpiInstrumentNameSet(g_SessionId, resourceId, type, num, &text)) != SA_OK) {
    PrintApiError("ambHpiInstrumentNameSet");
    return -1;
  }
  return 0;
}

// The caller gives no name: the call fills in the default one, which is then printed so that the
// user sees the result.
int SetInstrumentDefaultName(SaHpiResourceIdT resourceId, SaHpiRdrTypeT type, SaHpiUint32T num) {
  SaHpiTextBufferT name{};
  if (Api(ambHpiInstrumentNameSetDefault(g_SessionId, resourceId, type, num, &name)) != SA_OK) {
    PrintApiError("ambHpiInstrumentNameSetDefault");
    return -1;
  }
  printf("Name set to \"%s\"\n", TextOf(name).c_str());
  return 0;
}

// A null text means show and any other text means replace, so callers must pass nullptr, not an
// empty string, to read the description.
int InstrumentDescription(SaHpiResourceIdT resourceId, SaHpiRdrTypeT type, SaHpiUint32T num, const char* text) {
  if (text == nullptr) {
    SaHpiTextBufferT description{};
    if (Api(ambHpiInstrumentDescriptionGet(g_SessionId, resourceId, type, num, &description)) != SA_OK) {
      PrintApiError("ambHpiInstrumentDescriptionGet");
      return -1;
    }
    printf("Description: \"%s\"\n", TextOf(description).c_str());
    return 0;
  }
  const SaHpiTextBufferT description = MakeTextBuffer(text);
  if (Api(ambHpiInstrumentDescriptionSet(g_SessionId, resourceId, type, num, &description)) != SA_OK) {
    PrintApiError("ambHpiInstrumentDescriptionSet");
    return -1;
  }
  return 0;
}

// There is no form that shows the name; leaving it out is an error.
int SensorName(int argc, char** argv) {
  uint32_t resourceId = 0, sensor = 0;
  if (!ParseSensorAddress(argc, argv, kResourceExpected, resourceId, sensor)) return -1;
  if (argc < 3) {
    PrintMissing(_("sensor name"));
    return -1;
  }
  return SetInstrumentName(resourceId, SAHPI_SENSOR_RDR, sensor, argv[2]);
}

// Turns the absence of a third word into the null that InstrumentDescription reads as a request to
// show. Only argv[2] is used, so a description with spaces has to arrive as one argument.
int SensorDescription(int argc, char** argv) {
  uint32_t resourceId = 0, sensor = 0;
  if (!ParseSensorAddress(argc, argv, kResourceExpected, resourceId, sensor, false)) return -1;
  return InstrumentDescription(resourceId, SAHPI_SENSOR_RDR, sensor, argc == 2 ? nullptr : argv[2]);
}

int SensorDefaultName(int argc, char** argv) {
  uint32_t resourceId = 0, sensor = 0;
  if (!ParseSensorAddress(argc, argv, kResourceExpected, resourceId, sensor)) return -1;
  return SetInstrumentDefaultName(resourceId, SAHPI_SENSOR_RDR, sensor);
}

// Acts at once, without asking for confirmation. The sensor becomes the selected one even if the
// reset then fails.
int SensorReset(int argc, char** argv) {
  uint32_t resourceId = 0, sensor = 0;
  if (!ParseSensorAddress(argc, argv, kResourceExpected, resourceId, sensor)) return -1;
  g_SelectedSensor = sensor;
  if (Api(ambHpiSensorResetEraseConfiguration(g_SessionId, resourceId, sensor)) != SA_OK) {
    PrintApiError("ambHpiSensorResetEraseConfiguration");
    return -1;
  }
  return 0;
}

}  // namespace ambcli
