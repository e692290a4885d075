// Sensor, RDR and instrument calls through the API services: routing,
// privileges and the session user's units.
#include <cmath>

#include "controller/api/tests/instrument_fixture.h"
#include "controller/core/resource0/managed_sensors.h"

namespace apitest {
namespace {

// Runs sensor calls through the services against one subsystem with a Celsius and a Kelvin sensor
// on a single device. The sessions differ in what they may do and see: fahr_ gets Fahrenheit, cel_
// gets the Celsius sensor's own unit, and viewer_ lacks the privilege to change sensors. A call
// names global resource 1001, is routed to device 1 of the subsystem, and has its values converted
// on the way in and out. The tests keep pointers to the sensors, so they can compare what a
// session sees with what the device stores.
class SensorCalls : public InstrumentTest {
 protected:
  void SetUp() override {
    InstrumentTest::SetUp();
    celsius_ = std::make_shared<FixedSensor>(nullptr, SAHPI_SU_DEGREES_C, 25);
    kelvin_ = std::make_shared<FixedSensor>(nullptr, SAHPI_SU_DEGREES_K, 300);
    // The order sets the instrument numbers: 0 is the Celsius sensor and 1 the Kelvin sensor. The
    // device must be added before the subsystem is registered below, as registration maps the
    // devices it finds.
    w1_.Add(1, {celsius_, kelvin_});
    services_.RegisterLowInterface(&w1_, 1);  // resource 1001
  }
  InstrumentSubsystem w1_{"SensW1", 1};
  std::shared_ptr<FixedSensor> celsius_, kelvin_;
};

TEST_F(SensorCalls, FahrenheitUserSeesAndSetsCelsiusSensorInOwnUnits) {
  // RDR: base unit and range in °F; the entity path carries the root path.
  SaHpiRdrT rdr{};
  ASSERT_EQ(services_.saHpiRdrGetByInstrumentId(fahr_, 1001, SAHPI_SENSOR_RDR, 0, &rdr), SA_OK);
  // A reference into rdr, so it shows this answer only until the next call fills the same record.
  const SaHpiSensorDataFormatT& f = rdr.RdrTypeUnion.SensorRec.DataFormat;
  EXPECT_EQ(f.BaseUnits, SAHPI_SU_DEGREES_F);
  EXPECT_EQ(f.Range.Max.Type, SAHPI_SENSOR_READING_TYPE_FLOAT64);
  // 100 °C becomes 100 * 9 / 5 + 32 = 212 °F and 0 °C becomes 32 °F. The device states its range
  // in integers, but a converted value is always delivered as a float.
  EXPECT_DOUBLE_EQ(f.Range.Max.Value.SensorFloat64, 212.0);
  EXPECT_DOUBLE_EQ(f.Range.Min.Value.SensorFloat64, 32.0);
  EXPECT_EQ(rdr.Entity.Entry[1].EntityType, SAHPI_ENT_SYSTEM_CHASSIS);
  // The walk converts too; the Celsius user sees the device's unit.
  SaHpiUint32T next = 0;
  ASSERT_EQ(services_.saHpiRdrGet(fahr_, 1001, SAHPI_FIRST_ENTRY, &next, &rdr), SA_OK);
  EXPECT_EQ(rdr.RdrTypeUnion.SensorRec.DataFormat.BaseUnits, SAHPI_SU_DEGREES_F);
  ASSERT_EQ(services_.saHpiRdrGet(cel_, 1001, SAHPI_FIRST_ENTRY, &next, &rdr), SA_OK);
  EXPECT_EQ(rdr.RdrTypeUnion.SensorRec.DataFormat.BaseUnits, SAHPI_SU_DEGREES_C);
  EXPECT_EQ(rdr.RdrTypeUnion.SensorRec.DataFormat.Range.Max.Type, SAHPI_SENSOR_READING_TYPE_INT64);
  // LAST_ENTRY marks the end of a walk and is not accepted as a place to start one.
  EXPECT_EQ(services_.saHpiRdrGet(cel_, 1001, SAHPI_LAST_ENTRY, &next, &rdr), SA_ERR_HPI_INVALID_PARAMS);

  // Reading: 25 °C reads 77 °F for one user, unchanged for the other.
  SaHpiSensorReadingT reading{};
  SaHpiEventStateT state = 0;
  ASSERT_EQ(services_.saHpiSensorReadingGet(fahr_, 1001, 0, &reading, &state), SA_OK);
  EXPECT_EQ(reading.Type, SAHPI_SENSOR_READING_TYPE_FLOAT64);
  // 25 * 9 / 5 + 32 = 77. The conversion also changes the reading's type from integer to float, so
  // a caller has to look at the type before the value.
  EXPECT_DOUBLE_EQ(reading.Value.SensorFloat64, 77.0);
  ASSERT_EQ(services_.saHpiSensorReadingGet(cel_, 1001, 0, &reading, &state), SA_OK);
  EXPECT_EQ(reading.Type, SAHPI_SENSOR_READING_TYPE_INT64);
  EXPECT_EQ(reading.Value.SensorInt64, 25);

  // Thresholds: set in °F, stored in °C; hystereses as differences.
  SaHpiSensorThresholdsT t{};
  // A threshold is a temperature: (86 - 32) * 5 / 9 = 30 °C. A hysteresis is a difference and is
  // only scaled, without the offset of 32: 9 * 5 / 9 = 5.
  t.UpCritical = FloatReading(86);
  t.PosThdHysteresis = FloatReading(9);
  ASSERT_EQ(services_.saHpiSensorThresholdsSet(fahr_, 1001, 0, &t), SA_OK);
  EXPECT_NEAR(celsius_->Thresholds.UpCritical.Value.SensorFloat64, 30.0, 1e-9);
  EXPECT_NEAR(celsius_->Thresholds.PosThdHysteresis.Value.SensorFloat64, 5.0, 1e-9);
  // Written straight into the device to test the way back with an integer: 2 * 9 / 5 = 3.6, again
  // without the offset.
  celsius_->Thresholds.PosThdHysteresis = IntReading(2);
  SaHpiSensorThresholdsT back{};
  ASSERT_EQ(services_.saHpiSensorThresholdsGet(fahr_, 1001, 0, &back), SA_OK);
  EXPECT_NEAR(back.UpCritical.Value.SensorFloat64, 86.0, 1e-9);
  EXPECT_NEAR(back.PosThdHysteresis.Value.SensorFloat64, 3.6, 1e-9);
  // A threshold the sensor does not support stays marked so after the conversion.
  EXPECT_FALSE(back.LowMinor.IsSupported);
  ASSERT_EQ(services_.saHpiSensorThresholdsGet(cel_, 1001, 0, &back), SA_OK);
  EXPECT_NEAR(back.UpCritical.Value.SensorFloat64, 30.0, 1e-9);

  // A Kelvin sensor is never converted.
  ASSERT_EQ(services_.saHpiSensorReadingGet(fahr_, 1001, 1, &reading, &state), SA_OK);
  EXPECT_EQ(reading.Type, SAHPI_SENSOR_READING_TYPE_INT64);
  EXPECT_EQ(reading.Value.SensorInt64, 300);
}

TEST_F(SensorCalls, PrivilegesAndArgumentChecks) {
  // Declared ahead of the table because its calls use them. The value 40 would show up in the
  // sensor if a refused call stored it.
  SaHpiSensorThresholdsT t{};
  t.UpMinor = IntReading(40);
  const SaHpiUint32T delays[16] = {};
  struct Case {
    const char* what;
    SaErrorT got;
    SaErrorT want;
  };
  // The calls run while the table is being built, in the order written, and the loop afterwards
  // only compares results. A new row therefore sees whatever state the rows above it left behind.
  const Case cases[] = {
      {"threshold set without ext_sen", services_.saHpiSensorThresholdsSet(viewer_, 1001, 0, &t),
       SA_ERR_HPI_INSUFFICIENT_PRIVILEGES},
      {"threshold set without record", services_.saHpiSensorThresholdsSet(cel_, 1001, 0, nullptr),
       SA_ERR_HPI_INVALID_PARAMS},
      {"enable set without ext_sen", services_.saHpiSensorEnableSet(viewer_, 1001, 0, SAHPI_FALSE),
       SA_ERR_HPI_INSUFFICIENT_PRIVILEGES},
      {"mask action 2, checked after the privilege", services_.saHpiSensorEventMasksSet(cel_, 1001, 0, 2, 1, 1),
       SA_ERR_HPI_INVALID_PARAMS},
      {"mask action 2 without ext_sen", services_.saHpiSensorEventMasksSet(viewer_, 1001, 0, 2, 1, 1),
       SA_ERR_HPI_INSUFFICIENT_PRIVILEGES},
      {"delay array missing, checked first", services_.ambHpiSensorAssertionDelaySet(viewer_, 1001, 0, 1, nullptr),
       SA_ERR_HPI_INVALID_PARAMS},
      {"delay array given, no ext_sen", services_.ambHpiSensorAssertionDelaySet(viewer_, 1001, 0, 1, delays),
       SA_ERR_HPI_INSUFFICIENT_PRIVILEGES},
      {"type set with category 0", services_.ambHpiSensorTypeSet(cel_, 1001, 0, 5, 0, 0, nullptr),
       SA_ERR_HPI_INVALID_PARAMS},
      {"unknown resource", services_.saHpiSensorEnableSet(0, 1500, 0, SAHPI_TRUE), SA_ERR_HPI_NOT_PRESENT},
      {"unknown sensor", services_.saHpiSensorEnableSet(0, 1001, 7, SAHPI_TRUE), SA_ERR_HPI_NOT_PRESENT},
      {"resource 0 without managed sensors", services_.saHpiSensorEnableSet(0, 0, 1, SAHPI_TRUE),
       SA_ERR_HPI_NOT_PRESENT},
      {"update count of unmapped id", [&] {
         // An unmapped id gives INVALID_RESOURCE here, unlike the enable call above, which answers
         // NOT_PRESENT for the same id 1500.
         SaHpiUint32T c = 0;
         return services_.saHpiRdrUpdateCountGet(cel_, 1500, &c);
       }(), SA_ERR_HPI_INVALID_RESOURCE},
      {"update count of resource 0 without managed sensors", [&] {
         SaHpiUint32T c = 0;
         return services_.saHpiRdrUpdateCountGet(cel_, 0, &c);
       }(), SA_ERR_HPI_NOT_PRESENT},
  };
  for (const Case& c : cases) EXPECT_EQ(c.got, c.want) << c.what;
  EXPECT_FALSE(celsius_->Thresholds.UpMinor.IsSupported);  // nothing refused was stored
  SaHpiSensorTypeT type = 0;
  SaHpiEventCategoryT category = 0;
  // Asks the subsystem directly, so the resource is its local id 1 and not 1001. The type is
  // unchanged, which shows that the refused type set did not take effect.
  ASSERT_EQ(w1_.saHpiSensorTypeGet(1, 1, 0, &type, &category), SA_OK);
  EXPECT_EQ(type, SAHPI_TEMPERATURE);

  // The controller's own session passes every check.
  ASSERT_EQ(services_.saHpiSensorEnableSet(0, 1001, 0, SAHPI_FALSE), SA_OK);
  SaHpiUint8T enabled = 1;
  ASSERT_EQ(services_.saHpiSensorEnableGet(viewer_, 1001, 0, &enabled), SA_OK);
  EXPECT_EQ(enabled, SAHPI_FALSE);
}

TEST_F(SensorCalls, SeveritiesTypeAndInstrumentCalls) {
  // Severities: an empty mask touches nothing; packed one per masked state.
  SaHpiUint32T slots[16] = {};
  // The count goes in as the room in the array and comes out as the number of severities written.
  // An empty mask writes none and leaves the 16 as it was, yet the resource must still exist.
  AmbHpiSensorStateSeveritiesT sev{16, slots};
  EXPECT_EQ(services_.ambHpiSensorStateSeverityGet(cel_, 1001, 0, 0, &sev), SA_OK);
  EXPECT_EQ(sev.NumberOfSeverities, 16);
  EXPECT_EQ(services_.ambHpiSensorStateSeverityGet(cel_, 1500, 0, 0, &sev), SA_ERR_HPI_NOT_PRESENT);
  SaHpiUint32T two[2] = {SAHPI_MAJOR, SAHPI_CRITICAL};
  AmbHpiSensorStateSeveritiesT in{2, two};
  AmbHpiSensorStateSeveritiesT tooFew{1, two};
  // Mask 0x0011 has bits 0 and 4 set, so two severities are needed and a record with one is
  // refused.
  EXPECT_EQ(services_.ambHpiSensorStateSeveritySet(cel_, 1001, 0, 0x0011, &tooFew), SA_ERR_HPI_INVALID_PARAMS);
  // Type and severities in one call.
  ASSERT_EQ(services_.ambHpiSensorTypeSet(cel_, 1001, 0, SAHPI_VOLTAGE, SAHPI_EC_THRESHOLD, 0x0011, &in), SA_OK);
  ASSERT_EQ(services_.ambHpiSensorStateSeverityGet(cel_, 1001, 0, 0x0011, &sev), SA_OK);
  ASSERT_EQ(sev.NumberOfSeverities, 2);
  // The severities are packed in the order of the mask bits: slot 0 belongs to bit 0 and slot 1 to
  // bit 4, not slot 4.
  EXPECT_EQ(slots[0], SAHPI_MAJOR);
  EXPECT_EQ(slots[1], SAHPI_CRITICAL);
  SaHpiUint32T type = 0;
  SaHpiUint8T category = 0;
  ASSERT_EQ(services_.saHpiSensorTypeGet(viewer_, 1001, 0, &type, &category), SA_OK);
  EXPECT_EQ(type, SAHPI_VOLTAGE);
  EXPECT_EQ(services_.saHpiSensorTypeGet(viewer_, 1001, 0, &type, nullptr), SA_ERR_HPI_INVALID_PARAMS);

  // Instrument names: the device keeps it, a resource-updated event follows.
  events_.Take();
  SaHpiTextBufferT name = Text("Inlet air");
  EXPECT_EQ(services_.ambHpiInstrumentNameSet(viewer_, 1001, SAHPI_SENSOR_RDR, 0, &name),
            SA_ERR_HPI_INSUFFICIENT_PRIVILEGES);
  ASSERT_EQ(services_.ambHpiInstrumentNameSet(cel_, 1001, SAHPI_SENSOR_RDR, 0, &name), SA_OK);
  EXPECT_EQ(celsius_->Name(), "Inlet air");
  const auto posted = events_.Take();
  ASSERT_EQ(posted.size(), 1u);
  EXPECT_EQ(posted[0].Event.EventType, SAHPI_ET_RESOURCE);
  EXPECT_EQ(posted[0].Event.Source, 1001u);
  EXPECT_EQ(posted[0].Event.EventDataUnion.ResourceEvent.ResourceEventType, SAHPI_RESE_RESOURCE_UPDATED);
  SaHpiTextBufferT binary = Text("x");
  // Only the data type is changed, so it alone is the reason for the refusal.
  binary.DataType = SAHPI_TL_TYPE_BINARY;
  EXPECT_EQ(services_.ambHpiInstrumentDescriptionSet(cel_, 1001, SAHPI_SENSOR_RDR, 0, &binary),
            SA_ERR_HPI_INVALID_PARAMS);
  SaHpiTextBufferT out{};
  EXPECT_EQ(services_.ambHpiInstrumentNameSetDefault(cel_, 0, SAHPI_SENSOR_RDR, 0, &out), SA_ERR_HPI_INVALID_PARAMS);

  // Counts: the device's RDRs by type; resource 0 by its own rule.
  SaHpiUint32T count = 99;
  ASSERT_EQ(services_.ambHpiInstrumentCountGet(viewer_, 1001, SAHPI_SENSOR_RDR, &count), SA_OK);
  EXPECT_EQ(count, 2u);
  ASSERT_EQ(services_.ambHpiInstrumentCountGet(viewer_, 1001, SAHPI_CTRL_RDR, &count), SA_OK);
  EXPECT_EQ(count, 0u);
  // The services keep a pointer to this local list, so it has to be detached again at the end,
  // before the list is destroyed.
  cAmbSensorList list(&g_AmbConfig);
  services_.SetManagedSensorList(&list);
  ASSERT_EQ(services_.ambHpiInstrumentCountGet(viewer_, 0, SAHPI_CTRL_RDR, &count), SA_OK);
  EXPECT_EQ(count, 0u);
  ASSERT_EQ(services_.ambHpiInstrumentCountGet(viewer_, 0, SAHPI_INVENTORY_RDR, &count), SA_OK);
  // With an empty list resource 0 has no controls but still reports one inventory record.
  EXPECT_EQ(count, 1u);
  EXPECT_EQ(services_.ambHpiInstrumentDescriptionGet(viewer_, 0, SAHPI_CTRL_RDR, 1, &out), SA_ERR_HPI_NOT_PRESENT);
  services_.SetManagedSensorList(nullptr);
}

TEST_F(SensorCalls, CombinedReadAndStateNames) {
  SaHpiSensorReadingT reading{};
  SaHpiEventStateT state = 0;
  SaHpiSensorThresholdsT t{};
  celsius_->Thresholds.UpMajor = IntReading(50);
  SaHpiUint32T slots[16] = {};
  AmbHpiSensorStateSeveritiesT sev{16, slots};
  // The fourth argument asks for the thresholds and the mask 0x0001 for one severity. The unit
  // conversion covers both values in the one answer: 25 °C reads 77 °F, and the threshold of 50 °C
  // reads 50 * 9 / 5 + 32 = 122 °F.
  ASSERT_EQ(services_.ambHpiSensorReadingThresholdsSeverityGet(fahr_, 1001, 0, 1, 0x0001, &reading, &state, &t, &sev),
            SA_OK);
  EXPECT_DOUBLE_EQ(reading.Value.SensorFloat64, 77.0);
  EXPECT_NEAR(t.UpMajor.Value.SensorFloat64, 122.0, 1e-9);
  EXPECT_EQ(sev.NumberOfSeverities, 1);
  // Without the thresholds flag they are left alone.
  SaHpiSensorThresholdsT untouched{};
  ASSERT_EQ(services_.ambHpiSensorReadingThresholdsSeverityGet(cel_, 1001, 0, 0, 0, &reading, &state, &untouched,
                                                               &sev),
            SA_OK);
  EXPECT_FALSE(untouched.UpMajor.IsSupported);

  // Names of the threshold category's states, one per line.
  SaHpiTextBufferT type{}, names{}, more{};
  ASSERT_EQ(services_.ambHpiSensorStatesGet(cel_, SAHPI_TEMPERATURE, SAHPI_EC_THRESHOLD, &type, &names, &more), SA_OK);
  EXPECT_EQ(type.DataLength, 0);
  EXPECT_EQ(more.DataLength, 0);
  // Built from the stated length, since a text buffer need not end with a zero byte.
  const std::string text(reinterpret_cast<char*>(names.Data), names.DataLength);
  // The threshold category has six states, three lower and three upper. Their names are separated
  // by five line breaks, with none after the last.
  EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 5) << text;
  // Sensor type 0 is refused even though the category is valid, and so is a missing output buffer.
  EXPECT_EQ(services_.ambHpiSensorStatesGet(cel_, 0, SAHPI_EC_THRESHOLD, &type, &names, &more),
            SA_ERR_HPI_INVALID_PARAMS);
  EXPECT_EQ(services_.ambHpiSensorStatesGet(cel_, SAHPI_TEMPERATURE, SAHPI_EC_THRESHOLD, &type, nullptr, &more),
            SA_ERR_HPI_INVALID_PARAMS);
}

}  // namespace
}  // namespace apitest
