// The IoT words of the system family: the cloud connection's state, the
// fetching of a new configuration from the maker's certificate services and
// its removal. The controller does the work; a new or removed configuration
// takes effect at its next start.
#include <strings.h>

#include <cstdio>
#include <string>

#include "cli/cli_commands.h"
#include "client/amb_client.h"

namespace ambcli {

namespace {

// Used by the fetches and by the removal alike when no directory is given, so both address the
// same place by default. A configuration fetched into another directory has to be removed by
// naming that directory.
const char* const kDefaultDirectory = "/var/nvdata/config/";

// The texts of one cloud service's fetch.
struct FetchKind {
  // The messages are kept untranslated and go through _() when FetchOutcome prints them.
  const char* function;  // named in the API failure message
  const char* missingConfiguration;
  const char* restartNeeded;
};

const FetchKind kAwsFetch = {"ambHpiPopulateAwsConfigs", "AWS configuration does not exist for this system!\n",
                             "KTR firmware restart is needed to activate new AWS configuration.\n"};
const FetchKind kAzureFetch = {"ambHpiPopulateAzureConfigs", "Azure configuration does not exist for this system!\n",
                               "KTR firmware restart is needed to activate new Azure configuration.\n"};
const FetchKind kGreengrassFetch = {"ambHpiPopulateAwsGreengrassConfigs",
                                    "AWS configuration does not exist for this system!\n",
                                    "KTR firmware restart is needed to activate new AWS Greengrass configuration.\n"};

// Prints the outcome of a fetch call; the handler's result.
int FetchOutcome(SaErrorT result, const FetchKind& kind, SaHpiUint8T success, const SaHpiTextBufferT& error) {
  // The populate calls are made directly, without the Api wrapper used elsewhere, so their result
  // passes through it here, before PrintApiError can be called.
  Api(result);
  // This has to come before the general failure test, which would report a system without that
  // configuration as an API error. The code itself is returned here, not -1.
  if (result == SA_ERR_HPI_NOT_PRESENT) {
    printf("%s", _(kind.missingConfiguration));
    return SA_ERR_HPI_NOT_PRESENT;
  }
  if (result != SA_OK) {
    PrintApiError(kind.function);
    return -1;
  }
  // A call that returns SA_OK can still report a failed download: `success` is then 0 and `error`
  // holds the text to show. The handler's result is 0 in both cases.
  if (success != 0) {
    printf("%s", _(kind.restartNeeded));
    PrintSuccess();
  } else {
    printf(_("Download error: %s\n"), TextOf(error).c_str());
  }
  return 0;
}

using PopulateCall = SaErrorT (*)(SaHpiSessionIdT, const SaHpiTextBufferT*, const SaHpiTextBufferT*,
                                  const SaHpiTextBufferT*, SaHpiUint8T*, SaHpiTextBufferT*);

// awsconfig / azconfig: <thing name> [<directory>].
int Fetch(int argc, char** argv, PopulateCall call, const FetchKind& kind) {
  if (argc == 0) {
    PrintMissing(_("thing name"));
    return -1;
  }
  // The words come as thing name then directory, while the call takes the directory first. The
  // buffers share one type, so the compiler would not notice if two of them were swapped.
  const SaHpiTextBufferT directory = MakeTextBuffer(argc > 1 ? argv[1] : kDefaultDirectory);
  const SaHpiTextBufferT thing = MakeTextBuffer(argv[0]);
  const SaHpiTextBufferT own = MakeTextBuffer("");
  SaHpiUint8T success = 0;
  SaHpiTextBufferT error{};
  // The call fills the two results: it is made before they are read.
  const SaErrorT result = call(g_SessionId, &directory, &thing, &own, &success, &error);
  return FetchOutcome(result, kind, success, error);
}

}  // namespace

// Ignores any words after the command. The two special results are tested ahead of the general
// failure and returned as they are; other failures become -1.
int CmdIot(int, char**) {
  SaHpiUint8T connected = 0;
  SaHpiTextBufferT service{}, endpoint{};
  SaHpiInt32T lastResult = 0;
  const SaErrorT result = Api(ambHpiIotIsConnected(g_SessionId, &connected, &service, &endpoint, &lastResult));
  if (result == SA_ERR_HPI_UNSUPPORTED_API) {
    printf("%s", _("IoT configuration does not exist for this system!\n"));
    return SA_ERR_HPI_UNSUPPORTED_API;
  }
  if (result == SA_ERR_HPI_INVALID_STATE) {
    printf("%s", _("Not connected to IoT: no MQTT dispatcher!\n"));
    return SA_ERR_HPI_INVALID_STATE;
  }
  if (result != SA_OK) {
    PrintApiError("ambHpiIotIsConnected");
    return -1;
  }
  if (connected != 0) {
    // A live connection is reported first. Otherwise a nonzero `lastResult` means an attempt has
    // ended with that code, and zero is shown as an attempt still in progress.
    printf(_("Connected to %s as \"%s\"\n"), TextOf(endpoint).c_str(), TextOf(service).c_str());
  } else if (lastResult != 0) {
    printf(_("Not connected to IoT: last return code from Connect=%d\n"), static_cast<int>(lastResult));
  } else {
    printf("%s", _("Not connected to IoT: Connection in progress...\n"));
  }
  return 0;
}

// Both calls fit the PopulateCall signature and can share Fetch. The Greengrass call takes one
// buffer more, so CmdGreengrass prepares its own arguments and shares just FetchOutcome.
int CmdAwsConfig(int argc, char** argv) { return Fetch(argc, argv, ambHpiPopulateAwsConfigs, kAwsFetch); }
int CmdAzureConfig(int argc, char** argv) { return Fetch(argc, argv, ambHpiPopulateAzureConfigs, kAzureFetch); }

// greengrass: <core address> <thing name> [<directory>].
int CmdGreengrass(int argc, char** argv) {
  // The two required words are checked one at a time, so that the message names the first one
  // missing.
  if (argc == 0) {
    PrintMissing(_("endpoint"));
    return -1;
  }
  if (argc == 1) {
    PrintMissing(_("thing name"));
    return -1;
  }
  const SaHpiTextBufferT directory = MakeTextBuffer(argc > 2 ? argv[2] : kDefaultDirectory);
  const SaHpiTextBufferT thing = MakeTextBuffer(argv[1]);
  const SaHpiTextBufferT own = MakeTextBuffer("");
  const SaHpiTextBufferT core = MakeTextBuffer(argv[0]);
  SaHpiUint8T success = 0;
  SaHpiTextBufferT error{};
  const SaErrorT result = ambHpiPopulateGreengrassConfigs(g_SessionId, &directory, &thing, &own, &core, &success, &error);
  return FetchOutcome(result, kGreengrassFetch, success, error);
}

namespace {

// Needs no words. A missing configuration gets its own message, yet gives -1 like any other
// failure.
int Unconfigure(int argc, char** argv) {
  const SaHpiTextBufferT directory = MakeTextBuffer(argc > 0 ? argv[0] : kDefaultDirectory);
  const SaErrorT result = Api(ambHpiUnconfigureIot(g_SessionId, &directory));
  if (result == SA_OK) {
    printf("%s", _("KTR firmware restart is needed to deactivate IoT configuration.\n"));
    PrintSuccess();
    return 0;
  }
  if (result == SA_ERR_HPI_NOT_PRESENT) {
    printf("%s", _("IoT configuration does not exist for this system!\n"));
  } else {
    PrintApiError("ambHpiUnconfigureIot");
  }
  return -1;
}

}  // namespace

// The whole word is compared without regard to case: "AWS" is accepted, "aw" is not. The word is
// then dropped, so "aws thing1 /tmp/" reaches CmdAwsConfig with two arguments, the thing name
// first.
int CmdIotConfig(int argc, char** argv) {
  if (argc == 0) {
    PrintMissing(_("infrastructure name"));
    return -1;
  }
  if (strcasecmp(argv[0], "aws") == 0) return CmdAwsConfig(argc - 1, argv + 1);
  if (strcasecmp(argv[0], "azure") == 0) return CmdAzureConfig(argc - 1, argv + 1);
  if (strcasecmp(argv[0], "none") == 0) return Unconfigure(argc - 1, argv + 1);
  printf("%s", _("Incorrect infrastructure name: use \"aws\", \"azure\" or \"none\"\n"));
  return -1;
}

}  // namespace ambcli
