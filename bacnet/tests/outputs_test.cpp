// The output objects' commands and priority arrays, and the writes every
// mapped object shares (COV increment, notification class, a vanished
// instrument), on a stand-in of the controller's control calls: resource 5
// with an analog control (Min 0, Max 100, Default 20), a discrete control
// without state texts (Default 3), a discrete control with three state
// texts and a digital control.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <map>
#include <vector>

#include "bacnet/bn_hpi_connector.h"
#include "bacnet/bn_service_io.h"

namespace {

struct Set {
  SaHpiCtrlNumT control;
  SaHpiCtrlModeT mode;
  SaHpiCtrlStateT state;
};

// The stand-in controller: the last state set per control, every set, and
// whether it refuses sets.
struct Controls {
  // ControlGet reads this with operator[], so a control that was never set answers with a zeroed
  // state.
  std::map<SaHpiCtrlNumT, SaHpiCtrlStateT> states;
  // Holds accepted sets only, in order, so its size tells whether a command reached the
  // controller.
  std::vector<Set> sets;
  bool refuse = false;
};
// Global because the control functions get no pointer to the fixture; SetUp replaces it so that no
// test sees another's sets.
Controls g_controls;

SaErrorT Open(SaHpiDomainIdT, SaHpiSessionIdT* sid, void*) {
  *sid = 3;
  return SA_OK;
}
SaErrorT Close(SaHpiSessionIdT) { return SA_OK; }
SaErrorT ControlGet(SaHpiSessionIdT, SaHpiResourceIdT, SaHpiCtrlNumT control, SaHpiCtrlModeT* mode,
                    SaHpiCtrlStateT* state) {
  *mode = SAHPI_CTRL_MODE_MANUAL;
  *state = g_controls.states[control];
  return SA_OK;
}
SaErrorT ControlSet(SaHpiSessionIdT, SaHpiResourceIdT, SaHpiCtrlNumT control, SaHpiCtrlModeT mode,
                    const SaHpiCtrlStateT* state) {
  // Refusing comes before recording, so a refused set leaves both the log and the remembered state
  // as they were.
  if (g_controls.refuse) return SA_ERR_HPI_INVALID_REQUEST;
  g_controls.sets.push_back({control, mode, *state});
  g_controls.states[control] = *state;
  return SA_OK;
}

// The null entries are the calls that walk resources and records and fetch states; the fixture
// builds its resource and controls by hand instead.
const cBnHPIConnectorApi kStandIn{Open, Close, nullptr, nullptr, nullptr, nullptr, ControlGet, ControlSet};

class Outputs : public ::testing::Test {
 protected:
  void SetUp() override {
    g_controls = Controls{};
    ASSERT_TRUE(connector_.Connect());
    SaHpiRdrT rdr{};
    rdr.RdrType = SAHPI_CTRL_RDR;
    rdr.RdrTypeUnion.CtrlRec.Type = SAHPI_CTRL_TYPE_ANALOG;
    rdr.RdrTypeUnion.CtrlRec.TypeUnion.Analog = {0, 100, 20};
    analog_ = Control(1, rdr, {});
    // The same record is reused for the next control. Control() takes it by value, so changing it
    // here does not touch the one already passed. TypeUnion is a union: writing Discrete
    // overwrites the analog limits.
    rdr.RdrTypeUnion.CtrlRec.Type = SAHPI_CTRL_TYPE_DISCRETE;
    rdr.RdrTypeUnion.CtrlRec.TypeUnion.Discrete.Default = 3;
    discrete_ = Control(2, rdr, {});
    rdr.RdrTypeUnion.CtrlRec.TypeUnion.Discrete.Default = 0;
    // The same discrete type as control 2; only the texts make it a multi-state output instead of
    // an analog one.
    states_ = Control(3, rdr, {"OK", "Fault", "OFF"});
    rdr.RdrTypeUnion.CtrlRec.Type = SAHPI_CTRL_TYPE_DIGITAL;
    rdr.RdrTypeUnion.CtrlRec.TypeUnion.Digital.Default = SAHPI_CTRL_STATE_OFF;
    digital_ = Control(4, rdr, {});
    // Each control is offered to each service and the service decides. Within a service the
    // instances follow this order, which is why the sole multi-state and binary outputs can be
    // addressed as instance 0.
    for (const auto& control : {analog_, discrete_, states_, digital_}) {
      for (cBnBacNetService* service : Services()) {
        if (service->AcceptsInstrument(*control)) service->AddInstrument(control);
      }
    }
    // Two for the analog control and the discrete one without texts; the other two services get
    // one control each.
    ASSERT_EQ(ao_.Service_Count(), 2u);
    ASSERT_EQ(mso_.Service_Count(), 1u);
    ASSERT_EQ(bo_.Service_Count(), 1u);
  }
  void TearDown() override {
    // The services drop their controls first, then the resource they were added to.
    for (cBnBacNetService* service : Services()) service->ClearInstruments();
    resource_->Clear();
  }

