// The tables' columns against a recording stand-in of the controller: the
// bounded sensor read, the display conversions, the power unit's numbering
// and the event log's rows.
#include <gtest/gtest.h>

#include <future>
#include <thread>

#include "client/amb_client.h"

#include "snmp/agx_caches.h"
#include "snmp/agx_handlers.h"
#include "snmp/agx_objects.h"
#include "snmp/agx_request.h"
#include "snmp/agx_resmap.h"
#include "snmp/agx_workers.h"
#include "snmp/agx_row_cache.h"
#include "snmp/tests/agx_variable.h"
#include "snmp/tests/fake_hpi.h"

namespace snmptest {
namespace {

using Clock = std::chrono::steady_clock;

class Columns : public ::testing::Test {
 protected:
  void SetUp() override {
    auto lock = hpi_.Lock();
    hpi_.resources[0].reading.IsSupported = SAHPI_TRUE;
    hpi_.resources[0].reading.Type = SAHPI_SENSOR_READING_TYPE_FLOAT64;
    hpi_.resources[0].reading.Value.SensorFloat64 = 23.1;
    hpi_.resources[4002].controls = {{200, {}}, {201, {}}, {202, {}}};
    hpi_.resources[4000].controls = {{1, {}}, {3, {}}};
    // What an earlier test read (of its own stand-in) is not this one's.
    AgxRows().Clear();
  }
  void TearDown() override { AgxWorkersIdle(Clock::now() + std::chrono::seconds(10)); }
  static const AgxColumn& Column(std::span<const AgxColumn> columns, size_t n) { return columns[n - 1]; }
  // A GET of a column: the engine's code and the answer.
  std::string Get(std::span<const AgxColumn> columns, size_t n, const std::vector<uint32_t>& row) {
    AgxVariable v;
    std::vector<uint32_t> index = {static_cast<uint32_t>(n)};
    index.insert(index.end(), row.begin(), row.end());
    const int rc = v.Run(MODE_GET, Column(columns, n), index, session_);
    return rc == SNMP_ERR_NOERROR ? v.Answer() : "error " + std::to_string(rc);
  }
  // A whole SET of a truth column, to its end: what it left for the
  // workers is made before the answer is returned.
  int SetTruth(std::span<const AgxColumn> columns, size_t n, uint32_t row, long value) {
    AgxVariable v;
    v.Set(ASN_INTEGER, value);
    const std::vector<uint32_t> index = {static_cast<uint32_t>(n), row};
    const int rc = v.SetAll(Column(columns, n), index, session_);
    v.Run(rc == SNMP_ERR_NOERROR ? MODE_SET_COMMIT : MODE_SET_FREE, Column(columns, n), index, session_);
    EXPECT_TRUE(AgxWorkersIdle(Clock::now() + std::chrono::seconds(10)));
    return rc;
  }

