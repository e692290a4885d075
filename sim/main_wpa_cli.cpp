// amb_wpa_cli: the simulated board's stand-in for the WPA supplicant's
// command-line client "wpa_cli" (installed as sim-bin/wpa_cli; the test
// kernels have no wireless driver, so no supplicant can scan there).
//
//   wpa_cli status | scan | scan_results | list_networks
//       One command: the answer in the supplicant's format, from the state
//       file $AMB_ROOT/sim/wpa_supplicant.json.
//   wpa_cli
//       Interactive: a banner and the prompt "> "; each line read is echoed
//       and answered (list_networks, add_network, set_network,
//       enable_network, disable_network, remove_network, select_network,
//       save_config, status), and the state file follows the changes.
//       Lines written into the FIFO $AMB_ROOT/sim/wpa_events are printed as
//       the client prints the supplicant's messages ("\r<3>...\n> "), by
//       one interactive client at a time (the first that holds the FIFO).
//
// Every command (one-shot: "wpa_cli ARG...", interactive: "wpa_cli> LINE",
// empty lines not) is recorded in $AMB_ROOT/sim-bin.log after a time stamp.
//
// The state file (every key optional):
//   {"status": ["bssid=02:00:00:00:01:01", "ssid=Office", "wpa_state=COMPLETED"],
//    "scan_results": ["02:00:00:00:01:01\t2412\t-45\t[WPA2-PSK-CCMP][ESS]\tOffice"],
//    "networks": ["0\tOffice\tany\t[CURRENT]"],
//    "fail": ["save_config"],      commands that answer "FAIL"
//    "exit": ["set_network"],      commands at which the interactive client
//                                  ends without an answer (each entry once)
//    "unreachable": true}          no supplicant answers the client
#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace {

using Json = nlohmann::json;

std::string g_root;

std::string Path(const char* relative) { return g_root + relative; }

