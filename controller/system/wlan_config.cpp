// Wireless LAN control: the interface's up state, the supplicant's status,
// scans and stored networks through one-shot "wpa_cli" runs, and the
// network commands through an interactive wpa_cli child.
#include "controller/system/wlan_config.h"

#include <net/if.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "common/eal_log.h"
#include "common/eal_run.h"
#include "controller/system/service_lines.h"
#include "controller/system/system_files.h"

namespace {

constexpr const char* kInterface = "wlan0";
constexpr const char* kWpaCli = "wpa_cli";
constexpr const char* kPrompt = "> ";
// A one-shot wpa_cli that does not end within this is given up.
constexpr unsigned kCommandTimeLimitS = 10;
// The interface scripts may wait for an address.
constexpr unsigned kIfupTimeLimitS = 120;
// Each reply of an interactive child comes within this.
constexpr int kReplyTimeoutMs = 10000;
// The client answers within this after it started, or the supplicant is
// taken for absent.
constexpr int kStartTimeoutMs = 1000;
// Between a scan request and reading its results.
constexpr auto kScanTime = std::chrono::seconds(3);
// Pieces of a one-shot command's output (a 256-byte line buffer).
constexpr size_t kOutputPiece = 255;

struct SecurityFlag {
  const char* text;
  uint32_t bits;
};
constexpr SecurityFlag kSecurityFlags[] = {
    {"WPA-PSK-CCMP", 0x01},  {"WPA-PSK-TKIP", 0x02}, {"WPA-PSK-CCMP+TKIP", 0x03},  {"WPA2-PSK-CCMP", 0x04},
    {"WPA2-PSK-TKIP", 0x08}, {"WPA2-PSK-CCMP+TKIP", 0x0C}, {"ESS", 0x10}, {"P2P", 0x20},
    {"WPS", 0x40},           {"WPS-AUTH", 0x80},
};

// Stored-network states in order of precedence: one state per network.
struct NetworkState {
  const char* text;
  uint32_t state;
};
constexpr NetworkState kNetworkStates[] = {
    {"[TEMP-DISABLED]", cAmbWlanConfig::kNetworkTempDisabled},
    {"[DISABLED]", cAmbWlanConfig::kNetworkDisabled},
    {"[CURRENT]", cAmbWlanConfig::kNetworkCurrent},
};

// Programs of the wireless LAN change the kernel's and the supplicant's
// state: under a platform root only inside the board's sandbox.
bool ToolsAllowed(const char* who) { return amb::KernelChangeAllowed(who); }

// One-shot "wpa_cli COMMAND": its exit status (or the runner's failure) and
// its output in pieces.
int RunWpaCli(const char* command, std::vector<std::string>& pieces) {
  pieces.clear();
  if (!ToolsAllowed("cAmbWlanConfig")) return amb::kRunNotStarted;
  amb::RunOptions options;
  options.time_limit_s = kCommandTimeLimitS;
  std::string output;
  const int status = amb::RunCommand({kWpaCli, command}, options, &output);
  pieces = amb::servicelines::OutputPieces(output, kOutputPiece);
  return status;
}

bool Started(int status) { return status != amb::kRunNotStarted && status != amb::kRunTimedOut; }

// Stores the pieces after the first that contains `header`.
void StoreAfterHeader(const std::vector<std::string>& pieces, const char* header, std::vector<std::string>& out) {
  bool seen = false;
  for (const std::string& piece : pieces) {
    if (seen) {
      out.push_back(piece);
    } else if (piece.find(header) != std::string::npos) {
      seen = true;
    }
  }
}

// The text of `line` up to its line feed.
std::string WithoutLineFeed(const std::string& line) { return line.substr(0, line.find('\n')); }

// A reply line for the log: without its line feed, a secret of the
// operation (echoed by the client) replaced.
std::string LoggedLine(const std::string& line, const std::string& secret) {
  std::string text = WithoutLineFeed(line);
  if (secret.empty()) return text;
  for (size_t at; (at = text.find(secret)) != std::string::npos;) text.replace(at, secret.size(), "***");
  return text;
}

uint32_t StateOf(const std::string& line) {
  for (const NetworkState& s : kNetworkStates) {
    if (line.find(s.text) != std::string::npos) return s.state;
  }
  return 0;
}

}  // namespace

