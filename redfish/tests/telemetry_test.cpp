// The telemetry tree's serializers, with the service registered in a
// service of the test's own (the program does not register it): the
// service's body, its empty collections, and the bodies of the member
// classes.
#include <gtest/gtest.h>

#include "redfish/telemetry/telemetry_service.h"
#include "redfish/tests/test_resources.h"

namespace {

// Requests go through the service's own handling, not straight to the objects, so paths, status
// codes and bodies are checked together. Each test gets a fresh tree, so members added in one do
// not show in another.
class TelemetryTree : public ::testing::Test {
 protected:
  void SetUp() override { service_.AddService(telemetry_); }
  Json Body(const std::string& path) {
    const HttpResponse r = redfishtest::Call(service_, "GET", path);
    // This check does not stop the test, so the body is put in the message to show the error
    // answer before the parse goes on with it.
    EXPECT_EQ(r.status, 200) << path << r.body;
    return Json::Parse(r.body);
  }
  // Navigate gives a more general pointer, and the cast brings back the type whose AddMember takes
  // an M. M must be the class that the segment's collection holds, since any other gives null.
  template <class M>
  std::shared_ptr<TelemetryCollection<M>> Collection(const std::string& segment) {
    return std::dynamic_pointer_cast<TelemetryCollection<M>>(telemetry_->Navigate(segment));
  }

