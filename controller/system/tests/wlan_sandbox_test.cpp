// The wireless LAN end to end in the sandbox: ambc on the board with wlan0,
// called through amb_apicall and ambcli; the supplicant is the stand-in
// wpa_cli, and once Debian's wpa_supplicant on wlan0 with its wired driver.
#include <chrono>
#include <filesystem>

#include "controller/system/tests/sandbox_fixture.h"
#include "controller/system/tests/wlan_fixture.h"

namespace systemtest {
namespace {

// The supplicant is connected to Office; Office is current, Lab stored and
// temporarily disabled; one network in range.
constexpr const char* kState = R"({
  "status": ["bssid=02:00:00:00:01:01", "ssid=Office", "wpa_state=COMPLETED"],
  "scan_results": ["02:00:00:00:01:01\t2412\t-45\t[WPA2-PSK-CCMP][WPS][ESS]\tOffice"],
  "networks": ["0\tOffice\tany\t[CURRENT]", "1\tLab\tany\t[TEMP-DISABLED]"]})";
// Events 110 and 111 as `sel` shows them.
constexpr const char* kConnected = " SOFTWARE WLAN CONNECTED: \"Office\": WLAN connected\n";
constexpr const char* kDisconnected = " SOFTWARE WLAN DISCONNECTED: WLAN disconnected\n";

class SandboxWlan : public SandboxedBoard {
 protected:
  // How long a test waits for what the controller brings about: long enough
  // for a loaded machine, reached only when it never happens.
  static constexpr int kWaitSeconds = 90;
  void PrepareBoard() override {
    ASSERT_TRUE(wlan::MakeInterface());
    wlan::InstallStandIns(root_);
    wlan::WriteState(root_, kState);
  }
  // ambcli's output after its banner.
  std::string Ambcli(const std::string& args) {
    const std::string out = amb::testsupport::CommandOutput("AMB_ROOT=" + root_ + " " + amb::testsupport::kAmbBinaryDir +
                                                            "/ambcli " + args + " 2>&1");
    const std::string banner = "KTR Command Line Interpreter\n";
    return out.compare(0, banner.size(), banner) == 0 ? out.substr(banner.size()) : out;
  }
  bool Enabled() { return Call("ambHpiWlanEnableGet").find("result=0\nreply[1]=1 (0x1)\n") != std::string::npos; }
  // How often the event log holds `text` (as `sel` shows it: the event's
  // code by its name).
  int Logged(const std::string& text) { return wlan::Occurrences(Ambcli("sel"), text); }
  // The controller's log (written in blocks) holds `text`.
  bool LogHolds(const std::string& text) {
    return WaitFor([&] { return Log().find(text) != std::string::npos; }, kWaitSeconds);
  }
};

TEST_F(SandboxWlan, SwitchingTheInterface) {
  EXPECT_NE(Call("ambHpiWlanEnableGet").find("result=0\nreply[1]=0 (0x0)\n"), std::string::npos);
  EXPECT_TRUE(Answers("ambHpiWlanScanRequest", SA_ERR_HPI_INVALID_STATE));
  EXPECT_EQ(Ambcli("wlan"), "WLAN state: Disabled\n");
  TakeRecorded();

  EXPECT_EQ(Ambcli("wlan enable"), "");
  EXPECT_EQ(TakeRecorded(), "ifup wlan0\n");
  EXPECT_TRUE(wlan::InterfaceUp());
  // Enabled once the supplicant's monitor has answered (its own thread).
  EXPECT_TRUE(WaitFor([&] { return Enabled(); }, kWaitSeconds));
  EXPECT_EQ(Ambcli("wlan"), "WLAN state: Enabled, Connected\nSSID: Office\nWPA State: COMPLETED\n");

  // A new controller finds wlan0 up: switching it off right away takes it
  // down.
  StopAmbc();
  StartAmbc();
  TakeRecorded();
  EXPECT_TRUE(Answers("ambHpiWlanEnableSet 0", SA_OK));
  EXPECT_EQ(TakeRecorded(), "ifdown --force wlan0\n");
  EXPECT_FALSE(wlan::InterfaceUp());
  EXPECT_EQ(Ambcli("wlan disable"), "");
  EXPECT_EQ(TakeRecorded(), "");
}

