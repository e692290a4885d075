// Sensor data log: ring, statistics, settings and the log thread.
#include <atomic>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <thread>

#include "controller/core/resource0/managed_sensors.h"
#include "controller/core/resource0/sensor_data_log.h"
#include "controller/core/device/tests/local_test_subsystem.h"
#include "common/testsupport/readings.h"

using namespace devfw;

namespace {

// Checks the log by feeding it known readings and comparing the stored records with values worked
// out by hand. In the ring test a reading goes from a managed sensor into that sensor's buffer, a
// close turns the interval into a record in the current slot, and the record is then read back by
// slot index. Closing by hand against a fake clock makes slots and timestamps exact without
// waiting. The last test starts the real log thread instead and checks how it starts and stops.
constexpr SaHpiSessionIdT kSid = 1;

// Nanoseconds: the ring test advances it by 30000000000 per record, which matches its 30 second
// interval.
std::atomic<int64_t> g_fakeNow{0};
int64_t FakeNow() { return g_fakeNow.load(); }

constexpr auto Int = amb::testsupport::IntReading;

class SensorLogTest : public DevfwTest {
 protected:
  void SetUp() override {
    DevfwTest::SetUp();
    cfg_.Load(dir_);
  }
  // The clock source is set on the class, not on one log, so without this reset the fake clock
  // would carry over into later tests.
  void TearDown() override {
    cAmbSensorLog::SetWallClockSource(nullptr);
    DevfwTest::TearDown();
  }
  // Closes one record with the registry lock held, as the log thread does.
  static void Close(cAmbSensorList& list, cAmbSensorLog& log, int64_t now) {
    g_fakeNow = now;
    std::lock_guard<amb::cAmbRecursiveLock> g(list.Lock());
    log.WriteNewLogEntries();
  }
  cAmbConfig cfg_;
};

}  // namespace

// Twenty closes, k = 0 to 19, go to slot k % 16, so the last record lands in slot 3 and slot 4
// becomes the one being accumulated. That leaves 15 readable records, k = 5 to 19, with the oldest
// in slot 5.
TEST_F(SensorLogTest, RingOfSixteenAfterTwentyRecordsAndIntervalStatistics) {
  cTestSubsystem sub("LogRing");
  auto dev = std::make_shared<cTestDevice>(&sub, 2);
  ASSERT_TRUE(sub.AddDevice(dev, cAmbLocalSubsystem::kAnyIndex));
  sub.StartPolling();
  cAmbSensorList list(&cfg_);
  uint32_t n1 = 0;
  SaHpiRdrT rdr{};
  ASSERT_EQ(sub.saHpiRdrGetByInstrumentId(kSid, dev->ResourceId, SAHPI_SENSOR_RDR, 0, &rdr), SA_OK);
  // The sensor number comes back in n1, and the lookups below use it as their key.
  ASSERT_EQ(list.ambHpiSensorManage(&sub, kSid, dev->ResourceId, 0, rdr, true, &n1, nullptr), SA_OK);
  // Stop the polling so that only the readings below reach the buffers.
  sub.Terminate();

  cAmbSensorLog::SetWallClockSource(&FakeNow);
  cAmbSensorLog log(list, 16, 30);
  // Has to follow ambHpiSensorManage, since the sensor must already be in the list to get the
  // buffer asserted below.
  log.CreateSensorBuffers();
  std::shared_ptr<cAmbSensor> s1 = list.FindByNumber(n1);
  ASSERT_TRUE(s1 && s1->LogBuffer());

  int32_t first = -1;
  int32_t last = -1;
  int64_t ts = 0;
  int32_t next = 0;
  EXPECT_FALSE(log.GetFirstLastEntry(&first, &last)) << "nothing closed yet";
  EXPECT_EQ(log.GetEntryTimestamp(0, &ts, &next), -1);

  const int64_t base = 1700000000123456789LL;
  // These 19 closes see no readings. They still advance the ring and stamp a time, which is why
  // slot 2 has a timestamp but no sensor data.
  for (int k = 0; k < 19; ++k) Close(list, log, base + k * 30000000000LL);
  // Readings 1 and 3 and two event states in the last interval.
  s1->OnReading(Int(1), 0x01);
  s1->OnReading(Int(3), 0x04);
  Close(list, log, base + 19 * 30000000000LL);

  ASSERT_TRUE(log.GetFirstLastEntry(&first, &last));
  EXPECT_EQ(first, 5);
  EXPECT_EQ(last, 3);
  // Walk: 5 .. 15, 0 .. 3, each with the time it was closed.
  std::vector<int32_t> walk;
  int32_t index = first;
  // The size limit ends the loop if the next links ever form a cycle instead of reaching -1.
  while (index != -1 && walk.size() < 32) {
    ASSERT_EQ(log.GetEntryTimestamp(index, &ts, &next), index);
    // Slots 0 to 3 were overwritten in the second round: slot 0 holds record 16 and slot 3 holds
    // record 19.
    const int record = index >= 5 ? index : index + 16;  // the k-th record closed
    EXPECT_EQ(ts, base + record * 30000000000LL) << index;
    walk.push_back(index);
    index = next;
  }
  std::vector<int32_t> want;
  for (int i = 5; i <= 15; ++i) want.push_back(i);
  for (int i = 0; i <= 3; ++i) want.push_back(i);
  EXPECT_EQ(walk, want);
  EXPECT_EQ(log.GetEntryTimestamp(4, &ts, &next), -1) << "the slot being accumulated";

  cAmbSensorLogEntry e;
  // On success the call returns the index asked for. For readings 1 and 3 the mean is 2 and the
  // dispersion is ((1-2)^2 + (3-2)^2) / 2 = 1, so it divides by the count, not by the count less
  // one. The event states are ORed: 0x01 | 0x04 = 0x05.
  ASSERT_EQ(log.GetLogEntryForSensor(3, n1, &e), 3);
  EXPECT_EQ(e.SensorNumber, n1);
  EXPECT_EQ(e.ReadCount, 2u);
  EXPECT_DOUBLE_EQ(e.Average, 2.0);
  EXPECT_DOUBLE_EQ(e.Min, 1.0);
  EXPECT_DOUBLE_EQ(e.Max, 3.0);
  EXPECT_DOUBLE_EQ(e.Dispersion, 1.0);
  EXPECT_EQ(e.EventStateCount, 2u);
  EXPECT_EQ(e.EventState, 0x05);
  EXPECT_EQ(e.Timestamp, base + 19 * 30000000000LL);
  // An interval without reports holds no data; unknown numbers have none.
  EXPECT_EQ(log.GetLogEntryForSensor(2, n1, &e), -1);
  EXPECT_EQ(log.GetLogEntryForSensor(3, 77, &e), -1);
  EXPECT_EQ(log.GetLogEntryForSensor(4, n1, &e), -1);
}

