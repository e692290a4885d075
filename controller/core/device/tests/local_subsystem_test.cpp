/*
 * Drives a local device subsystem through its HPI operations, using devices whose sensors return
 * scripted values or errors. Where timing matters, a case marks its sensors overdue and calls
 * PollSensors on its own thread, so it needs no waiting; the cases about callbacks, wake-up and
 * termination start the real polling thread and take the subsystem's lock before they touch a
 * sensor. Events are read back from the queue of one subscribed session. The settings cases write
 * through the global configuration store, load it again to act as a restart and compare what the
 * sensor and the store hold. Local resource and sensor ids start at 0, hence the many zeros in the
 * calls.
 */
#include <array>
#include <atomic>
#include <chrono>
#include <cstring>
#include <functional>
#include <optional>
#include <future>
#include <thread>

#include "common/hpi_text.h"
#include "controller/core/device/tests/local_test_subsystem.h"

using namespace devfw;

namespace {

// The single session of these cases. Reads and settings ignore it; subscribing and getting events
// use it as the queue's key.
constexpr SaHpiSessionIdT kSid = 1;

// Takes every queued event of session kSid without waiting.
std::vector<SaHpiEventT> Drain(cAmbLocalSubsystem& sub) {
  // The loop below ends at the first result other than SA_OK. An empty queue gives a timeout, but
  // a missing subscription fails as well, so an empty list proves something only after
  // saHpiSubscribe.
  std::vector<SaHpiEventT> out;
  SaHpiEventT e{};
  while (sub.saHpiEventGet(kSid, SAHPI_TIMEOUT_IMMEDIATE, &e, nullptr, nullptr, nullptr) == SA_OK) out.push_back(e);
  return out;
}

// Schedules every sensor as overdue, so that the next pass reads it.
void MakeDue(cTestDevice& d) {
  // A read moves the sensor's next poll time on by its interval, so this has to be repeated before
  // each pass that should read again.
  for (auto& s : d.Sensors) s->NextPollTime = 1;
}

// An inventory with no areas that refuses changes: lookups answer not present and writes answer
// read-only. It is just enough for a device to offer an inventory record and an update count.
class StubIdr : public cHpiIdr {
 public:
  SaErrorT HpiIdrInfoGet(SaHpiIdrInfoT* info) override {
    // A value other than 0, so that a caller who sees 7 knows it was taken from this object. The
    // rest of the info is left untouched.
    info->UpdateCount = 7;
    return SA_OK;
  }
  SaErrorT HpiIdrAreaHeaderGet(SaHpiIdrAreaTypeT, SaHpiEntryIdT, SaHpiEntryIdT*, SaHpiIdrAreaHeaderT*) override {
    return SA_ERR_HPI_NOT_PRESENT;
  }
  SaErrorT HpiIdrAreaAdd(SaHpiIdrAreaTypeT, SaHpiEntryIdT*) override { return SA_ERR_HPI_READ_ONLY; }
  SaErrorT HpiIdrAreaAddById(SaHpiIdrAreaTypeT, SaHpiEntryIdT) override { return SA_ERR_HPI_READ_ONLY; }
  SaErrorT HpiIdrAreaDelete(SaHpiEntryIdT) override { return SA_ERR_HPI_READ_ONLY; }
  SaErrorT HpiIdrFieldGet(SaHpiEntryIdT, SaHpiIdrFieldTypeT, SaHpiEntryIdT, SaHpiEntryIdT*, SaHpiIdrFieldT*) override {
    return SA_ERR_HPI_NOT_PRESENT;
  }
  SaErrorT HpiIdrFieldAdd(SaHpiIdrFieldT*) override { return SA_ERR_HPI_READ_ONLY; }
  SaErrorT HpiIdrFieldAddById(SaHpiIdrFieldT*) override { return SA_ERR_HPI_READ_ONLY; }
  SaErrorT HpiIdrFieldSet(SaHpiIdrFieldT*) override { return SA_ERR_HPI_READ_ONLY; }
  SaErrorT HpiIdrFieldDelete(SaHpiEntryIdT, SaHpiEntryIdT) override { return SA_ERR_HPI_READ_ONLY; }
  void Invalidate() override {}
  SaErrorT Init() override { return SA_OK; }
};

}  // namespace

