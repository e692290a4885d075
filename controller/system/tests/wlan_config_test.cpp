// The wireless-LAN control and monitor on the sandbox's board: cAmbWlanConfig
// driving the stand-in wpa_cli (sim/main_wpa_cli.cpp) and the recording
// ifup and ifdown, and the WLAN calls' order of checks.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <thread>

#include "common/testsupport/test_env.h"
#include "controller/api/hpi_global.h"
#include "controller/system/tests/sandbox_fixture.h"
#include "controller/system/tests/wlan_fixture.h"
#include "controller/system/wlan_config.h"

namespace systemtest {
namespace {

using amb::testsupport::LogCapture;

class WlanControl : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = SandboxRoot();
    if (root_.empty()) GTEST_SKIP() << "needs root: runs only inside sim/sandbox";
    ASSERT_TRUE(wlan::MakeInterface());
    wlan::InstallStandIns(root_);
    log_.Start(EAL_ZONE_ERROR | EAL_ZONE_WARNING | EAL_ZONE_INFO);
  }
  void TearDown() override { wlan_.StopMonitor(); }

  // What the stand-ins recorded since the last call, without time stamps.
  std::string TakeRecorded() { return TakeRecords(amb::testsupport::ReadFile(root_ + "/sim-bin.log"), seen_); }
  // The monitor runs (no event service) and has read its client's banner;
  // wlan0 is up: the calls that need an enabled WLAN pass.
  void Enable() {
    ASSERT_TRUE(wlan_.StartMonitor(nullptr));
    wlan::SetInterface(true);
    ASSERT_TRUE(WaitFor([&] { return wlan_.GetEnabled(); }));
    TakeRecorded();
  }

  // Runs `call`, which starts the supplicant's interactive client, once
  // more while the client missed its first second before anything reached
  // the supplicant: the controller then takes the supplicant for absent,
  // and on a busy machine starting a program can take that long. Given up
  // after a minute; the last result.
  template <typename Call>
  auto Started(Call call) -> decltype(call()) {
    static const std::string kLate = "Can not connect to wpa_supplicant!";
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    for (;;) {
      const int late = LogCapture::Count(kLate);
      const size_t recorded = amb::testsupport::ReadFile(root_ + "/sim-bin.log").size();
      auto result = call();
      if (LogCapture::Count(kLate) == late || amb::testsupport::ReadFile(root_ + "/sim-bin.log").size() != recorded ||
          std::chrono::steady_clock::now() > end) {
        return result;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
  }

  std::string root_;
  size_t seen_ = 0;
  LogCapture log_;
  cAmbWlanConfig wlan_;
};

TEST(WlanTexts, SsidAndPassPhraseRules) {
  struct Case {
    std::string text;
    bool ssid, passPhrase;
  };
  const Case cases[] = {
      {"", false, true},
      {"Office", true, false},
      {std::string(32, 'a'), true, true},
      {std::string(33, 'a'), false, true},
      {std::string(63, 'a'), false, true},
      {std::string(64, 'a'), false, false},
      {"1234567", true, false},
      {"Caf\xc3\xa9 lab", true, false},  // UTF-8: an SSID, not a pass phrase
      {"Off\"ice pass", false, false},
      {"line\nfeed text", false, false},
      {"tab\tin the text", false, false},
      {"delete\x7f text", false, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(cAmbWlanConfig::ValidSsid(c.text), c.ssid) << c.text;
    EXPECT_EQ(cAmbWlanConfig::ValidPassPhrase(c.text), c.passPhrase) << c.text;
  }
}

TEST_F(WlanControl, ScanResultsAndTheirFlags) {
  wlan::WriteState(root_, R"({"scan_results": [
      "02:00:00:00:01:01\t2412\t-45\t[WPA2-PSK-CCMP][WPS][ESS]\tOffice",
      "02:00:00:00:01:02\t2437\t-60\t[WPA-PSK-CCMP+TKIP][WPA2-PSK-CCMP+TKIP][ESS]\tLab 2",
      "02:00:00:00:01:03\t2462\t-70\t[ESS]\t",
      "02:00:00:00:01:04\t2412\tweak\t[P2P][WPS-AUTH][IBSS]\tPrinter",
      "02:00:00:00:01:05\t2412\t-50\t[WPA2-PSK-CCMP\tBroken"]})");
  const auto start = std::chrono::steady_clock::now();
  ASSERT_TRUE(wlan_.ScanNetworks());
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::seconds(3));
  EXPECT_EQ(TakeRecorded(), "wpa_cli scan\nwpa_cli scan_results\n");

