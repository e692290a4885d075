// cAmbNetConfig inside the board's sandbox, in this process: the readers on
// the sandbox's veth pair (eth0 192.168.1.10/24 via 192.168.1.1, and its
// peer without an address), the setters through the interfaces file and the
// board's apply script (which applies the stanza with `ip`), the resolver
// state, and the start-up update. Outside the sandbox (no root) they skip.
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "common/amb_platform.h"
#include "common/testsupport/ambc_process.h"
#include "common/testsupport/test_env.h"
#include "controller/api/tests/api_fixture.h"
#include "controller/system/net_config.h"
#include "controller/system/tests/net_addresses.h"
#include "controller/system/tests/service_fixture.h"

namespace systemtest {
namespace {

constexpr const char* kInterfaces = "/etc/network/interfaces";

class SandboxNet : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* root = getenv("AMB_ROOT");
    if (getenv("AMB_SANDBOX") == nullptr || root == nullptr) GTEST_SKIP() << "needs root: runs only inside sim/sandbox";
    root_ = root;
    amb::SetPlatformRoot(root_);
    g_AmbConfig.Load(amb::DefaultConfigDir());
    log_.Start(EAL_ZONE_ERROR | EAL_ZONE_WARNING | EAL_ZONE_INFO);
    eth0_ = cAmbNetConfig::GetInterfaceIndex("eth0");
    peer_ = cAmbNetConfig::GetInterfaceIndex("peer");
    ASSERT_GT(eth0_, 0);
    ASSERT_GT(peer_, 0);
  }
  void TearDown() override { amb::SetPlatformRoot(""); }

  static std::string File(const std::string& path) { return amb::testsupport::ReadFile(path); }
  static int Shell(const std::string& command) { return system(command.c_str()); }
  // The apply script's runs since the last call.
  std::string TakeRecorded() {
    const std::string log = File(root_ + "/sim-bin.log");
    const std::string records = RecordsOf(log, recorded_);
    recorded_ = static_cast<size_t>(std::count(log.begin(), log.end(), '\n'));
    return records;
  }
  void FailApply(bool fail) {
    const std::string status = root_ + "/sim-bin/apply_net_config.status";
    if (fail) {
      std::ofstream(status) << "1\n";
    } else {
      std::filesystem::remove(status);
    }
  }
  std::string StoredNetwork() { return File(root_ + "/var/nvdata/config/network.cfg"); }
  AmbJson StoredEth0() {
    const AmbJson list = AmbJson::parse(StoredNetwork(), nullptr, false);
    return list.is_array() && !list.empty() ? list[0] : AmbJson();
  }
  std::string LiveIPv4() {
    in_addr address {}, netmask {}, gateway {};
    cAmbNetConfig::GetInterfaceIPv4AddressNetmask(eth0_, address, netmask);
    cAmbNetConfig::GetInterfaceIPv4Gateway(eth0_, gateway);
    return Text(address) + "/" + Text(netmask) + " via " + Text(gateway);
  }

  std::string root_;
  amb::testsupport::LogCapture log_;
  int eth0_ = -1, peer_ = -1;
  size_t recorded_ = 0;
};

