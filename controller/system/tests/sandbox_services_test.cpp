// The service settings calls through amb_apicall to ambc on the simulated
// board in its sandbox: the files are read where the services read them,
// Debian's lighttpd and sshd check every file written, and the SNMP agent
// is the real snmpd. amb_apply brings the stored section into the files.
#include <filesystem>

#include "controller/system/tests/sandbox_fixture.h"

namespace systemtest {
namespace {

// These paths carry no root_ prefix because the sandbox sees the board's files at their real
// places. The stored section is different: it is read below root_.
constexpr const char* kLighttpd = "/etc/lighttpd.conf";
constexpr const char* kSshd = "/etc/ssh/sshd_config";
constexpr const char* kSnmpd = "/etc/snmp/snmpd.conf";

class SandboxServices : public SandboxedBoard {
 protected:
  // Reads the file anew at each call, so a test sees what the last setter stored. The tests search
  // its text for a key, a colon, one blank and the value, so a change of JSON layout would break
  // them.
  std::string Stored() { return File(root_ + "/var/nvdata/config/network_services.cfg"); }
  // The real checkers of the files the services read.
  bool LighttpdAccepts() { return Shell("lighttpd -t -f /etc/lighttpd.conf >/dev/null 2>&1") == 0; }
  // sshd -t also fails without a host key or its run directory, so a test must create both before
  // it calls this.
  bool SshdAccepts() { return Shell("/usr/sbin/sshd -t -f /etc/ssh/sshd_config") == 0; }
  // The value snmpget reads with `community`; empty without an answer.
  std::string SnmpGet(const std::string& community, const std::string& oid) {
    // One try of one second, so a community the agent ignores costs about a second. -Oqv prints
    // the bare value, with strings in quotes and a line feed at the end. Errors are dropped, which
    // leaves an empty string on a timeout.
    return amb::testsupport::CommandOutput("snmpget -v2c -t 1 -r 0 -Oqv -c " + community + " 127.0.0.1 " + oid +
                                           " 2>/dev/null");
  }
  // Polls, because a restarted agent needs a moment before it answers. The whole output is
  // compared, so `value` must contain the quotes and the final line feed.
  bool SnmpAnswers(const std::string& community, const std::string& oid, const std::string& value) {
    return WaitFor([&] { return SnmpGet(community, oid) == value; });
  }
};

// The steps build on each other: each setter works on the file the previous one left, so 8443 must
// still stand when the HTTP port moves to 8080. Moving a step changes the expected text of the
// later ones.
TEST_F(SandboxServices, WebServerPorts) {
  ASSERT_TRUE(LighttpdAccepts());
  ASSERT_TRUE(Answers("ambHpiHTTPSPortSet 8443", SA_OK));
  // Both socket blocks are compared in file order, which shows that the HTTPS block moved and the
  // :80 block stayed.
  EXPECT_EQ(Lines(kLighttpd, "$SERVER"), "$SERVER[\"socket\"] == \":8443\" {\n$SERVER[\"socket\"] == \":80\" {\n");
  // server.port follows the HTTP port, not the HTTPS one: still 80 here, and 8080 after the next
  // setter.
  EXPECT_EQ(Lines(kLighttpd, "server.port"), "server.port = 80\n");
  EXPECT_EQ(TakeRecorded(), "/etc/init.d/lighttpd restart\n");
  EXPECT_TRUE(LighttpdAccepts());
  ASSERT_TRUE(Answers("ambHpiHTTPPortSet 8080", SA_OK));
  EXPECT_EQ(Lines(kLighttpd, "$SERVER"), "$SERVER[\"socket\"] == \":8443\" {\n$SERVER[\"socket\"] == \":8080\" {\n");
  EXPECT_EQ(Lines(kLighttpd, "server.port"), "server.port = 8080\n");
  // With two tabs directly before the name, this finds only an active redirect; a commented one
  // has a # between them.
  EXPECT_NE(File(kLighttpd).find("\t\turl.redirect = "), std::string::npos);
  EXPECT_EQ(TakeRecorded(), "/etc/init.d/lighttpd restart\n");
  EXPECT_TRUE(LighttpdAccepts());
  EXPECT_NE(Stored().find("\"HTTPPort\": 8080"), std::string::npos) << Stored();
  EXPECT_NE(Stored().find("\"HTTPSPort\": 8443"), std::string::npos) << Stored();
  EXPECT_NE(Call("ambHpiHTTPSPortGet").find("reply[1]=8443 (0x20fb)"), std::string::npos);

  // The same port again: the same file, nothing restarted.
  const ino_t inode = Inode(kLighttpd);
  // The inode is compared, not only the text, because replacing the file with an identical copy
  // would leave the text equal but change the inode.
  ASSERT_TRUE(Answers("ambHpiHTTPSPortSet 8443", SA_OK));
  EXPECT_EQ(Inode(kLighttpd), inode);
  EXPECT_EQ(TakeRecorded(), "");
  EXPECT_TRUE(Answers("ambHpiHTTPPortSet 0", SA_ERR_HPI_INVALID_PARAMS));
  EXPECT_EQ(Inode(kLighttpd), inode);

  // A web server that the process list shows supervised is restarted
  // through the supervisor.
  std::ofstream(root_ + "/sim-bin/supervised") << "lighttpd\n";
  ASSERT_TRUE(Answers("ambHpiHTTPPortSet 8081", SA_OK));
  const std::string service = root_ + "/service/lighttpd";
  // The whole record is compared: down first, then up, and no init script call beside them.
  EXPECT_EQ(TakeRecorded(), "svc -d " + service + "\nsvc -u " + service + "\n");
}

TEST_F(SandboxServices, SshPortMethodsAndSwitch) {
  // The checker needs a host key and /run/sshd; without them SshdAccepts() would fail whatever the
  // configuration says.
  ASSERT_EQ(Shell("ssh-keygen -q -t ed25519 -N '' -f /etc/ssh/ssh_host_ed25519_key && mkdir -p /run/sshd"), 0);
  ASSERT_TRUE(SshdAccepts());
  // The file has no port line yet, so the 22 is the default and not a value read. The log line
  // checked next tells the two cases apart.
  EXPECT_NE(Call("ambHpiSSHEnableAndPortGet").find("result=0\nreply[1]=1 (0x1)\nreply[2]=22 (0x16)\n"),
            std::string::npos);
  EXPECT_NE(Log().find("cAmbServiceConfig::GetSshPort: port not found, reporting the default"), std::string::npos);
  EXPECT_NE(Call("ambHpiSSHAuthMethodGet").find("result=0\nreply[1]=1 (0x1)\n"), std::string::npos);

  ASSERT_TRUE(Answers("ambHpiSSHAuthMethodSet 2", SA_OK));
  EXPECT_EQ(Lines(kSshd, "Authentication"),
            "PubkeyAuthentication yes\nPasswordAuthentication yes\nChallengeResponseAuthentication no\n");
  EXPECT_NE(Stored().find("\"SSHAuthMethod\": \"PublicKeyOnly\""), std::string::npos) << Stored();
  EXPECT_EQ(TakeRecorded(), "/etc/init.d/sshd restart\n");
  EXPECT_TRUE(SshdAccepts());

  ASSERT_TRUE(Answers("ambHpiSSHEnableAndPortSet 1 2222", SA_OK));
  EXPECT_EQ(Lines(kSshd, "Port "), "Port 2222\n");
  EXPECT_TRUE(SshdAccepts());
  // Switching off leaves a marker file, and the port survives it: the getter afterwards reports 0
  // for the switch together with 2222.
  ASSERT_TRUE(Answers("ambHpiSSHEnableAndPortSet 0 2222", SA_OK));
  EXPECT_TRUE(std::filesystem::exists("/etc/ssh/sshd_not_to_be_run"));
  EXPECT_NE(Call("ambHpiSSHEnableAndPortGet").find("result=0\nreply[1]=0 (0x0)\nreply[2]=2222 (0x8ae)\n"),
            std::string::npos);
}

TEST_F(SandboxServices, SnmpAgentSettingsReachTheRealAgent) {
  // The numeric form of sysLocation.0, so snmpget needs no MIB files to resolve a name.
  constexpr const char* kSysLocation = ".1.3.6.1.2.1.1.6.0";
  ASSERT_EQ(Shell("/etc/init.d/snmpd start"), 0);
  // Any output counts as an answer here, since only the agent's readiness matters. Without the
  // wait, a later failure could simply mean that snmpd was still starting.
  ASSERT_TRUE(WaitFor([&] { return !SnmpGet("vellum", kSysLocation).empty(); })) << File(root_ + "/snmpd.log");
  // Empties the record of the start above, so that the next comparison sees only what the setter
  // caused.
  TakeRecorded();

  ASSERT_TRUE(Answers("ambHpiSNMPSysLocationSet 't:Room 4 rack 2'", SA_OK));
  EXPECT_EQ(Lines(kSnmpd, "sysLocation"), "sysLocation Room 4 rack 2\n");
  EXPECT_NE(Log().find("cAmbServiceConfig::SetSnmpSysString: found=0"), std::string::npos);
  EXPECT_NE(Log().find("cAmbServiceConfig::SetSnmpSysString: appended string sysLocation Room 4 rack 2"),
            std::string::npos);
  EXPECT_EQ(TakeRecorded(), "/etc/init.d/snmpd restart\n");
  EXPECT_TRUE(SnmpAnswers("vellum", kSysLocation, "\"Room 4 rack 2\"\n")) << SnmpGet("vellum", kSysLocation);

  ASSERT_TRUE(Answers("ambHpiSNMPReadCommunitySet t:ops", SA_OK));
  EXPECT_EQ(Lines(kSnmpd, "CommRO default"), "com2sec CommRO default ops\n");
  EXPECT_TRUE(SnmpAnswers("ops", kSysLocation, "\"Room 4 rack 2\"\n"));
  // This has to follow the successful read with the new community. Before that, an empty answer
  // could also come from an agent still restarting, and would not prove that the old community is
  // refused.
  EXPECT_EQ(SnmpGet("vellum", kSysLocation), "");

  // A line feed would add a directive of the caller's to the agent's file.
  const std::string conf = File(kSnmpd);
  EXPECT_TRUE(Answers("ambHpiSNMPSysContactSet \"t:$(printf 'ops\\nextend x /usr/bin/id')\"",
                      SA_ERR_HPI_INVALID_PARAMS));
  // The community is one field of the com2sec line, so a blank would split it in two and change
  // the line's meaning.
  EXPECT_TRUE(Answers("ambHpiSNMPWriteCommunitySet 't:two words'", SA_ERR_HPI_INVALID_PARAMS));
  EXPECT_EQ(File(kSnmpd), conf);
  // Drops the restart left by the read community's change, which was not compared above; otherwise
  // the check for a single restart below would see it too.
  TakeRecorded();

  // v1/v2c access off: every active access line commented, one restart.
  ASSERT_TRUE(Answers("ambHpiSNMPEnablesSet 1 0", SA_OK));
  EXPECT_EQ(Lines(kSnmpd, "access R"), "#access ROGroup \"\" any noauth exact all none none\n"
                                      "#access RWGroup \"\" any noauth exact all all none\n");
  EXPECT_EQ(TakeRecorded(), "/etc/init.d/snmpd restart\n");
  EXPECT_NE(Call("ambHpiSNMPEnablesGet").find("result=0\nreply[1]=1 (0x1)\nreply[2]=0 (0x0)\n"), std::string::npos);
  // Repeating the same pair finds the lines already commented, so the agent is left running
  // undisturbed.
  ASSERT_TRUE(Answers("ambHpiSNMPEnablesSet 1 0", SA_OK));
  EXPECT_EQ(TakeRecorded(), "");
  // The agent off: the start script says so and the daemon is gone.
  ASSERT_TRUE(Answers("ambHpiSNMPEnablesSet 0 0", SA_OK));
  EXPECT_EQ(Lines("/etc/init.d/snmpd", "SNMPDRUN="), "SNMPDRUN=no\n");
  EXPECT_FALSE(std::filesystem::exists("/run/snmpd.pid"));
  // An empty answer alone would not show that the daemon is gone, because v1/v2c access was
  // already off. The missing pid file and the process check carry that proof.
  EXPECT_FALSE(SandboxRuns("snmpd"));
  EXPECT_EQ(SnmpGet("ops", kSysLocation), "");
}

TEST_F(SandboxServices, TelnetPortAndSwitch) {
  ASSERT_TRUE(Answers("ambHpiTelnetEnableAndPortSet 1 2323", SA_OK));
  // The search text also matches the rtelnet line, which is wanted: its 107 shows that only the
  // service named exactly telnet was edited, for both tcp and udp.
  EXPECT_EQ(Lines("/etc/services", "telnet\t"), "telnet\t\t2323/tcp\ntelnet\t\t2323/udp\nrtelnet\t\t107/tcp\n");
  EXPECT_EQ(Lines("/etc/xinetd.d/telnet", "disable"), "\tdisable\t\t= no\n");
  EXPECT_EQ(TakeRecorded(), "/etc/init.d/xinetd restart\n");
  const std::string services = File("/etc/services");
  // Port 0 is accepted together with the switch off and is not written: /etc/services keeps 2323,
  // and only xinetd's disable line turns to yes.
  ASSERT_TRUE(Answers("ambHpiTelnetEnableAndPortSet 0 0", SA_OK));
  EXPECT_EQ(File("/etc/services"), services);
  EXPECT_EQ(Lines("/etc/xinetd.d/telnet", "disable"), "\tdisable\t\t= yes\n");
}

TEST_F(SandboxServices, NtpServersAndDhcpRejectLists) {
  ASSERT_TRUE(Answers("ambHpiNTPServersSet t:10.0.0.1 t:10.0.0.2 1", SA_OK));
  // The two addresses come first and the pool line left over is commented, not deleted. With a
  // single server, as in the applier's test below, two pool lines end up commented.
  EXPECT_EQ(Lines("/etc/ntp.conf", "server "), "server 10.0.0.1\nserver 10.0.0.2\n#server 2.pool.ntp.org iburst\n");
  EXPECT_EQ(TakeRecorded(), "/etc/init.d/ntpd restart\n");
  EXPECT_NE(Stored().find("\"NTPServer\": \"10.0.0.1\""), std::string::npos) << Stored();
  const std::string ntp = File("/etc/ntp.conf");
  // The shell expands printf to a real line feed, which would put a second directive into
  // ntp.conf. The call is refused as a whole and the file stays as it was.
  EXPECT_TRUE(Answers("ambHpiNTPServersSet \"t:$(printf '10.0.0.3\\nrestrict default')\" t: 1", SA_ERR_HPI_INVALID_PARAMS));
  EXPECT_EQ(File("/etc/ntp.conf"), ntp);

  // The list is normalised: the leading blank and the empty item between the two semicolons
  // vanish, and the rest is joined with a comma. The file adds the closing semicolon of dhclient's
  // syntax, while the stored value goes without it.
  ASSERT_TRUE(Answers("ambHpiIPv4DHCPRejectedServersSet 't: 10.0.0.1/24;;10.0.0.2'", SA_OK));
  EXPECT_EQ(Lines("/etc/dhcp/dhclient.conf", "reject"), "reject 10.0.0.1/24,10.0.0.2;\n");
  EXPECT_EQ(TakeRecorded(), "/etc/network/apply_net_config.sh eth0\n");
  EXPECT_NE(Stored().find("\"DHCPv4RejectedServers\": \"10.0.0.1/24,10.0.0.2\""), std::string::npos) << Stored();
  // A prefix length of 0 would cover every address, so it is refused and the network script is not
  // run.
  EXPECT_TRUE(Answers("ambHpiIPv4DHCPRejectedServersSet t:10.0.0.1/0", SA_ERR_HPI_INVALID_PARAMS));
  EXPECT_NE(Log().find("cAmbHpiGlobal::ambHpiIPv4DHCPRejectedServersSet: Incorrect netmask: 0"), std::string::npos);
  EXPECT_EQ(TakeRecorded(), "");
}

TEST_F(SandboxServices, BacnetServerStartsOrRestartsUnderItsSupervisor) {
  std::ofstream(root_ + "/sim-bin/supervised") << "ostrel\n";
  const std::string service = root_ + "/service/ostrel";
  // 0x3FFFFF is 4194303, the largest number that fits the 22 bits of a BACnet device instance.
  // This first call turns the server on, so an up command is enough.
  ASSERT_TRUE(Answers("ambHpiBACnetEnableAndDeviceIdSet 1 0x3FFFFF", SA_OK));
  EXPECT_EQ(TakeRecorded(), "svc -u " + service + "\n");
  // The server is already enabled and only its id changes, so it has to go down and up again to
  // take the new one.
  ASSERT_TRUE(Answers("ambHpiBACnetEnableAndDeviceIdSet 1 1234", SA_OK));
  EXPECT_EQ(TakeRecorded(), "svc -d " + service + "\nsvc -u " + service + "\n");
  EXPECT_NE(Call("ambHpiBACnetEnableAndDeviceIdGet").find("reply[1]=1 (0x1)\nreply[2]=1234 (0x4d2)\n"),
            std::string::npos);
}

// amb_apply on a section that matches the files: only the NTP servers are
// written again (and ntpd restarted); a changed system string stops and
// starts the agent.
TEST_F(SandboxServices, TheApplierChangesOnlyWhatDiffers) {
  StopAmbc();
  // The values have to equal what the board's fresh files say, or the first run would edit them
  // and the comparison would fail. Change a default of the board and this list must follow.
  AmbJson section = {{"HTTPPort", 80},
                     {"HTTPSPort", 443},
                     {"TelnetEnable", false},
                     {"TelnetPort", 23},
                     {"SSHEnable", true},
                     {"SSHPort", 22},
                     {"SSHAuthMethod", "PasswordOnly"},
                     {"SNMPEnable", true},
                     {"SNMPv1v2Enable", true},
                     {"SNMPReadCommunity", "vellum"},
                     {"SNMPWriteCommunity", "harbour"},
                     {"SNMPSysName", "ambrel-pdu"},
                     {"SNMPSysContact", "root@localhost"},
                     {"SNMPSysLocation", ""},
                     {"NTPEnable", true},
                     {"NTPFromDHCPEnable", true},
                     {"NTPServer", "10.0.0.1"}};
  const std::string file = root_ + "/var/nvdata/config/network_services.cfg";
  // `section` is captured by reference, so later edits reach the next run. The stream is a
  // temporary that closes at the end of its statement, so the file is complete before amb_apply
  // reads it. Only the last output line, the result, is kept.
  const auto apply = [&] {
    std::ofstream(file) << section.dump(4);
    return amb::testsupport::CommandOutput(amb::testsupport::kAmbBinaryDir + "/amb_apply network_services | tail -1");
  };
  // /etc/ntp.conf is left out on purpose, since the applier writes it even when nothing differs.
  const char* unchanged[] = {kLighttpd, "/etc/services", "/etc/xinetd.d/telnet", kSshd, kSnmpd, "/etc/init.d/snmpd"};
  std::string before;
  for (const char* f : unchanged) before += File(f);
  TakeRecorded();
  EXPECT_EQ(apply(), "true\n");
  // Comparing the whole record also proves that no other service was restarted.
  EXPECT_EQ(TakeRecorded(), "/etc/init.d/ntpd restart\n/etc/init.d/ntpd restart\n");
  std::string after;
  for (const char* f : unchanged) after += File(f);
  EXPECT_EQ(after, before);
  EXPECT_EQ(Lines("/etc/ntp.conf", "server "), "server 10.0.0.1\n#server 1.pool.ntp.org iburst\n"
                                               "#server 2.pool.ntp.org iburst\n");

  section["SNMPSysContact"] = "ops@example.org";
  EXPECT_EQ(apply(), "true\n");
  EXPECT_EQ(Lines(kSnmpd, "sysContact"), "sysContact ops@example.org\n");
  // Filtered for snmpd, because the NTP servers are written again on this run too and would add
  // ntpd's restarts.
  EXPECT_EQ(LinesWith(TakeRecorded(), "snmpd"), "/etc/init.d/snmpd restart\n/etc/init.d/snmpd restart\n");
  // The agent must end switched on with its access lines active, although it was stopped on the
  // way.
  EXPECT_EQ(Lines("/etc/init.d/snmpd", "SNMPDRUN="), "SNMPDRUN=yes\n");
  EXPECT_EQ(Lines(kSnmpd, "access R"), "access ROGroup \"\" any noauth exact all none none\n"
                                      "access RWGroup \"\" any noauth exact all all none\n");
}

// A device user of the read-only role changes nothing: every setter
// answers -1050 before it touches a file.
TEST_F(SandboxServices, ReadOnlyUserChangesNothing) {
  // The calls below run under another user id, which must be able to pass through the board's root
  // and use its tmp directory, where the controller's socket lies.
  chmod(root_.c_str(), 0755);
  chmod((root_ + "/tmp").c_str(), 01777);
  // The board's own guest account (id 1002).
  const std::string guest = "setpriv --reuid=1002 --regid=1002 --clear-groups ";
  // Makes sure first that the prefix really turns the caller into the restricted user. Otherwise
  // the loop below would test the wrong account.
  ASSERT_NE(Call("ambHpiCurrentPrivilegeMaskGet", guest).find("reply[1]=872153089 (0x33fc0001)"), std::string::npos)
      << Call("ambHpiCurrentPrivilegeMaskGet", guest);
  const char* files[] = {kLighttpd, "/etc/services", "/etc/xinetd.d/telnet", kSshd, kSnmpd, "/etc/init.d/snmpd",
                         "/etc/ntp.conf", "/etc/dhcp/dhclient.conf", "/etc/nsswitch.conf"};
  std::string before;
  for (const char* f : files) before += File(f);
  const std::string stored = Stored();
  TakeRecorded();
  // The list is kept by hand, so a new setter must be added to be covered. Many arguments differ
  // from the board's state, such as port 8080 against 80, so a setter that got through would show
  // in the files as well as in its answer.
  for (const char* call : {"ambHpiHTTPPortSet 8080", "ambHpiHTTPSPortSet 8443", "ambHpiTelnetEnableAndPortSet 1 2323",
                           "ambHpiSSHEnableAndPortSet 0 22", "ambHpiSSHAuthMethodSet 2", "ambHpiSMTPOwnAddressSet t:x",
                           "ambHpiSMTPServerSet t:x", "ambHpiSMTPDefaultRecipientsSet t:x", "ambHpiSNMPEnablesSet 0 0",
                           "ambHpiSNMPReadCommunitySet t:x", "ambHpiSNMPWriteCommunitySet t:x",
                           "ambHpiSNMPSysNameSet t:x", "ambHpiSNMPSysContactSet t:x", "ambHpiSNMPSysLocationSet t:x",
                           "ambHpiSNMPTrapDestinationSet t:x", "ambHpiSNMPTrapV2EnableSet 1",
                           "ambHpiRedFishEnableSet 1 0", "ambHpiNTPEnableSet 0", "ambHpiNTPFromDHCPEnableSet 0",
                           "ambHpiNTPServersSet t:10.0.0.1 t: 1", "ambHpiIPv4DHCPRejectedServersSet t:10.0.0.1",
                           "ambHpiIPv6DHCPRejectedServersSet t:fe80::1", "ambHpiBACnetEnableAndDeviceIdSet 1 5",
                           "ambHpiBACnetDeviceIdSet 5", "ambHpiBACnetMaxCountsSet 1 1 1 1",
                           "ambHpiLDAPConfigurationDisable"}) {
    EXPECT_TRUE(Answers(call, SA_ERR_HPI_INSUFFICIENT_PRIVILEGES, guest));
  }
  std::string after;
  for (const char* f : files) after += File(f);
  EXPECT_EQ(after, before);
  EXPECT_EQ(Stored(), stored);
  // Switching a service off can create a file rather than edit one, which the comparison of
  // contents above would miss.
  EXPECT_FALSE(std::filesystem::exists("/etc/ssh/sshd_not_to_be_run"));
  EXPECT_FALSE(std::filesystem::exists("/etc/ntp_not_to_be_run"));
  EXPECT_EQ(TakeRecorded(), "");
}

// A board root that is not the sandbox's (as ./scripts/run-sim.sh makes
// one): the files of that root are edited and the restarts recorded, but
// its start script starts no agent and the controller signals nothing.
TEST_F(SandboxServices, AnotherRootIsEditedButNoAgentStarts) {
  StopAmbc();
  const std::string other = root_ + "/other";
  ASSERT_EQ(Shell(amb::testsupport::kAmbBinaryDir + "/amb_simboard " + other + " >/dev/null"), 0);
  // copy_file throws if the target exists, so this relies on the new board having neither stub
  // yet.
  for (const char* stub : {"svc", "ps"}) {
    std::filesystem::copy_file(root_ + "/sim-bin/" + stub, other + "/sim-bin/" + stub);
  }
  const std::string lighttpd = File(kLighttpd);
  // All three members change while no controller runs, so that StartAmbc() and the helpers that
  // use them agree on the new root.
  root_ = other;
  log_ = other + "/ambc.log";
  sock_ = other + "/tmp/AmbrelController";
  StartAmbc();
  ASSERT_TRUE(Answers("ambHpiHTTPPortSet 8080", SA_OK));
  EXPECT_EQ(Lines(other + kLighttpd, "server.port"), "server.port = 8080\n");
  EXPECT_EQ(File(kLighttpd), lighttpd);  // the sandbox's own file is another one
  EXPECT_EQ(TakeRecorded(), "/etc/init.d/lighttpd restart\n");
  ASSERT_TRUE(Answers("ambHpiSNMPSysLocationSet t:hall", SA_OK));
  // The setter still answers SA_OK: the file was edited and the restart requested. The second line
  // comes from the start script, which refuses to run an agent here.
  EXPECT_EQ(TakeRecorded(), "/etc/init.d/snmpd restart\n/etc/init.d/snmpd: refused outside the board's sandbox\n");
  EXPECT_FALSE(std::filesystem::exists(other + "/var/run/snmpd.pid"));
  EXPECT_FALSE(SandboxRuns("snmpd"));
}

}  // namespace
}  // namespace systemtest
