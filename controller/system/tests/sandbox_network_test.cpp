// The network calls through amb_apicall to ambc on the simulated board in
// its sandbox: the interfaces file, the resolver files and the host name as
// the system sees them, the interface as `ip` shows it, and what the
// controller's start-up does with the "network" section.
#include <net/if.h>

#include <filesystem>

#include "controller/system/tests/sandbox_fixture.h"

namespace systemtest {
namespace {

// Drives the controller's network calls end to end and checks each change in up to four places:
// the file the system reads, the controller's stored section, the reply of the matching get call
// and the kernel's live state. The fixture starts a controller for each test, and its helpers turn
// the stored JSON and the call output into values to compare. Refused and failing calls are
// compared with snapshots taken just before them. The recorded script calls are consumed as they
// are read, so their order within a test matters. The last fixture edits the section before the
// controller starts, to test start-up alone.
constexpr const char* kInterfaces = "/etc/network/interfaces";
constexpr const char* kHeader =
    "# /etc/network/interfaces -- configuration file for ifup(8), ifdown(8)\n\n"
    "# The loopback interface\nauto lo\niface lo inet loopback\n\n";
constexpr const char* kApplied = "/etc/network/apply_net_config.sh eth0\n";

class SandboxNetwork : public SandboxedBoard {
 protected:
  std::string Stored() { return File(root_ + "/var/nvdata/config/network.cfg"); }
  // Gives the first record, which the tests take to be eth0's. Parsing without exceptions turns a
  // malformed section into a null value, so it shows up as a failed comparison.
  AmbJson StoredEth0() {
    const AmbJson list = AmbJson::parse(Stored(), nullptr, false);
    return list.is_array() && !list.empty() ? list[0] : AmbJson();
  }
  // The text of the first reply field, or the whole output.
  std::string TextReply(const std::string& args) {
    const std::string out = Call(args);
    const size_t at = out.find("Data=\"");
    // A failed call returns its whole output, so the comparison in the test prints what the
    // controller answered.
    if (out.find(Result(SA_OK)) == std::string::npos || at == std::string::npos) return out;
    // Skips the six characters of Data=" and stops before the closing quote and brace. With Data=
    // at 20 and the closing quote at 29, the length is 29 - 20 - 6 = 3, as for lab.
    return out.substr(at + 6, out.find("\"}", at) - at - 6);
  }
  std::string Eth0() { return std::to_string(Eth0Index()); }
  // The calls take the interface by number, which is looked up by name each time; if_nametoindex
  // gives 0 when there is no eth0.
  static int Eth0Index() { return static_cast<int>(if_nametoindex("eth0")); }
  // The part of the interfaces file from the marker to the end. Without the marker substr throws,
  // which fails the test.
  static std::string Trailer(const std::string& file) { return file.substr(file.find("# THIS STRING IS A SENTINEL")); }
  void FailApply() { std::ofstream(root_ + "/sim-bin/apply_net_config.status") << "1\n"; }
};

TEST_F(SandboxNetwork, IPv4AddressNetmaskAndGateway) {
  // Drops what start-up recorded, so that the later comparison sees only this call's script run.
  TakeRecorded();
  const std::string before = File(kInterfaces);
  const ino_t inode = Inode(kInterfaces);
  ASSERT_TRUE(Answers("ambHpiIPv4AddressSet " + Eth0() + " 0 t:10.0.0.5/8 t:10.0.0.1", SA_OK));
  EXPECT_NE(Inode(kInterfaces), inode);  // renamed into place: a power cut leaves the old file or the new one
  const std::string file = File(kInterfaces);
  // Compares everything before the marker, so an extra or reordered stanza fails too. The /8
  // prefix has to come out as netmask 255.0.0.0.
  EXPECT_EQ(file.substr(0, file.find("# THIS STRING")),
            std::string(kHeader) + "# Interface eth0\nauto eth0\niface eth0 inet static\n\taddress 10.0.0.5\n"
                                   "\tnetmask 255.0.0.0\n\tgateway 10.0.0.1\n\n");
  EXPECT_EQ(Trailer(file), Trailer(before));
  // The backup holds the contents from just before the call.
  EXPECT_EQ(File(std::string(kInterfaces) + ".bak"), before);
  EXPECT_EQ(TakeRecorded(), kApplied);
  const AmbJson eth0 = StoredEth0();
  EXPECT_EQ(eth0["UseDHCPv4"], false);
  EXPECT_EQ(eth0["IPv4Address"], "10.0.0.5");
  EXPECT_EQ(eth0["IPv4Netmask"], "255.0.0.0");
  EXPECT_EQ(eth0["IPv4Gateway"], "10.0.0.1");
  EXPECT_EQ(TextReply("ambHpiIPv4AddressGet " + Eth0()), "10.0.0.5/8");
  EXPECT_EQ(TextReply("ambHpiIPv4GatewayGet " + Eth0()), "10.0.0.1");
  EXPECT_NE(amb::testsupport::CommandOutput("ip -4 -o address show eth0").find("inet 10.0.0.5/8"), std::string::npos);

  // Refused: nothing written, nothing run.
  const std::string applied = File(kInterfaces);
  EXPECT_TRUE(Answers("ambHpiIPv4AddressSet " + Eth0() + " 0 t:192.168.1.10/24 t:192.168.2.1",
                      SA_ERR_HPI_INVALID_PARAMS));
  EXPECT_NE(Log().find("SetInterfaceIPv4AddressNetmaskGateway: IP and Gateway shall be in the same network 0xC0A80100"),
            std::string::npos);
  // An IPv4 prefix has at most 32 bits.
  EXPECT_TRUE(Answers("ambHpiIPv4AddressSet " + Eth0() + " 0 t:10.0.0.5/33 t:", SA_ERR_HPI_INVALID_PARAMS));
  EXPECT_EQ(File(kInterfaces), applied);
  EXPECT_EQ(TakeRecorded(), "");

  // The script fails: the file's bytes back, the section as it was.
  const std::string stored = Stored();
  FailApply();
  // The arguments are valid, so the call gets as far as the script. Its answer is the same code as
  // for refused arguments; the log line is what tells the two cases apart.
  EXPECT_TRUE(Answers("ambHpiIPv4AddressSet " + Eth0() + " 0 t:10.0.0.6/8 t:", SA_ERR_HPI_INVALID_PARAMS));
  EXPECT_NE(Log().find("cAmbNetConfig::ApplyChangesForInterfaces: Failed to apply, restoring"), std::string::npos);
  EXPECT_EQ(File(kInterfaces), applied);
  EXPECT_EQ(Stored(), stored);
  EXPECT_EQ(TextReply("ambHpiIPv4AddressGet " + Eth0()), "10.0.0.5/8");
}

TEST_F(SandboxNetwork, IPv6AddressesPrefixesAndGateway) {
  // The gateway 2001:db8::1 lies in the /48 of the address given second. The stanza and the stored
  // list are expected to put that address first, with the other added by an up line.
  ASSERT_TRUE(Answers("ambHpiIPv6AddressesPrefixesGatewaySet " + Eth0() +
                          " t:2001:db8:1::5/64,2001:db8::5/48 t:2001:db8::1",
                      SA_OK));
  EXPECT_NE(File(kInterfaces).find("iface eth0 inet6 static\n\taddress 2001:db8::5\n\tnetmask 48\n\tgateway "
                                   "2001:db8::1\n\tup ip -6 addr add 2001:db8:1::5/64 dev eth0\n\taccept_ra 0\n"
                                   "\tautoconf 0\n\n"),
            std::string::npos)
      << File(kInterfaces);
  EXPECT_EQ(StoredEth0()["IPv6AddressList"], AmbJson({"2001:db8::5/48", "2001:db8:1::5/64"}));
  EXPECT_EQ(StoredEth0()["IPv6GatewayAddress"], "2001:db8::1");
  // Both addresses with their prefixes.
  std::string list = TextReply("ambHpiIPv6AddressesPrefixesGet " + Eth0());
  std::vector<std::string> items;
  // Splits at commas. The last item has no comma after it, so min turns npos into the size and pos
  // then passes the size, which ends the loop. For "a,b" pos goes 0, 2, 4.
  for (size_t pos = 0; pos <= list.size();) {
    const size_t end = std::min(list.find(',', pos), list.size());
    items.push_back(list.substr(pos, end - pos));
    pos = end + 1;
  }
  // The link-local address is there once the kernel has seen the carrier.
  const auto linkLocal = std::find(items.begin(), items.end(), "fe80::ff:fe00:42/64");
  if (linkLocal != items.end()) items.erase(linkLocal);
  // The reply's order is not part of the check. As text, 2001:db8:1::5 sorts before 2001:db8::5
  // because '1' is less than ':'.
  std::sort(items.begin(), items.end());
  EXPECT_EQ(items, (std::vector<std::string>{"2001:db8:1::5/64", "2001:db8::5/48"})) << list;
  EXPECT_NE(amb::testsupport::CommandOutput("ip -6 route show default").find("via 2001:db8::1 dev eth0"),
            std::string::npos);
  // An IPv6 prefix has at most 128 bits.
  EXPECT_TRUE(Answers("ambHpiIPv6AddressesPrefixesGatewaySet " + Eth0() + " t:2001:db8::10/129 t:",
                      SA_ERR_HPI_INVALID_PARAMS));
}

TEST_F(SandboxNetwork, NameServersPreferenceAndDomain) {
  ASSERT_TRUE(Answers("ambHpiIPv4DNSServersSet 't:192.168.1.1, 8.8.8.8'", SA_OK));
  // Setting the IPv4 servers keeps the IPv6 server, which stays first. The space after the comma
  // in the argument is gone from the stored values.
  EXPECT_EQ(File("/etc/resolv.conf"), "nameserver 2001:db8::53\nnameserver 192.168.1.1\nnameserver 8.8.8.8\n");
  EXPECT_EQ(TextReply("ambHpiIPv4DNSServersGet"), "192.168.1.1,8.8.8.8");
  EXPECT_EQ(TextReply("ambHpiIPv6DNSServersGet"), "2001:db8::53");
  EXPECT_EQ(StoredEth0()["IPv4DNSServers"], AmbJson({"192.168.1.1", "8.8.8.8"}));
  // An empty item between two commas refuses the whole list.
  EXPECT_TRUE(Answers("ambHpiIPv4DNSServersSet t:1.1.1.1,,8.8.8.8", SA_ERR_HPI_INVALID_PARAMS));

  EXPECT_FALSE(std::filesystem::exists("/etc/gai.conf"));
  EXPECT_NE(Call("ambHpiDNSPreferenceGet").find("result=0\nreply[1]=1 (0x1)\n"), std::string::npos);
  ASSERT_TRUE(Answers("ambHpiDNSPreferenceSet 0", SA_OK));
  // The range is that of IPv4-mapped addresses; the high precedence makes getaddrinfo sort IPv4
  // first.
  EXPECT_EQ(File("/etc/gai.conf"), "precedence ::ffff:0:0/96  100\n");
  EXPECT_NE(Call("ambHpiDNSPreferenceGet").find("result=0\nreply[1]=0 (0x0)\n"), std::string::npos);
  EXPECT_EQ(StoredEth0()["DNSPreference"], "IPv4");

  // A line feed in the domain would add a name server of the caller's.
  const std::string resolv = File("/etc/resolv.conf");
  // The shell strips only trailing line feeds from a command substitution, so this one inside the
  // text reaches the call.
  EXPECT_TRUE(Answers("ambHpiDefaultDomainSet \"t:$(printf 'lab\\nnameserver 6.6.6.6')\"", SA_ERR_HPI_INVALID_PARAMS));
  EXPECT_EQ(File("/etc/resolv.conf"), resolv);
  ASSERT_TRUE(Answers("ambHpiDefaultDomainSet t:lab", SA_OK));
  EXPECT_EQ(TextReply("ambHpiDefaultDomainGet"), "lab");
}

// The host name: by argv through the board's `hostname`, in /etc/hostname
// and in the "hostname" section; the machine's own name stays.
TEST_F(SandboxNetwork, HostName) {
  // Reads the name in process 1's UTS namespace before the change, to compare with it afterwards.
  const std::string machine = amb::testsupport::CommandOutput("nsenter --target 1 --uts hostname");
  ASSERT_TRUE(Answers("ambHpiHostNameSet t:rack-01.lab", SA_OK));
  EXPECT_EQ(amb::testsupport::CommandOutput("hostname"), "rack-01.lab\n");
  EXPECT_EQ(File("/etc/hostname"), "rack-01.lab\n");
  EXPECT_NE(File(root_ + "/var/nvdata/config/hostname.cfg").find("\"HostName\": \"rack-01.lab\""), std::string::npos);
  EXPECT_NE(amb::testsupport::CommandOutput(amb::testsupport::kAmbBinaryDir + "/ambcli device name")
                .find("Device Name: rack-01.lab\n"),
            std::string::npos);
  EXPECT_TRUE(Answers("ambHpiHostNameSet t:rack_01", SA_ERR_HPI_INVALID_PARAMS));
  // With its leading hyphen this name would be read as an option by the hostname program.
  EXPECT_TRUE(Answers("ambHpiHostNameSet t:-Fx", SA_ERR_HPI_INVALID_PARAMS));
  EXPECT_EQ(amb::testsupport::CommandOutput("hostname"), "rack-01.lab\n");
  EXPECT_EQ(amb::testsupport::CommandOutput("nsenter --target 1 --uts hostname"), machine);
  EXPECT_NE(amb::testsupport::CommandOutput(amb::testsupport::kAmbBinaryDir + "/ambcli device utcoffset")
                .find("UTC Offset: " + amb::testsupport::CommandOutput("date +%z")),
            std::string::npos);

  // A `hostname` that fails: the call says so and nothing is stored.
  const std::string stand = root_ + "/sim-bin/hostname";
  // Removed first so that the write makes a new file and does not go through a link.
  std::filesystem::remove(stand);
  std::ofstream(stand) << "#!/bin/sh\nexit 1\n";
  std::filesystem::permissions(stand, std::filesystem::perms::owner_all);
  EXPECT_TRUE(Answers("ambHpiHostNameSet t:rack-02", SA_ERR_HPI_INTERNAL_ERROR));
  EXPECT_EQ(File("/etc/hostname"), "rack-01.lab\n");
}

// A start with a record equal to the live state changes nothing; a record
// of an interface the board does not have fails alone.
class SandboxNetworkStart : public SandboxNetwork {
 protected:
  // Runs in SetUp before the controller starts, so the added record is there when the section is
  // first read. A malformed section throws here.
  void PrepareBoard() override {
    const std::string file = root_ + "/var/nvdata/config/network.cfg";
    AmbJson list = AmbJson::parse(File(file));
    list.push_back({{"Name", "eth9"}});
    std::ofstream(file) << list.dump(4);
  }
};

TEST_F(SandboxNetworkStart, ChangesNothingWhereTheRecordIsLive) {
  const std::string log = Log();
  EXPECT_NE(log.find("UpdateFromConfig: setting ip address, netmask and gateway aren't needed"), std::string::npos);
  EXPECT_NE(log.find("UpdateFromConfig: IPv6 configuration isn't changed"), std::string::npos);
  EXPECT_NE(log.find("Network parameters for eth0 has been updated from the configuration"), std::string::npos);
  EXPECT_NE(log.find("UpdateFromConfig: Failed to get interface index for eth9"), std::string::npos);
  EXPECT_NE(log.find("Failed to update network parameters for eth9 from the configuration"), std::string::npos);
  // Searched for the script's name only, since other start-up calls may be recorded as well.
  EXPECT_EQ(TakeRecorded().find("apply_net_config"), std::string::npos);
  EXPECT_NE(amb::testsupport::CommandOutput("ip -4 -o address show eth0").find("inet 192.168.1.10/24"),
            std::string::npos);
}

}  // namespace
}  // namespace systemtest
