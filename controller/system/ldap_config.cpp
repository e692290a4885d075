/*
 * Switches LDAP login on and off in nsswitch.conf and the PAM files, generates and parses
 * ldap.conf, and brings these files in line with the stored "ldap" record. ApplyLDAPConfig and
 * SetLDAPEnabled change the system files first and the record only after that succeeded, while
 * UpdateFromConfig goes the other way, from record to files. GeneratedSection and GetLDAPConfig
 * are a pair: the header comments and directives one writes are what the other recognises, so a
 * format change must be made in both. The class keeps no state of its own; what is shared is the
 * files and g_AmbConfig.LDAP, which UpdateFromConfig copies under the configuration mutex.
 */
#include "controller/system/ldap_config.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <fstream>
#include <mutex>
#include <string>
#include <vector>

#include "common/amb_platform.h"
#include "common/eal_log.h"
#include "controller/config/config_store.h"
#include "controller/system/service_config.h"
#include "controller/system/service_lines.h"
#include "controller/system/system_files.h"

namespace {

constexpr const char* kNsswitch = "/etc/nsswitch.conf";
constexpr const char* kPamFiles[] = {"/etc/pam.d/common-account", "/etc/pam.d/common-auth",
                                     "/etc/pam.d/common-password", "/etc/pam.d/common-session"};
constexpr const char* kLdapConf = "/etc/ldap.conf";
constexpr const char* kOpenLdapTemplate = "/etc/ldapsettings.openldap";
constexpr const char* kWindowsTemplate = "/etc/ldapsettings.win";
constexpr const char* kSampleFile = "/etc/ambc_ldap_sample.cfg";
// The three header lines are more than decoration: GetLDAPConfig compares whole lines with them to
// recover the server type and to find where the extra options start. A changed text here makes
// files written earlier read back differently.
constexpr const char* kOpenLdapHeader = "# OpenLDAP Configuration";
constexpr const char* kWindowsHeader = "# Active Directory Configuration";
constexpr const char* kExtraHeader = "# Extra Configuration Options";
constexpr const char* kCertificateBegin = "-----BEGIN CERTIFICATE-----";
// ldap.conf holds the bind password: a new one is private to root.
constexpr int kLdapConfMode = 0600;
// Used only when the certificate file does not exist yet; an existing file keeps its own
// permission bits.
constexpr int kCertificateMode = 0644;
constexpr size_t kMaxCertificate = 16384;
// The ServerType value that selects the Windows template and header; 0 is OpenLDAP, and
// SetLDAPConfig treats other values as OpenLDAP too, with a warning.
constexpr int kActiveDirectory = 1;

// The nsswitch.conf databases that list "ldap" when it is on, with their
// bit of the enable mask (tested in this order: "group:" is part of
// "netgroup:").
struct Database {
  // Searched for anywhere in the line, colon included, so it need not stand at the start.
  const char* key;
  unsigned bit;
};
constexpr Database kDatabases[] = {{"passwd:", 1}, {"netgroup:", 2}, {"shadow:", 4}, {"group:", 8}};
// The sum of the bits above, 1 + 2 + 4 + 8. It must grow with the table, since GetLDAPEnabled
// stops reading and reports "enabled" on exactly this value.
constexpr unsigned kAllDatabases = 15;

// The carriage return counts as blank so that an empty line with a CR LF ending is still skipped
// as empty.
bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\r'; }

// Leaves `text` as it was when the file cannot be opened; an empty file is a success with empty
// text.
bool ReadText(const std::string& path, std::string& text) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  text.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return !in.bad();
}

