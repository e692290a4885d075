/*
 * Writes a circuit as JSON and passes refreshes and the metrics reset on to its source. Enum
 * values go through PutEnum, where the overload for the type picks the name table and PutName
 * leaves out values that are not set. Sensors are held weakly and written as excerpts, one group
 * by measurement and one by phase. Two locks divide the work: updateMutex_ lets one refresher at a
 * time into the source, and refreshMutex_ guards the status, breaker state and power state while
 * Serialize reads them.
 */
#include "redfish/circuit.h"

#include <iterator>

namespace {

// In this and the following tables a name's position is the value of its enum. The assertions
// below compare lengths only, so two swapped names would still compile and report the wrong state.
const char* const kCircuitTypeNames[] = {"Mains", "Branch", "Subfeed", "Feeder"};
const char* const kElectricalContextNames[] = {
    "Line1",          "Line1ToLine2",          "Line1ToNeutral",         "Line1ToNeutralAndL1L2",
    "Line2",          "Line2ToLine3",          "Line2ToNeutral",         "Line2ToNeutralAndL1L2",
    "Line2ToNeutralAndL2L3", "Line3",          "Line3ToLine1",           "Line3ToNeutral",
    "Line3ToNeutralAndL3L1", "LineToLine",     "LineToNeutral",          "Neutral",
    "Total"};
const char* const kPhaseWiringTypeNames[] = {"OnePhase3Wire", "TwoPhase3Wire",   "OneOrTwoPhase3Wire",
                                             "TwoPhase4Wire", "ThreePhase4Wire", "ThreePhase5Wire"};
const char* const kVoltageTypeNames[] = {"AC", "DC"};
const char* const kPlugTypeNames[] = {
    "NEMA_5_15P",      "NEMA_L5_15P",     "NEMA_5_20P",        "NEMA_L5_20P",        "NEMA_L5_30P",
    "NEMA_6_15P",      "NEMA_L6_15P",     "NEMA_6_20P",        "NEMA_L6_20P",        "NEMA_L6_30P",
    "NEMA_L14_20P",    "NEMA_L14_30P",    "NEMA_L15_20P",      "NEMA_L15_30P",       "NEMA_L21_20P",
    "NEMA_L21_30P",    "NEMA_L22_20P",    "NEMA_L22_30P",      "California_CS8265",  "California_CS8365",
    "IEC_60320_C14",   "IEC_60320_C20",   "IEC_60309_316P6",   "IEC_60309_332P6",    "IEC_60309_363P6",
    "IEC_60309_516P6", "IEC_60309_532P6", "IEC_60309_563P6",   "IEC_60309_460P9",    "IEC_60309_560P9",
    "Field_208V_3P4W_60A", "Field_400V_3P5W_32A"};
const char* const kNominalVoltageNames[] = {"AC100To240V", "AC100To277V", "AC120V",         "AC200To240V",
                                            "AC200To277V", "AC208V",      "AC230V",         "AC240V",
                                            "AC240AndDC380V", "AC277V",   "AC277AndDC380V", "AC400V",
                                            "AC480V",      "DC240V",      "DC380V",         "DCNeg48V"};
const char* const kIndicatorLEDNames[] = {"Unknown", "Lit", "Blinking", "Off"};
const char* const kBreakerStateNames[] = {"Normal", "Tripped", "Off"};
const char* const kPowerRestorePolicyNames[] = {"AlwaysOn", "AlwaysOff", "LastState"};
const char* const kPowerStateNames[] = {"On", "Off", "PoweringOn", "PoweringOff"};

// Each table names every value before NotSet.
static_assert(std::size(kCircuitTypeNames) == static_cast<size_t>(CircuitType::NotSet));
static_assert(std::size(kElectricalContextNames) == static_cast<size_t>(ElectricalContext::NotSet));
static_assert(std::size(kPhaseWiringTypeNames) == static_cast<size_t>(PhaseWiringType::NotSet));
static_assert(std::size(kVoltageTypeNames) == static_cast<size_t>(VoltageType::NotSet));
static_assert(std::size(kPlugTypeNames) == static_cast<size_t>(PlugType::NotSet));
static_assert(std::size(kNominalVoltageNames) == static_cast<size_t>(NominalVoltage::NotSet));
static_assert(std::size(kIndicatorLEDNames) == static_cast<size_t>(IndicatorLED::NotSet));
static_assert(std::size(kBreakerStateNames) == static_cast<size_t>(BreakerState::NotSet));
static_assert(std::size(kPowerRestorePolicyNames) == static_cast<size_t>(PowerRestorePolicy::NotSet));
static_assert(std::size(kPowerStateNames) == static_cast<size_t>(PowerState::NotSet));

template <class E, size_t N>
void PutName(Json& body, const char* key, E value, const char* const (&names)[N]) {
  // A value that is not set writes no key at all, not a null. Otherwise the value is the position
  // in the table: a BreakerState of 1 is written as "Tripped".
  if (value != E::NotSet) body[key] = EnumToJson(names, static_cast<int>(value));
}

// Key i belongs to sensor i of the group, so the order here is part of the layout: the
// line-to-line pairs take 0 to 2, the line-to-neutral ones 3 to 5.
const char* const kVoltageKeys[] = {"Line1ToLine2",   "Line2ToLine3",   "Line3ToLine1",
                                    "Line1ToNeutral", "Line2ToNeutral", "Line3ToNeutral"};
const char* const kCurrentKeys[] = {"Line1", "Line2", "Line3", "Neutral"};
static_assert(std::size(kVoltageKeys) == Circuit::VoltageSensors::kCount);
static_assert(std::size(kCurrentKeys) == Circuit::CurrentSensors::kCount);
// PutMeasurements runs one index over the sensors and these keys, so a measurement added without a
// key has to fail here and not read past the table.
static_assert(std::size(kMeasurementKeys) == static_cast<size_t>(Measurement::kCount));

}  // namespace

