// LDAP login of device users: the name-service switch and the PAM stack
// switched between local accounts and local plus LDAP accounts, the LDAP
// client configuration "/etc/ldap.conf" written from a board template and
// the settings and read back, and the "ldap" section that keeps the
// settings, the switch and the CA certificate's text. Every operation is
// static; the settings travel in the section's record (its Enable and
// ServerCertificateContent are not settings of the file).
//
// Every setting of one line becomes a directive line of ldap.conf: a
// control character in one (a line feed above all) would add directives of
// the caller's choice, so such settings are refused; the extra options are
// lines of their own and may hold line feeds, but no other control
// character.
#pragma once

#include <cstdint>
#include <string>

#include "controller/config/config_network.h"

class cAmbLDAPConfigurator {
 public:
  // True when LDAP is listed on the "passwd:", "shadow:", "group:" and
  // "netgroup:" lines of "/etc/nsswitch.conf"; false when it cannot be read.
  static bool GetLDAPEnabled(bool& enabled);
  // Adds or removes "ldap" on those lines and (un)comments the "pam_ldap.so"
  // lines of "/etc/pam.d/common-*". False when nsswitch.conf cannot be read
  // or rewritten (a file that needs no change is no failure).
  static bool SetLDAPEnabledInternal(bool enabled);
  // The same, then "Enable" stored and saved; false when either failed.
  static bool SetLDAPEnabled(bool enabled);
  // Writes "/etc/ldap.conf": the template of the server type, then the
  // settings. False (nothing written) for a setting with a control
  // character or when a file cannot be read or written.
  static bool SetLDAPConfig(const cAmbLDAPConfig& settings);
  // SetLDAPConfig, then the settings stored with the CA certificate's text
  // (read only when `readerUid` could read it: a regular file, no link, its
  // own or readable by all; 0 reads any) and the section saved.
  static bool ApplyLDAPConfig(const cAmbLDAPConfig& settings, uint32_t readerUid = 0);
  // The settings read back from "/etc/ldap.conf"; false when it cannot be read.
  static bool GetLDAPConfig(cAmbLDAPConfig& settings);
  // The stored "ldap" section applied to the files (the configuration
  // applier's step): the switch, the CA certificate file, ldap.conf. The
  // result of writing ldap.conf.
  static bool UpdateFromConfig();
  // True when no setting holds a control character where it would end its
  // line (the extra options may hold line feeds).
  static bool SettingsText(const cAmbLDAPConfig& settings);
  // The sample configuration of the diagnostic request: the board's
  // "/etc/ambc_ldap_sample.cfg" (the "ldap" section's format) when there is
  // one, else the built-in values.
  static cAmbLDAPConfig DiagnosticSample();
};