  amb::testsupport::TempRoot root_{"agxcolumns"};
  FakeHpi hpi_{root_.path()};
  SaHpiSessionIdT session_ = [] {
    SaHpiSessionIdT s = 0;
    EXPECT_EQ(saHpiSessionOpen(SAHPI_UNSPECIFIED_DOMAIN_ID, &s, nullptr), SA_OK);
    return s;
  }();
};

TEST_F(Columns, SensorReadIsBoundedAndNeverPilesUpWorkers) {
  const auto measurements = AgxMeasurementsColumns();
  // Sensor 7 (managed, at resource 0) answers once the test lets its read
  // go: what is answered before that did not wait for the read, however
  // slow the machine. Should a GET wait for it, the read is let go after a
  // minute and the test fails.
  ASSERT_TRUE(FakeHpi::WaitFor([&] { return Threads() > 0; }));
  const size_t idle = Threads();
  bool waited = false;
  const auto heldReads = [&](const std::function<void()>& answers) {
    {
      auto lock = hpi_.Lock();
      hpi_.hold_sensor_reads = true;
    }
    std::promise<void> answered;
    std::thread letGo([&, done = answered.get_future()] {
      if (done.wait_for(std::chrono::minutes(1)) == std::future_status::timeout) {
        waited = true;
        hpi_.Release();
      }
    });
    answers();
    answered.set_value();
    letGo.join();
    hpi_.Release();
  };
  heldReads([&] {
    EXPECT_EQ(Get(measurements, 1, {7}), "INTEGER: 2");
    // Nothing was ever read: the cached columns have no value.
    EXPECT_EQ(Get(measurements, 3, {7}), "error 5");
    // While that read is out, another read of the sensor answers without
    // a second worker.
    EXPECT_EQ(Get(measurements, 1, {7}), "INTEGER: 2");
    EXPECT_EQ(hpi_.Count("saHpiSensorReadingGet 0 7"), 1u);
  });
  EXPECT_FALSE(waited) << "a GET waited for the held read";
  // The worker ends its read; its late result is dropped. The workers are
  // the pool's, no more.
  EXPECT_TRUE(AgxWorkersIdle(Clock::now() + std::chrono::seconds(30)));
  EXPECT_LE(Threads(), idle + kAgxWorkers);
  EXPECT_EQ(Get(measurements, 3, {7}), "error 5");

  // A read in time is cached with its event state and time.
  {
    auto lock = hpi_.Lock();
    hpi_.event_state = 0x10;
  }
  EXPECT_EQ(Get(measurements, 1, {7}), "INTEGER: 1");
  EXPECT_EQ(Get(measurements, 2, {7}), "INTEGER: 16");
  EXPECT_EQ(Get(measurements, 3, {7}), "STRING: \"23.1\"");
  EXPECT_EQ(Get(measurements, 4, {7}).rfind("Hex-STRING: ", 0), 0u);
  ASSERT_NE(AgxReadingCacheA().Find("7"), nullptr);
  // A late read keeps the cached one; a failed read removes it.
  heldReads([&] {
    EXPECT_EQ(Get(measurements, 1, {7}), "INTEGER: 2");
    EXPECT_EQ(Get(measurements, 3, {7}), "STRING: \"23.1\"");
  });
  EXPECT_FALSE(waited) << "a GET waited for the held read";
  EXPECT_TRUE(AgxWorkersIdle(Clock::now() + std::chrono::seconds(30)));
  EXPECT_LE(Threads(), idle + kAgxWorkers);
  {
    auto lock = hpi_.Lock();
    hpi_.reading_result = SA_ERR_HPI_NOT_PRESENT;
  }
  EXPECT_EQ(Get(measurements, 1, {7}), "INTEGER: 2");
  EXPECT_EQ(Get(measurements, 3, {7}), "error 5");
  // Sensor 0 has no reading.
  EXPECT_EQ(Get(measurements, 1, {65536}), "error 5");
}

TEST_F(Columns, DirectReadsAnswerNotAvailableOnFailure) {
  const auto common = AgxCommonMeasurementsColumns();
  EXPECT_EQ(Get(common, 4, {4002, 211}), "error 5");
  EXPECT_EQ(Get(common, 1, {4002, 211}), "INTEGER: 2");  // a zeroed reading: not supported
  EXPECT_EQ(Get(common, 4, {4002, 211}).rfind("Hex-STRING: ", 0), 0u);
  ASSERT_NE(AgxReadingCacheB().Find("4002-211"), nullptr);
  {
    auto lock = hpi_.Lock();
    hpi_.reading_result = SA_ERR_HPI_NOT_PRESENT;
  }
  // The row's columns share a read while it is kept: the next one reads anew.
  EXPECT_EQ(Get(common, 1, {4002, 211}), "INTEGER: 2");
  AgxRowCacheInvalidate();
  EXPECT_EQ(Get(common, 1, {4002, 211}), "STRING: \"N/A\"");
  EXPECT_EQ(Get(common, 3, {4002, 211}), "STRING: \"N/A\"");
  EXPECT_EQ(Get(common, 4, {4002, 211}), "error 5");
}

TEST_F(Columns, DisplayConversions) {
  // The stand-in answers zeroed records: enumerations of 0.
  const auto ext = AgxExternalSensorColumns();
  EXPECT_EQ(Get(ext, 6, {1000, 1}), "INTEGER: -1");   // Category
  EXPECT_EQ(Get(ext, 8, {1000, 1}), "INTEGER: 1");    // EventCtrl + 1
  for (size_t column : {12, 13, 14}) EXPECT_EQ(Get(ext, column, {1000, 1}), "INTEGER: -1") << column;
  EXPECT_EQ(Get(ext, 9, {1000, 1}), "STRING: \"0x0000\"");
  EXPECT_EQ(Get(ext, 2, {1000, 65536}), "error 5");  // sensor 0 has no number
  EXPECT_EQ(Get(ext, 2, {1000, 3}), "Gauge32: 3");
  EXPECT_EQ(Get(ext, 33, {1000, 1}), "INTEGER: 0");
  // The managed table's columns sit elsewhere: column 9 is the category.
  EXPECT_EQ(Get(AgxManagedSensorColumns(), 9, {4}), "INTEGER: -1");
  const auto control = AgxControlSensorColumns();
  EXPECT_EQ(Get(control, 3, {3000, 1}), "INTEGER: 1");  // digital + 1
  EXPECT_EQ(Get(control, 5, {3000, 1}), "INTEGER: 3");
  EXPECT_EQ(Get(control, 6, {3000, 1}), "INTEGER: 0");
  EXPECT_EQ(Get(control, 8, {3000, 1}), "INTEGER: 1");  // mode + 1
  EXPECT_EQ(Get(AgxOutletsColumns(), 5, {1}), "INTEGER: -1");  // outlet type 0
}

// A walk asks a table column by column: the columns of a row share each
// controller read, which is made once per row (once per resource for the
// resource's own values), not once per variable.
TEST_F(Columns, AWalkReadsEachRowOnce) {
  const auto ext = AgxExternalSensorColumns();
  const std::vector<std::vector<uint32_t>> rows = {{1000, 1}, {1000, 2}, {1000, 3}, {2000, 5}};
  size_t values = 0;
  for (size_t column = 1; column <= ext.size(); ++column)
    for (const auto& row : rows) values += Get(ext, column, row).rfind("error", 0) == 0 ? 0 : 1;
  EXPECT_EQ(values, ext.size() * rows.size());
  struct Read {
    const char* call;
    size_t count;
  };
  const Read reads[] = {
      {"saHpiRdrGetByInstrumentId", rows.size()},
      {"saHpiSensorEventMasksGet", rows.size()},
      {"ambHpiExtendedSensorRdrGet", rows.size()},
      {"saHpiSensorThresholdsGet", rows.size()},
      {"ambHpiSensorPollIntervalGet", rows.size()},
      {"ambHpiSensorAssertionDelayCountGet", rows.size()},
      {"ambHpiSensorManagedNumGet", rows.size()},
      {"saHpiRptEntryGetByResourceId", 2},
      // Five fields of the inventory (one is shown twice), per resource.
      {"ambHpiGetResourceInventoryField", 5 * 2},
  };
  size_t calls = 0;
  for (const Read& read : reads) {
    EXPECT_EQ(hpi_.Count(read.call), read.count) << read.call;
    calls += hpi_.Count(read.call);
  }
  // Nothing else was read.
  EXPECT_EQ(hpi_.Calls().size() - hpi_.Count("saHpiSessionOpen") - hpi_.Count("saHpiEventGet") -
                hpi_.Count("saHpiSubscribe"),
            calls);
}

// The columns of a row of the power unit, the reachability table and the
// event log share one read of what the row names (its instrument record,
// its entry).
TEST_F(Columns, TheColumnsOfARowShareOneReadOfItsRecord) {
  {
    auto lock = hpi_.Lock();
    hpi_.log_entries = 3;
  }
  AgxSelRefresh(session_);
  struct Case {
    std::span<const AgxColumn> columns;
    std::vector<size_t> numbers;
    std::vector<uint32_t> row;
    const char* read;
  };
  const Case cases[] = {
      {AgxOutletsColumns(), {3, 6, 7, 8, 9, 15}, {1}, "ambHpiFindOutletInstruments"},
      {AgxBranchesColumns(), {5, 7, 8, 12}, {2}, "ambHpiFindBranchInstruments"},
      {AgxPhasesColumns(), {2, 3, 4, 9}, {1, 2}, "ambHpiFindPhaseInstruments"},
      {AgxReachabilityColumns(), {2, 3, 4, 5}, {3}, "ambServerReachabilityGet"},
      {AgxSelColumns(), {2, 3, 4, 6, 12, 18}, {2}, "saHpiEventLogEntryGet"},
  };
  for (const Case& c : cases) {
    const size_t before = hpi_.Count(c.read);
    for (size_t n : c.numbers) EXPECT_EQ(Get(c.columns, n, c.row).rfind("error", 0), std::string::npos) << c.read << " " << n;
    EXPECT_EQ(hpi_.Count(c.read), before + 1) << c.read;
  }
}

// A walk of the whole subtree takes longer than a read is kept for a GET:
// while its steps go forward, it still answers each row from the one read
// it made. A GET then reads anew, and so does a walk that starts again.
TEST_F(Columns, AWalkAnswersEachRowFromOneReadWhileItGoesForward) {
  const auto ext = AgxExternalSensorColumns();
  const char* const read = "saHpiRdrGetByInstrumentId";
  auto step = [](std::vector<oid> name) { AgxRows().WalkStep(name.data(), name.size()); };
  auto older = [](Clock::time_point since) {
    return FakeHpi::WaitFor([&] { return Clock::now() - since > kAgxRowCacheAge; });
  };
  AgxRows().Walking(true);
  step({1, 3, 6, 1, 4, 1, 42417, 2, 3, 1, 1, 6, 1, 5});
  EXPECT_EQ(Get(ext, 6, {1000, 1}).rfind("error", 0), std::string::npos);
  const size_t reads = hpi_.Count(read);
  ASSERT_GT(reads, 0u);
  ASSERT_TRUE(older(Clock::now()));
  step({1, 3, 6, 1, 4, 1, 42417, 2, 3, 1, 1, 6, 1, 6});
  Get(ext, 7, {1000, 1});
  EXPECT_EQ(hpi_.Count(read), reads) << "the walk read the row again";
  AgxRows().Walking(false);
  Get(ext, 6, {1000, 1});
  EXPECT_EQ(hpi_.Count(read), reads + 1) << "a GET answered a read older than the age";
  ASSERT_TRUE(older(Clock::now()));
  AgxRows().Walking(true);
  step({1, 3, 6, 1, 4, 1, 42417, 2, 3, 1, 1, 6, 1, 6});
  Get(ext, 6, {1000, 1});
  EXPECT_EQ(hpi_.Count(read), reads + 2) << "a read of a GET counted for a walk";
  ASSERT_TRUE(older(Clock::now()));
  step({1, 3, 6, 1, 4, 1, 42417, 2, 3, 1, 1, 6, 1, 5});
  Get(ext, 6, {1000, 1});
  EXPECT_EQ(hpi_.Count(read), reads + 3) << "a walk that started again answered the last one's read";
  AgxRows().Walking(false);
  AgxRows().Clear();
}

// The controller's answer that a sensor has no such value is kept as a
// value is; a failure to get an answer is asked again.
TEST_F(Columns, ARowKeepsAnswersOfNoneButNotFailures) {
  {
    auto lock = hpi_.Lock();
    hpi_.results["saHpiSensorThresholdsGet"] = SA_ERR_HPI_INVALID_CMD;
    hpi_.results["ambHpiExtendedSensorRdrGet"] = SA_ERR_HPI_ERROR;
  }
  const auto ext = AgxExternalSensorColumns();
  for (size_t column = 1; column <= ext.size(); ++column) Get(ext, column, {1000, 1});
  EXPECT_EQ(hpi_.Count("saHpiSensorThresholdsGet"), 1u);
  EXPECT_GT(hpi_.Count("ambHpiExtendedSensorRdrGet"), 1u);
}

// In a walk, a resource whose read waits (its field bus is busy) is read
// as long as the request allows: its readings answer "N/A" when that was
// too little, and the background thread reads its sensors again, whose
// readings the walk then answers with their time.
TEST_F(Columns, AResourceWhoseReadsWaitIsReadAgainBehind) {
  {
    auto lock = hpi_.Lock();
    hpi_.resources[4002].reading = hpi_.resources[0].reading;
    hpi_.hold_sensor_reads = true;
  }
  AgxRows().Walking(true);
  const auto common = AgxCommonMeasurementsColumns();
  EXPECT_EQ(Get(common, 3, {4002, 211}), "STRING: \"N/A\"");
  EXPECT_EQ(Get(common, 3, {4002, 212}), "STRING: \"N/A\"");
  hpi_.Release();
  ASSERT_TRUE(AgxRows().WaitBackground(Clock::now() + std::chrono::seconds(10)));
  const size_t reads = hpi_.Count("saHpiSensorReadingGet 4002 212");
  EXPECT_EQ(Get(common, 3, {4002, 212}), "STRING: \"23.1\"");
  EXPECT_EQ(hpi_.Count("saHpiSensorReadingGet 4002 212"), reads);  // what the background read brought
  EXPECT_EQ(Get(common, 4, {4002, 212}).rfind("Hex-STRING: ", 0), 0u);
  AgxRows().Walking(false);
}

// A row of a busy field bus, once known to be slow, is never waited for
// by a walk again: it answers what was read before while the background
// thread reads it anew. A row of it never read is read with what is left
// of the request's time (less the time to answer), and read again behind
// when that was too little.
TEST_F(Columns, AWalkAnswersASlowRowFromItsLastReadWhileItIsReadAgain) {
  const auto controls = AgxControlsColumns();
  AgxRows().Walking(true);
  EXPECT_EQ(Get(controls, 1, {4002, 200}), "INTEGER: 2");
  // The controller changes meanwhile: what was read is old, and the read
  // now waits (the bus is busy).
  {
    auto lock = hpi_.Lock();
    hpi_.resources[4002].controls[200].mode = SAHPI_CTRL_MODE_AUTO;
    hpi_.resources[4002].controls[201].mode = SAHPI_CTRL_MODE_AUTO;
    hpi_.hold_control_reads = true;
  }
  AgxRowCacheInvalidate();
  EXPECT_EQ(Get(controls, 1, {4002, 200}), "INTEGER: 2");
  const auto asked = Clock::now();
  EXPECT_EQ(Get(controls, 1, {4002, 201}).rfind("error", 0), 0u);
  EXPECT_GE(Clock::now() - asked, kAgxRequestTime - kAgxRowReadReserve);
  hpi_.Release();
  ASSERT_TRUE(AgxRows().WaitBackground(Clock::now() + std::chrono::seconds(10)));
  EXPECT_EQ(Get(controls, 1, {4002, 200}), "INTEGER: 1");
  EXPECT_EQ(Get(controls, 1, {4002, 201}), "INTEGER: 1");
  // Read in good time there, the resource is no longer slow: a walk reads
  // it again itself.
  {
    auto lock = hpi_.Lock();
    hpi_.resources[4002].controls[201].mode = SAHPI_CTRL_MODE_MANUAL;
  }
  AgxRowCacheInvalidate();
  EXPECT_EQ(Get(controls, 1, {4002, 201}), "INTEGER: 2");
  // A GET still reads the controller while its request allows.
  AgxRows().Walking(false);
  AgxRowCacheInvalidate();
  {
    auto lock = hpi_.Lock();
    hpi_.resources[4002].controls[200].mode = SAHPI_CTRL_MODE_MANUAL;
  }
  EXPECT_EQ(Get(controls, 1, {4002, 200}), "INTEGER: 2");
}

// A row never read that comes within the request's time is answered,
// although it comes after a walk's first time for a read: the first walk
// after the start answers the rows of a slow bus.
TEST_F(Columns, AWalkReadsARowNeverReadWithTheRequestsTime) {
  const auto controls = AgxControlsColumns();
  AgxRows().Walking(true);
  {
    auto lock = hpi_.Lock();
    hpi_.hold_control_reads = true;
  }
  std::thread bus([&] {
    std::this_thread::sleep_for(2 * kAgxRowReadTime);
    hpi_.Release();
  });
  EXPECT_EQ(Get(controls, 1, {4002, 201}), "INTEGER: 2");
  bus.join();
  AgxRows().Walking(false);
}

// A request of a walk that meets one busy row after another still answers
// in time: it reads a row never read no longer than leaves it the time to
// answer, and starts no read when too little of it is left.
TEST_F(Columns, AWalkRequestMeetingManyBusyRowsAnswersInTime) {
  {
    auto lock = hpi_.Lock();
    for (SaHpiResourceIdT r = 5000; r < 5025; ++r) hpi_.resources[r].controls = {{1, {}}};
    hpi_.hold_control_reads = true;
  }
  const auto controls = AgxControlsColumns();
  AgxVariable v;
  AgxRequestPassEnd();
  AgxRequestBegin(nullptr);
  AgxRows().Walking(true);
  for (uint32_t r = 5000; r < 5025; ++r) EXPECT_NE(v.Continue(MODE_GET, Column(controls, 1), {1, r, 1}, session_), SNMP_ERR_NOERROR);
  EXPECT_FALSE(AgxRequestExpired());
  AgxRows().Walking(false);
  hpi_.Release();
  EXPECT_TRUE(AgxRows().WaitBackground(Clock::now() + std::chrono::seconds(10)));
  // The first row is read again behind the request.
  EXPECT_GE(hpi_.Count("saHpiControlGet 5000 1"), 2u);
}

// A request that comes after one that ran out of its time has a whole
// time of its own, unless it was already waiting when that one ended.
TEST(AgxRequest, ARequestAfterALatePassHasItsOwnTime) {
  AgxRequestPassEnd();
  AgxRequestBegin(nullptr);
  ASSERT_TRUE(amb::testsupport::WaitFor([] { return AgxRequestExpired(); }, std::chrono::seconds(10)));
  AgxRequestPassEnd();
  const auto begun = Clock::now();
  AgxRequestBegin(nullptr);
  EXPECT_FALSE(AgxRequestExpired());
  EXPECT_GE(AgxRequestDeadline(), begun + kAgxRequestTime);
  AgxRequestPassEnd();
}

TEST_F(Columns, PowerUnitNumbering) {
  const auto outlets = AgxOutletsColumns();
  // Outlet 1: sensors 211-219 and controls 200-202 of its module.
  for (size_t column = 8; column <= 15; ++column) Get(outlets, column, {1});
  Get(outlets, 7, {1});
  std::vector<std::string> reads = hpi_.Calls("saHpiSensorReadingGet");
  std::vector<std::string> expected;
  for (int s = 212; s <= 219; ++s) expected.push_back("saHpiSensorReadingGet 4002 " + std::to_string(s));
  expected.push_back("saHpiSensorReadingGet 4002 211");
  EXPECT_EQ(reads, expected);
  // A reset written false sends nothing; true pulses once (manual mode, pulse on).
  EXPECT_EQ(SetTruth(outlets, 16, 1, 2), SNMP_ERR_GENERR);
  EXPECT_TRUE(hpi_.Calls("saHpiControlSet").empty());
  {
    // It is refused in the second reserve phase, before any value of its
    // SET is applied, without a call.
    AgxVariable v;
    v.Set(ASN_INTEGER, long{2});
    const size_t calls = hpi_.Calls().size();
    ASSERT_EQ(v.Run(MODE_SET_RESERVE1, Column(outlets, 16), {16, 1}, session_), SNMP_ERR_NOERROR);
    EXPECT_EQ(v.Run(MODE_SET_RESERVE2, Column(outlets, 16), {16, 1}, session_), SNMP_ERR_GENERR);
    EXPECT_EQ(hpi_.Calls().size(), calls);
  }
  EXPECT_EQ(SetTruth(outlets, 16, 1, 1), SNMP_ERR_NOERROR);
  EXPECT_EQ(SetTruth(outlets, 17, 1, 1), SNMP_ERR_NOERROR);
  EXPECT_EQ(SetTruth(outlets, 6, 1, 2), SNMP_ERR_NOERROR);
  EXPECT_EQ(hpi_.Calls("saHpiControlSet"),
            (std::vector<std::string>{"saHpiControlSet 4002 201 1 3", "saHpiControlSet 4002 202 1 3",
                                      "saHpiControlSet 4002 200 1 0"}));
  EXPECT_EQ(Get(outlets, 16, {1}), "INTEGER: 2");
  // Plug 2's phase 1 reads from sensor 40; phase 3 of plug 1 its frequency at 30 + 7.
  const auto phases = AgxPhasesColumns();
  Get(phases, 3, {2, 1});
  Get(phases, 9, {1, 3});
  EXPECT_EQ(Get(phases, 2, {1, 4}), "error 5");
  // Branch 2: its breaker at 200 + 1, its meter from 21 (power factor at + 5).
  const auto branches = AgxBranchesColumns();
  Get(branches, 6, {2});
  Get(branches, 11, {2});
  reads = hpi_.Calls("saHpiSensorReadingGet");
  EXPECT_EQ(std::vector<std::string>(reads.end() - 4, reads.end()),
            (std::vector<std::string>{"saHpiSensorReadingGet 4000 40", "saHpiSensorReadingGet 4000 37",
                                      "saHpiSensorReadingGet 4000 201", "saHpiSensorReadingGet 4002 26"}));
  // Plug resets: the first control of the plug's record; plug 3 has none.
  EXPECT_EQ(SetTruth(AgxPlugsColumns(), 3, 2, 1), SNMP_ERR_NOERROR);
  EXPECT_EQ(SetTruth(AgxPlugsColumns(), 3, 3, 1), SNMP_ERR_GENERR);
  EXPECT_EQ(hpi_.Calls("saHpiControlSet").back(), "saHpiControlSet 4000 3 1 3");
}

// A setter whose controller call answers an error (-1004: the store could
// not save the value) fails the SET: never success.
TEST_F(Columns, ASetTheControllerCouldNotSaveFails) {
  struct Case {
    std::string call;
    std::span<const AgxColumn> columns;
    size_t column;
    std::vector<uint32_t> row;
  };
  const Case cases[] = {
      {"ambHpiOutletUserNameSet", AgxOutletsColumns(), 4, {1}},
      {"saHpiSensorThresholdsSet", AgxExternalSensorColumns(), 26, {1000, 1}},
  };
  for (const Case& c : cases) {
    {
      auto lock = hpi_.Lock();
      hpi_.results[c.call] = SA_ERR_HPI_INTERNAL_ERROR;
    }
    AgxVariable v;
    v.Text("13.5");
    std::vector<uint32_t> index = {static_cast<uint32_t>(c.column)};
    index.insert(index.end(), c.row.begin(), c.row.end());
    EXPECT_EQ(v.SetAll(Column(c.columns, c.column), index, session_), SNMP_ERR_GENERR) << c.call;
    EXPECT_EQ(hpi_.Count(c.call), 1u) << c.call;
  }
}

// Until a table's rows are all known (the agent's start, no controller), a
// row it lacks may exist: a GET or GETNEXT of it answers genErr and a SET
// resourceUnavailable, never "no such instance" or notWritable.
TEST_F(Columns, ATableWhoseRowsAreNotKnownYetIsNotServedYet) {
  AgxTableDef table{17, AgxOutletsColumns, {}};
  oid root[] = {1, 3, 6, 1, 4, 1, 42417, 2, 3, 1, 6, 4};
  char name[] = "outlets";
  netsnmp_handler_registration reg{};
  reg.handlerName = name;
  reg.rootoid = root;
  reg.rootoid_len = std::size(root);
  const auto handle = [&](int mode, int& status) {
    std::vector<oid> instance(root, root + std::size(root));
    instance.insert(instance.end(), {1, 6, 1});
    netsnmp_variable_list* var = nullptr;
    var = snmp_varlist_add_variable(&var, instance.data(), instance.size(), ASN_INTEGER, nullptr, 0);
    long on = 1;
    snmp_set_var_typed_value(var, ASN_INTEGER, &on, sizeof on);
    netsnmp_request_info request{};
    request.requestvb = var;
    netsnmp_agent_request_info reqinfo{};
    reqinfo.mode = mode;
    AgxRequestPassEnd();
    AgxRequestBegin(nullptr);
    const int rc = HndTableCommon(&reg, &reqinfo, &request, table);
    status = request.status;
    snmp_free_varbind(var);
    return rc;
  };
  int status = 0;
  EXPECT_EQ(handle(MODE_GET, status), SNMP_ERR_GENERR);
  EXPECT_EQ(handle(MODE_GETNEXT, status), SNMP_ERR_GENERR);
  EXPECT_EQ(handle(MODE_SET_RESERVE1, status), SNMP_ERR_RESOURCEUNAVAILABLE);
  EXPECT_EQ(status, SNMP_ERR_RESOURCEUNAVAILABLE);
  // Its rows known, a row it holds is served.
  table.index.ReplaceRows({AgxIndexDescriptor::Limited(24)});
  EXPECT_EQ(handle(MODE_GET, status), SNMP_ERR_NOERROR);
  EXPECT_EQ(handle(MODE_SET_RESERVE1, status), SNMP_ERR_NOERROR);
}

TEST(SelRows, RowRIsTheRthOldestEntry) {
  struct Case {
    AgxSelState sel;
    uint32_t row, id;
  };
  const Case cases[] = {
      {{5, 1, 5}, 1, 1}, {{5, 1, 5}, 5, 5},                    // never overflowed: id r
      {{3, 4, 5}, 1, 4}, {{3, 4, 5}, 2, 5}, {{3, 4, 5}, 3, 1}, {{3, 4, 5}, 5, 3},  // ids gone round
      {{0, 0, 0}, 2, 2},                                       // nothing known yet
  };
  for (const Case& c : cases) EXPECT_EQ(AgxSelEntryIdOfRow(c.sel, c.row), c.id) << c.sel.oldest << " " << c.row;
}

}  // namespace
}  // namespace snmptest
