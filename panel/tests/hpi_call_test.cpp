// The per-thread session and the call wrapper against the recording fake
// controller: the answers a real controller cannot be made to give on demand.
#include <gtest/gtest.h>

#include <filesystem>
#include <vector>

#include "client/amb_client.h"
#include "panel/data/hpi_session.h"
#include "panel/tests/panel_fake.h"
#include "panel/tests/panel_fixture.h"

namespace panel_test {
namespace {

class HpiCallTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::filesystem::create_directories(root_("/tmp"));
    ResetThreadSession("t");
  }
  void TearDown() override { ResetThreadSession("t"); }

  // One control read through the wrapper, as the panel makes it.
  static SaErrorT ControlGet() {
    const SaHpiResourceIdT rid = 4002;
    const SaHpiCtrlNumT num = 600;
    SaHpiCtrlModeT mode{};
    SaHpiCtrlStateT state{};
    return HPI_CALL(saHpiControlGet, rid, num, &mode, &state);
  }

  amb::sim::TempRoot root_{"amb_panel_call"};
  DebugLog log_;
};

// Each case: what the controller answers to the successive attempts of one
// call, and what the wrapper makes of it.
TEST_F(HpiCallTest, RetriesOnlyALostReplyAndClosesOnlyAForgottenSession) {
  const SaErrorT ok = SA_OK;
  const SaErrorT invalidSession = SA_ERR_HPI_INVALID_SESSION;
  const SaErrorT invalidParams = SA_ERR_HPI_INVALID_PARAMS;
  const SaHpiCtrlModeT mode = SAHPI_CTRL_MODE_AUTO;
  SaHpiCtrlStateT on{};
  on.Type = SAHPI_CTRL_TYPE_DIGITAL;
  on.StateUnion.Digital = SAHPI_CTRL_STATE_ON;
  struct Case {
    const char* name;
    std::vector<Bytes> answers;  // per attempt
    SaErrorT result;
    int attempts;
    bool stillConnected;
    std::vector<std::pair<std::string, int>> lines;  // line ending, times
  };
  const std::vector<Case> cases = {
      {"lost then answered",
       {LostReply(kControlGet), Reply(kControlGet, {&ok, &mode, &on})},
       SA_OK,
       2,
       true,
       {{"HPI[\"t\"]: no response, retrying...", 1}, {"failed: ", 0}}},
      {"session unknown",
       {Reply(kControlGet, {&invalidSession})},
       SA_ERR_HPI_INVALID_SESSION,
       1,
       false,
       {{"HPI[\"t\"]: INVALID SESSION, DISCONNECTING!", 1}, {"no response, retrying...", 0}}},
      {"refused",
       {Reply(kControlGet, {&invalidParams})},
       SA_ERR_HPI_INVALID_PARAMS,
       1,
       true,
       {{"HPI[\"t\"]: saHpiControlGet(rid, num, &mode, &state) failed: -1009", 1}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    int attempt = 0;
    FakePanelController fake({{kControlGet, [&](const Bytes&) { return c.answers.at(attempt++); }}});
    ASSERT_TRUE(fake.ok());
    DebugLog log;
    ResetThreadSession("t");
    ASSERT_EQ(hpiConnect(), 0);
    EXPECT_EQ(hpiSession()->sid, 7u);

    EXPECT_EQ(ControlGet(), c.result);
    EXPECT_EQ(fake.Count(kControlGet), c.attempts);
    EXPECT_EQ(hpiSession()->requestCount, static_cast<quint32>(c.attempts));
    EXPECT_EQ(hpiSession()->connected, c.stillConnected);
    // A session the controller forgot is only marked closed.
    EXPECT_EQ(fake.Count(kSessionClose), 0);
    for (const auto& [ending, times] : c.lines) EXPECT_EQ(log.CountEnding(ending), times) << ending << "\n" << log.Text();
  }
}

TEST_F(HpiCallTest, ClosedSessionCallsNothingAndOpenOnesAreNotOpenedTwice) {
  const SaErrorT refused = SA_ERR_HPI_INVALID_PARAMS;
  FakePanelController fake({{kSessionClose, [&](const Bytes&) { return Reply(kSessionClose, {&refused}); }}});
  ASSERT_TRUE(fake.ok());

  // Closed: no call, no count, nothing to close.
  EXPECT_EQ(ControlGet(), SA_ERR_HPI_NO_RESPONSE);
  EXPECT_EQ(hpiDisconnect(), 0);
  EXPECT_EQ(fake.Count(kControlGet) + fake.Count(kSessionClose), 0);
  EXPECT_EQ(hpiSession()->requestCount, 0u);

  ASSERT_EQ(hpiConnect(), 0);
  ASSERT_EQ(hpiConnect(), 0);
  EXPECT_EQ(fake.Count(kSessionOpen), 1);
  EXPECT_EQ(log_.CountEnding("HPI[\"t\"]: connected (sid = 7)"), 1) << log_.Text();

  // A close the controller refuses still leaves the session closed.
  EXPECT_EQ(hpiDisconnect(), -1);
  EXPECT_FALSE(hpiSession()->connected);
  EXPECT_EQ(log_.CountEnding("HPI[\"t\"]: unable to close session!"), 1) << log_.Text();
  EXPECT_EQ(ControlGet(), SA_ERR_HPI_NO_RESPONSE);
  EXPECT_EQ(fake.Count(kControlGet), 0);
}

// Threads have sessions of their own.
TEST_F(HpiCallTest, EachThreadHasItsOwnSession) {
  FakePanelController fake({});
  ASSERT_TRUE(fake.ok());
  hpiSession()->name = QStringLiteral("main");
  ASSERT_EQ(hpiConnect(), 0);
  HpiSession other;
  std::thread([&] {
    const HpiSession* mine = hpiSession();
    other = *mine;
  }).join();
  EXPECT_TRUE(other.name.isEmpty());
  EXPECT_FALSE(other.connected);
  EXPECT_EQ(other.sid, 1u);
  EXPECT_TRUE(hpiSession()->connected);
}

}  // namespace
}  // namespace panel_test