  RedfishService service_{"http://127.0.0.1:1/redfish", ""};
  std::shared_ptr<TelemetryService> telemetry_ = std::make_shared<TelemetryService>();
};

TEST_F(TelemetryTree, ServiceAndEmptyCollections) {
  Json body = Body("/redfish/v1/TelemetryService");
  // The tag is taken out so that the rest can be compared as one exact text. The erase also proves
  // that the body had one.
  EXPECT_TRUE(body.erase("@odata.etag"));
  EXPECT_EQ(body.Serialize(),
            R"({"@odata.context":"/redfish/v1/$metadata#TelemetryService.TelemetryService",)"
            R"("@odata.id":"/redfish/v1/TelemetryService","@odata.type":"#TelemetryService.v1_1_0.TelemetryService",)"
            R"("Description":"Telemetry Service","Id":"TelemetryService","MaxReports":0,)"
            R"("MetricDefinitions":{"@odata.id":"/redfish/v1/TelemetryService/MetricDefinitions"},)"
            R"("MetricReportDefinitions":{"@odata.id":"/redfish/v1/TelemetryService/MetricReportDefinitions"},)"
            R"("MetricReports":{"@odata.id":"/redfish/v1/TelemetryService/MetricReports"},)"
            R"("MinCollectionInterval":"","Name":"Telemetry Service","Status":{"Health":"OK","State":"Enabled"},)"
            R"("Triggers":{"@odata.id":"/redfish/v1/TelemetryService/Triggers"}})");
  const std::pair<std::string, std::string> collections[] = {
      {"MetricDefinitions", "MetricDefinitionCollection.MetricDefinitionCollection"},
      {"MetricReportDefinitions", "MetricReportDefinitionCollection.MetricReportDefinitionCollection"},
      {"MetricReports", "MetricReportCollection.MetricReportCollection"},
      {"Triggers", "TriggersCollection.TriggersCollection"}};
  // Each collection is checked for its type, its own path and an empty member list with a count of
  // 0. Its "/Members" path answers with the same whole body, not the bare array, and a POST is
  // refused with 405.
  for (const auto& [segment, type] : collections) {
    const std::string path = "/redfish/v1/TelemetryService/" + segment;
    body = Body(path);
    EXPECT_EQ(body.at("@odata.type").as_string(), "#" + type);
    EXPECT_EQ(body.at("@odata.id").as_string(), path);
    EXPECT_EQ(body.at("Members").Serialize(), "[]");
    EXPECT_EQ(body.at("Members@odata.count").as_integer(), 0);
    EXPECT_EQ(Body(path + "/Members"), body);
    EXPECT_EQ(redfishtest::Call(service_, "POST", path, "{}").status, 405);
  }
  // An unknown segment is 404, while a known resource without the method is 405.
  EXPECT_EQ(redfishtest::Call(service_, "GET", "/redfish/v1/TelemetryService/Actions").status, 404);
  EXPECT_EQ(redfishtest::Call(service_, "PATCH", "/redfish/v1/TelemetryService", "{}").status, 405);
  // Instance gives the same object on each call. The fixture makes its own service instead, so
  // members added here do not end up in the shared one.
  EXPECT_EQ(TelemetryService::Instance(), TelemetryService::Instance());
}

TEST_F(TelemetryTree, MemberBodies) {
  auto definition = std::make_shared<MetricDefinition>();
  definition->SetId("PowerWatts");
  // Such fields hold plain numbers and the body writes their names: 32 comes out as
  // "PowerSupplyBay" in the table below.
  definition->PhysicalContext = 32;
  Collection<MetricDefinition>("MetricDefinitions")->AddMember(definition);
  Json body = Body("/redfish/v1/TelemetryService/MetricDefinitions/PowerWatts");
  EXPECT_EQ(body.at("@odata.type").as_string(), "#MetricDefinition.v1_0_1.MetricDefinition");
  EXPECT_EQ(body.at("Name").as_string(), "MetricDefinition");
  // Apart from PhysicalContext, these are the values of a definition nobody has filled in. The
  // serialized text is compared so that types count as well: a number is 0, an empty string is a
  // pair of quotes.
  for (const auto& [key, text] : std::vector<std::pair<std::string, std::string>>{
           {"Accuracy", "0"}, {"Calculable", R"("NonCalculatable")"}, {"CalculationAlgorithm", R"("Average")"},
           {"CalculationTimeInterval", R"("")"}, {"Calibration", "0"}, {"Implementation", R"("Calculated")"},
           {"IsLinear", "false"}, {"MaxReadingRange", "0"}, {"MetricDataType", R"("Boolean")"},
           {"MetricType", R"("Countdown")"}, {"MinReadingRange", "0"}, {"Precision", "0"},
           {"PhysicalContext", R"("PowerSupplyBay")"}, {"SensingInterval", R"("")"}, {"TimestampAccuracy", R"("")"},
           {"Units", R"("")"}})
    EXPECT_EQ(body.at(key).Serialize(), text) << key;

  auto report = std::make_shared<MetricReport>();
  report->SetId("R1");
  auto reportDefinition = std::make_shared<MetricReportDefinition>();
  reportDefinition->SetId("D1");
  // Written by name further down: 2 as "Periodic" and 3 as "Overwrite".
  reportDefinition->MetricReportDefinitionType = 2;
  reportDefinition->ReportUpdates = 3;
  Collection<MetricReport>("MetricReports")->AddMember(report);
  Collection<MetricReportDefinition>("MetricReportDefinitions")->AddMember(reportDefinition);
  // Without their links, neither names the other.
  EXPECT_FALSE(Body("/redfish/v1/TelemetryService/MetricReports/R1").has_field("MetricReportDefinition"));
  EXPECT_FALSE(Body("/redfish/v1/TelemetryService/MetricReportDefinitions/D1").has_field("MetricReport"));
  // Each side holds its own link and must be set by itself. A body writes the other resource as a
  // bare "@odata.id" object once its own link is set.
  report->Definition = reportDefinition;
  reportDefinition->Report = report;
  body = Body("/redfish/v1/TelemetryService/MetricReportDefinitions/D1");
  EXPECT_EQ(body.at("MetricReport").Serialize(), R"({"@odata.id":"/redfish/v1/TelemetryService/MetricReports/R1"})");
  EXPECT_EQ(body.at("MetricReportDefinitionType").as_string(), "Periodic");
  EXPECT_EQ(body.at("ReportUpdates").as_string(), "Overwrite");
  EXPECT_EQ(body.at("Status").Serialize(), R"({"Health":"OK","State":"Enabled"})");
  body = Body("/redfish/v1/TelemetryService/MetricReports/R1");
  EXPECT_EQ(body.at("MetricReportDefinition").Serialize(),
            R"({"@odata.id":"/redfish/v1/TelemetryService/MetricReportDefinitions/D1"})");
  // The sequence is text, so an unset one is "" and not 0.
  EXPECT_EQ(body.at("ReportSequence").as_string(), "");
  // The link can also be walked as a path segment. The answer is the definition's full body under
  // its own "@odata.id", not one for the path that was asked.
  EXPECT_EQ(Body("/redfish/v1/TelemetryService/MetricReports/R1/MetricReportDefinition"),
            Body("/redfish/v1/TelemetryService/MetricReportDefinitions/D1"));

  auto trigger = std::make_shared<Trigger>();
  trigger->SetId("T1");
  trigger->MetricType = 1;
  Collection<Trigger>("Triggers")->AddMember(trigger);
  body = Body("/redfish/v1/TelemetryService/Triggers/T1");
  // The schema's name is plural although the class is Trigger, so the type and the class name
  // differ here.
  EXPECT_EQ(body.at("@odata.type").as_string(), "#Triggers.v1_0_0.Triggers");
  // Left unset above, so this is the name of the default, whereas the 1 set in MetricType is
  // written as "Numeric".
  EXPECT_EQ(body.at("DiscreteTriggerCondition").as_string(), "Changed");
  EXPECT_EQ(body.at("MetricType").as_string(), "Numeric");
  EXPECT_EQ(redfishtest::Call(service_, "DELETE", "/redfish/v1/TelemetryService/Triggers/T1").status, 405);
}

}  // namespace
