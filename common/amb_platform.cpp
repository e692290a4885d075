/*
 * Works out the root directory afresh on each call, from the override first and then AMB_ROOT; one
 * mutex guards the override and the distrust flag.
 */
#include "common/amb_platform.h"

#include <unistd.h>

#include <cstdlib>
#include <mutex>

namespace amb {
namespace {
std::mutex g_mutex;
std::string g_override;
bool g_distrust = false;
}  // namespace

std::string PlatformRoot() {
  std::string root;
  {
    std::lock_guard<std::mutex> lock(g_mutex);
    // Checked before the distrust flag, so an override applies even while AMB_ROOT is ignored.
    if (!g_override.empty()) {
      root = g_override;
    } else if (!g_distrust) {
      const char* env = std::getenv("AMB_ROOT");
      if (env != nullptr) root = env;
    }
  }
  while (!root.empty() && root.back() == '/') root.pop_back();
  return root;
}

bool IsDefaultRoot() { return PlatformRoot().empty(); }

std::string SysPath(std::string_view absolute) {
  if (absolute.empty() || absolute.front() != '/') return std::string(absolute);
  // A root of "/tmp/t/" loses its slash, so "/etc" gives "/tmp/t/etc".
  return PlatformRoot() + std::string(absolute);
}

void SetPlatformRoot(std::string_view root) {
  std::lock_guard<std::mutex> lock(g_mutex);
  g_override = std::string(root);
}

void PlatformRootDistrustEnvironment() {
  std::lock_guard<std::mutex> lock(g_mutex);
  // A setuid start changes the effective user, not the real one read here.
  g_distrust = (getuid() != 0);
}

bool PlatformEnvironmentTrusted() {
  std::lock_guard<std::mutex> lock(g_mutex);
  return !g_distrust;
}

}  // namespace amb
