// Event texts: time stamps, table lookups and the caches that ask a
// (recording stand-in) controller at most once per key.
#include <gtest/gtest.h>

#include <cstring>
#include <atomic>
#include <filesystem>
#include <map>
#include <mutex>

#include "cli/cli_core.h"
#include "cli/cli_event_text.h"
#include "client/tests/fake_controller.h"
#include "common/testsupport/test_env.h"

namespace ambcli::test {
namespace {

using amb_test::Bytes;

// Checks event texts that depend on a value alone, such as times and table names, and texts that
// may need a request to the controller. For the latter, the fixture's fake controller counts
// requests by API name, so a test can tell a cached answer from a new request. Two flags choose
// between data and NOT_PRESENT. The cache test is one sequence: its counts add up from step to
// step.
TEST(EventText, TimeStamps) {
  struct Case {
    SaHpiTimeT time;
    const char* text;
  };
  // 90061 seconds are 86400 + 3600 + 60 + 1, hence 1d 01:01:01. The largest relative time must
  // still print as relative. For -61 seconds the division truncates toward zero, so minutes and
  // seconds each carry their own minus sign.
  const Case cases[] = {
      {SAHPI_TIME_UNSPECIFIED, "TIME UNSPECIFIED"},
      {SAHPI_TIME_MAX_RELATIVE, "RELATIVE: 10007d 23:58:48"},
      {90061LL * 1000000000LL, "RELATIVE: 1d 01:01:01"},
      {0, "RELATIVE: 0d 00:00:00"},
      {-61LL * 1000000000LL, "RELATIVE: 0d 00:-1:-1"},
  };
  for (const Case& c : cases) EXPECT_EQ(SelTimeToString(c.time), c.text) << c.time;
  // Absolute times print in local time, so the zone is fixed first; otherwise the expected text
  // would depend on the machine.
  setenv("TZ", "UTC", 1);
  tzset();
  EXPECT_EQ(SelTimeToString(1765670400LL * 1000000000LL), "2025-12-14 00:00:00");
}

TEST(EventText, TableLookups) {
  EXPECT_STREQ(SeverityDisplayName(240), "DEBUG");
  EXPECT_STREQ(SeverityDisplayName(5), "");
  EXPECT_STREQ(EventCategoryDisplayName(126), "Sensor-specific events");
  EXPECT_STREQ(ProductEventCodeDisplayName(113), "USER LOGIN FAILED");
  EXPECT_STREQ(ProductEventCodeDisplayName(133), "");
  char* text = nullptr;
  size_t size = 0;
  FILE* out = open_memstream(&text, &size);
  // The writers share one stream, so the single comparison below also proves that status 33 and
  // state 9 print no name.
  WriteFumiUpgradeStatusText(out, 32);
  WriteFumiUpgradeStatusText(out, 33);
  WriteHotSwapStateText(out, 9);
  WriteManufacturerName(out, 2);
  fputc('|', out);
  WriteManufacturerName(out, 1);
  fputc('|', out);
  WriteManufacturerName(out, SAHPI_MANUFACTURER_ID_UNSPECIFIED);
  fclose(out);
  EXPECT_STREQ(text, "ACTIVATE CANCELLED\n\nIBM|Unknown|Unspecified");
  free(text);
}

// A stand-in whose state-name and record answers the test sets.
class EventTextCaches : public ::testing::Test {
 protected:
  void SetUp() override {
    // The caches are not tied to a fixture object, so answers from an earlier test could hide
    // requests counted here.
    ClearEventTextCaches();
    peer_ = amb_test::FakeControllerOnRoot([this](const Bytes& m) {
      const uint32_t id = amb_test::HeaderId(m);
      const std::string name = FindApiDescriptor(id)->name;
      {
        // The callback may run on another thread than the test body, which reads the same map
        // through Calls.
        std::lock_guard<std::mutex> lock(mutex_);
        ++calls_[name];
      }
      const SaErrorT ok = SA_OK, notPresent = SA_ERR_HPI_NOT_PRESENT;
      if (name == "ambHpiSensorStatesGet") {
        if (!statesKnown_) return amb_test::Reply(id, {&notPresent});
        // The first buffer is the type's name. The others form one list of state names, split at
        // newlines: A is bit 0, B is bit 1, and C, from the last buffer, is bit 2.
        const SaHpiTextBufferT a = MakeTextBuffer("Door"), b = MakeTextBuffer("A\nB\n"), c = MakeTextBuffer("C");
        return amb_test::Reply(id, {&ok, &a, &b, &c});
      }
      if (!rdrKnown_) return amb_test::Reply(id, {&notPresent});
      SaHpiRdrT rdr{};
      rdr.RdrType = SAHPI_SENSOR_RDR;
      rdr.IdString = MakeTextBuffer("Inlet");
      return amb_test::Reply(id, {&ok, &rdr});
    });
    ASSERT_TRUE(peer_->ok());
  }

