// The device shadow's documents, delta rule and desired state against a
// scripted power unit (API services whose answers the test sets): which
// fragment carries what, the outlet order of a mask, the saved entry each
// fragment compares with, what a refused fragment leaves behind, and the
// thread's wake-up by an outlet switch.
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <set>

#include "common/testsupport/test_env.h"
#include "controller/api/hpi_global.h"
#include "controller/cloud/aws_shadow.h"
#include "controller/cloud/tests/mqtt_test_support.h"

namespace {

using amb::cloudtest::WaitUntil;
using amb::testsupport::LogCapture;
using amb::testsupport::TempRoot;

constexpr SaHpiUint32T kNone = 0xFFFFFFFF;
constexpr SaErrorT kNotPresent = SA_ERR_HPI_NOT_PRESENT;

// A power unit of 1 plug, 3 phases, 3 branches (branch n on phase n) and 6
// outlets (two per branch). Sensors: frequency 17, phase n from 10n + 10,
// branch b from 50 + 10b + 1, outlet o from 300 + 10o + 2. Controls:
// breaker of branch b 100 + b, relay of outlet o 199 + o.
class ScriptedUnit : public cAmbHpiGlobal {
 public:
  bool ipdu = true;
  SaHpiUint32T plugs = 1, phases = 3, branches = 3, outlets = 6;
  std::map<SaHpiUint32T, SaHpiUint32T> branchPhase{{1, 1}, {2, 2}, {3, 3}};
  std::map<SaHpiUint32T, SaHpiUint32T> outletBranch{{1, 1}, {2, 1}, {3, 2}, {4, 2}, {5, 3}, {6, 3}};
  SaErrorT branchPhaseError = SA_OK;  // of branch 2
  std::map<SaHpiUint32T, std::string> names{{1, "o1"}, {2, "o2"}, {3, "o3"}, {4, "o4"}, {5, "o5"}, {6, "o6"}};
  std::map<SaHpiUint32T, SaHpiCtrlStateDigitalT> controls;  // missing: on
  SaHpiFloat64T frequency = 50.0;
  // Texts of the general-information calls by name; a missing one fails.
  std::map<std::string, std::string> texts{{"SerialNumber", "1234"}, {"DeviceName", "pdu"}, {"PartNumber 178", "board-pn"},
                                           {"PartNumber 179", "product-pn"}};
  std::set<SaHpiUint32T> readSensors;
  std::vector<std::string> sets;  // "resource:control mode state"