TEST_F(SandboxNet, ReadersShowTheKernelsState) {
  std::string name;
  int highest = 0;
  ASSERT_TRUE(cAmbNetConfig::GetInterfaceName(eth0_, name, highest));
  EXPECT_EQ(name, "eth0");
  EXPECT_GE(highest, std::max(eth0_, peer_));
  EXPECT_FALSE(cAmbNetConfig::GetInterfaceName(highest + 1, name, highest));
  EXPECT_EQ(cAmbNetConfig::GetInterfaceIndex("eth9"), -1);

  cAmbNetConfig::Mac mac {};
  ASSERT_TRUE(cAmbNetConfig::GetMACAddress(eth0_, mac));
  EXPECT_EQ(mac, (cAmbNetConfig::Mac{0x02, 0, 0, 0, 0, 0x42}));
  bool autoNegotiation = true;
  uint8_t duplex = 0;
  uint16_t speed = 0;
  ASSERT_TRUE(cAmbNetConfig::GetInterfaceModeAndSpeed(eth0_, autoNegotiation, duplex, speed));
  EXPECT_EQ(std::make_tuple(autoNegotiation, duplex, speed), std::make_tuple(false, uint8_t{1}, uint16_t{10000}));

  EXPECT_EQ(LiveIPv4(), "192.168.1.10/255.255.255.0 via 192.168.1.1");
  // Up without an address, and without a default route: zeros, and success.
  in_addr address = V4("1.2.3.4"), netmask = V4("1.2.3.4"), gateway = V4("1.2.3.4");
  EXPECT_TRUE(cAmbNetConfig::GetInterfaceIPv4AddressNetmask(peer_, address, netmask));
  EXPECT_TRUE(cAmbNetConfig::GetInterfaceIPv4Gateway(peer_, gateway));
  EXPECT_EQ(Text(address) + " " + Text(netmask) + " " + Text(gateway), "0.0.0.0 0.0.0.0 0.0.0.0");
  EXPECT_FALSE(cAmbNetConfig::GetInterfaceIPv4AddressNetmask(highest + 1, address, netmask));

  // IPv6: the link-local address is listed; the enumeration ends.
  ASSERT_EQ(Shell("ip -6 address add 2001:db8::5/48 dev eth0 nodad && ip -6 route add default via 2001:db8::1"), 0);
  std::vector<std::string> addresses;
  in6_addr a6 {};
  uint8_t prefix = 0;
  // The kernel adds the link-local address once it has seen the carrier,
  // which may come a moment after the sandbox started.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  do {
    addresses.clear();
    for (int n = 1; cAmbNetConfig::GetInterfaceIPv6AddressesPrefixes(eth0_, n, a6, prefix); ++n) {
      addresses.push_back(Text(a6) + "/" + std::to_string(prefix));
    }
    std::sort(addresses.begin(), addresses.end());
  } while (addresses.size() < 2 && std::chrono::steady_clock::now() < deadline &&
           (std::this_thread::sleep_for(std::chrono::milliseconds(50)), true));
  EXPECT_EQ(addresses, (std::vector<std::string>{"2001:db8::5/48", "fe80::ff:fe00:42/64"}));
  in6_addr gateway6 {};
  ASSERT_TRUE(cAmbNetConfig::GetInterfaceIPv6Gateway(eth0_, gateway6));
  EXPECT_EQ(Text(gateway6), "2001:db8::1");
  EXPECT_FALSE(cAmbNetConfig::GetInterfaceIPv6Gateway(peer_, gateway6));
  EXPECT_EQ(Text(gateway6), "::");
  std::vector<std::string> routes;
  in6_addr destination {}, nextHop {};
  for (int n = 1; cAmbNetConfig::GetIPv6Routes(eth0_, n, destination, prefix, nextHop); ++n) {
    routes.push_back(Text(destination) + "/" + std::to_string(prefix) + " " + Text(nextHop));
  }
  EXPECT_NE(std::find(routes.begin(), routes.end(), "2001:db8::/48 ::"), routes.end());
  EXPECT_NE(std::find(routes.begin(), routes.end(), "::/0 2001:db8::1"), routes.end()) << routes.size();

  // The methods written in the interfaces file.
  bool dhcp = true, autoconf = true, dhcp6 = true;
  ASSERT_TRUE(cAmbNetConfig::GetInterfaceIPv4DHCP(eth0_, dhcp));
  EXPECT_FALSE(dhcp);
  ASSERT_TRUE(cAmbNetConfig::GetInterfaceIPv6AutoDHCP(eth0_, autoconf, dhcp6));
  EXPECT_FALSE(autoconf || dhcp6);
  EXPECT_FALSE(cAmbNetConfig::GetInterfaceIPv4DHCP(peer_, dhcp));
  EXPECT_FALSE(cAmbNetConfig::GetInterfaceIPv6AutoDHCP(peer_, autoconf, dhcp6));
}

TEST(PrefixLengthToMask, TopBitsSet) {
  const auto mask = [](unsigned n) {
    std::string hex;
    for (uint8_t b : cAmbNetConfig::PrefixLengthToMask(n)) hex += b == 0xFF ? "f" : b == 0 ? "0" : std::to_string(b);
    return hex;
  };
  EXPECT_EQ(mask(0), "0000000000000000");
  EXPECT_EQ(mask(64), "ffffffff00000000");
  EXPECT_EQ(mask(65), "ffffffff1280000000");
  EXPECT_EQ(mask(128), "ffffffffffffffff");
  EXPECT_EQ(mask(200), "ffffffffffffffff");
}

