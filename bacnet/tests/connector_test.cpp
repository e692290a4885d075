// The controller connection against the real ambc on the standard
// simulated board, and on a recording stand-in of the API for what the
// board has not: a discrete control with four states and two names, state
// texts split over two buffers, failing walks.
#include <gtest/gtest.h>

#include <cstring>

#include "bacnet/tests/connector_standins.h"
#include "bacnet/bn_hpi_connector.h"
#include "common/testsupport/ambc_process.h"
#include "common/testsupport/test_env.h"

namespace {

using bnstandin::SetText;
using bnstandin::Close;
using bnstandin::Open;

using amb::testsupport::LogCapture;

TEST(BnHPIConnector, EmptyQueueIsNoLossAndADeadControllerLeavesItDisconnected) {
  amb::testsupport::TempRoot root("ostrelconn");
  ASSERT_TRUE(amb::testsupport::BuildStandardBoard(root.path()));
  pid_t ambc = amb::testsupport::SpawnAmbc(root.path(), root("/ambc.log"));
  ASSERT_GT(ambc, 0);
  ASSERT_TRUE(amb::testsupport::WaitServing(root("/tmp/AmbrelController"), root("/ambc.log"),
                                            "AMB API: server socket created", 120));
  LogCapture log(EAL_ZONE_ERROR | EAL_ZONE_INFO);

  cBnHPIConnector connector;
  cBnHPIEventBuffer buffer;
  EXPECT_FALSE(connector.GetNextEvent(&buffer));
  EXPECT_EQ(LogCapture::Count("cBnHPIConnector::GetNextEvent: not subscribed"), 1);
  ASSERT_TRUE(connector.Connect());
  EXPECT_FALSE(connector.Connect());
  ASSERT_TRUE(connector.Subscribe());
  EXPECT_FALSE(connector.Subscribe());
  // The queue empties: time-out, which is no lost connection.
  ASSERT_TRUE(amb::testsupport::WaitFor([&] { return !connector.GetNextEvent(&buffer); }, std::chrono::seconds(10)));
  EXPECT_EQ(connector.LastError(), SA_ERR_HPI_TIMEOUT);
  EXPECT_EQ(LogCapture::Count("cBnHPIConnector::GetNextEvent: Failed"), 0);
  bool enabled = true;
  SaHpiUint32T instance = 0;
  EXPECT_TRUE(connector.GetBACnetParameters(&enabled, &instance));
  EXPECT_FALSE(enabled);

  kill(ambc, SIGTERM);
  ASSERT_GE(amb::testsupport::WaitChildExit(ambc, 30), 0);
  EXPECT_FALSE(connector.GetBACnetParameters(&enabled, &instance));
  EXPECT_EQ(connector.LastError(), SA_ERR_HPI_NO_RESPONSE);
  EXPECT_EQ(LogCapture::Count("Failed to perform ambHpiBACnetEnableAndDeviceIdGet"), 1);
  EXPECT_TRUE(connector.Disconnect());
  EXPECT_FALSE(connector.IsConnected());
  EXPECT_FALSE(connector.IsSubscribed());
  EXPECT_EQ(LogCapture::Count("cBnHPIConnector::Disconnect: Failed to close session"), 1) << LogCapture::Text();
  // Not connected: the wrappers call nothing.
  EXPECT_FALSE(connector.Reboot());
  EXPECT_FALSE(connector.Disconnect());
  EXPECT_FALSE(connector.Connect());
  EXPECT_EQ(connector.LastError(), SA_ERR_HPI_NO_RESPONSE);
}

// The stand-in: resource 0 and resource 4000 (or a failure at the second
// RPT entry); resource 4000's RDRs: a threshold sensor that supports
// events, a state sensor, a state sensor without events, a discrete
// control with four states, then a failing read.
struct StandIn {
  bool rpt_fails = false;
  std::vector<std::string> calls;
};
StandIn g_standin;


SaErrorT RptEntryGet(SaHpiSessionIdT, SaHpiEntryIdT entry, SaHpiEntryIdT* next, SaHpiRptEntryT* rpt) {
  g_standin.calls.push_back("rpt " + std::to_string(entry));
  if (entry == 1 && g_standin.rpt_fails) return SA_ERR_HPI_NOT_PRESENT;
  rpt->ResourceId = entry == 0 ? 0 : 4000;
  *next = entry == 0 ? 1 : SAHPI_LAST_ENTRY;
  return SA_OK;
}
SaErrorT RdrGet(SaHpiSessionIdT, SaHpiResourceIdT, SaHpiEntryIdT entry, SaHpiEntryIdT* next, SaHpiRdrT* rdr) {
  g_standin.calls.push_back("rdr " + std::to_string(entry));
  *next = entry + 1;
  SaHpiSensorRecT& sensor = rdr->RdrTypeUnion.SensorRec;
  switch (entry) {
    case 0:  // threshold sensor with events: no state texts
      rdr->RdrType = SAHPI_SENSOR_RDR;
      sensor = {};
      sensor.Num = 80;
      sensor.Category = SAHPI_EC_THRESHOLD;
      sensor.Events = 0x3F;
      return SA_OK;
    case 1:  // state sensor: its texts
    case 2:  // state sensor without events: none
      rdr->RdrType = SAHPI_SENSOR_RDR;
      sensor = {};
      sensor.Num = entry == 1 ? 5 : 6;
      sensor.Type = 0xC0;
      sensor.Category = 0x6F;
      sensor.Events = entry == 1 ? 0x3 : 0;
      return SA_OK;
    case 3:
      rdr->RdrType = SAHPI_CTRL_RDR;
      rdr->RdrTypeUnion.CtrlRec = {};
      rdr->RdrTypeUnion.CtrlRec.Num = 3;
      rdr->RdrTypeUnion.CtrlRec.Type = SAHPI_CTRL_TYPE_DISCRETE;
      return SA_OK;
    default: return SA_ERR_HPI_INVALID_PARAMS;
  }
}
SaErrorT SensorStates(SaHpiSessionIdT, SaHpiUint32T type, SaHpiUint8T category, SaHpiTextBufferT* names,
                      SaHpiTextBufferT* part1, SaHpiTextBufferT* part2) {
  g_standin.calls.push_back("sensor states " + std::to_string(type) + " " + std::to_string(category));
  SetText(names, "Contact");
  SetText(part1, "open\ncl");
  SetText(part2, "osed\n");
  return SA_OK;
}
SaErrorT ControlStates(SaHpiSessionIdT, SaHpiUint32T resource, SaHpiUint32T control, SaHpiUint32T* count,
                       SaHpiTextBufferT* part1, SaHpiTextBufferT* part2) {
  g_standin.calls.push_back("control states " + std::to_string(resource) + " " + std::to_string(control));
  *count = 4;
  SetText(part1, "off\n");
  SetText(part2, "on");
  return SA_OK;
}

const cBnHPIConnectorApi kStandIn{Open, Close, RptEntryGet, RdrGet, SensorStates, ControlStates, nullptr, nullptr};

TEST(BnHPIConnectorStandIn, InstrumentsWithTheirStateTextsAndTheWalksThatFail) {
  LogCapture log(EAL_ZONE_ERROR | EAL_ZONE_INFO);
  g_standin = StandIn{};
  cBnHPIConnector connector(kStandIn);
  std::vector<std::shared_ptr<cBnHPI_Resource>> resources;
  const auto keep = [&](const std::shared_ptr<cBnHPI_Resource>& r) { resources.push_back(r); };
  EXPECT_FALSE(connector.UpdateResources(keep));
  EXPECT_TRUE(g_standin.calls.empty());
  ASSERT_TRUE(connector.Connect());
  ASSERT_TRUE(connector.UpdateResources(keep));
  ASSERT_EQ(resources.size(), 2u);
  EXPECT_EQ(resources[1]->Id(), 4000u);

  g_standin.calls.clear();
  // The walk fails at its fifth RDR: what was read stays, and it is no
  // failure of the resource.
  EXPECT_TRUE(connector.UpdateResource(resources[1]));
  EXPECT_EQ(connector.LastError(), SA_ERR_HPI_INVALID_PARAMS);
  EXPECT_EQ(LogCapture::Count("cBnHPIConnector::UpdateResource: saHpiRdrGet(4000:4), sid=7, err=-1009"), 1);
  const std::vector<std::string> calls = {"rdr 0", "rdr 1", "sensor states 192 111", "rdr 2", "rdr 3",
                                          "control states 4000 3", "rdr 4"};
  EXPECT_EQ(g_standin.calls, calls);
  const auto& sensors = resources[1]->Sensors();
  ASSERT_EQ(sensors.size(), 3u);
  EXPECT_TRUE(sensors.at(80)->StateTexts().empty());
  EXPECT_EQ(sensors.at(5)->StateTexts(), (std::vector<std::string>{"open", "closed"}));
  EXPECT_TRUE(sensors.at(6)->StateTexts().empty());
  EXPECT_EQ(sensors.at(5)->Key(), 4000ull << 32 | 5);
  ASSERT_EQ(resources[1]->Controls().size(), 1u);
  EXPECT_EQ(resources[1]->Controls().at(3)->StateTexts(), (std::vector<std::string>{"off", "on", "", ""}));
  EXPECT_EQ(LogCapture::Count("cBnHPIConnector::UpdateResource (control): got 2 state texts"), 1);
  EXPECT_FALSE(connector.UpdateResource(nullptr));

  // A failed RPT walk keeps the resources handed on before it.
  g_standin.rpt_fails = true;
  resources.clear();
  EXPECT_FALSE(connector.UpdateResources(keep));
  EXPECT_EQ(resources.size(), 1u);
  EXPECT_EQ(connector.GetNewResource(4000), nullptr);
  g_standin.rpt_fails = false;
  ASSERT_NE(connector.GetNewResource(4000), nullptr);
  EXPECT_EQ(connector.GetNewResource(4000)->Id(), 4000u);
  EXPECT_EQ(connector.GetNewResource(17), nullptr);
  EXPECT_EQ(LogCapture::Count("cBnHPIConnector::GetNewResource: resource 17 not found"), 1);
}

}  // namespace