// The state under an exclusive lock of the lock file (several clients run
// at once: the monitor's and a command's).
class StateLock {
 public:
  StateLock() : fd_(open(Path("/sim/wpa_supplicant.lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644)) {
    if (fd_ >= 0) flock(fd_, LOCK_EX);
  }
  ~StateLock() {
    if (fd_ >= 0) close(fd_);
  }

 private:
  int fd_;
};

Json LoadState() {
  std::ifstream in(Path("/sim/wpa_supplicant.json"));
  Json state = in ? Json::parse(in, nullptr, false) : Json::object();
  if (!state.is_object()) state = Json::object();
  if (!state.contains("status")) state["status"] = {"wpa_state=INACTIVE"};
  // Every list holds texts: anything else in it is left out.
  for (const char* key : {"status", "scan_results", "networks", "fail", "exit"}) {
    Json texts = Json::array();
    if (state.contains(key) && state[key].is_array()) {
      for (const Json& item : state[key]) {
        if (item.is_string()) texts.push_back(item);
      }
    }
    state[key] = texts;
  }
  if (!state["unreachable"].is_boolean()) state["unreachable"] = false;
  return state;
}

void SaveState(const Json& state) {
  const std::string path = Path("/sim/wpa_supplicant.json");
  const std::string temp = path + "~";
  {
    std::ofstream out(temp);
    out << state.dump(2) << "\n";
  }
  rename(temp.c_str(), path.c_str());
}

void Record(const std::string& text) {
  char stamp[32];
  const time_t now = time(nullptr);
  tm local{};
  localtime_r(&now, &local);
  strftime(stamp, sizeof stamp, "%F %T", &local);
  const std::string line = std::string(stamp) + " " + text + "\n";
  const int fd = open(Path("/sim-bin.log").c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
  if (fd < 0) return;
  ssize_t ignored = write(fd, line.data(), line.size());
  (void)ignored;
  close(fd);
}

void Print(const std::string& text) {
  size_t done = 0;
  while (done < text.size()) {
    const ssize_t n = write(1, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) exit(0);  // the reader is gone
    done += static_cast<size_t>(n);
  }
}

std::vector<std::string> Words(const std::string& line) {
  std::istringstream in(line);
  std::vector<std::string> words;
  for (std::string w; in >> w;) words.push_back(w);
  return words;
}

// The text after the first `n` words.
std::string Rest(const std::string& line, size_t n) {
  size_t pos = 0;
  for (size_t i = 0; i < n; ++i) {
    pos = line.find_first_not_of(' ', pos);
    pos = pos == std::string::npos ? line.size() : line.find(' ', pos);
    if (pos == std::string::npos) return "";
  }
  pos = line.find_first_not_of(' ', pos);
  return pos == std::string::npos ? "" : line.substr(pos);
}

std::vector<std::string> Fields(const std::string& line) {
  std::vector<std::string> fields;
  size_t pos = 0;
  for (size_t tab; (tab = line.find('\t', pos)) != std::string::npos; pos = tab + 1) {
    fields.push_back(line.substr(pos, tab - pos));
  }
  fields.push_back(line.substr(pos));
  while (fields.size() < 4) fields.push_back(fields.size() == 2 ? "any" : "");
  return fields;
}

std::string Join(const std::vector<std::string>& fields) {
  return fields[0] + "\t" + fields[1] + "\t" + fields[2] + "\t" + fields[3];
}

// The flags field "[A][B]" as a set of names and back.
std::set<std::string> FlagSet(const std::string& flags) {
  std::set<std::string> set;
  for (size_t open = flags.find('['); open != std::string::npos; open = flags.find('[', open + 1)) {
    const size_t close = flags.find(']', open);
    if (close == std::string::npos) break;
    set.insert(flags.substr(open + 1, close - open - 1));
  }
  return set;
}

std::string FlagText(const std::set<std::string>& set) {
  std::string text;
  for (const char* name : {"CURRENT", "DISABLED", "TEMP-DISABLED", "P2P-PERSISTENT"}) {
    if (set.count(name) != 0) text += std::string("[") + name + "]";
  }
  return text;
}

// The networks entry of `id`, or -1.
int NetworkIndex(const Json& state, const std::string& id) {
  for (size_t i = 0; i < state["networks"].size(); ++i) {
    if (Fields(state["networks"][i].get<std::string>())[0] == id) return static_cast<int>(i);
  }
  return -1;
}

// True when the client is to end at `command`; the entry is used up.
bool ExitsAt(const std::string& line) {
  std::istringstream words(line);
  std::string command;
  words >> command;
  StateLock lock;
  Json state = LoadState();
  Json& exits = state["exit"];
  for (size_t i = 0; i < exits.size(); ++i) {
    if (exits[i].get<std::string>() != command) continue;
    exits.erase(i);
    SaveState(state);
    return true;
  }
  return false;
}

bool Fails(const Json& state, const std::string& command) {
  for (const Json& f : state["fail"]) {
    if (f.is_string() && f.get<std::string>() == command) return true;
  }
  return false;
}

std::string Lines(const Json& list) {
  std::string text;
  for (const Json& line : list) text += line.get<std::string>() + "\n";
  return text;
}

// Changes the flags of network `index` with `change`.
template <class Change>
void ChangeFlags(Json& state, size_t index, Change change) {
  std::vector<std::string> fields = Fields(state["networks"][index].get<std::string>());
  std::set<std::string> set = FlagSet(fields[3]);
  change(set);
  fields[3] = FlagText(set);
  state["networks"][index] = Join(fields);
}

// The reply to one command line, and the supplicant messages it causes.
std::string Answer(const std::string& line, std::string& messages) {
  const std::vector<std::string> words = Words(line);
  if (words.empty()) return "";
  const std::string& command = words[0];
  StateLock lock;
  Json state = LoadState();
  if (Fails(state, command)) return "FAIL\n";
  if (command == "status") return Lines(state["status"]);
  if (command == "scan") return "OK\n";
  if (command == "scan_results") {
    return "bssid / frequency / signal level / flags / ssid\n" + Lines(state["scan_results"]);
  }
  if (command == "list_networks") return "network id / ssid / bssid / flags\n" + Lines(state["networks"]);
  if (command == "save_config") return "OK\n";
  if (command == "add_network") {
    int id = 0;
    for (const Json& network : state["networks"]) {
      id = std::max(id, atoi(Fields(network.get<std::string>())[0].c_str()) + 1);
    }
    state["networks"].push_back(std::to_string(id) + "\t\tany\t[DISABLED]");
    SaveState(state);
    messages += "<3>CTRL-EVENT-NETWORK-ADDED " + std::to_string(id) + "\n";
    return std::to_string(id) + "\n";
  }
  const int index = words.size() > 1 ? NetworkIndex(state, words[1]) : -1;
  if (index < 0) return "FAIL\n";
  const size_t at = static_cast<size_t>(index);
  if (command == "set_network") {
    // set_network ID NAME "VALUE": the value is the rest of the line.
    if (words.size() < 4) return "FAIL\n";
    std::string value = Rest(line, 3);
    if (value.size() < 2 || value.front() != '"' || value.back() != '"') return "FAIL\n";
    value = value.substr(1, value.size() - 2);
    if (words[2] == "psk" && (value.size() < 8 || value.size() > 63)) return "FAIL\n";
    if (words[2] == "ssid") {
      std::vector<std::string> fields = Fields(state["networks"][at].get<std::string>());
      fields[1] = value;
      state["networks"][at] = Join(fields);
    }
  } else if (command == "enable_network") {
    ChangeFlags(state, at, [](std::set<std::string>& s) {
      s.erase("DISABLED");
      s.erase("TEMP-DISABLED");
    });
  } else if (command == "disable_network") {
    ChangeFlags(state, at, [](std::set<std::string>& s) {
      s.erase("CURRENT");
      s.insert("DISABLED");
    });
  } else if (command == "select_network") {
    for (size_t i = 0; i < state["networks"].size(); ++i) {
      ChangeFlags(state, i, [&](std::set<std::string>& s) {
        s.clear();
        s.insert(i == at ? "CURRENT" : "DISABLED");
      });
    }
  } else if (command == "remove_network") {
    state["networks"].erase(at);
    messages += "<3>CTRL-EVENT-NETWORK-REMOVED " + words[1] + "\n";
  } else {
    return "UNKNOWN COMMAND\n";
  }
  SaveState(state);
  return "OK\n";
}

int OneShot(int argc, char** argv) {
  std::string line;
  for (int i = 1; i < argc; ++i) line += std::string(i > 1 ? " " : "") + argv[i];
  Record("wpa_cli " + line);
  bool unreachable = false;
  {
    StateLock lock;
    unreachable = LoadState().value("unreachable", false);
  }
  if (unreachable) {
    Print("Failed to connect to non-global ctrl_ifname: (null)  error: No such file or directory\n");
    return 255;
  }
  Print("Selected interface 'wlan0'\n");
  std::string messages;
  const std::string reply = Answer(line, messages);
  Print(reply);
  return reply == "FAIL\n" || reply == "UNKNOWN COMMAND\n" ? 255 : 0;
}

// The FIFO of supplicant messages, when no other client holds it.
int OpenMessages() {
  const int lock = open(Path("/sim/wpa_events.lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
  if (lock < 0 || flock(lock, LOCK_EX | LOCK_NB) != 0) return -1;  // kept open: the lock lives with the process
  const std::string fifo = Path("/sim/wpa_events");
  struct stat st {};
  if (lstat(fifo.c_str(), &st) != 0) {
    if (mkfifo(fifo.c_str(), 0600) != 0) return -1;
  } else if (!S_ISFIFO(st.st_mode)) {
    return -1;
  }
  // Read and write: the FIFO never reads as ended while no writer has it.
  return open(fifo.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
}

int Interactive() {
  bool unreachable = false;
  {
    StateLock lock;
    unreachable = LoadState().value("unreachable", false);
  }
  Print("amb_wpa_cli: the simulated board's wpa_cli\n\nSelected interface 'wlan0'\n\nInteractive mode\n\n");
  if (unreachable) Print("Could not connect to wpa_supplicant: wlan0 - re-trying\n");
  else Print("> ");
  const int messages = unreachable ? -1 : OpenMessages();
  std::string input, pending;
  char buffer[4096];
  for (;;) {
    pollfd fds[2] = {{0, POLLIN, 0}, {messages, POLLIN, 0}};
    if (poll(fds, messages >= 0 ? 2 : 1, -1) < 0) {
      if (errno == EINTR) continue;
      return 1;
    }
    if (fds[0].revents != 0) {
      const ssize_t n = read(0, buffer, sizeof buffer);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) return 0;
      input.append(buffer, static_cast<size_t>(n));
      for (size_t end; (end = input.find('\n')) != std::string::npos;) {
        const std::string line = input.substr(0, end);
        input.erase(0, end + 1);
        if (unreachable) continue;
        if (!line.empty()) Record("wpa_cli> " + line);
        if (ExitsAt(line)) return 1;
        std::string caused;
        const std::string reply = Answer(line, caused);
        // The client echoes the line, answers and prompts again; then the
        // supplicant's messages that the command caused.
        Print(line + "\n" + reply + "> ");
        std::istringstream each(caused);
        for (std::string message; std::getline(each, message);) Print("\r" + message + "\n> ");
      }
    }
    if (messages >= 0 && fds[1].revents != 0) {
      const ssize_t n = read(messages, buffer, sizeof buffer);
      if (n > 0) pending.append(buffer, static_cast<size_t>(n));
      for (size_t end; (end = pending.find('\n')) != std::string::npos;) {
        Print("\r" + pending.substr(0, end) + "\n> ");
        pending.erase(0, end + 1);
      }
    }
  }
}

}  // namespace

int main(int argc, char** argv) {
  const char* root = getenv("AMB_ROOT");
  if (root == nullptr || *root == '\0' || std::string(root) == "/") {
    fprintf(stderr, "amb_wpa_cli: runs only on a simulated board (AMB_ROOT)\n");
    return 1;
  }
  g_root = root;
  mkdir(Path("/sim").c_str(), 0755);
  return argc > 1 ? OneShot(argc, argv) : Interactive();
}