// One command of a network operation: its text without the line feed, the
// text logged for it, and the warning logged when its reply is not "OK".
struct cAmbWlanConfig::NetworkCommand {
  std::string text;
  std::string logged;
  std::string warning;
};

bool cAmbWlanConfig::ValidSsid(const std::string& ssid) {
  if (ssid.empty() || ssid.size() > 32) return false;
  for (unsigned char c : ssid) {
    if (c == '"' || c < 0x20 || c == 0x7F) return false;
  }
  return true;
}

bool cAmbWlanConfig::ValidPassPhrase(const std::string& passPhrase) {
  if (passPhrase.empty()) return true;
  if (passPhrase.size() < 8 || passPhrase.size() > 63) return false;
  for (unsigned char c : passPhrase) {
    if (c == '"' || c < 0x20 || c > 0x7E) return false;
  }
  return true;
}

// ---------------------------------------------------------------------------
// Interface state

bool cAmbWlanConfig::ReadInterfaceUp(bool& up) {
  const int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (fd < 0) {
    eal_log(EAL_ZONE_ERROR, "cAmbWlanConfig::GetEnabled: failed to get raw socket, errno=%d\n", errno);
    return false;
  }
  ifreq request{};
  strncpy(request.ifr_name, kInterface, IFNAMSIZ - 1);
  if (ioctl(fd, SIOCGIFFLAGS, &request) != 0) {
    eal_log(EAL_ZONE_ERROR, "cAmbWlanConfig::GetEnabled: ioctl(SIOCGIFFLAGS) failed, errno=%d\n", errno);
    close(fd);
    return false;
  }
  close(fd);
  up = (request.ifr_flags & IFF_UP) != 0;
  return true;
}

bool cAmbWlanConfig::GetEnabled() {
  std::lock_guard<std::recursive_mutex> lock(m_Mutex);
  bool up = false;
  if (!ReadInterfaceUp(up)) return false;
  m_Enabled = up;
  return m_Enabled && m_MonitorOutputSeen.load();
}

bool cAmbWlanConfig::SetEnabled(bool enable) {
  std::lock_guard<std::recursive_mutex> lock(m_Mutex);
  // The interface's own state, not the last one seen: after a start the
  // interface may be up although nothing brought it up. A missing
  // interface counts as down.
  bool up = false;
  m_Enabled = ReadInterfaceUp(up) && up;
  if (enable == m_Enabled) return true;
  if (!ToolsAllowed("cAmbWlanConfig::SetEnabled")) return false;
  amb::RunOptions options;
  options.time_limit_s = kIfupTimeLimitS;
  if (enable) {
    if (amb::RunCommand({"/sbin/ifup", kInterface}, options) != 0) {
      eal_log(EAL_ZONE_ERROR, "cAmbWlanConfig::SetEnabled: ifup wlan0 failed\n");
      return false;
    }
    m_Enabled = true;
  } else {
    if (amb::RunCommand({"/sbin/ifdown", "--force", kInterface}, options) != 0) {
      eal_log(EAL_ZONE_ERROR, "cAmbWlanConfig::SetEnabled: ifdown wlan0 failed\n");
      return false;
    }
    m_Enabled = false;
  }
  return true;
}

// ---------------------------------------------------------------------------
// One-shot commands

bool cAmbWlanConfig::GetStatus(std::string& ssid, std::string& state) {
  std::lock_guard<std::recursive_mutex> lock(m_Mutex);
  ssid.clear();
  state.clear();
  std::vector<std::string> pieces;
  const int status = RunWpaCli("status", pieces);
  if (!Started(status)) return false;
  bool connected = false;
  for (const std::string& piece : pieces) {
    const std::string line = WithoutLineFeed(piece);
    const size_t equals = line.find('=');
    if (equals == std::string::npos) continue;
    const std::string key = line.substr(0, equals);
    const std::string value = line.substr(equals + 1);
    if (key == "ssid") {
      ssid = value;
    } else if (key == "wpa_state") {
      state = value;
      eal_log(EAL_ZONE_VERBOSE, "%s\n", state.c_str());
      if (state == "COMPLETED") connected = true;
    }
  }
  return connected && status == 0;
}

