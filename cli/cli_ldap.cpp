// ldap: the directory that verifies the logins of external accounts. The
// command shows, sets (and so enables) or disables the configuration; the
// number of words says which.
#include <cstdio>

#include "cli/cli_commands.h"
#include "client/amb_client.h"

namespace ambcli {

namespace {

// Each row ties the number carried by the HPI calls to the word typed and the name shown. Set
// looks a row up by its word and Show by its number, so a new server type needs one row here to
// work both ways, plus the message in Set that lists the accepted words.
const std::vector<KeywordEntry> kServerTypes = {{0, "openldap", "OpenLDAP"},
                                                {1, "activedirectory", "Active Directory"}};

// The result skips the translation call, so the display keeps the same English words that Set
// expects for its flags.
const char* TrueFalse(SaHpiUint8T flag) { return flag != 0 ? "true" : "false"; }

// Show and Set share these text fields. The empty braces zero each buffer, so a field for which
// Set gets no word still goes to the controller as an empty text.
struct LdapTexts {
  SaHpiTextBufferT uri{}, certificate{}, bindDn{}, bindPassword{}, searchBase{}, loginAttribute{}, objectClass{},
      subfilter{}, extra{};
};

// The bind password never leaves the controller in clear for the display:
// a stored one shows as stars.
int Show() {
  SaHpiUint8T enabled = 0, ssl = 0, anonymous = 0;
  SaHpiUint32T type = 0, port = 0;
  LdapTexts t;
  // One call fills every value, and nothing is printed before it succeeds, so a failure leaves no
  // half-shown configuration.
  if (ApiFailed(ambHpiLDAPConfigurationGet(g_SessionId, &enabled, &t.uri, &type, &ssl, &port, &t.certificate,
                                           &anonymous, &t.bindDn, &t.bindPassword, &t.searchBase, &t.loginAttribute,
                                           &t.objectClass, &t.subfilter, &t.extra),
                "ambHpiLDAPConfigurationGet")) {
    return -1;
  }
  printf("LDAP: %s\n", enabled != 0 ? _("enabled") : _("disabled"));
  printf(_("   Server URI: %s\n"), TextOf(t.uri).c_str());
  // The type is 32 bits wide while the table is searched by an 8-bit value. Without the range test
  // a type of 256 would be cut to 0 and show as OpenLDAP; it prints as blank instead.
  printf(_("   Server type: %s\n"), type <= 0xFF ? KeywordDisplayByValue(kServerTypes, static_cast<uint8_t>(type)) : "");
  printf(_("   Use SSL: %s\n"), TrueFalse(ssl));
  // Port and certificate count only with SSL on, matching Set, which takes those two words only
  // then.
  if (ssl != 0) {
    printf(_("   SSL Port: %d\n"), static_cast<int>(port));
    printf(_("   Server certificate: %s\n"), TextOf(t.certificate).c_str());
  }
  printf(_("   Use anonymous bind: %s\n"), TrueFalse(anonymous));
  if (anonymous == 0) {
    printf(_("   Bind DN: %s\n"), TextOf(t.bindDn).c_str());
    // Only the length is tested, and the number of stars is fixed, so the output does not give
    // away how long the password is. An empty password prints as blank.
    printf(_("   Bind password: %s\n"), t.bindPassword.DataLength != 0 ? "********" : "");
  }
  printf(_("   Search base DN: %s\n"), TextOf(t.searchBase).c_str());
  printf(_("   Login name attribute: %s\n"), TextOf(t.loginAttribute).c_str());
  printf(_("   User entry object class: %s\n"), TextOf(t.objectClass).c_str());
  printf(_("   User search subfilter: %s\n"), TextOf(t.subfilter).c_str());
  if (t.extra.DataLength != 0) printf(_("   Extra config options:\n%s\n"), TextOf(t.extra).c_str());
  return 0;
}

// The API call has already run when its result arrives here; the function name serves only the
// error message. Enabling and disabling both end here, so both print the reboot notice.
int Done(SaErrorT rv, const char* function) {
  if (ApiFailed(rv, function)) return -1;
  printf("%s", _("KTR device reboot is needed to activate new LDAP configuration.\n"));
  PrintSuccess();
  return 0;
}

// A "true" or "false" word at `at`; false with the message printed.
bool FlagWord(int argc, char** argv, int at, const char* missing, const char* bad, SaHpiUint8T& flag) {
  // The bound is tested before argv is read, so callers may pass a position just past the last
  // word.
  if (at >= argc) {
    PrintMissing(missing);
    return false;
  }
  const KeywordEntry* k = KeywordByKey(kBooleanKeywords, argv[at]);
  if (k == nullptr) {
    PrintBadArgument(bad, "ldap");
    return false;
  }
  flag = k->value;
  return true;
}

// The words are positional, and the flags decide how many follow: URI, type, SSL flag, port and
// certificate if SSL is true, anonymous flag, bind DN and password if it is false, then the
// optional words. For "URI openldap false true BASE" the index goes from 2 to 4 over the two
// flags, and BASE becomes the search base. The caller ensures that the first two words exist.
int Set(int argc, char** argv) {
  LdapTexts t;
  t.uri = MakeTextBuffer(argv[0]);
  const KeywordEntry* type = KeywordByKey(kServerTypes, argv[1]);
  if (type == nullptr) {
    PrintBadArgument(_("expecting LDAP server type 'openldap' or 'activedirectory'"), "ldap");
    return -1;
  }
  SaHpiUint8T ssl = 0, anonymous = 0;
  SaHpiUint32T port = 0;
  int at = 2;
  if (!FlagWord(argc, argv, at++, _("Use SSL"), _("expecting 'true' or 'false' for Use SSL parameter of the command"),
                ssl)) {
    return -1;
  }
  // Takes the next required word. The index is captured by reference and moves on only when a word
  // was there, so the steps below stay in line with argv.
  const auto word = [&](const char* missing, SaHpiTextBufferT& text) {
    if (at >= argc) {
      PrintMissing(missing);
      return false;
    }
    text = MakeTextBuffer(argv[at++]);
    return true;
  };
  if (ssl != 0) {
    if (at >= argc) {
      PrintMissing(_("SSL Port"));
      return -1;
    }
    // The port is parsed here and not by the lambda because it is a number, so the index has to be
    // moved on by hand afterwards.
    if (!ParseUint32(argv[at], port)) {
      PrintBadArgument(_("SSL port (number) expected:"), argv[at]);
      return -1;
    }
    ++at;
    if (!word(_("Server certificate"), t.certificate)) return -1;
  }
  if (!FlagWord(argc, argv, at++, _("Use anonymous bind"),
                _("expecting 'true' or 'false' for Use Anonymous parameter of the command"), anonymous)) {
    return -1;
  }
  if (anonymous == 0 && (!word(_("Bind DN"), t.bindDn) || !word(_("Bind password"), t.bindPassword))) return -1;
  // The optional words fill the fields strictly in this order and stop when argv ends. To give a
  // subfilter, the three words before it must be given too.
  for (SaHpiTextBufferT* optional : {&t.searchBase, &t.loginAttribute, &t.objectClass, &t.subfilter, &t.extra}) {
    if (at < argc) *optional = MakeTextBuffer(argv[at++]);
  }
  return Done(ambHpiLDAPConfigurationEnable(g_SessionId, &t.uri, type->value, ssl, port, &t.certificate, anonymous,
                                            &t.bindDn, &t.bindPassword, &t.searchBase, &t.loginAttribute,
                                            &t.objectClass, &t.subfilter, &t.extra),
              "ambHpiLDAPConfigurationEnable");
}

}  // namespace

// A lone word can only be a subcommand. Two or more words go to Set, which relies on that count
// when it reads its first two words unchecked.
int CmdLdap(int argc, char** argv) {
  if (argc == 0 || (argc == 1 && SameWord(argv[0], "info"))) return Show();
  if (argc == 1 && SameWord(argv[0], "disable")) {
    return Done(ambHpiLDAPConfigurationDisable(g_SessionId), "ambHpiLDAPConfigurationDisable");
  }
  if (argc == 1) {
    PrintBadArgument(_("expecting 'disable' or 'info' command"), "ldap");
    return -1;
  }
  return Set(argc, argv);
}

}  // namespace ambcli