// The generated part of ldap.conf.
std::string GeneratedSection(const cAmbLDAPConfig& s, bool activeDirectory) {
  // The leading line feed sets the section apart from the template text that SetLDAPConfig puts
  // before it.
  std::string out = std::string("\n") + (activeDirectory ? kWindowsHeader : kOpenLdapHeader) + "\n\n";
  out += "base " + s.SearchBaseDN + "\n";
  // A bare host name gets the plain scheme; a URI that names its own
  // scheme ("ldaps://") keeps it.
  out += "uri " + std::string(s.Server.find("://") == std::string::npos ? "ldap://" : "") + s.Server + "\n";
  // Port 0 means "not set" and writes no directive, so the client's default applies.
  if (s.UseSSL && s.SSLPort != 0) out += "port " + std::to_string(s.SSLPort) + "\n";
  // An anonymous bind is expressed by leaving both directives out; GetLDAPConfig infers it from
  // the missing "binddn".
  if (!s.UseAnonymous) out += "binddn " + s.BindDN + "\nbindpw " + s.BindPassword + "\n";
  if (!s.LoginAttribute.empty()) out += "pam_login_attribute " + s.LoginAttribute + "\n";
  const std::string& oc = s.UserEntryObjectClass;
  const std::string& filter = s.UserSearchSubfilter;
  if (!oc.empty() && !filter.empty()) {
    // Both parts are joined by a logical "and": class "User" with subfilter "cn=a" gives
    // "&(objectclass=User)(cn=a)". The subfilter is stored without its outer parentheses, which
    // are added here and taken off again by ReadFilter.
    out += "pam_filter &(objectclass=" + oc + ")(" + filter + ")\n";
  } else if (!oc.empty()) {
    out += "pam_filter objectclass=" + oc + "\n";
  } else if (!filter.empty()) {
    out += "pam_filter " + filter + "\n";
  }
  if (s.UseSSL) {
    out += "ssl start_tls\n";
    if (!s.ServerCertificate.empty()) out += "tls_cacertfile " + s.ServerCertificate + "\n";
  }
  if (!s.ExtraConfigOptions.empty()) {
    // This block has to stay last, because GetLDAPConfig takes every directive after the header as
    // an extra option.
    out += std::string("\n") + kExtraHeader + "\n\n";
    for (const std::string& line : amb::servicelines::SplitLines(s.ExtraConfigOptions, true)) out += line + "\n";
  }
  return out;
}

// The object class and subfilter of a "pam_filter" value, as the generated
// section writes them.
void ReadFilter(const std::string& value, std::string& objectClass, std::string& subfilter) {
  objectClass.clear();
  subfilter.clear();
  static const std::string kKey = "objectclass=";
  const size_t at = value.find(kKey);
  // Without an object class the whole value is the subfilter, matching the last case of
  // GeneratedSection.
  if (at == std::string::npos) {
    subfilter = value;
    return;
  }
  const size_t begin = at + kKey.size();
  // For "&(objectclass=User)(cn=a)" the key is at 2, the class begins at 14 and ends at the ")" at
  // 18, which yields "User". For a bare "objectclass=User" there is no end character and the class
  // runs to the end of the value.
  const size_t end = value.find_first_of(" )\t\r", begin);
  objectClass = value.substr(begin, end == std::string::npos ? std::string::npos : end - begin);
  // Only the combined form "&(objectclass=...)" carries a subfilter; the test of `at` also keeps
  // `at - 2` from wrapping below zero.
  if (at < 2 || value.compare(at - 2, 2, "&(") != 0 || end == std::string::npos || value[end] != ')') return;
  // Cuts the class term out and keeps what surrounds it: "(cn=a)" remains in the example, and the
  // next line strips the outer parentheses to give "cn=a".
  std::string rest = value.substr(0, at - 2) + value.substr(end + 1);
  if (rest.size() > 1 && rest.front() == '(' && rest.back() == ')') rest = rest.substr(1, rest.size() - 2);
  subfilter = rest;
}

