// The power tree as a client sees it: the redfish program with a real
// controller on the standard simulated board, asked with curl and
// redfishtool. PowerEquipment and its rack PDU, the mains and branch
// circuits, the metering reset through the circuit's action, the unit's
// metrics and sensors, and a branch whose breaker trips.
#include <regex>

#include <gtest/gtest.h>

#include "redfish/tests/redfish_fixture.h"

namespace {

using redfishtest::Answer;

// Serves both as the request path and as part of the expected link texts.
const std::string kPdu = "/redfish/v1/PowerEquipment/RackPDUs/IPDU";

class PowerTreeProcess : public redfishtest::RedfishProcess {
 protected:
  // The plug's three phases start with stored energy totals.
  void BeforeController() override {
    // The totals must be in place before the controller starts. The reset check needs a plug
    // energy above 1.0 beforehand, or the drop to nearly zero would prove nothing.
    tempRoot_.Write("/var/nvdata/config/accumulated_energies.cfg",
                    R"({"1_0_0": "1000000000", "1_0_1": "1000000000", "1_0_2": "1000000000"})");
  }
  Json Body(const std::string& path) {
    const Answer a = Get(path);
    // An EXPECT is used because ASSERT needs a function that returns void; the path and body are
    // printed to show which request went wrong.
    EXPECT_EQ(a.status, 200) << path << " " << a.body;
    return Json::Parse(a.body);
  }
  Answer Send(const std::string& method, const std::string& path, const std::string& body) {
    // The extra arguments go to curl, where -X replaces the default method. A body that began with
    // "@" would be taken as a file name, so bodies passed here must not start that way.
    return Get(path, {"-X", method, "-H", "Content-Type: application/json", "--data-binary", body});
  }
  std::vector<std::string> Members(const std::string& path) {
    std::vector<std::string> ids;
    // The parsed body has to outlive the loop over its elements, so it is not left as a temporary
    // in the range expression.
    const Json body = Body(path);
    for (const Json& m : body.at("Members").elements()) ids.push_back(m.at("@odata.id").as_string());
    return ids;
  }
};

TEST_F(PowerTreeProcess, ServesTheRackPduItsCircuitsAndMetrics) {
  StartRedfish();
  Json body = Body("/redfish/v1/PowerEquipment");
  const std::pair<const char*, const char*> kEquipment[] = {
      {"@odata.type", R"("#PowerEquipment.v1_0_0.PowerEquipment")"}, {"Id", R"("PowerEquipment")"},
      {"Name", R"("PowerEquipment")"}, {"Description", R"("Power Equipment")"},
      {"RackPDUs", R"({"@odata.id":"/redfish/v1/PowerEquipment/RackPDUs"})"}, {"Actions", "{}"}};
  // Comparing the serialized text checks the JSON type along with the value: a string appears with
  // its quotes, a number or object without them.
  for (const auto& [key, text] : kEquipment) EXPECT_EQ(body.at(key).Serialize(), text) << key;
  for (const char* key : {"FloorPDUs", "Switchgear", "TransferSwitches"}) EXPECT_FALSE(body.has_field(key)) << key;
  EXPECT_EQ(Get("/redfish/v1/PowerEquipment/FloorPDUs").status, 404);
  // This resource has no PATCH at all and answers 405. The rack PDU does accept the method and
  // refuses the property instead, with 400.
  EXPECT_EQ(Send("PATCH", "/redfish/v1/PowerEquipment", "{}").status, 405);
  body = Body("/redfish/v1/PowerEquipment/RackPDUs");
  EXPECT_EQ(body.at("Name").as_string(), "RackPDUs");
  EXPECT_EQ(body.at("Description").as_string(), "Power Distribution Collection");
  EXPECT_EQ(body.at("Members").Serialize(), R"([{"@odata.id":")" + kPdu + R"("}])");
  EXPECT_EQ(body.at("Members@odata.count").as_integer(), 1);
  EXPECT_EQ(Body("/redfish/v1").at("PowerEquipment").Serialize(), R"({"@odata.id":"/redfish/v1/PowerEquipment"})");

  // The rack PDU.
  body = Body(kPdu);
  // The table holds plain C strings, so the path is spelled out and joined from adjacent literals
  // at compile time; kPdu is a std::string and could not be used here.
  const std::pair<const char*, const char*> kRackPdu[] = {
      {"@odata.type", R"("#PowerDistribution.v1_0_1.PowerDistribution")"}, {"Id", R"("IPDU")"},
      {"Description", R"("IPDU")"}, {"EquipmentType", R"("RackPDU")"}, {"Actions", "{}"},
      {"Mains", R"({"@odata.id":")" "/redfish/v1/PowerEquipment/RackPDUs/IPDU/Mains" R"("})"},
      {"Branches", R"({"@odata.id":")" "/redfish/v1/PowerEquipment/RackPDUs/IPDU/Branches" R"("})"},
      {"Sensors", R"({"@odata.id":")" "/redfish/v1/PowerEquipment/RackPDUs/IPDU/Sensors" R"("})"},
      {"Metrics", R"({"@odata.id":")" "/redfish/v1/PowerEquipment/RackPDUs/IPDU/Metrics" R"("})"},
      {"Outlets", R"({"@odata.id":")" "/redfish/v1/PowerEquipment/RackPDUs/IPDU/Outlets" R"("})"},
      {"OutletGroups", R"({"@odata.id":")" "/redfish/v1/PowerEquipment/RackPDUs/IPDU/OutletGroups" R"("})"}};
  for (const auto& [key, text] : kRackPdu) EXPECT_EQ(body.at(key).Serialize(), text) << key;
  EXPECT_FALSE(body.has_field("UUID"));
  // The offset comes from the time zone of the machine running the test, so any numeric offset is
  // accepted while date and time are fixed.
  EXPECT_TRUE(std::regex_match(body.at("ProductionDate").as_string(),
                               std::regex(R"(2025-12-31T00:00:00[+-]\d\d:\d\d)")))
      << body.at("ProductionDate").Serialize();
  EXPECT_EQ(body.at("FirmwareVersion").as_string(), ControllerText("ambHpiGetFirmwareVersion"));
  // The controller's version text spans several lines, and its line breaks must survive the trip
  // through JSON.
  EXPECT_NE(body.at("FirmwareVersion").as_string().find('\n'), std::string::npos);
  std::vector<std::string> linked;
  for (const Json& c : body.at("Links").at("Chassis").elements()) linked.push_back(c.at("@odata.id").as_string());
  // The unit must link the same chassis as the chassis collection lists, in the same order.
  EXPECT_EQ(linked, Members("/redfish/v1/Chassis"));
  ASSERT_FALSE(linked.empty());
  EXPECT_EQ(linked.front(), "/redfish/v1/Chassis/IPDU");
  // Error output is merged into the captured text, so a complaint from the tool shows up in the
  // failure message. The call repeats a plain read with an independent Redfish client.
  const std::string raw = amb::testsupport::CommandOutput("redfishtool -r 127.0.0.1:" + std::to_string(port_) +
                                                          " -A None -S IfSendingCredentials raw GET " + kPdu + " 2>&1");
  EXPECT_EQ(Json::Parse(raw).at("Id").as_string(), "IPDU") << raw;
  EXPECT_EQ(Send("POST", kPdu, "{}").status, 405);
  const Answer refused = Send("PATCH", kPdu, R"({"AssetTag":"x"})");
  EXPECT_EQ(refused.status, 400);
  EXPECT_EQ(refused.ErrorMessage(), "The property AssetTag is a read only property and cannot be assigned a value.");
  // A refused PATCH must leave the tag as it was, both in the served body and, on the next line,
  // in the controller itself.
  EXPECT_EQ(Body(kPdu).at("AssetTag"), body.at("AssetTag"));
  EXPECT_EQ(ControllerText("ambHpiAssetTagGet"), body.at("AssetTag").as_string());

  // The mains circuit, read twice: its power state and status hold.
  for (int read = 0; read < 2; ++read) {
    const Answer mains = Get(kPdu + "/Mains/A");
    // The prefix W/ marks a weak entity tag; the rest of the tag is not fixed by this check.
    EXPECT_EQ(mains.headers.Get("ETag").rfind("W/\"", 0), 0u) << mains.headers.Get("ETag");
    body = Json::Parse(mains.body);
    const std::pair<const char*, const char*> kMains[] = {
        {"@odata.type", R"("#Circuit.v1_0_0.Circuit")"}, {"Name", R"("PlugA")"},
        {"Description", R"("Main input plug")"}, {"CircuitType", R"("Mains")"},
        {"PhaseWiringType", R"("ThreePhase5Wire")"}, {"PlugType", R"("IEC_60309_532P6")"},
        {"NominalVoltage", R"("AC400V")"}, {"RatedCurrentAmps", "32"}, {"PowerEnabled", "true"},
        {"PowerState", R"("On")"}, {"Status", R"({"Health":"OK","State":"Enabled"})"}, {"Links", "{}"},
        {"Actions", R"({"#Circuit.ResetMetrics":{"target":")"
                    "/redfish/v1/PowerEquipment/RackPDUs/IPDU/Mains/A/Actions/Circuit.ResetMetrics" R"("}})"}};
    for (const auto& [key, text] : kMains) EXPECT_EQ(body.at(key).Serialize(), text) << key << " read " << read;
  }
  EXPECT_EQ(body.at("CurrentAmps").at("DataSourceUri").as_string(), "/redfish/v1/Chassis/4000/Sensors/81");
  // The current is a live measurement, so only its type is checked and not its value.
  EXPECT_TRUE(body.at("CurrentAmps").at("Reading").is_number());
  EXPECT_EQ(body.at("PolyPhaseVoltage").at("Line1ToNeutral").at("DataSourceUri").as_string(),
            "/redfish/v1/Chassis/4000/Sensors/10");
  body = Body(kPdu + "/Branches/1");
  const std::pair<const char*, const char*> kBranch[] = {
      {"Name", R"("Branch1")"}, {"Description", R"("Branch circuit")"}, {"CircuitType", R"("Branch")"},
      {"PhaseWiringType", R"("OnePhase3Wire")"}, {"NominalVoltage", R"("AC240V")"}, {"RatedCurrentAmps", "16"},
      {"BreakerState", R"("Normal")"}, {"PowerState", R"("On")"}};
  for (const auto& [key, text] : kBranch) EXPECT_EQ(body.at(key).Serialize(), text) << key;
  EXPECT_FALSE(body.has_field("PlugType"));

  // The reset pulses the plug's energy reset (control 1 of 4000).
  const std::string energy = "/redfish/v1/Chassis/4000/Sensors/85";
  // Establishes that there is energy to clear, which gives the comparison after the reset its
  // meaning.
  EXPECT_GT(Body(energy).at("Reading").as_double(), 1.0);
  const std::string action = kPdu + "/Mains/A/Actions/Circuit.ResetMetrics";
  const Answer reset = Send("POST", action, "{}");
  // Success carries no content: the checks below require an empty body and no ETag, but still the
  // usual caching and version headers.
  EXPECT_EQ(reset.status, 204) << reset.body;
  EXPECT_EQ(reset.body, "");
  EXPECT_EQ(reset.headers.Get("Cache-Control"), "no-cache");
  EXPECT_EQ(reset.headers.Get("OData-Version"), "4.0");
  EXPECT_FALSE(reset.headers.Has("ETag"));
  // A small bound and not zero, since the plug can collect energy again between the reset and this
  // read.
  EXPECT_LT(Body(energy).at("Reading").as_double(), 0.01);
  // An action that exists but is asked with the wrong method gives 405. The next line differs only
  // in letter case and gives 404, so action names are matched exactly.
  EXPECT_EQ(Get(action).status, 405);
  EXPECT_EQ(Send("POST", kPdu + "/Mains/A/Actions/circuit.resetmetrics", "{}").status, 404);

  // The unit's metrics over its one plug, whose load is steady.
  const Answer metrics = Get(kPdu + "/Metrics");
  // The raw text is searched because parsing would hide the order of the members: DataSourceUri
  // has to come before Reading.
  EXPECT_NE(metrics.body.find(R"("PowerWatts":{"DataSourceUri":")" + kPdu + R"(/Sensors/PduPowerWatts","Reading":)"),
            std::string::npos)
      << metrics.body;
  body = Json::Parse(metrics.body);
  EXPECT_EQ(body.at("@odata.type").as_string(), "#PowerDistributionMetrics.v1_0_0.PowerDistributionMetrics");
  EXPECT_EQ(body.at("Id").as_string(), "Metrics");
  EXPECT_EQ(body.at("Name").as_string(), "");
  EXPECT_EQ(body.at("Actions").Serialize(), "{}");
  // The two values come from separate requests and can be equal because the sum covers a single
  // plug with a steady load.
  EXPECT_EQ(body.at("PowerWatts").at("Reading"), Body("/redfish/v1/Chassis/4000/Sensors/82").at("Reading"));
  EXPECT_EQ(body.at("EnergykWh").at("DataSourceUri").as_string(), kPdu + "/Sensors/PduEnergykWh");
  const std::vector<std::string> sensors = Members(kPdu + "/Sensors");
  for (const char* id : {"PduPowerWatts", "PduEnergykWh", "4000_81"})
    EXPECT_NE(std::find(sensors.begin(), sensors.end(), kPdu + "/Sensors/" + id), sensors.end()) << id;
  EXPECT_EQ(Body(kPdu + "/Sensors/4000_81").at("Name").as_string(), "Plug: Current RMS");
}

TEST_F(PowerTreeProcess, ATrippedBreakerTakesItsBranchDown) {
  StartRedfish();
  // Branch 1's breaker: the inlet side (line 488) is live, the outlet side
  // (the branch detector, line 280) is not.
  auto line = [&](int gpio, int value) {
    // Each call replaces the file that stands for the line's value in the simulated sysfs, ending
    // it with a newline as the kernel does.
    tempRoot_.Write("/sys/class/gpio/gpio" + std::to_string(gpio) + "/value", std::to_string(value) + "\n");
  };
  // The inlet is set live before the outlet is taken away. A dead outlet counts as a trip because
  // there is still voltage ahead of the breaker.
  line(488, 1);
  line(280, 0);
  // There is no wait after the lines change, so this read has to reflect their present level and
  // not an earlier state.
  Json body = Body(kPdu + "/Branches/1");
  EXPECT_EQ(body.at("BreakerState").as_string(), "Tripped");
  EXPECT_EQ(body.at("PowerState").as_string(), "Off");
  EXPECT_EQ(body.at("Status").Serialize(), R"({"Health":"Critical","State":"Disabled"})");
  // The neighbouring branch keeps its power, which shows that the trip is judged for each branch
  // on its own lines.
  EXPECT_EQ(Body(kPdu + "/Branches/2").at("PowerState").as_string(), "On");
  // The tripped state is not latched: once the outlet is live again, the next read returns to
  // Normal, On and an enabled status without any reset.
  line(280, 1);
  body = Body(kPdu + "/Branches/1");
  EXPECT_EQ(body.at("BreakerState").as_string(), "Normal");
  EXPECT_EQ(body.at("PowerState").as_string(), "On");
  EXPECT_EQ(body.at("Status").Serialize(), R"({"Health":"OK","State":"Enabled"})");
}

}  // namespace