  SaErrorT ambHpiIpduCountsGet(SaHpiSessionIdT, SaHpiUint32T* inlets, SaHpiUint32T* p, SaHpiUint32T* ph,
                               SaHpiUint32T* b, SaHpiUint32T* o, SaHpiUint32T* rcm) override {
    if (!ipdu) return kNotPresent;
    *inlets = 1, *p = plugs, *ph = phases, *b = branches, *o = outlets, *rcm = 0;
    return SA_OK;
  }
  SaErrorT ambHpiFindPlugInstruments(SaHpiSessionIdT, AmbHpiIpduInstrumentsT* a, AmbHpiIpduInstrumentsT* b) override {
    *a = {4001, kNone, kNone, 10, 17};
    *b = {kNone, kNone, kNone, kNone, kNone};
    return SA_OK;
  }
  SaErrorT ambHpiFindPhaseInstruments(SaHpiSessionIdT, SaHpiUint32T, AmbHpiIpduInstrumentsT* a,
                                      AmbHpiIpduInstrumentsT* b, AmbHpiIpduInstrumentsT* c) override {
    *a = {4001, kNone, kNone, 20, 22};
    *b = {4001, kNone, kNone, 30, 32};
    *c = {4001, kNone, kNone, 40, 42};
    return SA_OK;
  }
  SaErrorT ambHpiFindPlugPhaseForBranch(SaHpiSessionIdT, SaHpiUint32T b, SaHpiUint32T* plug, SaHpiUint32T* phase) override {
    if (b == 2 && branchPhaseError != SA_OK) return branchPhaseError;
    *plug = 1;
    *phase = branchPhase[b];
    return SA_OK;
  }
  SaErrorT ambHpiFindBranchForOutlet(SaHpiSessionIdT, SaHpiUint32T o, SaHpiUint32T* branch) override {
    *branch = outletBranch[o];
    return SA_OK;
  }
  SaErrorT ambHpiFindBranchInstruments(SaHpiSessionIdT, SaHpiUint32T b, AmbHpiIpduInstrumentsT* breaker,
                                       AmbHpiIpduInstrumentsT* meter) override {
    *breaker = {4001, 100 + b, 100 + b, kNone, kNone};
    *meter = {4001, kNone, kNone, 50 + 10 * b, 53 + 10 * b};
    return SA_OK;
  }
  SaErrorT ambHpiFindOutletInstruments(SaHpiSessionIdT, SaHpiUint32T o, AmbHpiIpduInstrumentsT* record) override {
    if (o == 0) return SA_ERR_HPI_INVALID_PARAMS;
    if (o > outlets) return kNotPresent;
    *record = {4002, 199 + o, 199 + o, 300 + 10 * o, 304 + 10 * o};
    return SA_OK;
  }
  SaErrorT ambHpiOutletUserNameGet(SaHpiSessionIdT, SaHpiUint32T o, SaHpiTextBufferT* text) override {
    SetText(text, names[o]);
    return SA_OK;
  }
  SaErrorT saHpiControlGet(SaHpiSessionIdT, SaHpiUint32T, SaHpiUint32T control, SaHpiUint32T* mode,
                           SaHpiCtrlStateT* state) override {
    *mode = 0;
    state->Type = SAHPI_CTRL_TYPE_DIGITAL;
    state->StateUnion.Digital = controls.count(control) ? controls[control] : SAHPI_CTRL_STATE_ON;
    return SA_OK;
  }
  SaErrorT saHpiControlSet(SaHpiSessionIdT, SaHpiUint32T resource, SaHpiUint32T control, SaHpiUint32T mode,
                           const SaHpiCtrlStateT* state) override {
    sets.push_back(std::to_string(resource) + ":" + std::to_string(control) + " " + std::to_string(mode) + " " +
                   std::to_string(state->StateUnion.Digital));
    controls[control] = state->StateUnion.Digital;
    return SA_OK;
  }
  SaErrorT saHpiSensorReadingGet(SaHpiSessionIdT, SaHpiUint32T, SaHpiUint32T sensor, SaHpiSensorReadingT* reading,
                                 SaHpiUint16T* state) override {
    readSensors.insert(sensor);
    *state = 0;
    reading->IsSupported = SAHPI_TRUE;
    reading->Type = sensor == 17 ? SAHPI_SENSOR_READING_TYPE_FLOAT64 : SAHPI_SENSOR_READING_TYPE_INT64;
    if (sensor == 17) reading->Value.SensorFloat64 = frequency;
    return SA_OK;
  }
  SaErrorT saHpiIdrAreaHeaderGet(SaHpiSessionIdT, SaHpiUint32T, SaHpiUint32T, SaHpiUint32T area, SaHpiUint32T,
                                 SaHpiUint32T* next, SaHpiIdrAreaHeaderT* header) override {
    *next = SAHPI_LAST_ENTRY;
    header->AreaId = area;
    return SA_OK;
  }
  SaErrorT saHpiIdrFieldGet(SaHpiSessionIdT, SaHpiUint32T, SaHpiUint32T, SaHpiUint32T area, SaHpiUint32T field,
                            SaHpiUint32T, SaHpiUint32T* next, SaHpiIdrFieldT* out) override {
    *next = SAHPI_LAST_ENTRY;
    if (field != SAHPI_IDR_FIELDTYPE_PART_NUMBER) return kNotPresent;
    return Text("PartNumber " + std::to_string(area), &out->Field);
  }
#define AMB_SCRIPTED_TEXT(Call, Name) \
  SaErrorT Call(SaHpiSessionIdT, SaHpiTextBufferT* text) override { return Text(Name, text); }
#define AMB_SCRIPTED_INTERFACE_TEXT(Call, Name) \
  SaErrorT Call(SaHpiSessionIdT, SaHpiUint32T, SaHpiTextBufferT* text) override { return Text(Name, text); }
  AMB_SCRIPTED_TEXT(ambHpiGetDeviceName, "DeviceName")
  AMB_SCRIPTED_TEXT(ambHpiGetDeviceModel, "DeviceModel")
  AMB_SCRIPTED_TEXT(ambHpiGetManufacturer, "Manufacturer")
  AMB_SCRIPTED_TEXT(ambHpiGetSerialNumber, "SerialNumber")
  AMB_SCRIPTED_TEXT(ambHpiGetFirmwareVersion, "FirmwareVersion")
  AMB_SCRIPTED_TEXT(ambHpiLocationGet, "Location")
  AMB_SCRIPTED_TEXT(ambHpiAssetTagGet, "AssetTag")
  AMB_SCRIPTED_TEXT(ambHpiIPv4DNSServersGet, "DNS")
  AMB_SCRIPTED_TEXT(ambHpiIPv6DNSServersGet, "DNSv6")
  AMB_SCRIPTED_INTERFACE_TEXT(ambHpiMACAddressGet, "MACAddress")
  AMB_SCRIPTED_INTERFACE_TEXT(ambHpiIPv4AddressGet, "IPv4Address")
  AMB_SCRIPTED_INTERFACE_TEXT(ambHpiIPv4GatewayGet, "Gateway")
#undef AMB_SCRIPTED_TEXT
#undef AMB_SCRIPTED_INTERFACE_TEXT
  SaErrorT ambHpiInterfaceModeAndSpeedGet(SaHpiSessionIdT, SaHpiUint32T, SaHpiUint8T*, SaHpiUint8T*,
                                          SaHpiInt16T*) override {
    return kNotPresent;
  }
  SaErrorT ambHpiIPv4DHCPGet(SaHpiSessionIdT, SaHpiUint32T, SaHpiUint8T*) override { return kNotPresent; }
  SaErrorT ambHpiIPv6AddressPrefixGet(SaHpiSessionIdT, SaHpiUint32T, SaHpiUint32T, SaHpiTextBufferT*) override {
    return kNotPresent;
  }
  SaErrorT ambHpiIPv6RoutesGet(SaHpiSessionIdT, SaHpiUint32T, SaHpiUint32T, SaHpiTextBufferT*,
                               SaHpiTextBufferT*) override {
    return kNotPresent;
  }
  SaErrorT ambHpiIPv6AutoDHCPGet(SaHpiSessionIdT, SaHpiUint32T, SaHpiUint8T*, SaHpiUint8T*) override {
    return kNotPresent;
  }
  SaErrorT ambHpiDNSPreferenceGet(SaHpiSessionIdT, SaHpiUint8T*) override { return kNotPresent; }

