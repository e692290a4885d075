// What a caller's changes take: the per-uid rate of changes (root not
// bounded), a place of the caller's share for the event that tells of a
// change, and nothing at all for a setter given what is already set.
#include <sys/stat.h>

#include <atomic>
#include <functional>

#include "controller/api/caller_rate.h"
#include "controller/api/tests/api_fixture.h"
#include "controller/config/config_store.h"

namespace apitest {
namespace {

std::atomic<int64_t> g_nowNs{1000000000};
int64_t TestNow() { return g_nowNs.load(); }
void Advance(double seconds) { g_nowNs += static_cast<int64_t>(seconds * 1e9); }

TEST(CallerRate, BurstThenTheRateForEachUserRootUnbounded) {
  cAmbCallerRate rate;
  rate.SetClockForTest(&TestNow);
  const int burst = static_cast<int>(cAmbCallerRate::kBurst);
  for (int i = 0; i < 1000; ++i) ASSERT_TRUE(rate.Take(0));
  for (int i = 0; i < burst; ++i) ASSERT_TRUE(rate.Take(65534)) << i;
  EXPECT_FALSE(rate.Take(65534));
  EXPECT_TRUE(rate.Take(1000));  // another user has its own bucket
  Advance(1 / cAmbCallerRate::kPerSecond);
  EXPECT_TRUE(rate.Take(65534));
  EXPECT_FALSE(rate.Take(65534));
  // A long pause fills the bucket up to its burst, not beyond.
  Advance(3600);
  for (int i = 0; i < burst; ++i) ASSERT_TRUE(rate.Take(65534)) << i;
  EXPECT_FALSE(rate.Take(65534));
}

// Counts what reaches the user-event queue; refuses while `full`.
class SharePoster : public cAmbHpiEventPoster {
 public:
  void PostEvent(const AmbHpiEventRecord& record) override { own.push_back(Text(record)); }
  SaErrorT ReserveCallerEvent(uint32_t) override {
    if (full) return SA_ERR_HPI_OUT_OF_SPACE;
    ++reserved;
    return SA_OK;
  }
  void PostReservedCallerEvent(const AmbHpiEventRecord& record, uint32_t uid) override {
    --reserved;
    callers.push_back(std::to_string(uid) + " " + Text(record));
  }
  void CancelCallerEvent(uint32_t) override { --reserved; }
  static std::string Text(const AmbHpiEventRecord& r) {
    return cAmbHpiGlobal::TextOf(r.Event.EventDataUnion.HpiSwEvent.EventData);
  }
  bool full = false;
  int reserved = 0;
  std::vector<std::string> own, callers;
};

class CallerChanges : public ApiTest {
 protected:
  void SetUp() override {
    ApiTest::SetUp();
    {
      std::lock_guard<std::recursive_mutex> lock(cAmbConfig::Mutex());
      cAmbUserConfig bob;
      bob.Name = "bob";
      g_AmbConfig.Users = {bob};
      ASSERT_TRUE(g_AmbConfig.SaveUsers());
    }
    services_.SetLocalEventService(&poster_);
    services_.CallerRate().SetClockForTest(&TestNow);
    ASSERT_EQ(Open(services_, Peer(1005, 1005), "bob", &bob_), SA_OK);
  }
  void TearDown() override {
    EXPECT_EQ(poster_.reserved, 0);  // every place taken was filled or given back
    ApiTest::TearDown();
  }
  // The identity of the users' section file: a save replaces it.
  ino_t UsersFile() {
    struct stat st {};
    return stat((dir_ + "users.cfg").c_str(), &st) == 0 ? st.st_ino : 0;
  }