// ---------------------------------------------------------------------------
// Thresholds and hysteresis
// ---------------------------------------------------------------------------
TEST_F(DevfwTest, ThresholdStatesWithAndWithoutHysteresis) {
  // Each case feeds its readings in order to one sensor, because with hysteresis the state depends
  // on the state before it.
  cTestSubsystem sub;
  auto dev = std::make_shared<cTestDevice>(&sub);
  ASSERT_TRUE(sub.AddDevice(dev, cAmbLocalSubsystem::kAnyIndex));
  cScriptedSensor& s = dev->Sensor();

  // readings[i] and states[i] belong together, so the two lists must have the same length.
  struct Case {
    const char* what;
    SaHpiSensorThresholdsT thresholds;
    std::vector<double> readings;
    std::vector<SaHpiEventStateT> states;
  };
  // Value-initialised, so IsSupported is false in every threshold that is not filled in below.
  SaHpiSensorThresholdsT upper{};
  upper.UpMinor = cScriptedSensor::Float(30);
  upper.UpMajor = cScriptedSensor::Float(40);
  // Copied before the hysteresis is added, so the first case really runs without one.
  SaHpiSensorThresholdsT upperHyst = upper;
  // The state is raised at 30 and cleared only below 30 - 2 = 28. So 29 reads 0x00 at first, 0x08
  // after 31, and 0x00 again once 27.5 has cleared it.
  upperHyst.PosThdHysteresis = cScriptedSensor::Float(2);
  SaHpiSensorThresholdsT lowCrit{};
  lowCrit.LowCritical = cScriptedSensor::Float(5);
  // On the low side the margin is added: raised at 5 or below, cleared above 5 + 1 = 6. Hence 5.9
  // keeps 0x04 and 6.1 drops it.
  lowCrit.NegThdHysteresis = cScriptedSensor::Float(1);
  // 0x08 is upper minor and 0x18 is minor with major. In the first case 39.9999995 still counts as
  // having reached 40, so the comparison tolerates a tiny difference; 25 then clears both bits at
  // once.
  const Case cases[] = {
      {"upper, no hysteresis", upper, {29, 30, 35, 40, 39.9999995, 25}, {0x00, 0x08, 0x08, 0x18, 0x18, 0x00}},
      {"upper, hysteresis 2", upperHyst, {29, 31, 29, 27.5, 29}, {0x00, 0x08, 0x08, 0x00, 0x00}},
      {"low critical, hysteresis 1", lowCrit, {5, 5.9, 6.1}, {0x04, 0x04, 0x00}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_EQ(sub.saHpiSensorThresholdsSet(kSid, 0, 0, &c.thresholds), SA_OK);
    // Without this the last state of one case would feed the hysteresis of the next.
    s.CurrentEventState = 0;
    for (size_t i = 0; i < c.readings.size(); ++i) {
      s.Script = {c.readings[i]};
      SaHpiSensorReadingT r{};
      // Starts with all bits set, so a call that returned SA_OK without writing the state would
      // not match.
      SaHpiEventStateT st = 0xFFFF;
      ASSERT_EQ(sub.saHpiSensorReadingGet(kSid, 0, 0, &r, &st), SA_OK);
      EXPECT_EQ(st, c.states[i]) << "reading " << c.readings[i];
    }
  }

  // Mixed types: INT64 threshold 10 with a FLOAT64 hysteresis 0.5 is 9.5.
  SaHpiSensorReadingT t{};
  t.IsSupported = SAHPI_TRUE;
  t.Type = SAHPI_SENSOR_READING_TYPE_INT64;
  t.Value.SensorInt64 = 10;
  // The operands have different types, so the result is promoted to FLOAT64; staying with INT64
  // would lose the half.
  SaHpiSensorReadingT diff = SubtractReadings(t, cScriptedSensor::Float(0.5));
  EXPECT_EQ(diff.Type, SAHPI_SENSOR_READING_TYPE_FLOAT64);
  EXPECT_DOUBLE_EQ(diff.Value.SensorFloat64, 9.5);
  // A buffer reading never reaches an upper threshold and always a lower one.
  SaHpiSensorReadingT buf{};
  buf.IsSupported = SAHPI_TRUE;
  buf.Type = SAHPI_SENSOR_READING_TYPE_BUFFER;
  EXPECT_EQ(CompareReadings(buf, t), -2);
}

// Thresholds that nobody has set lie at the far ends of the reading type, where ordinary readings
// do not reach them.
TEST_F(DevfwTest, ThresholdTemplatesSitAtTheTypeEnds) {
  cTestSubsystem sub;
  // The device never joins the table, so what is checked here comes from building the sensor, not
  // from adding or restoring it.
  cTestDevice dev(&sub);
  cScriptedSensor& s = dev.Sensor();
  EXPECT_TRUE(s.Thresholds.UpMinor.IsSupported);
  EXPECT_EQ(s.Thresholds.UpMinor.Value.SensorFloat64, std::numeric_limits<double>::max());
  // lowest() is the most negative double. min() would be the smallest positive normal one and
  // would make ordinary negative readings cross the threshold.
  EXPECT_EQ(s.Thresholds.LowMinor.Value.SensorFloat64, std::numeric_limits<double>::lowest());
  // Severities are indexed by event state bit: 3, 4 and 5 are upper minor, major and critical.
  EXPECT_EQ(s.Severities[3], SAHPI_MINOR);
  EXPECT_EQ(s.Severities[4], SAHPI_MAJOR);
  EXPECT_EQ(s.Severities[5], SAHPI_CRITICAL);
  s.SensorRec().ThresholdDefn.IsAccessible = SAHPI_FALSE;
  // The template depends on the record's threshold definition, so it has to be rebuilt after that
  // changes. With IsAccessible off, every threshold checked here ends up unsupported.
  s.UpdateThresholds();
  EXPECT_FALSE(s.Thresholds.UpMinor.IsSupported);
  EXPECT_FALSE(s.Thresholds.LowCritical.IsSupported);
}

// ---------------------------------------------------------------------------
// Polling, delays and event posting
// ---------------------------------------------------------------------------
TEST_F(DevfwTest, CrossingTwoThresholdsPostsMinorThenMajor) {
  cTestSubsystem sub;
  auto dev = std::make_shared<cTestDevice>(&sub);
  // Subscribing comes before AddDevice, so the queue also receives the resource-added event, which
  // is drained before the part that counts.
  ASSERT_EQ(sub.saHpiSubscribe(kSid), SA_OK);
  ASSERT_TRUE(sub.AddDevice(dev, cAmbLocalSubsystem::kAnyIndex));
  cScriptedSensor& s = dev->Sensor();
  // Written straight into the sensor without the lock, which works because this case never starts
  // the polling thread.
  s.Thresholds.UpMinor = cScriptedSensor::Float(30);
  s.Thresholds.UpMajor = cScriptedSensor::Float(40);
  s.PollingInterval = 1000;
  Drain(sub);  // the resource-added event

  s.Script = {45};
  MakeDue(*dev);
  sub.PollSensors(0);
  std::vector<SaHpiEventT> ev = Drain(sub);
  // One reading of 45 passes both 30 and 40, and each state bit that changed gets its own event,
  // the lower bit first.
  ASSERT_EQ(ev.size(), 2u);
  const SaHpiEventStateT bits[] = {SAHPI_ES_UPPER_MINOR, SAHPI_ES_UPPER_MAJOR};
  const SaHpiSeverityT sev[] = {SAHPI_MINOR, SAHPI_MAJOR};
  for (int i = 0; i < 2; ++i) {
    const SaHpiSensorEventT& se = ev[i].EventDataUnion.SensorEvent;
    EXPECT_EQ(ev[i].EventType, SAHPI_ET_SENSOR);
    EXPECT_EQ(se.EventState, bits[i]);
    EXPECT_EQ(ev[i].Severity, sev[i]);
    EXPECT_EQ(se.Assertion, SAHPI_TRUE);
    // Both events describe the same step from 0 to 0x18 (0x08 plus 0x10). The major event does not
    // show the minor state as its previous one.
    EXPECT_EQ(se.PreviousState, 0);
    EXPECT_EQ(se.CurrentState, 0x18);
    // 0x01 + 0x02 + 0x08 + 0x10: trigger reading, trigger threshold, previous state and current
    // state are present.
    EXPECT_EQ(se.OptionalDataPresent, 0x1B);
    EXPECT_DOUBLE_EQ(se.TriggerReading.Value.SensorFloat64, 45);
  }
  // The threshold is the one that belongs to the event's own bit, so the minor event carries 30
  // although the reading also passed 40.
  EXPECT_DOUBLE_EQ(ev[0].EventDataUnion.SensorEvent.TriggerThreshold.Value.SensorFloat64, 30);

  // With the deassertion mask 0 a clearing state posts nothing, yet the
  // reported state follows.
  s.DeassertEventMask = 0;
  s.Script = {20};
  MakeDue(*dev);
  sub.PollSensors(0);
  EXPECT_TRUE(Drain(sub).empty());
  // If the reported state stayed at 0x18, a later crossing would look like no change and post no
  // event.
  EXPECT_EQ(s.ReportedEventState, 0);
}

// Nothing sleeps here, so the 2000 ms delay is measured in polls of a 1000 ms interval. The first
// poll that sees the state starts the timer, and two intervals later, at the third poll, the event
// is posted.
TEST_F(DevfwTest, AssertionDelayPostsOnThirdPollAndForgetsAShortExcursion) {
  cTestSubsystem sub;
  auto dev = std::make_shared<cTestDevice>(&sub);
  ASSERT_EQ(sub.saHpiSubscribe(kSid), SA_OK);
  ASSERT_TRUE(sub.AddDevice(dev, cAmbLocalSubsystem::kAnyIndex));
  Drain(sub);
  cScriptedSensor& s = dev->Sensor();
  s.Thresholds.UpMinor = cScriptedSensor::Float(30);
  s.PollingInterval = 1000;
  // All 16 states get the delay, although only upper minor is exercised.
  for (uint32_t& d : s.AssertionDelays) d = 2000;
  // Set by hand because the delays were written directly; restoring stored delays turns this flag
  // on as well.
  s.DelaysActive = true;

  // Runs one pass with the given value and returns how many events it posted.
  auto poll = [&](double v) {
    s.Script = {v};
    MakeDue(*dev);
    sub.PollSensors(0);
    return Drain(sub).size();
  };
  // Excursion that clears before its delay: nothing, and the timer restarts.
  EXPECT_EQ(poll(35), 0u);
  EXPECT_EQ(poll(25), 0u);
  // Index 3 is the bit of SAHPI_ES_UPPER_MINOR. Had the timer kept its value, the lasting state
  // below would be reported too early.
  EXPECT_EQ(s.DelayTimers[3], 0u);
  // A lasting state: reported at the third poll that sees it.
  EXPECT_EQ(poll(35), 0u);
  EXPECT_EQ(poll(35), 0u);
  EXPECT_EQ(poll(35), 1u);
  EXPECT_EQ(s.ReportedEventState, SAHPI_ES_UPPER_MINOR);
  // No deassertion delay: the clearing is reported at once.
  EXPECT_EQ(poll(20), 1u);
}

// A single pass reads at most 50 sensors, and its return value tells when the next pass should
// come.
TEST_F(DevfwTest, SixtySensorsDueAreReadFiftyThenTen) {
  cTestSubsystem sub;
  auto dev = std::make_shared<cTestDevice>(&sub, 60);
  ASSERT_TRUE(sub.AddDevice(dev, cAmbLocalSubsystem::kAnyIndex));
  // One minute is far longer than this case runs, so a sensor that was read cannot become due
  // again and blur the counts.
  for (auto& s : dev->Sensors) s->PollingInterval = 60000;
  MakeDue(*dev);
  auto reads = [&] {
    int n = 0;
    for (auto& s : dev->Sensors) n += s->Reads;
    return n;
  };
  const int64_t next = sub.PollSensors(0);
  EXPECT_EQ(reads(), 50);
  EXPECT_EQ(next, 1);  // overdue sensors remain: the next pass comes at once
  // Each pass gets the time returned by the one before it. Only the ten sensors still overdue are
  // read now, which brings the total to 60.
  const int64_t after = sub.PollSensors(next);
  EXPECT_EQ(reads(), 60);
  // A value above 1 means nothing is overdue any more and the next pass lies in the future.
  EXPECT_GT(after, 1);
  sub.PollSensors(after);
  EXPECT_EQ(reads(), 60);  // nobody is due before one interval has passed
}

TEST_F(DevfwTest, FailedReadHandsCallbacksAClearedReading) {
  // Written by the polling thread and read by this one, so it has its own mutex and condition
  // variable.
  struct Recorder : cAmbSensorCallbackInterface {
    void OnReading(const SaHpiSensorReadingT& r, SaHpiEventStateT) override {
      // Taken while the subsystem's lock is already held. For that reason the waiting block below
      // releases this mutex before the next call into the subsystem; the opposite order could
      // leave both threads waiting for each other.
      std::lock_guard<std::mutex> g(m);
      last = r;
      ++calls;
      cv.notify_all();
    }
    std::mutex m;
    std::condition_variable cv;
    SaHpiSensorReadingT last{};
    int calls = 0;
  } rec;
  cTestSubsystem sub;
  auto dev = std::make_shared<cTestDevice>(&sub);
  // Set before the device joins the table, so no successful read can come first.
  dev->Sensor().FailWith = SA_ERR_HPI_NO_RESPONSE;
  ASSERT_TRUE(sub.AddDevice(dev, cAmbLocalSubsystem::kAnyIndex));
  EXPECT_EQ(sub.RegisterSensorCallback(kSid, 0, 0, &rec), SA_ERR_HPI_INVALID_CMD);  // not polling yet
  sub.StartPolling();
  ASSERT_EQ(sub.RegisterSensorCallback(kSid, 0, 0, &rec), SA_OK);
  // The device has one sensor, number 0, so number 7 is refused although polling runs.
  ASSERT_EQ(sub.RegisterSensorCallback(kSid, 0, 7, &rec), SA_ERR_HPI_NOT_PRESENT);
  // Short enough that the wait below normally ends after a few milliseconds; its five seconds are
  // only an upper limit.
  ASSERT_EQ(sub.ambHpiSensorPollIntervalSet(kSid, 0, 0, 10), SA_OK);
  {
    std::unique_lock<std::mutex> g(rec.m);
    // The predicate covers a callback that ran before the wait began as well as wake-ups without
    // cause.
    ASSERT_TRUE(rec.cv.wait_for(g, std::chrono::seconds(5), [&] { return rec.calls > 0; }));
    // The failure reaches the callback as an unsupported reading with value 0, not as a leftover
    // from an earlier read.
    EXPECT_FALSE(rec.last.IsSupported);
    EXPECT_EQ(rec.last.Value.SensorFloat64, 0.0);
  }
  // Ends the registration while rec is still alive, as the callback interface demands.
  EXPECT_EQ(sub.UnregisterSensorCallback(kSid, 0, 0, &rec), SA_OK);
  sub.Terminate();
  EXPECT_FALSE(sub.IsPollingRunning());
}

// The thread starts with no device and therefore nothing to schedule, so adding a device has to
// wake it.
TEST_F(DevfwTest, IdlePollingThreadIsWokenByANewDevice) {
  cTestSubsystem sub;
  sub.StartPolling();
  auto dev = std::make_shared<cTestDevice>(&sub);
  // Set before AddDevice, while the polling thread does not know the device yet, so no lock is
  // needed.
  dev->Sensor().PollingInterval = 5;
  ASSERT_TRUE(sub.AddDevice(dev, cAmbLocalSubsystem::kAnyIndex));
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  int reads = 0;
  while (std::chrono::steady_clock::now() < until) {
    {
      // The polling thread changes the counter under this lock. The inner block releases it before
      // the sleep, so polling can go on.
      std::lock_guard<amb::cAmbRecursiveLock> g(sub.Lock());
      reads = dev->Sensor().Reads;
    }
    // Two reads are required: the first shows that the thread woke up, the second that it put the
    // sensor back on the schedule.
    if (reads >= 2) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  EXPECT_GE(reads, 2);
  sub.Terminate();
  sub.Terminate();  // a second call only logs
  EXPECT_TRUE(sub.IsTerminating());
  SaHpiSensorReadingT r{};
  // After termination a reading is refused, while the stored offset below can still be queried.
  EXPECT_EQ(sub.saHpiSensorReadingGet(kSid, 0, 0, &r, nullptr), SA_ERR_HPI_INVALID_STATE);
  double offset = 1;
  EXPECT_EQ(sub.ambHpiSensorOffsetGet(kSid, 0, 0, &offset), SA_OK);
}

// ---------------------------------------------------------------------------
// Subscriptions and event get
// ---------------------------------------------------------------------------
TEST_F(DevfwTest, SubscriptionAndEventGetResults) {
  cTestSubsystem sub;
  SaHpiEventT e{};
  // Without a subscription there is no queue, which is reported differently from the timeout of an
  // empty one.
  EXPECT_EQ(sub.saHpiEventGet(kSid, SAHPI_TIMEOUT_IMMEDIATE, &e, nullptr, nullptr, nullptr),
            SA_ERR_HPI_INVALID_REQUEST);
  ASSERT_EQ(sub.saHpiSubscribe(kSid), SA_OK);
  EXPECT_EQ(sub.saHpiSubscribe(kSid), SA_ERR_HPI_DUPLICATE);
  EXPECT_EQ(sub.saHpiEventGet(kSid, SAHPI_TIMEOUT_IMMEDIATE, &e, nullptr, nullptr, nullptr), SA_ERR_HPI_TIMEOUT);
  // SAHPI_TIMEOUT_BLOCK is -1 and the only negative timeout with a meaning.
  EXPECT_EQ(sub.saHpiEventGet(kSid, -2, &e, nullptr, nullptr, nullptr), SA_ERR_HPI_INVALID_PARAMS);
  EXPECT_EQ(sub.saHpiEventGet(kSid, 20000000, &e, nullptr, nullptr, nullptr), SA_ERR_HPI_TIMEOUT);  // 20 ms
  EXPECT_EQ(sub.saHpiUnsubscribe(99), SA_ERR_HPI_INVALID_REQUEST);

  // An added device arrives with its RPT entry; a removed one carries none.
  auto dev = std::make_shared<cTestDevice>(&sub);
  ASSERT_TRUE(sub.AddDevice(dev, cAmbLocalSubsystem::kAnyIndex));
  SaHpiRptEntryT rpt{};
  ASSERT_EQ(sub.saHpiEventGet(kSid, SAHPI_TIMEOUT_IMMEDIATE, &e, nullptr, &rpt, nullptr), SA_OK);
  EXPECT_EQ(e.EventDataUnion.ResourceEvent.ResourceEventType, SAHPI_RESE_RESOURCE_ADDED);
  EXPECT_EQ(rpt.ResourceSeverity, SAHPI_MAJOR);
  ASSERT_TRUE(sub.RemoveDevice(0));
  SaHpiRptEntryT untouched{};
  // A marker value: it must survive the next call, because a removed device has no entry left to
  // copy.
  untouched.ResourceId = 0xABCD;
  ASSERT_EQ(sub.saHpiEventGet(kSid, SAHPI_TIMEOUT_IMMEDIATE, &e, nullptr, &untouched, nullptr), SA_OK);
  EXPECT_EQ(e.EventDataUnion.ResourceEvent.ResourceEventType, SAHPI_RESE_RESOURCE_REMOVED);
  // The severity travels in the event itself, so it is still known once the device is gone.
  EXPECT_EQ(e.Severity, SAHPI_MAJOR);
  EXPECT_EQ(untouched.ResourceId, 0xABCDu);

  // A blocked waiter returns -1017 when its session unsubscribes.
  auto waiter = std::async(std::launch::async, [&] {
    SaHpiEventT ev{};
    return sub.saHpiEventGet(kSid, SAHPI_TIMEOUT_BLOCK, &ev, nullptr, nullptr, nullptr);
  });
  // Gives the other thread time to block in the call. If it comes late it finds no subscription,
  // and the expected result is the same.
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  ASSERT_EQ(sub.saHpiUnsubscribe(kSid), SA_OK);
  // The bounded wait makes a waiter that was not woken show up as a failed check before get() is
  // called.
  ASSERT_EQ(waiter.wait_for(std::chrono::seconds(5)), std::future_status::ready);
  EXPECT_EQ(waiter.get(), SA_ERR_HPI_INVALID_REQUEST);

  // ... and -1006 when the subsystem terminates.
  ASSERT_EQ(sub.saHpiSubscribe(kSid), SA_OK);
  sub.StartPolling();
  auto waiter2 = std::async(std::launch::async, [&] {
    SaHpiEventT ev{};
    return sub.saHpiEventGet(kSid, SAHPI_TIMEOUT_BLOCK, &ev, nullptr, nullptr, nullptr);
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  // The queue still exists here, so the waiter reports a timeout; with the queue gone it reported
  // an invalid request.
  sub.Terminate();
  ASSERT_EQ(waiter2.wait_for(std::chrono::seconds(5)), std::future_status::ready);
  EXPECT_EQ(waiter2.get(), SA_ERR_HPI_TIMEOUT);
}

// ---------------------------------------------------------------------------
// Device table and walks
// ---------------------------------------------------------------------------
TEST_F(DevfwTest, DeviceIdsNeverMoveAndHolesAreReused) {
  cTestSubsystem sub;
  // Holds its own references, so ResourceId can still be read from a device that has left the
  // table.
  std::shared_ptr<cTestDevice> d[3];
  for (int i = 0; i < 3; ++i) {
    d[i] = std::make_shared<cTestDevice>(&sub);
    ASSERT_TRUE(sub.AddDevice(d[i], cAmbLocalSubsystem::kAnyIndex));
    EXPECT_EQ(d[i]->ResourceId, static_cast<uint32_t>(i));
  }
  ASSERT_TRUE(sub.RemoveDevice(1));
  // The position is already empty, so the second removal reports false and changes nothing.
  EXPECT_FALSE(sub.RemoveDevice(1));
  auto again = std::make_shared<cTestDevice>(&sub);
  ASSERT_TRUE(sub.AddDevice(again, cAmbLocalSubsystem::kAnyIndex));
  // The hole at 1 is filled before the table grows, and device 2 keeps its id, so ids held
  // elsewhere still name the same device.
  EXPECT_EQ(again->ResourceId, 1u);
  EXPECT_EQ(d[2]->ResourceId, 2u);
  auto appended = std::make_shared<cTestDevice>(&sub);
  // Goes to the end of the table. Positions 0 to 2 are taken, so it gets 3.
  ASSERT_TRUE(sub.AppendDevice(appended));
  EXPECT_EQ(appended->ResourceId, 3u);

  // Occupied position: refused.
  EXPECT_FALSE(sub.AddDevice(std::make_shared<cTestDevice>(&sub), 0));
  // A stored index pads the table with holes; -1 then fills the first hole.
  auto at6 = std::make_shared<cTestDevice>(&sub);
  ASSERT_TRUE(sub.AddDevice(at6, 6));
  // Index 6 needs seven positions. 0 to 3 were taken, so 4 and 5 are added as holes.
  EXPECT_EQ(sub.TableSize(), 7u);
  auto hole = std::make_shared<cTestDevice>(&sub);
  ASSERT_TRUE(sub.AddDevice(hole, cAmbLocalSubsystem::kAnyIndex));
  // The lowest hole is used first; 5 stays empty for the walk below.
  EXPECT_EQ(hole->ResourceId, 4u);
  // An index from a damaged configuration does not grow the table.
  EXPECT_FALSE(sub.AddDevice(std::make_shared<cTestDevice>(&sub), 4096));
  EXPECT_FALSE(sub.AddDevice(std::make_shared<cTestDevice>(&sub), 0x7FFFFFFF));
  EXPECT_EQ(sub.TableSize(), 7u);
  EXPECT_TRUE(LogContains("index 4096 out of range"));

  // RPT walk skips the hole at 5.
  std::vector<SaHpiEntryIdT> walk;
  SaHpiEntryIdT id = SAHPI_FIRST_ENTRY, next = 0;
  SaHpiRptEntryT rpt{};
  // The walk can end at the last entry or at an error; the check of id after the loop tells the
  // two apart.
  while (id != SAHPI_LAST_ENTRY && sub.saHpiRptEntryGet(kSid, id, &next, &rpt) == SA_OK) {
    walk.push_back(rpt.EntryId);
    id = next;
  }
  EXPECT_EQ(walk, (std::vector<SaHpiEntryIdT>{0, 1, 2, 3, 4, 6}));
  EXPECT_EQ(id, SAHPI_LAST_ENTRY);
}

TEST_F(DevfwTest, RdrWalkSkipsHolesAndEndsWithInventory) {
  cTestSubsystem sub;
  auto dev = std::make_shared<cTestDevice>(&sub, 3);
  // Empties a slot in the middle without moving the ones behind it.
  dev->Signals[1].reset();
  dev->Inventory = std::make_shared<StubIdr>();
  ASSERT_TRUE(sub.AddDevice(dev, cAmbLocalSubsystem::kAnyIndex));
  std::vector<SaHpiEntryIdT> seen;
  SaHpiEntryIdT id = SAHPI_FIRST_ENTRY, next = 0;
  // Declared outside the loop, so after the walk it still holds the last record.
  SaHpiRdrT rdr{};
  while (id != SAHPI_LAST_ENTRY) {
    // ASSERT leaves the case on an error; otherwise id might never reach SAHPI_LAST_ENTRY and the
    // loop would not end.
    ASSERT_EQ(sub.saHpiRdrGet(kSid, 0, id, &next, &rdr), SA_OK);
    seen.push_back(rdr.RecordId);
    id = next;
  }
  // Record ids are slot positions: sensors at 0 and 2, slot 1 skipped, and the inventory at 3,
  // just behind the three slots.
  EXPECT_EQ(seen, (std::vector<SaHpiEntryIdT>{0, 2, 3}));
  EXPECT_EQ(rdr.RdrType, SAHPI_INVENTORY_RDR);
  SaHpiRptEntryT rpt{};
  ASSERT_EQ(sub.saHpiRptEntryGetByResourceId(kSid, 0, &rpt), SA_OK);
  // The capability follows from the inventory object that was attached above.
  EXPECT_TRUE(rpt.ResourceCapabilities & SAHPI_CAPABILITY_INVENTORY_DATA);
  // The inventory is instrument 0 of its device; there is no second one.
  EXPECT_EQ(sub.saHpiRdrGetByInstrumentId(kSid, 0, SAHPI_INVENTORY_RDR, 1, &rdr), SA_ERR_HPI_NOT_PRESENT);
  SaHpiUint32T count = 0;
  EXPECT_EQ(sub.saHpiInstrumentUpdateCountGet(kSid, 0, SAHPI_INVENTORY_RDR, 0, &count), SA_OK);
  // The 7 comes from StubIdr, so the count was asked from the inventory object.
  EXPECT_EQ(count, 7u);
  EXPECT_EQ(sub.saHpiRdrUpdateCountGet(kSid, 9, &count), SA_ERR_HPI_INVALID_RESOURCE);
}

TEST_F(DevfwTest, SignalNumbering) {
  cTestSubsystem sub;
  cTestDevice dev(&sub, 2);
  auto ctrl = std::make_shared<cAmbLocalSignal>(&dev);
  // Set before AddSignal because numbers run separately for each record type: the control gets 0
  // although sensors 0 and 1 exist.
  ctrl->Rdr.RdrType = SAHPI_CTRL_RDR;
  dev.AddSignal(ctrl);
  EXPECT_EQ(dev.Sensor(1).Number, 1u);
  EXPECT_EQ(ctrl->Number, 0u);
  auto s7 = std::make_shared<cScriptedSensor>(&dev);
  dev.AddSignalWithNumber(s7, 7);
  auto s8 = std::make_shared<cScriptedSensor>(&dev);
  dev.AddSignal(s8);
  // Continues after the highest sensor number in use, 7, and does not go back to the gap at 2.
  EXPECT_EQ(s8->Number, 8u);
  auto dup = std::make_shared<cScriptedSensor>(&dev);
  dev.AddSignalWithNumber(dup, 1);
  // Number 1 is taken, so the request falls back to the next free number, 9, and leaves the
  // existing sensor alone.
  EXPECT_EQ(dup->Number, 9u);
  // The number is kept in the signal and in its record, and the two have to agree.
  EXPECT_EQ(dup->SensorRec().Num, 9u);
}

// ---------------------------------------------------------------------------
// Stored settings
// ---------------------------------------------------------------------------
TEST_F(DevfwTest, DelayCountFollowsTheLiveIntervalAcrossARestart) {
  // The count is set while the sensor runs with its driver's interval
  // (nothing stored for the interval).
  {
    // The inner block is the first run; leaving it destroys the subsystem and the device before
    // the second run starts.
    cTestSubsystem sub;
    auto dev = std::make_shared<cTestDevice>(&sub);
    dev->Sensor().SetDefaultPollingInterval(1500);
    ASSERT_TRUE(sub.AddDevice(dev, cAmbLocalSubsystem::kAnyIndex));
    // Comes after AddDevice because stored settings are found by subsystem name, resource id and
    // sensor number, and the id is assigned on adding.
    sub.RestoreDeviceSensorsFromConfig(dev);
    sub.StartPolling();
    ASSERT_EQ(sub.ambHpiSensorAssertionDelayCountSet(kSid, 0, 0, 2), SA_OK);
    SaHpiUint32T delays[16] = {};
    ASSERT_EQ(sub.ambHpiSensorAssertionDelayGet(kSid, 0, 0, delays), SA_OK);
    // Count 2 times the driver's interval of 1500 ms gives 3000 ms for every state.
    EXPECT_EQ(delays[0], 3000u);
    cAmbSensorConfig cfg;
    ASSERT_TRUE(g_AmbConfig.GetSensorConfig({"Test", 0, 0}, cfg));
    EXPECT_EQ(cfg.AssertionDelay, 2);
    EXPECT_EQ(cfg.AssertionDelays[5], 3000);
    // Setting a count must not store the interval along with it, or the driver's new interval
    // would be overruled after the restart.
    EXPECT_FALSE(cfg.PollingIntervalSet);
    sub.Terminate();
  }
  // Restart with a different driver interval: the count still holds.
  g_AmbConfig.Load(dir_);
  cTestSubsystem sub;
  auto dev = std::make_shared<cTestDevice>(&sub);
  // Chosen to differ from 1500, so that delays taken over from the store (3000) can be told from
  // delays worked out again (2 x 1000 = 2000).
  dev->Sensor().SetDefaultPollingInterval(1000);
  ASSERT_TRUE(sub.AddDevice(dev, cAmbLocalSubsystem::kAnyIndex));
  sub.RestoreDeviceSensorsFromConfig(dev);
  EXPECT_TRUE(dev->Sensor().DelaysActive);
  EXPECT_EQ(dev->Sensor().AssertionDelayCount, 2u);
  EXPECT_EQ(dev->Sensor().AssertionDelays[0], 2000u);
  EXPECT_EQ(dev->Sensor().AssertionDelays[15], 2000u);
}

TEST_F(DevfwTest, DelayApiKeepsCountAndIntervalInStep) {
  cTestSubsystem sub;
  auto dev = std::make_shared<cTestDevice>(&sub);
  ASSERT_TRUE(sub.AddDevice(dev, cAmbLocalSubsystem::kAnyIndex));
  SaHpiUint32T delays[16] = {};
  EXPECT_EQ(sub.ambHpiSensorAssertionDelayGet(kSid, 0, 0, delays), SA_ERR_HPI_INVALID_CMD);  // not polling
  sub.StartPolling();
  cScriptedSensor& s = dev->Sensor();
  {
    // The polling thread is running by now, so direct access to the sensor needs the lock.
    std::lock_guard<amb::cAmbRecursiveLock> g(sub.Lock());
    s.PollingInterval = 0;
  }
  // The interval 2000 is kept off the thread's schedule by disabling the sensor.
  ASSERT_EQ(sub.saHpiSensorEnableSet(kSid, 0, 0, SAHPI_FALSE), SA_OK);
  ASSERT_EQ(sub.ambHpiSensorPollIntervalSet(kSid, 0, 0, 2000), SA_OK);
  ASSERT_EQ(sub.ambHpiSensorAssertionDelayCountSet(kSid, 0, 0, 3), SA_OK);
  ASSERT_EQ(sub.ambHpiSensorAssertionDelayGet(kSid, 0, 0, delays), SA_OK);
  // 3 x 2000 ms. Halving the interval below gives 3 x 1000 = 3000 ms, both in the sensor and in
  // the store.
  EXPECT_EQ(delays[7], 6000u);
  ASSERT_EQ(sub.ambHpiSensorPollIntervalSet(kSid, 0, 0, 1000), SA_OK);
  ASSERT_EQ(sub.ambHpiSensorAssertionDelayGet(kSid, 0, 0, delays), SA_OK);
  EXPECT_EQ(delays[7], 3000u);
  cAmbSensorConfig cfg;
  ASSERT_TRUE(g_AmbConfig.GetSensorConfig({"Test", 0, 0}, cfg));
  EXPECT_EQ(cfg.AssertionDelays[7], 3000);
  SaHpiUint32T perState[16] = {};
  perState[3] = 500;
  // Only entry 3 of the array is used with this mask; the zeros in the other entries are not taken
  // over.
  ASSERT_EQ(sub.ambHpiSensorAssertionDelaySet(kSid, 0, 0, 0x0008, perState), SA_OK);
  // Starts at 9 so that the 0 expected below must have been written by the call.
  SaHpiUint32T count = 9;
  ASSERT_EQ(sub.ambHpiSensorAssertionDelayCountGet(kSid, 0, 0, &count), SA_OK);
  EXPECT_EQ(count, 0u);
  sub.Terminate();
}

TEST_F(DevfwTest, RestoreAppliesStoredSettingsWithinTheWriteMask) {
  // Subsystem name, resource id and sensor number: the device added further down gets id 0 and so
  // finds these settings.
  const cAmbInstrumentKey key{"Test", 0, 0};
  SaHpiSensorThresholdsT th{};
  th.UpMinor = cScriptedSensor::Float(33);
  th.LowCritical = cScriptedSensor::Float(-5);
  th.PosThdHysteresis = cScriptedSensor::Float(1.5);
  g_AmbConfig.SetSensorThresholds(key, th);
  // Longer than a record can hold: the length field is one byte, so the restored name is cut to
  // 255.
  g_AmbConfig.SetSensorName(key, std::string(300, 'n'));
  g_AmbConfig.SetSensorEventEnable(key, false);
  g_AmbConfig.Load(dir_);

  cTestSubsystem sub;
  auto dev = std::make_shared<cTestDevice>(&sub);
  cScriptedSensor& s = dev->Sensor();
  // 0x38 is bits 3, 4 and 5. The stored upper minor 33 is therefore applied, while the stored low
  // critical -5 (bit 2) is ignored and the template value stays.
  s.SensorRec().ThresholdDefn.WriteThold = 0x38;  // upper thresholds only
  // Nothing about enabling is in the store, so this value has to survive the restore.
  s.SetEnable(false);
  ASSERT_TRUE(sub.AddDevice(dev, cAmbLocalSubsystem::kAnyIndex));
  sub.RestoreDeviceSensorsFromConfig(dev);
  EXPECT_FALSE(s.Enabled);  // no stored enable: the driver's stays
  EXPECT_FALSE(s.EventsEnabled);
  EXPECT_DOUBLE_EQ(s.Thresholds.UpMinor.Value.SensorFloat64, 33);
  EXPECT_EQ(s.Thresholds.LowCritical.Value.SensorFloat64, std::numeric_limits<double>::lowest());
  // The mask does not hold the hysteresis back, although it names only the three upper thresholds.
  EXPECT_TRUE(s.Thresholds.PosThdHysteresis.IsSupported);
  EXPECT_EQ(s.Rdr.IdString.DataLength, 255);
  // The driver's name is kept aside when a stored name replaces it; the default-name call below
  // depends on that.
  EXPECT_EQ(s.DefaultName, "Scripted");
  EXPECT_TRUE(LogContains("got configuration for Test,0,0"));

  SaHpiTextBufferT name{};
  ASSERT_EQ(sub.ambHpiInstrumentNameSetDefault(kSid, 0, SAHPI_SENSOR_RDR, 0, &name), SA_OK);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(name.Data), name.DataLength), "Scripted");
  cAmbSensorConfig cfg;
  ASSERT_TRUE(g_AmbConfig.GetSensorConfig(key, cfg));
  // Going back to the default erases the stored name, so the old one does not return after a
  // restart.
  EXPECT_TRUE(cfg.SensorName.empty());
}

// What the settings operations may change in a sensor, for comparison.
struct SensorSettings {
  // Kept as raw bytes because the thresholds are a C structure without a comparison operator.
  std::array<uint8_t, sizeof(SaHpiSensorThresholdsT)> thresholds{};
  SaHpiSensorTypeT type = 0;
  SaHpiEventCategoryT category = 0;
  bool enabled = false, events = false;
  SaHpiEventStateT assertMask = 0, deassertMask = 0;
  uint64_t interval = 0;
  uint32_t delayCount = 0;
  std::array<uint32_t, 16> assertDelays{}, deassertDelays{};
  std::array<SaHpiSeverityT, 16> severities{};
  std::string name;
  double offset = 0;
  // The update counter is included, so a refused change that still announced itself as an update
  // would be noticed.
  uint32_t updates = 0;
  // Compares all members, so a setting added to this struct is covered as soon as Of fills it.
  bool operator==(const SensorSettings&) const = default;

  static SensorSettings Of(cTestSubsystem& sub, const cScriptedSensor& s) {
    // Held for the whole copy, so the polling thread cannot change the sensor halfway through the
    // snapshot.
    std::lock_guard<amb::cAmbRecursiveLock> g(sub.Lock());
    SensorSettings o;
    std::memcpy(o.thresholds.data(), &s.Thresholds, sizeof s.Thresholds);
    o.type = s.SensorRec().Type;
    o.category = s.SensorRec().Category;
    o.enabled = s.Enabled;
    o.events = s.EventsEnabled;
    o.assertMask = s.AssertEventMask;
    o.deassertMask = s.DeassertEventMask;
    o.interval = s.PollingInterval;
    o.delayCount = s.AssertionDelayCount;
    std::copy(std::begin(s.AssertionDelays), std::end(s.AssertionDelays), o.assertDelays.begin());
    std::copy(std::begin(s.DeassertionDelays), std::end(s.DeassertionDelays), o.deassertDelays.begin());
    std::copy(std::begin(s.Severities), std::end(s.Severities), o.severities.begin());
    o.name = s.Name();
    o.offset = s.ReadingOffset;
    o.updates = s.UpdateCounter;
    return o;
  }
};

// Every settings operation saves first: when the sensors file cannot be
// written it answers -1004 and the sensor, its counters and the store are
// as they were; after a restart only what was answered 0 is there.
TEST_F(DevfwTest, ASettingThatCannotBeSavedChangesNothing) {
  cTestSubsystem sub;
  auto dev = std::make_shared<cTestDevice>(&sub);
  ASSERT_TRUE(sub.AddDevice(dev, cAmbLocalSubsystem::kAnyIndex));
  sub.StartPolling();
  cScriptedSensor& s = dev->Sensor();
  // This case does not restore from the configuration, so the default name is put in by hand for
  // the default-name setter.
  s.DefaultName = "Scripted";
  const cAmbInstrumentKey key{"Test", 0, 0};
  // One successful change first: it creates the file and leaves 1.5 as the value that later
  // failures must not disturb.
  ASSERT_EQ(sub.ambHpiSensorOffsetSet(kSid, 0, 0, 1.5), SA_OK);
  const std::string file = "/var/nvdata/config/sensors-Test.cfg";
  const std::string saved = tempRoot_.Read(file);
  // As on a full partition, no section file can be written.
  std::optional<amb::testsupport::FileSizeLimit> full(std::in_place, 1);

  SaHpiSensorThresholdsT thresholds{};
  thresholds.UpMinor = cScriptedSensor::Float(31);
  thresholds.PosThdHysteresis = cScriptedSensor::Float(2);
  SaHpiUint32T delays[16] = {};
  delays[3] = 700;
  // Two entries for the two bits of mask 0x0011, in ascending order: bit 0 critical, bit 4 OK.
  const SaHpiSeverityT severities[2] = {SAHPI_CRITICAL, SAHPI_OK};
  const SaHpiTextBufferT text = HpiTextBufferOf("Inlet air");
  struct Setter {
    const char* name;
    std::function<SaErrorT()> call;
  };
  // The lambdas capture by reference and run in the loop below, so the values above must stay
  // alive and unchanged until then.
  const Setter setters[] = {
      {"thresholds", [&] { return sub.saHpiSensorThresholdsSet(kSid, 0, 0, &thresholds); }},
      {"type", [&] { return sub.ambHpiSensorTypeSet(kSid, 0, 0, SAHPI_VOLTAGE, SAHPI_EC_THRESHOLD); }},
      {"enable", [&] { return sub.saHpiSensorEnableSet(kSid, 0, 0, SAHPI_FALSE); }},
      {"event enable", [&] { return sub.saHpiSensorEventEnableSet(kSid, 0, 0, SAHPI_FALSE); }},
      {"event masks",
       [&] { return sub.saHpiSensorEventMasksSet(kSid, 0, 0, SAHPI_SENS_REMOVE_EVENTS_FROM_MASKS, 0x0008, 0x0008); }},
      {"poll interval", [&] { return sub.ambHpiSensorPollIntervalSet(kSid, 0, 0, 4000); }},
      {"delay count", [&] { return sub.ambHpiSensorAssertionDelayCountSet(kSid, 0, 0, 3); }},
      {"assertion delays", [&] { return sub.ambHpiSensorAssertionDelaySet(kSid, 0, 0, 0x0008, delays); }},
      {"deassertion delays", [&] { return sub.ambHpiSensorDeassertionDelaySet(kSid, 0, 0, 0x0008, delays); }},
      {"severities", [&] { return sub.ambHpiSensorStateSeveritySet(kSid, 0, 0, 0x0011, severities); }},
      {"name", [&] { return sub.ambHpiInstrumentNameSet(kSid, 0, SAHPI_SENSOR_RDR, 0, &text); }},
      {"default name", [&] { return sub.ambHpiInstrumentNameSetDefault(kSid, 0, SAHPI_SENSOR_RDR, 0, nullptr); }},
      {"description", [&] { return sub.ambHpiInstrumentDescriptionSet(kSid, 0, SAHPI_SENSOR_RDR, 0, &text); }},
      {"offset", [&] { return sub.ambHpiSensorOffsetSet(kSid, 0, 0, 2.5); }},
      {"reset", [&] { return sub.ambHpiSensorResetEraseConfiguration(kSid, 0, 0); }},
  };
  cAmbSensorConfig before;
  ASSERT_TRUE(g_AmbConfig.GetSensorConfig(key, before));
  for (const Setter& setter : setters) {
    SCOPED_TRACE(setter.name);
    // Taken anew for each setter, so a difference is blamed on the call that caused it.
    const SensorSettings was = SensorSettings::Of(sub, s);
    EXPECT_EQ(setter.call(), SA_ERR_HPI_INTERNAL_ERROR);
    EXPECT_TRUE(SensorSettings::Of(sub, s) == was);
    cAmbSensorConfig stored;
    ASSERT_TRUE(g_AmbConfig.GetSensorConfig(key, stored));
    // The store in memory is checked as well: a change left there after a failed save would reach
    // the file with the next successful one.
    EXPECT_EQ(std::memcmp(&stored.Thresholds, &before.Thresholds, sizeof before.Thresholds), 0);
    EXPECT_TRUE(stored.SensorName.empty() && stored.Description.empty() && !stored.PollingIntervalSet);
    // Still 1.5: the refused offset of 2.5 was not kept, and the refused reset did not erase it.
    EXPECT_EQ(stored.Offset, 1.5);
  }

  // Room again: the next change is saved alone.
  full.reset();
  // Byte for byte the old content, so the failed saves neither shortened nor replaced the file.
  EXPECT_EQ(tempRoot_.Read(file), saved);
  // The first change that can be saved again. Anything the failed calls had left behind would be
  // written together with it.
  ASSERT_EQ(sub.ambHpiSensorTypeSet(kSid, 0, 0, SAHPI_VOLTAGE, SAHPI_EC_THRESHOLD), SA_OK);
  sub.Terminate();
  g_AmbConfig.Load(dir_);
  // Read back after a fresh load: it shows the new type and the old offset, and none of the
  // refused settings.
  cAmbSensorConfig restarted;
  ASSERT_TRUE(g_AmbConfig.GetSensorConfig(key, restarted));
  EXPECT_EQ(restarted.SensorType, static_cast<uint32_t>(SAHPI_VOLTAGE));
  EXPECT_EQ(restarted.Offset, 1.5);
  EXPECT_FALSE(AnyThresholdStored(restarted.Thresholds));
  EXPECT_TRUE(restarted.SensorName.empty());
  EXPECT_FALSE(restarted.EventsEnabledSet || restarted.EnabledSet || restarted.PollingIntervalSet);
}

// ---------------------------------------------------------------------------
// Registry
// ---------------------------------------------------------------------------
TEST_F(DevfwTest, RegistryFindsSubsystemsByName) {
  // Allocated by hand so that its lifetime can end before the last lookup.
  auto* gpio = new cTestSubsystem("GPIO");
  // Construction alone enters the subsystem in the registry; there is no separate call to register
  // it.
  EXPECT_EQ(cAmbLocalSubsystem::FindByName("GPIO"), gpio);
  EXPECT_EQ(cAmbLocalSubsystem::FindByName("nothing"), nullptr);
  EXPECT_STREQ(gpio->GetName(), "GPIO");
  delete gpio;
  // Destruction takes the entry out again, so a lookup cannot return a pointer to a deleted
  // subsystem.
  EXPECT_EQ(cAmbLocalSubsystem::FindByName("GPIO"), nullptr);
}