// Works on a buffer alone, with no list, clock or thread, so a failure here points at the
// accumulation itself.
TEST_F(SensorLogTest, BufferStatisticsCases) {
  struct Case {
    const char* what;
    std::vector<SaHpiSensorReadingT> readings;
    std::vector<SaHpiEventStateT> states;
    uint32_t readCount;
    double average, min, max, dispersion;
    uint16_t state;
  };
  SaHpiSensorReadingT buffer{};
  buffer.IsSupported = SAHPI_TRUE;
  buffer.Type = SAHPI_SENSOR_READING_TYPE_BUFFER;
  // Carries the value 50 so that counting it by mistake would show up in the average, minimum and
  // maximum.
  SaHpiSensorReadingT unsupported = Int(50);
  unsupported.IsSupported = SAHPI_FALSE;
  const Case cases[] = {
      {"one reading", {Int(7)}, {}, 1, 7, 7, 7, 0, 0},
      {"1 and 3", {Int(1), Int(3)}, {}, 2, 2, 1, 3, 1, 0},
      {"states without usable readings", {buffer, unsupported}, {0x10, 0x02}, 0, 0, 0, 0, 0, 0x12},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    cAmbSensorLogBuffer b(4, 2);
    for (size_t i = 0; i < c.readings.size(); ++i) {
      // Cases with fewer states than readings pass null for the rest, which must leave the event
      // state at 0.
      const SaHpiEventStateT* st = i < c.states.size() ? &c.states[i] : nullptr;
      b.AddReading(&c.readings[i], st);
    }
    b.WriteLogEntry(1, 42);
    cAmbSensorLogEntry e;
    // Holds for the third case too: event states alone make an entry present even though its read
    // count is 0. Its state is 0x10 | 0x02 = 0x12.
    EXPECT_TRUE(b.GetEntry(1, e));
    EXPECT_EQ(e.ReadCount, c.readCount);
    EXPECT_DOUBLE_EQ(e.Average, c.average);
    EXPECT_DOUBLE_EQ(e.Min, c.min);
    EXPECT_DOUBLE_EQ(e.Max, c.max);
    EXPECT_DOUBLE_EQ(e.Dispersion, c.dispersion);
    EXPECT_EQ(e.EventState, c.state);
    // The accumulators start afresh; outside indexes are empty.
    b.WriteLogEntry(0, 43);
    EXPECT_FALSE(b.GetEntry(0, e));
    EXPECT_FALSE(b.GetEntry(2, e));
    EXPECT_FALSE(b.GetEntry(-1, e));
  }
}

