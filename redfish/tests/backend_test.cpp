// The backend with a real controller on the simulated board: every
// controller resource as a chassis, the sensors of the inlet module, the
// thresholds written through a sensor, modules pulled and plugged while the
// service runs, and the service's end when the controller goes away. The
// last tests run the backend in this process, to shorten the client
// library's reply time-out and to discover a resource again.
#include <signal.h>

#include <regex>
#include <set>

#include <gtest/gtest.h>

#include "client/amb_client.h"
#include "client/client_call.h"
#include "redfish/backend/ambc_backend.h"
#include "redfish/backend/hpi_resource.h"
#include "redfish/chassis_collection.h"
#include "redfish/redfish_service.h"
#include "redfish/stop_state.h"
#include "redfish/tests/in_process_backend.h"
#include "redfish/tests/redfish_fixture.h"
#include "sim/sim_w1.h"

namespace {

using redfishtest::Answer;
using redfishtest::InProcessBackend;
using redfishtest::WaitFor;

// The path is relative to the board's simulated root. Tests pull a module by writing this list
// back without its line, and plug it in again by restoring the line.
const std::string kSlaves = "w1_bus_master1/w1_master_slaves";
// The line break belongs to the constant, so erasing kModuleLine.size() characters at the found
// position takes out the whole line and leaves no empty one behind.
const std::string kModuleLine = "2d-0001a2b3c4d5\n";  // resource 1000

// The members of a collection body.
std::vector<std::string> MembersOf(const Answer& a) {
  // The paths keep the order of the body, so comparing two results with EXPECT_EQ checks the order
  // of the members as well as their set. The parsed body is a named variable because the loop
  // walks references into it.
  std::vector<std::string> ids;
  const Json body = Json::Parse(a.body);
  for (const Json& m : body.at("Members").elements()) ids.push_back(m.at("@odata.id").as_string());
  return ids;
}

bool Contains(const std::vector<std::string>& list, const std::string& item) {
  return std::find(list.begin(), list.end(), item) != list.end();
}

// The helpers reach both sides of the service: Get and Body read what it serves, Api asks the
// controller directly, and Slaves and WriteSlaves change the simulated board underneath. Tests
// change one side and look for the effect on the other.
class RedfishBackend : public redfishtest::RedfishProcess {
 protected:
  // The resource ids of the controller's RPT walk.
  std::vector<std::string> RptIds() {
    // The walk starts at entry 0 and takes the next entry from each answer, until that is
    // 4294967295, the largest 32-bit value. The ids come back in the controller's own order, which
    // the collection test relies on.
    std::vector<std::string> ids;
    std::string entry = "0";
    // The second pattern skips the first number of the entry, printed in decimal and again in hex
    // within parentheses, and captures the number after it as the resource id.
    const std::regex next(R"(reply\[1\]=(\d+))"), id(R"(reply\[2\]=\{\d+ \(0x[0-9a-f]+\), (\d+))");
    while (entry != "4294967295") {
      const std::string out = Api("saHpiRptEntryGet " + entry);
      std::smatch n, i;
      // Both patterns must match before either result is used. The break matters: entry is still
      // unchanged here, so going on would ask for the same entry without end. The ids found so far
      // are returned, and the recorded failure still fails the test.
      if (!std::regex_search(out, n, next) || !std::regex_search(out, i, id)) {
        ADD_FAILURE() << out;
        break;
      }
      // The matches hold iterators into out, so the texts are copied into strings before out ends
      // with this pass of the loop.
      ids.push_back(i[1]);
      entry = n[1];
    }
    return ids;
  }
  Json Body(const std::string& path) {
    // A wrong status is recorded without ending the helper, so the body is parsed in that case
    // too, and the message shows the path and the text that came back.
    const Answer a = Get(path);
    EXPECT_EQ(a.status, 200) << path << a.body;
    return Json::Parse(a.body);
  }
  std::string Slaves() const { return amb::sim::ReadW1File(root_, kSlaves); }
  // ASSERT_TRUE may be used here because the function returns void. A failed write ends this
  // helper and marks the test as failed, but the calling test runs on.
  void WriteSlaves(const std::string& text) { ASSERT_TRUE(amb::sim::WriteW1File(root_, kSlaves, text)); }
};

TEST_F(RedfishBackend, EveryControllerResourceIsAChassis) {
  StartRedfish();
  std::vector<std::string> expected;
  // Resource 0 is served under the name IPDU and the others under their number, so ids 0 and 4000
  // give /redfish/v1/Chassis/IPDU and /redfish/v1/Chassis/4000.
  for (const std::string& id : RptIds()) expected.push_back("/redfish/v1/Chassis/" + (id == "0" ? "IPDU" : id));
  // A walk that broke off early must not pass as a short but matching list. The range built from
  // expected.begin() + 1 below also needs a list that is not empty.
  ASSERT_GE(expected.size(), 9u);
  const Answer collection = Get("/redfish/v1/Chassis");
  EXPECT_EQ(MembersOf(collection), expected);
  EXPECT_EQ(Json::Parse(collection.body).at("Name").as_string(), "Chassis Collection");
  EXPECT_EQ(Json::Parse(collection.body).at("Members@odata.count").as_integer(), static_cast<int>(expected.size()));

  // What a client library sees.
  const std::string sushy = amb::testsupport::CommandOutput(
      "/usr/bin/python3 -c 'import sushy, sys; s = sushy.Sushy(sys.argv[1], auth=sushy.auth.BasicAuth("
      "username=\"u\", password=\"p\")); print(sorted(c.identity for c in s.get_chassis_collection().get_members()))' " +
      Url("/redfish/v1") + " 2>&1");
  // The expected text is rebuilt the way Python prints a list of strings: each id in single
  // quotes, sorted as text, joined by a comma and a space. Ids 1000 and IPDU would give ['1000',
  // 'IPDU'], since digits sort before letters.
  std::vector<std::string> ids;
  for (const std::string& path : expected) ids.push_back("'" + path.substr(path.rfind('/') + 1) + "'");
  std::sort(ids.begin(), ids.end());
  std::string list;
  for (const std::string& id : ids) list += (list.empty() ? "" : ", ") + id;
  EXPECT_EQ(sushy, "[" + list + "]\n") << Log();

  const Json inlet = Body("/redfish/v1/Chassis/4000");
  EXPECT_EQ(inlet.at("@odata.type").as_string(), "#Chassis.v1_9_0.Chassis");
  EXPECT_EQ(inlet.at("IndicatorLED").as_string(), "Unknown");
  EXPECT_EQ(inlet.at("Sensors").Serialize(), R"({"@odata.id":"/redfish/v1/Chassis/4000/Sensors"})");
  EXPECT_EQ(inlet.at("Links").at("ContainedBy").Serialize(), R"({"@odata.id":"/redfish/v1/Chassis/IPDU"})");
  EXPECT_EQ(inlet.at("Status").Serialize(), R"({"Health":"OK","State":"Enabled"})");
  EXPECT_EQ(inlet.at("Name").as_string(), "InletModule");
  const Json module = Body("/redfish/v1/Chassis/1000");
  EXPECT_EQ(module.at("Manufacturer").as_string(), "Quenda");
  EXPECT_EQ(module.at("Model").as_string(), "Sensor Module");
  EXPECT_EQ(module.at("SerialNumber").as_string(), "123456AB");
  const Json top = Body("/redfish/v1/Chassis/IPDU");
  EXPECT_EQ(top.at("Model").as_string(), "Intelligent Rack PDU");
  std::vector<std::string> contained;
  for (const Json& c : top.at("Links").at("Contains").elements()) contained.push_back(c.at("@odata.id").as_string());
  // The top chassis contains all the others in the order of the walk. Skipping the first element
  // is right only because resource 0, the top chassis itself, comes first in that walk.
  EXPECT_EQ(contained, std::vector<std::string>(expected.begin() + 1, expected.end()));
  // Links is a property inside the chassis body and not a resource below it, so it has no address
  // of its own.
  EXPECT_EQ(Get("/redfish/v1/Chassis/4000/Links").status, 404);
  // The top resource answers under IPDU alone; its number is not a second name for it.
  EXPECT_EQ(Get("/redfish/v1/Chassis/0").status, 404);
}

TEST_F(RedfishBackend, SensorsOfTheInletModule) {
  StartRedfish();
  const Answer current = Get("/redfish/v1/Chassis/4000/Sensors/81");
  const Json c = Json::Parse(current.body);
  EXPECT_EQ(c.at("@odata.type").as_string(), "#Sensor.v1_0_0.Sensor");
  EXPECT_EQ(c.at("ReadingType").as_string(), "Current");
  EXPECT_EQ(c.at("ReadingUnits").as_string(), "amps");
  EXPECT_EQ(c.at("Precision").as_integer(), 2);
  EXPECT_EQ(c.at("PhysicalContext").as_string(), "Chassis");
  EXPECT_EQ(c.at("Oem").Serialize(), R"({"Quenda":{"@odata.type":"#QuendaSensor.v1_0_0.Sensor","SensorType":"Numeric"}})");
  // The raw text is searched because a parsed number no longer shows how many decimals were
  // written. With a Precision of 2 a reading has exactly two, as in 1.50, and the comma or brace
  // after them rules out a third.
  EXPECT_TRUE(std::regex_search(current.body, std::regex(R"("Reading":-?\d+\.\d\d[,}])"))) << current.body;

  const Answer power = Get("/redfish/v1/Chassis/4000/Sensors/82");
  const Json p = Json::Parse(power.body);
  EXPECT_EQ(p.at("ReadingUnits").as_string(), "Kilowatts");
  EXPECT_EQ(p.at("Precision").as_integer(), 3);
  // The properties the power sensor adds follow its own Precision of 3, so they must be written
  // with three decimals, checked again on the raw text.
  for (const char* key : {"ApparentVA", "PowerFactor"})
    EXPECT_TRUE(std::regex_search(power.body, std::regex("\"" + std::string(key) + R"(":-?\d+\.\d{3}[,}])"))) << key;
  // The power factor is the reading of the instrument the power sensor absorbs.
  std::smatch factor;
  // The controller still has instrument 84 as a sensor of its own, so its reading can be fetched
  // there and compared with the PowerFactor in the body of sensor 82.
  const std::string read = Api("saHpiSensorReadingGet 4000 84");
  ASSERT_TRUE(std::regex_search(read, factor, std::regex(R"(reply\[1\]=\{1 \(0x1\), 2 \(0x2\), ([-0-9.e]+)\})"))) << read;
  // The two values arrive through different text forms, so they are compared as numbers with a
  // tolerance far below the third decimal.
  EXPECT_NEAR(p.at("PowerFactor").as_double(), std::stod(factor[1]), 1e-9);
  // Instruments 83 and 84 get no resource of their own, neither by address nor, as the check on 83
  // at the end shows, in the member list.
  EXPECT_EQ(Get("/redfish/v1/Chassis/4000/Sensors/83").status, 404);
  EXPECT_EQ(Get("/redfish/v1/Chassis/4000/Sensors/84").status, 404);
  const Json energy = Body("/redfish/v1/Chassis/4000/Sensors/85");
  // A sensor without a matching reading type leaves the property out altogether, while its reading
  // is still served.
  EXPECT_FALSE(energy.has_field("ReadingType"));
  EXPECT_TRUE(energy.has_field("Reading"));
  EXPECT_FALSE(Body("/redfish/v1/Chassis/1000/Sensors/2").has_field("ReadingType"));  // humidity
  const std::vector<std::string> sensors = MembersOf(Get("/redfish/v1/Chassis/4000/Sensors"));
  EXPECT_TRUE(Contains(sensors, "/redfish/v1/Chassis/4000/Sensors/82"));
  EXPECT_FALSE(Contains(sensors, "/redfish/v1/Chassis/4000/Sensors/83"));
}

TEST_F(RedfishBackend, ThresholdsAreWrittenToTheController) {
  StartRedfish();
  const std::string path = "/redfish/v1/Chassis/4002/Sensors/412";  // outlet 3 voltage
  // Get hands the extra arguments on with the request, so the method and body can be replaced. The
  // lambda returns the whole answer because the refusals below check both status and message.
  auto patch = [&](const std::string& body) {
    return Get(path, {"-X", "PATCH", "-H", "Content-Type: application/json", "--data-binary", body});
  };
  // The thresholds from before the change are kept to show that writing one of them leaves the
  // others as they were.
  Json before = Body(path).at("Thresholds");
  // The last refused case below depends on this sensor having no UpperCaution, so the test stops
  // here if it has one.
  ASSERT_FALSE(before.has_field("UpperCaution")) << before.Serialize();
  const Answer changed = patch(R"({"Thresholds":{"UpperCritical":{"Reading":250}}})");
  ASSERT_EQ(changed.status, 200) << changed.body;
  Json after = Json::Parse(changed.body).at("Thresholds");
  // The answer to PATCH already carries the changed resource. The value comes back as 250, without
  // decimals added.
  EXPECT_EQ(after.at("UpperCritical").Serialize(), R"({"Activation":"Increasing","Reading":250})");
  for (const char* same : {"LowerCritical", "LowerFatal", "UpperFatal"})
    EXPECT_EQ(after.at(same), before.at(same)) << same;
  // The controller's upper major threshold (fifth of its record).
  const std::string read = Api("saHpiSensorThresholdsGet 4002 412");
  // The pattern steps over four groups in braces, each followed by a comma, so 250 has to stand in
  // the fifth one. A value written to a neighbouring threshold would not match.
  EXPECT_TRUE(std::regex_search(read, std::regex(R"(reply\[1\]=\{(\{[^{}]*\}, ){4}\{1 \(0x1\), 2 \(0x2\), 250\})"))) << read;

  struct Case {
    std::string body;
    std::string message;
  } refused[] = {{R"({"Thresholds":{"UpperCritical":{"Reading":"250"}}})",
                  "The value \"250\" for the property Thresholds/UpperCritical/Reading is of a different type than the "
                  "property can accept."},
                 {"{}", "Key not found"},
                 {R"({"Thresholds":{"UpperCaution":{"Reading":240}}})",
                  "The property Thresholds/UpperCaution is a read only property and cannot be assigned a value."}};
  // The three bodies fail for different reasons: a text where a number is needed, no known key at
  // all, and a threshold this sensor does not have. Each must give status 400 with its own
  // message.
  for (const Case& c : refused) {
    const Answer a = patch(c.body);
    EXPECT_EQ(a.status, 400) << c.body;
    EXPECT_EQ(a.ErrorMessage(), c.message) << c.body;
  }
  // The text in read was taken after the accepted change, so equality shows that no refused
  // request altered any threshold of the record, not even in part.
  EXPECT_EQ(Api("saHpiSensorThresholdsGet 4002 412"), read);
  EXPECT_EQ(Get(path, {"-X", "DELETE"}).status, 405);
}

TEST_F(RedfishBackend, ThermalAndPowerOfTheModules) {
  StartRedfish();
  const Answer power = Get("/redfish/v1/Chassis/4000/Power");
  ASSERT_EQ(power.status, 200) << power.body;
  // A result of 0 from rfind with start 0 means that the text begins with the pattern. W/ marks a
  // weak ETag in HTTP.
  EXPECT_EQ(power.headers.Get("ETag").rfind("W/\"", 0), 0u) << power.headers.Get("ETag");
  const Json p = Json::Parse(power.body);
  EXPECT_EQ(p.at("@odata.type").as_string(), "#Power.v1_2_0.Power");
  EXPECT_FALSE(p.has_field("PhysicalContext"));
  EXPECT_EQ(p.at("PowerControl").Serialize(), "[]");
  // One voltage per voltage sensor with readings: the phases and the plug.
  std::vector<int> numbers;
  const std::vector<Json>& voltages = p.at("Voltages").elements();
  // MemberId and the fragment in the address follow the position in the array, not the sensor
  // number: the entry at index 2 is Voltages/2 and belongs to sensor 30.
  for (size_t i = 0; i < voltages.size(); ++i) {
    const Json& v = voltages[i];
    numbers.push_back(v.at("SensorNumber").as_integer());
    EXPECT_EQ(v.at("MemberId").as_string(), std::to_string(i));
    EXPECT_EQ(v.at("@odata.id").as_string(), "/redfish/v1/Chassis/4000/Power#/Voltages/" + std::to_string(i));
    EXPECT_EQ(v.at("@odata.type").as_string(), "#Power.v1_0_0.Voltage");
    EXPECT_EQ(v.at("PhysicalContext").as_string(), "VoltageRegulator");
    EXPECT_TRUE(v.at("ReadingVolts").is_number()) << v.Serialize();
  }
  // This fixes the order as well as the choice of sensors, since the numbers were collected in the
  // order of the array.
  EXPECT_EQ(numbers, (std::vector<int>{10, 20, 30, 80}));
  // The inlet module is a power supply of the unit; the outlet module's
  // supply feeds only its own chassis.
  ASSERT_EQ(p.at("PowerSupplies").size(), 1u);
  // The reference points into p, so p has to stay alive and unchanged while supply is in use.
  const Json& supply = p.at("PowerSupplies").at(0);
  EXPECT_EQ(supply.at("@odata.id").as_string(), "/redfish/v1/Chassis/4000/Power#/PowerSupplies/0");
  EXPECT_EQ(supply.at("PowerSupplyType").as_string(), "AC");
  EXPECT_EQ(supply.at("LineInputVoltageType").as_string(), "AC240V");
  EXPECT_EQ(supply.at("RelatedItem").Serialize(),
            R"([{"@odata.id":"/redfish/v1/Chassis/4000"},{"@odata.id":"/redfish/v1/Chassis/IPDU"}])");
  // This is the way back from the link above: the supply names the unit as a related item, and the
  // unit names the supply under PoweredBy.
  EXPECT_EQ(Body("/redfish/v1/Chassis/IPDU").at("Links").at("PoweredBy").Serialize(),
            R"([{"@odata.id":"/redfish/v1/Chassis/4000/Power#/PowerSupplies/0"}])");
  EXPECT_EQ(Body("/redfish/v1/Chassis/4002/Power").at("PowerSupplies").at(0).at("RelatedItem").Serialize(),
            R"([{"@odata.id":"/redfish/v1/Chassis/4002"}])");
  EXPECT_FALSE(Body("/redfish/v1/Chassis/1000/Power").at("PowerSupplies").size() > 0);
  EXPECT_EQ(Get("/redfish/v1/Chassis/4000/Power", {"-X", "PATCH", "-H", "Content-Type: application/json", "-d", "{}"})
                .status,
            405);

  // Module 1000's DS18B20 ("t=23125", read to its step of 0.1) as written:
  // 17 significant digits.
  const Answer thermal = Get("/redfish/v1/Chassis/1000/Thermal");
  // The file gives thousandths of a degree: 23125 is 23.125, which becomes 23.1 at a step of 0.1.
  // With 17 significant digits that number is written as 23.100000000000001, so the search matches
  // just the beginning of it.
  EXPECT_NE(thermal.body.find(R"("ReadingCelsius":23.1)"), std::string::npos) << thermal.body;
  const Json t = Json::Parse(thermal.body);
  EXPECT_EQ(t.at("Fans").Serialize(), "[]");
  EXPECT_EQ(t.at("Status").Serialize(), R"({"Health":"OK","State":"Enabled"})");
  // The checks below read element 0, so the test must end here if the list is empty.
  ASSERT_EQ(t.at("Temperatures").size(), 1u);
  EXPECT_EQ(t.at("Temperatures").at(0).at("PhysicalContext").as_string(), "CoolingSubsystem");
  EXPECT_EQ(t.at("Temperatures").at(0).at("SensorNumber").as_integer(), 1);
  EXPECT_EQ(Body("/redfish/v1/Chassis/1000/Sensors/1").at("ReadingType").as_string(), "Temperature");
  const std::string sushy = amb::testsupport::CommandOutput(
      "/usr/bin/python3 -c 'import sushy, sys; s = sushy.Sushy(sys.argv[1], auth=sushy.auth.BasicAuth("
      "username=\"u\", password=\"p\")); print(s.get_chassis(\"/redfish/v1/Chassis/1000\")"
      ".thermal.temperatures[0].reading_celsius)' " +
      Url("/redfish/v1") + " 2>&1");
  // Python prints the shortest text that reads back as the same number, so the 17 digits of the
  // body appear as 23.1 here.
  EXPECT_EQ(sushy, "23.1\n") << Log();
}

TEST_F(RedfishBackend, OutletRelayIsAnEffecter) {
  StartRedfish();
  const std::string relay = "/redfish/v1/Chassis/4002/Oem/Quenda/Effecters/400";  // outlet 3
  EXPECT_EQ(Body("/redfish/v1/Chassis/4002").at("Oem").Serialize(),
            R"({"Quenda":{"@odata.type":"#QuendaChassis.v1_0_0.Chassis",)"
            R"("Effecters":{"@odata.id":"/redfish/v1/Chassis/4002/Oem/Quenda/Effecters"}}})");
  Json body = Body(relay);
  EXPECT_EQ(body.at("@odata.type").as_string(), "#QuendaEffecter.v1_0_0.Effecter");
  EXPECT_EQ(body.at("EffecterType").as_string(), "Discrete");
  EXPECT_EQ(body.at("Discrete").at("States").Serialize(), R"(["Off","On","PulseOff","PulseOn"])");
  EXPECT_EQ(body.at("Discrete").at("State").as_string(), "Off");  // the board starts with its relays open
  EXPECT_FALSE(body.has_field("Numeric"));

  // The answer to a PATCH is compared by status and by body, so the lambda returns it whole, for
  // accepted and refused requests alike.
  auto patch = [&](const std::string& text) {
    return Get(relay, {"-X", "PATCH", "-H", "Content-Type: application/json", "--data-binary", text});
  };
  // Sensor 413 of the same outlet shows whether the relay really switched. It is read through the
  // service and polled, because the reading may follow the relay only some time after the PATCH
  // has been answered.
  auto current = [&] { return Body("/redfish/v1/Chassis/4002/Sensors/413").at("Reading").as_double(); };
  Answer a = patch(R"({"Discrete":{"State":"On"}})");
  ASSERT_EQ(a.status, 200) << a.body;
  // The new state is expected in the answer to the PATCH itself, without another GET.
  EXPECT_EQ(Json::Parse(a.body).at("Discrete").at("State").as_string(), "On");
  EXPECT_TRUE(WaitFor([&] { return current() > 0; }, 60)) << current();
  a = patch(R"({"Discrete":{"State":"Off"}})");
  ASSERT_EQ(a.status, 200) << a.body;
  EXPECT_EQ(Json::Parse(a.body).at("Discrete").at("State").as_string(), "Off");
  EXPECT_TRUE(WaitFor([&] { return current() == 0; }, 60)) << current();

  // The mode name is matched with its case, so manual is refused. A request for Automatic together
  // with a state is refused as a whole, although each half would be a valid name.
  const std::pair<std::string, int> refused[] = {{R"({"Mode":"manual"})", 400},
                                                 {R"({"Mode":"Automatic","Discrete":{"State":"On"}})", 400},
                                                 {R"({"Discrete":{"State":"Sideways"}})", 400}};
  for (const auto& [text, status] : refused) {
    a = patch(text);
    EXPECT_EQ(a.status, status) << text;
    EXPECT_EQ(a.ErrorMessage(), "Bad request") << text;
  }
  // The second refused body asked for On, so a relay that is still Off shows that nothing of it
  // was carried out.
  EXPECT_EQ(Body(relay).at("Discrete").at("State").as_string(), "Off");
  EXPECT_EQ(Get(relay, {"-X", "POST", "-H", "Content-Type: application/json", "-d", "{}"}).status, 405);

  // The telemetry tree is not served.
  a = Get("/redfish/v1/TelemetryService");
  EXPECT_EQ(a.status, 404);
  EXPECT_EQ(a.ErrorMessage(), "Not found");
}

TEST_F(RedfishBackend, PulledAndPluggedModulesFollowTheController) {
  StartRedfish();
  // The full list is kept unchanged, because writing it back is what plugs the module in again
  // later.
  const std::string slaves = Slaves();
  const size_t line = slaves.find(kModuleLine);
  // Erasing at npos would throw, so the test stops here if the module is not on the bus.
  ASSERT_NE(line, std::string::npos) << slaves;
  const std::string chassis = "/redfish/v1/Chassis/1000";
  ASSERT_EQ(Get(chassis + "/Sensors/1").status, 200);

  // The rack PDU and the manager list the unit's chassis as the collection
  // does, and no entry for a chassis that is gone.
  const std::string pdu = "/redfish/v1/PowerEquipment/RackPDUs/IPDU";
  auto linked = [&](const std::string& path, const char* key) {
    std::vector<std::string> ids;
    // The links are copied into a named variable because the loop walks references into them;
    // taken straight from the temporary body they would dangle.
    const Json links = Body(path).at("Links");
    // A null entry is turned into the text null instead of being asked for its address, so a
    // leftover link to a released chassis shows up as a difference in the lists compared below.
    for (const Json& c : links.at(key).elements()) ids.push_back(c.is_null() ? "null" : c.at("@odata.id").as_string());
    return ids;
  };
  auto pduChassis = [&] { return linked(pdu, "Chassis"); };
  auto managerChassis = [&] { return linked("/redfish/v1/Managers/AMBC", "ManagerForChassis"); };
  // Both link lists are compared with the collection, in order, before the module is pulled, so
  // later differences can only come from the change.
  EXPECT_EQ(pduChassis(), MembersOf(Get("/redfish/v1/Chassis")));
  EXPECT_EQ(managerChassis(), MembersOf(Get("/redfish/v1/Chassis")));

  // A copy is erased, so slaves still holds the module's line for the restore.
  WriteSlaves(std::string(slaves).erase(line, kModuleLine.size()));
  // The service learns of the removal some time after the file has changed, so the test polls
  // until the chassis is gone. The checks after it do not wait, so the links and the resources
  // below the chassis must be gone by then too.
  EXPECT_TRUE(WaitFor([&] { return Get(chassis).status == 404; }, 60)) << Log();
  EXPECT_FALSE(Contains(MembersOf(Get("/redfish/v1/Chassis")), chassis));
  EXPECT_EQ(Body("/redfish/v1/Chassis/IPDU").at("Links").Serialize().find(chassis), std::string::npos);
  EXPECT_EQ(pduChassis(), MembersOf(Get("/redfish/v1/Chassis")));
  EXPECT_EQ(managerChassis(), MembersOf(Get("/redfish/v1/Chassis")));
  EXPECT_EQ(Get(chassis + "/Sensors/1").status, 404);
  EXPECT_EQ(Get(chassis + "/Thermal").status, 404);

  WriteSlaves(slaves);
  // The collection is polled this time, so the chassis is listed again before its body, sensors
  // and links are read.
  EXPECT_TRUE(WaitFor([&] { return Contains(MembersOf(Get("/redfish/v1/Chassis")), chassis); }, 60)) << Log();
  // The module comes back under its old address with the same serial number, and its sensors and
  // temperatures are built up again.
  EXPECT_EQ(Body(chassis).at("SerialNumber").as_string(), "123456AB");
  EXPECT_EQ(Body(chassis + "/Sensors/1").at("ReadingType").as_string(), "Temperature");
  EXPECT_EQ(Body(chassis + "/Thermal").at("Temperatures").size(), 1u);
  EXPECT_NE(Body("/redfish/v1/Chassis/IPDU").at("Links").Serialize().find(chassis), std::string::npos);
  EXPECT_TRUE(Contains(pduChassis(), chassis));
  // A link to the chassis object released by the removal would appear as null next to the new
  // entry.
  EXPECT_FALSE(Contains(pduChassis(), "null"));
  EXPECT_EQ(managerChassis(), MembersOf(Get("/redfish/v1/Chassis")));
  EXPECT_EQ(Body(chassis).at("Links").at("ManagedBy").Serialize(), R"([{"@odata.id":"/redfish/v1/Managers/AMBC"}])");
}

// While the controller is away the service asks it again and serves the
// tree as it was.
TEST_F(RedfishBackend, TheTreeIsServedWhileTheControllerIsAway) {
  StartRedfish();
  const Answer before = Get("/redfish/v1/Chassis");
  ASSERT_EQ(before.status, 200);
  StopByPid(ambc_);
  // Waiting for the log line makes sure that the service has noticed the loss. Without it the GET
  // below could be answered before anything had changed.
  ASSERT_TRUE(WaitFor([&] {
    return Log().find("SaHpiEventGet returned error -1012, reconnecting to the controller") != std::string::npos;
  }, 60)) << Log();
  const Answer during = Get("/redfish/v1/Chassis");
  EXPECT_EQ(during.status, 200);
  EXPECT_EQ(MembersOf(during), MembersOf(before));
  // With WNOHANG waitpid returns 0 while the child is still running, and its process id once it
  // has ended.
  EXPECT_EQ(waitpid(redfish_, nullptr, WNOHANG), 0) << Log();
}

// A configured module that the controller does not present at start.
class RedfishMissingModule : public RedfishBackend {
 protected:
  // Two serial numbers are configured and the line of one module is taken off the bus, so the
  // service meets a configured module that is absent from its first start.
  void BeforeController() override {
    tempRoot_.Write("/var/nvdata/config/w1_resource_map.cfg", R"({"S123456": 0, "S654321": 1})");
    std::string slaves = Slaves();
    // The module line must be there: find would give npos otherwise, and erase throws for that
    // position.
    slaves.erase(slaves.find(kModuleLine), kModuleLine.size());
    WriteSlaves(slaves);
  }
};

TEST_F(RedfishMissingModule, IsReportedRemovedAtStart) {
  StartRedfish();
  // The configured but absent module must be both looked for and reported. The check on 1001
  // further down makes sure that the other configured module is not reported along with it.
  EXPECT_NE(Log().find("check persistent resource presence: 1000"), std::string::npos) << Log();
  EXPECT_NE(Log().find("Redfish event ResourceEvent.1.2.1.ResourceRemoved (Critical), origin /redfish/v1/Chassis/1000"),
            std::string::npos)
      << Log();
  EXPECT_EQ(Log().find("origin /redfish/v1/Chassis/1001"), std::string::npos);
  EXPECT_EQ(Get("/redfish/v1/Chassis/1000").status, 404);
}

TEST_F(InProcessBackend, QuietControllerOutlastsTheClientsReplyTimeOut) {
  const auto bound = std::chrono::milliseconds(1500);
  // The short time-out is set before Init, so it is in force when the backend starts to talk to
  // the controller.
  amb::SetClientReplyTimeout(bound);
  ASSERT_TRUE(backend_.Init(service_, session_, stop_));
  // This pointer keeps the chassis alive after the collection has dropped it, which the end of the
  // test depends on.
  const std::shared_ptr<Chassis> module = collection_->FindMember("1000");
  ASSERT_NE(module, nullptr);
  module->Update(true);
  // Quiet for well past the time-out: the event thread keeps waiting.
  EXPECT_FALSE(stop_.WaitFor(bound * 3));
  std::string slaves = amb::sim::ReadW1File(root_, kSlaves);
  slaves.erase(slaves.find(kModuleLine), kModuleLine.size());
  ASSERT_TRUE(amb::sim::WriteW1File(root_, kSlaves, slaves));
  // An event that arrives after the quiet time still has its effect, so the event thread is not
  // merely alive but still receiving.
  EXPECT_TRUE(WaitFor([&] { return !Contains(Ids(), "1000"); }, 60));
  EXPECT_FALSE(stop_.Requested());
  // A request that still holds the chassis of the removed resource.
  module->Update(true);
  // The body can still be built after the removal and keeps the name the chassis had.
  EXPECT_EQ(module->Get(nullptr).at("Name").as_string(), "Sensor Module 123456");
}

TEST_F(InProcessBackend, AResourceDiscoveredAgainKeepsItsChassis) {
  ASSERT_TRUE(backend_.Init(service_, session_, stop_));
  HpiResource* inlet = backend_.FindResource(4000);
  ASSERT_NE(inlet, nullptr);
  // Holding the pointer keeps the old chassis alive, so a new one could not be given the same
  // address and pass the comparison below by chance.
  const std::shared_ptr<Chassis> chassis = inlet->GetChassis();
  const size_t sensors = chassis->GetSensors()->Members().size();
  // The count is compared again after the second Init, and a nearly empty collection would make
  // that comparison say little.
  ASSERT_GT(sensors, 10u);
  {
    // Init changes the tree while the service's own threads are running, so it is called with the
    // request mutex held. The inner block releases the mutex before the checks.
    std::lock_guard<TreeMutex> lock(service_.RequestMutex());
    inlet->Init();
  }
  const std::vector<std::string> ids = Ids();
  // A chassis added a second time would give a count of 2 here.
  EXPECT_EQ(std::count(ids.begin(), ids.end(), "4000"), 1) << ::testing::PrintToString(ids);
  EXPECT_EQ(inlet->GetChassis(), chassis);
  EXPECT_EQ(chassis->GetSensors()->Members().size(), sensors);
  // The top chassis links to all members but itself. A link added twice by the second Init would
  // make the number too large.
  EXPECT_EQ(backend_.GetTopChassis()->GetLinks().Contains.size(), ids.size() - 1);
}

}  // namespace
