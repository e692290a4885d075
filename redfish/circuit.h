// The Circuit resource: one electrical circuit of the rack PDU, an inlet
// plug under the unit's "Mains" or a branch with its breaker under
// "Branches", at its collection's "@odata.id" + "/" + Id. It shows the
// circuit's fixed electrical description, its breaker and power state (kept
// up to date by its CircuitSource), excerpts of the sensors that measure it
// and the action "Circuit.ResetMetrics". Nothing is settable.
//
// Outlets share what is declared before the class: the enumerations of the
// electrical description, the measurement properties and the poly-phase
// excerpt objects.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <string>

#include "redfish/circuit_source.h"
#include "redfish/redfish_action.h"
#include "redfish/redfish_object.h"
#include "redfish/sensor.h"
#include "redfish/status.h"

// The enumerations of an electrical description. A value indexes its name
// table; NotSet, one past the last name, leaves the property out.
enum class CircuitType : int32_t { Mains, Branch, Subfeed, Feeder, NotSet };
enum class ElectricalContext : int16_t {
  Line1, Line1ToLine2, Line1ToNeutral, Line1ToNeutralAndL1L2, Line2, Line2ToLine3, Line2ToNeutral,
  Line2ToNeutralAndL1L2, Line2ToNeutralAndL2L3, Line3, Line3ToLine1, Line3ToNeutral, Line3ToNeutralAndL3L1,
  LineToLine, LineToNeutral, Neutral, Total, NotSet
};
enum class PhaseWiringType : int32_t {
  OnePhase3Wire, TwoPhase3Wire, OneOrTwoPhase3Wire, TwoPhase4Wire, ThreePhase4Wire, ThreePhase5Wire, NotSet
};
enum class VoltageType : int32_t { AC, DC, NotSet };
enum class PlugType : int32_t {
  NEMA_5_15P, NEMA_L5_15P, NEMA_5_20P, NEMA_L5_20P, NEMA_L5_30P, NEMA_6_15P, NEMA_L6_15P, NEMA_6_20P,
  NEMA_L6_20P, NEMA_L6_30P, NEMA_L14_20P, NEMA_L14_30P, NEMA_L15_20P, NEMA_L15_30P, NEMA_L21_20P,
  NEMA_L21_30P, NEMA_L22_20P, NEMA_L22_30P, California_CS8265, California_CS8365, IEC_60320_C14,
  IEC_60320_C20, IEC_60309_316P6, IEC_60309_332P6, IEC_60309_363P6, IEC_60309_516P6, IEC_60309_532P6,
  IEC_60309_563P6, IEC_60309_460P9, IEC_60309_560P9, Field_208V_3P4W_60A, Field_400V_3P5W_32A, NotSet
};
enum class NominalVoltage : int32_t {
  AC100To240V, AC100To277V, AC120V, AC200To240V, AC200To277V, AC208V, AC230V, AC240V, AC240AndDC380V,
  AC277V, AC277AndDC380V, AC400V, AC480V, DC240V, DC380V, DCNeg48V, NotSet
};
enum class IndicatorLED : int16_t { Unknown, Lit, Blinking, Off, NotSet };
enum class BreakerState : int32_t { Normal, Tripped, Off, NotSet };
enum class PowerRestorePolicy : int32_t { AlwaysOn, AlwaysOff, LastState, NotSet };
enum class PowerState : int32_t { On, Off, PoweringOn, PoweringOff, NotSet };

// body[key] = the name of `value`, unless it is NotSet.
void PutEnum(Json& body, const char* key, CircuitType value);
void PutEnum(Json& body, const char* key, ElectricalContext value);
void PutEnum(Json& body, const char* key, PhaseWiringType value);
void PutEnum(Json& body, const char* key, VoltageType value);
void PutEnum(Json& body, const char* key, PlugType value);
void PutEnum(Json& body, const char* key, NominalVoltage value);
void PutEnum(Json& body, const char* key, IndicatorLED value);
void PutEnum(Json& body, const char* key, BreakerState value);
void PutEnum(Json& body, const char* key, PowerRestorePolicy value);
void PutEnum(Json& body, const char* key, PowerState value);

// The single-value sensor properties, in body order: "Voltage",
// "CurrentAmps", "PowerWatts", "EnergykWh", "FrequencyHz".
enum class Measurement { Voltage, Current, Power, Energy, Frequency, kCount };
inline constexpr const char* kMeasurementKeys[] = {"Voltage", "CurrentAmps", "PowerWatts", "EnergykWh",
                                                   "FrequencyHz"};

// The fixed electrical description that circuits and outlets share, set by
// the creator before the resource is published.
struct ElectricalDescription {
  ElectricalContext ElectricalContextValue = ElectricalContext::NotSet;
  PhaseWiringType PhaseWiringTypeValue = PhaseWiringType::NotSet;
  VoltageType VoltageTypeValue = VoltageType::NotSet;
  NominalVoltage NominalVoltageValue = NominalVoltage::NotSet;
  double RatedCurrentAmps = 0;
  IndicatorLED IndicatorLEDValue = IndicatorLED::NotSet;
  double PowerOnDelaySeconds = 0, PowerOffDelaySeconds = 0, PowerCycleDelaySeconds = 0, PowerRestoreDelaySeconds = 0;
  PowerRestorePolicy PowerRestorePolicyValue = PowerRestorePolicy::NotSet;
  bool PowerEnabled = false;

  // Its properties; an enumeration only when it is set.
  void PutDescription(Json& body) const;
};

// The excerpts of the single-value sensor properties, each null while its
// sensor does not exist.
void PutMeasurements(Json& body, const std::weak_ptr<Sensor> (&sensors)[static_cast<size_t>(Measurement::kCount)],
                     const HttpContextPtr& context);

