/*
 * Prints HPI events as text, as one line or as an indented block. Both printers write the fields
 * common to all events first, then switch on EventType and read only the union member that belongs
 * to that type. Texts come from small code-to-text functions here and from the lookups of
 * cli_event_text, some of which may ask the controller while an event is half printed. Software
 * events stamped with AMB_MANUFACTURER_ID take a longer path: SplitSoftwareEventText cuts their
 * text into code and message, and CodeName names the code. No state is kept here between calls.
 */
#include "cli/cli_event_print.h"

#include <cerrno>
#include <climits>
#include <cstdlib>

#include "cli/cli_core.h"
#include "cli/cli_event_text.h"

namespace ambcli {

namespace {

// A cause outside the list gives an empty string, not null, so the caller can hand the result
// straight to fputs. 0xFFFF has a text of its own and differs from an unlisted code, which prints
// as nothing.
const char* HotSwapCauseText(uint32_t cause) {
  switch (cause) {
    case 0: return "AUTO POLICY";
    case 1: return "EXT SOFTWARE";
    case 2: return "OPERATOR INIT";
    case 3: return "USER UPDATE";
    case 4: return "UNEXPECTED DEACTIVATION";
    case 5: return "SURPRISE EXTRACTION";
    case 6: return "EXTRACTION UPDATE";
    case 7: return "HARDWARE FAULT";
    case 8: return "CONTAINING FRU";
    case 0xFFFF: return "UNKNOWN";
    default: return "";
  }
}

// The codes have a gap: 3 is followed by 8, and 4 to 7 give an empty string like any other
// unlisted code.
const char* WatchdogActionText(uint32_t action) {
  switch (action) {
    case 0: return "NO ACTION";
    case 1: return "RESET";
    case 2: return "POWER DOWN";
    case 3: return "POWER CYCLE";
    case 8: return "TIMER INT";
    default: return "";
  }
}

// These codes are not those of WatchdogActionText, although the parameter has the same name: 1 is
// SMI here and RESET there.
const char* WatchdogPreTimerText(uint32_t action) {
  switch (action) {
    case 0: return "NONE";
    case 1: return "SMI";
    case 2: return "NMI";
    case 3: return "MESSAGE INTERRUPT";
    case 15: return "OEM";
    default: return "";
  }
}

// Types other than 0 and 1 leave the field empty, and the text around it is still printed.
const char* DomainEventTypeText(uint32_t type) {
  return type == 0 ? "ADDED" : type == 1 ? "SAHPI_DOMAIN_REF_REMOVED" : "";
}

// Writes the bare value, because the caller has already written the label and ends the line. An
// unsupported reading, or a type without a case, writes nothing and leaves the label alone on its
// line.
void WriteReading(FILE* out, const SaHpiSensorReadingT& r) {
  if (!r.IsSupported) return;
  switch (r.Type) {
    case SAHPI_SENSOR_READING_TYPE_INT64:
      // The cast makes the argument match %lld also on platforms where the 64-bit type is long and
      // not long long.
      fprintf(out, "%lld", static_cast<long long>(r.Value.SensorInt64));
      break;
    case SAHPI_SENSOR_READING_TYPE_UINT64:
      fprintf(out, "%llu", static_cast<unsigned long long>(r.Value.SensorUint64));
      break;
    case SAHPI_SENSOR_READING_TYPE_FLOAT64:
      // Three decimals in a field at least five wide: 2.5 prints as 2.500.
      fprintf(out, "%5.3lf", r.Value.SensorFloat64);
      break;
    default:
      break;
  }
}

// An unlisted severity has an empty name, which is returned as it is without passing through `_`.
const char* Severity(uint32_t severity) {
  const char* name = SeverityDisplayName(severity);
  return name[0] != '\0' ? _(name) : name;
}

// The callers here pass a comparison with 1, so a field holding any other value prints FALSE.
const char* TrueFalse(bool value) { return value ? "TRUE" : "FALSE"; }

// The optional-data line: the names of the table rows that share a bit
// with `bits`, or "None".
void WriteOptionalData(FILE* out, uint32_t bits) {
  fputs("  Optional Data: ", out);
  bool any = false;
  for (const NamedValue& row : kOptionalDataTable) {
    // Names come out in table order. With bits 17 (1 + 16) the untranslated line reads "TRIGGER
    // READING, CURRENT STATE". A bit that has no row is passed over, so bits made up only of such
    // ones end as "None".
    if ((row.value & bits) == 0) continue;
    fprintf(out, "%s%s", any ? ", " : "", _(row.display));
    any = true;
  }
  fputs(any ? "\n" : "None\n", out);
}

// The code's name: the product table's, else the number.
std::string CodeName(int32_t code, const char* numberFormat) {
  // A negative code becomes a very large unsigned value in this cast, matches no row and is
  // therefore shown as a number.
  const char* name = ProductEventCodeDisplayName(static_cast<uint32_t>(code));
  if (name[0] != '\0') return _(name);
  // The longest 32-bit number, -2147483648, needs 11 characters and the terminator. numberFormat
  // must consume exactly one int-sized argument.
  char text[16];
  snprintf(text, sizeof text, numberFormat, code);
  return text;
}

}  // namespace

// Only the first colon splits, so the message may hold more of them: "104: a:b" gives code 104 and
// message " a:b". The space after the colon stays in the message, and each printer deals with it
// in its own way.
SoftwareEventText SplitSoftwareEventText(const std::string& data) {
  const size_t colon = data.find(':');
  if (colon == std::string::npos) return {0, data};
  const std::string head = data.substr(0, colon);
  char* end = nullptr;
  // strtol sets errno on overflow but does not clear it on success, so an ERANGE left by an
  // earlier call would make a good number look out of range.
  errno = 0;
  const long value = strtol(head.c_str(), &end, 10);
  // If end has not moved, no digits were read. The INT32 limits matter where long has 64 bits:
  // 3000000000 fits there but not in the code, and gives 0. Text after the digits is ignored, so
  // "12ab:x" gives 12.
  const bool number = end != head.c_str() && errno != ERANGE && value >= INT32_MIN && value <= INT32_MAX;
  return {number ? static_cast<int32_t>(value) : 0, data.substr(colon + 1)};
}

int PrintEventLine(FILE* out, const SaHpiEventT& e, uint32_t entryId) {
  // The id gets at least four hex digits, so entry 26 shows as 0x001A. The time is right-aligned
  // in 19 columns, the length of a full date and time; a longer relative time is not cut and
  // pushes the rest to the right. The temporary string lives until fprintf returns, which keeps
  // c_str valid.
  fprintf(out, "0x%04X: %19s ", entryId, SelTimeToString(e.Timestamp).c_str());
  // The Write functions put their text straight on the stream, so they have to be called between
  // the prints, in the order of the output.
  WriteEventTypeText(out, e.EventType);
  fputc(' ', out);
  const SaHpiEventUnionT& u = e.EventDataUnion;
  switch (e.EventType) {
    case SAHPI_ET_RESOURCE:
      fprintf(out, "%d ", static_cast<int>(e.Source));
      WriteResourceEventTypeText(out, u.ResourceEvent.ResourceEventType);
      fprintf(out, "; Severity:%s\n", Severity(e.Severity));
      break;
    case SAHPI_ET_DOMAIN:
      fprintf(out, "Event: %s  DomainId: %d\n", DomainEventTypeText(u.DomainEvent.Type),
              static_cast<int>(u.DomainEvent.DomainId));
      break;
    case SAHPI_ET_SENSOR: {
      const SaHpiSensorEventT& s = u.SensorEvent;
      // A sensor whose name cannot be fetched shows as empty quotes. An Assertion of 1 reads
      // "Entering" and any other value "Leaving".
      fprintf(out, "%d/%d: \"%s\": Type:%s; Severity:%s; %s state: %s\n", static_cast<int>(e.Source),
              static_cast<int>(s.SensorNum), SensorNameText(e.Source, s.SensorNum).c_str(),
              SensorTypeText(s.SensorType).c_str(), Severity(e.Severity), s.Assertion == 1 ? "Entering" : "Leaving",
              EventStateText(s.EventState, s.SensorType, s.EventCategory).c_str());
      break;
    }
    case SAHPI_ET_SENSOR_ENABLE_CHANGE: {
      const SaHpiSensorEnableChangeEventT& s = u.SensorEnableChangeEvent;
      // The two masks stay raw hex in this form; PrintEventDetails turns them into state names.
      fprintf(out, "%d/%d: \"%s\"; Severity:%s; %s, Events %s, Assert: 0x%x; Deassert:0x%x\n",
              static_cast<int>(e.Source), static_cast<int>(s.SensorNum),
              SensorNameText(e.Source, s.SensorNum).c_str(), Severity(e.Severity),
              s.SensorEnable ? "Enabled" : "Disabled", s.SensorEventEnable ? "Enabled" : "Disabled",
              s.AssertEventMask, s.DeassertEventMask);
      break;
    }
    case SAHPI_ET_HOTSWAP:
      fprintf(out, "%d %s ", static_cast<int>(e.Source), Severity(e.Severity));
      // The previous state comes first, so the line reads as a transition, such as "INACTIVE ->
      // ACTIVE".
      WriteHotSwapStateText(out, u.HotSwapEvent.PreviousHotSwapState);
      fputs(" -> ", out);
      WriteHotSwapStateText(out, u.HotSwapEvent.HotSwapState);
      fputc('\n', out);
      break;
    case SAHPI_ET_HPI_SW: {
      const SaHpiHpiSwEventT& s = u.HpiSwEvent;
      if (s.MId == AMB_MANUFACTURER_ID) {
        const std::string data = TextOf(s.EventData);
        // Text without a colon carries no code and is printed alone. Sent through the split it
        // would get code 0 and appear with "0:" in front.
        if (data.find(':') == std::string::npos) {
          fprintf(out, "%s\n", data.c_str());
        } else {
          const SoftwareEventText text = SplitSoftwareEventText(data);
          // The format has no space after the colon because the message still begins with its own:
          // "104: admin" prints as "USER LOGIN: admin" when untranslated.
          fprintf(out, "%s:%s\n", CodeName(text.code, "%u").c_str(), text.message.c_str());
        }
      } else {
        // For another maker the line names only the manufacturer; the event's text appears in the
        // block form.
        WriteManufacturerName(out, s.MId);
        fputc('\n', out);
      }
      break;
    }
    case SAHPI_ET_OEM:
      fprintf(out, "%d: ", static_cast<int>(e.Source));
      WriteManufacturerName(out, u.OemEvent.MId);
      fprintf(out, ": %s\n", TextOf(u.OemEvent.OemEventData).c_str());
      break;
    case SAHPI_ET_DIMI:
      fprintf(out, "RESOURCE %d DIMI %d TEST %d : ", static_cast<int>(e.Source), static_cast<int>(u.DimiEvent.DimiNum),
              static_cast<int>(u.DimiEvent.TestNum));
      // This writer ends the line itself, as the FUMI one does, so a newline added here would
      // leave an empty line in the listing.
      WriteDimiRunStatusText(out, u.DimiEvent.DimiTestRunStatus);
      break;
    case SAHPI_ET_DIMI_UPDATE:
      fprintf(out, "RESOURCE %d DIMI %d\n", static_cast<int>(e.Source), static_cast<int>(u.DimiUpdateEvent.DimiNum));
      break;
    case SAHPI_ET_FUMI:
      fprintf(out, "RESOURCE %d FUMI %d BANK %d : ", static_cast<int>(e.Source), static_cast<int>(u.FumiEvent.FumiNum),
              static_cast<int>(u.FumiEvent.BankNum));
      WriteFumiUpgradeStatusText(out, u.FumiEvent.UpgradeStatus);
      break;
    // Types without a case above, such as watchdog and user events, end with just the source.
    default:
      fprintf(out, "%d\n", static_cast<int>(e.Source));
      break;
  }
  return 0;
}

int PrintEventDetails(FILE* out, const SaHpiEventT& e) {
  fputs("  Event Type: ", out);
  WriteEventTypeText(out, e.EventType);
  fputc('\n', out);
  fprintf(out, "  Event Timestamp: %s\n", SelTimeToString(e.Timestamp).c_str());
  // The number beside the text keeps an unlisted severity recognisable, since its text is empty.
  fprintf(out, "  Event Severity: %s (%d)\n", Severity(e.Severity), static_cast<int>(e.Severity));
  fprintf(out, "  Event Resource ID: %d\n", static_cast<int>(e.Source));
  const SaHpiEventUnionT& u = e.EventDataUnion;
  switch (e.EventType) {
    case SAHPI_ET_RESOURCE:
      fputs("  ResourceEventType: ", out);
      WriteResourceEventTypeText(out, u.ResourceEvent.ResourceEventType);
      fputc('\n', out);
      break;
    case SAHPI_ET_DOMAIN:
      fprintf(out, "  DomainEvent:\n    Type: %s\n    DomainId: %d\n", DomainEventTypeText(u.DomainEvent.Type),
              static_cast<int>(u.DomainEvent.DomainId));
      break;
    case SAHPI_ET_SENSOR: {
      const SaHpiSensorEventT& s = u.SensorEvent;
      fprintf(out, "  Event Sensor Num: %d (%x hex)\n", static_cast<int>(s.SensorNum), s.SensorNum);
      fprintf(out, "  Event Sensor Name: %s\n", SensorNameText(e.Source, s.SensorNum).c_str());
      fprintf(out, "  Event Sensor Type: %s\n", SensorTypeText(s.SensorType).c_str());
      fprintf(out, "  Event Sensor Category: %s (%x)\n", _(EventCategoryDisplayName(s.EventCategory)), s.EventCategory);
      fprintf(out, "  Event Sensor Assertion: %s\n", TrueFalse(s.Assertion == 1));
      fprintf(out, "  Event Sensor State: %s (%x)\n",
              EventStateText(s.EventState, s.SensorType, s.EventCategory).c_str(), s.EventState);
      WriteOptionalData(out, s.OptionalDataPresent);
      // OptionalDataPresent says which of the following fields the event fills in, so each one is
      // read only after its bit has been tested.
      if (s.OptionalDataPresent & SAHPI_SOD_TRIGGER_READING) {
        fputs("    Trigger Reading: ", out);
        WriteReading(out, s.TriggerReading);
        fputc('\n', out);
      }
      if (s.OptionalDataPresent & SAHPI_SOD_TRIGGER_THRESHOLD) {
        fputs("    Trigger Threshold: ", out);
        WriteReading(out, s.TriggerThreshold);
        fputc('\n', out);
      }
      if (s.OptionalDataPresent & SAHPI_SOD_PREVIOUS_STATE) {
        // Previous and current state are named with the event's own sensor type and category,
        // because the meaning of a state bit depends on them.
        fprintf(out, "    Previous Sensor State: %s (%x)\n",
                EventStateText(s.PreviousState, s.SensorType, s.EventCategory).c_str(), s.PreviousState);
      }
      if (s.OptionalDataPresent & SAHPI_SOD_CURRENT_STATE) {
        fprintf(out, "    Current Sensor State: %s (%x)\n",
                EventStateText(s.CurrentState, s.SensorType, s.EventCategory).c_str(), s.CurrentState);
      }
      if (s.OptionalDataPresent & SAHPI_SOD_OEM) fprintf(out, "    OEM: %x\n", s.Oem);
      if (s.OptionalDataPresent & SAHPI_SOD_SENSOR_SPECIFIC) fprintf(out, "    Sensor Specific: %x\n", s.SensorSpecific);
      break;
    }
    case SAHPI_ET_SENSOR_ENABLE_CHANGE: {
      const SaHpiSensorEnableChangeEventT& s = u.SensorEnableChangeEvent;
      fprintf(out, "  Sensor Num: %d (%x hex)\n", static_cast<int>(s.SensorNum), s.SensorNum);
      fprintf(out, "  Sensor Name: %s\n", SensorNameText(e.Source, s.SensorNum).c_str());
      fprintf(out, "  Sensor Type: %s\n", SensorTypeText(s.SensorType).c_str());
      fprintf(out, "  Event Category: %s (%x)\n", _(EventCategoryDisplayName(s.EventCategory)), s.EventCategory);
      fprintf(out, "  Sensor Enable: %s\n", TrueFalse(s.SensorEnable == 1));
      fprintf(out, "  Sensor Event Enable: %s\n", TrueFalse(s.SensorEventEnable == 1));
      fprintf(out, "  Assertion Event Mask: %s (%x)\n",
              EventStateText(s.AssertEventMask, s.SensorType, s.EventCategory).c_str(), s.AssertEventMask);
      fprintf(out, "  Deassertion Event Mask: %s (%x)\n",
              EventStateText(s.DeassertEventMask, s.SensorType, s.EventCategory).c_str(), s.DeassertEventMask);
      WriteOptionalData(out, s.OptionalDataPresent);
      if (s.OptionalDataPresent & SAHPI_SOD_CURRENT_STATE) {
        fprintf(out, "    Current State: %s (%x)\n",
                EventStateText(s.CurrentState, s.SensorType, s.EventCategory).c_str(), s.CurrentState);
      }
      break;
    }
    case SAHPI_ET_HOTSWAP:
      fputs("  HotswapEvent: \n  HotSwapState: ", out);
      // Here the new state comes before the previous one, the reverse of the one-line form.
      WriteHotSwapStateText(out, u.HotSwapEvent.HotSwapState);
      fputs("\n  PreviousHotSwapState: ", out);
      WriteHotSwapStateText(out, u.HotSwapEvent.PreviousHotSwapState);
      fputs("\n  CauseOfStateChange: ", out);
      fputs(HotSwapCauseText(u.HotSwapEvent.CauseOfStateChange), out);
      fputc('\n', out);
      break;
    case SAHPI_ET_WATCHDOG: {
      const SaHpiWatchdogEventT& w = u.WatchdogEvent;
      fputs("  Watchdog Event: \n", out);
      fprintf(out, "  Watchdog Num: %d (%x hex)\n", static_cast<int>(w.WatchdogNum), w.WatchdogNum);
      fprintf(out, "  WatchdogActionEvent: %s\n", WatchdogActionText(w.WatchdogAction));
      fprintf(out, "  WatchdogPreTimerAction: %s\n", WatchdogPreTimerText(w.WatchdogPreTimerAction));
      fputs("  WatchdogUse: ", out);
      const char* use = WatchdogUseDisplayName(w.WatchdogUse);
      if (use[0] != '\0') {
        fprintf(out, "%s\n", _(use));
      } else {
        // The newline is part of the translated text, so both branches end the line.
        fputs(_("Invalid data\n"), out);
      }
      break;
    }
    case SAHPI_ET_HPI_SW: {
      const SaHpiHpiSwEventT& s = u.HpiSwEvent;
      fputs("  ManufacturerId: ", out);
      WriteManufacturerName(out, s.MId);
      fputc('\n', out);
      const std::string data = TextOf(s.EventData);
      if (s.MId == AMB_MANUFACTURER_ID) {
        SoftwareEventText text = SplitSoftwareEventText(data);
        // The format below supplies a space, so one leading space is dropped: "104: admin" gives
        // "EventData: admin". Further spaces stay. The empty test covers "104:", where nothing
        // follows the colon.
        if (!text.message.empty() && text.message[0] == ' ') text.message.erase(0, 1);
        // Text without a usable code shows "0 (0)" here, because the product table has no row for
        // 0.
        fprintf(out, "  EventCode: %s (%d)\n", CodeName(text.code, "%d").c_str(), static_cast<int>(text.code));
        fprintf(out, "  EventData: %s\n", text.message.c_str());
      } else {
        fprintf(out, "  EventData: %s\n", data.c_str());
      }
      break;
    }
    case SAHPI_ET_OEM:
      fputs("  OemEvent:\n  ManufacturerId: ", out);
      WriteManufacturerName(out, u.OemEvent.MId);
      fprintf(out, "\n  OemEventData: %s\n", TextOf(u.OemEvent.OemEventData).c_str());
      break;
    case SAHPI_ET_USER:
      fprintf(out, "  UserEvent:\n  UserEventData:\n%s\n", TextOf(u.UserEvent.UserEventData).c_str());
      break;
    case SAHPI_ET_DIMI:
      fprintf(out, "  DimiEventData:\n  DimiNum: %d\n  TestNum: %d\n  TestRunStatus: ",
              static_cast<int>(u.DimiEvent.DimiNum), static_cast<int>(u.DimiEvent.TestNum));
      WriteDimiRunStatusText(out, u.DimiEvent.DimiTestRunStatus);
      // 255 suppresses the percent line; any other value is printed, 0 included. The status writer
      // has already ended its line, so this text starts a new one.
      if (u.DimiEvent.DimiTestPercentCompleted != 255) {
        fprintf(out, _("  Percent completed: %d\n"), static_cast<int>(u.DimiEvent.DimiTestPercentCompleted));
      }
      break;
    case SAHPI_ET_DIMI_UPDATE:
      fprintf(out, "  DimiUpdateEventData:\n  DimiNum: %d\n", static_cast<int>(u.DimiUpdateEvent.DimiNum));
      break;
    case SAHPI_ET_FUMI:
      fprintf(out, "  FumiEventData:\n  FumiNum: %d\n  BankNum: %d\n  UpgradeStatus: ",
              static_cast<int>(u.FumiEvent.FumiNum), static_cast<int>(u.FumiEvent.BankNum));
      WriteFumiUpgradeStatusText(out, u.FumiEvent.UpgradeStatus);
      break;
    default:
      fprintf(out, _("  Unrecognized Event Type=%d\n"), static_cast<int>(e.EventType));
      break;
  }
  // Every case has ended its own last line, so this newline makes the empty line that separates
  // blocks.
  fputc('\n', out);
  return 0;
}

}  // namespace ambcli
