/*
 * Moves the simulated relays when the controller drives a coil line, and tells line reads when
 * they must fail. A write of 1 is matched to a relay group, whose detector file and meter
 * registers are then set to agree. Both entry points take the groups from one cache of the board
 * description, guarded by a mutex, so an edited description takes effect at the next lookup.
 */
#include "sim/sim_power.h"

#include <sys/stat.h>

#include <fstream>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "common/amb_platform.h"
#include "sim/sim_board.h"
#include "sim/sim_bus.h"

namespace amb::sim {
namespace {

struct RelayGroup {
  // -1 for coils or detectors means the group has no such lines; count 0 makes its ranges empty.
  long long coils = -1, detectors = -1, count = 0;
  std::set<long long> stuck, readFail;
  std::vector<std::pair<int, int>> meters;  // bus, channel per relay
  std::vector<std::pair<uint32_t, uint32_t>> load;  // channel-A register, value
};

// Path, mtime and size together identify the file version that the groups were read from.
struct Cache {
  std::string path;
  struct timespec mtime {};
  off_t size = -1;
  std::vector<RelayGroup> groups;
};

// Groups() returns a reference into g_cache, so callers keep this locked while they walk the list,
// not just during the call.
std::mutex g_mutex;
Cache g_cache;

long long Number(const nlohmann::json& v, long long fallback) {
  long long n = fallback;
  return DescriptionNumber(v, &n) ? n : fallback;
}

// The relay groups of the current board description (reread when the file
// changed). Caller holds g_mutex.
const std::vector<RelayGroup>& Groups() {
  const std::string path = BoardDescriptionPath();
  struct stat st {};
  // Without a file the cache is emptied, path included, so the file is read again once it appears.
  if (::stat(path.c_str(), &st) != 0) {
    g_cache = Cache{};
    return g_cache.groups;
  }
  if (g_cache.path == path && g_cache.size == st.st_size && g_cache.mtime.tv_sec == st.st_mtim.tv_sec &&
      g_cache.mtime.tv_nsec == st.st_mtim.tv_nsec)
    return g_cache.groups;
  // The stamp is stored before parsing: a file that does not parse gives no groups and is not
  // parsed again until it changes.
  g_cache = Cache{};
  g_cache.path = path;
  g_cache.mtime = st.st_mtim;
  g_cache.size = st.st_size;
  std::ifstream in(path);
  const nlohmann::json doc = nlohmann::json::parse(in, nullptr, false);
  if (!doc.is_object()) return g_cache.groups;
  auto it = doc.find("relay_groups");
  if (it == doc.end() || !it->is_array()) return g_cache.groups;
  for (const auto& j : *it) {
    if (!j.is_object()) continue;
    RelayGroup g;
    g.coils = Number(j.value("coils", nlohmann::json()), -1);
    g.detectors = Number(j.value("detectors", nlohmann::json()), -1);
    g.count = Number(j.value("count", nlohmann::json()), 0);
    for (const char* key : {"stuck", "read_fail"}) {
      auto list = j.find(key);
      if (list == j.end() || !list->is_array()) continue;
      // The first letter tells the two keys apart. An entry that is no number becomes -1, which
      // matches no relay.
      for (const auto& k : *list) (key[0] == 's' ? g.stuck : g.readFail).insert(Number(k, -1));
    }
    if (auto m = j.find("meters"); m != j.end() && m->is_array())
      for (const auto& e : *m)
        if (e.is_object())
          g.meters.emplace_back(static_cast<int>(Number(e.value("bus", nlohmann::json()), -1)),
                                static_cast<int>(Number(e.value("channel", nlohmann::json()), 0)));
    if (auto l = j.find("load"); l != j.end() && l->is_object())
      for (const auto& [reg, value] : l->items())
        g.load.emplace_back(static_cast<uint32_t>(Number(nlohmann::json(reg), 0)),
                            static_cast<uint32_t>(Number(value, 0)));
    g_cache.groups.push_back(std::move(g));
  }
  return g_cache.groups;
}

void SetDetector(long long gpio, int value) {
  std::ofstream(amb::SysPath("/sys/class/gpio/gpio" + std::to_string(gpio) + "/value"), std::ios::trunc)
      << value << "\n";
}

void ApplyLoad(const RelayGroup& g, long long k, bool on) {
  // A relay without a meters entry switches without any load.
  if (k >= static_cast<long long>(g.meters.size())) return;
  const auto [bus, channel] = g.meters[static_cast<size_t>(k)];
  for (const auto& [reg, value] : g.load) {
    const uint32_t v = on ? value : 0;
    // The register value goes out high byte first: 0x01020304 becomes 01 02 03 04.
    const uint8_t bytes[4] = {static_cast<uint8_t>(v >> 24), static_cast<uint8_t>(v >> 16),
                              static_cast<uint8_t>(v >> 8), static_cast<uint8_t>(v)};
    PokeDevice(bus, 0x38, reg + (channel ? 1 : 0), bytes, 4);
  }
}

}  // namespace

void GpioWritten(int gpio, int value) {
  ExpanderLineWritten(gpio, value);
  // The relays latch, so only the rising edge of a pulse moves them; the 0 that ends it changes
  // nothing.
  if (value != 1) return;
  std::lock_guard<std::mutex> lock(g_mutex);
  for (const RelayGroup& g : Groups()) {
    if (g.coils < 0 || gpio < g.coils || gpio >= g.coils + 2 * g.count) continue;
    const long long k = (gpio - g.coils) / 2;
    const bool set = (gpio - g.coils) % 2 == 0;
    if (g.stuck.count(k)) return;
    if (g.detectors >= 0) SetDetector(g.detectors + k, set ? 1 : 0);
    ApplyLoad(g, k, set);
    return;
  }
}

bool GpioReadFails(int gpio) {
  std::lock_guard<std::mutex> lock(g_mutex);
  for (const RelayGroup& g : Groups())
    if (g.detectors >= 0 && gpio >= g.detectors && gpio < g.detectors + g.count &&
        g.readFail.count(gpio - g.detectors))
      return true;
  return false;
}

}  // namespace amb::sim