// The CA certificate's text when `readerUid` could read the file: a
// regular file, no link, its own or readable by all (0: any); at most
// 16384 bytes, up to the first zero byte. Empty otherwise.
std::string CertificateText(const std::string& name, uint32_t readerUid) {
  const std::string path = amb::SysPath(name);
  // O_NOFOLLOW makes the open fail when the last path component is a link, and O_NONBLOCK keeps it
  // from waiting for a writer when the path is a FIFO.
  const int fd = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return std::string();
  struct stat st {};
  std::string text;
  // The checks run on the open descriptor, not on the path, so they hold for the very file that is
  // read below even if the name is replaced in between.
  const bool readable = fstat(fd, &st) == 0 && S_ISREG(st.st_mode) &&
                        (readerUid == 0 || st.st_uid == readerUid || (st.st_mode & S_IROTH) != 0);
  if (readable) {
    amb::ReadDescriptor(fd, text, kMaxCertificate);
    // Without a zero byte `find` gives npos, the largest size_t, and the minimum is then the full
    // size.
    text.resize(std::min(text.size(), text.find('\0')));
  } else {
    eal_log(EAL_ZONE_ERROR, "cAmbLDAPConfigurator::ApplyLDAPConfig: %s is not a file the caller may read\n",
            path.c_str());
  }
  close(fd);
  return text;
}

// A path the stored certificate may be written to: absolute, without "..".
bool CertificatePath(const std::string& name) {
  if (name.empty() || name[0] != '/') return false;
  size_t start = 0;
  // Walks the components between slashes: "/a/../b" gives "", "a" and then "..", which is refused,
  // while "/a/..b" passes because only a component of exactly two dots counts. The loop ends once
  // `start` has moved past the end of the name.
  for (size_t end; start <= name.size(); start = end + 1) {
    end = name.find('/', start);
    if (end == std::string::npos) end = name.size();
    if (name.compare(start, end - start, "..") == 0 && end - start == 2) return false;
  }
  return true;
}

// Writes the stored CA certificate back to its file, only where that can
// hold nothing else: certificate text, to a file that is absent or a
// regular one beginning "-----BEGIN".
void WriteCertificate(const std::string& name, const std::string& content) {
  const std::string path = amb::SysPath(name);
  const char* refused = nullptr;
  struct stat st {};
  int mode = kCertificateMode;
  // Also stops empty content, which is what CertificateText returns for a file it could not read;
  // otherwise an existing certificate would be replaced by nothing.
  if (content.compare(0, std::string(kCertificateBegin).size(), kCertificateBegin) != 0) {
    refused = "the stored content is no certificate";
  } else if (!CertificatePath(name)) {
    refused = "the path is not absolute or names \"..\"";
  } else if (lstat(path.c_str(), &st) == 0) {
    std::string head;
    if (!S_ISREG(st.st_mode)) {
      refused = "a link or no plain file is there";
    } else if (!ReadText(path, head) || head.compare(0, 10, "-----BEGIN") != 0) {
      refused = "the file there holds no certificate";
    }
    mode = static_cast<int>(st.st_mode & 0777);
  }
  if (refused != nullptr) {
    eal_log(EAL_ZONE_ERROR, "cAmbLDAPConfigurator::UpdateFromConfig(): server certificate not written to %s: %s\n",
            path.c_str(), refused);
    return;
  }
  auto lock = amb::LockSystemFile(path);
  const amb::FileReplaceResult written = amb::ReplaceFileContent(path, content, mode);
  if (written.step == amb::FileReplaceStep::kOpen) {
    eal_log(EAL_ZONE_ERROR,
            "cAmbLDAPConfigurator::UpdateFromConfig(): failed to write down server certificate content to file\n");
  } else if (!written.ok()) {
    eal_log(EAL_ZONE_ERROR,
            "cAmbLDAPConfigurator::UpdateFromConfig(): failed to write down server certificate content to file, "
            "l=%d, len=%d\n",
            0, static_cast<int>(content.size()));
  }
}

// The settings of one line.
std::array<const std::string*, 8> OneLineSettings(const cAmbLDAPConfig& s) {
  // The pointers lead into `s` and are valid only as long as it lives. A new setting that
  // GeneratedSection writes on one line must be added here, or SettingsText will not check it.
  return {&s.Server,         &s.ServerCertificate, &s.BindDN,
          &s.BindPassword,   &s.SearchBaseDN,      &s.LoginAttribute,
          &s.UserEntryObjectClass, &s.UserSearchSubfilter};
}

}  // namespace

