// The power tree that the backend builds in this process from a real
// controller on the simulated board: the circuits shaped by the unit counts
// and the instruments their sources and properties take from the module
// records, the unit's sensors and totals, what a removed module takes with
// it, the rack PDU's refresh interval, and a branch without a voltage
// detector.
#include <gtest/gtest.h>

#include "redfish/backend/aggregated_sensor.h"
#include "redfish/backend/ambc_circuit_source.h"
#include "redfish/backend/ambc_rack_pdu.h"
#include "redfish/backend/hpi_resource.h"
#include "redfish/circuit_collection.h"
#include "redfish/power_distribution_metrics.h"
#include "redfish/power_equipment.h"
#include "redfish/sensor_collection.h"
#include "redfish/tests/in_process_backend.h"

namespace {

using Instrument = AmbcCircuitSource::Instrument;

// Keeps the members' order, so comparing the result with a list of ids checks the number of
// circuits and their sequence in one step.
std::vector<std::string> IdsOf(const std::vector<std::shared_ptr<Circuit>>& members) {
  std::vector<std::string> ids;
  for (const auto& m : members) ids.push_back(m->GetId());
  return ids;
}

class PowerTreeBackend : public redfishtest::InProcessBackend {
 protected:
  // The base set-up comes first because Init is handed the service and session that the base
  // fixture holds. A failed ASSERT here makes gtest skip the test body, so the tests may use pdu_
  // without checking it for null.
  void SetUp() override {
    InProcessBackend::SetUp();
    ASSERT_TRUE(backend_.Init(service_, session_, stop_));
    pdu_ = backend_.GetRackPDU();
    ASSERT_NE(pdu_, nullptr);
  }
  // The chassis-level Sensor `number` of resource `resource`.
  std::shared_ptr<Sensor> ChassisSensor(const std::string& resource, int number) {
    // A chassis that is not in the collection gives nullptr here, and the caller must tell that
    // apart from a sensor that is missing on an existing chassis.
    const std::shared_ptr<Chassis> chassis = collection_->FindMember(resource);
    return chassis ? chassis->GetSensors()->FindMember(std::to_string(number)) : nullptr;
  }
  // Circuits are looked up by a number counted from 1, so number 1 is the circuit whose id is "A".
  std::shared_ptr<Circuit> Mains() { return FindMainsCircuit(*pdu_, 1); }
  std::shared_ptr<Circuit> Branch(int n) { return FindBranchCircuit(*pdu_, n); }
  std::vector<std::string> RackSensorIds() {
    std::vector<std::string> ids;
    for (const auto& s : pdu_->Sensors->Members()) ids.push_back(s->GetId());
    return ids;
  }
  // The sensor must still be alive, because the locked pointer is used unchecked. The result is
  // null when the sensor's source is something other than an AggregatedSensor.
  std::shared_ptr<AggregatedSensor> Total(const std::weak_ptr<Sensor>& sensor) {
    return std::dynamic_pointer_cast<AggregatedSensor>(sensor.lock()->GetSource());
  }

