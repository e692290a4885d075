// ipdu startup and ipdu nominal: what the outlets do at power-up and the
// unit's nominal voltage and frequency.
#include <fcntl.h>
#include <unistd.h>

#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "cli/cli_ipdu.h"
#include "client/amb_client.h"

namespace ambcli {

namespace {

const std::vector<KeywordEntry> kStartupStateKeywords = {
    {0, "on", "On"}, {1, "off", "Off"}, {2, "last-known", "Last Known"}, {3, "ipdu-defined", "IPDU Defined"}};

const char* StateDisplay(uint32_t state) {
  return state > 0xFF ? "" : KeywordDisplayByValue(kStartupStateKeywords, static_cast<uint8_t>(state));
}

// A state keyword or any number; false after a message.
bool ParseStartupState(const char* word, uint32_t& state) {
  if (const KeywordEntry* row = KeywordByKey(kStartupStateKeywords, word)) {
    state = row->value;
    return true;
  }
  if (ParseUint32(word, state)) return true;
  PrintBadArgument(_("initial state expected:"), word);
  return false;
}

// A number of a start-up sequence item: the unsigned parser's, without the
// sign it would wrap (-5 is not 4294967291 ms).
bool ParseSequenceNumber(const char* text, uint32_t& out) {
  const char* first = text;
  while (isspace(static_cast<unsigned char>(*first))) ++first;
  return *first != '-' && ParseUint32(text, out);
}

bool PrintDefaultState() {
  SaHpiUint32T state = 0;
  if (Api(ambHpiOutletDefaultInitialStateGet(g_SessionId, &state)) != SA_OK) {
    PrintApiError("ambHpiOutletDefaultInitialStateGet");
    return false;
  }
  printf(_("Default Outlet Initial State: %s (%d)\n"), StateDisplay(state), static_cast<int>(state));
  return true;
}

bool GetSequence(std::vector<AmbHpiOutletStartupEntryT>& entries) {
  entries.assign(kAmbHpiOutletStartupEntries, AmbHpiOutletStartupEntryT{});
  SaHpiUint32T count = 0;
  if (Api(ambHpiOutletStartupSequenceGet(g_SessionId, kAmbHpiOutletStartupEntries, &count, entries.data())) !=
      SA_OK) {
    PrintApiError("ambHpiOutletStartupSequenceGet");
    return false;
  }
  entries.resize(count < entries.size() ? count : entries.size());
  return true;
}

int StartupInfo(int, char**) {
  if (!PrintDefaultState()) return -1;
  std::vector<AmbHpiOutletStartupEntryT> entries;
  if (!GetSequence(entries)) return -1;
  fputs(_("IPDU Outlet Startup Sequence:\n"), stdout);
  for (const AmbHpiOutletStartupEntryT& e : entries) {
    printf(_("   %d: Delay: %d ms; "), static_cast<int>(e.OutletNumber), static_cast<int>(e.DelayMs));
    SaHpiUint32T state = 0;
    if (Api(ambHpiOutletInitialStateGet(g_SessionId, e.OutletNumber, &state)) != SA_OK) {
      PrintApiError("ambHpiOutletInitialStateGet");
      return -1;
    }
    printf(_("Initial State: %s (%d)"), StateDisplay(state), static_cast<int>(state));
    printf("\n");
  }
  return 0;
}

int StartupDefault(int argc, char** argv) {
  if (argc == 0) return PrintDefaultState() ? 0 : -1;
  uint32_t state = 0;
  if (!ParseStartupState(argv[0], state)) return -1;
  if (Api(ambHpiOutletDefaultInitialStateSet(g_SessionId, state)) != SA_OK) {
    PrintApiError("ambHpiOutletDefaultInitialStateSet");
    return -1;
  }
  return 0;
}

int StartupOutlet(int argc, char** argv) {
  int32_t outlet = 0;
  if (!IpduNumberArg(argc, argv, _("outlet number"), _("outlet number expected:"), outlet)) return -1;
  if (argc == 1) {
    SaHpiUint32T state = 0;
    if (Api(ambHpiOutletInitialStateGet(g_SessionId, static_cast<SaHpiUint32T>(outlet), &state)) != SA_OK) {
      PrintApiError("ambHpiOutletInitialStateGet");
      return -1;
    }
    printf(_("Outlet %d: Initial State: %s (%d)\n"), static_cast<int>(outlet), StateDisplay(state),
           static_cast<int>(state));
    return 0;
  }
  uint32_t state = 0;
  if (!ParseStartupState(argv[1], state)) return -1;
  if (Api(ambHpiOutletInitialStateSet(g_SessionId, static_cast<SaHpiUint32T>(outlet), state)) != SA_OK) {
    PrintApiError("ambHpiOutletInitialStateSet");
    return -1;
  }
  return 0;
}

int StartupSequence(int argc, char** argv) {
  if (argc == 0) {
    std::vector<AmbHpiOutletStartupEntryT> entries;
    if (!GetSequence(entries)) return -1;
    fputs(_("IPDU Outlet Startup Sequence:\n"), stdout);
    for (const AmbHpiOutletStartupEntryT& e : entries) {
      printf(_("   %d: Delay: %d ms "), static_cast<int>(e.OutletNumber), static_cast<int>(e.DelayMs));
      printf("\n");
    }
    return 0;
  }
  if (argc > kAmbHpiOutletStartupEntries) {
    PrintBadArgument(_("too many arguments"), std::to_string(argc).c_str());
    return -1;
  }
  std::vector<AmbHpiOutletStartupEntryT> entries;
  for (int i = 0; i < argc; ++i) {
    const std::string item = argv[i];
    const size_t colon = item.find(':');
    uint32_t delay = 0;
    if (colon != std::string::npos && !ParseSequenceNumber(item.c_str() + colon + 1, delay)) {
      PrintBadArgument(_("integer delay parameter expected"), argv[i]);
      return -1;
    }
    uint32_t outlet = 0;
    if (!ParseSequenceNumber(item.substr(0, colon).c_str(), outlet)) {
      PrintBadArgument(_("outlet number expected"), argv[i]);
      return -1;
    }
    entries.push_back({outlet, delay});
  }
  if (Api(ambHpiOutletStartupSequenceSet(g_SessionId, static_cast<SaHpiUint32T>(entries.size()), entries.data())) !=
      SA_OK) {
    PrintApiError("ambHpiOutletStartupSequenceSet");
    return -1;
  }
  return 0;
}

const std::vector<CommandEntry> kStartupCommands = {
    {"default", StartupDefault}, {"info", StartupInfo},       {"outlet", StartupOutlet},
    {"sequence", StartupSequence}, {"not_found", CmdNotFound},
};

// The controller stores new nominal values and restarts; values equal to the
// stored ones change nothing. What a set does to one stored value, judged from
// the value in effect and the unit's own: the value in effect is the stored
// one unless that is 0 ("the unit's own"), so where the two are equal the
// stored value is 0 or the unit's own.
enum class Change { kNone, kSome, kUnknown };

Change NominalChange(uint32_t inEffect, uint32_t unit, uint32_t requested) {
  if (inEffect != unit || unit == 0) return requested == inEffect ? Change::kNone : Change::kSome;
  return requested == unit || requested == 0 ? Change::kUnknown : Change::kSome;
}

Change Both(Change a, Change b) {
  if (a == Change::kSome || b == Change::kSome) return Change::kSome;
  return a == Change::kNone && b == Change::kNone ? Change::kNone : Change::kUnknown;
}

// Standard output and error go to /dev/null while it lives: for calls whose
// failure is an answer, not an error to show.
class QuietOutput {
 public:
  QuietOutput() {
    fflush(stdout);
    fflush(stderr);
    const int null = open("/dev/null", O_WRONLY | O_CLOEXEC);
    if (null < 0) return;
    out_ = dup(STDOUT_FILENO);
    err_ = dup(STDERR_FILENO);
    dup2(null, STDOUT_FILENO);
    dup2(null, STDERR_FILENO);
    close(null);
  }
  ~QuietOutput() {
    fflush(stdout);
    fflush(stderr);
    for (const auto& [saved, fd] : {std::pair{out_, STDOUT_FILENO}, std::pair{err_, STDERR_FILENO}}) {
      if (saved < 0) continue;
      dup2(saved, fd);
      close(saved);
    }
  }
  QuietOutput(const QuietOutput&) = delete;
  QuietOutput& operator=(const QuietOutput&) = delete;