  std::vector<cBnBacNetService*> Services() { return {&bo_, &mso_, &ao_}; }
  // The number goes into the record as well as to the constructor. The texts must be set before
  // the control is offered to the services, since they decide which one accepts it.
  std::shared_ptr<cBnHPI_Control> Control(SaHpiCtrlNumT number, SaHpiRdrT rdr, std::vector<std::string> texts) {
    rdr.RdrTypeUnion.CtrlRec.Num = number;
    auto control = std::make_shared<cBnHPI_Control>(connector_, *resource_, number, rdr);
    control->SetStateTexts(std::move(texts));
    resource_->AddControl(control);
    return control;
  }

  // A write of one value; the error class and code when refused.
  struct Answer {
    bool ok;
    int error_class;
    int error_code;
    bool operator==(const Answer&) const = default;
  };
  // `encode` is any callable that writes one value to the BacnetWriter, so a test can choose the
  // tag as well as the value. Without an index the request addresses the whole property.
  template <typename Encode>
  static Answer Write(cBnBacNetService& service, uint32_t instance, uint32_t property, uint8_t priority,
                      Encode encode, uint32_t index = BACNET_ARRAY_ALL) {
    BACNET_WRITE_PROPERTY_DATA wp;
    wp.object_type = service.GetObjectType();
    wp.object_instance = instance;
    wp.object_property = property;
    wp.array_index = index;
    wp.priority = priority;
    BacnetWriter w(wp.application_data, sizeof wp.application_data);
    encode(w);
    // Taken after encoding: the length is whatever `encode` wrote.
    wp.application_data_len = w.length();
    const bool ok = service.Service_Write_Property(&wp);
    // The error fields are read only on a refusal. On success they are replaced by zeros, so the
    // member-by-member comparison with Ok() holds.
    return ok ? Answer{true, 0, 0} : Answer{false, wp.error_class, wp.error_code};
  }
  static Answer Ok() { return {true, 0, 0}; }
  static Answer Property(BACNET_ERROR_CODE code) { return {false, ERROR_CLASS_PROPERTY, code}; }
  // The value is captured by copy, so the returned encoder stays usable after this call, for
  // instance in a table of cases.
  static auto RealOf(float v) {
    return [v](BacnetWriter& w) { encode_application_real(w, v); };
  }
  static auto UnsignedOf(uint32_t v) {
    return [v](BacnetWriter& w) { encode_application_unsigned(w, v); };
  }
  // Tags the value as Signed even when it is not negative, which matters where a property accepts
  // Unsigned only.
  static auto SignedOf(int32_t v) {
    return [v](BacnetWriter& w) { encode_application_signed(w, v); };
  }
  // An encoder itself, passed by name and not called. Written to Present_Value, Null relinquishes
  // the slot of the given priority.
  static void Null(BacnetWriter& w) { encode_application_null(w); }
  static void Text(BacnetWriter& w) {
    BACNET_CHARACTER_STRING text;
    // The text reads like a number, so a refusal shows that the tag is judged and not the content.
    characterstring_init_ansi(&text, "0.5");
    encode_application_character_string(w, text);
  }