// One overload per enum type, so a caller cannot pair a value with the wrong table, even where two
// tables have the same length, as IndicatorLED and PowerState do. A new enum needs a table, an
// assertion and an overload.
void PutEnum(Json& body, const char* key, CircuitType value) { PutName(body, key, value, kCircuitTypeNames); }
void PutEnum(Json& body, const char* key, ElectricalContext value) {
  PutName(body, key, value, kElectricalContextNames);
}
void PutEnum(Json& body, const char* key, PhaseWiringType value) { PutName(body, key, value, kPhaseWiringTypeNames); }
void PutEnum(Json& body, const char* key, VoltageType value) { PutName(body, key, value, kVoltageTypeNames); }
void PutEnum(Json& body, const char* key, PlugType value) { PutName(body, key, value, kPlugTypeNames); }
void PutEnum(Json& body, const char* key, NominalVoltage value) { PutName(body, key, value, kNominalVoltageNames); }
void PutEnum(Json& body, const char* key, IndicatorLED value) { PutName(body, key, value, kIndicatorLEDNames); }
void PutEnum(Json& body, const char* key, BreakerState value) { PutName(body, key, value, kBreakerStateNames); }
void PutEnum(Json& body, const char* key, PowerRestorePolicy value) {
  PutName(body, key, value, kPowerRestorePolicyNames);
}
void PutEnum(Json& body, const char* key, PowerState value) { PutName(body, key, value, kPowerStateNames); }

// The enum keys disappear when their value is not set, while the amps, the delays and PowerEnabled
// are assigned whatever they hold. Circuit::Serialize calls this after releasing refreshMutex_, so
// a refresh that began to change these fields would need that lock widened.
void ElectricalDescription::PutDescription(Json& body) const {
  PutEnum(body, "ElectricalContext", ElectricalContextValue);
  PutEnum(body, "PhaseWiringType", PhaseWiringTypeValue);
  PutEnum(body, "VoltageType", VoltageTypeValue);
  PutEnum(body, "NominalVoltage", NominalVoltageValue);
  body["RatedCurrentAmps"] = RatedCurrentAmps;
  PutEnum(body, "IndicatorLED", IndicatorLEDValue);
  body["PowerOnDelaySeconds"] = PowerOnDelaySeconds;
  body["PowerOffDelaySeconds"] = PowerOffDelaySeconds;
  body["PowerCycleDelaySeconds"] = PowerCycleDelaySeconds;
  body["PowerRestoreDelaySeconds"] = PowerRestoreDelaySeconds;
  PutEnum(body, "PowerRestorePolicy", PowerRestorePolicyValue);
  body["PowerEnabled"] = PowerEnabled;
}

// The parameter is a reference to an array of exactly kCount entries, so one of another length
// does not compile. Each measurement gets its key here, unlike in PolyPhaseSensors, where a
// missing sensor drops it.
void PutMeasurements(Json& body, const std::weak_ptr<Sensor> (&sensors)[static_cast<size_t>(Measurement::kCount)],
                     const HttpContextPtr& context) {
  for (size_t i = 0; i < std::size(sensors); ++i) body[kMeasurementKeys[i]] = GetObjectExcerptWeak(sensors[i], context);
}

// A sensor is locked once for its key, so one that goes away meanwhile
// leaves no null behind.
Json PolyPhaseSensors::Serialize(const HttpContextPtr& context) {
  Json body = MakeJsonObject();
  // With sensors only for "Line1" and "Neutral" the body holds just those two keys; with none it
  // is an empty object.
  for (size_t i = 0; i < count_; ++i)
    if (std::shared_ptr<Sensor> sensor = sensors_[i].lock()) body[keys_[i]] = sensor->GetExcerpt(context);
  return body;
}