 private:
  int out_ = -1, err_ = -1;
};

// After a set that answered 0, when its effect was open: true when the
// controller stored nothing (its update count is still `count`) and still
// knows this session. A restarting controller saved before it answered, or
// answers no more; a restarted one knows no session of before.
bool KeptSession(bool counted, SaHpiUint32T count) {
  if (!counted) return false;
  QuietOutput quiet;
  SaHpiUint32T now = 0;
  SaHpiUint64T mask = 0, outlets = 0;
  return ambHpiConfigUpdateCountGet(g_SessionId, &now) == SA_OK && now == count &&
         ambHpiCurrentPrivilegeMaskGet(g_SessionId, &mask, &outlets) == SA_OK;
}

}  // namespace

int IpduStartup(int argc, char** argv) {
  if (argc == 0) return StartupInfo(0, argv);
  return DispatchCommand(argv[0], kStartupCommands, argc - 1, argv + 1);
}

int IpduNominal(int argc, char** argv) {
  if (argc == 0) {
    SaHpiUint32T voltage = 0, defaultVoltage = 0, frequency = 0, defaultFrequency = 0;
    // The call's order: voltage, its default, frequency, its default.
    if (Api(ambHpiIpduNominalVoltageFrequencyGet(g_SessionId, &voltage, &defaultVoltage, &frequency,
                                                 &defaultFrequency)) != SA_OK) {
      PrintApiError("ambHpiIpduNominalVoltageFrequencyGet");
      return -1;
    }
    printf(_("Voltage: %1$d V (Default: %2$d V)\n"), static_cast<int>(voltage), static_cast<int>(defaultVoltage));
    printf(_("Frequency: %1$d Hz (Default: %2$d Hz)\n"), static_cast<int>(frequency),
           static_cast<int>(defaultFrequency));
    return 0;
  }
  uint32_t voltage = 0, frequency = 0;
  if (!ParseUint32(argv[0], voltage)) {
    PrintBadArgument(_("voltage expected:"), argv[0]);
    return -1;
  }
  if (argc < 2) {
    PrintMissing(_("nominal frequency"));
    return -1;
  }
  if (!ParseUint32(argv[1], frequency)) {
    PrintBadArgument(_("frequency expected:"), argv[1]);
    return -1;
  }
  SaHpiUint32T inEffectV = 0, unitV = 0, inEffectF = 0, unitF = 0, count = 0;
  Change change = Change::kUnknown;
  if (ambHpiIpduNominalVoltageFrequencyGet(g_SessionId, &inEffectV, &unitV, &inEffectF, &unitF) == SA_OK) {
    change = Both(NominalChange(inEffectV, unitV, voltage), NominalChange(inEffectF, unitF, frequency));
  }
  const bool counted = change == Change::kUnknown && ambHpiConfigUpdateCountGet(g_SessionId, &count) == SA_OK;
  if (Api(ambHpiIpduNominalVoltageFrequencySet(g_SessionId, voltage, frequency)) != SA_OK) {
    PrintApiError("ambHpiIpduNominalVoltageFrequencySet");
    return -1;
  }
  g_ControllerRestarts = change == Change::kSome || (change == Change::kUnknown && !KeptSession(counted, count));
  return 0;
}

}  // namespace ambcli