// Under a platform root the resolver getters read the root's file; inside
// the sandbox that is the file the C library reads, so both must agree.
TEST_F(SandboxNet, ResolverStateIsReadAsTheLibraryReadsIt) {
  const char* files[] = {
      "nameserver 10.0.0.1\nnameserver 2001:db8::53\n",
      "nameserver 2001:db8::53\n",
      "# nameserver 1.1.1.1\n; x\nnameserver 10.0.0.1\nnameserver bogus\nnameserver 2001:db8::1\n"
      "nameserver 10.0.0.2\nnameserver 10.0.0.3\n",
      "domain lab\nsearch a.lab b.lab\n",
      "search a.lab b.lab\ndomain lab\n",
      "search a b c d e f g h\n",
      "nameserver 10.0.0.1\n",
  };
  ASSERT_EQ(sethostname("rack-01.example", 15), 0);  // the sandbox's own host name
  for (const char* file : files) {
    std::ofstream("/etc/resolv.conf") << file;
    std::vector<in_addr> v4[2];
    std::vector<in6_addr> v6[2];
    std::string search[2];
    for (int library = 0; library < 2; ++library) {
      cAmbNetConfig::ReadResolverState(library == 1, v4[library], v6[library], search[library]);
    }
    std::string seen[2];
    for (int i = 0; i < 2; ++i) {
      for (const in_addr& a : v4[i]) seen[i] += Text(a) + " ";
      for (const in6_addr& a : v6[i]) seen[i] += Text(a) + " ";
      seen[i] += "search=" + search[i];
    }
    EXPECT_EQ(seen[0], seen[1]) << file;
  }
  std::vector<in_addr> v4;
  cAmbNetConfig::GetIPv4DNSServers(v4);
  std::string domain, path;
  cAmbNetConfig::GetDefaultDomain(domain);
  cAmbNetConfig::GetDomainSearchPath(path);
  EXPECT_EQ(v4.size(), 1u);
  EXPECT_EQ(domain + " " + path, "example example");
}

TEST_F(SandboxNet, IPv4SettingsAreCheckedBeforeAnythingChanges) {
  const std::string file = File(kInterfaces);
  struct Case {
    const char *ip, *mask, *gw, *log;
  };
  const Case refused[] = {
      {"192.168.1.10", "255.255.255.0", "192.168.1.10", "can't set equal IP and Gateway address 0xC0A8010A"},
      {"192.168.1.10", "255.255.255.0", "192.168.2.1", "IP and Gateway shall be in the same network 0xC0A80100"},
      {"192.168.1.0", "255.255.255.0", "192.168.1.1", "IP and Gateway can't be network address 0xC0A80100"},
      {"192.168.1.10", "255.255.255.0", "192.168.1.255", "IP and Gateway can't be broadcast address 0xC0A801FF"},
      {"0.0.0.5", "0.0.0.0", "0.0.0.0", "IP and Gateway can't be network address 0x0000"},
  };
  for (const Case& c : refused) {
    EXPECT_FALSE(cAmbNetConfig::SetInterfaceIPv4AddressNetmaskGateway(eth0_, V4(c.ip), V4(c.mask), V4(c.gw), true))
        << c.log;
    EXPECT_EQ(apitest::LogCount(std::string("SetInterfaceIPv4AddressNetmaskGateway: ") + c.log, EAL_ZONE_WARNING), 1)
        << c.log;
  }
  EXPECT_EQ(File(kInterfaces), file);
  EXPECT_EQ(TakeRecorded(), "");

  // No gateway: none written; the one the interface has stays only when it
  // lies in the new network.
  ASSERT_TRUE(cAmbNetConfig::SetInterfaceIPv4AddressNetmask(eth0_, V4("192.168.1.20"), V4("255.255.255.0"), true));
  EXPECT_NE(File(kInterfaces).find("\taddress 192.168.1.20\n\tnetmask 255.255.255.0\n\tgateway 192.168.1.1\n\n"),
            std::string::npos);
  ASSERT_TRUE(cAmbNetConfig::SetInterfaceIPv4AddressNetmask(eth0_, V4("10.1.0.5"), V4("255.255.0.0"), true));
  EXPECT_NE(File(kInterfaces).find("\taddress 10.1.0.5\n\tnetmask 255.255.0.0\n\n"), std::string::npos);
  EXPECT_EQ(LiveIPv4(), "10.1.0.5/255.255.0.0 via 0.0.0.0");
  EXPECT_EQ(StoredEth0()["IPv4Gateway"], "");
}

