// Managed-sensor registry against a real (scripted) device subsystem.
#include <condition_variable>
#include <fstream>
#include <map>
#include <mutex>
#include <nlohmann/json.hpp>
#include <sstream>

#include "controller/core/resource0/managed_sensors.h"
#include "common/hpi_text.h"
#include "common/testsupport/test_env.h"
#include "controller/core/device/tests/local_test_subsystem.h"

using namespace devfw;

namespace {

// Tests cAmbSensorList, which gives numbers of its own to the sensors of a lower subsystem, with a
// scripted subsystem and device underneath. Each test adds a device from MakeDevice, starts
// polling and then uses a list in an inner block, so that the list is destroyed before the
// subsystem and device it works on. LowRdr supplies the record that the manage and attach calls
// need, RecordingSink and CountingHost catch what the list sends out, and ReadJson shows what
// reached the disk. In the checks, attachment state 0 is a free number, 1 a pending one and 2 an
// attached one. This session id is used for the calls to the lower subsystem.
constexpr SaHpiSessionIdT kSid = 1;

// A sensor whose reading is a signed 64-bit integer.
class cIntSensor : public cScriptedSensor {
 public:
  // The type in the sensor record is set to match what GetSensorReading delivers, before the
  // device hands the record out.
  explicit cIntSensor(cAmbLocalDevice* owner) : cScriptedSensor(owner) {
    SensorRec().DataFormat.ReadingType = SAHPI_SENSOR_READING_TYPE_INT64;
  }
  // Leaves the event state as the caller passed it.
  SaErrorT GetSensorReading(SaHpiSensorReadingT* reading, SaHpiEventStateT*) override {
    reading->IsSupported = SAHPI_TRUE;
    reading->Type = SAHPI_SENSOR_READING_TYPE_INT64;
    reading->Value.SensorInt64 = IntValue;
    return SA_OK;
  }
  // The raw value, without any offset; the test sets it before polling starts.
  int64_t IntValue = 0;
};

// Keeps a copy of each event and ignores the records that come with it. The lock lets a test count
// while another thread posts.
struct RecordingSink : cAmbSensorListEventSink {
  void PostEvent(const SaHpiEventT& event, const SaHpiRdrT*, const SaHpiRptEntryT*) override {
    std::lock_guard<std::mutex> g(mutex);
    events.push_back(event);
  }
  size_t Count() {
    std::lock_guard<std::mutex> g(mutex);
    return events.size();
  }
  std::mutex mutex;
  std::vector<SaHpiEventT> events;
};

// Counts the readings that reach each managed number through the low
// sensors' callbacks.
struct CountingHost : cAmbSensorListHost {
  // Answers 0 and leaves both output pointers unwritten; the test using this host passes the
  // subsystem directly.
  int FindLowInterfaceByName(const std::string&, cAmbLowInterface**, SaHpiSessionIdT*) override { return 0; }
  void HandleManagedSensorReading(uint32_t number, const SaHpiSensorReadingT&, SaHpiEventStateT) override {
    std::lock_guard<std::mutex> g(mutex);
    ++readings[number];
    changed.notify_all();
  }
  // A number that has had no reading yet gets an entry of 0 here, so the caller need not check for
  // it.
  size_t Readings(uint32_t number) {
    std::lock_guard<std::mutex> g(mutex);
    return readings[number];
  }
  // Whether `number` has more than `than` readings before the deadline.
  bool WaitForMore(uint32_t number, size_t than, std::chrono::seconds within) {
    std::unique_lock<std::mutex> g(mutex);
    // Tested again at each wake-up and once more at the deadline, so readings of other numbers do
    // not end the wait.
    return changed.wait_for(g, within, [&] { return readings[number] > than; });
  }
  std::mutex mutex;
  std::condition_variable changed;
  std::map<uint32_t, size_t> readings;
};

// A device whose sensors carry the device's entity path (as drivers set it).
std::shared_ptr<cTestDevice> MakeDevice(cAmbLocalSubsystem* sub, int sensors, SaHpiEntityLocationT location = 1) {
  auto dev = std::make_shared<cTestDevice>(sub, sensors);
  // The location tells devices apart. The reattach test relies on two devices made with the
  // default of 1 having the same entity path.
  dev->RptEntry.ResourceEntity.Entry[0] = {SAHPI_ENT_EXTERNAL_ENVIRONMENT, location};
  for (auto& s : dev->Sensors) s->Rdr.Entity = dev->RptEntry.ResourceEntity;
  return dev;
}

// A failed lookup is reported as a test failure, but the caller still gets a zeroed record and
// goes on.
SaHpiRdrT LowRdr(cAmbLocalSubsystem& sub, SaHpiResourceIdT rid, SaHpiSensorNumT num) {
  SaHpiRdrT rdr{};
  EXPECT_EQ(sub.saHpiRdrGetByInstrumentId(kSid, rid, SAHPI_SENSOR_RDR, num, &rdr), SA_OK);
  return rdr;
}

nlohmann::json ReadJson(const std::string& path) {
  std::ifstream in(path);
  std::stringstream ss;
  ss << in.rdbuf();
  // A missing or damaged file makes parse throw, which fails the test.
  return nlohmann::json::parse(ss.str());
}

class ManagedSensorsTest : public DevfwTest {
 protected:
  void SetUp() override {
    DevfwTest::SetUp();
    cfg_.Load(dir_);
  }
  // Belongs to the fixture and so outlives the lists, which are locals of the test bodies.
  cAmbConfig cfg_;
};

}  // namespace