bool cAmbLDAPConfigurator::SettingsText(const cAmbLDAPConfig& s) {
  // (The agent's line rule is the rule of every such file.)
  for (const std::string* text : OneLineSettings(s)) {
    if (!cAmbServiceConfig::SnmpConfText(*text, false)) return false;
  }
  // Extra options are checked line by line, after splitting, so the line feeds between them are
  // accepted while other control characters are still found.
  for (const std::string& line : amb::servicelines::SplitLines(s.ExtraConfigOptions, true)) {
    if (!cAmbServiceConfig::SnmpConfText(line, false)) return false;
  }
  return true;
}

// Collects one bit per database whose line mentions "ldap" and demands all four: with passwd,
// shadow and group alone the mask is 1 + 4 + 8 = 13 and the result is "not enabled". `enabled` is
// left unset when the file cannot be opened.
bool cAmbLDAPConfigurator::GetLDAPEnabled(bool& enabled) {
  std::ifstream in(amb::SysPath(kNsswitch));
  if (!in) {
    eal_log(EAL_ZONE_ERROR, "cAmbLDAPConfigurator::GetLDAPEnabled: error opening nsswitch.conf\n");
    return false;
  }
  unsigned mask = 0;
  int lineNo = 0;
  std::string line;
  while (mask != kAllDatabases && std::getline(in, line)) {
    ++lineNo;
    if (line.find("ldap") == std::string::npos) continue;
    eal_log(EAL_ZONE_INFO, "Found ldap on line %d\n", lineNo);
    for (const Database& db : kDatabases) {
      if (line.find(db.key) == std::string::npos) continue;
      eal_log(EAL_ZONE_INFO, "Found %s on line %d\n", db.key, lineNo);
      mask |= db.bit;
      // A line counts for one database only; going on would let a "netgroup:" line set the
      // "group:" bit as well.
      break;
    }
  }
  eal_log(EAL_ZONE_INFO, "Total %d lines, eof=%d\n", lineNo, in.eof() ? 1 : 0);
  enabled = mask == kAllDatabases;
  eal_log(EAL_ZONE_ERROR, "cAmbLDAPConfigurator::GetLDAPEnabled: mask=%x, enabled=%d\n", mask, enabled ? 1 : 0);
  return true;
}