// The cycle: the old file kept, the new one in place, the script run for
// the interface; stored only when the script took it. When it fails, the
// old bytes and the old state come back and nothing is stored.
TEST_F(SandboxNet, AFailedApplyRestoresTheFileAndStoresNothing) {
  const std::string file = File(kInterfaces);
  const std::string stored = StoredNetwork();
  FailApply(true);
  EXPECT_FALSE(cAmbNetConfig::SetInterfaceIPv4AddressNetmaskGateway(eth0_, V4("10.0.0.6"), V4("255.0.0.0"),
                                                                    V4("10.0.0.1"), true));
  EXPECT_EQ(File(kInterfaces), file);
  EXPECT_EQ(StoredNetwork(), stored);
  EXPECT_EQ(TakeRecorded(), "/etc/network/apply_net_config.sh eth0\n/etc/network/apply_net_config.sh eth0\n");
  EXPECT_EQ(apitest::LogCount("cAmbNetConfig::ApplyChangesForInterfaces: Failed to apply, restoring", EAL_ZONE_WARNING),
            1);
  EXPECT_EQ(apitest::LogCount("cAmbNetConfig::ApplyChangesForInterfaces: restoring, eal_run_external(), res=0"), 1);
  EXPECT_EQ(LiveIPv4(), "192.168.1.10/255.255.255.0 via 192.168.1.1");

  FailApply(false);
  ASSERT_TRUE(cAmbNetConfig::SetInterfaceIPv4AddressNetmaskGateway(eth0_, V4("10.0.0.6"), V4("255.0.0.0"),
                                                                   V4("10.0.0.1"), true));
  EXPECT_EQ(File(std::string(kInterfaces) + ".bak"), file);
  EXPECT_FALSE(std::filesystem::exists(std::string(kInterfaces) + ".new"));
  EXPECT_EQ(TakeRecorded(), "/etc/network/apply_net_config.sh eth0\n");
  EXPECT_EQ(LiveIPv4(), "10.0.0.6/255.0.0.0 via 10.0.0.1");
  EXPECT_EQ(StoredEth0()["IPv4Address"], "10.0.0.6");

  // DHCP: the file's method, the stored flag, the addresses gone.
  ASSERT_TRUE(cAmbNetConfig::SetInterfaceIPv4DHCP(eth0_, true));
  EXPECT_NE(File(kInterfaces).find("iface eth0 inet dhcp\n\n#"), std::string::npos);
  EXPECT_EQ(StoredEth0()["UseDHCPv4"], true);
  EXPECT_EQ(StoredEth0()["IPv4Address"], "");
  EXPECT_EQ(LiveIPv4(), "0.0.0.0/0.0.0.0 via 0.0.0.0");
}

TEST_F(SandboxNet, IPv6AddressesGatewayAndMethod) {
  // The link-local address is dropped; the address whose network holds the
  // gateway goes first, under it the gateway line.
  ASSERT_TRUE(cAmbNetConfig::SetInterfaceIPv6AddressesPrefixesGateway(
      eth0_, {V6("fe80::1"), V6("2001:db8:1::5"), V6("2001:db8::5")}, {64, 64, 48}, V6("2001:db8::1"), true));
  EXPECT_NE(File(kInterfaces).find("iface eth0 inet6 static\n\taddress 2001:db8::5\n\tnetmask 48\n\tgateway "
                                   "2001:db8::1\n\tup ip -6 addr add 2001:db8:1::5/64 dev eth0\n\taccept_ra 0\n"),
            std::string::npos)
      << File(kInterfaces);
  EXPECT_EQ(StoredEth0()["IPv6AddressList"], AmbJson({"2001:db8::5/48", "2001:db8:1::5/64"}));
  EXPECT_EQ(StoredEth0()["IPv6GatewayAddress"], "2001:db8::1");
  in6_addr gateway {};
  ASSERT_TRUE(cAmbNetConfig::GetInterfaceIPv6Gateway(eth0_, gateway));
  EXPECT_EQ(Text(gateway), "2001:db8::1");

  // A gateway outside every network: refused, nothing changed.
  const std::string file = File(kInterfaces);
  TakeRecorded();
  EXPECT_FALSE(cAmbNetConfig::SetInterfaceIPv6AddressesPrefixesGateway(eth0_, {V6("2001:db8::5")}, {32},
                                                                       V6("2001:db9::1"), true));
  EXPECT_EQ(apitest::LogCount("wrong gateway address, no IP with same subnet", EAL_ZONE_ERROR), 1);
  EXPECT_EQ(File(kInterfaces), file);
  EXPECT_EQ(TakeRecorded(), "");

  // Autoconfiguration keeps the addresses in the model but writes none.
  ASSERT_TRUE(cAmbNetConfig::SetInterfaceIPv6AutoDHCP(eth0_, false, true));
  EXPECT_NE(File(kInterfaces).find("iface eth0 inet6 auto\n\n"), std::string::npos);
  bool autoconf = false, dhcp6 = true;
  ASSERT_TRUE(cAmbNetConfig::GetInterfaceIPv6AutoDHCP(eth0_, autoconf, dhcp6));
  EXPECT_TRUE(autoconf && !dhcp6);
  EXPECT_EQ(StoredEth0()["UseDHCPv6Auto"], true);

  // No address: the inet6 stanza goes.
  ASSERT_TRUE(cAmbNetConfig::SetInterfaceIPv6AddressesPrefixesGateway(eth0_, {}, {}, in6addr_any, true));
  EXPECT_EQ(File(kInterfaces).find("inet6"), std::string::npos);
}