TEST_F(ManagedSensorsTest, AttachAboveHighestNumberLeavesFreePlaceholdersAndSavesThem) {
  cTestSubsystem sub("MsAttach");
  auto dev = MakeDevice(&sub, 4);
  ASSERT_TRUE(sub.AddDevice(dev, cAmbLocalSubsystem::kAnyIndex));
  sub.StartPolling();
  {
    cAmbSensorList list(&cfg_);
    RecordingSink sink;
    const SaHpiResourceIdT rid = dev->ResourceId;
    uint32_t n = 0;
    // Without the create flag nothing is made.
    EXPECT_EQ(list.ambHpiSensorManage(&sub, kSid, rid, 0, LowRdr(sub, rid, 0), false, &n, &sink),
              SA_ERR_HPI_INVALID_STATE);
    // Numbers start at 1, not 0.
    ASSERT_EQ(list.ambHpiSensorManage(&sub, kSid, rid, 0, LowRdr(sub, rid, 0), true, &n, &sink), SA_OK);
    EXPECT_EQ(n, 1u);
    // A second manage of the same low sensor gives the same number.
    ASSERT_EQ(list.ambHpiSensorManage(&sub, kSid, rid, 0, LowRdr(sub, rid, 0), true, &n, &sink), SA_OK);
    EXPECT_EQ(n, 1u);
    ASSERT_EQ(list.ambHpiSensorManage(&sub, kSid, rid, 1, LowRdr(sub, rid, 1), true, &n, &sink), SA_OK);
    EXPECT_EQ(n, 2u);
    ASSERT_EQ(list.HighestNumber(), 2u);

    // Two numbers exist, so attaching at 5 also makes 3 and 4 as free placeholders.
    ASSERT_EQ(list.ambHpiSensorAttach(5, &sub, kSid, rid, 2, LowRdr(sub, rid, 2), &sink), SA_OK);
    EXPECT_EQ(list.HighestNumber(), 5u);
    // Starts at a value that is no attachment state, so a call that wrote nothing would be
    // noticed.
    uint32_t state = 99;
    for (uint32_t free : {3u, 4u}) {
      ASSERT_EQ(list.ambHpiSensorAttachStateGet(free, &state, nullptr, nullptr, nullptr, nullptr), SA_OK);
      EXPECT_EQ(state, 0u) << free;
    }
    std::string iface;
    SaHpiResourceIdT lowRid = 99;
    SaHpiSensorNumT lowNum = 99;
    ASSERT_EQ(list.ambHpiSensorAttachStateGet(5, &state, &iface, &lowRid, &lowNum, nullptr), SA_OK);
    EXPECT_EQ(state, 2u);
    EXPECT_EQ(iface, "MsAttach");
    EXPECT_EQ(lowNum, 2u);
    // Counts the attached numbers 1, 2 and 5 and leaves out the two placeholders.
    EXPECT_EQ(list.ambHpiInstrumentCountGet(), 3u);

    // Refusals change nothing.
    EXPECT_EQ(list.ambHpiSensorAttach(1001, &sub, kSid, rid, 3, LowRdr(sub, rid, 3), &sink), SA_ERR_HPI_INVALID_PARAMS);
    EXPECT_EQ(list.ambHpiSensorAttach(3, &sub, kSid, rid, 2, LowRdr(sub, rid, 2), &sink), SA_ERR_HPI_INVALID_STATE)
        << "low sensor already managed as 5";
    // Fails on both grounds: number 1 is in use and the low sensor is already managed as 5.
    EXPECT_EQ(list.ambHpiSensorAttach(1, &sub, kSid, rid, 2, LowRdr(sub, rid, 2), &sink), SA_ERR_HPI_INVALID_STATE);
    EXPECT_EQ(list.HighestNumber(), 5u);

    // No save was requested; the attach calls wrote the file themselves, and the refused ones left
    // its five records alone.
    nlohmann::json j = ReadJson(dir_ + "/managed_sensors.cfg");
    ASSERT_TRUE(j.is_array());
    ASSERT_EQ(j.size(), 5u);
    // The states of numbers 1 to 5 in order; the two zeros are the placeholders.
    const uint32_t states[] = {2, 2, 0, 0, 2};
    for (size_t i = 0; i < 5; ++i) {
      EXPECT_EQ(j[i]["Number"].get<uint32_t>(), i + 1);
      EXPECT_EQ(j[i]["AttachmentState"].get<uint32_t>(), states[i]) << i;
    }
    EXPECT_EQ(j[4]["MappedSensor"]["Interface"], "MsAttach");
    EXPECT_EQ(j[4]["MappedSensor"]["SensorNumber"].get<uint32_t>(), 2u);
    EXPECT_EQ(j[2]["MappedSensor"]["Interface"], "");
    EXPECT_EQ(j[4]["Name"], "Scripted");  // filled from the low RDR at attach
    ASSERT_TRUE(j[4].contains("EntityPath"));

    // Detach frees the number; a free sensor cannot be detached again.
    EXPECT_EQ(list.ambHpiSensorDetach(5, &sink), SA_OK);
    // The number still exists but is free, so the state is wrong; number 9 was never made and is
    // therefore not present.
    EXPECT_EQ(list.ambHpiSensorDetach(5, &sink), SA_ERR_HPI_INVALID_STATE);
    EXPECT_EQ(list.ambHpiSensorDetach(9, &sink), SA_ERR_HPI_NOT_PRESENT);
    sub.Terminate();
  }
}

