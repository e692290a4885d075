// Settings kept in the configuration: the Redfish and BACnet enables
// (stored and saved first, then the supervised service started or stopped;
// the port reported is the web server's HTTPS port), the BACnet counts, the
// mail settings and the Lua parameters.
#include <filesystem>

#include "controller/system/tests/service_fixture.h"

namespace systemtest {
namespace {

class RedfishEnable : public ServiceTest {};

TEST_F(RedfishEnable, StoresTheFlagThenStartsOrStopsTheSupervisedService) {
  Supervise("redfish\n");
  const std::string service = root_ + "/service/redfish";
  EXPECT_EQ(services_.ambHpiRedFishEnableSet(0, 1, 9999), SA_OK);
  EXPECT_EQ(StoredServices()["RedFishEnable"], true);
  EXPECT_EQ(Recorded(), "svc -u " + service + "\n");
  SaHpiUint8T enabled = 0;
  SaHpiUint16T port = 0;
  ASSERT_EQ(services_.ambHpiRedFishEnableGet(0, &enabled, &port), SA_OK);
  EXPECT_EQ(enabled, 1);
  EXPECT_EQ(port, 443);  // the web server's HTTPS port, not the one passed
  EXPECT_EQ(services_.ambHpiRedFishEnableGet(0, &enabled, nullptr), SA_ERR_HPI_INVALID_PARAMS);

  ClearRecorded();
  EXPECT_EQ(services_.ambHpiRedFishEnableSet(0, 0, 0), SA_OK);
  EXPECT_EQ(StoredServices()["RedFishEnable"], false);
  EXPECT_EQ(Recorded(), "svc -d " + service + "\n");
  ASSERT_EQ(services_.ambHpiRedFishEnableGet(0, &enabled, &port), SA_OK);
  EXPECT_EQ(enabled, 0);
}

// A supervisor of another service whose name begins the same is not the
// Redfish service's: nothing is run, and the setting is still stored.
TEST_F(RedfishEnable, AnUnsupervisedServiceIsLeftAlone) {
  Supervise("redfishd\n");
  EXPECT_EQ(services_.ambHpiRedFishEnableSet(0, 1, 0), SA_OK);
  EXPECT_EQ(StoredServices()["RedFishEnable"], true);
  EXPECT_EQ(Recorded(), "");
}

TEST_F(RedfishEnable, AFailedSaveAnswersInternalErrorAndStartsNothing) {
  Supervise("redfish\n");
  std::filesystem::remove_all(dir_);
  EXPECT_EQ(services_.ambHpiRedFishEnableSet(0, 1, 0), SA_ERR_HPI_INTERNAL_ERROR);
  EXPECT_EQ(Recorded(), "");
  SaHpiUint8T enabled = 1;
  SaHpiUint16T port = 0;
  ASSERT_EQ(services_.ambHpiRedFishEnableGet(0, &enabled, &port), SA_OK);
  EXPECT_EQ(enabled, 0);  // memory keeps what the file holds
}

// A setter answers 0 only when its section was saved too.
TEST_F(RedfishEnable, EverySetterReportsAFailedSave) {
  std::filesystem::remove_all(dir_);
  const SaHpiTextBufferT text = apitest::Text("x");
  EXPECT_EQ(services_.ambHpiHTTPPortSet(0, 8080), SA_ERR_HPI_INTERNAL_ERROR);
  EXPECT_EQ(services_.ambHpiTelnetEnableAndPortSet(0, 1, 2323), SA_ERR_HPI_INTERNAL_ERROR);
  EXPECT_EQ(services_.ambHpiSNMPSysNameSet(0, &text), SA_ERR_HPI_INTERNAL_ERROR);
  EXPECT_EQ(services_.ambHpiSMTPServerSet(0, &text), SA_ERR_HPI_INTERNAL_ERROR);
  EXPECT_EQ(services_.ambHpiSNMPTrapV2EnableSet(0, 1), SA_ERR_HPI_INTERNAL_ERROR);
  SaHpiUint8T flag = 1;
  ASSERT_EQ(services_.ambHpiSNMPTrapV2EnableGet(0, &flag), SA_OK);
  EXPECT_EQ(flag, 0);  // memory keeps what the file holds
}

class MailSettings : public ServiceTest {};

TEST_F(MailSettings, AreStoredAndReadBack) {
  using Get = SaErrorT (cAmbHpiGlobal::*)(SaHpiSessionIdT, SaHpiTextBufferT*);
  using Set = SaErrorT (cAmbHpiGlobal::*)(SaHpiSessionIdT, const SaHpiTextBufferT*);
  struct Row {
    Get get;
    Set set;
    const char* key;
  } rows[] = {
      {&cAmbHpiGlobal::ambHpiSMTPOwnAddressGet, &cAmbHpiGlobal::ambHpiSMTPOwnAddressSet, "SMTPOwnAddress"},
      {&cAmbHpiGlobal::ambHpiSMTPServerGet, &cAmbHpiGlobal::ambHpiSMTPServerSet, "SMTPServer"},
      {&cAmbHpiGlobal::ambHpiSMTPDefaultRecipientsGet, &cAmbHpiGlobal::ambHpiSMTPDefaultRecipientsSet,
       "SMTPDefaultRecipients"},
  };
  for (const Row& row : rows) {
    const SaHpiTextBufferT text = apitest::Text(std::string("mail.example ") + row.key);
    EXPECT_EQ((services_.*row.set)(0, &text), SA_OK) << row.key;
    EXPECT_EQ(StoredServices()[row.key], std::string("mail.example ") + row.key);
    SaHpiTextBufferT out{};
    ASSERT_EQ((services_.*row.get)(0, &out), SA_OK);
    EXPECT_EQ(cAmbHpiGlobal::TextOf(out), std::string("mail.example ") + row.key);
    EXPECT_EQ((services_.*row.get)(0, nullptr), SA_ERR_HPI_INVALID_PARAMS);
    EXPECT_EQ((services_.*row.set)(0, nullptr), SA_ERR_HPI_INVALID_PARAMS);
    const SaHpiTextBufferT bad = apitest::Text("\xff");
    EXPECT_EQ((services_.*row.set)(0, &bad), SA_ERR_HPI_INVALID_PARAMS);
  }
}

class Bacnet : public ServiceTest {
 protected:
  void SetUp() override {
    ServiceTest::SetUp();
    Supervise("ostrel\n");
  }
  std::string Svc(const char* flag) { return std::string("svc ") + flag + " " + root_ + "/service/ostrel\n"; }
  std::pair<SaHpiUint8T, SaHpiUint32T> Stored() {
    SaHpiUint8T enabled = 9;
    SaHpiUint32T id = 0;
    EXPECT_EQ(services_.ambHpiBACnetEnableAndDeviceIdGet(0, &enabled, &id), SA_OK);
    return {enabled, id};
  }
};

// The instance 0x3FFFFF keeps the stored one: the server is only started
// or stopped; a new instance restarts it.
TEST_F(Bacnet, ANewInstanceRestartsTheServerTheKeptOneOnlySwitchesIt) {
  struct Case {
    SaHpiUint8T enable;
    SaHpiUint32T id;
    std::string recorded;
    SaHpiUint32T storedId;
  } cases[] = {
      {1, 1234, Svc("-d") + Svc("-u"), 1234},
      {1, 0x3FFFFF, Svc("-u"), 1234},
      {0, 0x3FFFFF, Svc("-d"), 1234},
      {0, 77, Svc("-d"), 77},
  };
  for (const Case& c : cases) {
    ClearRecorded();
    EXPECT_EQ(services_.ambHpiBACnetEnableAndDeviceIdSet(0, c.enable, c.id), SA_OK);
    EXPECT_EQ(Recorded(), c.recorded) << c.id;
    EXPECT_EQ(Stored(), std::make_pair(c.enable, c.storedId));
    EXPECT_EQ(StoredServices()["BACnetDeviceId"], c.storedId);
  }
  // The server's own call stores its instance and the switch on, and
  // leaves the running server alone.
  ClearRecorded();
  EXPECT_EQ(services_.ambHpiBACnetDeviceIdSet(0, 4321), SA_OK);
  EXPECT_EQ(Recorded(), "");
  EXPECT_EQ(StoredServices()["BACnetEnable"], true);
  EXPECT_EQ(Stored(), std::make_pair(SaHpiUint8T{1}, SaHpiUint32T{4321}));
  // A failed save starts nothing.
  std::filesystem::remove_all(dir_);
  EXPECT_EQ(services_.ambHpiBACnetEnableAndDeviceIdSet(0, 0, 5), SA_ERR_HPI_INTERNAL_ERROR);
  EXPECT_EQ(Recorded(), "");
}

TEST_F(Bacnet, MaxCountsAreZeroToSixteenOrKept) {
  constexpr SaHpiUint32T kKeep = 0xFFFFFFFF;
  EXPECT_EQ(services_.ambHpiBACnetMaxCountsSet(0, 16, kKeep, 0, kKeep), SA_OK);
  EXPECT_EQ(services_.ambHpiBACnetMaxCountsSet(0, kKeep, 5, kKeep, 7), SA_OK);
  EXPECT_EQ(services_.ambHpiBACnetMaxCountsSet(0, 17, 1, 1, 1), SA_ERR_HPI_INVALID_PARAMS);
  EXPECT_EQ(services_.ambHpiBACnetMaxCountsSet(0, 1, 1, 1, 0x10000), SA_ERR_HPI_INVALID_PARAMS);
  SaHpiUint32T counts[4] = {};
  ASSERT_EQ(services_.ambHpiBACnetMaxCountsGet(0, &counts[0], &counts[1], &counts[2], &counts[3]), SA_OK);
  EXPECT_EQ(std::vector<SaHpiUint32T>(counts, counts + 4), (std::vector<SaHpiUint32T>{16, 5, 0, 7}));
  EXPECT_EQ(StoredServices()["BACnetMaxCalendars"], 16);
  EXPECT_EQ(services_.ambHpiBACnetMaxCountsGet(0, nullptr, &counts[1], nullptr, nullptr), SA_OK);
  // Nothing to change: nothing saved, even without a directory to save to.
  std::filesystem::remove_all(dir_);
  EXPECT_EQ(services_.ambHpiBACnetMaxCountsSet(0, kKeep, kKeep, kKeep, kKeep), SA_OK);
  EXPECT_EQ(services_.ambHpiBACnetMaxCountsSet(0, 1, kKeep, kKeep, kKeep), SA_ERR_HPI_INTERNAL_ERROR);
}

class LuaParameters : public ServiceTest {};

TEST_F(LuaParameters, TimeoutIsOneToThirtyThousandMilliseconds) {
  SaHpiUint8T enabled = 0;
  SaHpiUint32T timeout = 0;
  ASSERT_EQ(services_.ambHpiLuaConfigurationGet(0, &enabled, &timeout), SA_OK);
  EXPECT_EQ(enabled, 1);
  EXPECT_EQ(timeout, 500u);
  EXPECT_EQ(services_.ambHpiLuaConfigurationSet(0, 0, 0), SA_ERR_HPI_INVALID_PARAMS);
  EXPECT_EQ(services_.ambHpiLuaConfigurationSet(0, 0, 30001), SA_ERR_HPI_INVALID_PARAMS);
  EXPECT_EQ(services_.ambHpiLuaConfigurationSet(0, 2, 30000), SA_OK);
  ASSERT_EQ(services_.ambHpiLuaConfigurationGet(0, &enabled, &timeout), SA_OK);
  EXPECT_EQ(enabled, 1);
  EXPECT_EQ(timeout, 30000u);
  std::ifstream in(dir_ + "/global.cfg");
  const AmbJson global = AmbJson::parse(in, nullptr, false);
  EXPECT_EQ(global["Lua"]["ExecutionTimeout"], 30000) << global.dump();
  EXPECT_EQ(services_.ambHpiLuaConfigurationGet(0, &enabled, nullptr), SA_ERR_HPI_INVALID_PARAMS);
}

}  // namespace
}  // namespace systemtest