  struct Result {
    bool found;
    std::string ssid, bssid;
    uint32_t flags;
    int32_t signal;
  };
  const Result results[] = {
      {true, "Office", "02:00:00:00:01:01", 0x54, -45},
      {true, "Lab 2", "02:00:00:00:01:02", 0x1F, -60},
      {false, "", "02:00:00:00:01:03", 0x10, -70},       // a hidden network
      {true, "Printer", "02:00:00:00:01:04", 0xA0, 0},   // a signal that is no number
      {false, "Broken", "02:00:00:00:01:05", 0, -50},    // an unclosed "["
  };
  for (uint32_t i = 0; i < std::size(results); ++i) {
    std::string ssid, bssid;
    uint32_t flags = 99;
    int32_t signal = 99;
    EXPECT_EQ(wlan_.GetScanResultByIndex(i, ssid, flags, bssid, signal), results[i].found) << i;
    EXPECT_EQ(ssid, results[i].ssid) << i;
    EXPECT_EQ(bssid, results[i].bssid) << i;
    EXPECT_EQ(flags, results[i].flags) << i;
    EXPECT_EQ(signal, results[i].signal) << i;
  }
  EXPECT_EQ(LogCapture::Count("Failed to convert signal level \"weak\" to integer"), 1);
  std::string ssid, bssid;
  uint32_t flags = 0;
  int32_t signal = 0;
  EXPECT_FALSE(wlan_.GetScanResultByIndex(5, ssid, flags, bssid, signal));

  // A refused scan keeps the results of the last one.
  wlan::WriteState(root_, R"({"fail": ["scan"]})");
  EXPECT_FALSE(wlan_.ScanNetworks());
  EXPECT_EQ(TakeRecorded(), "wpa_cli scan\n");
  EXPECT_TRUE(wlan_.GetScanResultByIndex(0, ssid, flags, bssid, signal));
  EXPECT_EQ(ssid, "Office");
}

TEST_F(WlanControl, StoredNetworksAndTheirStates) {
  wlan::WriteState(root_, R"({"networks": ["0\tOffice\tany\t[CURRENT]", "1\tLab\tany\t[DISABLED]",
      "2\tShop\tany\t[CURRENT][TEMP-DISABLED]", "3\tHome\tany\t"]})");
  ASSERT_TRUE(wlan_.ListNetworks());
  const std::pair<std::string, uint32_t> expected[] = {{"Office", 1}, {"Lab", 2}, {"Shop", 4}, {"Home", 0}};
  for (uint32_t i = 0; i < std::size(expected); ++i) {
    std::string ssid;
    uint32_t state = 99;
    EXPECT_TRUE(wlan_.GetNetworkByIndex(i, ssid, state));
    EXPECT_EQ(ssid, expected[i].first);
    EXPECT_EQ(state, expected[i].second) << ssid;
  }
  std::string ssid;
  uint32_t state = 0;
  EXPECT_FALSE(wlan_.GetNetworkByIndex(4, ssid, state));
  EXPECT_TRUE(wlan_.FindStoredNetwork("Lab", state));
  EXPECT_EQ(state, 2u);
  EXPECT_FALSE(wlan_.FindStoredNetwork("lab", state));  // exactly
  EXPECT_EQ(TakeRecorded(), "wpa_cli list_networks\nwpa_cli list_networks\nwpa_cli list_networks\n");
}

