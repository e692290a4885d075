// user: the device's accounts as the controller keeps them (local accounts
// and those that the LDAP directory verifies), their properties, password,
// roles and privileges. The preference rows (SNMPv3, SSH keys, units, web
// session, language) live in cli_user_prefs.cpp.
#include <algorithm>
#include <cstdio>
#include <iterator>
#include <string>

#include "cli/cli_commands.h"
#include "cli/cli_privileges.h"
#include "cli/cli_user.h"
#include "client/amb_client.h"

namespace ambcli {

namespace {


// Carries out the user subcommands as controller calls over the session g_SessionId. CmdUser lists
// the accounts when no word follows and otherwise dispatches through kUserCommands. The handlers
// check their arguments, wrap names and values in SaHpiTextBufferT, and return 0 or -1. Account
// lookups for list and show fill a UserInfo, which PrintUserBlock prints. The helpers for walking
// indexes, choosing between index and name, reading yes or no and splitting role lists stand
// outside the unnamed namespace, so other files can use them too.
struct UserInfo {
  SaHpiTextBufferT fullName{}, phone{}, email{};
  SaHpiUint8T enabled = 0, external = 0;
};

// The heading depends on two things: a nonzero external flag marks the account as external, and
// kNoIndex leaves out the number. Index 5 of a local account gives "User (5): ".
void PrintUserBlock(SaHpiUint32T index, const std::string& name, const UserInfo& u) {
  if (u.external == 0) {
    if (index == kNoIndex) {
      printf("%s", _("User: "));
    } else {
      printf(_("User (%d): "), static_cast<int>(index));
    }
  } else if (index == kNoIndex) {
    printf("%s", _("External User: "));
  } else {
    printf(_("External User (%d): "), static_cast<int>(index));
  }
  // The numbered placeholders let a translation change the order of the fields. The strings
  // returned by TextOf live until printf returns, so their c_str() pointers stay valid for the
  // call.
  printf(_("%1$s - %2$s\n  Full name: %3$s\n  Phone:     %4$s\n  e-mail:    %5$s\n\n"), name.c_str(),
         KeywordDisplayByValue(kEnableKeywords, u.enabled), TextOf(u.fullName).c_str(), TextOf(u.phone).c_str(),
         TextOf(u.email).c_str());
}

// One user by index; the next index in `next`.
bool ShowByIndex(SaHpiUint32T index, SaHpiUint32T& next) {
  SaHpiTextBufferT name{};
  UserInfo u;
  if (ApiFailed(ambHpiUserInfoGetByIndex(g_SessionId, index, &next, &name, &u.fullName, &u.phone, &u.email,
                                         &u.enabled, &u.external),
                "ambHpiUserInfoGetByIndex")) {
    return false;
  }
  PrintUserBlock(index, TextOf(name), u);
  return true;
}

int List(int argc, char** argv) {
  return ListByIndex(argc, argv, _("too many options in the 'user list' command:"), ShowByIndex);
}

int Show(int argc, char** argv) {
  // The two callbacks report differently: the one for an index returns true on success, which
  // ShowByIndexOrName turns into 0, while the one for a name returns the exit status itself.
  return ShowByIndexOrName(
      argc, argv, _("user name or index"),
      [](SaHpiUint32T index) {
        // ShowByIndex needs somewhere to put the next index, but a single show has no use for it.
        SaHpiUint32T next = 0;
        return ShowByIndex(index, next);
      },
      [](const char* word) {
        const SaHpiTextBufferT name = MakeTextBuffer(word);
        UserInfo u;
        // Starting from kNoIndex, the block is printed without a number unless the call supplies
        // one.
        SaHpiUint32T found = kNoIndex;
        if (ApiFailed(ambHpiUserInfoGetByName(g_SessionId, &name, &u.fullName, &u.phone, &u.email, &u.enabled,
                                              &u.external, &found),
                      "ambHpiUserInfoGetByName")) {
          return -1;
        }
        PrintUserBlock(found, word, u);
        return 0;
      });
}

// The create keywords: a text, a role list or a yes/no flag each.
struct CreateFields {
  std::string fullName, phone, email;
  SaHpiTextBufferT roles1{}, roles2{};
  // Without keywords the account is enabled, local and under no forced password change.
  SaHpiUint8T enabled = 1, forced = 0, external = 0;
};

int Create(int argc, char** argv) {
  if (argc < 1) {
    PrintMissing(_("user name"));
    return -1;
  }
  if (argc < 2) {
    PrintMissing(_("password"));
    return -1;
  }
  CreateFields f;
  // The user name serves as the full name unless the fullname keyword replaces it.
  f.fullName = argv[0];
  f.roles1 = MakeTextBuffer("");
  f.roles2 = MakeTextBuffer("");
  enum Kind { kText, kRoles, kFlag };
  // The kind decides which pointer the switch below follows: text for kText, flag for kFlag, and
  // neither for kRoles, which fills both role buffers. The pointers are not checked there, so a
  // new row must set the one that matches its kind.
  const struct {
    const char* key;
    const char* missing;
    Kind kind;
    std::string* text;
    SaHpiUint8T* flag;
  } kKeys[] = {
      {"fullname", _("user full name"), kText, &f.fullName, nullptr},
      {"phone", _("user phone number"), kText, &f.phone, nullptr},
      {"email", _("user e-mail"), kText, &f.email, nullptr},
      {"roles", _("user roles"), kRoles, nullptr, nullptr},
      {"enabled", _("user enabled"), kFlag, nullptr, &f.enabled},
      {"forced", _("force password change"), kFlag, nullptr, &f.forced},
      {"external", _("user is external"), kFlag, nullptr, &f.external},
  };
  // Keywords and values come in pairs after the name and password, so i stands on a keyword and i
  // + 1 on its value. If a keyword is repeated, the last value wins. A bad pair returns before
  // ambHpiUserCreate, so no account is created from half-read options.
  for (int i = 2; i < argc; i += 2) {
    const auto* key = KeywordWithValue(kKeys, argc, argv, i, _("unknow option for 'user create' command:"));
    if (key == nullptr) return -1;
    const char* value = argv[i + 1];
    switch (key->kind) {
      case kText:
        *key->text = value;
        break;
      case kRoles:
        if (!RoleListTexts(value, f.roles1, f.roles2)) return -1;
        break;
      case kFlag:
        if (!YesNoWord(value, *key->flag)) return -1;
        break;
    }
  }
  const auto printRoles = [&] {
    printf("len1=%d, len2=%d, roles1=%s, roles2=%s\n", static_cast<int>(f.roles1.DataLength),
           static_cast<int>(f.roles2.DataLength), TextOf(f.roles1).c_str(), TextOf(f.roles2).c_str());
  };
  // Printed twice on purpose of comparison: here the roles as typed, below the roles after the
  // default has been filled in.
  printRoles();
  // The default role depends on the external flag, which may come anywhere among the keywords, so
  // it can be chosen only after the whole loop. A role in either buffer keeps the default out.
  if (f.roles1.DataLength == 0 && f.roles2.DataLength == 0) {
    f.roles1 = MakeTextBuffer(f.external == 1 ? "ExternalUserRole" : "UserRole");
  }
  printRoles();
  const SaHpiTextBufferT name = MakeTextBuffer(argv[0]), password = MakeTextBuffer(argv[1]);
  const SaHpiTextBufferT fullName = MakeTextBuffer(f.fullName), phone = MakeTextBuffer(f.phone),
                         email = MakeTextBuffer(f.email);
  SaHpiUint32T number = 0;
  if (ApiFailed(ambHpiUserCreate(g_SessionId, &name, &password, f.forced, &fullName, &phone, &email, f.enabled,
                                 &f.roles1, &f.roles2, f.external, &number),
                "ambHpiUserCreate")) {
    return -1;
  }
  printf(_("User (%1$d) %2$s has been successfully created\n"), static_cast<int>(number), argv[0]);
  return 0;
}

int Delete(int argc, char** argv) {
  if (argc < 1) {
    PrintMissing(_("user name"));
    return -1;
  }
  SaHpiUint8T removeHome = 0;
  if (argc > 1) {
    // A second word other than remove_home is refused before the call, so a mistyped option does
    // not delete the account.
    if (!SameWord(argv[1], "remove_home")) {
      PrintBadArgument(_("unknown option for 'user delete' command:"), argv[1]);
      return -1;
    }
    removeHome = 1;
  }
  const SaHpiTextBufferT name = MakeTextBuffer(argv[0]);
  if (ApiFailed(ambHpiUserDelete(g_SessionId, &name, removeHome), "ambHpiUserDelete")) return -1;
  PrintSuccess();
  return 0;
}

// One property of user set, applied at once by its own call.
SaErrorT SetText(SaErrorT (*call)(SaHpiSessionIdT, const SaHpiTextBufferT*, const SaHpiTextBufferT*),
                 const SaHpiTextBufferT& name, const char* value) {
  const SaHpiTextBufferT text = MakeTextBuffer(value);
  return call(g_SessionId, &name, &text);
}

int Set(int argc, char** argv) {
  if (argc < 1) {
    PrintMissing(_("user name"));
    return -1;
  }
  if (argc < 2) {
    PrintBadArgument(_("user properties expected in the 'user' command:"), "set");
    return -1;
  }
  const SaHpiTextBufferT name = MakeTextBuffer(argv[0]);
  UserInfo u;
  SaHpiUint32T index = 0;
  // The values read here are not used further on. The call makes the command stop for a name the
  // controller cannot look up, before any property is changed.
  if (ApiFailed(ambHpiUserInfoGetByName(g_SessionId, &name, &u.fullName, &u.phone, &u.email, &u.enabled, &u.external,
                                        &index),
                "ambHpiUserInfoGetByName")) {
    return -1;
  }
  using TextCall = SaErrorT (*)(SaHpiSessionIdT, const SaHpiTextBufferT*, const SaHpiTextBufferT*);
  // Rows with a call go through SetText, which needs the shared signature of the three text
  // setters. The enabled row has a null call because its setter takes a flag; its function name is
  // still used for the error message.
  const struct {
    const char* key;
    const char* missing;
    TextCall call;  // null: the enabled flag
    const char* function;
  } kProperties[] = {
      {"fullname", _("user full name"), ambHpiUserFullNameSet, "ambHpiUserFullNameSet"},
      {"phone", _("user phone number"), ambHpiUserPhoneNumberSet, "ambHpiUserPhoneNumberSet"},
      {"email", _("user e-mail"), ambHpiUserEmailAddressSet, "ambHpiUserEmailAddressSet"},
      {"enabled", _("user enabled"), nullptr, "ambHpiUserEnabledSet"},
  };
  // Each pair takes effect as soon as it is read. If the third pair is bad, the command returns -1
  // but the first two changes remain, unlike in Create, where all options are read before the
  // call.
  for (int i = 1; i < argc; i += 2) {
    const auto* p = KeywordWithValue(kProperties, argc, argv, i, _("incorrect parameter for 'user set' command:"));
    if (p == nullptr) return -1;
    SaErrorT rv = SA_OK;
    if (p->call != nullptr) {
      rv = SetText(p->call, name, argv[i + 1]);
    } else {
      SaHpiUint8T enabled = 0;
      if (!YesNoWord(argv[i + 1], enabled)) return -1;
      rv = ambHpiUserEnabledSet(g_SessionId, &name, enabled);
    }
    if (ApiFailed(rv, p->function)) return -1;
  }
  PrintSuccess();
  return 0;
}

int Password(int argc, char** argv) {
  if (argc < 1) {
    PrintMissing(_("user name"));
    return -1;
  }
  if (argc < 2) {
    PrintMissing(_("password"));
    return -1;
  }
  // Stays 0 unless the force clause is given. The clause needs its own yes or no, so a complete
  // one brings argc to 4: name, password, force and the answer.
  SaHpiUint8T force = 0;
  if (argc > 2) {
    if (!SameWord(argv[2], "force")) {
      PrintBadArgument(_("expected 'force' clause:"), argv[2]);
      return -1;
    }
    if (argc < 4) {
      PrintMissing(_("force password change"));
      return -1;
    }
    if (!YesNoWord(argv[3], force)) return -1;
  }
  const SaHpiTextBufferT name = MakeTextBuffer(argv[0]), password = MakeTextBuffer(argv[1]);
  if (ApiFailed(ambHpiUserPasswordChange(g_SessionId, &name, &password, force), "ambHpiUserPasswordChange")) {
    return -1;
  }
  PrintSuccess();
  return 0;
}

// The role names of a role text, one "  %s" line each.
void PrintRoleNames(const std::string& text) {
  constexpr const char* kSeparators = ",; \t\n";
  size_t at = 0;
  // For "admin, guest" the first pass finds the comma at 5, prints admin and goes on at 6. The
  // second skips the space to 7, finds no further separator, prints guest and stops.
  while (at < text.size()) {
    at = text.find_first_not_of(" \t\n", at);
    if (at == std::string::npos) break;
    const size_t end = text.find_first_of(kSeparators, at);
    printf("  %s\n", text.substr(at, end == std::string::npos ? std::string::npos : end - at).c_str());
    if (end == std::string::npos) break;
    at = end + 1;
  }
}

int Roles(int argc, char** argv) {
  if (argc < 1) {
    PrintMissing(_("user name"));
    return -1;
  }
  const SaHpiTextBufferT name = MakeTextBuffer(argv[0]);
  // A name alone reads the roles; a second word is taken as the complete role list to set. The
  // list has to be one argument, with commas between the names.
  if (argc == 1) {
    SaHpiTextBufferT roles1{}, roles2{};
    if (ApiFailed(ambHpiUserRolesGet(g_SessionId, &name, &roles1, &roles2), "ambHpiUserRolesGet")) return -1;
    printf("%s", _("User roles:\n"));
    // The controller returns the roles in two texts, and both are printed under one heading, so a
    // list that was split when it was set reads as one again.
    PrintRoleNames(TextOf(roles1));
    PrintRoleNames(TextOf(roles2));
    return 0;
  }
  SaHpiTextBufferT roles1{}, roles2{};
  if (!RoleListTexts(argv[1], roles1, roles2)) return -1;
  if (ApiFailed(ambHpiUserRolesSet(g_SessionId, &name, &roles1, &roles2), "ambHpiUserRolesSet")) return -1;
  PrintSuccess();
  return 0;
}

int Privileges(int argc, char** argv) {
  if (argc < 1) {
    PrintMissing(_("user name"));
    return -1;
  }
  const SaHpiTextBufferT name = MakeTextBuffer(argv[0]);
  // The call fills in the outlets as well, but only the privileges are printed.
  SaHpiUint64T privileges = 0, outlets = 0;
  if (ApiFailed(ambHpiUserPrivilegesGet(g_SessionId, &name, &privileges, &outlets), "ambHpiUserPrivilegesGet")) {
    return -1;
  }
  printf(_("\nList of privileges for user '%s':\n"), argv[0]);
  PrintPrivileges(privileges);
  printf("\n");
  return 0;
}

const std::vector<CommandEntry> kUserCommands = {
    {"list", List},
    {"show", Show},
    {"create", Create},
    {"delete", Delete},
    {"set", Set},
    {"password", Password},
    {"snmp", UserSnmp},
    {"roles", Roles},
    {"privileges", Privileges},
    {"measure", UserMeasure},
    {"websession", UserWebSession},
    {"sshkey", UserSshKey},
    {"language", UserLanguage},
    {"not_found", CmdNotFound},
};

}  // namespace

int ListByIndex(int argc, char** argv, const char* tooMany,
                const std::function<bool(SaHpiUint32T index, SaHpiUint32T& next)>& show) {
  if (argc > 0) {
    PrintBadArgument(tooMany, argv[0]);
    return -1;
  }
  // Each call to show prints one entry and names the one to visit next. If it answers 3, then 7,
  // then kNoIndex, it is called with 0, 3 and 7. Because next starts as kNoIndex, a callback that
  // leaves it alone ends the walk. A failure returns -1, with the entries before it already
  // printed.
  for (SaHpiUint32T index = 0; index != kNoIndex;) {
    SaHpiUint32T next = kNoIndex;
    if (!show(index, next)) return -1;
    index = next;
  }
  return 0;
}

int ShowByIndexOrName(int argc, char** argv, const char* missing,
                      const std::function<bool(SaHpiUint32T index)>& byIndex,
                      const std::function<int(const char* name)>& byName) {
  if (argc < 1) {
    PrintMissing(missing);
    return -1;
  }
  int32_t index = 0;
  // A word that parses as a number is always taken as an index, so an account named "12" is not
  // looked up by its name here.
  if (ParseInt32(argv[0], index)) return byIndex(static_cast<SaHpiUint32T>(index)) ? 0 : -1;
  return byName(argv[0]);
}

bool YesNoWord(const char* word, SaHpiUint8T& flag) {
  // On an unknown word the flag keeps the caller's value; it is written only after the lookup
  // succeeded.
  const KeywordEntry* k = KeywordByKey(kYesNoKeywords, word);
  if (k == nullptr) {
    PrintBadArgument(_("expected 'yes' or 'no' parameter:"), word);
    return false;
  }
  flag = k->value;
  return true;
}

// A role name is never cut: a list that does not fit the first text goes
// over both, split at a comma, or is refused whole.
bool RoleListTexts(const std::string& list, SaHpiTextBufferT& first, SaHpiTextBufferT& second) {
  constexpr size_t kMax = SAHPI_MAX_TEXT_BUFFER_LENGTH;
  if (list.size() <= kMax) {
    first = MakeTextBuffer(list);
    second = MakeTextBuffer("");
    return true;
  }
  // Searching back from position kMax allows a comma exactly there, as the part before it is then
  // kMax long. The rightmost such comma leaves the shortest second part, so if that is still too
  // long, no other comma would help. With a limit of 255, a list of 400 characters whose last
  // usable comma is at 250 splits into 250 and 400 - 250 - 1 = 149; the comma itself is dropped.
  const size_t comma = list.rfind(',', kMax);
  if (comma == std::string::npos || list.size() - comma - 1 > kMax) {
    PrintBadArgument(_("role list too long:"), list.c_str());
    return false;
  }
  first = MakeTextBuffer(list.substr(0, comma));
  second = MakeTextBuffer(list.substr(comma + 1));
  return true;
}

int CmdUser(int argc, char** argv) {
  // The count is passed as 0 because ListByIndex refuses any argument.
  if (argc == 0) return List(0, argv);
  return DispatchCommand(argv[0], kUserCommands, argc - 1, argv + 1);
}

}  // namespace ambcli