  amb::testsupport::TempRoot root_{"amb_cli_evtext"};
  std::unique_ptr<amb_test::FakeController> peer_;
  int Calls(const std::string& name) {
    std::lock_guard<std::mutex> lock(mutex_);
    // A name that was never requested yields 0, because operator[] creates the entry.
    return calls_[name];
  }

  std::mutex mutex_;
  std::map<std::string, int> calls_;
  std::atomic<bool> statesKnown_{true};
  std::atomic<bool> rdrKnown_{false};
};

TEST_F(EventTextCaches, EachKeyIsAskedOnce) {
  EXPECT_EQ(EventStateText(0, 0x200, 3), "");
  EXPECT_EQ(Calls("ambHpiSensorStatesGet"), 0);
  // A category of two types: asked once.
  EXPECT_EQ(EventStateText(0x0005, 0x200, 3), "A,C");
  // Type 0x201 differs from 0x200, but category 3 is the same, so the answer is already cached.
  EXPECT_EQ(EventStateText(0x0002, 0x201, 3), "B");
  EXPECT_EQ(Calls("ambHpiSensorStatesGet"), 1);
  // Named types never ask; other types ask once, for name and states.
  EXPECT_EQ(SensorTypeText(SAHPI_TEMPERATURE), "Temperature");
  EXPECT_EQ(SensorTypeText(0x300), "Door");
  EXPECT_EQ(EventStateText(0x0004, 0x300, SAHPI_EC_SENSOR_SPECIFIC), "C");
  EXPECT_EQ(Calls("ambHpiSensorStatesGet"), 2);

  // A failed lookup falls back to the default names and is not retried
  // until the caches are cleared.
  statesKnown_ = false;
  // 0x8001 has bits 0 and 15 set, which gives the two default names.
  EXPECT_EQ(EventStateText(0x8001, 0x301, SAHPI_EC_SENSOR_SPECIFIC), "STATE_00,STATE_15");
  EXPECT_EQ(EventStateText(0x0002, 0x301, SAHPI_EC_SENSOR_SPECIFIC), "STATE_01");
  EXPECT_EQ(Calls("ambHpiSensorStatesGet"), 3);
  ClearEventTextCaches();
  statesKnown_ = true;
  EXPECT_EQ(EventStateText(0x0002, 0x301, SAHPI_EC_SENSOR_SPECIFIC), "B");

  // A sensor name that cannot be read is asked for again.
  EXPECT_EQ(SensorNameText(4000, 2), "");
  rdrKnown_ = true;
  EXPECT_EQ(SensorNameText(4000, 2), "Inlet");
  EXPECT_EQ(SensorNameText(4000, 2), "Inlet");
  // The failed request and the successful one make two; the third call came from the cache.
  EXPECT_EQ(Calls("saHpiRdrGetByInstrumentId"), 2);
}

}  // namespace
}  // namespace ambcli::test