// Edits nsswitch.conf first and then each PAM file. The line callbacks return true only when they
// changed the line, so repeating the call with the same value changes nothing further. A PAM file
// that fails is logged and makes the result false, but the remaining ones are still processed.
bool cAmbLDAPConfigurator::SetLDAPEnabledInternal(bool enabled) {
  cAmbServiceConfig::KeyList keys;
  for (const Database& db : kDatabases) keys.push_back(db.key);
  const std::string nsswitch = amb::SysPath(kNsswitch);
  // A missing file would read as "no line to change".
  const bool readable = access(nsswitch.c_str(), R_OK) == 0;
  const cAmbServiceConfig::EditResult edited =
      readable ? cAmbServiceConfig::EditConfigFileLines(kNsswitch, keys,
                                                        [enabled](std::string& line) {
                                                          const size_t at = line.find("ldap");
                                                          // The line already is in the wanted state: "ldap"
                                                          // present when enabling, or absent when disabling.
                                                          if (enabled == (at != std::string::npos)) return false;
                                                          if (enabled) {
                                                            eal_log(EAL_ZONE_INFO,
                                                                    "cAmbLDAPConfigurator::SetLDAPEnabledInternal: "
                                                                    "Adding ldap to line %s\n",
                                                                    line.c_str());
                                                            line += " ldap";
                                                          } else {
                                                            eal_log(EAL_ZONE_INFO,
                                                                    "cAmbLDAPConfigurator::SetLDAPEnabledInternal: "
                                                                    "Removing ldap from line %s\n",
                                                                    line.c_str());
                                                            // Takes one blank before the word along with it: in
                                                            // "passwd: files ldap" the word is at 14, so 5
                                                            // characters from 13 are erased and "passwd: files"
                                                            // remains. This undoes exactly what enabling
                                                            // appended.
                                                            const size_t from = at > 0 && line[at - 1] == ' ' ? at - 1 : at;
                                                            line.erase(from, at + 4 - from);
                                                          }
                                                          return true;
                                                        })
               : cAmbServiceConfig::EditResult::kFailed;

  bool pamWritten = true;
  for (const char* pam : kPamFiles) {
    const auto pamEdit = cAmbServiceConfig::EditConfigFileLines(pam, {"pam_ldap.so"}, [enabled](std::string& line) {
      size_t first = line.find_first_not_of(" \t");
      if (first == std::string::npos) return false;
      if (!enabled) {
        // A line already commented out is left alone, so repeated disabling does not pile up "#"
        // characters.
        if (line[first] == '#') return false;
        line.insert(first, 1, '#');
        return true;
      }
      bool changed = false;
      // Removes every leading "#", also with blanks between them: "# #auth" becomes " #auth" and
      // then " auth". The position is searched anew each time because erasing may uncover blanks.
      while (first != std::string::npos && line[first] == '#') {
        line.erase(first, 1);
        changed = true;
        first = line.find_first_not_of(" \t");
      }
      return changed;
    });
    if (pamEdit == cAmbServiceConfig::EditResult::kFailed) {
      eal_log(EAL_ZONE_ERROR, "cAmbLDAPConfigurator::SetLDAPEnabledInternal: %s could not be updated\n", pam);
      pamWritten = false;
    }
  }
  const bool ok = pamWritten && (edited == cAmbServiceConfig::EditResult::kChanged ||
                                 edited == cAmbServiceConfig::EditResult::kNoLineChanged);
  if (ok) {
    eal_log(EAL_ZONE_INFO, "cAmbLDAPConfigurator::SetLDAPEnabledInternal: success for enabled=%d\n", enabled ? 1 : 0);
  } else {
    eal_log(EAL_ZONE_ERROR, "cAmbLDAPConfigurator::SetLDAPEnabledInternal: %s could not be updated\n",
            nsswitch.c_str());
  }
  return ok;
}

bool cAmbLDAPConfigurator::SetLDAPEnabled(bool enabled) {
  // The files come first: when they cannot be switched, the stored Enable keeps its old value.
  if (!SetLDAPEnabledInternal(enabled)) return false;
  return amb::CfgChangeSaved(&cAmbConfig::LDAP, &cAmbConfig::SaveLDAP,
                             [enabled](cAmbLDAPConfig& l) { l.Enable = enabled; });
}

// Builds the complete new content in memory and replaces ldap.conf in one step at the end, so a
// refused setting or an unreadable template leaves the current file untouched. Directives added to
// ldap.conf by hand are lost, since the base is always the template.
bool cAmbLDAPConfigurator::SetLDAPConfig(const cAmbLDAPConfig& settings) {
  if (!SettingsText(settings)) {
    eal_log(EAL_ZONE_ERROR, "cAmbLDAPConfigurator::SetLDAPConfig: refused a setting with control characters\n");
    return false;
  }
  bool activeDirectory = settings.ServerType == kActiveDirectory;
  if (settings.ServerType != 0 && !activeDirectory) {
    eal_log(EAL_ZONE_WARNING, "cAmbLDAPConfigurator::SetLDAPConfig: incorrect server type: %d, defaulting to OpenLDAP\n",
            static_cast<int>(settings.ServerType));
  }
  const char* templateFile = activeDirectory ? kWindowsTemplate : kOpenLdapTemplate;
  std::string text;
  if (!ReadText(amb::SysPath(templateFile), text)) {
    eal_log(EAL_ZONE_ERROR,
            "cAmbLDAPConfigurator::SetLDAPConfig: error opening input file %s or main config file /etc/ldap.conf\n",
            templateFile);
    return false;
  }
  std::string content;
  // Ends each template line with a line feed, so the generated section starts on a line of its own
  // even if the template's last line has none.
  for (const std::string& line : amb::servicelines::SplitLines(text, false)) content += line + "\n";
  content += GeneratedSection(settings, activeDirectory);

  const std::string path = amb::SysPath(kLdapConf);
  // Taken before the mode is read and held until the function returns, so reading the permissions
  // and replacing the file form one step for other holders of this lock.
  auto lock = amb::LockSystemFile(path);
  struct stat st {};
  // An existing ldap.conf keeps its permission bits; the private default applies only when the
  // file is created.
  const int mode = stat(path.c_str(), &st) == 0 ? static_cast<int>(st.st_mode & 0777) : kLdapConfMode;
  if (!amb::ReplaceFileContent(path, content, mode).ok()) {
    eal_log(EAL_ZONE_ERROR, "cAmbLDAPConfigurator::SetLDAPConfig: error writing file\n");
    return false;
  }
  return true;
}

