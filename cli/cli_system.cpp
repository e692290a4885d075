// reboot, restart, factory_reset, the system family and config_write.
#include <cstdio>

#include "cli/cli_commands.h"
#include "client/amb_client.h"

namespace ambcli {

namespace {

// Sends restart, reboot, reset and forced configuration write requests to the controller over the
// session g_SessionId, and routes the words of the system family to their handlers. The three
// commands that go down share one helper, which takes the API function and the name to print if it
// fails. A configuration write is an exchange in two steps: start prints a reservation id, and
// status takes that id to ask whether the write has completed.
int GoDown(SaErrorT (*call)(SaHpiSessionIdT), const char* name) {
  if (Api(call(g_SessionId)) != SA_OK) {
    PrintApiError(name);
    return -1;
  }
  return 0;
}

// The cloud words are in cli_iot.cpp.
const std::vector<CommandEntry> kSystemCommands = {
    {"language", CmdLanguage},   {"aws", CmdIot},        {"awsconfig", CmdAwsConfig},
    {"azconfig", CmdAzureConfig},   {"azureconfig", CmdAzureConfig}, {"greengrass", CmdGreengrass},
    {"awsgreengrassconfig", CmdGreengrass}, {"iot", CmdIot}, {"iotconfig", CmdIotConfig},
    {"not_found", CmdNotFound},
};

}  // namespace

int CmdReboot(int, char**) { return GoDown(ambHpiReboot, "ambHpiReboot"); }
int CmdRestart(int, char**) { return GoDown(ambHpiRestart, "ambHpiRestart"); }
int CmdFactoryReset(int, char**) { return GoDown(ambHpiReset, "ambHpiReset"); }

int CmdSystem(int argc, char** argv) {
  if (argc == 0) {
    printf("%s", _("ambcli - a system command is expected\n"));
    return -1;
  }
  return DispatchCommand(argv[0], kSystemCommands, argc - 1, argv + 1);
}

namespace {

int ConfigWriteStart(int argc, char** argv) {
  // With no argument this default stays and all sections are written.
  int32_t mask = kAllSections;
  if (argc == 1) {
    // A single word is tried as a section key first and as a numeric mask second, so a number can
    // stand for several sections at once.
    if (const ConfigSection* s = ConfigSectionByKey(argv[0])) {
      mask = s->bit;
    } else if (!ParseInt32(argv[0], mask)) {
      PrintBadArgument(_("Option Mask expected:"), argv[0]);
      return -1;
    }
  } else if (argc > 1) {
    mask = 0;
    // With several words only section keys are accepted, and their bits are combined, so a
    // repeated key changes nothing. One unknown key returns before the API call, and no write is
    // started for the others.
    for (int i = 0; i < argc; ++i) {
      const ConfigSection* s = ConfigSectionByKey(argv[i]);
      if (s == nullptr) {
        PrintBadArgument(_("Incorrect option name:"), argv[i]);
        return -1;
      }
      mask |= s->bit;
    }
  }
  SaHpiInt32T reservation = 0;
  if (Api(ambHpiForcedConfigWriteStart(g_SessionId, mask, &reservation)) != SA_OK) {
    PrintApiError("ambHpiForcedConfigWriteStart");
    return -1;
  }
  printf("Reservation id: %d\n", static_cast<int>(reservation));
  return 0;
}

int ConfigWriteStatus(int argc, char** argv) {
  if (argc == 0) {
    PrintMissing(_("Reservation Id"));
    return -1;
  }
  int32_t reservation = 0;
  if (!ParseInt32(argv[0], reservation)) {
    PrintBadArgument(_("Reservation ID expected:"), argv[0]);
    return -1;
  }
  // Zero covers both a write that is running and one that has not begun; the answer does not tell
  // them apart.
  SaHpiUint8T completed = 0;
  if (Api(ambHpiForcedConfigWriteCompleted(g_SessionId, reservation, &completed)) != SA_OK) {
    PrintApiError("ambHpiForcedConfigWriteCompleted");
    return -1;
  }
  printf(_("Configuration write status for reservation Id %d: %s\n"), static_cast<int>(reservation),
         completed != 0 ? _("Completed") : _("In Progress/Not Started"));
  return 0;
}

const std::vector<CommandEntry> kConfigWriteCommands = {
    {"start", ConfigWriteStart}, {"status", ConfigWriteStatus}, {"not_found", CmdNotFound}};

}  // namespace

int CmdConfigWrite(int argc, char** argv) {
  if (argc == 0) {
    PrintBadArgument(_("Subcommand (start, status) expected for the command"), "config_write");
    return -1;
  }
  return DispatchCommand(argv[0], kConfigWriteCommands, argc - 1, argv + 1);
}

}  // namespace ambcli