TEST_F(SensorLogTest, StoredSizesAndIntervalsAreSanitisedAndBadIntervalsRefused) {
  cAmbSensorList list(&cfg_);
  struct Case {
    int32_t size, interval;
    int32_t wantSize;
    uint32_t wantInterval;
  };
  // A size out of range falls back to 16 rather than to the nearest limit, so 100001 does not
  // become 100000. Size and interval are judged separately: that same case keeps its interval of
  // 10. Sizes 1 and 100000 are the accepted ends of the range.
  for (const Case& c : {Case{0, 0, 16, 30}, Case{-3, -1, 16, 30}, Case{100001, 10, 16, 10}, Case{1, 5, 1, 5},
                        Case{100000, 30, 100000, 30}}) {
    cAmbSensorLog log(list, c.size, c.interval);
    EXPECT_EQ(log.GetCapacity(), c.wantSize) << c.size;
    EXPECT_EQ(log.GetInterval(), c.wantInterval) << c.interval;
  }
  EXPECT_TRUE(LogContains("stored size 0 is below 1"));
  EXPECT_TRUE(LogContains("stored interval 0 is not positive"));
  EXPECT_TRUE(LogContains("stored size 100001 is above 100000"));

  // Capacity 1 never holds a complete record.
  cAmbSensorLog one(list, 1, 30);
  // The single slot is also the one being accumulated, so no number of closes makes a record
  // readable.
  for (int k = 0; k < 3; ++k) Close(list, one, 1000 + k);
  int32_t first = 0;
  int32_t last = 0;
  EXPECT_FALSE(one.GetFirstLastEntry(&first, &last));

  cAmbSensorLog log(list, 16, 30);
  EXPECT_EQ(log.SetInterval(0), SA_ERR_HPI_INVALID_PARAMS);
  // 0x80000000 is 2147483648, one more than an int32_t can hold. Both refusals must leave the
  // interval at 30.
  EXPECT_EQ(log.SetInterval(0x80000000u), SA_ERR_HPI_INVALID_PARAMS);
  EXPECT_EQ(log.GetInterval(), 30u);
  ASSERT_EQ(log.SetInterval(12), SA_OK);
  EXPECT_EQ(log.GetInterval(), 12u);
  // Reads the file straight after SetInterval returns, so the new value has to be on disk by then
  // and not just in memory.
  std::ifstream in(dir_ + "/sensor_data_log.cfg");
  std::stringstream ss;
  ss << in.rdbuf();
  nlohmann::json j = nlohmann::json::parse(ss.str());
  EXPECT_EQ(j["Interval"].get<int>(), 12);
}

TEST_F(SensorLogTest, ConcurrentEnablesStartOneThreadAndDisableStopsAtOnce) {
  cAmbSensorList list(&cfg_);
  cAmbSensorLog log(list, 16, 3600);
  EXPECT_FALSE(log.IsRunning());
  std::vector<std::thread> callers;
  for (int i = 0; i < 8; ++i) callers.emplace_back([&log] { log.SetEnabled(true); });
  // Joining first means all eight enable calls have returned before the state is checked.
  for (auto& t : callers) t.join();
  EXPECT_TRUE(log.IsRunning());
  // The thread waits for an hour-long interval; a stop wakes it.
  log.SetEnabled(false);
  EXPECT_FALSE(log.IsRunning());
  // Disabling also changes the configuration flag, not just the thread.
  EXPECT_FALSE(cfg_.SensorDataLog.DefaultEnableAllSensors);
  // A stopped log must be able to start again.
  log.SetEnabled(true);
  EXPECT_TRUE(log.IsRunning());
  log.Stop();
  EXPECT_FALSE(log.IsRunning());
}