bool cAmbLDAPConfigurator::ApplyLDAPConfig(const cAmbLDAPConfig& settings, uint32_t readerUid) {
  if (!SetLDAPConfig(settings)) return false;
  // Read before the record is changed, so the file access stays out of the change callback. An
  // empty path gives empty content, which also clears a certificate stored earlier.
  const std::string certificate =
      settings.ServerCertificate.empty() ? std::string() : CertificateText(settings.ServerCertificate, readerUid);
  return amb::CfgChangeSaved(&cAmbConfig::LDAP, &cAmbConfig::SaveLDAP, [&](cAmbLDAPConfig& l) {
    // The caller's Enable is ignored: the switch belongs to SetLDAPEnabled, so the stored value is
    // saved across the assignment of the whole record.
    const bool enable = l.Enable;
    l = settings;
    l.Enable = enable;
    l.ServerCertificateContent = certificate;
  });
}

// Parses the whole file, template lines included. A directive that occurs twice takes its last
// value, so the generated section, standing at the end, wins over the template.
bool cAmbLDAPConfigurator::GetLDAPConfig(cAmbLDAPConfig& s) {
  std::ifstream in(amb::SysPath(kLdapConf));
  if (!in) {
    eal_log(EAL_ZONE_ERROR, "cAmbLDAPConfigurator::GetLDAPConfig: error opening ldap.conf\n");
    return false;
  }
  s = cAmbLDAPConfig();
  // Assumed until a "binddn" line proves otherwise.
  s.UseAnonymous = true;
  bool extra = false;
  int lineNo = 0;
  std::string line;
  while (std::getline(in, line)) {
    ++lineNo;
    size_t first = 0;
    while (first < line.size() && IsSpace(line[first])) ++first;
    if (first == line.size()) continue;
    const std::string t = line.substr(first);
    // The three header lines begin with "#" themselves, so they have to be recognised before
    // comments are skipped below.
    if (t == kExtraHeader) {
      extra = true;
      continue;
    }
    if (t == kOpenLdapHeader || t == kWindowsHeader) {
      s.ServerType = t == kWindowsHeader ? kActiveDirectory : 0;
      continue;
    }
    if (t[0] == '#') continue;
    if (extra) {
      // Joins the options with line feeds but none at the end, giving "aa = AAA\nbb = BBB" for two
      // lines. Comments, blank lines and indentation among them are not read back.
      s.ExtraConfigOptions += (s.ExtraConfigOptions.empty() ? "" : "\n") + t;
      continue;
    }
    if (t.compare(0, 3, "ssl") == 0) {
      s.UseSSL = true;
      continue;
    }
    size_t end = 0;
    while (end < t.size() && !IsSpace(t[end]) && t[end] != '\n') ++end;
    size_t value = end;
    while (value < t.size() && IsSpace(t[value])) ++value;
    // A keyword without a value is ignored, and the field keeps its default.
    if (value == t.size()) continue;
    const std::string keyword = t.substr(0, end);
    const std::string v = t.substr(value);
    if (keyword == "base") {
      s.SearchBaseDN = v;
    } else if (keyword == "uri") {
      s.Server = v.compare(0, 7, "ldap://") == 0 ? v.substr(7) : v;
    } else if (keyword == "binddn") {
      s.BindDN = v;
      s.UseAnonymous = false;
    } else if (keyword == "bindpw") {
      s.BindPassword = v;
    } else if (keyword == "tls_cacertfile") {
      s.ServerCertificate = v;
    } else if (keyword == "pam_login_attribute") {
      s.LoginAttribute = v;
    } else if (keyword == "port") {
      try {
        // std::stoi throws for text that does not start with a number and for values beyond int.
        // Both end as 0, the value for which no "port" line is written.
        s.SSLPort = std::stoi(v);
      } catch (const std::exception&) {
        eal_log(EAL_ZONE_ERROR, "cAmbLDAPConfigurator::GetLDAPConfig: cannot convert port number: %s\n", v.c_str());
        s.SSLPort = 0;
      }
    } else if (keyword == "pam_filter") {
      ReadFilter(v, s.UserEntryObjectClass, s.UserSearchSubfilter);
    }
  }
  eal_log(EAL_ZONE_INFO, "Total %d lines, eof=%d\n", lineNo, in.eof() ? 1 : 0);
  return true;
}

