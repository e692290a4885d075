// The operating system's service settings: the files of the web server,
// telnet, SSH, the SNMP agent and its SNMPv3 users, NTP and the DHCP client,
// read and changed line by line, the users' SSH authorized keys, and the
// control of the services that read them. Every operation is static; what
// persists lives in the files, in the marker files and in the
// "network_services" section of the configuration.
//
// Files are edited in place: a file is read line by line, an editor looks at
// the lines that hold one of its keys, and every other line is written back
// untouched (hand edits and distribution defaults survive). Every path goes
// through the platform root; the programs that change the system run through
// the board-tool gate (under a platform root: the root's stand-ins and start
// scripts only).
//
// Locking: the edits of one file are serialised by that file's lock
// (amb::LockSystemFile); the configuration record is changed and saved under
// the configuration mutex.
#pragma once

#include <cstdint>
#include <functional>
#include <set>
#include <string>
#include <vector>

struct cAmbNetworkServiceConfig;
struct cAmbSNMPv3UserConfig;

class cAmbServiceConfig {
 public:
  using KeyList = std::vector<std::string>;
  // Looks at one selected line; true stops the scan.
  using LinePredicate = std::function<bool(const std::string& line)>;
  // May change one selected line; true when it did (or wants the file
  // rewritten for it).
  using LineEditor = std::function<bool(std::string& line)>;

  // What an edit did.
  enum class EditResult {
    kChanged,        // an editor call answered true and the new file is in place
    kAppended,       // no line changed; the lines to append are in place
    kNoLineChanged,  // no editor call answered true (or the file is missing): the file is as it was
    kFailed,         // the file could not be read or the new one not written: it is as it was
    kAppendFailed,   // no line changed and the lines could not be appended: the file is as it was
  };

  // ---- file lines and commands ----
  // Calls `predicate` with each line of `path` that contains a key (the
  // first key of the list that the line contains selects it); true when a
  // call answered true. False at the end, or when the file cannot be read.
  static bool ParseConfigFileLines(const std::string& path, const KeyList& keys, const LinePredicate& predicate);
  // Rewrites `path` through "<path>~" when an editor call answered true;
  // true then. Every line is written back, edited or not, each ending in a
  // line feed; the permission bits are kept.
  static bool UpdateConfigFileLines(const std::string& path, const KeyList& keys, const LineEditor& editor);
  // The same, telling "no line changed" from a failure. With `appendLines`,
  // when no line changed those lines are added at the end in the same
  // rewrite under the file's lock (a missing file is created, mode 0644).
  static EditResult EditConfigFileLines(const std::string& path, const KeyList& keys, const LineEditor& editor,
                                        const std::vector<std::string>& appendLines = {});
  // Start-up: removes the temporary files ("<path>~", "host.pem.new") that
  // rewrites of the system's files leave when the controller is killed
  // between writing and renaming; they may hold secrets. Only the files of
  // the rewrites this controller makes, and only regular files. The number
  // removed.
  static int RemoveRewriteLeftovers();
  // Like ParseConfigFileLines over the standard output of a read-only
  // program (argv, no shell), in pieces of at most 255 bytes that keep
  // their line feed.
  static bool ParseCommandOutputLines(const std::vector<std::string>& command, const KeyList& keys,
                                      const LinePredicate& predicate);
  // The same over output a caller already has (of a board tool).
  static bool ParseOutputLines(const std::string& output, const KeyList& keys, const LinePredicate& predicate);

  // ---- services ----
  // Stops and/or starts the service `name`: through the supervisor
  // ("svc -d", "svc -u" on /service/NAME) when "ps ax" shows it supervised,
  // else with the fallback command line (whatever the flags; empty: nothing
  // to do, true). True when the command that counts exited with 0.
  static bool ControlService(const std::string& name, const std::string& fallback, bool stop, bool start);
  // The same for one of the system's services by its supervised name
  // ("lighttpd", "telnet", "sshd", "snmpd", "ntpd", "ostrel", "redfish"),
  // with its own fallback (its start script's "restart"; none for the
  // product's services). False for another name.
  static bool ControlService(const std::string& name, bool stop, bool start);
  // Makes the SNMP daemon read its configuration again: SIGHUP to the pid
  // in "/var/run/snmpd.pid", else "svc -h /service/snmpd".
  static bool ReloadSnmpd();