  SharePoster poster_;
  cAmbHpiGlobal services_;
  SaHpiSessionIdT bob_ = 0;
};

// Each of a user's own setters, given what is set already, writes nothing
// and posts nothing; given something new it writes the section (and tells
// of the units with an event, through the caller's share).
TEST_F(CallerChanges, OwnSettersWriteOnlyWhatChanges) {
  struct Case {
    const char* name;
    std::function<SaErrorT(cAmbHpiGlobal&, SaHpiSessionIdT, int)> set;  // the value's variant 0 or 1
    bool tells;
  };
  const Case cases[] = {
      {"units",
       [](cAmbHpiGlobal& s, SaHpiSessionIdT sid, int v) {
         AmbHpiMeasurementUnitsT u{};
         u.TemperatureUnits = v;
         return s.ambHpiCurrentMeasurementUnitsSet(sid, &u);
       },
       true},
      {"web parameters",
       [](cAmbHpiGlobal& s, SaHpiSessionIdT sid, int v) {
         AmbHpiWebParametersT p{1, 600, 15, static_cast<SaHpiUint32T>(5 + v)};
         return s.ambHpiCurrentWebParametersSet(sid, &p);
       },
       false},
      {"language",
       [](cAmbHpiGlobal& s, SaHpiSessionIdT sid, int v) { return s.ambHpiCurrentUserLanguageSet(sid, 22 + v); },
       false},
  };
  for (const Case& c : cases) {
    ASSERT_EQ(c.set(services_, bob_, 1), SA_OK) << c.name;
    const ino_t written = UsersFile();
    const size_t posted = poster_.callers.size();
    EXPECT_EQ(posted, c.tells ? 1u : 0u) << c.name;
    EXPECT_EQ(c.set(services_, bob_, 1), SA_OK) << c.name;
    EXPECT_EQ(UsersFile(), written) << c.name;
    EXPECT_EQ(poster_.callers.size(), posted) << c.name;
    ASSERT_EQ(c.set(services_, bob_, 0), SA_OK) << c.name;
    EXPECT_NE(UsersFile(), written) << c.name;
    poster_.callers.clear();
  }
  EXPECT_TRUE(poster_.own.empty());
}

// A user's changes past its rate, or with its share full, are refused
// with nothing changed; root's are not bounded by the rate.
TEST_F(CallerChanges, RefusedChangesChangeNothing) {
  AmbHpiMeasurementUnitsT units{};
  AmbHpiMeasurementUnitsT read{};
  const int burst = static_cast<int>(cAmbCallerRate::kBurst);
  for (int i = 0; i < burst; ++i) {
    units.TemperatureUnits = (i + 1) % 2;
    ASSERT_EQ(services_.ambHpiCurrentMeasurementUnitsSet(bob_, &units), SA_OK) << i;
  }
  EXPECT_EQ(poster_.callers.size(), static_cast<size_t>(burst));
  EXPECT_EQ(poster_.callers.front(), "1005 116: bob: parameters changed");
  const ino_t file = UsersFile();
  units.TemperatureUnits = (burst + 1) % 2;
  EXPECT_EQ(services_.ambHpiCurrentMeasurementUnitsSet(bob_, &units), SA_ERR_HPI_OUT_OF_SPACE);
  SaHpiTextBufferT text = Text("one more");
  EXPECT_EQ(services_.ambHpiGenerateUserEvent(bob_, 7, SAHPI_INFORMATIONAL, &text), SA_ERR_HPI_OUT_OF_SPACE);
  EXPECT_EQ(UsersFile(), file);
  ASSERT_EQ(services_.ambHpiCurrentMeasurementUnitsGet(bob_, &read), SA_OK);
  EXPECT_EQ(read.TemperatureUnits, static_cast<SaHpiUint32T>(burst % 2));
  EXPECT_EQ(poster_.callers.size(), static_cast<size_t>(burst));
  EXPECT_EQ(LogCount("cAmbHpiGlobal: change of uid 1005 refused", EAL_ZONE_WARNING), 1);

  // Root is not bounded by the rate, but by its share.
  SaHpiSessionIdT root = 0;
  ASSERT_EQ(Open(services_, Peer(0, 0), "root", &root), SA_OK);
  for (int i = 0; i < 2 * burst; ++i) ASSERT_EQ(services_.ambHpiGenerateUserEvent(root, 7, 0, &text), SA_OK) << i;
  poster_.full = true;
  EXPECT_EQ(services_.ambHpiGenerateUserEvent(root, 7, 0, &text), SA_ERR_HPI_OUT_OF_SPACE);
  // After a second, the user may change one thing more: refused by the full
  // share, nothing is written.
  Advance(1);
  EXPECT_EQ(services_.ambHpiCurrentMeasurementUnitsSet(bob_, &units), SA_ERR_HPI_OUT_OF_SPACE);
  EXPECT_EQ(UsersFile(), file);
  // The controller's own calls (session 0) are never refused.
  EXPECT_EQ(services_.ambHpiGenerateUserEvent(0, 7, 0, &text), SA_OK);
  EXPECT_EQ(poster_.own.size(), 1u);
}

}  // namespace
}  // namespace apitest