// A poly-phase excerpt object: one weak sensor reference per line, each
// written under its key while its sensor exists (an empty object when none
// does).
class PolyPhaseSensors : public RedfishComplex {
 public:
  Json Serialize(const HttpContextPtr& context) override;
  // The reference of the key at `index` of the class's key table.
  std::weak_ptr<Sensor>& At(size_t index) { return sensors_[index]; }

 protected:
  PolyPhaseSensors(const char* const* keys, size_t count) : keys_(keys), count_(count) {}

 private:
  static constexpr size_t kMaxLines = 6;
  const char* const* keys_;
  size_t count_;
  std::weak_ptr<Sensor> sensors_[kMaxLines];
};

class Circuit : public RedfishResourceImpl<true, false, true>, public ElectricalDescription {
 public:
  // "Line1ToLine2", "Line2ToLine3", "Line3ToLine1", "Line1ToNeutral",
  // "Line2ToNeutral", "Line3ToNeutral".
  class VoltageSensors : public PolyPhaseSensors {
   public:
    enum Key { Line1ToLine2, Line2ToLine3, Line3ToLine1, Line1ToNeutral, Line2ToNeutral, Line3ToNeutral, kCount };
    VoltageSensors();
    std::string GetOdataType() const override { return "Circuit.v1_0_0.VoltageSensors"; }
    // Line `line` (1 to 3) to neutral.
    std::weak_ptr<Sensor>& LineToNeutral(int line) { return At(Line1ToNeutral + line - 1); }
  };
  class PowerSensors : public VoltageSensors {
   public:
    std::string GetOdataType() const override { return "Circuit.v1_0_0.PowerSensors"; }
  };
  class EnergySensors : public VoltageSensors {
   public:
    std::string GetOdataType() const override { return "Circuit.v1_0_0.EnergySensors"; }
  };
  // "Line1", "Line2", "Line3", "Neutral".
  class CurrentSensors : public PolyPhaseSensors {
   public:
    enum Key { Line1, Line2, Line3, Neutral, kCount };
    CurrentSensors();
    std::string GetOdataType() const override { return "Circuit.v1_0_0.CurrentSensors"; }
    std::weak_ptr<Sensor>& Line(int line) { return At(Line1 + line - 1); }
  };
  // Nothing links a circuit to other resources yet: always {}.
  class Links : public RedfishComplex {
   public:
    std::string GetOdataType() const override { return "Circuit.v1_0_0.Links"; }
  };
  // "Circuit.ResetMetrics".
  class Actions : public RedfishActions {
   public:
    explicit Actions(Circuit& circuit);
  };

  explicit Circuit(std::weak_ptr<RedfishEntity> parent);

  std::string GetOdataType() const override { return "Circuit.v1_0_0.Circuit"; }
  // The parent's "@odata.id" ("" once it is gone) + "/" + Id.
  std::string GetOdataId() const override;
  // "Actions" only.
  std::shared_ptr<RedfishObject> Navigate(const std::string& segment) override;
  // The source's refresh, under the refresh lock.
  void Update(bool force) override;
  Json Serialize(const HttpContextPtr& context) override;
  // Nothing is settable: '{}' answers the body, anything else 400.
  Json Patch(const HttpContextPtr& context, const Json& body) override;

  void SetSource(std::shared_ptr<CircuitSource> source) { source_ = std::move(source); }
  const std::shared_ptr<CircuitSource>& GetSource() const { return source_; }

  // The sensor reference of a single-value property.
  std::weak_ptr<Sensor>& MeasurementSensor(Measurement kind) { return sensors_[static_cast<size_t>(kind)]; }
  // The reference of line `line` (1 to 3) in the poly-phase object of
  // `kind` (line to neutral, or the line current); null for a kind without
  // one (frequency) or another line.
  std::weak_ptr<Sensor>* PhaseSensor(Measurement kind, int line);

  // The rest of the fixed description, set by the creator before the
  // circuit is published.
  CircuitType CircuitTypeValue = CircuitType::NotSet;
  bool CriticalCircuit = false;
  PlugType PlugTypeValue = PlugType::NotSet;

  // The changing state: the creator sets its first values, then only the
  // source changes it, inside Update (request threads refresh a circuit
  // while others write its body).
  BreakerState BreakerStateValue = BreakerState::NotSet;
  PowerState PowerStateValue = PowerState::NotSet;
  Status& GetStatus() { return status_; }
  // Runs `apply`, the source's change of the state above, under the lock
  // that the body takes to read it.
  template <class Apply>
  void ApplyRefresh(Apply&& apply) {
    std::lock_guard<std::shared_mutex> lock(refreshMutex_);
    apply();
  }

 private:
  std::weak_ptr<RedfishEntity> parent_;
  std::shared_ptr<CircuitSource> source_;
  // Held by the one refresher, across its controller calls.
  std::mutex updateMutex_;
  // Held while the changing state is changed or read for the body.
  std::shared_mutex refreshMutex_;
  Status status_;
  std::weak_ptr<Sensor> sensors_[static_cast<size_t>(Measurement::kCount)];
  VoltageSensors polyPhaseVoltage_;
  CurrentSensors polyPhaseCurrent_;
  PowerSensors polyPhasePower_;
  EnergySensors polyPhaseEnergy_;
  Links links_;
  Actions actions_{*this};
};

// "Circuit.ResetMetrics": the body is not read; the circuit's source resets
// its meters (nothing without a source), and a controller code other than
// 0 is the request's error.
class Circuit_ResetMetrics : public RedfishAction {
 public:
  explicit Circuit_ResetMetrics(Circuit& circuit) : RedfishAction("Circuit.ResetMetrics"), circuit_(&circuit) {}
  void Invoke(const Json& body) override;

 private:
  Circuit* circuit_;
};