// On a full partition every change of the list answers -1004 and changes
// nothing: not the file, not the list in memory (numbers, attachments,
// texts), and no event tells of it.
TEST_F(ManagedSensorsTest, ChangesThatCannotBeSavedChangeNothing) {
  cTestSubsystem sub("MsFull");
  auto dev = MakeDevice(&sub, 3);
  // A small interval, so that new readings reach the host soon enough for the wait near the end.
  dev->Sensors[0]->SetPollingInterval(20);
  ASSERT_TRUE(sub.AddDevice(dev, cAmbLocalSubsystem::kAnyIndex));
  sub.StartPolling();
  {
    CountingHost host;  // outlives the list, whose sensors call it
    cAmbSensorList list(&cfg_);
    list.SetHost(&host);
    RecordingSink sink;
    const SaHpiResourceIdT rid = dev->ResourceId;
    uint32_t n = 0;
    ASSERT_EQ(list.ambHpiSensorManage(&sub, kSid, rid, 0, LowRdr(sub, rid, 0), true, &n, &sink), SA_OK);
    SaHpiTextBufferT name{}, other{};
    AmbSetTextBuffer(name, "Rack inlet");
    AmbSetTextBuffer(other, "Rack outlet");
    ASSERT_EQ(list.ambHpiSensorNameSet(n, &name, &sink), SA_OK);
    // Number 2 stays free.
    ASSERT_EQ(list.ambHpiSensorAttach(3, &sub, kSid, rid, 2, LowRdr(sub, rid, 2), &sink), SA_OK);
    const std::string file = dir_ + "/managed_sensors.cfg";
    // The file and the event count are noted before the refused calls and compared with the state
    // after them.
    const nlohmann::json saved = ReadJson(file);
    const size_t events = sink.Count();
    {
      // The limit lasts for this block only; the manage call further down needs saving to work
      // again.
      amb::testsupport::FileSizeLimit full(1);
      uint32_t made = 0;
      // The free number 2, then a new one.
      EXPECT_EQ(list.ambHpiSensorManage(&sub, kSid, rid, 1, LowRdr(sub, rid, 1), true, &made, &sink),
                SA_ERR_HPI_INTERNAL_ERROR);
      // Number 5 would also need a placeholder 4, so the undo has to remove both; the check for a
      // highest number of 3 covers this.
      EXPECT_EQ(list.ambHpiSensorAttach(5, &sub, kSid, rid, 1, LowRdr(sub, rid, 1), &sink), SA_ERR_HPI_INTERNAL_ERROR);
      EXPECT_EQ(list.ambHpiSensorNameSet(n, &other, &sink), SA_ERR_HPI_INTERNAL_ERROR);
      EXPECT_EQ(list.ambHpiSensorCoordinatesSet(n, &other, nullptr, nullptr, false), SA_ERR_HPI_INTERNAL_ERROR);
      EXPECT_EQ(list.ambHpiSensorDetach(n, &sink), SA_ERR_HPI_INTERNAL_ERROR);
    }
    EXPECT_EQ(ReadJson(file), saved);
    EXPECT_EQ(sink.Count(), events);
    EXPECT_EQ(list.HighestNumber(), 3u);
    // Number 1 is still attached, 2 is still free and 3 is still attached.
    for (const auto& [number, attached] : {std::pair{n, 2u}, std::pair{2u, 0u}, std::pair{3u, 2u}}) {
      uint32_t state = 9;
      ASSERT_EQ(list.ambHpiSensorAttachStateGet(number, &state, nullptr, nullptr, nullptr, nullptr), SA_OK);
      EXPECT_EQ(state, attached) << number;
    }
    SaHpiTextBufferT got{}, x{}, y{}, z{};
    ASSERT_EQ(list.ambHpiSensorNameGet(n, &got), SA_OK);
    EXPECT_EQ(HpiTextBufferString(got), "Rack inlet");
    ASSERT_EQ(list.ambHpiSensorCoordinatesGet(n, &x, &y, &z, nullptr), SA_OK);
    EXPECT_EQ(HpiTextBufferString(x), "");
    // The refused detach left the sensor fed by its low sensor's readings.
    EXPECT_TRUE(host.WaitForMore(n, host.Readings(n), std::chrono::seconds(30)));
    // The low sensor the refused calls named is still free for the number
    // that is, and the list still knows its own.
    uint32_t next = 0;
    // Succeeds only if the refused calls left no trace of low sensor 1. The free number 2 is used
    // before a new number 4 is made.
    ASSERT_EQ(list.ambHpiSensorManage(&sub, kSid, rid, 1, LowRdr(sub, rid, 1), true, &next, &sink), SA_OK);
    EXPECT_EQ(next, 2u);
    // Both lookups must lead to the same object, so the refused detach did not take the sensor out
    // of either.
    EXPECT_EQ(list.FindByLowSensor(&sub, rid, 0), list.FindByNumber(n));
    EXPECT_EQ(ReadJson(file).size(), 3u);
    sub.Terminate();
  }
}

