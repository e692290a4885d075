// The user table's preference rows: a user's SNMPv3 account and pass
// phrases, the SSH keys that log the user in without a password, and the
// measurement units, web session and language preferences.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <clocale>
#include <cstdio>
#include <string>

#include "cli/cli_commands.h"
#include "cli/cli_user.h"
#include "client/amb_client.h"
#include "common/amb_platform.h"
#include "common/file_replace.h"

namespace ambcli {

namespace {

// Turns typed words into session calls that show or change one user's preferences, and prints the
// result. The SNMP handlers are reached through a dispatch table, while the SSH key, units, web
// session and language commands are entered directly. Each handler checks its words in typed order
// and returns -1 once a message is printed, so a bad word stops the command before any set call is
// made. The calls share the global session g_SessionId. Units and language can also address the
// session's current user, through a separate pair of calls that take no name.
struct ProtocolEntry {
  SaHpiUint32T value;
  const char* key;
  const char* display;
};

// The number is what the get and set calls carry, the key is the word typed, and the display text
// is what `get` prints. Numbering starts at 1, so a zero matches no row here.
const std::vector<ProtocolEntry> kAuthProtocols = {
    {1, "none", "NONE"},       {2, "md5", "MD5"},         {3, "sha1", "SHA-1"},     {4, "sha224", "SHA-224"},
    {5, "sha256", "SHA-256"}, {6, "sha384", "SHA-384"}, {7, "sha512", "SHA-512"},
};
// A separate numbering from the authentication table: 2 is DES here but MD5 there, so a value must
// be looked up in the table of its own kind.
const std::vector<ProtocolEntry> kPrivacyProtocols = {
    {1, "none", "NONE"}, {2, "des", "DES"}, {3, "3des", "3DES-EDE"}, {4, "aes", "AES-128"}};

// Scans for the row whose key SameWord accepts. The pointer leads into the table itself, which is
// constant and lives as long as the program, so callers may keep it; null means no such word.
const ProtocolEntry* ProtocolByKey(const std::vector<ProtocolEntry>& table, const char* key) {
  for (const ProtocolEntry& p : table) {
    if (SameWord(p.key, key)) return &p;
  }
  return nullptr;
}
// The reverse lookup, by number. A value with no row gives an empty text rather than null, so the
// result can go straight to a %s in printf.
const char* ProtocolDisplay(const std::vector<ProtocolEntry>& table, SaHpiUint32T value) {
  for (const ProtocolEntry& p : table) {
    if (p.value == value) return p.display;
  }
  return "";
}

// The user name as the first word; false with the message printed.
bool UserWord(int argc, char** argv, SaHpiTextBufferT& name) {
  if (argc < 1) {
    PrintMissing(_("user name"));
    return false;
  }
  name = MakeTextBuffer(argv[0]);
  return true;
}

// Shared ending for commands that confirm a change: the API's answer becomes 0 or -1, and the
// success line appears only when the call did not fail. The units, web session and language
// commands do not use it.
int Done(SaErrorT rv, const char* function) {
  if (ApiFailed(rv, function)) return -1;
  PrintSuccess();
  return 0;
}

// The name is the only word used. All four values are fetched in one call before anything is
// printed, so a failure leaves no half-finished listing.
int SnmpGet(int argc, char** argv) {
  SaHpiTextBufferT name{};
  if (!UserWord(argc, argv, name)) return -1;
  SaHpiUint8T enabled = 0, readWrite = 0;
  SaHpiUint32T auth = 0, privacy = 0;
  if (ApiFailed(ambHpiUserSNMPv3AttributesGet(g_SessionId, &name, &enabled, &readWrite, &auth, &privacy),
                "ambHpiUserSNMPv3AttributesGet")) {
    return -1;
  }
  printf(_("User %s SNMPv3 attributes:\n"), argv[0]);
  printf(_("  SNMP                              : %s\n"), KeywordDisplayByValue(kEnableKeywords, enabled));
  printf(_("  ReadWrite                         : %s\n"), KeywordDisplayByValue(kYesNoKeywords, readWrite));
  printf(_("  AuthProtocol                      : %s\n"), ProtocolDisplay(kAuthProtocols, auth));
  printf(_("  PrivacyProtocol                   : %s\n\n"), ProtocolDisplay(kPrivacyProtocols, privacy));
  return 0;
}

// Words in order: user, enable or disable, read/write, authentication protocol, privacy protocol,
// whether the authentication pass phrase also serves for privacy, authentication pass phrase,
// privacy pass phrase. The last is required only when the sixth word is no.
int SnmpSet(int argc, char** argv) {
  SaHpiTextBufferT name{};
  if (!UserWord(argc, argv, name)) return -1;
  // Must come before each read of argv[at], since it is what keeps the index below argc. The `||`
  // chains below rely on this: YesNoWord is not evaluated when its word is missing.
  const auto present = [&](int at, const char* missing) {
    if (at < argc) return true;
    PrintMissing(missing);
    return false;
  };
  if (!present(1, _("SNMPv3 enable"))) return -1;
  const KeywordEntry* enable = KeywordByKey(kEnableKeywords, argv[1]);
  if (enable == nullptr) {
    PrintBadArgument(_("expected 'enable' or 'disable' parameter:"), argv[1]);
    return -1;
  }
  SaHpiUint8T readWrite = 0, authForPrivacy = 0;
  if (!present(2, _("SNMPv3 read/write")) || !YesNoWord(argv[2], readWrite)) return -1;
  if (!present(3, _("SNMPv3 auth protocol"))) return -1;
  const ProtocolEntry* auth = ProtocolByKey(kAuthProtocols, argv[3]);
  if (auth == nullptr) {
    PrintBadArgument(_("expected 'md5' or 'sha1' parameter:"), argv[3]);
    return -1;
  }
  if (!present(4, _("SNMPv3 privacy protocol"))) return -1;
  const ProtocolEntry* privacy = ProtocolByKey(kPrivacyProtocols, argv[4]);
  if (privacy == nullptr) {
    PrintBadArgument(_("expected 'none', 'des' or 'aes' parameter:"), argv[4]);
    return -1;
  }
  if (!present(5, _("SNMPv3 auth as privacy")) || !YesNoWord(argv[5], authForPrivacy)) return -1;
  if (!present(6, _("auth passphrase"))) return -1;
  // With authForPrivacy at 1, seven words are enough and argv[7] may not exist. This test and the
  // choice of privacyPass below must use the same condition, or argv[7] could be read past the
  // end.
  if (authForPrivacy == 0 && !present(7, _("privacy passphrase"))) return -1;
  const SaHpiTextBufferT authPass = MakeTextBuffer(argv[6]);
  const SaHpiTextBufferT privacyPass = MakeTextBuffer(authForPrivacy == 0 ? argv[7] : "");
  SaHpiUint8T service = 0, v1v2c = 0;
  // The service state is asked for only after the words have passed, so a typing mistake is
  // reported first. With the service off, the notice is printed, the set call is skipped and the
  // command still returns 0.
  if (ApiFailed(ambHpiSNMPEnablesGet(g_SessionId, &service, &v1v2c), "ambHpiSNMPEnablesGet")) return -1;
  if (service == 0) {
    printf("%s", _("SNMPv3 parameters are not set, because the SNMP service is disabled.\n"));
    return 0;
  }
  return Done(ambHpiUserSNMPv3AttributesSet(g_SessionId, &name, enable->value, readWrite, auth->value,
                                            privacy->value, authForPrivacy, &authPass, &privacyPass),
              "ambHpiUserSNMPv3AttributesSet");
}

// Common body of `enable` and `disable`: it changes only the enable state and leaves protocols and
// pass phrases out of the call.
int SnmpSwitch(int argc, char** argv, SaHpiUint8T enabled) {
  SaHpiTextBufferT name{};
  if (!UserWord(argc, argv, name)) return -1;
  return Done(ambHpiUserSNMPv3EnableChange(g_SessionId, &name, enabled), "ambHpiUserSNMPv3EnableChange");
}
int SnmpEnable(int argc, char** argv) { return SnmpSwitch(argc, argv, 1); }
int SnmpDisable(int argc, char** argv) { return SnmpSwitch(argc, argv, 0); }

// Takes four words: user, yes or no for the privacy pass phrase, the old pass phrase and the new
// one.
int SnmpPass(int argc, char** argv) {
  const char* const missing[] = {_("user name"), _("change privacy"), _("old passphrase"), _("new passphrase")};
  SaHpiUint8T privacy = 0;
  for (int i = 0; i < 4; ++i) {
    if (argc <= i) {
      PrintMissing(missing[i]);
      return -1;
    }
    // The yes/no word is checked inside the loop so that complaints follow typed order: with only
    // a user and a wrong second word, the wrong word is reported, not the missing old pass phrase.
    if (i == 1 && !YesNoWord(argv[1], privacy)) return -1;
  }
  const SaHpiTextBufferT name = MakeTextBuffer(argv[0]), oldPass = MakeTextBuffer(argv[2]),
                         newPass = MakeTextBuffer(argv[3]);
  return Done(ambHpiUserSNMPv3PassphraseChange(g_SessionId, &name, privacy, &oldPass, &newPass),
              "ambHpiUserSNMPv3PassphraseChange");
}

// Handlers receive argv with the subcommand already removed, which is why the user name is argv[0]
// in each of them.
const std::vector<CommandEntry> kSnmpCommands = {
    {"get", SnmpGet},   {"set", SnmpSet},   {"enable", SnmpEnable},
    {"disable", SnmpDisable}, {"pass", SnmpPass}, {"not_found", CmdNotFound},
};

int ListKeys(const SaHpiTextBufferT& name) {
  SaHpiUint32T count = 0;
  // The raw code is kept here because "not present" is an ordinary answer meaning no keys, which
  // returns 0. Other codes go on to ApiFailed below.
  const SaErrorT rv = Api(ambHpiUserSSHPublicKeyCountGet(g_SessionId, &name, &count));
  if (rv == SA_ERR_HPI_NOT_PRESENT) {
    printf("%s", _("No keys found\n"));
    return 0;
  }
  if (ApiFailed(rv, "ambHpiUserSSHPublicKeyCountGet")) return -1;
  printf(_("Keys found: %d\n"), static_cast<int>(count));
  for (SaHpiUint32T i = 0; i < count; ++i) {
    SaHpiTextBufferT source{};
    // The API counts keys from 0 and the listing from 1, so index 0 is printed as "Key 1". A
    // failure part way returns -1 after the earlier keys have been shown.
    if (ApiFailed(ambHpiUserSSHPublicKeySourceGet(g_SessionId, &name, i, &source),
                  "ambHpiUserSSHPublicKeySourceGet")) {
      return -1;
    }
    printf(_("Key %1$d: from %2$s\n"), static_cast<int>(i + 1), TextOf(source).c_str());
  }
  return 0;
}

}  // namespace

// The argc test must come first, since argv[0] is read for the dispatch. Passing argc - 1 and argv
// + 1 drops the subcommand word.
int UserSnmp(int argc, char** argv) {
  if (argc == 0) {
    PrintBadArgument(_("Subcommand expected (get, set, enable, disable or pass) in command "), "snmp");
    return -1;
  }
  return DispatchCommand(argv[0], kSnmpCommands, argc - 1, argv + 1);
}

// The key reaches the controller through a private file in the system's
// /tmp, named to it by its system path; the file goes whatever the answer.
int UserSshKey(int argc, char** argv) {
  SaHpiTextBufferT name{};
  if (!UserWord(argc, argv, name)) return -1;
  // The user name alone lists that user's keys; more words set or delete.
  if (argc == 1) return ListKeys(name);
  std::string key = argv[1];
  // A public key line typed without quotes arrives as several words, so they are joined again with
  // single spaces: "ssh-rsa", "AAAA" and "me" become "ssh-rsa AAAA me".
  for (int i = 2; i < argc; ++i) key += std::string(" ") + argv[i];
  // Only the single word counts as the delete request; when more words follow, the text is taken
  // as a key. Deleting sends an empty file name and needs no temporary file.
  if (argc == 2 && SameWord(argv[1], "delete")) {
    const SaHpiTextBufferT none = MakeTextBuffer("");
    return Done(ambHpiUserSSHPublicKeySet(g_SessionId, &name, &none), "ambHpiUserSSHPublicKeySet");
  }
  const char* const kTemplate = "/tmp/ambc_sshkey_XXXXXX";
  std::string path = amb::SysPath(kTemplate);
  // mkstemp replaces the XXXXXX in place, so it needs the string's own writable buffer, and
  // afterwards `path` holds the real name. The file is created readable and writable by its owner
  // only.
  const int fd = mkstemp(path.data());
  if (fd < 0) {
    PrintBadArgument(_("Cannot create a temporary file for the SSH key: "), kTemplate);
    return -1;
  }
  const bool written = amb::WriteAll(fd, key + "\n");
  // close comes first in the condition so that the descriptor is closed even when the write
  // failed. An error from close counts as a failed write, because delayed write errors can surface
  // there. The partial file is removed before returning.
  if (close(fd) != 0 || !written) {
    unlink(path.c_str());
    PrintBadArgument(_("Cannot create a temporary file for the SSH key: "), kTemplate);
    return -1;
  }
  // The local path starts with the platform root, and cutting that many characters leaves the path
  // as the system itself names it. The local calls mkstemp and unlink keep using the full path.
  const SaHpiTextBufferT file = MakeTextBuffer(path.substr(amb::PlatformRoot().size()));
  const SaErrorT rv = ambHpiUserSSHPublicKeySet(g_SessionId, &name, &file);
  // The file must exist until the set call has returned, and the answer is kept in rv so that the
  // file is removed before Done reports success or failure.
  unlink(path.c_str());
  return Done(rv, "ambHpiUserSSHPublicKeySet");
}

// Words are taken by position: temperature, length, pressure. Each accepted word is written to
// `units` at once, so after a false return the earlier fields may already be changed and the
// caller must not send the structure.
bool ApplyUnitWords(int argc, char** argv, const UnitWordTexts& texts, AmbHpiMeasurementUnitsT& units) {
  // names and values run in parallel, which lets two names share a value: "English" is index 1 and
  // gives 1, the same as "Feet". The temperature row has no text for a missing word, so callers
  // must pass at least one word.
  const struct {
    std::vector<const char*> names;
    std::vector<SaHpiUint8T> values;
    SaHpiUint8T* field;
    const char* missing;
    const char* bad;
  } kUnits[] = {
      {{"Fahrenheit", "Celsius"}, {1, 0}, &units.TemperatureUnits, nullptr, _("'Celsius' or 'Fahrenheit' expected:")},
      {{"Feet", "English", "Meters", "Metric"}, {1, 1, 0, 0}, &units.LengthUnits, texts.missingLength,
       _("'Feet' or 'Meters' expected:")},
      {{"Pascals", "PSI"}, {0, 1}, &units.PressureUnits, texts.missingPressure, _("'PSI' or 'Pascals' expected:")},
  };
  for (int i = 0; i < 3; ++i) {
    if (i >= argc) {
      PrintMissing(kUnits[i].missing);
      return false;
    }
    const char* word = argv[i];
    const bool keep = texts.starPrefix ? word[0] == '*' : std::string(word) == "*";
    // Keeping a value leaves the field as the caller filled it, so the current settings must be
    // read into `units` beforehand.
    if (keep) continue;
    const int found = AbbreviationIndex(word, kUnits[i].names);
    // The empty word is refused explicitly, whatever index the abbreviation search gives for it.
    if (found < 0 || word[0] == '\0') {
      PrintBadArgument(kUnits[i].bad, word);
      return false;
    }
    *kUnits[i].field = kUnits[i].values[static_cast<size_t>(found)];
  }
  return true;
}

// argv[0] is read without a test of argc, so the caller must supply at least the switch word.
// UserWebSession does, because it handles the name-only form before calling.
bool ReadWebWords(int argc, char** argv, const WebWordTexts& texts, AmbHpiWebParametersT& web) {
  const KeywordEntry* idle = KeywordByKey(kEnableKeywords, argv[0]);
  if (idle == nullptr) {
    PrintBadArgument(texts.badSwitch, argv[0]);
    return false;
  }
  web.IdleDetectionEnabled = idle->value;
  // The order matches the typed order and the message arrays: entry i is filled from argv[i + 1],
  // since argv[0] is the switch. Thus "enable 600 30 5" gives time-out 600, delay 30 and poll
  // period 5.
  SaHpiUint32T* const fields[] = {&web.IdleTimeout, &web.DelayBeforeDisconnect, &web.EventLogQueryPollPeriod};
  for (int i = 0; i < 3; ++i) {
    if (argc <= i + 1) {
      PrintMissing(texts.missing[i]);
      return false;
    }
    int32_t value = 0;
    if (!ParseInt32(argv[i + 1], value)) {
      PrintBadArgument(texts.badNumber[i], argv[i + 1]);
      return false;
    }
    *fields[i] = static_cast<SaHpiUint32T>(value);
  }
  return true;
}

int UserMeasure(int argc, char** argv) {
  // The current user is meant by no words, by exactly three words (all units), or by a first word
  // starting with "*". The argc == 0 test comes first so that argv[0] is not read when there is
  // none.
  const bool own = argc == 0 || argc == 3 || argv[0][0] == '*';
  SaHpiTextBufferT name{};
  if (!own) name = MakeTextBuffer(argv[0]);
  // The unit words follow the user word, which three words alone omit.
  const int skip = argc == 3 ? 0 : (argc > 0 ? 1 : 0);
  AmbHpiMeasurementUnitsT units{};
  // The read serves both forms: it supplies what is shown, and it fills the values that "*" words
  // keep when setting. For "bob Celsius * PSI", skip is 1, temperature becomes 0, length stays as
  // read and pressure becomes 1.
  if (own ? ApiFailed(ambHpiCurrentMeasurementUnitsGet(g_SessionId, &units), "ambHpiCurrentMeasurementUnitsGet")
          : ApiFailed(ambHpiUserMeasurementUnitsGet(g_SessionId, &name, &units), "ambHpiUserMeasurementUnitsGet")) {
    return -1;
  }
  if (argc - skip == 0) {
    if (own) {
      printf("%s", _("Measurement Units for the current user:\n"));
    } else {
      printf(_("Measurement Units for %s:\n"), argv[0]);
    }
    const char* const temperature[] = {_("Celsius"), _("Fahrenheit")};
    const char* const length[] = {_("Meters"), _("Feet")};
    const char* const pressure[] = {_("Pascals"), _("PSI")};
    // Values of 2 and above have no name in these two-entry arrays; the test prevents reading past
    // the end and prints an empty text instead.
    printf(_("Temperature: %s\n"), units.TemperatureUnits < 2 ? temperature[units.TemperatureUnits] : "");
    printf(_("Length: %s\n"), units.LengthUnits < 2 ? length[units.LengthUnits] : "");
    printf(_("Pressure: %s\n"), units.PressureUnits < 2 ? pressure[units.PressureUnits] : "");
    return 0;
  }
  if (!ApplyUnitWords(argc - skip, argv + skip, {true, _("Length unit"), _("Pressure unit")}, units)) return -1;
  // The set call must go to the same target as the get above, or one user's kept values would be
  // written to another. Success is silent.
  return (own ? ApiFailed(ambHpiCurrentMeasurementUnitsSet(g_SessionId, &units), "ambHpiCurrentMeasurementUnitsSet")
              : ApiFailed(ambHpiUserMeasurementUnitsSet(g_SessionId, &name, &units), "ambHpiUserMeasurementUnitsSet"))
             ? -1
             : 0;
}

// With the name alone the preferences are shown. Otherwise the switch and all three numbers are
// required, as there is no word for keeping a value; that is why no get call precedes the set.
int UserWebSession(int argc, char** argv) {
  SaHpiTextBufferT name{};
  if (!UserWord(argc, argv, name)) return -1;
  AmbHpiWebParametersT web{};
  if (argc == 1) {
    if (ApiFailed(ambHpiUserWebParametersGet(g_SessionId, &name, &web), "ambHpiUserWebParametersGet")) return -1;
    printf(_("Web session preferences for %s\n"), argv[0]);
    printf(_("Idle Detection: %s\n"), KeywordDisplayByValue(kEnableKeywords, web.IdleDetectionEnabled));
    printf(_("Idle Timeout: %u sec\n"), web.IdleTimeout);
    printf(_("Delay Before Disconnect: %u sec\n"), web.DelayBeforeDisconnect);
    printf(_("Event Log Poll Period: %u sec\n"), web.EventLogQueryPollPeriod);
    return 0;
  }
  const WebWordTexts texts = {
      _("expected 'enable' or 'disable' parameter:"),
      {_("Idle Timeout"), _("Delay Before Disconnect"), _("Log Query Polling Period")},
      {_("Idle Timeout (number) expected:"), _("Delay Before Disconnect (number) expected:"),
       _("Log Query Polling Period (number) expected:")},
  };
  if (!ReadWebWords(argc - 1, argv + 1, texts, web)) return -1;
  return ApiFailed(ambHpiUserWebParametersSet(g_SessionId, &name, &web), "ambHpiUserWebParametersSet") ? -1 : 0;
}

// No words or a first word of exactly "*" selects the current user. Fewer than two words show the
// language, while a second word sets it; both paths leave the code in `code` for the shared
// closing line.
int UserLanguage(int argc, char** argv) {
  const bool own = argc == 0 || std::string(argv[0]) == "*";
  SaHpiTextBufferT name{};
  if (!own) name = MakeTextBuffer(argv[0]);
  SaHpiUint32T code = 0;
  if (argc < 2) {
    if (own ? ApiFailed(ambHpiCurrentUserLanguageGet(g_SessionId, &code), "ambHpiCurrentUserLanguageGet")
            : ApiFailed(ambHpiUserLanguageGet(g_SessionId, &name, &code), "ambHpiUserLanguageGet")) {
      return -1;
    }
  } else {
    const LanguageEntry* found = LanguageByWord(argv[1]);
    if (found == nullptr) {
      printf(_("ambcli - unsupported language: %s\n"), argv[1]);
      return -1;
    }
    code = found->code;
    if (own ? ApiFailed(ambHpiCurrentUserLanguageSet(g_SessionId, code), "ambHpiCurrentUserLanguageSet")
            : ApiFailed(ambHpiUserLanguageSet(g_SessionId, &name, code), "ambHpiUserLanguageSet")) {
      return -1;
    }
    // Changing one's own language also switches this process's locale, before the closing line is
    // printed. Another user's language leaves the running program as it is.
    if (own) setlocale(LC_ALL, found->localeName);
  }
  if (own) {
    printf(_("Current language: %s\n"), LanguageDisplay(code).c_str());
  } else {
    printf(_("Language for user %1$s: %2$s\n"), argv[0], LanguageDisplay(code).c_str());
  }
  return 0;
}

}  // namespace ambcli
