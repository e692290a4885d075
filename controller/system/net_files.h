// The files of the network settings and what their writers share: the one
// lock over their rewrites, and installing a whole new file with a backup.
#pragma once

#include <net/if.h>
#include <netinet/in.h>

#include <functional>
#include <mutex>
#include <string>

struct cAmbNetworkConfig;

namespace amb::netfiles {

constexpr const char* kInterfaces = "/etc/network/interfaces";
constexpr const char* kResolvConf = "/etc/resolv.conf";
constexpr const char* kGaiConf = "/etc/gai.conf";

// An address beginning with fe80: link-local, skipped by the setters and
// the start-up update.
inline bool LinkLocal(const in6_addr& address) { return address.s6_addr[0] == 0xFE && address.s6_addr[1] == 0x80; }

// Held through every interfaces-file cycle and every rewrite of the
// resolver files.
std::unique_lock<std::mutex> LockNetworkFiles();

// Keeps `old` as "<path>.bak", then writes `text` to "<path>.new", fsyncs it
// and renames it over `path`; both keep `mode`. `who` names the log lines.
// False when either step failed (a failed backup leaves `path` alone unless
// `backupOptional`).
bool InstallWithBackup(const std::string& path, const std::string& old, const std::string& text, int mode,
                       const char* who, bool backupOptional = false);

// An IPv4 datagram socket for the interface and route requests, closed
// with the object.
class RequestSocket {
 public:
  RequestSocket();
  ~RequestSocket();
  RequestSocket(const RequestSocket&) = delete;
  RequestSocket& operator=(const RequestSocket&) = delete;
  bool ok() const { return fd_ >= 0; }
  int fd() const { return fd_; }
  // Issues `request` for the interface `name` (into `ifr`); a failure is
  // logged at info as "<what> failed on ...".
  bool Issue(unsigned long request, ifreq& ifr, const std::string& name, const char* what) const;

 private:
  int fd_;
};

// Changes the "network" record named `name` and saves the section (the
// record as it was when the save fails). Without such a record nothing is
// stored: logged for `who`, and true. False only when the save failed.
bool StoreNetworkRecord(const std::string& name, const char* who,
                        const std::function<void(cAmbNetworkConfig&)>& change);

}  // namespace amb::netfiles