// Copies the record under the mutex and releases it before any file work. With the switch off in
// both places nothing is touched. With Enable stored, the certificate and ldap.conf are written
// before the switch is turned on, so the new configuration is in place when LDAP lookups begin.
bool cAmbLDAPConfigurator::UpdateFromConfig() {
  cAmbLDAPConfig stored;
  {
    std::lock_guard<std::recursive_mutex> lock(cAmbConfig::Mutex());
    stored = g_AmbConfig.LDAP;
  }
  bool on = false;
  const bool read = GetLDAPEnabled(on);
  // An nsswitch.conf that could not be read is handled like one with LDAP on, so disabling is
  // attempted rather than skipped on an unknown state.
  if (!read || on) {
    if (!stored.Enable) SetLDAPEnabledInternal(false);
  } else if (!stored.Enable) {
    return true;
  }
  if (!stored.ServerCertificate.empty()) WriteCertificate(stored.ServerCertificate, stored.ServerCertificateContent);
  const bool written = SetLDAPConfig(stored);
  if (stored.Enable) SetLDAPEnabledInternal(true);
  return written;
}

// A missing sample file leads to the built-in values without a log entry; one that does not parse
// or load is logged first.
cAmbLDAPConfig cAmbLDAPConfigurator::DiagnosticSample() {
  cAmbLDAPConfig sample;
  const std::string path = amb::SysPath(kSampleFile);
  std::string text;
  if (ReadText(path, text)) {
    try {
      if (sample.Load(AmbJson::parse(text))) return sample;
    } catch (const std::exception&) {
    }
    eal_log(EAL_ZONE_ERROR, "cAmbLDAPConfigurator::DiagnosticSample: %s is no LDAP configuration\n", path.c_str());
  }
  // Starts from a fresh record, because a failed Load may already have filled some fields.
  sample = cAmbLDAPConfig();
  sample.Server = "ad.example.com";
  sample.ServerType = kActiveDirectory;
  sample.UseSSL = true;
  sample.SSLPort = 390;
  sample.ServerCertificate = "/etc/cert/cert.dat";
  sample.UseAnonymous = false;
  sample.BindDN = "bind-user";
  sample.BindPassword = "tulip-crane";
  sample.SearchBaseDN = "dc=example,dc=com";
  sample.LoginAttribute = "sAMAccountName";
  sample.UserEntryObjectClass = "User";
  sample.ExtraConfigOptions = "aa = AAA\nbb = BBB";
  return sample;
}