// The link setters reach the driver; the veth refuses to change.
TEST_F(SandboxNet, LinkAndRoutes) {
  EXPECT_FALSE(cAmbNetConfig::SetInterfaceModeAndSpeed(eth0_, false, false, false, 0, true, 100, true));
  EXPECT_EQ(apitest::LogCount("SIOCETHTOOL(ETHTOOL_SSET) failed on \"eth0\""), 1);
  ASSERT_TRUE(cAmbNetConfig::AddRoute(V4("10.20.0.0"), V4("192.168.1.1"), V4("255.255.0.0"), 0x3, 0, "eth0"));
  EXPECT_EQ(amb::testsupport::CommandOutput("ip -4 route show 10.20.0.0/16").find("10.20.0.0/16 via 192.168.1.1 dev eth0"),
            0u);
  ASSERT_TRUE(cAmbNetConfig::DeleteRoute(V4("10.20.0.0"), V4("192.168.1.1"), V4("255.255.0.0"), 0x3, 0, "eth0"));
  EXPECT_FALSE(cAmbNetConfig::DeleteRoute(V4("10.20.0.0"), V4("192.168.1.1"), V4("255.255.0.0"), 0x3, 0, "eth0"));
  EXPECT_EQ(apitest::LogCount("(DEL) failed (-3) on eth0", EAL_ZONE_INFO), 1);
}

