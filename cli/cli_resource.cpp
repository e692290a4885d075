// resource: the HPI resources (devices) the controller presents, their own
// settings (tag, description, severity, power state), removal of TCP-reached
// Modbus resources and the persistent resource-id assignments.
#include <cstdio>
#include <string>

#include "cli/cli_commands.h"
#include "client/amb_client.h"
#include "common/entity_path.h"

namespace ambcli {

namespace {

// End marker of the entry walks in ResourceList and PersistentList: it is what `next` holds when
// nothing follows the current entry.
constexpr SaHpiUint32T kLastEntry = 0xFFFFFFFF;

const std::vector<KeywordEntry> kPowerStateKeywords = {{0, "off", "OFF"}, {1, "on", "ON"}, {2, "cycle", "CYCLE"}};

const std::vector<KeywordEntry> kResourceSeverityKeywords = {
    {0, "critical", "CRITICAL"}, {1, "major", "MAJOR"}, {2, "minor", "MINOR"}, {3, "info", "INFORMATIONAL"},
    {4, "ok", "OK"}};

// Indexed by bit number, so a name's position is its meaning: bit 0 is "S", bit 30 is "RES". Bits
// 17 to 29 and 31 have no name. The long table below must keep the same positions.
const char* const kCapabilityShort[32] = {"S",  "RDR", "ELOG", "INV", "RST", "PWR", "AN", "LDID", "FRU", "CNT", "WDT",
                                          "HS", "CF",  "AG",   "DIMI", "DS", "FUMI", "",  "",     "",    "",    "",
                                          "",   "",    "",     "",    "",    "",    "",   "",     "RES", ""};
const char* const kCapabilityLong[32] = {"SENSOR", "RDR", "EVENT_LOG", "INVENTORY_DATA", "RESET", "POWER",
                                         "ANNUNCIATOR", "LOAD_ID", "FRU", "CONTROL", "WATCHDOG", "HOT_SWAP",
                                         "CONFIGURATION", "AGGREGATE_STATUS", "DIMI", "EVT_DEASSERTS", "FUMI", "",
                                         "", "", "", "", "", "", "", "", "", "", "", "", "RESOURCE", ""};

// Goes from bit 0 upwards and joins the names with "|"; 0x40000003 gives "S|RDR|RES" with the
// short table, and 0 gives an empty string. The array reference makes the compiler insist on a
// table of exactly 32 entries, which the loop bound relies on.
std::string CapabilityText(SaHpiCapabilitiesT capabilities, const char* const (&names)[32]) {
  std::string text;
  for (int bit = 0; bit < 32; ++bit) {
    if ((capabilities & (1u << bit)) == 0) continue;
    if (!text.empty()) text += '|';
    text += names[bit];
  }
  return text;
}

const char* PowerText(SaHpiUint32T state) { return state != 0 ? _("On") : _("Off"); }

// The resource id word (word 0); false (message printed) when missing or
// not a number. `numberText`: the wrong-word text.
bool ResourceIdWord(int argc, char** argv, int32_t& id, const char* numberText = "resource ID expected:") {
  if (argc < 1) {
    PrintMissing("resource ID");
    return false;
  }
  // Whether the resource exists is not checked here; the library call that gets the id finds that
  // out.
  if (!ParseInt32(argv[0], id, 0)) {
    PrintBadArgument(numberText, argv[0]);
    return false;
  }
  return true;
}

int ResourceList(int, char**) {
  // The walk starts at entry 0 and each call names the following entry. `next` is preset to the
  // end marker, so the loop also stops if a call succeeds without filling it.
  for (SaHpiEntryIdT entry = 0; entry != kLastEntry;) {
    SaHpiEntryIdT next = kLastEntry;
    SaHpiRptEntryT rpt{};
    // Every result other than SA_OK is taken as the end of the table, which also covers an empty
    // one; the command still returns 0.
    if (Api(saHpiRptEntryGet(g_SessionId, entry, &next, &rpt)) != SA_OK) break;
    printf(_("(%1$d): \"%2$s\", Capabilities: {%3$s}\n"), static_cast<int>(rpt.ResourceId),
           TextOf(rpt.ResourceTag).c_str(), CapabilityText(rpt.ResourceCapabilities, kCapabilityShort).c_str());
    entry = next;
  }
  return 0;
}

int ResourceShow(int argc, char** argv) {
  int32_t id = 0;
  if (!ResourceIdWord(argc, argv, id)) return -1;
  const SaHpiResourceIdT resource = static_cast<SaHpiResourceIdT>(id);
  SaHpiRptEntryT rpt{};
  // Most lines below come from this entry, so failing to read it ends the command before anything
  // of the resource is printed.
  if (Api(saHpiRptEntryGetByResourceId(g_SessionId, resource, &rpt)) != SA_OK) {
    PrintApiError("saHpiRptEntryGetByResourceId");
    return -1;
  }
  printf(_("Resource Id: %d\n"), static_cast<int>(rpt.ResourceId));
  printf(_("Entity: %s\n"), FormatEntityPathRootFirst(&rpt.ResourceEntity).c_str());
  printf(_("Capabilities: %s\n"), CapabilityText(rpt.ResourceCapabilities, kCapabilityLong).c_str());
  SaHpiUint32T power = 0;
  // The power state is optional: if it cannot be read, its line is left out and the command goes
  // on.
  if (Api(saHpiResourcePowerStateGet(g_SessionId, resource, &power)) == SA_OK) {
    printf(_("Power State: %s\n"), PowerText(power));
  }
  // The keyword lookup is given an 8-bit value, so larger severities print as empty text. Without
  // the test, 0x102 would be cut to 2 and shown as MINOR.
  printf(_("Resource Severity: %s\n"), rpt.ResourceSeverity <= 0xFF ? KeywordDisplayByValue(kResourceSeverityKeywords, static_cast<uint8_t>(rpt.ResourceSeverity)) : "");
  printf(_("Resource Name (Tag): \"%s\"\n"), TextOf(rpt.ResourceTag).c_str());
  printf(_("Resource Failed: %s\n"), rpt.ResourceFailed ? _("True") : _("False"));
  // counts[i] belongs to types[i], and the line printed below relies on this order of sensors,
  // controls, inventory.
  SaHpiUint32T counts[3] = {};
  const SaHpiUint32T types[3] = {SAHPI_SENSOR_RDR, SAHPI_CTRL_RDR, SAHPI_INVENTORY_RDR};
  for (int i = 0; i < 3; ++i) {
    // Unlike the power state, a count that cannot be read is an error. All three are collected
    // before their common line is printed, so that line is either complete or absent.
    if (Api(ambHpiInstrumentCountGet(g_SessionId, resource, types[i], &counts[i])) != SA_OK) {
      PrintApiError("ambHpiInstrumentCountGet");
      return -1;
    }
  }
  printf(_("Instrument counts: sensors: %1$d, controls: %2$d, inventory: %3$d\n"), static_cast<int>(counts[0]),
         static_cast<int>(counts[1]), static_cast<int>(counts[2]));
  printf("\n");
  return 0;
}

int ResourceName(int argc, char** argv) {
  int32_t id = 0;
  if (!ResourceIdWord(argc, argv, id)) return -1;
  if (argc < 2) {
    PrintMissing("resource name");
    return -1;
  }
  const SaHpiTextBufferT tag = MakeTextBuffer(argv[1]);
  if (Api(saHpiResourceTagSet(g_SessionId, static_cast<SaHpiUint32T>(id), &tag)) != SA_OK) {
    PrintApiError("saHpiResourceTagSet");
    return -1;
  }
  return 0;
}

int ResourceDescription(int argc, char** argv) {
  int32_t id = 0;
  if (argc < 1) {
    printf("client -- missing %s\n", "resource ID");
    return -1;
  }
  if (!ParseInt32(argv[0], id, 0)) {
    printf("client -- %s \"%s\"\n", "resource ID number expected:", argv[0]);
    return -1;
  }
  const SaHpiUint32T resource = static_cast<SaHpiUint32T>(id);
  // One word reads the description, two words write it. An empty second word still counts as a
  // write, because only argc is tested.
  if (argc < 2) {
    SaHpiTextBufferT text{};
    if (Api(ambHpiResourceDescriptionGet(g_SessionId, resource, &text)) != SA_OK) {
      PrintApiError("ambHpiResourceDescriptionGet");
      return -1;
    }
    printf("Description: \"%s\"\n", TextOf(text).c_str());
    return 0;
  }
  const SaHpiTextBufferT text = MakeTextBuffer(argv[1]);
  if (Api(ambHpiResourceDescriptionSet(g_SessionId, resource, &text)) != SA_OK) {
    PrintApiError("ambHpiResourceDescriptionSet");
    return -1;
  }
  return 0;
}

int ResourceSeverity(int argc, char** argv) {
  int32_t id = 0;
  if (!ResourceIdWord(argc, argv, id)) return -1;
  if (argc < 2) {
    PrintMissing("resource severity");
    return -1;
  }
  // The word is resolved to a number before the library is called, so an unknown severity never
  // reaches it.
  const KeywordEntry* severity = KeywordByKey(kResourceSeverityKeywords, argv[1]);
  if (severity == nullptr) {
    PrintBadArgument(_("illegal severity:"), argv[1]);
    return -1;
  }
  if (Api(saHpiResourceSeveritySet(g_SessionId, static_cast<SaHpiResourceIdT>(id), severity->value)) != SA_OK) {
    PrintApiError("saHpiResourceSeveritySet");
    return -1;
  }
  return 0;
}

int ResourcePower(int argc, char** argv) {
  int32_t id = 0;
  if (!ResourceIdWord(argc, argv, id)) return -1;
  const SaHpiResourceIdT resource = static_cast<SaHpiResourceIdT>(id);
  // Without a state word the current state is shown; with one it is set. A successful set prints
  // nothing.
  if (argc < 2) {
    SaHpiUint32T state = 0;
    if (Api(saHpiResourcePowerStateGet(g_SessionId, resource, &state)) != SA_OK) {
      PrintApiError("saHpiResourcePowerStateGet");
      return -1;
    }
    printf(_("Power State: %s\n"), PowerText(state));
    return 0;
  }
  const KeywordEntry* state = KeywordByKey(kPowerStateKeywords, argv[1]);
  if (state == nullptr) {
    PrintBadArgument(_("illegal power state:"), argv[1]);
    return -1;
  }
  if (Api(saHpiResourcePowerStateSet(g_SessionId, resource, state->value)) != SA_OK) {
    PrintApiError("saHpiResourcePowerStateSet");
    return -1;
  }
  return 0;
}

int ResourceRemove(int argc, char** argv) {
  int32_t id = 0;
  if (!ResourceIdWord(argc, argv, id)) return -1;
  // No check is made here on the kind of resource; the library decides whether it can be removed.
  if (Api(ambHpiResourceRemove(g_SessionId, static_cast<SaHpiUint32T>(id))) != SA_OK) {
    PrintApiError("ambHpiResourceRemove");
    return -1;
  }
  return 0;
}

int PersistentList(int, char**) {
  for (SaHpiUint32T entry = 0; entry != kLastEntry;) {
    SaHpiUint32T next = kLastEntry, resource = 0;
    SaHpiTextBufferT name{};
    const SaErrorT rv = Api(ambHpiPersistentResourcesGet(g_SessionId, entry, &next, &resource, &name));
    // Unlike in ResourceList, results are told apart: SA_ERR_HPI_NOT_PRESENT is a normal end, also
    // for an empty table, while other errors are reported and return -1.
    if (rv == SA_ERR_HPI_NOT_PRESENT) return 0;
    if (rv != SA_OK) {
      PrintApiError("ambHpiPersistentResourcesGet");
      return -1;
    }
    SaHpiTextBufferT driver{};
    SaHpiUint8T forced = 0;
    // The driver name is extra information. When it cannot be read, the resource is still listed
    // with its id and name, and the walk continues.
    if (Api(ambHpiPersistentResourceDriverNameGet(g_SessionId, resource, &driver, &forced)) != SA_OK) {
      printf("%d: \"%s\"\n", static_cast<int>(resource), TextOf(name).c_str());
    } else {
      printf("%d: \"%s\" (\"%s\"%s)\n", static_cast<int>(resource), TextOf(name).c_str(), TextOf(driver).c_str(),
             forced != 0 ? " [forced]" : "");
    }
    entry = next;
  }
  return 0;
}

int PersistentDelete(int argc, char** argv) {
  int32_t id = 0;
  if (!ResourceIdWord(argc, argv, id)) return -1;
  if (Api(ambHpiPersistentResourceDelete(g_SessionId, static_cast<SaHpiUint32T>(id))) != SA_OK) {
    PrintApiError("ambHpiPersistentResourceDelete");
    return -1;
  }
  return 0;
}

const std::vector<CommandEntry> kPersistentCommands = {
    {"list", PersistentList}, {"delete", PersistentDelete}, {"not_found", PersistentList}};

// Second level of dispatch: CmdResource has already cut off "persistent", so argv[0] is the
// sub-command here. For "resource persistent delete 5" the words passed on are just "5".
int ResourcePersistent(int argc, char** argv) {
  if (argc == 0) return PersistentList(0, argv);
  return DispatchCommand(argv[0], kPersistentCommands, argc - 1, argv + 1);
}

const std::vector<CommandEntry> kResourceCommands = {
    {"list", ResourceList},          {"info", ResourceShow},        {"show", ResourceShow},
    {"name", ResourceName},          {"description", ResourceDescription}, {"power", ResourcePower},
    {"severity", ResourceSeverity},  {"remove", ResourceRemove},    {"delete", ResourceRemove},
    {"persistent", ResourcePersistent}, {"not_found", ResourceShow},
};

}  // namespace

int CmdResource(int argc, char** argv) {
  if (argc == 0) return ResourceList(0, argv);
  return DispatchCommand(argv[0], kResourceCommands, argc - 1, argv + 1);
}

}  // namespace ambcli
