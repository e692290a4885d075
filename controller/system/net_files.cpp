/*
 * Serialises rewrites of the network settings files, swaps in a new file with a backup, issues
 * interface requests and saves configuration records. A caller holds the lock while it reads the
 * old text, builds the new one and passes both to InstallWithBackup. Once the system has taken the
 * change, StoreNetworkRecord puts it in the configuration under that store's own mutex.
 */
#include "controller/system/net_files.h"

#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <vector>

#include "common/eal_log.h"
#include "controller/config/config_store.h"
#include "controller/system/system_files.h"

namespace amb::netfiles {

std::unique_lock<std::mutex> LockNetworkFiles() {
  // One mutex for the process, and not a recursive one: a thread that holds the returned lock must
  // not call this again.
  static std::mutex mutex;
  return std::unique_lock<std::mutex>(mutex);
}

bool InstallWithBackup(const std::string& path, const std::string& old, const std::string& text, int mode,
                       const char* who, bool backupOptional) {
  const std::string backup = path + ".bak";
  const FileReplaceResult kept = ReplaceFileContent(backup, old, mode);
  if (!kept.ok()) {
    eal_log(EAL_ZONE_ERROR, "%s: failed to copy %s to %s\n", who, path.c_str(), backup.c_str());
    // Stopping here keeps the rule that the live file is not replaced without a backup, unless the
    // caller waived it.
    if (!backupOptional) return false;
  }
  // The live file is never open for writing: a power cut leaves the old
  // file or the new one.
  const std::string fresh = path + ".new";
  const FileReplaceResult installed = ReplaceFileContent(path, text, mode, fresh);
  if (!installed.ok()) {
    eal_log(EAL_ZONE_ERROR, "%s: rename %s to %s failed, errno=%d\n", who, fresh.c_str(), path.c_str(),
            installed.error);
    return false;
  }
  return true;
}

RequestSocket::RequestSocket() : fd_(socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0)) {}

RequestSocket::~RequestSocket() {
  if (fd_ >= 0) close(fd_);
}

bool RequestSocket::Issue(unsigned long request, ifreq& ifr, const std::string& name, const char* what) const {
  // Wipes the name alone, so a payload the caller put in `ifr` survives.
  std::memset(ifr.ifr_name, 0, sizeof ifr.ifr_name);
  std::strncpy(ifr.ifr_name, name.c_str(), sizeof ifr.ifr_name - 1);
  if (ioctl(fd_, request, &ifr) == 0) return true;
  // Saved first, because logging may change errno.
  const int err = errno;
  eal_log(EAL_ZONE_INFO, "%s failed on \"%s\", errno=%d (%s)\n", what, name.c_str(), err, strerror(err));
  return false;
}

bool StoreNetworkRecord(const std::string& name, const char* who,
                        const std::function<void(cAmbNetworkConfig&)>& change) {
  using List = std::vector<cAmbNetworkConfig>;
  // Searches whichever list it is given, so the change below finds its record in the list handed
  // to it.
  const auto record = [&name](List& list) {
    return std::find_if(list.begin(), list.end(), [&name](const cAmbNetworkConfig& n) { return n.Name == name; });
  };
  std::lock_guard<std::recursive_mutex> lock(cAmbConfig::Mutex());
  if (record(g_AmbConfig.Network) == g_AmbConfig.Network.end()) {
    eal_log(EAL_ZONE_INFO, "%s: no network configuration for %s, nothing stored\n", who, name.c_str());
    return true;
  }
  if (CfgChangeSaved(&cAmbConfig::Network, &cAmbConfig::SaveNetwork, [&](List& list) { change(*record(list)); }))
    return true;
  eal_log(EAL_ZONE_ERROR, "%s: failed to save the network configuration of %s\n", who, name.c_str());
  return false;
}

}  // namespace amb::netfiles