// Sets the same offsets on an integer and a float sensor, both with a raw value of 20, and
// compares the adjusted reading with the direct one.
TEST_F(ManagedSensorsTest, OffsetIsAddedToIntegerAndFloatReadings) {
  cTestSubsystem sub("MsOffset");
  auto dev = MakeDevice(&sub, 1);
  auto intSensor = std::make_shared<cIntSensor>(dev.get());
  // MakeDevice gave its entity path only to the sensors it made, so this added one has to be given
  // it by hand.
  intSensor->Rdr.Entity = dev->RptEntry.ResourceEntity;
  dev->AddSignal(intSensor);
  ASSERT_TRUE(sub.AddDevice(dev, cAmbLocalSubsystem::kAnyIndex));
  dev->Sensor(0).Last = 20.0;
  intSensor->IntValue = 20;
  sub.StartPolling();
  {
    cAmbSensorList list(&cfg_);
    const SaHpiResourceIdT rid = dev->ResourceId;
    uint32_t floatNum = 0;
    uint32_t intNum = 0;
    ASSERT_EQ(list.ambHpiSensorManage(&sub, kSid, rid, 0, LowRdr(sub, rid, 0), true, &floatNum, nullptr), SA_OK);
    ASSERT_EQ(list.ambHpiSensorManage(&sub, kSid, rid, intSensor->Number, LowRdr(sub, rid, intSensor->Number), true,
                                      &intNum, nullptr),
              SA_OK);

    struct Case {
      double offset;
      int64_t intWant;
      double floatWant;
    };
    // For integers the offset itself is cut towards zero before it is added: 1.7 counts as 1 and
    // gives 21, and -0.5 counts as 0 and gives 20, although 19.5 cut as a sum would be 19. Floats
    // take the full offset. The row with 0.0 shows that a new offset replaces the old one and does
    // not add to it.
    for (const Case& c : {Case{1.7, 21, 21.7}, Case{-0.5, 20, 19.5}, Case{0.0, 20, 20.0}}) {
      SCOPED_TRACE(c.offset);
      ASSERT_EQ(list.ambHpiSensorOffsetSet(intNum, c.offset), SA_OK);
      ASSERT_EQ(list.ambHpiSensorOffsetSet(floatNum, c.offset), SA_OK);
      SaHpiSensorReadingT r{};
      SaHpiEventStateT st = 0;
      ASSERT_EQ(list.saHpiSensorReadingGet(intNum, &r, &st), SA_OK);
      EXPECT_EQ(r.Type, SAHPI_SENSOR_READING_TYPE_INT64);
      EXPECT_EQ(r.Value.SensorInt64, c.intWant);
      ASSERT_EQ(list.saHpiSensorReadingGet(floatNum, &r, &st), SA_OK);
      EXPECT_DOUBLE_EQ(r.Value.SensorFloat64, c.floatWant);
      // The direct reading request is the raw reading.
      ASSERT_EQ(list.ambSensorReadingGet(intNum, &r, &st), SA_OK);
      // The lower sensor's value is unchanged, whatever offset is set.
      EXPECT_EQ(r.Value.SensorInt64, 20);
    }
    double offset = 0;
    // An unknown number and a null output are told apart: the first is not present, the second an
    // invalid parameter.
    EXPECT_EQ(list.ambHpiSensorOffsetGet(99, &offset), SA_ERR_HPI_NOT_PRESENT);
    EXPECT_EQ(list.ambHpiSensorOffsetGet(intNum, nullptr), SA_ERR_HPI_INVALID_PARAMS);
    SaHpiSensorReadingT r{};
    EXPECT_EQ(list.saHpiSensorReadingGet(99, &r, nullptr), SA_ERR_HPI_NOT_PRESENT);
    sub.Terminate();
  }
}