  // ---- marker files (present: off); always true ----
  static bool GetSshEnable(bool& enabled);
  static bool GetNtpEnable(bool& enabled);
  static bool GetNtpDhcpEnable(bool& enabled);
  // The marker `marker` (a system path) exists.
  static bool MarkerPresent(const char* marker);
  // Creates the marker empty (mode 0666 before the umask; a link there is
  // not followed): 0, or the negated errno.
  static int CreateMarker(const char* marker);
  // Removes the marker: 0 (also when it was not there), or the negated errno.
  static int RemoveMarker(const char* marker);

  // ---- web server, telnet, SSH ----
  static bool GetHttpPort(unsigned& port);
  static bool GetHttpsPort(unsigned& port);
  static bool GetTelnetPort(unsigned& port);
  static bool GetTelnetEnable(bool& enabled);
  static bool GetSshPort(unsigned& port);
  static bool GetSshAuthMethods(unsigned& methods);
  static bool SetHttpPort(unsigned port, bool restart);
  static bool SetHttpsPort(unsigned port, bool restart);
  static bool SetTelnetEnableAndPort(bool enable, unsigned port, bool restart);
  static bool SetSshEnableAndPort(bool enable, unsigned port, bool restart);
  static bool SetSshAuthMethods(unsigned methods, bool restart);

  // ---- SNMP agent ----
  // The agent is installed: the supervised-service manager has its
  // directory "/service/snmpd".
  static bool SnmpAgentPresent();
  static bool GetSnmpSysString(const std::string& name, std::string& value);
  static bool SetSnmpSysString(const std::string& name, const std::string& value, bool restart);
  static bool GetSnmpCommunity(const std::string& securityName, std::string& community,
                               const std::string& defaultCommunity);
  static bool SetSnmpCommunity(const std::string& securityName, const std::string& community, bool restart);
  static bool GetSnmpEnable(bool& agentEnabled, bool& v1v2cEnabled);
  static bool SetSnmpEnable(bool agentEnabled, bool v1v2cEnabled, bool restart);
  // True when `text` may become part of an snmpd.conf line: no control
  // character (below 0x20, or 0x7F); with `oneWord` also no blank or tab.
  static bool SnmpConfText(const std::string& text, bool oneWord);

  // ---- SNMPv3 users of the SNMP agent ----
  // A user name the agent's tools and files may carry: 1 to 32 of letters,
  // digits, ".", "_" and "-", not beginning with "-".
  static bool Snmpv3UserName(const std::string& user);
  // The base users' pass phrase: the first line of "/etc/snmp/random.conf"
  // (empty when the file is missing or empty; logged as "***").
  static std::string GetSnmpv3Basepassword();
  static bool GetSnmpv3UserConfig(const std::string& user, bool& enabled, bool& writeAccess, unsigned& authProtocol,
                                  unsigned& privacyProtocol);
  // 0, -1009 (invalid name, protocol or pass phrase; nothing run) or -1004.
  static int SetSnmpv3UserConfig(const std::string& user, bool enabled, bool writeAccess, unsigned authProtocol,
                                 unsigned privacyProtocol, const std::string& authPassphrase,
                                 const std::string& privacyPassphrase, bool updateConfig);
  // 0, -1009 (invalid name), -1011 (the command failed) or -1004.
  static int EnableSnmpv3User(const std::string& user, bool enable, bool reload, bool updateConfig);
  // 0, -1009 (invalid name), -1011 (a user the agent does not know) or -1004.
  static int DeleteSnmpv3User(const std::string& user, bool reload, bool updateConfig);
  static bool GetSnmpv3UsernameSet(std::set<std::string>& names);
  static bool UpdateSnmpv3UsersFromConfig(const cAmbSNMPv3UserConfig& section);
  // Always -1002: pass phrases are changed by setting the user again.
  static int ChangeSnmpv3UserPassphrase(const std::string& user, unsigned which, const std::string& oldPassphrase,
                                        const std::string& newPassphrase);
  // The first line of one snmpget query of the usmUserTable (empty without
  // an answer).
  static std::string QuerySnmpv3UserColumn(const std::string& basePassphrase, const std::string& rowIndex,
                                           const std::string& column);