// The network calls' arguments, through the API services as the internal
// caller: what is refused (-1009) changes nothing; what passes reaches the
// file.
TEST_F(SandboxNet, NetworkCallArguments) {
  cAmbHpiGlobal api;
  using apitest::Text;
  const SaHpiUint32T eth0 = static_cast<SaHpiUint32T>(eth0_);
  const auto text = [](const std::string& t) { return Text(t); };
  SaHpiTextBufferT binary = Text("10.0.0.5/8");
  binary.DataType = SAHPI_TL_TYPE_BINARY;
  const std::string file = File(kInterfaces);
  for (const char* address : {"10.0.0.5/33", "10.0.0.5/008", "10.0.0.5/", "10.0.0.5/a", "10.0.0.256", "10.0.0"}) {
    const SaHpiTextBufferT a = text(address), g = text("");
    EXPECT_EQ(api.ambHpiIPv4AddressSet(0, eth0, 0, &a, &g), SA_ERR_HPI_INVALID_PARAMS) << address;
  }
  const SaHpiTextBufferT a8 = text("10.0.0.5/8"), badGateway = text("10.0.0.x");
  EXPECT_EQ(api.ambHpiIPv4AddressSet(0, eth0, 0, &a8, &badGateway), SA_ERR_HPI_INVALID_PARAMS);
  EXPECT_EQ(api.ambHpiIPv4AddressSet(0, eth0, 0, &binary, nullptr), SA_ERR_HPI_INVALID_PARAMS);
  EXPECT_EQ(api.ambHpiIPv4AddressSet(0, eth0, 0, nullptr, nullptr), SA_ERR_HPI_INVALID_PARAMS);
  EXPECT_EQ(File(kInterfaces), file);
  // Without a prefix the netmask follows from the class; without a gateway
  // the live one stays when it lies in the network.
  const SaHpiTextBufferT classC = text("192.168.1.20");
  ASSERT_EQ(api.ambHpiIPv4AddressSet(0, eth0, 0, &classC, nullptr), SA_OK);
  EXPECT_NE(File(kInterfaces).find("\taddress 192.168.1.20\n\tnetmask 255.255.255.0\n\tgateway 192.168.1.1\n"),
            std::string::npos);
  ASSERT_EQ(api.ambHpiIPv4AddressSet(0, eth0, 1, nullptr, nullptr), SA_OK);
  EXPECT_NE(File(kInterfaces).find("iface eth0 inet dhcp\n"), std::string::npos);

  const std::string resolv = File("/etc/resolv.conf");
  for (const char* list : {"1.1.1.1,,8.8.8.8", "1.1.1.1 ,8.8.8.8", "1.1.1.1,2.2.2.2,3.3.3.3,4.4.4.4", "0.0.0.0",
                           "1.1.1.1;;", "2001:db8::1"}) {
    const SaHpiTextBufferT l = text(list);
    EXPECT_EQ(api.ambHpiIPv4DNSServersSet(0, &l), SA_ERR_HPI_INVALID_PARAMS) << list;
  }
  EXPECT_EQ(api.ambHpiIPv4DNSServersSet(0, nullptr), SA_ERR_HPI_INVALID_PARAMS);
  EXPECT_EQ(File("/etc/resolv.conf"), resolv);
  const SaHpiTextBufferT two = text("1.1.1.1, 8.8.8.8 \n"), none = text("");
  ASSERT_EQ(api.ambHpiIPv4DNSServersSet(0, &two), SA_OK);
  EXPECT_EQ(File("/etc/resolv.conf"), "nameserver 2001:db8::53\nnameserver 1.1.1.1\nnameserver 8.8.8.8\n");
  ASSERT_EQ(api.ambHpiIPv6DNSServersSet(0, &none), SA_OK);
  EXPECT_EQ(File("/etc/resolv.conf"), "nameserver 1.1.1.1\nnameserver 8.8.8.8\n");

  std::string many;
  for (int i = 1; i <= 17; ++i) many += "2001:db8::" + std::to_string(i) + "/64,";
  for (const std::string& list : {std::string("2001:db8::10"), std::string("2001:db8::10/129"),
                                  std::string("::/64"), std::string("2001:db8::10/6a"), many}) {
    const SaHpiTextBufferT l = text(list), g = text("");
    EXPECT_EQ(api.ambHpiIPv6AddressesPrefixesGatewaySet(0, eth0, &l, &g), SA_ERR_HPI_INVALID_PARAMS) << list;
  }
  const SaHpiTextBufferT bare = text("2001:db8::10/"), noGateway = text("");
  ASSERT_EQ(api.ambHpiIPv6AddressesPrefixesGatewaySet(0, eth0, &bare, &noGateway), SA_OK);
  EXPECT_NE(File(kInterfaces).find("\taddress 2001:db8::10\n\tnetmask 0\n\taccept_ra 0\n"), std::string::npos);

  // Host names: letters, digits, "-" and "." (and bytes from 0x80), not
  // beginning with "-", and text the configuration can store.
  for (const char* name : {"rack_01", "-Fx", "", "rack 01", "a\nb", "\xff"}) {
    const SaHpiTextBufferT n = text(name);
    EXPECT_EQ(api.ambHpiHostNameSet(0, &n), SA_ERR_HPI_INVALID_PARAMS) << name;
  }
  for (const char* domain : {"lab\nnameserver 6.6.6.6", "two words", "tab\there"}) {
    const SaHpiTextBufferT d = text(domain);
    EXPECT_EQ(api.ambHpiDefaultDomainSet(0, &d), SA_ERR_HPI_INVALID_PARAMS) << domain;
  }
  const SaHpiTextBufferT injected = text("a.lab\nnameserver 6.6.6.6"), blanks = text("a.lab b.lab");
  EXPECT_EQ(api.ambHpiDomainSearchPathSet(0, &injected), SA_ERR_HPI_INVALID_PARAMS);
  EXPECT_EQ(File("/etc/resolv.conf"), "nameserver 1.1.1.1\nnameserver 8.8.8.8\n");
  ASSERT_EQ(api.ambHpiDomainSearchPathSet(0, &blanks), SA_OK);
  SaHpiTextBufferT out {};
  ASSERT_EQ(api.ambHpiDomainSearchPathGet(0, &out), SA_OK);
  EXPECT_EQ(cAmbHpiGlobal::TextOf(out), "a.lab,b.lab");

  // Interface names and indexes.
  SaHpiUint32T index = 99;
  const SaHpiTextBufferT eth9 = text("eth9"), eth0Name = text("eth0");
  EXPECT_EQ(api.ambHpiAdapterIndexGet(0, &eth9, &index), SA_ERR_HPI_NOT_PRESENT);
  EXPECT_EQ(index, 0u);
  ASSERT_EQ(api.ambHpiAdapterIndexGet(0, &eth0Name, &index), SA_OK);
  EXPECT_EQ(index, eth0);
  EXPECT_EQ(api.ambHpiAdapterNameGet(0, 0, &out), SA_ERR_HPI_INVALID_PARAMS);
  ASSERT_EQ(api.ambHpiAdapterNameGet(0, eth0, &out), SA_OK);
  EXPECT_EQ(cAmbHpiGlobal::TextOf(out), "eth0");
  std::string name;
  int highest = 0;
  cAmbNetConfig::GetInterfaceName(1, name, highest);
  EXPECT_EQ(api.ambHpiAdapterNameGet(0, static_cast<SaHpiUint32T>(highest) + 1, &out), SA_ERR_HPI_NOT_PRESENT);

  // A list of addresses longer than one text carries.
  for (int i = 1; i <= 7; ++i) {
    ASSERT_EQ(Shell("ip -6 address add 2001:db8:aaaa:bbbb:cccc:dddd:eeee:" + std::to_string(i) + "/64 dev peer nodad"),
              0);
  }
  EXPECT_EQ(api.ambHpiIPv6AddressesPrefixesGet(0, static_cast<SaHpiUint32T>(peer_), &out), SA_ERR_HPI_OUT_OF_SPACE);
}

