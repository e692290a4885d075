// reachability: the servers the controller pings to tell when one stops or
// starts answering: list, add, replace, enable, disable and delete entries.
#include <cstdio>
#include <string>

#include "cli/cli_commands.h"
#include "client/amb_client.h"

namespace ambcli {

namespace {

// An entry's ping parameters, in the order the words give them.
struct PingParameters {
  // Words left out or starting with "*" keep these values. The first two are counts, the next
  // three are seconds, as the messages below say.
  SaHpiUint32T successfulCount = 3;
  SaHpiUint32T unsuccessfulCount = 4;
  SaHpiUint32T waitAfterSuccessful = 5;
  SaHpiUint32T waitAfterUnsuccessful = 3;
  SaHpiUint32T beforeResuming = 60;
  SaHpiUint8T enabled = 1;
};

// The message of a bad word for each numeric parameter, in order.
const char* const kNumberMessages[] = {"successful count expected:", "unsuccessful count expected:",
                                       "seconds after successful access are expected:",
                                       "seconds after unsuccessful access are expected:",
                                       "seconds before resuming are expected:"};

// Up to six positional words; one starting with "*" keeps the default.
// Further words are ignored. False with the message printed.
bool ParseParameters(int argc, char** argv, PingParameters& p) {
  // Word i is stored through numbers[i] and reported through kNumberMessages[i], so both lists
  // must keep the same order and length. The words "* 10" leave successfulCount at 3, set
  // unsuccessfulCount to 10 and keep the other defaults.
  SaHpiUint32T* numbers[] = {&p.successfulCount, &p.unsuccessfulCount, &p.waitAfterSuccessful,
                             &p.waitAfterUnsuccessful, &p.beforeResuming};
  for (int i = 0; i < argc && i < 6; ++i) {
    if (argv[i][0] == '*') continue;
    // The sixth word is a keyword, not a number. It has to be handled before the code below, since
    // both arrays end at index 4.
    if (i == 5) {
      const KeywordEntry* k = KeywordByKey(kEnableKeywords, argv[i]);
      if (k == nullptr) {
        PrintBadArgument(_("incorrect parameter ('enable' or 'disable' expected)"), argv[i]);
        return false;
      }
      p.enabled = k->value;
      continue;
    }
    int32_t number = 0;
    if (!ParseInt32(argv[i], number)) {
      // An earlier word may already have changed p when this fails; the callers return -1 and drop
      // p.
      PrintBadArgument(_(kNumberMessages[i]), argv[i]);
      return false;
    }
    *numbers[i] = static_cast<SaHpiUint32T>(number);
  }
  return true;
}

// The entry number word; false with the message printed.
bool EntryWord(int argc, char** argv, SaHpiUint32T& entry) {
  // Only the form of the number is checked here. Whether the entry exists is left to the library
  // call, whose result the caller checks.
  if (argc == 0) {
    PrintMissing(_("entry id"));
    return false;
  }
  int32_t number = 0;
  if (!ParseInt32(argv[0], number)) {
    PrintBadArgument(_("entry id expected:"), argv[0]);
    return false;
  }
  entry = static_cast<SaHpiUint32T>(number);
  return true;
}

// Common ending of the commands that change an existing entry: the library's result becomes the
// exit code, 0 or -1, and success is confirmed in print. CmdAdd has its own ending because it
// reports the number of the new entry.
int Done(SaErrorT rv, const char* function) {
  if (ApiFailed(rv, function)) return -1;
  PrintSuccess();
  return 0;
}

int CmdList(int argc, char** argv) {
  if (argc > 0) {
    PrintBadArgument(_("too many parameters for the command:"), argv[0]);
    return -1;
  }
  SaHpiUint32T count = 0;
  if (ApiFailed(ambServerReachabilityGetCount(g_SessionId, &count), "ambServerReachabilityGetCount")) return -1;
  printf(_("Count of destinations: %d\n"), static_cast<int>(count));
  // Entries are addressed from 1 to count, not from 0. A failed read ends the command with -1,
  // after the lines already printed.
  for (SaHpiUint32T e = 1; e <= count; ++e) {
    SaHpiTextBufferT destination{};
    PingParameters p;
    SaHpiUint8T reachable = 0, unreachable = 0;
    if (ApiFailed(ambServerReachabilityGet(g_SessionId, e, &destination, &p.successfulCount, &p.unsuccessfulCount,
                                           &p.waitAfterSuccessful, &p.waitAfterUnsuccessful, &p.beforeResuming,
                                           &p.enabled, &reachable, &unreachable),
                  "ambServerReachabilityGet")) {
      return -1;
    }
    printf(_("%1$d:\"%2$s\":%3$u:%4$u:%5$u:%6$u:%7$u:"), static_cast<int>(e), TextOf(destination).c_str(),
           p.successfulCount, p.unsuccessfulCount, p.waitAfterSuccessful, p.waitAfterUnsuccessful, p.beforeResuming);
    printf("%s", KeywordDisplayByValue(kEnableKeywords, p.enabled));
    // The state is shown only for an enabled entry. With both flags 0 it is "Waiting"; reachable
    // is tested first, so it wins if both are set.
    if (p.enabled != 0) {
      printf("/%s", reachable != 0 ? _("Reachable") : unreachable != 0 ? _("Unreachable") : _("Waiting"));
    }
    printf("\n");
  }
  return 0;
}

int CmdAdd(int argc, char** argv) {
  if (argc == 0) {
    PrintMissing(_("destination"));
    return -1;
  }
  PingParameters p;
  // Words after the destination are the parameters. With argc 1 the count passed is 0, the loop
  // does not run and all defaults are sent.
  if (!ParseParameters(argc - 1, argv + 1, p)) return -1;
  const SaHpiTextBufferT destination = MakeTextBuffer(argv[0]);
  SaHpiUint32T entry = 0;
  if (ApiFailed(ambServerReachabilityAdd(g_SessionId, &destination, p.successfulCount, p.unsuccessfulCount,
                                         p.waitAfterSuccessful, p.waitAfterUnsuccessful, p.beforeResuming, p.enabled,
                                         &entry),
                "ambServerReachabilityAdd")) {
    return -1;
  }
  printf(_("Added %1$s as destination %2$d\n"), argv[0], static_cast<int>(entry));
  return 0;
}

// Replaces the whole entry: parameters left out take the defaults, not the
// entry's previous values.
int CmdUpdate(int argc, char** argv) {
  SaHpiUint32T entry = 0;
  // The entry word is checked before the destination, so a bad number is reported even when the
  // destination is missing too.
  if (!EntryWord(argc, argv, entry)) return -1;
  if (argc < 2) {
    PrintMissing(_("destination"));
    return -1;
  }
  PingParameters p;
  if (!ParseParameters(argc - 2, argv + 2, p)) return -1;
  const SaHpiTextBufferT destination = MakeTextBuffer(argv[1]);
  return Done(ambServerReachabilitySet(g_SessionId, entry, &destination, p.successfulCount, p.unsuccessfulCount,
                                       p.waitAfterSuccessful, p.waitAfterUnsuccessful, p.beforeResuming, p.enabled),
              "ambServerReachabilitySet");
}

int CmdDelete(int argc, char** argv) {
  SaHpiUint32T entry = 0;
  if (!EntryWord(argc, argv, entry)) return -1;
  return Done(ambServerReachabilityDelete(g_SessionId, entry), "ambServerReachabilityDelete");
}

// Sends just the entry number and the flag, so no ping parameters have to be repeated, unlike with
// update.
int SetEnabled(int argc, char** argv, SaHpiUint8T enabled) {
  SaHpiUint32T entry = 0;
  if (!EntryWord(argc, argv, entry)) return -1;
  return Done(ambServerReachabilitySetEnabled(g_SessionId, entry, enabled), "ambServerReachabilitySetEnabled");
}

int CmdEnable(int argc, char** argv) { return SetEnabled(argc, argv, 1); }
int CmdDisable(int argc, char** argv) { return SetEnabled(argc, argv, 0); }

const std::vector<CommandEntry> kReachabilityCommands = {
    {"list", CmdList},     {"add", CmdAdd},       {"update", CmdUpdate},   {"set", CmdUpdate},
    {"delete", CmdDelete}, {"remove", CmdDelete}, {"enable", CmdEnable}, {"disable", CmdDisable},
    {"not_found", CmdNotFound},
};

}  // namespace

int CmdReachability(int argc, char** argv) {
  // No word means list. Otherwise the verb is cut off, so the words passed on begin with the
  // handler's own first argument.
  if (argc == 0) return CmdList(0, argv);
  return DispatchCommand(argv[0], kReachabilityCommands, argc - 1, argv + 1);
}

}  // namespace ambcli