  // ---- NTP ----
  static bool SetNtpEnable(bool enable, bool restart);
  static bool SetNtpDhcpEnable(bool useDhcp, bool apply);
  static bool GetNtpServers(std::vector<std::string>& servers);
  // False (nothing changed) when a server is not a name or address: 1 to
  // 255 of letters, digits, ".", "-" and ":".
  static bool SetNtpServers(const std::vector<std::string>& servers, bool editExisting, bool restart);
  static bool NtpServerName(const std::string& server);

  // ---- DHCP client: servers whose offers are rejected ----
  static bool GetDHCPRejectedServers(std::string& list, bool ipv6);
  // False (nothing changed) unless `list` is empty or a comma-separated
  // list of addresses of the family, each with an optional "/" prefix
  // length (1 to 32, or 1 to 128).
  static bool SetDHCPRejectedServers(const std::string& list, bool ipv6, bool apply);
  // Reads a list of addresses (separators ",", ";", blanks, tabs and line
  // feeds, repeated as the caller likes) into its stored form, the items
  // joined by ","; false for an item that is no address of the family or
  // has a prefix length out of range. `caller` names the log lines.
  static bool ParseDHCPRejectList(const std::string& text, bool ipv6, std::string& list, const char* caller);
  // Applies the network configuration of an interface again (the board's
  // "/etc/network/apply_net_config.sh"); the runner's result.
  static int ApplyNetworkConfig(const std::string& iface = "eth0");

  // ---- services of the product, enabled in the configuration ----
  static bool GetRedfishEnable(bool& enabled);
  static bool GetConfiguredHttpsPort(uint16_t& port);
  // Stores "RedFishEnable" and saves the section; when the save succeeded
  // and `apply` is set, starts (enable) or stops the Redfish service.
  // The save's result.
  static bool SetRedfishEnable(bool enable, bool apply);
  static bool GetBacnetEnable(bool& enabled);
  static bool GetBacnetDeviceId(unsigned& deviceId);
  // Stores "BACnetEnable" and (unless it is kKeepBacnetDeviceId)
  // "BACnetDeviceId" and saves; then, with `apply`, stops and/or starts the
  // BACnet server. The save's result.
  static bool SetBacnetEnableAndDeviceId(bool enable, unsigned deviceId, bool apply);
  static constexpr unsigned kKeepBacnetDeviceId = 0x3FFFFF;

  // ---- SSH authorized keys of device users ----
  // The home of `user` must be "/home/NAME", a real directory of an
  // ordinary account (user id 1000 to 65000); ".ssh" and "authorized_keys"
  // are opened without following links (a link: -1004).
  // 0 with the source of key `index` (or, past the last key, the count);
  // -1011 without home, ".ssh" or key file; -1004 for a link.
  static int GetUserSSHPublicKey(const std::string& user, int index, std::string& source, int& count);
  // 0; -1009 for a key without a source (the text after its last blank or
  // tab); -1011 without a home; -1004 when the key file cannot be written
  // or is a link (or the users section cannot be saved).
  static int SetUserSSHPublicKey(const std::string& user, const std::string& key, bool updateConfig);
  static int DeleteUserSSHPublicKeys(const std::string& user, bool updateConfig);

  // ---- the whole "network_services" section ----
  static bool UpdateFromConfig(const cAmbNetworkServiceConfig& section);
};

// True when `text` begins with `prefix` (an empty prefix always matches).
bool StringStartsWith(const std::string& text, const std::string& prefix);