// Gives a managed sensor a name, thresholds, masks and a polling interval, takes its device away,
// and checks that a new device at the same place receives all but the masks again, and that the
// name is kept.
TEST_F(ManagedSensorsTest, RemovedResourceReattachesAndGetsItsStoredSettingsBack) {
  cTestSubsystem sub("MsReattach");
  auto dev = MakeDevice(&sub, 1);
  ASSERT_TRUE(sub.AddDevice(dev, cAmbLocalSubsystem::kAnyIndex));
  sub.StartPolling();
  {
    cAmbSensorList list(&cfg_);
    list.SetLogCapacity(4);
    RecordingSink sink;
    const SaHpiResourceIdT rid = dev->ResourceId;
    uint32_t n = 0;
    ASSERT_EQ(list.ambHpiSensorManage(&sub, kSid, rid, 0, LowRdr(sub, rid, 0), true, &n, &sink), SA_OK);
    SaHpiTextBufferT name{};
    AmbSetTextBuffer(name, "Rack inlet");
    ASSERT_EQ(list.ambHpiSensorNameSet(n, &name, &sink), SA_OK);

    // Only the two upper limits are filled in; the rest stay zeroed and so are marked as not
    // supported.
    SaHpiSensorThresholdsT t{};
    t.UpMinor = cScriptedSensor::Float(30);
    t.UpMajor = cScriptedSensor::Float(40);
    ASSERT_EQ(list.saHpiSensorThresholdsSet(n, &t), SA_OK);
    ASSERT_EQ(list.saHpiSensorEventMasksSet(n, SAHPI_SENS_ADD_EVENTS_TO_MASKS, 0x04, 0), SA_OK);
    // Taking back the bit just added moves 0x04 from the set mask to the clear mask. The list
    // remembers it as a bit to be cleared and does not merely forget it.
    ASSERT_EQ(list.saHpiSensorEventMasksSet(n, SAHPI_SENS_REMOVE_EVENTS_FROM_MASKS, 0x04, 0), SA_OK);
    ASSERT_EQ(list.ambHpiSensorPollIntervalSet(n, 2500), SA_OK);
    // Held across the removal, so the checks after the reattach look at the same object.
    std::shared_ptr<cAmbSensor> managed = list.FindByNumber(n);
    ASSERT_TRUE(managed);
    EXPECT_EQ(managed->AssertionMaskSet, 0u);
    EXPECT_EQ(managed->AssertionMaskClear, 0x04u);
    auto oldBuffer = managed->LogBuffer();
    ASSERT_TRUE(oldBuffer);

    // The resource goes away: pending, identity and texts kept.
    const size_t eventsBefore = sink.Count();
    ASSERT_TRUE(sub.RemoveDevice(rid));
    // The test passes on the removal itself, after the device has left the subsystem.
    list.OnResourceDeleted(&sub, rid, &sink);
    EXPECT_EQ(sink.Count(), eventsBefore + 1);
    uint32_t state = 0;
    ASSERT_EQ(list.ambHpiSensorAttachStateGet(n, &state, nullptr, nullptr, nullptr, nullptr), SA_OK);
    // Pending: the number and its settings are kept, but its record can no longer be fetched.
    EXPECT_EQ(state, 1u);
    SaHpiRdrT rdr{};
    EXPECT_EQ(list.saHpiRdrGetByInstrumentId(SAHPI_SENSOR_RDR, n, &rdr), SA_ERR_HPI_NOT_PRESENT);

    // A new device at the same place, with factory settings.
    auto dev2 = MakeDevice(&sub, 1);
    // Added under the old resource id, so the next step can show that the id alone is not enough
    // for a match.
    ASSERT_TRUE(sub.AddDevice(dev2, rid));
    SaHpiSensorThresholdsT before{};
    ASSERT_EQ(sub.saHpiSensorThresholdsGet(kSid, rid, 0, &before), SA_OK);
    // Makes sure the new device does not already have the limit of 30, or the comparison after the
    // reattach would prove nothing.
    ASSERT_FALSE(before.UpMinor.IsSupported && before.UpMinor.Value.SensorFloat64 == 30.0);

    // A resource of another subtree leaves it pending.
    SaHpiEntityPathT other = dev2->RptEntry.ResourceEntity;
    // Location 7 instead of 1; subsystem and resource id stay the same, so only the entity path
    // differs.
    other.Entry[0].EntityLocation = 7;
    list.OnResourceAdded(kSid, &sub, rid, other, &sink);
    ASSERT_EQ(list.ambHpiSensorAttachStateGet(n, &state, nullptr, nullptr, nullptr, nullptr), SA_OK);
    EXPECT_EQ(state, 1u);

    list.OnResourceAdded(kSid, &sub, rid, dev2->RptEntry.ResourceEntity, &sink);
    ASSERT_EQ(list.ambHpiSensorAttachStateGet(n, &state, nullptr, nullptr, nullptr, nullptr), SA_OK);
    EXPECT_EQ(state, 2u);
    // One event for the removal and one for the reattach; the resource with the other path caused
    // none.
    EXPECT_EQ(sink.Count(), eventsBefore + 2);
    SaHpiSensorThresholdsT after{};
    // Read from the subsystem and not from the list, which shows that the stored limits reached
    // the new low sensor.
    ASSERT_EQ(sub.saHpiSensorThresholdsGet(kSid, rid, 0, &after), SA_OK);
    ASSERT_TRUE(after.UpMinor.IsSupported);
    EXPECT_EQ(after.UpMinor.Value.SensorFloat64, 30.0);
    EXPECT_EQ(after.UpMajor.Value.SensorFloat64, 40.0);
    SaHpiUint32T interval = 0;
    ASSERT_EQ(sub.ambHpiSensorPollIntervalGet(kSid, rid, 0, &interval), SA_OK);
    EXPECT_EQ(interval, 2500u);
    EXPECT_TRUE(LogContains("cAmbSensor::PropagateToLowSensor invoked for sensor 1"));
    // The buffer is renewed; the name stays and shows in the rewritten RDR.
    EXPECT_NE(managed->LogBuffer(), oldBuffer);
    ASSERT_EQ(list.saHpiRdrGetByInstrumentId(SAHPI_SENSOR_RDR, n, &rdr), SA_OK);
    // Managed sensor records are numbered from 0x20000, so number 1 has record id 0x20001.
    EXPECT_EQ(rdr.RecordId, 0x20000u + n);
    // The record carries the managed number, not the low sensor's number 0.
    EXPECT_EQ(rdr.RdrTypeUnion.SensorRec.Num, n);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(rdr.IdString.Data), rdr.IdString.DataLength), "Rack inlet");
    // The managed record is placed under the system chassis and no longer under the external
    // environment entity of the device.
    EXPECT_EQ(rdr.Entity.Entry[0].EntityType, SAHPI_ENT_SYSTEM_CHASSIS);
    sub.Terminate();
  }
}