cAmbNetworkConfig LiveRecord() {
  cAmbNetworkConfig n;
  n.Name = "eth0";
  n.InterfaceModeAndSpeed.AutoNegotiation = 0;
  n.InterfaceModeAndSpeed.Speed = 10000;
  n.UseDHCPv4 = false;
  n.IPv4Address = "192.168.1.10";
  n.IPv4Netmask = "255.255.255.0";
  n.IPv4Gateway = "192.168.1.1";
  n.UseDHCPv6Auto = false;
  n.DNSPreference = 1;
  return n;
}

TEST_F(SandboxNet, StartUpUpdateAppliesOnlyWhatDiffers) {
  const std::string stored = StoredNetwork();
  // The live state: nothing to apply; the name servers are written anyway.
  cAmbNetworkConfig n = LiveRecord();
  n.IPv6DNSServers = {"2001:db8::53"};
  n.IPv4DNSServers = {"10.0.0.9"};
  EXPECT_TRUE(cAmbNetConfig::UpdateFromConfig(n));
  EXPECT_EQ(apitest::LogCount("UpdateFromConfig: setting interface mode and speed aren't needed"), 1);
  EXPECT_EQ(apitest::LogCount("UpdateFromConfig: setting ip address, netmask and gateway aren't needed"), 1);
  EXPECT_EQ(apitest::LogCount("UpdateFromConfig: IPv6 configuration isn't changed"), 1);
  EXPECT_EQ(TakeRecorded(), "");
  EXPECT_EQ(File("/etc/resolv.conf"), "nameserver 10.0.0.9\nnameserver 2001:db8::53\n");

  // An empty IPv4 list keeps the file's, an empty IPv6 list removes them; a
  // blank-separated search path is written again on every call; empty
  // domains never clear the resolver's.
  n.IPv4DNSServers.clear();
  n.IPv6DNSServers.clear();
  n.DomainSearchPath = "a.lab b.lab";
  EXPECT_TRUE(cAmbNetConfig::UpdateFromConfig(n));
  EXPECT_TRUE(cAmbNetConfig::UpdateFromConfig(n));
  EXPECT_EQ(apitest::LogCount("UpdateFromConfig: domain search path has been updated to:a.lab b.lab"), 2);
  EXPECT_EQ(File("/etc/resolv.conf"), "nameserver 10.0.0.9\nsearch a.lab b.lab\n");

  // The file in DHCP: the address setter runs although the live address is
  // the record's.
  ASSERT_EQ(Shell("sed -i 's/inet static/inet dhcp/' /etc/network/interfaces"), 0);
  EXPECT_TRUE(cAmbNetConfig::UpdateFromConfig(n));
  EXPECT_EQ(TakeRecorded(), "/etc/network/apply_net_config.sh eth0\n");
  EXPECT_NE(File(kInterfaces).find("inet static\n\taddress 192.168.1.10\n"), std::string::npos);
  EXPECT_EQ(LiveIPv4(), "192.168.1.10/255.255.255.0 via 192.168.1.1");

  // A DHCP record and a static file: the method switches in the later step.
  n.UseDHCPv4 = true;
  EXPECT_TRUE(cAmbNetConfig::UpdateFromConfig(n));
  EXPECT_EQ(apitest::LogCount("skip configuration IP, netmask and gateway because of enabled DHCP"), 1);
  EXPECT_NE(File(kInterfaces).find("iface eth0 inet dhcp\n"), std::string::npos);
  EXPECT_EQ(TakeRecorded(), "/etc/network/apply_net_config.sh eth0\n");
  EXPECT_EQ(StoredNetwork(), stored);  // the update stores nothing
}