  // The values a read answers, or the error code.
  static std::vector<BACNET_APPLICATION_DATA_VALUE> Read(cBnBacNetService& service, uint32_t instance,
                                                          uint32_t property, uint32_t index = BACNET_ARRAY_ALL,
                                                          int* error = nullptr) {
    std::vector<uint8_t> buffer(1476);
    BACNET_READ_PROPERTY_DATA rp;
    rp.object_type = service.GetObjectType();
    rp.object_instance = instance;
    rp.object_property = property;
    rp.array_index = index;
    rp.application_data = buffer.data();
    rp.application_data_len = buffer.size();
    const int length = service.Service_Read_Property(&rp);
    // A negative length means the read failed; only then is the error code meaningful.
    if (error) *error = length < 0 ? rp.error_code : 0;
    std::vector<BACNET_APPLICATION_DATA_VALUE> values;
    // A reply may hold several tagged values back to back: a whole Priority_Array gives 16. Each
    // turn decodes one and advances by the octets it used. A failed or empty reply skips the loop
    // and returns no values.
    for (int at = 0; length > 0 && at < length;) {
      BACNET_APPLICATION_DATA_VALUE value;
      const int used = bacapp_decode_application_data(buffer.data() + at, length - at, &value);
      // Without this stop, a value that cannot be decoded would never advance `at` and the loop
      // would not end.
      if (used <= 0) break;
      values.push_back(value);
      at += used;
    }
    return values;
  }
  // Priority_Array[p] of an analog output: its Real, or NaN for Null.
  float AnalogSlot(uint32_t instance, uint8_t priority) {
    const auto values = Read(ao_, instance, PROP_PRIORITY_ARRAY, priority);
    // EXPECT and not ASSERT, because ASSERT returns without a value and cannot be used in a
    // function returning float. The next line therefore handles the empty case itself.
    EXPECT_EQ(values.size(), 1u);
    if (values.empty() || values[0].tag == BACNET_APPLICATION_TAG_NULL) return std::nanf("");
    EXPECT_EQ(values[0].tag, BACNET_APPLICATION_TAG_REAL);
    return values[0].type.Real;
  }
  // Two controls share this service, so the instance is looked up rather than assumed. If the
  // lookup fails the test is marked failed and goes on with 0.
  uint32_t AoInstance(const std::shared_ptr<cBnHPI_Control>& control) {
    unsigned index = 0;
    EXPECT_TRUE(ao_.GetInstrumentIndex(control, &index));
    return index;
  }

