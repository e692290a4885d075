// The SNMP agent's settings on the board's snmpd.conf and start script.
#include <filesystem>

#include "controller/system/service_config.h"
#include "controller/system/tests/service_fixture.h"

namespace systemtest {
namespace {

class SnmpAgent : public ServiceTest {
 protected:
  std::string Conf() { return ReadFile("/etc/snmp/snmpd.conf"); }
  std::string Text(SaErrorT (cAmbHpiGlobal::*get)(SaHpiSessionIdT, SaHpiTextBufferT*)) {
    SaHpiTextBufferT out{};
    EXPECT_EQ((services_.*get)(0, &out), SA_OK);
    return cAmbHpiGlobal::TextOf(out);
  }
};

TEST_F(SnmpAgent, SystemStringsAreEditedOrAppendedOnce) {
  EXPECT_EQ(Text(&cAmbHpiGlobal::ambHpiSNMPSysLocationGet), "");
  const SaHpiTextBufferT room = apitest::Text("Room 4 rack 2");
  EXPECT_EQ(services_.ambHpiSNMPSysLocationSet(0, &room), SA_OK);
  EXPECT_NE(Conf().find("\nsysLocation Room 4 rack 2\n"), std::string::npos) << Conf();
  EXPECT_EQ(apitest::LogCount("cAmbServiceConfig::SetSnmpSysString: found=0", EAL_ZONE_INFO), 1);
  EXPECT_EQ(apitest::LogCount("cAmbServiceConfig::SetSnmpSysString: appended string sysLocation Room 4 rack 2",
                              EAL_ZONE_INFO),
            1);
  // This root is no sandbox: the start script records the call and refuses.
  EXPECT_EQ(Recorded(), "/etc/init.d/snmpd restart\n/etc/init.d/snmpd: refused outside the board's sandbox\n");
  EXPECT_EQ(Text(&cAmbHpiGlobal::ambHpiSNMPSysLocationGet), "Room 4 rack 2");
  EXPECT_EQ(StoredServices()["SNMPSysLocation"], "Room 4 rack 2");

  // The second call edits the line; a lower-case directive is found too.
  const SaHpiTextBufferT hall = apitest::Text("Hall B");
  EXPECT_EQ(services_.ambHpiSNMPSysLocationSet(0, &hall), SA_OK);
  EXPECT_EQ(apitest::LogCount("cAmbServiceConfig::SetSnmpSysString: found=1", EAL_ZONE_INFO), 1);
  EXPECT_NE(Conf().find("\nsysLocation Hall B\n"), std::string::npos) << Conf();
  EXPECT_EQ(Conf().find("Room 4"), std::string::npos) << Conf();
  WriteFile("/etc/snmp/snmpd.conf", "syscontact ops\nSYSCONTACT other\nsysContact\n");
  EXPECT_EQ(Text(&cAmbHpiGlobal::ambHpiSNMPSysContactGet), "ops");
  const SaHpiTextBufferT desk = apitest::Text("desk 7");
  EXPECT_EQ(services_.ambHpiSNMPSysContactSet(0, &desk), SA_OK);
  EXPECT_EQ(Conf(), "syscontact desk 7\nSYSCONTACT other\nsysContact\n");
}

TEST_F(SnmpAgent, CommunitiesAreTheFourthWordOfTheirLine) {
  EXPECT_EQ(Text(&cAmbHpiGlobal::ambHpiSNMPReadCommunityGet), "vellum");
  EXPECT_EQ(Text(&cAmbHpiGlobal::ambHpiSNMPWriteCommunityGet), "harbour");
  const SaHpiTextBufferT ops = apitest::Text("ops");
  EXPECT_EQ(services_.ambHpiSNMPReadCommunitySet(0, &ops), SA_OK);
  EXPECT_NE(Conf().find("\ncom2sec CommRO default ops\n"), std::string::npos) << Conf();
  EXPECT_EQ(StoredServices()["SNMPReadCommunity"], "ops");
  // A line with three words is not used: the default, and a complete line added.
  WriteFile("/etc/snmp/snmpd.conf", "com2sec CommRW default\n");
  EXPECT_EQ(Text(&cAmbHpiGlobal::ambHpiSNMPWriteCommunityGet), "harbour");
  EXPECT_EQ(services_.ambHpiSNMPWriteCommunitySet(0, &ops), SA_OK);
  EXPECT_EQ(Conf(), "com2sec CommRW default\ncom2sec CommRW default \tops\n");
  EXPECT_EQ(Text(&cAmbHpiGlobal::ambHpiSNMPWriteCommunityGet), "ops");
}

// A value becomes a line of the agent's configuration: a line feed would
// add a directive of the caller's ("extend" runs a program), a blank would
// make a community two words. Both are refused before anything changes.
TEST_F(SnmpAgent, ValuesThatWouldAddDirectivesAreRefused) {
  const std::string conf = Conf();
  using Set = SaErrorT (cAmbHpiGlobal::*)(SaHpiSessionIdT, const SaHpiTextBufferT*);
  struct Case {
    Set set;
    const char* text;
  } cases[] = {
      {&cAmbHpiGlobal::ambHpiSNMPSysContactSet, "ops\nextend x /bin/sh -c id"},
      {&cAmbHpiGlobal::ambHpiSNMPSysNameSet, "pdu\r"},
      {&cAmbHpiGlobal::ambHpiSNMPSysLocationSet, "hall\x7f"},
      {&cAmbHpiGlobal::ambHpiSNMPSysLocationSet, "tab\there"},
      {&cAmbHpiGlobal::ambHpiSNMPReadCommunitySet, "two words"},
      {&cAmbHpiGlobal::ambHpiSNMPWriteCommunitySet, "tab\tword"},
      {&cAmbHpiGlobal::ambHpiSNMPWriteCommunitySet, ""},
      {&cAmbHpiGlobal::ambHpiSNMPReadCommunitySet, "\xff\xfe"},  // not storable
      {&cAmbHpiGlobal::ambHpiSNMPSysNameSet, "\xc3"},
  };
  for (const Case& c : cases) {
    const SaHpiTextBufferT text = apitest::Text(c.text);
    EXPECT_EQ((services_.*c.set)(0, &text), SA_ERR_HPI_INVALID_PARAMS) << c.text;
    EXPECT_EQ((services_.*c.set)(0, nullptr), SA_ERR_HPI_INVALID_PARAMS);
  }
  EXPECT_EQ(Conf(), conf);
  EXPECT_EQ(Recorded(), "");
  // The operations refuse them on their own too (the configuration applier
  // calls them without the API).
  EXPECT_FALSE(cAmbServiceConfig::SetSnmpSysString("sysContact", "a\nextend x /bin/id", false));
  EXPECT_FALSE(cAmbServiceConfig::SetSnmpCommunity("CommRO", "a b", false));
  EXPECT_EQ(Conf(), conf);
}

TEST_F(SnmpAgent, AFailedRewriteNeverAppendsASecondLine) {
  const std::string conf = Conf();
  std::filesystem::create_directory(amb::SysPath("/etc/snmp/snmpd.conf~"));
  const SaHpiTextBufferT name = apitest::Text("pdu-7");
  EXPECT_EQ(services_.ambHpiSNMPSysNameSet(0, &name), SA_ERR_HPI_INTERNAL_ERROR);
  const SaHpiTextBufferT ops = apitest::Text("ops");
  EXPECT_EQ(services_.ambHpiSNMPReadCommunitySet(0, &ops), SA_ERR_HPI_INTERNAL_ERROR);
  EXPECT_EQ(Conf(), conf);
  EXPECT_EQ(Recorded(), "");
  EXPECT_FALSE(StoredServices().contains("SNMPSysName"));
}

TEST_F(SnmpAgent, EnablesCommentTheAccessLinesAndSwitchTheStartScript) {
  SaHpiUint8T agent = 0, v1v2c = 0;
  ASSERT_EQ(services_.ambHpiSNMPEnablesGet(0, &agent, &v1v2c), SA_OK);
  EXPECT_EQ(agent, 1);
  EXPECT_EQ(v1v2c, 1);
  EXPECT_EQ(services_.ambHpiSNMPEnablesSet(0, 1, 0), SA_OK);
  EXPECT_NE(Conf().find("\n#access ROGroup \"\" any noauth exact all none none\n#access RWGroup"), std::string::npos);
  EXPECT_EQ(Recorded().substr(0, 26), "/etc/init.d/snmpd restart\n");
  ASSERT_EQ(services_.ambHpiSNMPEnablesGet(0, &agent, &v1v2c), SA_OK);
  EXPECT_EQ(agent, 1);
  EXPECT_EQ(v1v2c, 0);
  // Again: nothing changes, nothing restarts.
  ClearRecorded();
  EXPECT_EQ(services_.ambHpiSNMPEnablesSet(0, 1, 0), SA_OK);
  EXPECT_EQ(Recorded(), "");
  // A supervised agent switched off is only stopped; the access lines stay.
  Supervise("snmpd\n");
  const std::string conf = Conf();
  EXPECT_EQ(services_.ambHpiSNMPEnablesSet(0, 0, 1), SA_OK);
  EXPECT_NE(ReadFile("/etc/init.d/snmpd").find("\nSNMPDRUN=no\n"), std::string::npos);
  EXPECT_EQ(Conf(), conf);
  EXPECT_EQ(Recorded(), "svc -d " + root_ + "/service/snmpd\n");
  EXPECT_EQ(StoredServices()["SNMPEnable"], false);
  EXPECT_EQ(StoredServices()["SNMPv1v2Enable"], true);
  // "# access" keeps its blank when enabled again.
  WriteFile("/etc/snmp/snmpd.conf", "# access g \"\" any noauth exact all none none\n#  accessory\n");
  EXPECT_EQ(services_.ambHpiSNMPEnablesSet(0, 1, 1), SA_OK);
  EXPECT_EQ(Conf(), " access g \"\" any noauth exact all none none\n  accessory\n");
  // Without a "SNMPDRUN=" line nothing is changed.
  WriteFile("/etc/init.d/snmpd", "#!/bin/sh\n");
  EXPECT_EQ(services_.ambHpiSNMPEnablesSet(0, 1, 0), SA_ERR_HPI_INTERNAL_ERROR);
  EXPECT_EQ(services_.ambHpiSNMPEnablesGet(0, &agent, &v1v2c), SA_ERR_HPI_INTERNAL_ERROR);
}

// Without the agent's service directory the agent's calls are not there,
// whatever the caller's rights; the trap settings are the record's.
TEST_F(SnmpAgent, WithoutTheAgentItsCallsAreUnsupported) {
  std::filesystem::remove_all(amb::SysPath("/service/snmpd"));
  SaHpiTextBufferT out{};
  SaHpiUint8T flag = 0;
  const SaHpiTextBufferT x = apitest::Text("x");
  EXPECT_EQ(services_.ambHpiSNMPSysNameGet(0, &out), SA_ERR_HPI_UNSUPPORTED_API);
  EXPECT_EQ(services_.ambHpiSNMPSysNameSet(0, &x), SA_ERR_HPI_UNSUPPORTED_API);
  EXPECT_EQ(services_.ambHpiSNMPReadCommunityGet(0, &out), SA_ERR_HPI_UNSUPPORTED_API);
  EXPECT_EQ(services_.ambHpiSNMPEnablesGet(0, &flag, &flag), SA_ERR_HPI_UNSUPPORTED_API);
  EXPECT_EQ(services_.ambHpiSNMPEnablesSet(0, 1, 1), SA_ERR_HPI_UNSUPPORTED_API);
  ASSERT_EQ(services_.ambHpiSNMPTrapDestinationGet(0, &out), SA_OK);
  EXPECT_EQ(cAmbHpiGlobal::TextOf(out), "127.0.0.1");
  const SaHpiTextBufferT dest = apitest::Text("192.0.2.1");
  EXPECT_EQ(services_.ambHpiSNMPTrapDestinationSet(0, &dest), SA_OK);
  EXPECT_EQ(services_.ambHpiSNMPTrapV2EnableSet(0, 7), SA_OK);
  EXPECT_EQ(StoredServices()["SNMPTrapDestination"], "192.0.2.1");
  EXPECT_EQ(StoredServices()["SNMPTrapProtocolV2"], true);
  ASSERT_EQ(services_.ambHpiSNMPTrapV2EnableGet(0, &flag), SA_OK);
  EXPECT_EQ(flag, 1);
}

}  // namespace
}  // namespace systemtest