bool cAmbWlanConfig::ScanNetworks() {
  std::lock_guard<std::recursive_mutex> lock(m_Mutex);
  std::vector<std::string> pieces;
  if (RunWpaCli("scan", pieces) != 0) return false;
  m_ScanResults.clear();
  std::this_thread::sleep_for(kScanTime);
  const int status = RunWpaCli("scan_results", pieces);
  if (!Started(status)) return false;
  StoreAfterHeader(pieces, "bssid", m_ScanResults);
  return status == 0;
}

bool cAmbWlanConfig::GetScanResultByIndex(uint32_t index, std::string& ssid, uint32_t& flags, std::string& bssid,
                                          int32_t& signal) {
  std::lock_guard<std::recursive_mutex> lock(m_Mutex);
  if (index >= m_ScanResults.size()) return false;
  const std::string line = WithoutLineFeed(m_ScanResults[index]);
  // bssid, frequency, signal level, flags, SSID (the rest, tabs and all).
  std::string fields[4];
  size_t pos = 0;
  for (std::string& field : fields) {
    const size_t tab = line.find('\t', pos);
    field = line.substr(pos, tab == std::string::npos ? std::string::npos : tab - pos);
    pos = tab == std::string::npos ? line.size() : tab + 1;
  }
  bssid = fields[0];
  ssid = line.substr(pos);
  const std::string& level = fields[2];
  char* end = nullptr;
  errno = 0;
  const long value = strtol(level.c_str(), &end, 10);
  if (end == level.c_str() || errno == ERANGE || value < INT32_MIN || value > INT32_MAX) {
    eal_log(EAL_ZONE_WARNING, "Failed to convert signal level \"%s\" to integer\n", level.c_str());
    signal = 0;
  } else {
    signal = static_cast<int32_t>(value);
  }
  flags = 0;
  const std::string& text = fields[3];
  for (size_t open = text.find('['); open != std::string::npos; open = text.find('[', open + 1)) {
    const size_t close = text.find(']', open + 1);
    if (close == std::string::npos) return false;
    const std::string name = text.substr(open + 1, close - open - 1);
    for (const SecurityFlag& flag : kSecurityFlags) {
      if (name == flag.text) flags |= flag.bits;
    }
    open = close;
  }
  return !ssid.empty();
}

bool cAmbWlanConfig::ListNetworks() {
  std::lock_guard<std::recursive_mutex> lock(m_Mutex);
  m_StoredNetworks.clear();
  std::vector<std::string> pieces;
  const int status = RunWpaCli("list_networks", pieces);
  if (!Started(status)) return false;
  StoreAfterHeader(pieces, "network id", m_StoredNetworks);
  return status == 0;
}

bool cAmbWlanConfig::GetNetworkByIndex(uint32_t index, std::string& ssid, uint32_t& state) {
  std::lock_guard<std::recursive_mutex> lock(m_Mutex);
  if (index >= m_StoredNetworks.size()) return false;
  const std::string& line = m_StoredNetworks[index];
  const std::string text = WithoutLineFeed(line);
  const size_t first = text.find('\t');
  const size_t begin = first == std::string::npos ? text.size() : first + 1;
  const size_t second = text.find('\t', begin);
  ssid = text.substr(begin, second == std::string::npos ? std::string::npos : second - begin);
  state = StateOf(line);
  return true;
}

bool cAmbWlanConfig::FindStoredNetwork(const std::string& ssid, uint32_t& state) {
  std::lock_guard<std::recursive_mutex> lock(m_Mutex);
  if (!ListNetworks()) return false;
  for (uint32_t index = 0; index < m_StoredNetworks.size(); ++index) {
    std::string name;
    GetNetworkByIndex(index, name, state);
    if (name == ssid) return true;
  }
  return false;
}

// ---------------------------------------------------------------------------
// The interactive client and the network commands