  // Members are destroyed in reverse order: services, then controls, then the resource, and last
  // the connector that the controls were built on.
  cBnHPIConnector connector_{kStandIn};
  std::shared_ptr<cBnHPI_Resource> resource_ = std::make_shared<cBnHPI_Resource>(5, SaHpiRptEntryT{});
  std::shared_ptr<cBnHPI_Control> analog_, discrete_, states_, digital_;
  cBnBacNetServiceAnalogOutput ao_;
  cBnBacNetServiceBinaryOutput bo_;
  cBnBacNetServiceMultiStateOutput mso_;
};

TEST_F(Outputs, AnalogControlIsCommandedWithinItsRangeAndKeepsTheValueAsWritten) {
  const uint32_t ao = AoInstance(analog_);
  EXPECT_EQ(Write(ao_, ao, PROP_PRESENT_VALUE, 8, RealOf(50.7f)), Ok());
  ASSERT_EQ(g_controls.sets.size(), 1u);
  EXPECT_EQ(g_controls.sets[0].mode, SAHPI_CTRL_MODE_MANUAL);
  EXPECT_EQ(g_controls.sets[0].state.Type, SAHPI_CTRL_TYPE_ANALOG);
  // The control's state is an integer, so 50.7 is sent as 50, while slot 8 keeps the 50.7 that was
  // written.
  EXPECT_EQ(g_controls.sets[0].state.StateUnion.Analog, 50);
  EXPECT_FLOAT_EQ(AnalogSlot(ao, 8), 50.7f);
  // Present_Value reads the control as Unsigned, also for an analog one.
  const auto present = Read(ao_, ao, PROP_PRESENT_VALUE);
  ASSERT_EQ(present.size(), 1u);
  EXPECT_EQ(present[0].tag, BACNET_APPLICATION_TAG_UNSIGNED_INT);
  EXPECT_EQ(present[0].type.Unsigned_Int, 50u);

  // Refused values change nothing.
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  // The first four fail on the value: above 100, below 0, or not finite. The last two carry a
  // valid 50 at priorities outside 1 to 16.
  const std::vector<std::pair<float, uint8_t>> refused{{101, 8}, {-1, 8}, {nan, 8}, {inf, 8}, {50, 17}, {50, 0}};
  for (const auto& [v, p] : refused) {
    // The unary plus prints the priority as a number; a uint8_t would be streamed as a character.
    EXPECT_EQ(Write(ao_, ao, PROP_PRESENT_VALUE, p, RealOf(v)), Property(ERROR_CODE_VALUE_OUT_OF_RANGE)) << v << "@" << +p;
  }
  // BACnet reserves priority 6 for minimum on and off times, so it is refused although the value
  // is in range.
  EXPECT_EQ(Write(ao_, ao, PROP_PRESENT_VALUE, 6, RealOf(50)), Property(ERROR_CODE_WRITE_ACCESS_DENIED));
  EXPECT_EQ(Write(ao_, ao, PROP_PRESENT_VALUE, 8, Text), Property(ERROR_CODE_INVALID_DATA_TYPE));
  EXPECT_EQ(Write(ao_, ao, PROP_PRIORITY_ARRAY, 8, RealOf(1)), Property(ERROR_CODE_WRITE_ACCESS_DENIED));
  // The index is what is refused here: a slot is chosen by the priority, never by an index on
  // Present_Value.
  EXPECT_EQ(Write(ao_, ao, PROP_PRESENT_VALUE, 8, RealOf(1), 8), Property(ERROR_CODE_PROPERTY_IS_NOT_AN_ARRAY));
  EXPECT_EQ(g_controls.sets.size(), 1u);

  // A refused set answers property / other and keeps the array.
  g_controls.refuse = true;
  EXPECT_EQ(Write(ao_, ao, PROP_PRESENT_VALUE, 8, RealOf(70)), Property(ERROR_CODE_OTHER));
  // Priority 5 outranks the active 8, so this command too has to be sent, and its slot may only be
  // filled once the set succeeds.
  EXPECT_EQ(Write(ao_, ao, PROP_PRESENT_VALUE, 5, RealOf(70)), Property(ERROR_CODE_OTHER));
  EXPECT_TRUE(std::isnan(AnalogSlot(ao, 5)));
  EXPECT_FLOAT_EQ(AnalogSlot(ao, 8), 50.7f);
  // Slot 8 is the only one filled, so relinquishing it means sending the default 20. That set is
  // refused, and the slot keeps its value.
  EXPECT_EQ(Write(ao_, ao, PROP_PRESENT_VALUE, 8, Null), Property(ERROR_CODE_OTHER));
  EXPECT_FLOAT_EQ(AnalogSlot(ao, 8), 50.7f);
  g_controls.refuse = false;

  // The whole array and its size.
  const auto all = Read(ao_, ao, PROP_PRIORITY_ARRAY);
  ASSERT_EQ(all.size(), 16u);
  for (unsigned p = 1; p <= 16; ++p) {
    // Priorities count from 1 and the vector from 0, so priority 8 is all[7].
    EXPECT_EQ(all[p - 1].tag, p == 8 ? BACNET_APPLICATION_TAG_REAL : BACNET_APPLICATION_TAG_NULL) << p;
  }
  // Index 0 of a BACnet array answers its size; 17 below is the first index past the end.
  const auto size = Read(ao_, ao, PROP_PRIORITY_ARRAY, 0);
  ASSERT_EQ(size.size(), 1u);
  EXPECT_EQ(size[0].type.Unsigned_Int, 16u);
  int error = 0;
  EXPECT_TRUE(Read(ao_, ao, PROP_PRIORITY_ARRAY, 17, &error).empty());
  EXPECT_EQ(error, ERROR_CODE_INVALID_ARRAY_INDEX);
}

TEST_F(Outputs, PrioritiesDecideWhatReachesTheControl) {
  const uint32_t ao = AoInstance(analog_);
  ASSERT_EQ(Write(ao_, ao, PROP_PRESENT_VALUE, 8, RealOf(40)), Ok());
  // A less important command is stored, not sent.
  ASSERT_EQ(Write(ao_, ao, PROP_PRESENT_VALUE, 10, RealOf(60)), Ok());
  EXPECT_FLOAT_EQ(AnalogSlot(ao, 10), 60);
  // The lower number wins: with 8 active, the 60 at priority 10 waits in its slot and the
  // controller sees only the 40.
  EXPECT_EQ(g_controls.sets.size(), 1u);
  // Relinquishing an empty slot, or one beyond the array, does nothing.
  EXPECT_EQ(Write(ao_, ao, PROP_PRESENT_VALUE, 12, Null), Ok());
  // A number at priority 17 is out of range, but a Null there is accepted without effect.
  EXPECT_EQ(Write(ao_, ao, PROP_PRESENT_VALUE, 17, Null), Ok());
  EXPECT_EQ(g_controls.sets.size(), 1u);
  // Relinquishing the active one sends the next, then the default.
  ASSERT_EQ(Write(ao_, ao, PROP_PRESENT_VALUE, 8, Null), Ok());
  ASSERT_EQ(g_controls.sets.size(), 2u);
  EXPECT_EQ(g_controls.sets[1].state.StateUnion.Analog, 60);
  ASSERT_EQ(Write(ao_, ao, PROP_PRESENT_VALUE, 10, Null), Ok());
  ASSERT_EQ(g_controls.sets.size(), 3u);
  // No slot is filled any more, so the analog control's default of 20 is sent.
  EXPECT_EQ(g_controls.sets[2].state.StateUnion.Analog, 20);
  EXPECT_TRUE(std::isnan(AnalogSlot(ao, 10)));
}

TEST_F(Outputs, DiscreteControlWithoutStateTextsIsAnAnalogOutput) {
  const uint32_t ao = AoInstance(discrete_);
  EXPECT_EQ(Write(ao_, ao, PROP_PRESENT_VALUE, 8, UnsignedOf(7)), Ok());
  ASSERT_EQ(g_controls.sets.size(), 1u);
  // The set is built in the control's own type, although the object is an analog output.
  EXPECT_EQ(g_controls.sets[0].state.Type, SAHPI_CTRL_TYPE_DISCRETE);
  EXPECT_EQ(g_controls.sets[0].state.StateUnion.Discrete, 7u);
  // No range, but no value the control's unsigned state cannot hold.
  EXPECT_EQ(Write(ao_, ao, PROP_PRESENT_VALUE, 8, SignedOf(-5)), Property(ERROR_CODE_VALUE_OUT_OF_RANGE));
  const auto fallback = Read(ao_, ao, PROP_RELINQUISH_DEFAULT);
  ASSERT_EQ(fallback.size(), 1u);
  EXPECT_EQ(fallback[0].tag, BACNET_APPLICATION_TAG_UNSIGNED_INT);
  EXPECT_EQ(fallback[0].type.Unsigned_Int, 3u);
  int error = 0;
  EXPECT_TRUE(Read(ao_, ao, PROP_NUMBER_OF_STATES, BACNET_ARRAY_ALL, &error).empty());
  EXPECT_EQ(error, ERROR_CODE_UNKNOWN_PROPERTY);
}

TEST_F(Outputs, MultiStateOutputTakesOnlyItsStates) {
  // States count from 0 and reach the control unchanged, so three texts allow 0, 1 and 2, and 3 is
  // the first value refused.
  for (const int32_t v : {0, 1, 2}) {
    EXPECT_EQ(Write(mso_, 0, PROP_PRESENT_VALUE, 8, SignedOf(v)), Ok()) << v;
    EXPECT_EQ(g_controls.states[3].StateUnion.Discrete, static_cast<uint32_t>(v));
  }
  for (const int32_t v : {3, -1}) {
    EXPECT_EQ(Write(mso_, 0, PROP_PRESENT_VALUE, 8, SignedOf(v)), Property(ERROR_CODE_VALUE_OUT_OF_RANGE)) << v;
  }
  // A Real is judged by its value here, not refused for its type. 1e12 does not fit in 32 bits, so
  // it has to be caught before any conversion to an integer.
  EXPECT_EQ(Write(mso_, 0, PROP_PRESENT_VALUE, 8, RealOf(1e12f)), Property(ERROR_CODE_VALUE_OUT_OF_RANGE));
  EXPECT_EQ(g_controls.sets.size(), 3u);
  const auto count = Read(mso_, 0, PROP_NUMBER_OF_STATES);
  ASSERT_EQ(count.size(), 1u);
  EXPECT_EQ(count[0].type.Unsigned_Int, 3u);
  const auto texts = Read(mso_, 0, PROP_STATE_TEXT);
  ASSERT_EQ(texts.size(), 3u);
  EXPECT_EQ(characterstring_view(texts[1].type.Character_String), "Fault");
  const auto slot = Read(mso_, 0, PROP_PRIORITY_ARRAY, 8);
  ASSERT_EQ(slot.size(), 1u);
  // Written as Signed, but the slot answers Unsigned, with the last accepted value.
  EXPECT_EQ(slot[0].tag, BACNET_APPLICATION_TAG_UNSIGNED_INT);
  EXPECT_EQ(slot[0].type.Unsigned_Int, 2u);
}

TEST_F(Outputs, BinaryOutputSwitchesOnForAnyNonZeroValue) {
  // 2 is neither of the two binary values; it switches the control on, and the slot and
  // Present_Value then answer 1.
  EXPECT_EQ(Write(bo_, 0, PROP_PRESENT_VALUE, 8, [](BacnetWriter& w) { encode_application_enumerated(w, 2); }), Ok());
  ASSERT_EQ(g_controls.sets.size(), 1u);
  EXPECT_EQ(g_controls.sets[0].state.StateUnion.Digital, SAHPI_CTRL_STATE_ON);
  const auto slot = Read(bo_, 0, PROP_PRIORITY_ARRAY, 8);
  ASSERT_EQ(slot.size(), 1u);
  EXPECT_EQ(slot[0].tag, BACNET_APPLICATION_TAG_ENUMERATED);
  EXPECT_EQ(slot[0].type.Enumerated, 1u);
  EXPECT_EQ(Read(bo_, 0, PROP_PRIORITY_ARRAY)[7].type.Enumerated, 1u);
  EXPECT_EQ(Read(bo_, 0, PROP_PRESENT_VALUE)[0].type.Enumerated, 1u);
  EXPECT_EQ(Write(bo_, 0, PROP_PRESENT_VALUE, 8, RealOf(1)), Property(ERROR_CODE_INVALID_DATA_TYPE));
  EXPECT_EQ(Write(bo_, 0, PROP_POLARITY, 8, [](BacnetWriter& w) { encode_application_enumerated(w, 1); }),
            Property(ERROR_CODE_WRITE_ACCESS_DENIED));
  // Polarity is known but cannot be written, whereas a binary output has no COV increment at all,
  // hence the different error.
  EXPECT_EQ(Write(bo_, 0, PROP_COV_INCREMENT, 8, RealOf(1)), Property(ERROR_CODE_UNKNOWN_PROPERTY));
  // Relinquished: the digital default (off).
  EXPECT_EQ(Write(bo_, 0, PROP_PRESENT_VALUE, 8, Null), Ok());
  EXPECT_EQ(g_controls.states[4].StateUnion.Digital, SAHPI_CTRL_STATE_OFF);
}

TEST_F(Outputs, CovIncrementTakesOnlyFiniteNumbersNotBelowZero) {
  const uint32_t ao = AoInstance(analog_);
  // The function returns a reference to a flag that outlives the test, so it is cleared by
  // assignment before anything is concluded from it.
  BnInstrumentAttributesDirty() = false;
  ASSERT_EQ(Write(ao_, ao, PROP_COV_INCREMENT, 16, RealOf(0.5f)), Ok());
  EXPECT_TRUE(BnInstrumentAttributesDirty());
  BnInstrumentAttributesDirty() = false;
  // std::function is needed because each encoder has a type of its own.
  const std::vector<std::pair<std::function<void(BacnetWriter&)>, Answer>> refused{
      {Text, Property(ERROR_CODE_INVALID_DATA_TYPE)},
      {[](BacnetWriter& w) { encode_application_boolean(w, true); }, Property(ERROR_CODE_INVALID_DATA_TYPE)},
      {RealOf(-1), Property(ERROR_CODE_VALUE_OUT_OF_RANGE)},
      {SignedOf(-2), Property(ERROR_CODE_VALUE_OUT_OF_RANGE)},
      {RealOf(std::numeric_limits<float>::infinity()), Property(ERROR_CODE_VALUE_OUT_OF_RANGE)},
      {[](BacnetWriter& w) { encode_application_double(w, std::nan("")); }, Property(ERROR_CODE_VALUE_OUT_OF_RANGE)},
  };
  for (size_t i = 0; i < refused.size(); ++i) {
    EXPECT_EQ(Write(ao_, ao, PROP_COV_INCREMENT, 16, refused[i].first), refused[i].second) << i;
    EXPECT_EQ(analog_->GetCOVIncrement(), 0.5) << i;
    // The same values go to a multi-state output, which has to answer exactly as the analog one
    // does.
    EXPECT_EQ(Write(mso_, 0, PROP_COV_INCREMENT, 16, refused[i].first), refused[i].second) << i;
  }
  EXPECT_FALSE(BnInstrumentAttributesDirty());
  // An Unsigned is accepted too and stored as 2.0.
  EXPECT_EQ(Write(mso_, 0, PROP_COV_INCREMENT, 16, UnsignedOf(2)), Ok());
  EXPECT_EQ(states_->GetCOVIncrement(), 2.0);
}

TEST_F(Outputs, NotificationClassMustExist) {
  // The start-up's default count of notification classes: 5.
  EXPECT_EQ(Write(bo_, 0, PROP_NOTIFICATION_CLASS, 16, UnsignedOf(5)), Property(ERROR_CODE_VALUE_OUT_OF_RANGE));
  // The number 4 is valid, as the next write shows; the Signed tag alone causes the refusal.
  EXPECT_EQ(Write(bo_, 0, PROP_NOTIFICATION_CLASS, 16, SignedOf(4)), Property(ERROR_CODE_INVALID_DATA_TYPE));
  EXPECT_EQ(Write(bo_, 0, PROP_NOTIFICATION_CLASS, 16, UnsignedOf(4)), Ok());
  EXPECT_EQ(digital_->NotificationClass(), 4u);
  EXPECT_EQ(Read(bo_, 0, PROP_NOTIFICATION_CLASS)[0].type.Unsigned_Int, 4u);
}

TEST_F(Outputs, AWriteToAVanishedInstrumentIsRefused) {
  // A schedule may still name an object whose control has gone.
  ASSERT_TRUE(mso_.DeleteInstrument(states_));
  // The error class is the object, not the property: the instance is checked before anything else
  // in the request matters.
  const Answer gone{false, ERROR_CLASS_OBJECT, ERROR_CODE_UNKNOWN_OBJECT};
  EXPECT_EQ(Write(mso_, 0, PROP_PRESENT_VALUE, 8, UnsignedOf(1)), gone);
  // Instance 7 never existed, and instance 1 below is just past the only binary output; both
  // answer like the deleted one.
  EXPECT_EQ(Write(mso_, 7, PROP_PRESENT_VALUE, 8, UnsignedOf(1)), gone);
  EXPECT_EQ(Write(bo_, 1, PROP_PRESENT_VALUE, 8, UnsignedOf(1)), gone);
  EXPECT_TRUE(g_controls.sets.empty());
}

}  // namespace