TEST_F(SandboxWlan, ScanAndStoredNetworks) {
  wlan::SetInterface(true);
  ASSERT_TRUE(WaitFor([&] { return Enabled(); }, kWaitSeconds));
  const auto start = std::chrono::steady_clock::now();
  EXPECT_TRUE(Answers("ambHpiWlanScanRequest", SA_OK));
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::seconds(3));
  const std::string result = Call("ambHpiWlanScanResultGet 0");
  EXPECT_NE(result.find("result=0\nreply[1]={DataType=3, Language=25, DataLength=6, Data=\"Office\"}\n"
                        "reply[2]={DataType=3, Language=25, DataLength=17, Data=\"02:00:00:00:01:01\"}\n"
                        "reply[3]=84 (0x54)\nreply[4]=-45"),
            std::string::npos)
      << result;
  EXPECT_TRUE(Answers("ambHpiWlanScanResultGet 1", SA_ERR_HPI_NOT_PRESENT));

  EXPECT_EQ(Ambcli("wlan scan"),
            "Wireless Network Scan Results:\n"
            "0: bssid:02:00:00:00:01:01  ssid:\"Office\"\tlevel:-45  flags:54 (WPA2_PSK_CCMP,ESS,WPS)\n");
  EXPECT_EQ(Ambcli("wlan list"), "Stored Network List:\n0: ssid:\"Office\"\tflags: 1 (CURRENT)\n"
                                 "1: ssid:\"Lab\"\tflags: 4 (TEMP_DISABLED)\n");
  EXPECT_EQ(Ambcli("wlan info Lab"), "SSID:\"Lab\"\tflags: 4 (TEMP_DISABLED)\n");
  TakeRecorded();

  EXPECT_EQ(Ambcli("wlan add Lab labpass123"), "");
  EXPECT_EQ(TakeRecorded(),
            "wpa_cli> list_networks\nwpa_cli> set_network 1 ssid \"Lab\"\nwpa_cli> set_network 1 psk \"labpass123\"\n"
            "wpa_cli> enable_network 1\nwpa_cli> save_config\nwpa_cli> select_network 1\n");
  EXPECT_TRUE(LogHolds("Running command: set_network 1 psk \"***\"\r\n"));

  EXPECT_EQ(Ambcli("wlan add 'Off\"ice' abcdefgh"),
            "client -- DoRpc on ambHpiWlanSsidAddConnect returned INVALID_PARAMS (-1009)\n");
  EXPECT_EQ(TakeRecorded(), "");
  EXPECT_EQ(Ambcli("wlan remove Nowhere"), "client -- DoRpc on ambHpiWlanSsidRemove returned NOT_PRESENT (-1011)\n");
  EXPECT_TRUE(LogHolds("Network Nowhere not found!\r\n"));
  EXPECT_EQ(Ambcli("wlan remove"), "client -- missing SSID\n");
  // The pass phrase never reached the log.
  StopAmbc();
  EXPECT_EQ(Log().find("labpass123"), std::string::npos);
}

