/*
 * Tests the event log size and the list of servers checked for reachability, both read when the
 * whole configuration loads. A bad value in either section is logged but does not make that load
 * fail, which LoadAll asserts each time. The event log then falls back to its default, while the
 * reachability list drops the bad element and keeps the others.
 */
#include "controller/config/tests/cfgrule_fixture.h"

namespace {

using cfgrule::SectionTest;

class AlarmSectionTest : public SectionTest {};

TEST_F(AlarmSectionTest, EventLogSize) {
  LoadAll();
  EXPECT_EQ(cfg_.EventLog.Size, 10000);

  struct Case {
    const char* text;
    int32_t size;
    bool error;
  } cases[] = {{"{}", 10000, false},
               {R"({"Size": 2000})", 2000, false},
               {R"({"Size": 100.9})", 100, false},
               {R"({"Size": "2000"})", 10000, true},
               {"[1]", 10000, true}};
  // The cases share one cfg_, so their order matters: the text "2000" follows a loaded 100, and
  // the expected 10000 shows that a failed load restores the default instead of keeping the last
  // size.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    // Without this, the record of one failing case would satisfy the check of the next.
    ClearLog();
    Write("event_log", c.text);
    LoadAll();
    EXPECT_EQ(cfg_.EventLog.Size, c.size);
    EXPECT_EQ(Logged("Exception caught in cAmbEventLogConfig::Load: "), c.error);
  }
  cfg_.EventLog.Size = 5000;
  ASSERT_TRUE(cfg_.SaveEventLog());
  EXPECT_EQ(Read("event_log"), "{\n    \"Size\": 5000\n}");
}

TEST_F(AlarmSectionTest, ReachabilityEntries) {
  // Only the first and third elements survive: the second has a number for Enabled and the fourth
  // a number for Destination.
  Write("server_reachability", R"([
    {"Destination": "10.0.0.1", "Enabled": true, "SuccessfulPingsCount": 2,
     "UnsuccessfulPingsCount": 3, "SecondsWaitAfterSuccessful": 60,
     "SecondsWaitAfterUnsuccessful": 10.5, "SecondsBeforeResuming": 300},
    {"Destination": "numeric-enable", "Enabled": 1},
    {"Enabled": true},
    {"Destination": 5}
  ])");
  LoadAll();
  ASSERT_EQ(cfg_.ServerReachability.size(), 2u);
  const auto& a = cfg_.ServerReachability[0];
  EXPECT_EQ(a.Destination, "10.0.0.1");
  EXPECT_EQ(a.SecondsWaitAfterUnsuccessful, 10u);
  EXPECT_EQ(a.SecondsBeforeResuming, 300u);
  const auto& b = cfg_.ServerReachability[1];
  EXPECT_TRUE(b.Enabled);
  EXPECT_TRUE(b.Destination.empty());
  // One sum checks the five numbers that the entry leaves out: each is 0, not carried over from
  // the first entry.
  EXPECT_EQ(b.SuccessfulPingsCount + b.UnsuccessfulPingsCount + b.SecondsWaitAfterSuccessful +
                b.SecondsWaitAfterUnsuccessful + b.SecondsBeforeResuming,
            0u);
  EXPECT_TRUE(Logged("Exception caught in cAmbReachabilityConfig::Load: "));

  // A failed reading keeps the keys read before the failure.
  cAmbReachabilityConfig r;
  // The 99 shows that Load resets the record first: it becomes 0 although the input lacks this key
  // and the load fails.
  r.SecondsBeforeResuming = 99;
  // The keys are read in Load's own order: SuccessfulPingsCount is already stored when the numeric
  // Enabled fails.
  EXPECT_FALSE(r.Load(AmbJson::parse(R"({"Destination": "h", "SuccessfulPingsCount": 4, "Enabled": 1})")));
  EXPECT_EQ(r.Destination, "h");
  EXPECT_EQ(r.SuccessfulPingsCount, 4u);
  EXPECT_EQ(r.SecondsBeforeResuming, 0u);

  // Saving writes each key, including those the input left out, and the 10.5 read earlier comes
  // out as 10.
  ASSERT_TRUE(cfg_.SaveServerReachability());
  EXPECT_EQ(Read("server_reachability"), R"([
    {
        "Destination": "10.0.0.1",
        "Enabled": true,
        "SecondsBeforeResuming": 300,
        "SecondsWaitAfterSuccessful": 60,
        "SecondsWaitAfterUnsuccessful": 10,
        "SuccessfulPingsCount": 2,
        "UnsuccessfulPingsCount": 3
    },
    {
        "Destination": "",
        "Enabled": true,
        "SecondsBeforeResuming": 0,
        "SecondsWaitAfterSuccessful": 0,
        "SecondsWaitAfterUnsuccessful": 0,
        "SuccessfulPingsCount": 0,
        "UnsuccessfulPingsCount": 0
    }
])");
}

}  // namespace