TEST_F(WlanControl, AddingNetworksSendsTheirCommandsWithoutLoggingThePassPhrase) {
  wlan::WriteState(root_, R"({"networks": ["0\tOffice\tany\t[CURRENT]", "1\tLab\tany\t[TEMP-DISABLED]"]})");
  // A stored, temporarily disabled network is set again and selected.
  ASSERT_TRUE(Started([&] { return wlan_.AddAndConnectNetwork("Lab", "labpass123"); }));
  EXPECT_EQ(TakeRecorded(),
            "wpa_cli> list_networks\nwpa_cli> set_network 1 ssid \"Lab\"\nwpa_cli> set_network 1 psk \"labpass123\"\n"
            "wpa_cli> enable_network 1\nwpa_cli> save_config\nwpa_cli> select_network 1\n");
  EXPECT_EQ(LogCapture::Count("Running command: set_network 1 psk \"***\""), 1);
  EXPECT_EQ(LogCapture::Count("Found existing network for SSID Lab: 1"), 1);
  EXPECT_FALSE(LogCapture::Contains("labpass123")) << LogCapture::Text();
  EXPECT_FALSE(LogCapture::Contains("failed!"));

  // A new network: the supplicant's "network added" message between the
  // replies belongs to none of them; an empty pass phrase is refused by the
  // supplicant, and the sequence goes on.
  LogCapture::Clear();
  ASSERT_TRUE(Started([&] { return wlan_.AddAndConnectNetwork("Cafe", ""); }));
  EXPECT_EQ(TakeRecorded(),
            "wpa_cli> list_networks\nwpa_cli> add_network\nwpa_cli> set_network 2 ssid \"Cafe\"\n"
            "wpa_cli> set_network 2 psk \"\"\nwpa_cli> enable_network 2\nwpa_cli> save_config\n");
  EXPECT_EQ(LogCapture::Count("New network created: 2"), 1);
  EXPECT_EQ(apitest::LogCount("Setting PSK failed!", EAL_ZONE_WARNING), 1);
  EXPECT_FALSE(LogCapture::Contains("Setting SSID failed!")) << LogCapture::Text();
  EXPECT_FALSE(LogCapture::Contains("Save configuration failed!"));
  EXPECT_NE(wlan::ReadState(root_).find("\"2\\tCafe\\tany\\t\""), std::string::npos) << wlan::ReadState(root_);

  // A text that would end its quotes or its line starts no client.
  EXPECT_FALSE(wlan_.AddAndConnectNetwork("Lab\"\nremove_network 0", "labpass123"));
  EXPECT_FALSE(wlan_.AddAndConnectNetwork("Lab", "labpass123\"\nremove_network 0"));
  EXPECT_FALSE(wlan_.RemoveNetwork("Lab\nx"));
  EXPECT_EQ(TakeRecorded(), "");
}

// An add whose client ends after add_network takes the network it made
// out again; a stored network it reused stays.
TEST_F(WlanControl, AFailedAddLeavesNoEmptyNetwork) {
  wlan::WriteState(root_, R"({"networks": ["0\tOffice\tany\t[CURRENT]"], "exit": ["set_network"]})");
  EXPECT_FALSE(Started([&] { return wlan_.AddAndConnectNetwork("Cafe", "cafepass1"); }));
  EXPECT_EQ(TakeRecorded(),
            "wpa_cli> list_networks\nwpa_cli> add_network\nwpa_cli> set_network 1 ssid \"Cafe\"\n"
            "wpa_cli> list_networks\nwpa_cli> remove_network 1\nwpa_cli> save_config\n");
  EXPECT_EQ(wlan::ReadState(root_).find("\"1\\t"), std::string::npos) << wlan::ReadState(root_);

  wlan::WriteState(root_, R"({"networks": ["0\tOffice\tany\t[CURRENT]"], "exit": ["set_network"]})");
  EXPECT_FALSE(Started([&] { return wlan_.AddAndConnectNetwork("Office", "officepass1"); }));
  EXPECT_EQ(TakeRecorded(), "wpa_cli> list_networks\nwpa_cli> set_network 0 ssid \"Office\"\n");
  EXPECT_NE(wlan::ReadState(root_).find("Office"), std::string::npos);
}

TEST_F(WlanControl, ChangingStoredNetworks) {
  wlan::WriteState(root_, R"({"networks": ["0\tOffice\tany\t[CURRENT]", "1\tLab\tany\t"], "fail": ["save_config"]})");
  // An unsuccessful reply is a warning; the operation goes on.
  EXPECT_TRUE(Started([&] { return wlan_.SetNetworkEnabled("Office", false); }));
  EXPECT_EQ(TakeRecorded(), "wpa_cli> list_networks\nwpa_cli> disable_network 0\nwpa_cli> save_config\n");
  EXPECT_EQ(LogCapture::Count("Save configuration failed!"), 1);
  EXPECT_TRUE(Started([&] { return wlan_.RemoveNetwork("Lab"); }));
  EXPECT_EQ(TakeRecorded(), "wpa_cli> list_networks\nwpa_cli> remove_network 1\nwpa_cli> save_config\n");
  EXPECT_EQ(wlan::ReadState(root_).find("Lab"), std::string::npos);

  EXPECT_FALSE(Started([&] { return wlan_.RemoveNetwork("Nowhere"); }));
  EXPECT_FALSE(Started([&] { return wlan_.SetNetworkEnabled("Nowhere", true); }));
  EXPECT_EQ(LogCapture::Count("Network Nowhere not found!"), 2);
  EXPECT_EQ(TakeRecorded(), "wpa_cli> list_networks\nwpa_cli> list_networks\n");
}