bool cAmbWlanConfig::RunWpaCliInteractive(cAmbWpaCliProcess& process, bool wait) {
  if (!ToolsAllowed("cAmbWlanConfig::RunWpaCliInteractive")) return false;
  int socket = -1;
  const pid_t pid = amb::StartInteractive({kWpaCli}, socket);
  if (pid < 0) {
    eal_log(EAL_ZONE_ERROR, "cAmbWlanConfig::RunWpaCliInteractive: Exec failed, disaster!\n");
    return false;
  }
  process.Stop();
  process.m_Pid = pid;
  process.m_Socket = socket;
  process.m_Prompt = kPrompt;
  if (!wait) return true;

  eal_log(EAL_ZONE_INFO, "Before GetLine\n");
  std::string line;
  if (!process.ReadLine(line, kStartTimeoutMs) && line.empty()) {
    eal_log(EAL_ZONE_INFO, "Can not connect to wpa_supplicant!\n");
    process.Stop();
    return false;
  }
  // The first line is in; then the banner up to the prompt.
  for (bool first = true;; first = false) {
    if (!first && !process.ReadLine(line, kReplyTimeoutMs)) return true;
    const std::string text = amb::servicelines::WithoutCrLf(line);
    eal_log(EAL_ZONE_INFO, "+++: %s\n", text.c_str());
    if (line == process.m_Prompt) return true;
    if (text.find("Could not connect to wpa_supplicant") != std::string::npos) {
      eal_log(EAL_ZONE_INFO, "Can not connect to wpa_supplicant!\n");
      process.Stop();
      return false;
    }
  }
}

int cAmbWlanConfig::FindNetworkId(const std::vector<std::string>& reply, const std::string& ssid, std::string* found) {
  for (const std::string& line : reply) {
    if (line.empty() || !std::isdigit(static_cast<unsigned char>(line[0]))) continue;
    const size_t first = line.find('\t');
    const size_t second = first == std::string::npos ? first : line.find('\t', first + 1);
    if (second == std::string::npos || line.compare(first + 1, second - first - 1, ssid) != 0) continue;
    if (found != nullptr) *found = line;
    return atoi(line.c_str());
  }
  return -1;
}

namespace {

// Writes one command and collects its reply; false when none came.
bool Command(cAmbWpaCliProcess& process, const std::string& text, const std::string& logged,
             std::vector<std::string>& reply) {
  eal_log(EAL_ZONE_INFO, "Running command: %s\n", logged.c_str());
  if (!process.Write(text + "\n")) {
    reply.clear();
    return false;
  }
  return process.ReadUntilPrompt(reply, kReplyTimeoutMs);
}

void LogReply(const std::vector<std::string>& reply, const std::string& secret) {
  for (const std::string& line : reply) eal_log(EAL_ZONE_INFO, "Input: \"%s\"\n", LoggedLine(line, secret).c_str());
}

// Starts the child and lists the stored networks; false (child ended) when
// the child does not come up.
bool StartAndList(cAmbWlanConfig& wlan, cAmbWpaCliProcess& process, bool logCommand,
                  std::vector<std::string>& reply) {
  if (!wlan.RunWpaCliInteractive(process, true)) {
    eal_log(EAL_ZONE_ERROR, "Cannot run wpa_cli in interactive mode");
    return false;
  }
  if (logCommand) eal_log(EAL_ZONE_INFO, "Running command: list_networks\n");
  if (process.Write("list_networks\n")) process.ReadUntilPrompt(reply, kReplyTimeoutMs);
  LogReply(reply, std::string());
  return true;
}

}  // namespace

bool cAmbWlanConfig::SendCommands(cAmbWpaCliProcess& process, const std::vector<NetworkCommand>& commands,
                                  const std::string& secret) {
  bool replied = false;
  for (const NetworkCommand& command : commands) {
    std::vector<std::string> reply;
    replied = Command(process, command.text, command.logged, reply);
    if (!replied) break;
    LogReply(reply, secret);
    if (std::find(reply.begin(), reply.end(), "OK\n") == reply.end()) {
      eal_log(EAL_ZONE_WARNING, "%s", command.warning.c_str());
    }
  }
  process.Stop();
  return replied;
}

