// mibrelay through the system's snmpd: the device, network and
// reachability objects, who may set them, requests outside the MIB's
// layout, and a controller that stops answering.
#include <algorithm>
#include <sstream>

#include "sim/sim_w1.h"
#include "snmp/mibrelay/tests/mibrelay_fixture.h"

namespace snmptest {
namespace {

using Clock = std::chrono::steady_clock;


// The OIDs of a walk's output, in order.
std::vector<std::string> Oids(const std::string& walk) {
  std::vector<std::string> oids;
  std::istringstream in(walk);
  std::string line;
  while (std::getline(in, line)) {
    const size_t eq = line.find(" = ");
    if (line.rfind(".1.3.6", 0) == 0 && eq != std::string::npos) oids.push_back(line.substr(0, eq));
  }
  return oids;
}

TEST_F(Mibrelay, DeviceScalarsAndCounts) {
  EXPECT_EQ(Get(kDevice + ".12.0"), "INTEGER: 2");
  EXPECT_EQ(Get(kDevice + ".14.0"), "STRING: \"Celsius\"");
  EXPECT_EQ(Get(kDevice + ".15.0"), "STRING: \"Meters\"");
  EXPECT_EQ(Get(kDevice + ".16.0"), "STRING: \"Pascals\"");
  const std::string total =
      Shell("AMB_ROOT=" + root_ + " " + kBinaryDir + "/ambcli sensor total 2>&1 | sed -n 's/^Total count: \\([0-9]*\\) sensors$/\\1/p'");
  ASSERT_FALSE(total.empty());
  EXPECT_EQ(Get(kDevice + ".7.0"), "Gauge32: " + total.substr(0, total.size() - 1));

  // The resource count follows the 1-Wire modules within moments.
  const std::string slaves = amb::sim::ReadW1File(root_, "w1_bus_master1/w1_master_slaves");
  const std::string module = "2d-0001a2b3c4d5\n";
  ASSERT_TRUE(Has(slaves, module));
  const std::string before = Get(kDevice + ".6.0");
  ASSERT_EQ(before.rfind("Gauge32: ", 0), 0u) << before;
  const unsigned count = std::stoul(before.substr(9));
  std::string pulled = slaves;
  pulled.erase(pulled.find(module), module.size());
  ASSERT_TRUE(amb::sim::WriteW1File(root_, "w1_bus_master1/w1_master_slaves", pulled));
  EXPECT_TRUE(WaitFor([&] { return Get(kDevice + ".6.0") == "Gauge32: " + std::to_string(count - 1); },
                      std::chrono::seconds(10 * kSlow)));
  ASSERT_TRUE(amb::sim::WriteW1File(root_, "w1_bus_master1/w1_master_slaves", slaves));
  EXPECT_TRUE(WaitFor([&] { return Get(kDevice + ".6.0") == "Gauge32: " + std::to_string(count); },
                      std::chrono::seconds(3 * kSlow)));
}

TEST_F(Mibrelay, WalkListsScalarsAndTheNetworkTableInOrder) {
  const std::string walk = Walk("snmpgetnext -v2c -c vellum", kDevice);
  const std::vector<std::string> oids = Oids(walk);
  std::vector<std::string> expected;
  for (int i = 1; i <= 12; ++i) expected.push_back(kDevice + "." + std::to_string(i) + ".0");
  // The network table column by column: its rows are the adapters.
  std::vector<std::string> table;
  for (const std::string& oid : oids)
    if (oid.rfind(kDevice + ".13.1.", 0) == 0) table.push_back(oid);
  ASSERT_FALSE(table.empty()) << walk;
  expected.insert(expected.end(), table.begin(), table.end());
  for (int i = 14; i <= 16; ++i) expected.push_back(kDevice + "." + std::to_string(i) + ".0");
  EXPECT_EQ(oids, expected) << walk;
  // Column by column, rows ascending within each.
  std::vector<std::pair<unsigned long, unsigned long>> cells;
  for (const std::string& oid : table) {
    const std::string rest = oid.substr(kDevice.size() + 6);  // "COLUMN.ROW"
    cells.emplace_back(std::stoul(rest), std::stoul(rest.substr(rest.find('.') + 1)));
  }
  EXPECT_TRUE(std::is_sorted(cells.begin(), cells.end()));
  EXPECT_EQ(cells.front(), std::make_pair(1ul, 1ul));
  EXPECT_EQ(cells.back().first, 8u);
  // Row 1 is the loopback; eth0 carries the board's address.
  EXPECT_TRUE(Has(walk, kDevice + ".13.1.1.1 = Gauge32: 1\n")) << walk;
  EXPECT_TRUE(Has(walk, kDevice + ".13.1.2.1 = STRING: \"lo\"\n")) << walk;
  size_t eth0 = 0;
  for (const std::string& oid : table)
    if (Has(walk, oid + " = STRING: \"eth0\"")) eth0 = std::stoul(oid.substr(oid.rfind('.') + 1));
  ASSERT_NE(eth0, 0u) << walk;
  EXPECT_TRUE(Has(walk, kDevice + ".13.1.3." + std::to_string(eth0) + " = STRING: \"02:00:00:00:00:42\"")) << walk;
  // A bulk walk gives the same.
  EXPECT_EQ(Walk("snmpbulkget -v2c -c vellum -Cn0 -Cr10", kDevice), walk);
  // No community reaches the agent's log.
  const std::string log = amb::testsupport::ReadFile(MibrelayLog());
  EXPECT_TRUE(Has(log, "Device network config table")) << "log written: " << log.substr(0, 4000);
  EXPECT_FALSE(Has(log, "vellum"));
  EXPECT_FALSE(Has(log, "harbour"));
}

TEST_F(Mibrelay, OnlyWritersSetTheDeviceName) {
  EXPECT_EQ(Snmp("snmpset -v2c -c harbour", kDevice + ".2.0 s pdu-7"), kDevice + ".2.0 = STRING: \"pdu-7\"\n");
  EXPECT_EQ(Shell("hostname"), "pdu-7\n");
  EXPECT_EQ(Get(kDevice + ".2.0"), "STRING: \"pdu-7\"");
  // The read community and a read-only SNMPv3 user: refused by snmpd.
  EXPECT_TRUE(Has(Snmp("snmpset -v2c -c vellum", kDevice + ".2.0 s pdu-8"), "noAccess"));
  EXPECT_TRUE(Has(Snmp("snmpset -v3 -l authNoPriv -u snmpro -a MD5 -A ro-pass-1234", kDevice + ".2.0 s pdu-8"),
                  "noAccess"));
  EXPECT_EQ(Shell("hostname"), "pdu-7\n");
  EXPECT_EQ(Snmp("snmpset -v3 -l authNoPriv -u snmprw -a MD5 -A rw-pass-1234", kDevice + ".2.0 s pdu-9"),
            kDevice + ".2.0 = STRING: \"pdu-9\"\n");
  EXPECT_EQ(Shell("hostname"), "pdu-9\n");
  // An OCTET STRING carries no terminator: the name ends at its first zero
  // byte (the master answers with the value as sent).
  EXPECT_EQ(Snmp("snmpset -v2c -c harbour", kDevice + ".2.0 x 7064752D3100787878"),
            kDevice + ".2.0 = Hex-STRING: 70 64 75 2D 31 00 78 78 78 \n");
  EXPECT_EQ(Shell("hostname"), "pdu-1\n");
  EXPECT_EQ(Get(kDevice + ".2.0"), "STRING: \"pdu-1\"");
  // A value of the wrong type.
  EXPECT_TRUE(Has(Snmp("snmpset -v2c -c harbour", kDevice + ".2.0 i 5"), "wrongType"));
}

TEST_F(Mibrelay, ReachabilityEntries) {
  ASSERT_TRUE(Has(Call("ambServerReachabilityAdd t:127.0.0.1 3 3 10 10 60 1"), "result=0\n"));
  const std::string table = kE + ".2.3.1.5.1";
  const std::string walk = Snmp("snmpwalk -v2c -c vellum", table);
  EXPECT_EQ(Oids(walk), (std::vector<std::string>{table + ".1.1.1", table + ".1.2.1", table + ".1.3.1",
                                                   table + ".1.4.1", table + ".1.5.1"}))
      << walk;
  EXPECT_TRUE(Has(walk, table + ".1.1.1 = Gauge32: 1\n"));
  EXPECT_TRUE(Has(walk, table + ".1.2.1 = STRING: \"127.0.0.1\"\n"));
  EXPECT_TRUE(Has(walk, table + ".1.3.1 = INTEGER: 1\n"));
  EXPECT_EQ(Get(kDevice + ".10.0"), "Gauge32: 1");
  // A GETNEXT from column 0 starts before column 1.
  EXPECT_EQ(Snmp("snmpgetnext -v2c -c vellum", table + ".1.0.9"), table + ".1.1.1 = Gauge32: 1\n");

  const std::string before = CallReply("ambServerReachabilityGet 1");
  EXPECT_EQ(Snmp("snmpset -v2c -c harbour", table + ".1.3.1 i 2"), table + ".1.3.1 = INTEGER: 2\n");
  std::string expected = before;
  expected.replace(expected.find("reply[7]=1 (0x1)"), 16, "reply[7]=0 (0x0)");
  EXPECT_EQ(CallReply("ambServerReachabilityGet 1"), expected);
  EXPECT_EQ(Snmp("snmpset -v2c -c harbour", table + ".1.2.1 s 127.0.0.2"), table + ".1.2.1 = STRING: \"127.0.0.2\"\n");
  EXPECT_TRUE(Has(Call("ambServerReachabilityGet 1"), "Data=\"127.0.0.2\""));
  // A read-only column is refused with genError.
  EXPECT_TRUE(Has(Snmp("snmpset -v2c -c harbour", table + ".1.1.1 u 4"), "genError"));
}

TEST_F(Mibrelay, RequestsOutsideTheLayout) {
  ASSERT_TRUE(Has(Call("ambServerReachabilityAdd t:127.0.0.1 3 3 10 10 60 1"), "result=0\n"));
  const std::string entry = CallReply("ambServerReachabilityGet 1");
  const std::string host = Shell("hostname");
  // A column past the table's last, and more sub-identifiers after a scalar.
  const std::string column9 = Snmp("snmpset -v2c -c harbour", kE + ".2.3.1.5.1.1.9.1 i 1");
  EXPECT_TRUE(Has(column9, "notWritable")) << column9;
  const std::string extra = Snmp("snmpset -v2c -c harbour", kDevice + ".2.0.5 s x");
  EXPECT_TRUE(Has(extra, "notWritable")) << extra;
  EXPECT_EQ(CallReply("ambServerReachabilityGet 1"), entry);
  EXPECT_EQ(Shell("hostname"), host);
  // Three row values on a table of one row index.
  EXPECT_TRUE(Has(Get(kE + ".2.3.1.5.1.1.1.1.7.7"), "genError"));
  // Readers get no value there, nor where a row value is missing or 0.
  for (const std::string& oid : {kDevice + ".2.0.5", kE + ".2.3.1.5.1.1.9.1", kE + ".2.3.1.5.1.1.2",
                                 kE + ".2.3.1.5.1.1.2.0", kE + ".2.3.1.5.1.2.2.1"})
    EXPECT_TRUE(Has(Get(oid), "No Such")) << oid;
}

TEST_F(Mibrelay, StoppedControllerIsAnsweredWithinASecond) {
  // The value first: a request that missed mibrelay's deadline on a busy
  // machine is answered genError, and asked again.
  std::string name;
  ASSERT_TRUE(WaitFor([&] { return (name = Get(kDevice + ".2.0")).rfind("STRING: ", 0) == 0; },
                      std::chrono::seconds(20 * kSlow)))
      << name;
  // A request that waited for the stopped controller would take its call
  // time-out, 35 s. mibrelay answers at its own deadline, 750 ms after the
  // request reached it; the manager's timer (-t, no retries) allows 10 s
  // for that on a busy machine, and the master waits longer than either
  // (kMasterWait), so the answer is mibrelay's and not the master's.
  static_assert(kMasterWait > std::chrono::seconds(10));
  const std::string manager = "snmpget -v2c -c vellum -r 0 -t 10";
  ASSERT_EQ(kill(ambc_, SIGSTOP), 0);
  for (int i = 0; i < 10; ++i) {
    const std::string answer = Snmp(manager, kDevice + ".2.0");
    EXPECT_TRUE(Has(answer, "genError")) << i << ": " << answer;
  }
  ASSERT_EQ(kill(ambc_, SIGCONT), 0);
  // The AgentX session held: once the controller has caught up with what
  // waited for it, requests are answered with the value again.
  std::string answer;
  EXPECT_TRUE(WaitFor([&] { return (answer = Snmp(manager, kDevice + ".2.0")) == kDevice + ".2.0 = " + name + "\n"; },
                      std::chrono::seconds(20 * kSlow)))
      << answer;
}

// Requests that reach mibrelay together while the controller is stopped
// wait beside each other: each is answered at its own deadline, 750 ms
// after it arrived, not after the deadlines of those before it (8 in a
// row would take 6 s). The managers allow 3 s each, by their own timers.
TEST_F(Mibrelay, SimultaneousRequestsToAStoppedControllerAreAllAnswered) {
  std::string name;
  ASSERT_TRUE(WaitFor([&] { return (name = Get(kDevice + ".2.0")).rfind("STRING: ", 0) == 0; },
                      std::chrono::seconds(20 * kSlow)))
      << name;
  std::string env;
  for (const auto& [variable, value] : SnmpEnv()) env += variable + "='" + value + "' ";
  const std::string get = env + "snmpget -v2c -c vellum -r 0 -t " + std::to_string(3 * kSlow) +
                          " -On 127.0.0.1:" + std::to_string(kPort) + " " + kDevice + ".2.0";
  std::string batch;
  for (int i = 0; i < 8; ++i) batch += "(" + get + " > " + root_ + "/get." + std::to_string(i) + " 2>&1) & ";
  ASSERT_EQ(kill(ambc_, SIGSTOP), 0);
  Shell(batch + "wait");
  ASSERT_EQ(kill(ambc_, SIGCONT), 0);
  for (int i = 0; i < 8; ++i) {
    const std::string answer = amb::testsupport::ReadFile(root_ + "/get." + std::to_string(i));
    EXPECT_TRUE(Has(answer, "genError")) << i << ": " << answer;
  }
}

// A master agent of its own (-a 0): a walk lists the scalars too.
TEST_F(Mibrelay, MasterAgentWalksTheScalars) {
  const std::string dir = root_ + "/snmp-master";
  ASSERT_EQ(Shell("mkdir -p " + dir + "/persist && chmod 0700 " + dir + " " + dir + "/persist; echo $?"), "0\n");
  std::ofstream(dir + "/pellix.conf") << "agentaddress udp:127.0.0.1:1162\n"
                                      << "com2sec CommRO default vellum\ngroup ROGroup v2c CommRO\n"
                                      << "view all included .1 80\naccess ROGroup \"\" any noauth exact all none none\n";
  std::ofstream(dir + "/snmp.conf") << "persistentDir " + dir + "/persist\n";
  const std::vector<std::pair<std::string, std::string>> env = {
      {"SNMPCONFPATH", dir}, {"SNMP_PERSISTENT_DIR", dir + "/persist"}, {"MIBS", ""}};
  // Beside the subagent: the pid file names it.
  unlink((root_ + "/var/run/mibrelay.pid").c_str());
  pid_t master = Spawn({kMibrelay, "-a", "0", "-f", dir + "/mibrelay.log"}, env, dir + "/out");
  const std::string walk = "MIBS= snmpwalk -v2c -On -c vellum 127.0.0.1:1162 " + kDevice + " 2>&1";
  std::string out;
  EXPECT_TRUE(WaitFor([&] { return Has(out = Shell(walk), kDevice + ".16.0 ="); }, std::chrono::seconds(20 * kSlow)))
      << out;
  EXPECT_EQ(Oids(out).front(), kDevice + ".1.0") << out;
  EXPECT_TRUE(Has(out, kDevice + ".12.0 = INTEGER: 2\n")) << out;
  EXPECT_FALSE(Has(amb::testsupport::ReadFile(dir + "/mibrelay.log"), "vellum"));
  EXPECT_EQ(Stop(master), 0);
}

}  // namespace
}  // namespace snmptest