  std::shared_ptr<AmbcRackPDU> pdu_;
};

TEST_F(PowerTreeBackend, CircuitsAndTheirInstrumentsFollowTheControllersNumbering) {
  // The object registered with the service and the process-wide instance must be the same one,
  // since the tree is reached through both.
  EXPECT_EQ(service_.FindServiceById("PowerEquipment"), PowerEquipment::Instance());
  ASSERT_EQ(PowerEquipment::Instance()->RackPDUs->Members().size(), 1u);
  EXPECT_EQ(PowerEquipment::Instance()->RackPDUs->Members()[0], pdu_);
  // The standard board: one plug of three phases, three branches.
  EXPECT_EQ(IdsOf(pdu_->Mains->Members()), std::vector<std::string>{"A"});
  EXPECT_EQ(IdsOf(pdu_->Branches->Members()), (std::vector<std::string>{"1", "2", "3"}));
  EXPECT_EQ(Mains()->GetName(), "PlugA");
  EXPECT_EQ(FindMainsCircuit(*pdu_, 2), nullptr);
  EXPECT_EQ(Branch(3)->GetName(), "Branch3");
  // Numbers just outside 1 to 3, and a negative one, must give nullptr and not wrap round to some
  // existing branch.
  for (int missing : {0, 4, -1}) EXPECT_EQ(Branch(missing), nullptr) << missing;

  // The unit's chassis first, then every other in the order they came.
  std::vector<std::string> linked;
  // Held in a variable because the loop walks elements inside it. A temporary body within the
  // range expression could be destroyed before the first pass.
  const Json body = pdu_->Get(nullptr);
  for (const Json& c : body.at("Links").at("Chassis").elements())
    linked.push_back(c.at("@odata.id").as_string());
  std::vector<std::string> expected;
  // The comparison depends on order, so a link that is present but in another place than in Ids()
  // fails as well.
  for (const std::string& id : Ids()) expected.push_back("/redfish/v1/Chassis/" + id);
  EXPECT_EQ(linked, expected);
  EXPECT_EQ(linked.front(), "/redfish/v1/Chassis/IPDU");

  // The sources' breaker and detector sensors and reset controls.
  struct Expected {
    std::shared_ptr<Circuit> circuit;
    std::optional<Instrument> breaker, power, firstReset, secondReset;
  };
  // An empty slot means that the source must have no instrument there. The plug has just one reset
  // control, number 1 of resource 4000, and neither breaker nor power sensor.
  std::vector<Expected> table = {{Mains(), {}, {}, Instrument{4000, 1}, {}}};
  // The breaker sensor sits on the plug's resource 4000, the other instruments on the branch's own
  // module. For l = 2 the formulas give breaker 4000/201, power sensor 4003/28 and reset controls
  // 4003/35 and 4003/36.
  for (SaHpiUint32T l = 1; l <= 3; ++l)
    table.push_back({Branch(static_cast<int>(l)), Instrument{4000, 100 * l + 1}, Instrument{4001 + l, 20 * l - 12},
                     Instrument{4001 + l, 20 * l - 5}, Instrument{4001 + l, 20 * l - 4}});
  for (const Expected& e : table) {
    const std::shared_ptr<AmbcCircuitSource> source = CircuitSourceOf(e.circuit);
    ASSERT_NE(source, nullptr);
    const std::string id = e.circuit->GetId();
    EXPECT_EQ(source->LinkedSensor(AmbcCircuitSource::BreakerSensor), e.breaker) << id;
    EXPECT_EQ(source->LinkedSensor(AmbcCircuitSource::PowerSensor), e.power) << id;
    EXPECT_EQ(source->LinkedControl(AmbcCircuitSource::FirstResetControl), e.firstReset) << id;
    EXPECT_EQ(source->LinkedControl(AmbcCircuitSource::SecondResetControl), e.secondReset) << id;
  }

  // The measurement properties hold the chassis-level sensors.
  const struct {
    // MeasurementSensor returns a reference and PhaseSensor a pointer, so the table takes
    // addresses to treat both alike. They point into the circuits, which the tree must keep once
    // the temporary shared_ptr from Mains() or Branch() is gone.
    std::weak_ptr<Sensor>* slot;
    const char* resource;
    // The phase rows fit 10 times the phase plus a digit for the quantity: 0 voltage, 1 current, 2
    // power, 5 energy. Current on phase 2 is therefore 21, and the whole plug uses 8 in place of
    // the phase, as in 81.
    int number;
  } kSensors[] = {{&Mains()->MeasurementSensor(Measurement::Voltage), "4000", 80},
                  {&Mains()->MeasurementSensor(Measurement::Current), "4000", 81},
                  {&Mains()->MeasurementSensor(Measurement::Power), "4000", 82},
                  {&Mains()->MeasurementSensor(Measurement::Energy), "4000", 85},
                  {&Mains()->MeasurementSensor(Measurement::Frequency), "4000", 87},
                  {Mains()->PhaseSensor(Measurement::Voltage, 1), "4000", 10},
                  {Mains()->PhaseSensor(Measurement::Current, 2), "4000", 21},
                  {Mains()->PhaseSensor(Measurement::Power, 3), "4000", 32},
                  {Mains()->PhaseSensor(Measurement::Energy, 2), "4000", 25},
                  {&Branch(2)->MeasurementSensor(Measurement::Voltage), "4003", 21},
                  {&Branch(2)->MeasurementSensor(Measurement::Power), "4003", 23},
                  {&Branch(3)->MeasurementSensor(Measurement::Energy), "4004", 47}};
  for (const auto& s : kSensors) {
    const std::shared_ptr<Sensor> sensor = ChassisSensor(s.resource, s.number);
    // Without this check a missing chassis sensor and an unset slot would both be null and the
    // comparison below would pass.
    ASSERT_NE(sensor, nullptr) << s.resource << "/" << s.number;
    EXPECT_EQ(s.slot->lock(), sensor) << s.resource << "/" << s.number;
  }

  // The unit's sensors: its totals, then a copy of every module sensor.
  const std::vector<std::string> rack = RackSensorIds();
  // Besides showing that the module sensors were copied, this guards the iterator arithmetic
  // below, which needs at least two entries.
  ASSERT_GT(rack.size(), 100u);
  EXPECT_EQ(std::vector<std::string>(rack.begin(), rack.begin() + 2),
            (std::vector<std::string>{"PduPowerWatts", "PduEnergykWh"}));
  for (const char* id : {"4000_81", "4002_412", "4010_1"})
    EXPECT_NE(std::find(rack.begin(), rack.end(), id), rack.end()) << id;
  EXPECT_EQ(std::find(rack.begin(), rack.end(), "4000_83"), rack.end());  // absorbed by the power sensor
  EXPECT_EQ(pdu_->Sensors->FindMember("4000_81")->GetName(), "Plug: Current RMS");
  // The unit's copy and the chassis sensor share one source object, so both show the same
  // instrument's reading under different paths.
  EXPECT_EQ(pdu_->Sensors->FindMember("4000_81")->GetSource(), ChassisSensor("4000", 81)->GetSource());
  // The totals add up the plug's power and energy.
  double total = 0, plug = 0;
  // With a single plug the sum has one term, so the total must equal the plug's own power reading.
  ASSERT_TRUE(Total(pdu_->Metrics->PowerWatts)->GetReading(total));
  ASSERT_TRUE(ChassisSensor("4000", 82)->GetSource()->GetReading(plug));
  EXPECT_DOUBLE_EQ(total, plug);
  ASSERT_TRUE(Total(pdu_->Metrics->EnergykWh)->GetReading(total));
  ASSERT_TRUE(ChassisSensor("4000", 85)->GetSource()->GetReading(plug));
  // The two energy readings are taken one after the other and the counter may grow in between,
  // hence a tolerance and not exact equality.
  EXPECT_NEAR(total, plug, 0.01);
}

TEST_F(PowerTreeBackend, ARemovedModuleTakesItsInstrumentsOutOfTheTree) {
  {
    // The resources are removed with the request mutex held. The block ends before the checks, so
    // the reads below do not run under that lock.
    std::lock_guard<TreeMutex> lock(service_.RequestMutex());
    for (SaHpiResourceIdT id : {4000, 4002}) backend_.FindResource(id)->Remove();
  }
  // Branch 1 draws on both removed resources: its breaker sensor belongs to 4000, its power sensor
  // and resets to 4002. Only with both gone are its four slots empty.
  for (const std::shared_ptr<Circuit>& circuit : {Mains(), Branch(1)}) {
    const std::shared_ptr<AmbcCircuitSource> source = CircuitSourceOf(circuit);
    for (auto slot : {AmbcCircuitSource::BreakerSensor, AmbcCircuitSource::PowerSensor})
      EXPECT_EQ(source->LinkedSensor(slot), std::nullopt) << circuit->GetId();
    for (auto slot : {AmbcCircuitSource::FirstResetControl, AmbcCircuitSource::SecondResetControl})
      EXPECT_EQ(source->LinkedControl(slot), std::nullopt) << circuit->GetId();
    const Json body = circuit->Get(nullptr);
    // The measurement keys stay in the body with a null value, while the per-phase object below
    // stays as an empty object.
    for (const char* key : kMeasurementKeys) EXPECT_TRUE(body.at(key).is_null()) << circuit->GetId() << key;
    EXPECT_EQ(body.at("PolyPhaseVoltage").Serialize(), "{}");
  }
  // Branch 2 keeps its own module's instruments.
  EXPECT_EQ(CircuitSourceOf(Branch(2))->LinkedSensor(AmbcCircuitSource::PowerSensor), (Instrument{4003, 28}));
  EXPECT_EQ(Branch(2)->MeasurementSensor(Measurement::Voltage).lock(), ChassisSensor("4003", 21));

  for (const std::string& id : RackSensorIds()) {
    // Searching backwards from position 0 can match only at the very start, so the result is 0
    // exactly when the id has this prefix.
    EXPECT_NE(id.rfind("4000_", 0), 0u) << id;
    EXPECT_NE(id.rfind("4002_", 0), 0u) << id;
  }
  double total = 0;
  // With its only plug gone the total must report failure; a successful reading of 0 would look
  // like an idle unit.
  EXPECT_FALSE(Total(pdu_->Metrics->PowerWatts)->GetReading(total));
  const std::string links = pdu_->Get(nullptr).at("Links").at("Chassis").Serialize();
  // The closing quote ends the id, so a longer id that begins with 4000 would not match. The
  // search for "null" catches a removed chassis whose link was left behind as an empty entry.
  for (const char* gone : {"/Chassis/4000\"", "/Chassis/4002\"", "null"})
    EXPECT_EQ(links.find(gone), std::string::npos) << gone << " " << links;
  EXPECT_NE(links.find("/Chassis/4003\""), std::string::npos) << links;
}

TEST_F(PowerTreeBackend, TheRackPduAsksTheControllerAtMostOnceAnInterval) {
  const int64_t interval = AmbcRackPDU::s_update_interval;
  // The interval is static and so shared by every unit in the process. The large value keeps the
  // plain reads below inside the interval.
  AmbcRackPDU::s_update_interval = 3600;
  // A forced refresh fills the properties and starts a fresh interval, so the tag read next is the
  // value that must persist.
  pdu_->Update(true);
  const std::string before = pdu_->Get(nullptr).at("AssetTag").as_string();
  // The tag is changed behind the unit's back, directly at the controller. The next read must
  // still show the old text, and the forced update after it must fetch the new one in spite of the
  // interval.
  ASSERT_NE(Api("ambHpiAssetTagSet 't:Rack 9'").find("result=0"), std::string::npos);
  EXPECT_EQ(pdu_->Get(nullptr).at("AssetTag").as_string(), before);
  pdu_->Update(true);
  EXPECT_EQ(pdu_->Get(nullptr).at("AssetTag").as_string(), "Rack 9");
  AmbcRackPDU::s_update_interval = interval;
}

TEST(PowerTreeCircuits, UnitCountsShapeTheMainsAndBranches) {
  AmbcRedfishBackend backend;
  const struct {
    uint32_t plugs, phases, branches;
    // The two lists run in parallel: entry i of the ids belongs to entry i of the names. In the
    // case of no plugs both are empty, so the wiring, plug and voltage columns are not compared.
    std::vector<std::string> mains, names;
    const char* wiring;
    const char* plug;
    const char* voltage;
    double amps;
  } kCases[] = {
      {2, 3, 6, {"A", "B"}, {"PlugA", "PlugB"}, "ThreePhase5Wire", "IEC_60309_532P6", "AC400V", 32},
      {1, 1, 2, {"A"}, {"PlugA"}, "OnePhase3Wire", "IEC_60309_332P6", "AC240V", 16},
      {0, 2, 0, {}, {}, "", "", "", 0},
  };
  for (const auto& c : kCases) {
    // The unit has no parent, which is why the circuits' paths below begin at "/IPDU" and not at
    // the service root.
    auto pdu = std::make_shared<PowerDistribution>(std::weak_ptr<RedfishEntity>());
    pdu->SetId("IPDU");
    pdu->Mains = std::make_shared<CircuitCollection>(pdu, "Mains");
    pdu->Branches = std::make_shared<CircuitCollection>(pdu, "Branches");
    AddCircuits(*pdu, c.plugs, c.phases, c.branches, backend);
    EXPECT_EQ(IdsOf(pdu->Mains->Members()), c.mains) << c.plugs;
    ASSERT_EQ(pdu->Branches->Members().size(), c.branches);
    for (uint32_t n = 1; n <= c.branches; ++n) {
      // The description as built (a read would ask the source, which has
      // no breaker sensor here).
      const Json branch = FindBranchCircuit(*pdu, n)->Serialize(nullptr);
      EXPECT_EQ(branch.at("Name").as_string(), "Branch" + std::to_string(n));
      EXPECT_EQ(branch.at("BreakerState").as_string(), "Normal");
      EXPECT_FALSE(branch.has_field("PlugType"));
    }
    for (size_t i = 0; i < c.mains.size(); ++i) {
      // The list index counts from 0 and the circuit number from 1: i = 1 asks for circuit 2,
      // whose id is "B".
      const std::shared_ptr<Circuit> circuit = FindMainsCircuit(*pdu, static_cast<int64_t>(i + 1));
      ASSERT_NE(circuit, nullptr);
      EXPECT_EQ(circuit->GetId(), c.mains[i]);
      const Json body = circuit->Serialize(nullptr);
      EXPECT_EQ(body.at("Name").as_string(), c.names[i]);
      EXPECT_EQ(body.at("@odata.id").as_string(), "/IPDU/Mains/" + c.mains[i]);
      EXPECT_EQ(body.at("PhaseWiringType").as_string(), c.wiring);
      EXPECT_EQ(body.at("PlugType").as_string(), c.plug);
      EXPECT_EQ(body.at("NominalVoltage").as_string(), c.voltage);
      EXPECT_EQ(body.at("RatedCurrentAmps").as_double(), c.amps);
      EXPECT_FALSE(body.has_field("BreakerState"));
    }
    // One past the last plug finds nothing. With no plugs this asks for circuit 1, so the empty
    // collection is covered too.
    EXPECT_EQ(FindMainsCircuit(*pdu, c.plugs + 1), nullptr);
  }
}

// Branch 1 without its circuit breaker: it has no voltage detector.
class PowerTreeWithoutFirstBreaker : public PowerTreeBackend {
 protected:
  // Runs before the controller reads the board, so the inherited SetUp builds the tree from the
  // altered records without any change of its own.
  void BeforeController() override {
    // Branch 1: metered, with breaker -> metered only.
    ASSERT_TRUE(amb::testsupport::BuildStandardBoardVariant(root_, "01 88 00 C0 10", "01 88 00 80 10"));
  }
};

TEST_F(PowerTreeWithoutFirstBreaker, KeepsItsPowerStateAndStatus) {
  EXPECT_EQ(CircuitSourceOf(Branch(1))->LinkedSensor(AmbcCircuitSource::PowerSensor), std::nullopt);
  // Branch 2 keeps resource 4003 and sensor 28: the numbering of later branches does not move up
  // when branch 1 loses its detector.
  EXPECT_EQ(CircuitSourceOf(Branch(2))->LinkedSensor(AmbcCircuitSource::PowerSensor), (Instrument{4003, 28}));
  // The second read would show a refresh that had overwritten the state because no detector
  // answered.
  for (int read = 0; read < 2; ++read) {
    const Json body = Branch(1)->Get(nullptr);
    EXPECT_EQ(body.at("BreakerState").as_string(), "Normal");
    EXPECT_EQ(body.at("PowerState").as_string(), "On");
    EXPECT_EQ(body.at("Status").Serialize(), R"({"Health":"OK","State":"Enabled"})");
  }
}

}  // namespace