TEST_F(WlanControl, SupplicantThatDoesNotAnswer) {
  wlan::WriteState(root_, R"({"unreachable": true, "status": ["wpa_state=COMPLETED", "ssid=Office"]})");
  EXPECT_FALSE(wlan_.AddAndConnectNetwork("Office", "officepass1"));
  EXPECT_EQ(LogCapture::Count("Can not connect to wpa_supplicant!"), 1);
  EXPECT_EQ(LogCapture::Count("Cannot run wpa_cli in interactive mode"), 1);
  std::string ssid, state;
  EXPECT_FALSE(wlan_.GetStatus(ssid, state));
  EXPECT_EQ(TakeRecorded(), "wpa_cli status\n");
}

// The interface's own state counts, not the last one seen: right after a
// start an interface that is up is brought down.
TEST_F(WlanControl, SetEnabledFollowsTheInterface) {
  wlan::SetInterface(true);
  EXPECT_TRUE(wlan_.SetEnabled(false));
  EXPECT_EQ(TakeRecorded(), "ifdown --force wlan0\n");
  EXPECT_FALSE(wlan::InterfaceUp());
  EXPECT_TRUE(wlan_.SetEnabled(false));
  EXPECT_EQ(TakeRecorded(), "");
  EXPECT_TRUE(wlan_.SetEnabled(true));
  EXPECT_EQ(TakeRecorded(), "ifup wlan0\n");
  EXPECT_TRUE(wlan::InterfaceUp());
  // Up, but no monitor has read from its client yet.
  EXPECT_FALSE(wlan_.GetEnabled());
}

TEST_F(WlanControl, MonitorWithoutEventService) {
  wlan::WriteState(root_, R"({"status": ["bssid=02:00:00:00:01:01", "ssid=Office", "wpa_state=COMPLETED"]})");
  Enable();
  EXPECT_FALSE(wlan_.StartMonitor(nullptr));
  EXPECT_EQ(LogCapture::Count("AmbWlanConfig::StartMonitor: monitor already started"), 1);

  // Two connection messages before the status reply (one write: the
  // stand-in prints both before it reads the monitor's status request):
  // one connection.
  const std::string connected = "<3>CTRL-EVENT-CONNECTED - Connection to 02:00:00:00:01:01 completed";
  ASSERT_TRUE(wlan::SendMessage(root_, connected + "\n" + connected));
  ASSERT_TRUE(WaitFor([] { return LogCapture::Contains("wlan_switch.sh returned 0"); }));
  ASSERT_TRUE(wlan::SendMessage(root_, "<3>CTRL-EVENT-DISCONNECTED bssid=02:00:00:00:01:01 reason=3"));
  ASSERT_TRUE(WaitFor([] { return LogCapture::Contains("WLAN Disconnected"); }));
  EXPECT_EQ(LogCapture::Count("WLAN Connected, SSID=Office"), 1);
  EXPECT_EQ(wlan::Occurrences(TakeRecorded(), "/etc/network/wlan_switch.sh wlan0\n"), 1);

  EXPECT_TRUE(wlan_.StopMonitor());
  EXPECT_FALSE(wlan_.StopMonitor());
  EXPECT_EQ(LogCapture::Count("cAmbWlanConfig: Monitoring stopped"), 1);
  EXPECT_EQ(LogCapture::Count("Exiting notification write thread"), 1);
  // What the monitor read stays seen.
  EXPECT_TRUE(wlan_.GetEnabled());
}

