// The resolver files on a private root: the name-server, domain and search
// rewrites of "/etc/resolv.conf", the address selection in "/etc/gai.conf",
// and what the "eth0" record keeps of them.
#include <filesystem>

#include "controller/system/net_config.h"
#include "controller/system/tests/net_addresses.h"
#include "controller/system/tests/service_fixture.h"

namespace systemtest {
namespace {

constexpr const char* kResolv = "/etc/resolv.conf";
constexpr const char* kGai = "/etc/gai.conf";

class NetResolv : public ServiceTest {
 protected:
  void SetUp() override {
    ServiceTest::SetUp();
    // The section holds an "eth0" record, as on the board.
    std::lock_guard<std::recursive_mutex> lock(cAmbConfig::Mutex());
    g_AmbConfig.Network.resize(1);
    g_AmbConfig.Network[0].Name = "eth0";
    ASSERT_TRUE(g_AmbConfig.SaveNetwork());
  }
  AmbJson StoredEth0() {
    std::ifstream in(dir_ + "/network.cfg");
    const AmbJson list = AmbJson::parse(in, nullptr, false);
    return list.is_array() && !list.empty() ? list[0] : AmbJson();
  }
};

TEST_F(NetResolv, NameServerRewritesKeepTheOtherFamily) {
  WriteFile(kResolv,
            "# nameserver 9.9.9.9\noptions timeout:2\nnameserver 10.0.0.1\nnameserver\nnameserver ::ffff:10.0.0.7\n"
            "nameserver 2001:db8::53\n");
  const std::string before = ReadFile(kResolv);
  const ino_t inode = Inode(kResolv);
  ASSERT_TRUE(cAmbNetConfig::SetIPv4DNSServers({V4("192.168.1.1"), V4("8.8.8.8")}, true));
  EXPECT_NE(Inode(kResolv), inode);  // a new file renamed into place, never the old one rewritten
  EXPECT_EQ(ReadFile(kResolv),
            "# nameserver 9.9.9.9\noptions timeout:2\nnameserver\nnameserver ::ffff:10.0.0.7\n"
            "nameserver 2001:db8::53\nnameserver 192.168.1.1\nnameserver 8.8.8.8\n");
  EXPECT_EQ(ReadFile("/etc/resolv.conf.bak"), before);
  EXPECT_EQ(StoredEth0()["IPv4DNSServers"], AmbJson({"192.168.1.1", "8.8.8.8"}));

  ASSERT_TRUE(cAmbNetConfig::SetIPv6DNSServers({}, true));
  EXPECT_EQ(ReadFile(kResolv),
            "# nameserver 9.9.9.9\noptions timeout:2\nnameserver\nnameserver ::ffff:10.0.0.7\n"
            "nameserver 192.168.1.1\nnameserver 8.8.8.8\n");
  ASSERT_TRUE(cAmbNetConfig::SetIPv6DNSServers({V6("2001:db8::54")}, true));
  EXPECT_NE(ReadFile(kResolv).find("nameserver 8.8.8.8\nnameserver 2001:db8::54\n"), std::string::npos);
  EXPECT_EQ(StoredEth0()["IPv6DNSServers"], AmbJson({"2001:db8::54"}));
  // A call without the list of its family touches nothing.
  EXPECT_FALSE(cAmbNetConfig::UpdateResolv(true, nullptr, nullptr));
}

TEST_F(NetResolv, DomainAndSearchLinesAreReplacedOrAdded) {
  WriteFile(kResolv, "domain old\nnameserver 10.0.0.1\ndomain older\n");
  ASSERT_TRUE(cAmbNetConfig::SetDefaultDomain("lab", true));
  EXPECT_EQ(ReadFile(kResolv), "domain lab\nnameserver 10.0.0.1\ndomain lab\n");
  ASSERT_TRUE(cAmbNetConfig::SetDomainSearchPath("a.lab,b.lab", true));
  EXPECT_EQ(ReadFile(kResolv), "domain lab\nnameserver 10.0.0.1\ndomain lab\nsearch a.lab b.lab\n");
  EXPECT_EQ(StoredEth0()["DefaultDomain"], "lab");
  EXPECT_EQ(StoredEth0()["DomainSearchPath"], "a.lab,b.lab");

  // A line feed would add a name server of the caller's; a blank, a second
  // word on the domain line.
  const std::string file = ReadFile(kResolv);
  for (const std::string& domain : {std::string("lab\nnameserver 6.6.6.6"), std::string("two words")}) {
    EXPECT_FALSE(cAmbNetConfig::SetDefaultDomain(domain, true)) << domain;
  }
  EXPECT_FALSE(cAmbNetConfig::SetDomainSearchPath("a.lab\rb", true));
  EXPECT_EQ(ReadFile(kResolv), file);
  EXPECT_EQ(StoredEth0()["DefaultDomain"], "lab");
  EXPECT_EQ(StoredEth0()["DomainSearchPath"], "a.lab,b.lab");
}

// The record changes only once the file holds the value, and the file is
// never left half written.
TEST_F(NetResolv, NothingIsStoredWhenTheFileCannotBeWritten) {
  std::filesystem::remove(amb::SysPath(kResolv));
  std::filesystem::create_directory(amb::SysPath(kResolv));
  EXPECT_FALSE(cAmbNetConfig::SetIPv4DNSServers({V4("192.168.1.1")}, true));
  EXPECT_FALSE(cAmbNetConfig::SetDefaultDomain("lab", true));
  EXPECT_EQ(StoredEth0()["IPv4DNSServers"], AmbJson::array());
  EXPECT_FALSE(StoredEth0().contains("DefaultDomain"));
  EXPECT_EQ(apitest::LogCount("cAmbNetConfig::UpdateResolv: Failed to open file: " + amb::SysPath(kResolv)), 1);
}

// The file took the value but the section could not be saved: the call
// says so, and the record in memory stays as it was.
TEST_F(NetResolv, AFailedSaveIsAFailure) {
  WriteFile(kResolv, "nameserver 10.0.0.1\n");
  const std::string dir = dir_.substr(0, dir_.find_last_not_of('/') + 1);
  std::filesystem::rename(dir, dir + ".away");
  EXPECT_FALSE(cAmbNetConfig::SetIPv4DNSServers({V4("192.168.1.1")}, true));
  std::filesystem::rename(dir + ".away", dir);
  std::lock_guard<std::recursive_mutex> lock(cAmbConfig::Mutex());
  EXPECT_TRUE(g_AmbConfig.Network[0].IPv4DNSServers.empty());
}

TEST_F(NetResolv, DnsPreferenceInGaiConf) {
  uint8_t preference = 9;
  ASSERT_TRUE(cAmbNetConfig::GetDNSPreference(preference));
  EXPECT_EQ(preference, 1);  // no file: IPv6 first
  ASSERT_TRUE(cAmbNetConfig::SetDNSPreference(0, true));
  EXPECT_EQ(ReadFile(kGai), "precedence ::ffff:0:0/96  100\n");
  ASSERT_TRUE(cAmbNetConfig::GetDNSPreference(preference));
  EXPECT_EQ(preference, 0);
  EXPECT_EQ(StoredEth0()["DNSPreference"], "IPv4");
  ASSERT_TRUE(cAmbNetConfig::SetDNSPreference(1, true));
  EXPECT_EQ(ReadFile(kGai), "precedence ::ffff:0:0/96  10\n");
  EXPECT_EQ(ReadFile("/etc/gai.conf.bak"), "precedence ::ffff:0:0/96  100\n");
  EXPECT_EQ(StoredEth0()["DNSPreference"], "IPv6");

  WriteFile(kGai, "precedence ::ffff:0:0/96  35\n");
  EXPECT_FALSE(cAmbNetConfig::GetDNSPreference(preference));
  // A commented line is the administrator's: copied, and it says nothing.
  WriteFile(kGai, "#precedence ::ffff:0:0/96  100\nlabel ::1/128 0\n");
  ASSERT_TRUE(cAmbNetConfig::SetDNSPreference(0, false));
  EXPECT_EQ(ReadFile(kGai), "#precedence ::ffff:0:0/96  100\nlabel ::1/128 0\n");
  ASSERT_TRUE(cAmbNetConfig::GetDNSPreference(preference));
  EXPECT_EQ(preference, 1);
}

}  // namespace
}  // namespace systemtest