 private:
  SaErrorT Text(const std::string& name, SaHpiTextBufferT* text) {
    auto it = texts.find(name);
    if (it == texts.end()) return kNotPresent;
    SetText(text, it->second);
    return SA_OK;
  }
};

class Shadow : public ::testing::Test {
 protected:
  // The documents of one pass, fragment after fragment until the shadow
  // says there are no more; each non-empty one counts as published unless
  // `refused`.
  std::vector<AmbJson> Pass(uint64_t mask = 0, bool refused = false) {
    std::vector<AmbJson> documents;
    for (uint32_t f = 0; f < 64; ++f) {
      AmbJson document;
      if (shadow_.RetrieveAndMergeData(document, f, mask) == 0) break;
      if (!document.is_null() && !refused) shadow_.KeepFragment();
      documents.push_back(document);
    }
    return documents;
  }

  TempRoot root_;
  LogCapture log_{EAL_ZONE_ERROR | EAL_ZONE_INFO};
  ScriptedUnit api_;
  cAmbMQTTDispatcher dispatcher_{api_};
  cAmbAwsShadow shadow_{dispatcher_, api_};
};

AmbJson Ipdu(const std::string& text) { return {{"Ipdu", AmbJson::parse(text)}}; }

TEST_F(Shadow, FirstPassCarriesEverythingThenOnlyWhatChanged) {
  const auto first = Pass();
  ASSERT_EQ(first.size(), 9u);
  const AmbJson& general = first[0]["Ipdu"];
  EXPECT_EQ(general["SerialNumber"], "1234");
  EXPECT_EQ(general["ThingName"], "");
  EXPECT_EQ(general["PartNumber"], "board-pn");  // the board area's
  EXPECT_EQ(general["Frequency"], 50.0);
  for (const char* azureOnly : {"DNS", "IPv6Addresses", "IPv6Routes", "IPv6AddressSource", "DNSv6", "DNSPreference"})
    EXPECT_FALSE(general.contains(azureOnly)) << azureOnly;
  for (int n = 1; n <= 3; ++n) EXPECT_EQ(general["Phase " + std::to_string(n)], AmbJson({{"Id", n}}));
  EXPECT_EQ(general["Branch 1"], AmbJson::parse(R"({"Circuit Breaker":"On","Id":1,"Phase":1})"));
  EXPECT_EQ(first[1], Ipdu(R"({"Branch 2":{"Circuit Breaker":"On","Id":2,"Phase":2}})"));
  EXPECT_EQ(first[2], Ipdu(R"({"Branch 3":{"Circuit Breaker":"On","Id":3,"Phase":3}})"));
  for (int o = 1; o <= 6; ++o) {
    EXPECT_EQ(first[2 + o], Ipdu(nlohmann::json({{"Outlet " + std::to_string(o),
                                                  {{"Branch", (o + 1) / 2}, {"Id", o}, {"Name", "o" + std::to_string(o)},
                                                   {"State", "On"}}}})
                                     .dump()));
  }
  // Every phase's, branch's and outlet's metering triple was read.
  for (SaHpiUint32T first : {20, 30, 40, 61, 71, 81, 312, 322, 332, 342, 352, 362})
    for (SaHpiUint32T s = first; s < first + 3; ++s) EXPECT_TRUE(api_.readSensors.count(s)) << s;
  EXPECT_TRUE(log_.Contains("Saved empty for Id 1"));

  const auto unchanged = Pass();
  ASSERT_EQ(unchanged.size(), 9u);
  for (const auto& document : unchanged) EXPECT_TRUE(document.is_null()) << document;

  // Outlet 5 switched off, outlet 2 renamed, a frequency with decimals:
  // each member alone, once; outlet 5 first (mask bit 4).
  api_.controls[204] = SAHPI_CTRL_STATE_OFF;
  api_.names[2] = "Rack A";
  api_.frequency = 49.98;
  const auto changed = Pass(0x10);
  ASSERT_EQ(changed.size(), 9u);
  EXPECT_EQ(changed[0], Ipdu(R"({"Frequency":49.98})"));
  EXPECT_EQ(changed[3], Ipdu(R"({"Outlet 5":{"State":"Off"}})"));
  EXPECT_EQ(changed[5], Ipdu(R"({"Outlet 2":{"Name":"Rack A"}})"));
  for (const auto& document : Pass()) EXPECT_TRUE(document.is_null()) << document;

  // A reading that is not a number is null, reported once.
  api_.frequency = NAN;
  EXPECT_EQ(Pass()[0], Ipdu(R"({"Frequency":null})"));
  EXPECT_TRUE(Pass()[0].is_null());
}

// Switched outlets first, each group in ascending order, whatever the
// mask's bits beyond the outlets; each outlet compares with its own entry
// (branches + its index), so a new order reports nothing on its own.
TEST_F(Shadow, OutletMaskOrdersTheOutletFragments) {
  const struct {
    uint64_t mask;
    std::vector<int> order;
  } cases[] = {{0, {1, 2, 3, 4, 5, 6}},
               {0x10, {5, 1, 2, 3, 4, 6}},
               {0x21, {1, 6, 2, 3, 4, 5}},
               {0xFF00000000000010ull, {5, 1, 2, 3, 4, 6}},
               {0x3F, {1, 2, 3, 4, 5, 6}}};
  for (const auto& c : cases) {
    cAmbAwsShadow shadow(dispatcher_, api_);
    std::vector<int> order;
    for (uint32_t f = 3; f < 9; ++f) {
      AmbJson document;
      ASSERT_EQ(shadow.RetrieveAndMergeData(document, f, c.mask), 1);
      shadow.KeepFragment();
      for (const auto& [name, outlet] : document["Ipdu"].items()) order.push_back(outlet["Id"].get<int>());
    }
    EXPECT_EQ(order, c.order) << std::hex << c.mask;
    for (int o = 1; o <= 6; ++o)
      EXPECT_TRUE(shadow.SavedDocument(2 + o)["Ipdu"].contains("Outlet " + std::to_string(o))) << o;
  }
  Pass(0x10);
  for (const auto& document : Pass(0x21)) EXPECT_TRUE(document.is_null()) << document;
}

// A fragment that was not published leaves its entry as it was: the same
// change is offered at the next pass, until it goes out.
TEST_F(Shadow, RefusedFragmentIsOfferedAgain) {
  Pass();
  api_.controls[201] = SAHPI_CTRL_STATE_OFF;
  api_.texts["Location"] = "Room 1";
  const AmbJson outlet = Ipdu(R"({"Outlet 2":{"State":"Off"}})");
  const auto refused = Pass(0x2, true);
  EXPECT_EQ(refused[3], outlet);
  EXPECT_EQ(refused[0]["Ipdu"]["Location"], "Room 1");
  const auto again = Pass();
  EXPECT_EQ(again[4], outlet);
  EXPECT_EQ(again[0], Ipdu(R"({"Location":"Room 1"})"));
  for (const auto& document : Pass()) EXPECT_TRUE(document.is_null()) << document;
  // A cleared location is not reported: the cloud keeps the old text.
  api_.texts.erase("Location");
  EXPECT_TRUE(Pass()[0].is_null());
}

TEST_F(Shadow, DeltaRule) {
  const struct {
    const char* saved;
    const char* key;
    AmbJson value;
    const char* delta;       // after
    const char* savedAfter;  // after
  } cases[] = {
      {"null", "Name", "a", R"({"Name":"a"})", "null"},
      {"{}", "Id", 3u, R"({"Id":3})", "{}"},
      {R"({"Name":"a"})", "Name", "a", "{}", R"({"Name":"a"})"},
      {R"({"Name":"a"})", "Name", "b", R"({"Name":"b"})", R"({"Name":"b"})"},
      // A missing member counts as "", 0, false or null.
      {R"({"Id":1})", "Name", "", "{}", R"({"Id":1})"},
      {R"({"Id":1})", "Phase", 0u, "{}", R"({"Id":1})"},
      {R"({"Id":1})", "UseDHCP", false, "{}", R"({"Id":1})"},
      {R"({"Id":1})", "IPv6Routes", nullptr, "{}", R"({"Id":1})"},
      {R"({"Id":1})", "UseDHCP", true, R"({"UseDHCP":true})", R"({"Id":1,"UseDHCP":true})"},
      {R"({"F":49.98})", "F", 49.98, "{}", R"({"F":49.98})"},
      {R"({"DNS":{"1":"a"}})", "DNS", {{"1", "a"}, {"2", "b"}}, R"({"DNS":{"1":"a","2":"b"}})",
       R"({"DNS":{"1":"a","2":"b"}})"},
  };
  for (const auto& c : cases) {
    AmbJson delta = AmbJson::object(), saved = AmbJson::parse(c.saved);
    AddJsonDelta(delta, saved, c.key, c.value);
    EXPECT_EQ(delta, AmbJson::parse(c.delta)) << c.saved << " " << c.key;
    EXPECT_EQ(saved, AmbJson::parse(c.savedAfter)) << c.saved << " " << c.key;
  }
  // A member already in the delta stays.
  AmbJson delta = {{"Id", 1}}, saved;
  AddJsonDelta(delta, saved, "Id", 2);
  EXPECT_EQ(delta, AmbJson({{"Id", 1}}));
}

TEST_F(Shadow, LayoutsAndTheirFragments) {
  // Not a power unit: the general information under "Pallenor", alone.
  api_.ipdu = false;
  auto documents = Pass();
  ASSERT_EQ(documents.size(), 1u);
  EXPECT_EQ(documents[0]["Pallenor"]["SerialNumber"], "1234");
  EXPECT_EQ(documents[0].size(), 1u);
  api_.ipdu = true;

  // No plugs: fragment 0 only, the general information under "Ipdu".
  api_.plugs = 0;
  documents = Pass();
  ASSERT_EQ(documents.size(), 1u);
  EXPECT_FALSE(documents[0]["Ipdu"].contains("Frequency"));
}

TEST_F(Shadow, PlugsWithoutBranchesOrOutletsStillReportFragmentZero) {
  api_.branches = 0;
  api_.outlets = 0;
  const auto documents = Pass();
  ASSERT_EQ(documents.size(), 1u);
  const AmbJson& ipdu = documents[0]["Ipdu"];
  EXPECT_EQ(ipdu["SerialNumber"], "1234");
  EXPECT_EQ(ipdu["Frequency"], 50.0);
  EXPECT_EQ(ipdu["Phase 3"], AmbJson({{"Id", 3}}));
  EXPECT_FALSE(ipdu.contains("Outlet 1"));
}

TEST_F(Shadow, UnfedBranchesAndOutletsAndFailedLookups) {
  api_.branchPhase[2] = 0;
  api_.outletBranch[6] = 0;
  auto documents = Pass();
  ASSERT_EQ(documents.size(), 9u);
  EXPECT_TRUE(documents[1].is_null());
  EXPECT_TRUE(documents[8].is_null());
  EXPECT_FALSE(documents[7].is_null());

  // A branch whose phase cannot be read ends the pass at fragment 0.
  cAmbAwsShadow fresh(dispatcher_, api_);
  api_.branchPhaseError = kNotPresent;
  AmbJson document;
  EXPECT_EQ(fresh.RetrieveAndMergeData(document, 0, 0), 0);
  EXPECT_TRUE(document.is_null());
  EXPECT_TRUE(log_.Contains("cAmbAwsShadow::RetrieveAndMergeData: failed to get plug/phase for branch 2, error=-1011"));
  // Nothing of it was recorded: the next pass reports fragment 0 in full.
  api_.branchPhaseError = SA_OK;
  ASSERT_EQ(fresh.RetrieveAndMergeData(document, 0, 0), 1);
  EXPECT_EQ(document["Ipdu"]["SerialNumber"], "1234");
}

// Desired outlet states: only the unit's outlets, only "On" and "Off", each
// through its relay control in manual mode.
TEST_F(Shadow, DesiredStateSwitchesOnlyNamedOutletsToKnownStates) {
  const struct {
    const char* payload;
    SaErrorT result;
    std::vector<std::string> sets;
  } cases[] = {
      {R"({"state":{"desired":{"Ipdu":{"Outlet 3":{"State":"Off"}}}}})", SA_OK, {"4002:202 1 0"}},
      {R"({"state":{"desired":{"Ipdu":{"Outlet_3":{"State":"On"},"Outlet-4x":{"State":"Off"}}}}})", SA_OK,
       {"4002:203 1 0", "4002:202 1 1"}},
      {R"({"state":{"desired":{"Ipdu":{"Outlet 3":{"State":"off"},"Outlet 4":{}}}}})", SA_OK, {}},
      {R"({"state":{"reported":{"Ipdu":{"Outlet 3":{"State":"Off"}}}}})", SA_OK, {}},
      {R"({"state":{"desired":{"Ipdu":{"Branch 1":{"Id":1},"Name":"x","Outlet 7":{"State":"Off"},"Outlet 2":{"State":"Off"}}}}})",
       kNotPresent, {"4002:201 1 0"}},
      {R"({"state":{"desired":{"Ipdu":{"Outlet 0":{"State":"On"}}}}})", SA_ERR_HPI_INVALID_PARAMS, {}},
      {R"({"state":{"desired":{"Ipdu":{"Outlet 1":{"State":"Off"},"Outlet 2":"Off"}}}})", SA_ERR_HPI_INVALID_PARAMS,
       {"4002:200 1 0"}},
      {R"({"state":{"desired":{"Ipdu":{"Outlet 1":{"State":0}}}}})", SA_ERR_HPI_INVALID_PARAMS, {}},
      {R"({"state":{"desired":{"Ipdu":{"Outlet3":{"State":"Off"}}}}})", SA_ERR_HPI_INVALID_PARAMS, {}},
      {R"({"state":{"desired":{"Ipdu":{"Outlet 99999999999":{"State":"Off"}}}}})", SA_ERR_HPI_INVALID_PARAMS, {}},
      {R"({"state":{"desired":{"Ipdu":[{"State":"Off"}]}}})", SA_OK, {}},
      {R"({"state":{"desired":null}})", SA_OK, {}},
      {R"({"state":"x"})", SA_ERR_HPI_INVALID_PARAMS, {}},
      {"not json", SA_ERR_HPI_INVALID_PARAMS, {}},
  };
  for (const auto& c : cases) {
    api_.sets.clear();
    EXPECT_EQ(api_.MQTTProcessShadowUpdateAccepted("$aws/things/t1/shadow/update/accepted", c.payload), c.result)
        << c.payload;
    EXPECT_EQ(api_.sets, c.sets) << c.payload;
  }
  EXPECT_TRUE(log_.Contains("New state incorrect or empty (off) for outlet 3"));
  EXPECT_TRUE(log_.Contains("MQTTProcessShadowUpdateAccepted: exception caught"));
}

// The thread waits for its first pass, but an outlet switch (through the
// outlets' link) wakes it at once; Stop ends it and leaves the outlets.
TEST_F(Shadow, OutletSwitchWakesTheThreadAndStopEndsIt) {
  shadow_.Stop();
  EXPECT_EQ(log_.Count("cAmbAwsShadow::Stop - started"), 1);
  EXPECT_EQ(log_.Count("cAmbAwsShadow::Stop - finished"), 1);

  shadow_.Start();
  cAmbOutletShadowLink* link = AmbOutletShadow();
  ASSERT_NE(link, nullptr);
  // As the outlets switch (a switch before the thread waits is part of its
  // first pass anyway); the wake-up comes far sooner than the first pass's
  // 30 s.
  EXPECT_TRUE(WaitUntil(
      [&] {
        std::lock_guard<std::mutex> s(link->Mutex);
        link->ChangedOutlets |= 1u << 4;
        std::lock_guard<std::mutex> c(link->ConditionMutex);
        link->Condition.notify_all();
        return log_.Contains("MQTT dispatcher is not connected yet");
      },
      std::chrono::seconds(10)));
  const auto before = std::chrono::steady_clock::now();
  shadow_.Stop();
  EXPECT_LT(std::chrono::steady_clock::now() - before, std::chrono::seconds(10));
  EXPECT_EQ(AmbOutletShadow(), nullptr);
  EXPECT_EQ(log_.Count("cAmbAwsShadow::Stop - finished"), 2);
}

}  // namespace