// Plays a restart with two lists and two configurations, and moves the entity path to another
// sensor number in between.
TEST_F(ManagedSensorsTest, RestartAttachesToTheSensorThatMovedAndPushesSettings) {
  cTestSubsystem sub("MsRestart");
  auto dev = MakeDevice(&sub, 2);
  ASSERT_TRUE(sub.AddDevice(dev, cAmbLocalSubsystem::kAnyIndex));
  sub.StartPolling();
  const SaHpiResourceIdT rid = dev->ResourceId;
  {
    cAmbSensorList list(&cfg_);
    uint32_t n = 0;
    ASSERT_EQ(list.ambHpiSensorManage(&sub, kSid, rid, 1, LowRdr(sub, rid, 1), true, &n, nullptr), SA_OK);
    SaHpiSensorThresholdsT t{};
    t.LowMinor = cScriptedSensor::Float(5);
    ASSERT_EQ(list.saHpiSensorThresholdsSet(n, &t), SA_OK);
    ASSERT_EQ(list.ambHpiSensorOffsetSet(n, 0.25), SA_OK);
    SaHpiTextBufferT z{};
    AmbSetTextBuffer(z, "abc");
    // With the numeric flag set, a text that does not start with a number is refused. The next one
    // is accepted and stored as "12", without the leading blank and the letters.
    EXPECT_EQ(list.ambHpiSensorCoordinatesSet(n, nullptr, nullptr, &z, true), SA_ERR_HPI_INVALID_PARAMS);
    AmbSetTextBuffer(z, " 12abc");
    ASSERT_EQ(list.ambHpiSensorCoordinatesSet(n, nullptr, nullptr, &z, true), SA_OK);
    // The subsystem is still running when this list is destroyed, so the low sensors must stop
    // calling into it first.
    list.UnregisterCallbacks();
  }
  // "After the restart" the sensor sits at number 0 with a distinct path.
  dev->Sensors[0]->Rdr.Entity.Entry[0].EntityLocation = 9;
  // Copied before sensor 1 is given location 8. Sensor 0 then holds the path that was saved with
  // the managed sensor, and sensor 1 no longer matches it.
  SaHpiEntityPathT moved = dev->Sensors[1]->Rdr.Entity;
  dev->Sensors[1]->Rdr.Entity.Entry[0].EntityLocation = 8;
  dev->Sensors[0]->Rdr.Entity = moved;
  {
    // A new configuration read from disk, so only what the first list saved can come back.
    cAmbConfig reloaded;
    reloaded.Load(dir_);
    cAmbSensorList list(&reloaded);
    // Load alone has to find and attach the low sensor; nothing is managed by hand in this block.
    ASSERT_TRUE(list.Load());
    std::string iface;
    uint32_t state = 0;
    SaHpiSensorNumT lowNum = 99;
    ASSERT_EQ(list.ambHpiSensorAttachStateGet(1, &state, &iface, nullptr, &lowNum, nullptr), SA_OK);
    EXPECT_EQ(state, 2u);
    // The saved number was 1. The sensor with the saved entity path is now number 0, and the path
    // decides.
    EXPECT_EQ(lowNum, 0u);
    EXPECT_TRUE(LogContains("found a different sensor"));
    SaHpiSensorThresholdsT after{};
    // Low sensor 0 was never given this limit by the test, so it must have come from the saved
    // settings.
    ASSERT_EQ(sub.saHpiSensorThresholdsGet(kSid, rid, 0, &after), SA_OK);
    ASSERT_TRUE(after.LowMinor.IsSupported);
    EXPECT_EQ(after.LowMinor.Value.SensorFloat64, 5.0);
    double offset = 0;
    ASSERT_EQ(list.ambHpiSensorOffsetGet(1, &offset), SA_OK);
    EXPECT_EQ(offset, 0.25);
    SaHpiTextBufferT z{};
    SaHpiBoolT numeric = SAHPI_FALSE;
    ASSERT_EQ(list.ambHpiSensorCoordinatesGet(1, nullptr, nullptr, &z, &numeric), SA_OK);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(z.Data), z.DataLength), "12");
    EXPECT_TRUE(numeric);
    // Needed here too, since the subsystem is terminated only after this list is gone.
    list.UnregisterCallbacks();
  }
  sub.Terminate();
}

