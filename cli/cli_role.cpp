// role: the named sets of privileges that users hold, with the privileges
// given by their keys or as hexadecimal masks.
#include <cstdio>

#include "cli/cli_commands.h"
#include "cli/cli_privileges.h"
#include "cli/cli_user.h"
#include "client/amb_client.h"

namespace ambcli {

namespace {


// Common output of both ways to show a role. With kNoIndex the number is left out of the heading.
// The masks are cast to unsigned long long because %llX requires that type, whatever SaHpiUint64T
// is.
void PrintRoleBlock(SaHpiUint32T index, const std::string& name, const SaHpiTextBufferT& description,
                    SaHpiUint64T privileges, SaHpiUint64T outlets) {
  if (index == kNoIndex) {
    printf("%s", _("Role: "));
  } else {
    printf(_("Role (%d): "), static_cast<int>(index));
  }
  printf(_("%1$s\nDescription:\n%2$s\nPrivileges: (0x%3$016llX 0x%4$016llX)\n"), name.c_str(),
         TextOf(description).c_str(), static_cast<unsigned long long>(privileges),
         static_cast<unsigned long long>(outlets));
  PrintPrivileges(privileges);
  printf("\n");
}

// Prints one role and hands back through `next` the index the library gives as the following one.
// List passes this function to ListByIndex as the step of its walk; Show calls it for a single
// role and drops `next`.
bool ShowByIndex(SaHpiUint32T index, SaHpiUint32T& next) {
  SaHpiTextBufferT name{}, description{};
  SaHpiUint64T privileges = 0, outlets = 0;
  if (ApiFailed(ambHpiRoleInfoGetByIndex(g_SessionId, index, &next, &name, &description, &privileges, &outlets),
                "ambHpiRoleInfoGetByIndex")) {
    return false;
  }
  PrintRoleBlock(index, TextOf(name), description, privileges, outlets);
  return true;
}

int List(int argc, char** argv) {
  return ListByIndex(argc, argv, _("too many options in the 'role list' command:"), ShowByIndex);
}

int Show(int argc, char** argv) {
  // The first function takes an index and returns true on success; the second takes a name and
  // returns 0 or -1. The two conventions differ, so one body cannot simply be copied into the
  // other.
  return ShowByIndexOrName(
      argc, argv, _("role name or index"),
      [](SaHpiUint32T index) {
        SaHpiUint32T next = 0;
        return ShowByIndex(index, next);
      },
      [](const char* word) {
        const SaHpiTextBufferT name = MakeTextBuffer(word);
        SaHpiTextBufferT description{};
        SaHpiUint64T privileges = 0, outlets = 0;
        // Starts as kNoIndex so that the heading carries no false number if the call leaves it
        // unset.
        SaHpiUint32T found = kNoIndex;
        if (ApiFailed(ambHpiRoleInfoGetByName(g_SessionId, &name, &description, &privileges, &outlets, &found),
                      "ambHpiRoleInfoGetByName")) {
          return -1;
        }
        PrintRoleBlock(found, word, description, privileges, outlets);
        return 0;
      });
}

// The privilege words: keys of the named privileges, or one or two
// hexadecimal masks. False with the message printed.
bool PrivilegeWords(int argc, char** argv, SaHpiUint64T& privileges, SaHpiUint64T& outlets) {
  // Having no words is not an error here; both masks stay as they were and the caller decides what
  // that means.
  if (argc == 0) return true;
  // The first word picks the form. One or two words that do not begin with a known key are read as
  // masks, so "4 10" gives privileges 0x4 and outlets 0x10, while a lone misspelt key such as
  // "admim" gets the hexadecimal message. Three or more words are always taken as keys.
  if (argc <= 2 && PrivilegeMaskOf(argv[0]) == 0) {
    SaHpiUint64T* const masks[] = {&privileges, &outlets};
    for (int i = 0; i < argc; ++i) {
      if (!ParseUint64(argv[i], *masks[i], 16)) {
        PrintBadArgument(_("Expecting hexadecimal privilege mask:"), argv[i]);
        return false;
      }
    }
    return true;
  }
  for (int i = 0; i < argc; ++i) {
    const uint64_t mask = PrivilegeMaskOf(argv[i]);
    if (mask == 0) {
      PrintBadArgument(_("Incorrect privilege name:"), argv[i]);
      return false;
    }
    // Keys are combined by OR, so a repeated key changes nothing: "admin auth admin" gives 0x2 |
    // 0x4 = 0x6. The outlets mask stays untouched in this form.
    privileges |= mask;
  }
  return true;
}

int Create(int argc, char** argv) {
  if (argc < 1) {
    PrintMissing(_("role name"));
    return -1;
  }
  if (argc < 2) {
    PrintMissing(_("description"));
    return -1;
  }
  SaHpiUint64T privileges = 0, outlets = 0;
  if (!PrivilegeWords(argc - 2, argv + 2, privileges, outlets)) return -1;
  // A role is not created with an empty privileges mask: 0 becomes 1, the bit of "user". This also
  // replaces an explicit mask of 0, while outlets keeps its value.
  if (privileges == 0) privileges = 1;
  const SaHpiTextBufferT name = MakeTextBuffer(argv[0]), description = MakeTextBuffer(argv[1]);
  SaHpiUint32T id = 0;
  if (ApiFailed(ambHpiRoleCreate(g_SessionId, &name, &description, privileges, outlets, &id), "ambHpiRoleCreate")) {
    return -1;
  }
  printf(_("Role (%1$d) %2$s has been successfully created\n"), static_cast<int>(id), argv[0]);
  return 0;
}

int Delete(int argc, char** argv) {
  if (argc < 1) {
    PrintMissing(_("role name"));
    return -1;
  }
  const SaHpiTextBufferT name = MakeTextBuffer(argv[0]);
  if (ApiFailed(ambHpiRoleDelete(g_SessionId, &name), "ambHpiRoleDelete")) return -1;
  PrintSuccess();
  return 0;
}

int Description(int argc, char** argv) {
  if (argc < 1) {
    PrintMissing(_("role name"));
    return -1;
  }
  const SaHpiTextBufferT name = MakeTextBuffer(argv[0]);
  // One word reads the description, two write it; the success line follows in both cases.
  if (argc == 1) {
    SaHpiTextBufferT description{};
    SaHpiUint64T privileges = 0, outlets = 0;
    SaHpiUint32T index = 0;
    if (ApiFailed(ambHpiRoleInfoGetByName(g_SessionId, &name, &description, &privileges, &outlets, &index),
                  "ambHpiRoleInfoGetByName")) {
      return -1;
    }
    printf(_("%1$s\nDescription:\n%2$s\n"), argv[0], TextOf(description).c_str());
  } else {
    const SaHpiTextBufferT description = MakeTextBuffer(argv[1]);
    if (ApiFailed(ambHpiRoleDescriptionSet(g_SessionId, &name, &description), "ambHpiRoleDescriptionSet")) return -1;
  }
  PrintSuccess();
  return 0;
}

// The privileges verbs, in the order they are looked up.
using MaskCall = SaErrorT (*)(SaHpiSessionIdT, const SaHpiTextBufferT*, SaHpiUint64T, SaHpiUint64T);
// One row per verb. The three library functions share the MaskCall signature, so Privileges needs
// only one call site; `function` is the name reported when that call fails.
struct PrivilegeVerb {
  const char* word;
  MaskCall call;
  const char* function;
  const char* none;   // the message when no privilege is given
  const char* named;  // and the words it names
};
const PrivilegeVerb kPrivilegeVerbs[] = {
    {"set", ambHpiRolePrivilegesSet, "ambHpiRolePrivilegesSet", "no privileges to set in the command 'role':",
     "privileges set"},
    {"add", ambHpiRolePrivilegesAdd, "ambHpiRolePrivilegesAdd", "no privileges to add in the command 'role':",
     "privileges add"},
    {"remove", ambHpiRolePrivilegesRemove, "ambHpiRolePrivilegesRemove",
     "no privileges to remove in the command 'role':", "privileges remove"},
};

// The masks are read before the verb is looked up, so a bad privilege word
// is reported first.
int Privileges(int argc, char** argv) {
  if (argc < 1) {
    PrintBadArgument(_("'add', 'remove' or 'set' command is expected in the command 'role':"), "privileges");
    return -1;
  }
  if (argc < 2) {
    PrintMissing(_("role name"));
    return -1;
  }
  SaHpiUint64T privileges = 0, outlets = 0;
  // argv[0] is the verb and argv[1] the role, so the privilege words start at argv[2].
  if (!PrivilegeWords(argc - 2, argv + 2, privileges, outlets)) return -1;
  const PrivilegeVerb* verb = nullptr;
  for (const PrivilegeVerb& v : kPrivilegeVerbs) {
    if (verb == nullptr && SameWord(v.word, argv[0])) verb = &v;
  }
  if (verb == nullptr) return CmdNotFound(1, argv);
  // An empty privileges mask is refused before the library is called, whichever verb was given. A
  // nonzero outlets mask does not change that: "set operator 0 5" ends here as well.
  if (privileges == 0) {
    PrintBadArgument(_(verb->none), verb->named);
    return -1;
  }
  const SaHpiTextBufferT name = MakeTextBuffer(argv[1]);
  if (ApiFailed(verb->call(g_SessionId, &name, privileges, outlets), verb->function)) return -1;
  PrintSuccess();
  return 0;
}

const std::vector<CommandEntry> kRoleCommands = {
    {"list", List},
    {"show", Show},
    {"create", Create},
    {"delete", Delete},
    {"description", Description},
    {"privileges", Privileges},
    {"not_found", CmdNotFound},
};

}  // namespace

int CmdRole(int argc, char** argv) {
  // A bare "role" gives the same output as "role list".
  if (argc == 0) return List(0, argv);
  return DispatchCommand(argv[0], kRoleCommands, argc - 1, argv + 1);
}

}  // namespace ambcli