TEST_F(SandboxWlan, ConnectionEvents) {
  // Connected when the monitor starts: the event is posted at once.
  ASSERT_TRUE(WaitFor([&] { return Logged(kConnected) == 1; }, kWaitSeconds)) << Log();
  TakeRecorded();

  // The status reply's bssid line comes before its ssid line.
  ASSERT_TRUE(wlan::SendMessage(root_, "<3>CTRL-EVENT-CONNECTED - Connection to 02:00:00:00:01:01 completed"));
  ASSERT_TRUE(WaitFor([&] { return Logged(kConnected) == 2; }, kWaitSeconds)) << Log();
  ASSERT_TRUE(wlan::SendMessage(root_, "<3>CTRL-EVENT-DISCONNECTED bssid=02:00:00:00:01:01 reason=3"));
  ASSERT_TRUE(WaitFor([&] { return Logged(kDisconnected) == 1; }, kWaitSeconds)) << Log();
  EXPECT_EQ(wlan::Occurrences(TakeRecorded(), "/etc/network/wlan_switch.sh wlan0\n"), 1);

  EXPECT_EQ(Logged(kConnected), 2);
  StopAmbc();
  EXPECT_NE(Log().find("cAmbWlanConfig: Monitoring stopped\r\n"), std::string::npos);
}

// Debian's supplicant on wlan0 with its wired driver (no stand-in wpa_cli):
// the controller's commands reach its saved configuration.
class SandboxWlanSupplicant : public SandboxWlan {
 protected:
  static constexpr const char* kConfig = "/etc/wpa_supplicant/wpa_supplicant.conf";
  void SetUp() override {
    if (Shell("command -v wpa_supplicant >/dev/null") != 0) GTEST_SKIP() << "Debian's wpasupplicant is not installed";
    SandboxWlan::SetUp();
  }
  void PrepareBoard() override {
    ASSERT_TRUE(wlan::MakeInterface());
    wlan::InstallStandIns(root_, false);
    std::filesystem::create_directories("/etc/wpa_supplicant");
    std::ofstream(kConfig) << "ctrl_interface=/run/wpa_supplicant\nupdate_config=1\n";
    wlan::SetInterface(true);
    ASSERT_EQ(Shell(std::string("wpa_supplicant -B -D wired -i wlan0 -c ") + kConfig +
                    " -P /run/wpa_supplicant.pid >/dev/null"),
              0);
    ASSERT_TRUE(WaitFor([] { return std::filesystem::exists("/run/wpa_supplicant/wlan0"); }, kWaitSeconds));
  }
  void TearDown() override {
    SandboxWlan::TearDown();
    Shell("kill $(cat /run/wpa_supplicant.pid 2>/dev/null) 2>/dev/null");
  }
};

TEST_F(SandboxWlanSupplicant, NetworksReachTheSavedConfiguration) {
  // ambcli's output for `args`, asked once more while the controller took
  // the supplicant for absent because its client missed its first second
  // (the controller's limit; starting a program on a loaded machine can
  // take that long). Given up after a minute.
  auto started = [&](const std::string& args) {
    const char* kLate = "Can not connect to wpa_supplicant!";
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    for (;;) {
      const int late = wlan::Occurrences(Log(), kLate);
      const std::string out = Ambcli(args);
      // The controller's log is written in blocks: a failed call waits a
      // while for its line.
      const bool missed = wlan::Occurrences(Log(), kLate) > late ||
                          (out.find("returned") != std::string::npos &&
                           WaitFor([&] { return wlan::Occurrences(Log(), kLate) > late; }, 10));
      if (!missed || std::chrono::steady_clock::now() > end) return out;
    }
  };
  ASSERT_TRUE(WaitFor([&] { return Enabled(); }, kWaitSeconds)) << Log();
  EXPECT_EQ(started("wlan add Office officepass1"), "");
  EXPECT_NE(File(kConfig).find("network={\n\tssid=\"Office\"\n"), std::string::npos) << File(kConfig);
  EXPECT_EQ(started("wlan list").find("Stored Network List:\n0: ssid:\"Office\"\tflags: "), 0u);
  EXPECT_EQ(started("wlan remove Office"), "");
  EXPECT_EQ(File(kConfig).find("network={"), std::string::npos) << File(kConfig);
  StopAmbc();
  EXPECT_EQ(Log().find("officepass1"), std::string::npos);
}

}  // namespace
}  // namespace systemtest