// Checks the order and the gaps of a walk over the records: attached sensors by number, then the
// inventory.
TEST_F(ManagedSensorsTest, RdrWalkAndInventory) {
  cTestSubsystem sub("MsRdr");
  auto dev = MakeDevice(&sub, 3);
  ASSERT_TRUE(sub.AddDevice(dev, cAmbLocalSubsystem::kAnyIndex));
  sub.StartPolling();
  {
    cAmbSensorList list(&cfg_);
    const SaHpiResourceIdT rid = dev->ResourceId;
    SaHpiRdrT rdr{};
    SaHpiEntryIdT next = 0;
    // Nothing attached and no inventory.
    EXPECT_EQ(list.saHpiRdrGet(SAHPI_FIRST_ENTRY, &next, &rdr), SA_ERR_HPI_NOT_PRESENT);
    SaHpiIdrInfoT info{};
    EXPECT_EQ(list.saHpiIdrInfoGet(0, &info), SA_ERR_HPI_NOT_PRESENT);
    // A file that does not exist is answered with 0.
    EXPECT_EQ(list.BuildInventory((root_ + "/no_such_fru").c_str()), 0);

    uint32_t n = 0;
    for (SaHpiSensorNumT s = 0; s < 3; ++s) {
      ASSERT_EQ(list.ambHpiSensorManage(&sub, kSid, rid, s, LowRdr(sub, rid, s), true, &n, nullptr), SA_OK);
    }
    // Leaves number 2 as a gap that the walk has to step over.
    ASSERT_EQ(list.ambHpiSensorDetach(2, nullptr), SA_OK);

    // With an inventory file present (content need not parse).
    const std::string fru = root_ + "/fru.bin";
    // The temporary stream is closed at the end of this statement, so the whole file is on disk
    // before BuildInventory reads it.
    std::ofstream(fru) << std::string(64, '\0');
    ASSERT_EQ(list.BuildInventory(fru.c_str()), 1);
    EXPECT_TRUE(LogContains("cAmbSensorList::BuildInventory: in a file"));
    // There is a single inventory, with id 0.
    EXPECT_EQ(list.saHpiIdrInfoGet(1, &info), SA_ERR_HPI_NOT_PRESENT);
    EXPECT_EQ(list.saHpiIdrInfoGet(0, nullptr), SA_ERR_HPI_INVALID_PARAMS);

    std::vector<SaHpiEntryIdT> walk;
    SaHpiEntryIdT entry = SAHPI_FIRST_ENTRY;
    // The limit of ten ends the test with a failed comparison, not an endless loop, if the last
    // entry never comes.
    while (entry != SAHPI_LAST_ENTRY && walk.size() < 10) {
      ASSERT_EQ(list.saHpiRdrGet(entry, &next, &rdr), SA_OK);
      walk.push_back(rdr.RecordId);
      entry = next;
    }
    // Numbers 1 and 3 at 0x20000 plus the number, without the detached 2, and the inventory at
    // 0x30000.
    EXPECT_EQ(walk, (std::vector<SaHpiEntryIdT>{0x20001, 0x20003, 0x30000}));
    // The variable still holds the last record of the walk.
    EXPECT_EQ(rdr.RdrType, SAHPI_INVENTORY_RDR);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(rdr.IdString.Data), rdr.IdString.DataLength), "System Inventory");
    // Any RDR type finds a managed sensor by its number.
    ASSERT_EQ(list.saHpiRdrGetByInstrumentId(SAHPI_CTRL_RDR, 3, &rdr), SA_OK);
    EXPECT_EQ(rdr.RecordId, 0x20003u);
    // A detached number has no record, yet its update count below can still be asked for.
    EXPECT_EQ(list.saHpiRdrGetByInstrumentId(SAHPI_SENSOR_RDR, 2, &rdr), SA_ERR_HPI_NOT_PRESENT);
    SaHpiUint32T count = 0;
    EXPECT_EQ(list.saHpiInstrumentUpdateCountGet(SAHPI_SENSOR_RDR, 2, &count), SA_OK);  // any state
    EXPECT_EQ(list.saHpiInstrumentUpdateCountGet(SAHPI_SENSOR_RDR, 2, nullptr), SA_ERR_HPI_INVALID_PARAMS);
    sub.Terminate();
  }
}
