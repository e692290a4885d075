// Name resolution settings: the name servers, default domain and search
// path in "/etc/resolv.conf", and the address selection (IPv4 or IPv6
// first) in "/etc/gai.conf". Both files are rewritten whole through ".new"
// with the old one kept as ".bak"; lines the operation does not own are
// copied unchanged. The values are stored in the "eth0" record only once
// the file holds them.
#include <cerrno>
#include <string>
#include <vector>

#include "common/amb_platform.h"
#include "common/eal_log.h"
#include "controller/system/net_config.h"
#include "controller/system/net_files.h"
#include "controller/system/service_config.h"
#include "controller/system/service_lines.h"
#include "controller/system/system_files.h"

namespace {

using amb::netfiles::kGaiConf;
using amb::netfiles::kResolvConf;

// The record the resolver settings are stored in, whatever interface the
// system has.
constexpr const char* kResolverRecord = "eth0";
// Searched for literally, single space included: a line spaced differently is not recognised as
// the preference line.
constexpr const char* kPrecedenceKey = "precedence ::ffff:0:0/96";
// What a new "/etc/gai.conf" starts with (IPv4 first), without a line end.
constexpr const char* kNewGaiConf = "precedence ::ffff:0:0/96  100";
constexpr const char* kWordSeparators = " \t\r\n";

// An empty or blank line gives an empty string, which matches no keyword, so the callers copy such
// a line.
std::string FirstWord(const std::string& line) {
  const std::vector<std::string> words = amb::servicelines::SplitWords(line, kWordSeparators);
  return words.empty() ? std::string() : words[0];
}

// Reads the resolver file for a rewrite; logs "<who>: Failed to open file".
bool ReadResolvConf(const char* who, std::string& text, int& mode) {
  const std::string path = amb::SysPath(kResolvConf);
  // A missing file is a failure here, unlike in SetDNSPreference, which starts a new one.
  if (amb::ReadWholeFile(path, text, &mode) != 0) {
    eal_log(EAL_ZONE_ERROR, "%s: Failed to open file: %s\n", who, path.c_str());
    return false;
  }
  // A negative mode means none was obtained; the replacement then gets the usual 0644.
  if (mode < 0) mode = 0644;
  return true;
}

template <class Address>
std::vector<std::string> AddressTexts(const std::vector<Address>& servers) {
  std::vector<std::string> texts;
  // The overload of AddressText follows the element type, so one template serves both address
  // families.
  for (const Address& server : servers) texts.push_back(cAmbNetConfig::AddressText(server));
  return texts;
}

}  // namespace

bool cAmbNetConfig::HostNameText(const std::string& name) {
  constexpr size_t kMaxName = 253, kMaxLabel = 63;
  // The length limit covers the whole name with its dots; each label is checked on its own below.
  if (name.empty() || name.size() > kMaxName) return false;
  size_t start = 0;
  for (;;) {
    size_t end = name.find('.', start);
    if (end == std::string::npos) end = name.size();
    const size_t length = end - start;
    // The zero test must come first: for an empty label `end - 1` would lie before the label.
    // "a..b", ".a" and "a." all fail here, the last because the search resumes at the end of the
    // text.
    if (length == 0 || length > kMaxLabel || name[start] == '-' || name[end - 1] == '-') return false;
    for (size_t i = start; i < end; ++i) {
      const char c = name[i];
      if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-')) return false;
    }
    if (end == name.size()) return true;
    start = end + 1;
  }
}

bool cAmbNetConfig::ResolverText(const std::string& text, bool oneWord) {
  // Shares its rule with the SNMP settings, so a change to SnmpConfText also changes which domains
  // and search lists are accepted here.
  return cAmbServiceConfig::SnmpConfText(text, oneWord);
}