TEST_F(SandboxNet, StartUpUpdateOfStaticIPv6) {
  // A gateway with a prefix is compared and applied without it; an entry
  // that does not convert ends the list: only the entries before it count.
  cAmbNetworkConfig n = LiveRecord();
  n.IPv6AddressList = {"2001:db8::5/48", "2001:db8:1::5/64", "bogus/64", "2001:db8:2::5/64"};
  n.IPv6GatewayAddress = "2001:db8::1/64";
  EXPECT_FALSE(cAmbNetConfig::UpdateFromConfig(n));
  EXPECT_EQ(apitest::LogCount("UpdateFromConfig: Failed to convert IP6 address:\"bogus/64\"", EAL_ZONE_ERROR), 1);
  EXPECT_EQ(apitest::LogCount("UpdateFromConfig: IPv6 configuration is changed"), 1);
  EXPECT_NE(File(kInterfaces).find("\taddress 2001:db8::5\n\tnetmask 48\n\tgateway 2001:db8::1\n"
                                   "\tup ip -6 addr add 2001:db8:1::5/64 dev eth0\n\taccept_ra 0\n"),
            std::string::npos)
      << File(kInterfaces);
  EXPECT_EQ(File(kInterfaces).find("2001:db8:2::5"), std::string::npos);
  TakeRecorded();
  // Now live: the same record changes nothing.
  EXPECT_FALSE(cAmbNetConfig::UpdateFromConfig(n));
  EXPECT_EQ(apitest::LogCount("UpdateFromConfig: IPv6 configuration isn't changed"), 1);
  EXPECT_EQ(TakeRecorded(), "");
}

TEST_F(SandboxNet, StartUpUpdateOfAnUnknownInterfaceDoesNothing) {
  const std::string file = File(kInterfaces);
  cAmbNetworkConfig n;
  n.Name = "eth9";
  EXPECT_FALSE(cAmbNetConfig::UpdateFromConfig(n));
  EXPECT_EQ(apitest::LogCount("UpdateFromConfig: Failed to get interface index for eth9", EAL_ZONE_ERROR), 1);
  EXPECT_EQ(apitest::LogCount("", EAL_ZONE_ERROR), 1);
  EXPECT_EQ(File(kInterfaces), file);
}

// Outside the sandbox the interfaces are the machine's: the update and the
// setters refuse before any file changes.
TEST_F(SandboxNet, NoKernelChangeOutsideTheSandbox) {
  amb::testsupport::TempRoot other("netroot");
  std::string error;
  ASSERT_TRUE(amb::sim::BuildBoardEtc(other.path(), std::string(AMB_SOURCE_DIR) + "/sim/etc", &error)) << error;
  const std::string file = other.Read(kInterfaces);
  EXPECT_FALSE(cAmbNetConfig::UpdateFromConfig(LiveRecord()));
  EXPECT_EQ(apitest::LogCount("UpdateFromConfig: refused: the platform root " + other.path()), 1);
  EXPECT_FALSE(cAmbNetConfig::SetInterfaceIPv4DHCP(eth0_, false));
  EXPECT_EQ(other.Read(kInterfaces), file);
  EXPECT_FALSE(cAmbNetConfig::AddRoute(V4("10.20.0.0"), V4("192.168.1.1"), V4("255.255.0.0"), 0x3, 0, "eth0"));
  amb::SetPlatformRoot(root_);
  EXPECT_EQ(LiveIPv4(), "192.168.1.10/255.255.255.0 via 192.168.1.1");
}

}  // namespace
}  // namespace systemtest
