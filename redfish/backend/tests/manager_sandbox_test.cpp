// The manager "AMBC" as a client sees it on the board's network: the real
// controller and redfish in the board's sandbox (eth0 02:00:00:00:00:42,
// 192.168.1.10/24 via 192.168.1.1), asked with curl and redfishtool. The
// manager's body and links, its Ethernet interface, the secure-mode request
// through the board's reboot stand-in, and the reset, after which the
// controller takes its reboot ending and redfish stops with it.
#include <regex>

#include <gtest/gtest.h>

#include "redfish/tests/redfish_fixture.h"

namespace {

using redfishtest::Answer;
using redfishtest::WaitFor;

// Asks the running redfish over HTTP and compares its answers with fixed text for the sandbox's
// known setup, with the controller's own replies through ControllerText, and with other resources
// that must link back to the manager. Each test calls StartRedfish first and then sends its
// requests through the fixture's helpers. Reboots go to a script planted in sim-bin, so the tests
// follow them through files: sim-bin.log tells what was called, and reboot.status sets how later
// calls end. The reset test also waits for the controller process to end.
const std::string kManager = "/redfish/v1/Managers/AMBC";

class ManagerSandbox : public redfishtest::RedfishProcess {
 protected:
  // gtest constructs the fixture before it calls SetUp, so the flag is already set when SetUp
  // runs.
  ManagerSandbox() { sandboxed_ = true; }
  // The board's reboot: records its arguments in sim-bin.log and exits with
  // the number in sim-bin/reboot.status (0 without).
  void BeforeController() override {
    // For example, "reboot -c S" appends that very line to the log, which lies one folder above
    // the script. With no status file the test before || holds and the script ends with 0.
    Write("/sim-bin/reboot",
          "#!/bin/sh\n"
          "dir=$(cd \"$(dirname \"$0\")\" && pwd)\n"
          "echo \"reboot $*\" >> \"$(dirname \"$dir\")/sim-bin.log\"\n"
          "[ ! -f \"$dir/reboot.status\" ] || exit \"$(cat \"$dir/reboot.status\")\"\n");
    // The script is run as a command, so it needs the execute bit, which a newly written file
    // lacks.
    std::filesystem::permissions(root_ + "/sim-bin/reboot", std::filesystem::perms::owner_all);
    Write("/sim-bin.log", "");
  }
  Json Body(const std::string& path) {
    const Answer a = Get(path);
    // An EXPECT, as ASSERT cannot be used in a function that returns a value; a wrong status is
    // reported and the body is parsed all the same.
    EXPECT_EQ(a.status, 200) << path << " " << a.body;
    return Json::Parse(a.body);
  }
  Answer Send(const std::string& method, const std::string& path, const std::string& body) {
    return Get(path, {"-X", method, "-H", "Content-Type: application/json", "-d", body});
  }
  std::string Redfishtool(const std::string& args) {
    // Plain HTTP without a login; stderr is merged so that the callers find the tool's error text
    // in the result.
    return amb::testsupport::CommandOutput("redfishtool -r 127.0.0.1:" + std::to_string(port_) + " -S Never -A None " +
                                           args + " 2>&1");
  }
  std::vector<std::string> Ids(const Json& references) {
    std::vector<std::string> ids;
    // A null reference becomes the text "null", so it keeps its place in the list and shows up in
    // a comparison.
    for (const Json& r : references.elements()) ids.push_back(r.is_null() ? "null" : r.at("@odata.id").as_string());
    return ids;
  }
};

TEST_F(ManagerSandbox, TheManagerAndItsLinks) {
  StartRedfish();
  Json body = Body("/redfish/v1/Managers");
  EXPECT_EQ(body.at("Name").as_string(), "Manager Collection");
  EXPECT_EQ(body.at("Members").Serialize(), R"([{"@odata.id":")" + kManager + R"("}])");
  EXPECT_EQ(body.at("Members@odata.count").as_integer(), 1);
  EXPECT_EQ(Body("/redfish/v1/Managers/Members/AMBC").at("Id").as_string(), "AMBC");

  const Answer answer = Get(kManager);
  ASSERT_EQ(answer.status, 200) << answer.body;
  EXPECT_TRUE(answer.headers.Get("ETag").starts_with("W/\"")) << answer.headers.Get("ETag");
  body = Json::Parse(answer.body);
  const std::pair<const char*, std::string> kFixed[] = {
      {"@odata.type", R"("#Manager.v1_1_0.Manager")"},
      {"Id", R"("AMBC")"},
      {"ManagerType", R"("RackManager")"},
      {"Description", R"("Ambrel Controller/Intelligent PDU Manager")"},
      {"CommandShell", R"({"ConnectTypesSupported":["SSH"],"MaxConcurrentSessions":32,"ServiceEnabled":true})"},
      {"SerialConsole", R"({"ConnectTypesSupported":["SSH"],"MaxConcurrentSessions":1,"ServiceEnabled":true})"},
      {"EthernetInterfaces", R"({"@odata.id":")" + kManager + R"(/EthernetInterfaces"})"},
      {"Actions", R"({"#Manager.Reset":{"target":")" + kManager + R"(/Actions/Manager.Reset"},)"
                  R"("Oem":{"#QuendaManager.SecureModeRequest":{"target":")" + kManager +
                      R"(/Actions/QuendaManager.SecureModeRequest"}}})"}};
  // Serialized text is compared, so the order of nested members and the absence of spaces count
  // too.
  for (const auto& [key, text] : kFixed) EXPECT_EQ(body.at(key).Serialize(), text) << key;
  for (const char* key : {"PowerState", "GraphicalConsole", "NetworkProtocol", "RemoteAccountService"})
    EXPECT_FALSE(body.has_field(key)) << key;
  EXPECT_EQ(body.at("Name").as_string(), ControllerText("ambHpiGetDeviceName"));
  EXPECT_EQ(body.at("FirmwareVersion").as_string(), ControllerText("ambHpiGetFirmwareVersion"));
  const std::string rootUuid = Body("/redfish/v1").at("UUID").as_string();
  EXPECT_EQ(body.at("UUID").as_string(), rootUuid);
  EXPECT_EQ(body.at("ServiceEntryPointUUID").as_string(), rootUuid);
  std::string offset = amb::testsupport::CommandOutput("date +%:z");
  offset = offset.substr(0, offset.find('\n'));
  EXPECT_EQ(body.at("DateTimeLocalOffset").as_string(), offset);
  // A "+" in the offset would be a quantifier in the pattern, so "+02:00" becomes "\+02:00", while
  // "-05:00" stays as it is. The match covers the whole string, so fractions of a second are not
  // accepted.
  EXPECT_TRUE(std::regex_match(body.at("DateTime").as_string(),
                               std::regex(R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d)" + std::regex_replace(offset, std::regex(R"(\+)"), R"(\+)"))))
      << body.at("DateTime").Serialize();

  // It manages every chassis and is housed in the unit's.
  const Json links = body.at("Links");
  // Ids keeps the order, so the links must list the chassis in the same order as the collection.
  EXPECT_EQ(Ids(links.at("ManagerForChassis")), Ids(Body("/redfish/v1/Chassis").at("Members")));
  EXPECT_EQ(links.at("ManagerInChassis").Serialize(), R"({"@odata.id":"/redfish/v1/Chassis/IPDU"})");
  const std::vector<std::string> manager = {kManager};
  const Json ipdu = Body("/redfish/v1/Chassis/IPDU").at("Links");
  EXPECT_EQ(Ids(ipdu.at("ManagedBy")), manager);
  EXPECT_EQ(Ids(ipdu.at("ManagersInChassis")), manager);
  EXPECT_EQ(Ids(Body("/redfish/v1/Chassis/4000").at("Links").at("ManagedBy")), manager);
  EXPECT_EQ(Ids(Body("/redfish/v1/PowerEquipment").at("Links").at("ManagedBy")), manager);
  EXPECT_EQ(Ids(Body("/redfish/v1/PowerEquipment/RackPDUs/IPDU").at("Links").at("ManagedBy")), manager);

  EXPECT_EQ(Send("PATCH", kManager, "{}").status, 405);
  for (const std::string path : {kManager + "/NetworkProtocol", kManager + "/RemoteAccountService",
                                 std::string("/redfish/v1/Systems")})
    EXPECT_EQ(Get(path).status, 404) << path;

  const std::string walk = ConformanceWalk();
  // Skipping leaves the test at once, so this stands after the checks that do not need the walk.
  if (walk.find("exit 77") != std::string::npos) GTEST_SKIP() << walk;
  EXPECT_NE(walk.find("exit 0"), std::string::npos) << walk;
  for (const std::string line : {std::string("ok   /redfish/v1/Managers  ManagerCollection.json"),
                                 "ok   " + kManager + "  Manager.v1_1_0.json",
                                 "ok   " + kManager + "/EthernetInterfaces  EthernetInterfaceCollection.json",
                                 "ok   " + kManager + "/EthernetInterfaces/1  EthernetInterface.v1_1_0.json"})
    EXPECT_NE(walk.find(line), std::string::npos) << line << "\n" << walk;
}

TEST_F(ManagerSandbox, TheEthernetInterfaceShowsEth0) {
  StartRedfish();
  const std::string out = Redfishtool("Managers -I AMBC EthernetInterfaces -i 1");
  // Parsing starts at the first brace, as output merged with stderr may begin with other text.
  const Json body = Json::Parse(out.substr(out.find('{')));
  const std::pair<const char*, const char*> kFixed[] = {
      {"@odata.type", R"("#EthernetInterface.v1_1_0.EthernetInterface")"},
      {"Id", R"("1")"},
      {"Name", R"("eth0")"},
      {"MACAddress", R"("02:00:00:00:00:42")"},
      {"LinkStatus", R"("LinkUp")"},
      {"InterfaceEnabled", "true"},
      {"IPv4Addresses", R"([{"Address":"192.168.1.10","AddressOrigin":"Static","Gateway":"192.168.1.1",)"
                        R"("SubnetMask":"255.255.255.0"}])"},
      {"IPv6AddressPolicyTable", "[]"},
      {"IPv6StaticAddresses", "[]"},
      {"Links", R"({"Endpoints":[]})"}};
  for (const auto& [key, text] : kFixed) EXPECT_EQ(body.at(key).Serialize(), text) << key << "\n" << out;
  for (const char* key : {"VLAN", "VLANs", "PermanentMACAddress"}) EXPECT_FALSE(body.has_field(key)) << key;
  EXPECT_EQ(body.at("HostName").as_string(), ControllerText("ambHpiHostNameGet"));
  // "FQDN" is written also when the controller has none (no name server).
  const std::string fqdn = ControllerText("ambHpiFQDNGet");
  // An error from the controller arrives as text holding "result=-1011"; in that case the member
  // must be present and empty.
  EXPECT_EQ(body.at("FQDN").as_string(), fqdn.find("result=-1011") != std::string::npos ? "" : fqdn);
  bool linkLocal = false;
  for (const Json& a : body.at("IPv6Addresses").elements()) {
    // Only link-local addresses are checked in detail. The flag makes sure that there was at least
    // one, as an empty list would otherwise pass the loop unnoticed.
    if (!a.at("Address").as_string().starts_with("fe80:")) continue;
    linkLocal = true;
    EXPECT_EQ(a.at("PrefixLength").as_integer(), 64);
    EXPECT_EQ(a.at("AddressOrigin").as_string(), "LinkLocal");
    EXPECT_EQ(a.at("AddressState").as_string(), "Preferred");
  }
  EXPECT_TRUE(linkLocal) << body.at("IPv6Addresses").Serialize();
  EXPECT_EQ(Send("PATCH", kManager + "/EthernetInterfaces/1", "{}").status, 405);
}

TEST_F(ManagerSandbox, SecureModeRequestRunsTheBoardsReboot) {
  StartRedfish();
  const std::string action = kManager + "/Actions/QuendaManager.SecureModeRequest";
  const Answer done = Send("POST", action, "{}");
  EXPECT_EQ(done.status, 204) << done.body;
  // Equality with the whole log shows that the command ran exactly once, with these arguments.
  EXPECT_EQ(Read("/sim-bin.log"), "reboot -c S\n");

  // A failing command is logged with its wait status and answered 500.
  Write("/sim-bin/reboot.status", "1\n");
  const Answer failed = Send("POST", action, "{}");
  EXPECT_EQ(failed.status, 500);
  EXPECT_EQ(failed.ErrorMessage(), "Internal error");
  // The number is hexadecimal: the script exits with 1, which a wait status holds in its second
  // byte, 1 * 256 = 0x100.
  EXPECT_NE(Log().find("failed to request secure mode (ret=100)"), std::string::npos) << Log();
  EXPECT_EQ(Get(action).status, 405);
}

TEST_F(ManagerSandbox, ResetRebootsTheController) {
  StartRedfish();
  const std::string out = Redfishtool("Managers -I AMBC reset GracefulRestart");
  EXPECT_EQ(out.find("Error"), std::string::npos) << out;
  // ambc takes its reboot ending; redfish outlives the lost controller and
  // waits for it to come back.
  EXPECT_TRUE(WaitFor([&] { return Read("/sim-bin.log").find("reboot") != std::string::npos; }, 60))
      << Read("/ambc.log");
  EXPECT_GE(amb::testsupport::WaitChildExit(ambc_, 60), 0);
  // The process has ended, so its pid must not be used again.
  ambc_ = -1;
  // This log line shows that redfish has noticed the loss; checking earlier could find it alive
  // merely because it had not yet reacted.
  EXPECT_TRUE(WaitFor([&] { return Log().find("SaHpiEventGet returned error -1012") != std::string::npos; }, 60))
      << Log();
  // With WNOHANG, waitpid gives 0 while the child still runs; its pid would mean that it has
  // ended.
  EXPECT_EQ(waitpid(redfish_, nullptr, WNOHANG), 0) << Log();
}

}  // namespace
