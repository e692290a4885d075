// The manager's resources without a controller, served by a service without
// a listener: the IP address records and the subnet-mask rule, the Ethernet
// interface with the base getters and with getters that fail, the VLAN
// interface, a fresh manager's body, its consoles, links and reset action,
// and the controller's clock texts.
#include <arpa/inet.h>

#include <gtest/gtest.h>

#include "redfish/chassis.h"
#include "redfish/computer_system.h"
#include "redfish/date_time.h"
#include "redfish/http_context.h"
#include "redfish/manager_collection.h"
#include "redfish/vlan_network_interface.h"
#include "redfish/tests/test_resources.h"

namespace {

using redfishtest::Call;
using redfishtest::ErrorOf;

HttpContextPtr Context() { return std::make_shared<HttpContext>(); }

// The members of `body` named in `cases`, each as its JSON text.
void ExpectMembers(const Json& body, std::initializer_list<std::pair<const char*, const char*>> cases) {
  // ASSERT_NE returns from this helper only: after a missing member the remaining pairs are not
  // checked, but the calling test goes on.
  for (const auto& [key, text] : cases) {
    const Json* member = body.find(key);
    ASSERT_NE(member, nullptr) << key << " missing in " << body.Serialize();
    EXPECT_EQ(member->Serialize(), text) << key;
  }
}

void ExpectAbsent(const Json& body, std::initializer_list<const char*> keys) {
  for (const char* key : keys) EXPECT_FALSE(body.has_field(key)) << key << " in " << body.Serialize();
}

TEST(IPAddressRecords, BodiesAndConversions) {
  EXPECT_EQ(IPv4Address().Get(Context()).Serialize(),
            R"({"Address":"","AddressOrigin":"Static","Gateway":"","SubnetMask":""})");
  // The constructor takes addresses in network byte order, hence htonl. 0xC0A8010A splits into C0,
  // A8, 01 and 0A, which is 192.168.1.10. The zero gateway is written as an empty text, not as
  // 0.0.0.0.
  EXPECT_EQ(IPv4Address(htonl(0xC0A8010A), htonl(0xFFFFFF00), 0, IPv4Address::DHCP).Get(Context()).Serialize(),
            R"({"Address":"192.168.1.10","AddressOrigin":"DHCP","Gateway":"","SubnetMask":"255.255.255.0"})");

  // The array is all zero at first, and the record built from it has an empty Address in its body,
  // matching the IPv4 gateway above.
  std::array<uint8_t, 16> address{};
  EXPECT_EQ(IPv6Address(address, 64, IPv6Address::SLAAC, IPv6Address::Tentative).Get(Context()).Serialize(),
            R"({"Address":"","AddressOrigin":"SLAAC","AddressState":"Tentative","PrefixLength":64})");
  ASSERT_TRUE(StringToIPv6("fe80::ff:fe00:42", address));
  EXPECT_EQ(IPv6ToString(address), "fe80::ff:fe00:42");
  IPv6AddressStatic fixed;
  fixed.Address = "2001:db8::1";
  fixed.PrefixLength = 64;
  EXPECT_EQ(fixed.Get(Context()).Serialize(), R"({"Address":"2001:db8::1","PrefixLength":64})");
  // The record starts with an origin, state and prefix length that all differ from what a static
  // address gets. Assigning the static record must replace each of them, or LinkLocal, Failed or
  // 10 would show up in the body.
  IPv6Address assigned(address, 10, IPv6Address::LinkLocal, IPv6Address::Failed);
  assigned = fixed;
  // Converting by constructor and by assignment has to give the same record: Static, Preferred and
  // the static record's prefix length. Elements of an initializer list are const, so the cast is
  // needed to call Get.
  for (const IPv6Address& record : {IPv6Address(fixed), assigned})
    EXPECT_EQ(const_cast<IPv6Address&>(record).Get(Context()).Serialize(),
              R"({"Address":"2001:db8::1","AddressOrigin":"Static","AddressState":"Preferred","PrefixLength":64})");

  // The empty text is the all-zero address; a text that is no address
  // fails and leaves no part of itself behind.
  EXPECT_TRUE(StringToIPv6("", address));
  EXPECT_EQ(address, (std::array<uint8_t, 16>{}));
  // An IPv4 text, a second "::" and a trailing space are each refused.
  for (const char* text : {"192.168.1.10", "fe80::1::2", "fe80::1 "}) {
    // The buffer is filled with a non-zero pattern first, so the zeros checked below can only come
    // from the failed call.
    address.fill(0xAB);
    EXPECT_FALSE(StringToIPv6(text, address)) << text;
    EXPECT_EQ(address, (std::array<uint8_t, 16>{})) << text;
  }
  // An array without elements is written as [], and its type name is the element's type wrapped in
  // Collection(...).
  EXPECT_EQ(RedfishArray<IPv6AddressStatic>("IPAddresses.v1_0_0.IPv6StaticAddress").Get(Context()).Serialize(), "[]");
  EXPECT_EQ(RedfishArray<IPv4Address>("IPAddresses.v1_0_0.IPv4Address").GetOdataType(),
            "Collection(IPAddresses.v1_0_0.IPv4Address)");
}

TEST(IPAddressRecords, SubnetMaskOfAPrefixLength) {
  // A length of 20 fills two octets with 16 bits and leaves 4 for the third, 11110000 or 240,
  // giving 255.255.240.0. The ends 0 and 32 are valid; 0 needs care, since shifting a 32-bit value
  // by 32 is undefined in C++. Lengths above 32, signs, trailing characters, an empty text and
  // numbers too large for an int give an empty mask.
  const std::pair<const char*, const char*> kCases[] = {
      {"24", "255.255.255.0"}, {"0", "0.0.0.0"},   {"32", "255.255.255.255"}, {"1", "128.0.0.0"},
      {"20", "255.255.240.0"}, {"33", ""},         {"", ""},                  {"-1", ""},
      {"2x", ""},              {"999999999999", ""}};
  for (const auto& [length, mask] : kCases) EXPECT_EQ(PrefixLengthToSubnetMask(length), mask) << length;
}

TEST(ControllerClock, TextsBecomeIsoDateTimes) {
  // An offset is a sign and four digits, and the colon goes between hours and minutes: "-0930"
  // becomes "-09:30". A missing sign, a colon already there or 60 minutes gives an empty text.
  const std::pair<const char*, const char*> kOffsets[] = {
      {"+0100", "+01:00"}, {"-0930", "-09:30"}, {"+0000", "+00:00"}, {"0100", ""}, {"+01:00", ""}, {"+0160", ""},
      {"", ""}};
  for (const auto& [offset, iso] : kOffsets) EXPECT_EQ(UtcOffsetToIso(offset), iso) << offset;
  // The space between date and time becomes "T" and the offset is appended as it stands, without
  // shifting the time.
  EXPECT_EQ(ControllerDateTimeToIso("2026-03-01 13:04:05", "+01:00"), "2026-03-01T13:04:05+01:00");
  // Only the full form with a space and seconds is taken. A "T" already in place, missing seconds
  // or a zone name at the end gives an empty text, not a partial one.
  for (const char* text : {"2026-03-01T13:04:05", "2026-03-01 13:04", "2026-03-01 13:04:05 CET", ""})
    EXPECT_EQ(ControllerDateTimeToIso(text, "+01:00"), "") << text;
  // An empty offset is what UtcOffsetToIso returns for a text it refuses. It empties the whole
  // result, so a time without its zone is never passed on.
  EXPECT_EQ(ControllerDateTimeToIso("2026-03-01 13:04:05", ""), "");
}

// An interface whose getters fail or answer as a subclass chooses.
class ScriptedInterface : public EthernetInterface {
 public:
  using EthernetInterface::EthernetInterface;
  // When the name is unknown the argument is left as it was and only the return value tells the
  // caller.
  bool GetHostName(std::string& hostName) override {
    if (hostNameKnown) hostName = "rack-01";
    return hostNameKnown;
  }
  bool GetFQDN(std::string&) override { return false; }
  bool hostNameKnown = true;
};

TEST(EthernetInterfaceResource, FreshBodyWithTheBaseGetters) {
  // The manager has to outlive the checks on @odata.id, because the interface asks its parent for
  // the front part of the path.
  auto manager = std::make_shared<Manager>();
  manager->SetId("AMBC");
  auto ethernet = std::make_shared<EthernetInterface>(manager);
  ethernet->SetId("1");
  const Json body = ethernet->Get(Context());
  ExpectMembers(body, {{"@odata.type", R"("#EthernetInterface.v1_1_0.EthernetInterface")"},
                       {"@odata.id", R"("/redfish/v1/Managers/AMBC/EthernetInterfaces/1")"},
                       {"Name", R"("EthernetInterface")"},
                       {"InterfaceEnabled", "false"}, {"AutoNeg", "false"}, {"FullDuplex", "false"},
                       {"SpeedMbps", "0"}, {"MTUSize", "0"}, {"MaxIPv6StaticAddresses", "0"},
                       {"HostName", R"("")"}, {"FQDN", R"("")"}, {"IPv6DefaultGateway", R"("")"},
                       {"UefiDevicePath", R"("")"},
                       {"IPv4Addresses", "[]"}, {"IPv6AddressPolicyTable", "[]"}, {"IPv6Addresses", "[]"},
                       {"IPv6StaticAddresses", "[]"}, {"LinkStatus", R"("NoLink")"},
                       {"Links", R"({"Endpoints":[]})"},
                       {"Status", R"({"Health":"OK","State":"Enabled"})"}});
  // Empty MAC addresses do not match the schema's pattern: left out.
  ExpectAbsent(body, {"VLAN", "NameServers", "VLANs", "MACAddress", "PermanentMACAddress"});
  // A strong tag begins with the quote itself, while a weak one begins with W/ as the manager's
  // does in AFreshManagersBody.
  EXPECT_TRUE(ethernet->GetETag().starts_with("\"")) << "strong";

  ethernet->MACAddress = "02:00:00:00:00:42";
  // The id is set without the enable flag on purpose: VLAN stays out of the body until VLANEnable
  // is set as well, and then both values are written.
  ethernet->VLAN.VLANId = 5;
  ethernet->NameServers = {"192.168.1.1"};
  auto record = std::make_shared<IPv4Address>();
  record->Address = "192.168.1.10";
  ethernet->IPv4Addresses.Elements().push_back(record);
  Json changed = ethernet->Get(Context());
  ExpectMembers(changed, {{"MACAddress", R"("02:00:00:00:00:42")"}, {"NameServers", R"(["192.168.1.1"])"}});
  EXPECT_EQ(changed.at("IPv4Addresses").size(), 1u);
  ExpectAbsent(changed, {"VLAN"});  // VLANId alone does not enable it
  ethernet->VLAN.VLANEnable = true;
  EXPECT_EQ(ethernet->Get(Context()).at("VLAN").Serialize(), R"({"VLANEnable":true,"VLANId":5})");

  // A VLAN interface below it, then the parents gone: bare Ids.
  auto vlan = std::make_shared<VLanNetworkInterface>(ethernet, 100);
  ExpectMembers(vlan->Get(Context()), {{"Id", R"("100")"}, {"Name", R"("VLAN Interface")"},
                                       {"@odata.id", R"("/redfish/v1/Managers/AMBC/EthernetInterfaces/1/VLANs/100")"},
                                       {"@odata.type", R"("#VLanNetworkInterface.v1_0_2.VLanNetworkInterface")"},
                                       {"VLANEnable", "true"}, {"VLANId", "100"}});
  // While VLANs is unset the segment leads nowhere. Once it is set, the interface's body holds a
  // reference to the VLAN and not the VLAN's own properties.
  EXPECT_EQ(ethernet->Navigate("VLANs"), nullptr);
  ethernet->VLANs = vlan;
  EXPECT_EQ(ethernet->Get(Context()).at("VLANs").Serialize(),
            R"({"@odata.id":"/redfish/v1/Managers/AMBC/EthernetInterfaces/1/VLANs/100"})");
  // The parents go one at a time. Losing the manager reduces the interface's path to "1"; losing
  // the interface then reduces the VLAN's to "100", so neither child keeps its parent alive.
  manager.reset();
  EXPECT_EQ(ethernet->GetOdataId(), "1");
  ethernet.reset();
  EXPECT_EQ(vlan->GetOdataId(), "100");
}

TEST(EthernetInterfaceResource, AFailingGetterDropsOnlyItsProperty) {
  auto manager = std::make_shared<Manager>();
  auto ethernet = std::make_shared<ScriptedInterface>(manager);
  Json body = ethernet->Get(Context());
  EXPECT_EQ(body.at("HostName").as_string(), "rack-01");
  EXPECT_EQ(body.at("FQDN").as_string(), "");  // written whatever its getter gives
  // The two names differ on failure: HostName disappears from the body, whereas FQDN stays as an
  // empty text. Code reading the body has to expect both forms.
  ethernet->hostNameKnown = false;
  body = ethernet->Get(Context());
  ExpectAbsent(body, {"HostName"});
  EXPECT_EQ(body.at("FQDN").as_string(), "");
}

// Counts its resets and answers `result`; the clock is unknown when
// `clockKnown` is clear.
class ScriptedManager : public Manager {
 public:
  int Reset() override {
    ++resets;
    return result;
  }
  // The text is written even when the method reports failure, so a body without DateTime proves
  // that the return value decides and not whether the text is empty.
  bool GetDateTime(std::string& dateTime) override {
    dateTime = "2026-03-01T13:04:05+01:00";
    return clockKnown;
  }
  int result = 0, resets = 0;
  bool clockKnown = true;
};

// The manager "AMBC" in the ManagerCollection, served by a service without
// a listener.
class ManagerResource : public ::testing::Test {
 protected:
  // The collection is shared by the whole process, unlike the service and the manager, which gtest
  // makes anew with the fixture for each test. What is appended here must therefore be removed in
  // TearDown.
  void SetUp() override {
    manager_->SetId("AMBC");
    ManagerCollection::Instance()->AppendMember(manager_);
    service_.AddService(ManagerCollection::Instance());
  }
  // ChildrenAndLinks has already removed the manager when this runs, so Remove has to accept one
  // that is no longer in the collection.
  void TearDown() override { Manager::Remove(manager_); }
  HttpResponse Send(const std::string& method, const std::string& path, const std::string& body = "") {
    return Call(service_, method, path, body);
  }

  RedfishService service_{"http://127.0.0.1:1/redfish", ""};
  // The pointer has the scripted type, which lets a test change the reset result or the clock and
  // read the reset count while the service serves the same object.
  std::shared_ptr<ScriptedManager> manager_ = std::make_shared<ScriptedManager>();
};

TEST_F(ManagerResource, AFreshManagersBody) {
  const HttpResponse r = Send("GET", "/redfish/v1/Managers/AMBC");
  ASSERT_EQ(r.status, 200) << r.body;
  // The manager's tag is a weak one, marked by the W/ prefix.
  EXPECT_TRUE(r.headers.Get("ETag").starts_with("W/\"")) << r.headers.Get("ETag");
  const Json body = Json::Parse(r.body);
  ExpectMembers(body, {{"@odata.type", R"("#Manager.v1_1_0.Manager")"},
                       {"@odata.context", R"("/redfish/v1/$metadata#Manager.Manager")"},
                       {"@odata.id", R"("/redfish/v1/Managers/AMBC")"},
                       {"ManagerType", R"("ManagementController")"},
                       {"Model", R"("")"}, {"UUID", R"("")"}, {"ServiceEntryPointUUID", R"("")"},
                       {"FirmwareVersion", R"("")"}, {"DateTime", R"("2026-03-01T13:04:05+01:00")"},
                       {"DateTimeLocalOffset", R"("")"},
                       {"Status", R"({"Health":"OK","State":"Enabled"})"},
                       {"Links", "{}"},
                       {"Actions", R"({"#Manager.Reset":{"target":"/redfish/v1/Managers/AMBC/Actions/Manager.Reset"}})"}});
  // Manager.v1_1_0 has no "PowerState".
  ExpectAbsent(body, {"PowerState", "SerialConsole", "CommandShell", "GraphicalConsole", "EthernetInterfaces",
                      "NetworkProtocol", "LogServices", "RemoteAccountService"});
  // The service reads the clock again on each GET: the same manager now answers without DateTime,
  // rather than with an empty or stale one.
  manager_->clockKnown = false;
  ExpectAbsent(Json::Parse(Send("GET", "/redfish/v1/Managers/AMBC").body), {"DateTime"});

  // The path with the extra Members segment leads to the same manager as the short one.
  const Json viaMembers = Json::Parse(Send("GET", "/redfish/v1/Managers/Members/AMBC").body);
  EXPECT_EQ(viaMembers.at("Id").as_string(), "AMBC");
  // The manager and its collection exist but cannot be written, so the answer is 405 and not 404.
  for (const char* method : {"PATCH", "POST", "DELETE"}) {
    EXPECT_EQ(Send(method, "/redfish/v1/Managers/AMBC", "{}").status, 405) << method;
    EXPECT_EQ(Send(method, "/redfish/v1/Managers", "{}").status, 405) << method;
  }
}

TEST_F(ManagerResource, ConsolesAreWrittenWhenEnabledInValueOrder) {
  using Serial = Manager::SerialCommandConnectType;
  // The types are given as Oem, SSH but the body lists SSH, Oem: they are written in the order of
  // the enumerators' values, whatever order they were put in.
  manager_->commandShell.ConnectTypesSupported = {Serial::Oem, Serial::SSH};
  manager_->commandShell.MaxConcurrentSessions = 32;
  // The graphical console gets a connection type but is not enabled, and is left out below. The
  // serial console is only enabled, and is written with an empty list and zero sessions.
  // ServiceEnabled alone decides.
  manager_->graphicalConsole.ConnectTypesSupported = {Manager::GraphicalConnectType::KVMIP};
  manager_->serialConsole.ServiceEnabled = true;
  manager_->commandShell.ServiceEnabled = true;
  const Json body = manager_->Get(Context());
  EXPECT_EQ(body.at("CommandShell").Serialize(),
            R"({"ConnectTypesSupported":["SSH","Oem"],"MaxConcurrentSessions":32,"ServiceEnabled":true})");
  EXPECT_EQ(body.at("SerialConsole").Serialize(),
            R"({"ConnectTypesSupported":[],"MaxConcurrentSessions":0,"ServiceEnabled":true})");
  ExpectAbsent(body, {"GraphicalConsole"});
}

TEST_F(ManagerResource, ResetIsCalledOnceAndItsRefusalAnswered) {
  const std::string target = "/redfish/v1/Managers/AMBC/Actions/Manager.Reset";
  // The action has no parameters: any body, or none, resets once.
  for (const char* body : {"", "{}", R"({"ResetType":"NoSuchType"})"}) {
    // The count is taken again for each body, so every request has to add exactly one reset; one
    // that is skipped or doubled fails for the body that caused it.
    const int before = manager_->resets;
    const HttpResponse r = Send("POST", target, body);
    // An empty body is not refused as malformed JSON, and the unknown ResetType is not checked:
    // all three answer 204.
    EXPECT_EQ(r.status, 204) << body << r.body;
    EXPECT_EQ(manager_->resets, before + 1) << body;
  }
  // Each pair maps a result of Reset to the status and error text sent back. -1050 is answered
  // with 403, while -1012 and -1001 both end as 500 with the same text, so the client cannot tell
  // those two apart.
  const std::pair<int, std::pair<int, const char*>> kRefusals[] = {
      {-1050, {403, "Forbidden"}}, {-1012, {500, "Internal error"}}, {-1001, {500, "Internal error"}}};
  for (const auto& [result, answer] : kRefusals) {
    manager_->result = result;
    const HttpResponse r = Send("POST", target, "{}");
    EXPECT_EQ(r.status, answer.first) << result;
    EXPECT_EQ(ErrorOf(r), answer.second) << result;
  }
  // The action's path is known to the service but takes only POST, hence 405 where an unknown path
  // would give 404.
  EXPECT_EQ(Send("GET", target).status, 405);
}

TEST_F(ManagerResource, ChildrenAndLinks) {
  auto ethernet = std::make_shared<EthernetInterface>(manager_);
  ethernet->SetId("1");
  // The collection is set before AddEthernetInterface is called, so that the interface has a
  // collection to be listed in. The GET on the collection below shows it there.
  manager_->EthernetInterfaces = std::make_shared<EthernetInterfaceCollection>(manager_);
  manager_->AddEthernetInterface(ethernet);
  manager_->RemoteAccountService = std::make_shared<redfishtest::Widget>("RAS");
  Json body = manager_->Get(Context());
  EXPECT_EQ(body.at("EthernetInterfaces").Serialize(), R"({"@odata.id":"/redfish/v1/Managers/AMBC/EthernetInterfaces"})");
  const Json collection = Json::Parse(Send("GET", "/redfish/v1/Managers/AMBC/EthernetInterfaces").body);
  EXPECT_EQ(collection.at("Members").Serialize(), R"([{"@odata.id":"/redfish/v1/Managers/AMBC/EthernetInterfaces/1"}])");
  EXPECT_EQ(Send("GET", "/redfish/v1/Managers/AMBC/EthernetInterfaces/1").status, 200);
  EXPECT_EQ(Send("PATCH", "/redfish/v1/Managers/AMBC/EthernetInterfaces/1", "{}").status, 405);
  // Linked in the body, but not a path below the manager.
  EXPECT_TRUE(body.has_field("RemoteAccountService"));
  EXPECT_EQ(Send("GET", "/redfish/v1/Managers/AMBC/RemoteAccountService").status, 404);
  // NetworkProtocol was never set on this manager, so its path gives 404 although it is a name the
  // manager's body can carry.
  EXPECT_EQ(Send("GET", "/redfish/v1/Managers/AMBC/NetworkProtocol").status, 404);

  // The chassis it manages and the one that houses it list it in return;
  // a system that is gone is written as null.
  auto chassis = std::make_shared<Chassis>();
  chassis->SetId("IPDU");
  auto module = std::make_shared<Chassis>();
  module->SetId("4000");
  // One call each fills both directions: the manager lists the chassis, and the chassis lists the
  // manager under ManagedBy or ManagersInChassis. The chassis IPDU takes both roles and so appears
  // twice in the manager's links.
  manager_->AddManagedChassis(chassis);
  manager_->AddManagedChassis(module);
  manager_->SetManagerInChassis(chassis);
  auto system = std::make_shared<ComputerSystem>();
  // The system is linked by hand on both sides and then loses its only owner. The manager's list
  // does not keep it alive, so the entry is written as null.
  manager_->GetLinks().ManagerForServers.push_back(system);
  system->GetLinks().ManagedBy.push_back(manager_);
  system.reset();
  body = manager_->Get(Context());
  EXPECT_EQ(body.at("Links").Serialize(),
            R"({"ManagerForChassis":[{"@odata.id":"/redfish/v1/Chassis/IPDU"},{"@odata.id":"/redfish/v1/Chassis/4000"}],)"
            R"("ManagerForServers":[null],"ManagerInChassis":{"@odata.id":"/redfish/v1/Chassis/IPDU"}})");
  const Json links = chassis->Get(Context()).at("Links");
  EXPECT_EQ(links.at("ManagedBy").Serialize(), R"([{"@odata.id":"/redfish/v1/Managers/AMBC"}])");
  EXPECT_EQ(links.at("ManagersInChassis").Serialize(), R"([{"@odata.id":"/redfish/v1/Managers/AMBC"}])");

  // A chassis that leaves is no longer listed; a manager that is removed
  // leaves its chassis' lists and the collection.
  module->Unlink();
  // Unlink removes the entry altogether, so the count falls from 2 to 1. A chassis that was merely
  // destroyed would not show this, since a dead system above still takes a place as null.
  EXPECT_EQ(manager_->Get(Context()).at("Links").at("ManagerForChassis").size(), 1u);
  Manager::Remove(manager_);
  // A list that has become empty is left out of the chassis' links instead of being written as [].
  EXPECT_FALSE(chassis->Get(Context()).at("Links").has_field("ManagedBy"));
  EXPECT_FALSE(chassis->Get(Context()).at("Links").has_field("ManagersInChassis"));
  EXPECT_EQ(Send("GET", "/redfish/v1/Managers/AMBC").status, 404);
  // A count of zero also relies on the other tests having taken their managers out of the shared
  // collection.
  EXPECT_EQ(Json::Parse(Send("GET", "/redfish/v1/Managers").body).at("Members@odata.count").as_integer(), 0);
}

}  // namespace