bool cAmbNetConfig::UpdateResolv(bool ipv6, const std::vector<in_addr>* servers4,
                                 const std::vector<in6_addr>* servers6) {
  constexpr const char* kWho = "cAmbNetConfig::UpdateResolv";
  // The list of the chosen family must be given; the other pointer is not looked at.
  if (ipv6 ? servers6 == nullptr : servers4 == nullptr) return false;
  // Taken before the read and held until the file is installed, so another writer's change cannot
  // be overwritten with text built from an older copy.
  auto lock = amb::netfiles::LockNetworkFiles();
  std::string old;
  int mode = -1;
  if (!ReadResolvConf(kWho, old, mode)) return false;
  // A "nameserver" line of the other family stays; one without an address
  // is copied as it is.
  const char otherFamily = ipv6 ? '.' : ':';
  std::string text;
  for (const std::string& line : amb::servicelines::SplitLines(old)) {
    const std::vector<std::string> words = amb::servicelines::SplitWords(line, kWordSeparators);
    // Drops the servers of the family being set. An IPv4 update keeps addresses with a colon, an
    // IPv6 update those with a dot.
    if (words.size() >= 2 && words[0] == "nameserver" && words[1].find(otherFamily) == std::string::npos) continue;
    text += line + "\n";
  }
  // The new servers go to the end, behind those kept from the other family, and resolvers try them
  // in file order. An empty list just removes this family's servers.
  for (const std::string& server : ipv6 ? AddressTexts(*servers6) : AddressTexts(*servers4)) {
    text += "nameserver " + server + "\n";
  }
  return amb::netfiles::InstallWithBackup(amb::SysPath(kResolvConf), old, text, mode, kWho);
}

bool cAmbNetConfig::UpdateResolvDomainSearch(const std::string* domain, const std::string* search) {
  constexpr const char* kWho = "cAmbNetConfig::UpdateResolvDomainSearch";
  // A null pointer means "leave that line alone", so with both null there is nothing to do.
  if (domain == nullptr && search == nullptr) return false;
  // A line feed would add a line of the caller's (a name server) to the file.
  if ((domain != nullptr && !ResolverText(*domain, true)) || (search != nullptr && !ResolverText(*search, false))) {
    eal_log(EAL_ZONE_ERROR, "%s: refused: not a domain name or list\n", kWho);
    return false;
  }
  std::string searchLine;
  // The file wants blanks between domains: "a.example,b.example" becomes "a.example b.example".
  if (search != nullptr) {
    searchLine = *search;
    for (char& c : searchLine) {
      if (c == ',') c = ' ';
    }
  }
  auto lock = amb::netfiles::LockNetworkFiles();
  std::string old;
  int mode = -1;
  if (!ReadResolvConf(kWho, old, mode)) return false;
  bool domainMet = false, searchMet = false;
  std::string text;
  for (const std::string& line : amb::servicelines::SplitLines(old)) {
    const std::string first = FirstWord(line);
    // Rewritten in place, so the line keeps its position. If the keyword occurs twice, both lines
    // get the new value.
    if (domain != nullptr && first == "domain") {
      text += "domain " + *domain + "\n";
      domainMet = true;
    } else if (search != nullptr && first == "search") {
      text += "search " + searchLine + "\n";
      searchMet = true;
    } else {
      text += line + "\n";
    }
  }
  // A keyword the file did not have yet is added at the end.
  if (domain != nullptr && !domainMet) text += "domain " + *domain + "\n";
  if (search != nullptr && !searchMet) text += "search " + searchLine + "\n";
  // The last argument lets the installation go on when the backup cannot be written, unlike the
  // name server update.
  return amb::netfiles::InstallWithBackup(amb::SysPath(kResolvConf), old, text, mode, kWho, true);
}

bool cAmbNetConfig::SetIPv4DNSServers(const std::vector<in_addr>& servers, bool store) {
  constexpr const char* kWho = "cAmbNetConfig::SetIPv4DNSServers";
  // The file comes first: if it cannot be installed, the record keeps its old servers. The lock is
  // released by the time the record is stored.
  if (!UpdateResolv(false, &servers, nullptr)) return false;
  return !store || amb::netfiles::StoreNetworkRecord(kResolverRecord, kWho, [&servers](cAmbNetworkConfig& n) {
    n.IPv4DNSServers = AddressTexts(servers);
  });
}