bool cAmbWlanConfig::AddAndConnectNetwork(const std::string& ssid, const std::string& passPhrase) {
  std::lock_guard<std::recursive_mutex> lock(m_Mutex);
  // Both are put between double quotes on a command line of their own.
  if (!ValidSsid(ssid) || !ValidPassPhrase(passPhrase)) return false;
  cAmbWpaCliProcess process;
  std::vector<std::string> reply;
  if (!StartAndList(*this, process, true, reply)) return false;
  std::string line;
  int id = FindNetworkId(reply, ssid, &line);
  const bool tempDisabled = line.find("[TEMP-DISABLED]") != std::string::npos;
  bool added = false;
  if (id >= 0) {
    eal_log(EAL_ZONE_INFO, "Found existing network for SSID %s: %d\n", ssid.c_str(), id);
    eal_log(EAL_ZONE_INFO, "Network found: %d\n", id);
  } else {
    if (!Command(process, "add_network", "add_network", reply)) return false;
    LogReply(reply, std::string());
    for (const std::string& added : reply) {
      if (!added.empty() && std::isdigit(static_cast<unsigned char>(added[0]))) id = atoi(added.c_str());
    }
    if (id < 0) {
      eal_log(EAL_ZONE_ERROR, "Failed to add a new network!\n");
      return false;
    }
    eal_log(EAL_ZONE_INFO, "New network created: %d\n", id);
    added = true;
  }
  const std::string n = std::to_string(id);
  std::vector<NetworkCommand> commands = {
      {"set_network " + n + " ssid \"" + ssid + "\"", "", "Setting SSID failed!\n"},
      {"set_network " + n + " psk \"" + passPhrase + "\"", "set_network " + n + " psk \"***\"",
       "Setting PSK failed!\n"},
      {"enable_network " + n, "", "Enable network failed!\n"},
      {"save_config", "", "Save configuration failed!\n"},
  };
  if (tempDisabled) commands.push_back({"select_network " + n, "", "Select network failed!\n"});
  for (NetworkCommand& command : commands) {
    if (command.logged.empty()) command.logged = command.text;
  }
  if (SendCommands(process, commands, passPhrase)) return true;
  // The add failed: the network it made goes again, through a session of
  // its own (the first one ended with the failure).
  if (added) {
    eal_log(EAL_ZONE_ERROR, "Removing the network %d the failed add created\n", id);
    cAmbWpaCliProcess cleanup;
    std::vector<std::string> listed;
    if (StartAndList(*this, cleanup, false, listed)) {
      SendCommands(cleanup, {{"remove_network " + n, "remove_network " + n, "Remove network failed!\n"},
                             {"save_config", "save_config", "Save configuration failed!\n"}},
                   std::string());
    }
  }
  return false;
}

bool cAmbWlanConfig::ChangeStoredNetwork(const std::string& ssid, const std::vector<NetworkCommand>& commands) {
  cAmbWpaCliProcess process;
  std::vector<std::string> reply;
  if (!StartAndList(*this, process, false, reply)) return false;
  const int id = FindNetworkId(reply, ssid, nullptr);
  if (id < 0) {
    eal_log(EAL_ZONE_ERROR, "Network %s not found!\n", ssid.c_str());
    return false;
  }
  eal_log(EAL_ZONE_INFO, "Found existing network for SSID %s: %d\n", ssid.c_str(), id);
  eal_log(EAL_ZONE_INFO, "Network found: %d\n", id);
  std::vector<NetworkCommand> withId = commands;
  for (NetworkCommand& command : withId) {
    if (command.text != "save_config") command.text += " " + std::to_string(id);
    command.logged = command.text;
  }
  return SendCommands(process, withId, std::string());
}

bool cAmbWlanConfig::RemoveNetwork(const std::string& ssid) {
  std::lock_guard<std::recursive_mutex> lock(m_Mutex);
  if (!ValidSsid(ssid)) return false;
  return ChangeStoredNetwork(ssid, {{"remove_network", "", "Remove network failed!\n"},
                                    {"save_config", "", "Save configuration failed!\n"}});
}

bool cAmbWlanConfig::SetNetworkEnabled(const std::string& ssid, bool enable) {
  std::lock_guard<std::recursive_mutex> lock(m_Mutex);
  if (!ValidSsid(ssid)) return false;
  return ChangeStoredNetwork(ssid, {{enable ? "enable_network" : "disable_network", "",
                                     std::string(enable ? "Enable" : "Disable") + " network failed!\n"},
                                    {"save_config", "", "Save configuration failed!\n"}});
}

cAmbWlanConfig& AmbWlanConfig() {
  // Never destroyed: detached API connection threads may still be in a
  // WLAN call while the process ends.
  static cAmbWlanConfig* config = new cAmbWlanConfig;
  return *config;
}