// The key table and its count go to the base together, because the count bounds the loop in
// Serialize that indexes the keys.
Circuit::VoltageSensors::VoltageSensors() : PolyPhaseSensors(kVoltageKeys, kCount) {}
Circuit::CurrentSensors::CurrentSensors() : PolyPhaseSensors(kCurrentKeys, kCount) {}

// The action is made on this circuit so that its Invoke can reach the circuit's source.
Circuit::Actions::Actions(Circuit& circuit) : RedfishActions(&circuit, "Circuit.v1_0_0.Actions") {
  AddAction(std::make_shared<Circuit_ResetMetrics>(circuit));
}

// The parent is held weakly: a circuit does not keep it alive, and GetOdataId has to cope with its
// absence.
Circuit::Circuit(std::weak_ptr<RedfishEntity> parent) : parent_(std::move(parent)) {}

std::string Circuit::GetOdataId() const {
  const std::shared_ptr<RedfishEntity> parent = parent_.lock();
  // A parent at "/x" and the Id "A" give "/x/A"; once the parent is gone the result is just "/A".
  return (parent ? parent->GetOdataId() : std::string()) + "/" + Id;
}

std::shared_ptr<RedfishObject> Circuit::Navigate(const std::string& segment) {
  return segment == "Actions" ? EmbeddedObject(*this, actions_) : nullptr;
}

void Circuit::Update(bool force) {
  // A circuit without a source keeps the values it has.
  if (!source_) return;
  // As an outlet's: one refresher at a time, the others answer with the
  // values held; a forced refresh waits its turn.
  std::unique_lock<std::mutex> refreshing(updateMutex_, std::defer_lock);
  // An unforced caller that finds the mutex taken returns at once, so a slow refresh does not hold
  // up other requests.
  if (force)
    refreshing.lock();
  else if (!refreshing.try_lock())
    return;
  // Runs with updateMutex_ held, and that mutex is not recursive: the source must not call Update
  // on the same circuit from here. The mutex only orders refreshers; the fields Serialize reads
  // under refreshMutex_ need that lock when they are written.
  source_->Update(*this, force);
}

std::weak_ptr<Sensor>* Circuit::PhaseSensor(Measurement kind, int line) {
  if (line < 1 || line > 3) return nullptr;
  switch (kind) {
    case Measurement::Voltage: return &polyPhaseVoltage_.LineToNeutral(line);
    case Measurement::Current: return &polyPhaseCurrent_.Line(line);
    case Measurement::Power: return &polyPhasePower_.LineToNeutral(line);
    case Measurement::Energy: return &polyPhaseEnergy_.LineToNeutral(line);
    default: return nullptr;
  }
}

Json Circuit::Serialize(const HttpContextPtr& context) {
  Json body = RedfishResource::Serialize(context);
  {
    // Shared, so several requests can write their bodies at once. Taking all three values under
    // one lock keeps a writer that holds it exclusively from changing one of them in between.
    std::shared_lock<std::shared_mutex> lock(refreshMutex_);
    body["Status"] = status_.Get(context);
    PutEnum(body, "BreakerState", BreakerStateValue);
    PutEnum(body, "PowerState", PowerStateValue);
  }
  PutEnum(body, "CircuitType", CircuitTypeValue);
  body["CriticalCircuit"] = CriticalCircuit;
  PutEnum(body, "PlugType", PlugTypeValue);
  PutDescription(body);
  // The lock is released by now, so it is not held while the excerpts call into the sensors.
  PutMeasurements(body, sensors_, context);
  body["PolyPhaseVoltage"] = polyPhaseVoltage_.Get(context);
  body["PolyPhaseCurrentAmps"] = polyPhaseCurrent_.Get(context);
  body["PolyPhasePowerWatts"] = polyPhasePower_.Get(context);
  body["PolyPhaseEnergykWh"] = polyPhaseEnergy_.Get(context);
  body["Links"] = links_.Get(context);
  body["Actions"] = actions_.Get(context);
  return body;
}

// No property of the circuit is handled here; the whole body goes to the shared helper.
Json Circuit::Patch(const HttpContextPtr& context, const Json& body) {
  return PatchWithoutProperties(*this, context, body);
}

void Circuit_ResetMetrics::Invoke(const Json&) {
  // Without a source the action ends quietly, with nothing reset. Otherwise the source's result
  // goes through CheckActionResult and is not dropped.
  if (const std::shared_ptr<CircuitSource>& source = circuit_->GetSource()) CheckActionResult(source->ResetMetrics());
}