bool cAmbNetConfig::SetIPv6DNSServers(const std::vector<in6_addr>& servers, bool store) {
  constexpr const char* kWho = "cAmbNetConfig::SetIPv6DNSServers";
  if (!UpdateResolv(true, nullptr, &servers)) return false;
  return !store || amb::netfiles::StoreNetworkRecord(kResolverRecord, kWho, [&servers](cAmbNetworkConfig& n) {
    n.IPv6DNSServers = AddressTexts(servers);
  });
}

bool cAmbNetConfig::SetDefaultDomain(const std::string& domain, bool store) {
  constexpr const char* kWho = "cAmbNetConfig::SetDefaultDomain";
  if (!UpdateResolvDomainSearch(&domain, nullptr)) return false;
  return !store || amb::netfiles::StoreNetworkRecord(kResolverRecord, kWho,
                                                     [&domain](cAmbNetworkConfig& n) { n.DefaultDomain = domain; });
}

bool cAmbNetConfig::SetDomainSearchPath(const std::string& path, bool store) {
  constexpr const char* kWho = "cAmbNetConfig::SetDomainSearchPath";
  if (!UpdateResolvDomainSearch(nullptr, &path)) return false;
  // Stores the path as given, with its commas; the blanks exist in the file alone.
  return !store || amb::netfiles::StoreNetworkRecord(kResolverRecord, kWho,
                                                     [&path](cAmbNetworkConfig& n) { n.DomainSearchPath = path; });
}

bool cAmbNetConfig::GetDNSPreference(uint8_t& preference) {
  // 1 means IPv6 first and is the answer when the file cannot be read or has no preference line.
  preference = 1;
  std::string text;
  if (amb::ReadWholeFile(amb::SysPath(kGaiConf), text) != 0) return true;
  for (const std::string& line : amb::servicelines::SplitLines(text)) {
    if (StringStartsWith(line, "#")) continue;
    const size_t at = line.find(kPrecedenceKey);
    if (at == std::string::npos) continue;
    const std::string rest = line.substr(at);
    // "100" must be tested before "10", which it contains. A value of 100 gives 0 (IPv4 first), 10
    // leaves 1, and a line with neither makes the call fail.
    if (rest.find("100") != std::string::npos) {
      preference = 0;
    } else if (rest.find("10") == std::string::npos) {
      return false;
    }
    // The first matching line decides; later ones are not read.
    return true;
  }
  return true;
}

bool cAmbNetConfig::SetDNSPreference(uint8_t preference, bool store) {
  constexpr const char* kWho = "cAmbNetConfig::SetDNSPreference";
  const std::string path = amb::SysPath(kGaiConf);
  auto lock = amb::netfiles::LockNetworkFiles();
  std::string old;
  int mode = -1;
  const int error = amb::ReadWholeFile(path, old, &mode);
  if (error == ENOENT) {
    // A missing file starts as one that puts IPv4 first.
    old = kNewGaiConf;
    mode = 0644;
  } else if (error != 0) {
    eal_log(EAL_ZONE_ERROR, "cAmbNetConfig::SetDNSPreference: cannot open file %s, errno=%d\n", path.c_str(), error);
    return false;
  }
  if (mode < 0) mode = 0644;
  // Carries its own line feed, unlike the copied lines, which get theirs in the loop. Any nonzero
  // preference writes 10, zero writes 100.
  const std::string precedence = std::string(kPrecedenceKey) + (preference != 0 ? "  10\n" : "  100\n");
  std::string text;
  for (const std::string& line : amb::servicelines::SplitLines(old)) {
    const bool owned = !StringStartsWith(line, "#") && line.find(kPrecedenceKey) != std::string::npos;
    text += owned ? precedence : line + "\n";
  }
  if (!amb::netfiles::InstallWithBackup(path, old, text, mode, kWho)) return false;
  // The file is done, and storing needs just the configuration mutex, so other writers need not
  // wait for the save.
  lock.unlock();
  return !store || amb::netfiles::StoreNetworkRecord(kResolverRecord, kWho, [preference](cAmbNetworkConfig& n) {
    // Reduced to 0 or 1, matching what GetDNSPreference reports.
    n.DNSPreference = preference != 0 ? 1 : 0;
  });
}
