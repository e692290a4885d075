// loginrestrictions: the thirteen login restriction parameters shown and set
// all at once, a user's failed-login lock shown and released.
#include <cstdio>

#include "cli/cli_commands.h"
#include "client/amb_client.h"
#include "common/AmbHpi.h"

namespace ambcli {

namespace {

using Restrictions = AmbHpiLoginRestrictionsT;

// One parameter, in the order of the command's words: a boolean (`flag`)
// or a number (`number`) field of the record.
struct Parameter {
  // The format must suit the field: %s for a row with a flag, %d for a row with a number, because
  // Show picks the printf argument by the kind of field.
  const char* line;  // display line, not translated
  // Exactly one of the two member pointers is set in a row, and the other is null. Show and Set
  // test this one and take the number when it is null, so a row with neither would read through a
  // null member pointer.
  SaHpiUint8T Restrictions::*flag;
  SaHpiUint32T Restrictions::*number;
  // Stored untranslated and translated when Set prints it.
  const char* bad;  // message for a value that does not convert
};

// The order of the rows is the syntax of the command: Set puts word i into row i. With "true true
// 90 ..." the third word, 90, lands in PasswordAgingInterval. Moving a row therefore changes what
// existing command lines mean, as well as the order of the display.
const Parameter kParameters[] = {
    {"   AllowMultipleLogons: %s\n", &Restrictions::AllowMultipleLogons, nullptr,
     "expected 'true' or 'false' for Allow Multiple Logons parameter of the command"},
    {"   PasswordAging: %s\n", &Restrictions::PasswordAgingEnabled, nullptr,
     "expected 'true' or 'false' for Password Aging parameter of the command"},
    {"   PasswordAgingInterval (days): %d\n", nullptr, &Restrictions::PasswordAgingInterval,
     "Password Aging Interval (number) expected:"},
    {"   IdleTimeout (seconds): %d\n", nullptr, &Restrictions::IdleTimeout, "Idle Timeout (number) expected:"},
    {"   LockAfterFailedAttempts: %d\n", nullptr, &Restrictions::LockAfterFailedAttempts,
     "Lock After Failed Attempts (number) expected:"},
    {"   LockTime (seconds): %d\n", nullptr, &Restrictions::LockTime, "Lock Time (number) expected:"},
    {"   StrongPasswords: %s\n", &Restrictions::StrongPasswords, nullptr,
     "expected 'true' or 'false' for Strong Passwords parameter of the command"},
    {"   MinStrongPasswordLength: %d\n", nullptr, &Restrictions::MinStrongPasswordLength,
     "Minimal Strong Password Length (number) expected:"},
    {"   AtLeastOneLcCharacter: %s\n", &Restrictions::AtLeastOneLcChar, nullptr,
     "expected 'true' or 'false' for At least One LowerCase Character parameter of the command"},
    {"   AtLeastOneUcCharacter: %s\n", &Restrictions::AtLeastOneUcChar, nullptr,
     "expected 'true' or 'false' for At least One UpperCase Character parameter of the command"},
    {"   AtLeastOneNumCharacter: %s\n", &Restrictions::AtLeastOneNumChar, nullptr,
     "expected 'true' or 'false' for At least One Numerical Character parameter of the command"},
    {"   AtLeastOneSpecCharacter: %s\n", &Restrictions::AtLeastOneSpecChar, nullptr,
     "expected 'true' or 'false' for At least One Special Character parameter of the command"},
    {"   PasswordHistoryDepth: %d\n", nullptr, &Restrictions::PasswordHistoryDepth,
     "Password History Depth (number) expected:"},
};
// Taken from the table so that the loop in Set and the case label in CmdLoginRestrictions follow a
// new row by themselves. The number 13 in the message there is plain text and must be edited by
// hand.
constexpr int kParameterCount = static_cast<int>(std::size(kParameters));

constexpr const char* kCommand = "loginrestrictions";

int Show() {
  Restrictions r{};
  if (ApiFailed(ambHpiLoginRestrictionsGet(g_SessionId, &r), "ambHpiLoginRestrictionsGet")) return -1;
  printf("%s", _("Login restrictions:\n"));
  for (const Parameter& p : kParameters) {
    if (p.flag != nullptr) {
      // The member access binds before the pointer-to-member operator, so this reads the field of
      // r that p.flag selects and then compares it with zero.
      printf(p.line, r.*p.flag != 0 ? "true" : "false");
    } else {
      printf(p.line, static_cast<int>(r.*p.number));
    }
  }
  return 0;
}

// The lock state is told only by the printed line; the result is 0 for a locked and an unlocked
// user alike, and -1 only when the query fails.
int UserStatus(const char* user) {
  const SaHpiTextBufferT name = MakeTextBuffer(user);
  SaHpiUint8T locked = 0;
  if (ApiFailed(ambHpiIsUserLocked(g_SessionId, &name, &locked), "ambHpiIsUserLocked")) return -1;
  printf(locked != 0 ? _("User %s is locked\n") : _("User %s is not locked\n"), user);
  return 0;
}

// The subcommand is checked before the controller is called, so a mistyped word cannot release a
// lock.
int Unlock(const char* subcommand, const char* user) {
  if (!SameWord(subcommand, "unlock")) {
    PrintBadArgument(_("expected 'unlock' subcommand"), kCommand);
    return -1;
  }
  const SaHpiTextBufferT name = MakeTextBuffer(user);
  return ApiFailed(ambHpiUnlockUser(g_SessionId, &name), "ambHpiUnlockUser") ? -1 : 0;
}

// Every word is converted before anything is sent. MaxStrongPasswordLength
// has no word; the controller does not take it from this call.
int Set(char** argv) {
  // The record starts zeroed, so a field without a row in the table is sent as 0 and not as stray
  // memory.
  Restrictions r{};
  for (int i = 0; i < kParameterCount; ++i) {
    const Parameter& p = kParameters[i];
    if (p.flag != nullptr) {
      const KeywordEntry* k = KeywordByKey(kBooleanKeywords, argv[i]);
      if (k == nullptr) {
        // A wrong boolean is reported with the command's name, a wrong number below with the word
        // that was typed.
        PrintBadArgument(_(p.bad), kCommand);
        return -1;
      }
      r.*p.flag = k->value;
    } else if (!ParseUint32(argv[i], r.*p.number)) {
      PrintBadArgument(_(p.bad), argv[i]);
      return -1;
    }
  }
  // The whole record goes out in one call, so a bad word anywhere in the line leaves the stored
  // restrictions as they were.
  return ApiFailed(ambHpiLoginRestrictionsSet(g_SessionId, &r), "ambHpiLoginRestrictionsSet") ? -1 : 0;
}

}  // namespace

// The number of words alone picks the action. A single word is taken as a user name, so
// "loginrestrictions unlock" asks for the state of a user called unlock.
int CmdLoginRestrictions(int argc, char** argv) {
  switch (argc) {
    case 0:
      return Show();
    case 1:
      return UserStatus(argv[0]);
    case 2:
      return Unlock(argv[0], argv[1]);
    // This exact count is what lets Set index argv without a bound of its own.
    case kParameterCount:
      return Set(argv);
    default:
      PrintBadArgument(_("incorrect number of parameters: 0, 1, 2 or 13 parameters can be specified"), kCommand);
      return -1;
  }
}

}  // namespace ambcli