TEST_F(WlanControl, CallsCheckTheirStateBeforeTheirArguments) {
  cAmbHpiGlobal services;
  SaHpiUint8T enabled = 9;
  EXPECT_EQ(services.ambHpiWlanEnableGet(0, &enabled), SA_ERR_HPI_INVALID_STATE);
  EXPECT_EQ(services.ambHpiWlanEnableSet(0, 1), SA_ERR_HPI_INVALID_STATE);
  services.SetWlanConfig(&wlan_);
  EXPECT_EQ(services.ambHpiWlanEnableGet(0, nullptr), SA_ERR_HPI_INVALID_PARAMS);
  EXPECT_EQ(services.ambHpiWlanEnableGet(0, &enabled), SA_OK);
  EXPECT_EQ(enabled, 0);

  // Not enabled: -1022 whatever the arguments.
  const SaHpiTextBufferT bad = apitest::Text("Off\"ice");
  const std::function<SaErrorT()> calls[] = {
      [&] { return services.ambHpiWlanScanRequest(0); },
      [&] { return services.ambHpiWlanScanResultGet(0, 0, nullptr, nullptr, nullptr, nullptr); },
      [&] { return services.ambHpiWlanCurrentGet(0, nullptr, nullptr, nullptr); },
      [&] { return services.ambHpiWlanStoredNetworkGet(0, 0, nullptr, nullptr); },
      [&] { return services.ambHpiWlanStoredInfoGet(0, nullptr, nullptr); },
      [&] { return services.ambHpiWlanSsidAddConnect(0, &bad, nullptr); },
      [&] { return services.ambHpiWlanSsidEnableSet(0, nullptr, 1); },
      [&] { return services.ambHpiWlanSsidRemove(0, &bad); },
  };
  for (size_t i = 0; i < std::size(calls); ++i) EXPECT_EQ(calls[i](), SA_ERR_HPI_INVALID_STATE) << i;

  // Enabled: the arguments; a text the supplicant's command line cannot
  // carry runs nothing.
  wlan::WriteState(root_, R"({"networks": ["0\tOffice\tany\t[CURRENT]"]})");
  Enable();
  for (size_t i = 1; i < std::size(calls); ++i) EXPECT_EQ(calls[i](), SA_ERR_HPI_INVALID_PARAMS) << i;
  const SaHpiTextBufferT office = apitest::Text("Office");
  const SaHpiTextBufferT lineFeed = apitest::Text("Off\nice");
  const SaHpiTextBufferT shortPass = apitest::Text("short");
  const SaHpiTextBufferT quotedPass = apitest::Text("pass\"word");
  EXPECT_EQ(services.ambHpiWlanSsidAddConnect(0, &office, &shortPass), SA_ERR_HPI_INVALID_PARAMS);
  EXPECT_EQ(services.ambHpiWlanSsidAddConnect(0, &office, &quotedPass), SA_ERR_HPI_INVALID_PARAMS);
  EXPECT_EQ(services.ambHpiWlanSsidAddConnect(0, &lineFeed, nullptr), SA_ERR_HPI_INVALID_PARAMS);
  EXPECT_EQ(services.ambHpiWlanSsidEnableSet(0, &lineFeed, 1), SA_ERR_HPI_INVALID_PARAMS);
  EXPECT_EQ(TakeRecorded(), "");

  // The pass phrase may be absent.
  EXPECT_EQ(Started([&] { return services.ambHpiWlanSsidAddConnect(0, &office, nullptr); }), SA_OK) << LogCapture::Text();
  EXPECT_NE(TakeRecorded().find("wpa_cli> set_network 0 psk \"\"\n"), std::string::npos);
  SaHpiUint32T state = 0;
  EXPECT_EQ(services.ambHpiWlanStoredInfoGet(0, &office, &state), SA_OK);
  EXPECT_EQ(services.ambHpiWlanStoredInfoGet(0, &lineFeed, &state), SA_ERR_HPI_NOT_PRESENT);
  EXPECT_EQ(Started([&] { return services.ambHpiWlanSsidRemove(0, &office); }), SA_OK) << LogCapture::Text();
  EXPECT_EQ(services.ambHpiWlanSsidRemove(0, &office), SA_ERR_HPI_NOT_PRESENT);
}

// Under a platform root that is not the sandbox's, no program runs: the
// wpa_cli, ifup and ifdown there would reach the machine's own.
TEST_F(WlanControl, NothingRunsOutsideTheSandbox) {
  amb::testsupport::TempRoot other("wlanother");
  wlan::InstallStandIns(other.path());
  wlan::WriteState(other.path(), R"({"status": ["wpa_state=COMPLETED", "ssid=Office"]})");
  std::string ssid, state;
  EXPECT_FALSE(wlan_.GetStatus(ssid, state));
  EXPECT_FALSE(wlan_.ListNetworks());
  EXPECT_FALSE(wlan_.SetEnabled(true));
  EXPECT_FALSE(wlan_.AddAndConnectNetwork("Office", "officepass1"));
  EXPECT_FALSE(wlan_.StartMonitor(nullptr));
  EXPECT_EQ(other.Read("/sim-bin.log"), "");
}

}  // namespace
}  // namespace systemtest
