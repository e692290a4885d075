// The API-call profiler: its figures, the dump file and its locking.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QRegularExpression>
#include <QStringList>

#include <thread>
#include <vector>

#include "panel/data/hpi_session.h"
#include "panel/data/prof.h"
#include "panel/tests/panel_fixture.h"

namespace panel_test {
namespace {

class ProfTest : public ::testing::Test {
 protected:
  void SetUp() override {
    EnsureQtApp();
    ResetThreadSession("main");
  }
  void TearDown() override { ResetThreadSession("main"); }

  std::string Dump() const { return root_.Read(kProfDumpFile); }
  QString DumpPath() const { return QString::fromStdString(root_(kProfDumpFile)); }

  amb::sim::TempRoot root_{"amb_panel_prof"};
};

// 10, 20 and 30 ms in that order: average 0 -> 2.5 -> 6.875 -> 12.65625.
TEST_F(ProfTest, FiguresOfAPeriod) {
  RequestStats s;
  for (quint32 ms : {10u, 20u, 30u}) s.add(ms);
  EXPECT_EQ(s.count, 3);
  EXPECT_EQ(s.max, 30u);
  EXPECT_EQ(s.min, 10u);
  EXPECT_DOUBLE_EQ(s.average, 12.65625);
  s.reset();
  EXPECT_EQ(s.count, 0);
  EXPECT_EQ(s.max, 0u);
  EXPECT_EQ(s.min, 1000000000u);
  EXPECT_EQ(s.average, 0);
}

TEST_F(ProfTest, DumpListsThePeriodsNamesInOrderThenTheRequestCount) {
  std::filesystem::create_directories(root_("/tmp"));
  Prof prof;
  // Off: nothing is measured and the timer writes nothing.
  prof.requestStarted(QStringLiteral("early"));
  prof.requestFinished(QStringLiteral("early"));
  prof.timeout();
  EXPECT_FALSE(std::filesystem::exists(root_(kProfDumpFile)));

  prof.enable(DumpPath());
  hpiSession()->requestCount = 42;
  for (const char* name : {"saHpiRptEntryGet", "ambHpiExtendedSensorRdrGet", "saHpiRptEntryGet"}) {
    prof.requestStarted(QString::fromLatin1(name));
    prof.requestFinished(QString::fromLatin1(name));
  }
  prof.requestStarted(QStringLiteral("unfinished"));
  prof.requestFinished(QStringLiteral("never started"));
  prof.timeout();
  const QStringList lines = QString::fromStdString(Dump()).split(QLatin1Char('\n'));
  ASSERT_EQ(lines.size(), 4) << Dump();
  EXPECT_TRUE(QRegularExpression(QStringLiteral("^ambHpiExtendedSensorRdrGet\\[1\\]: \\d+/\\d+/\\d+ ms$"))
                  .match(lines[0])
                  .hasMatch())
      << Dump();
  EXPECT_TRUE(QRegularExpression(QStringLiteral("^saHpiRptEntryGet\\[2\\]: \\d+/\\d+/\\d+ ms$")).match(lines[1]).hasMatch())
      << Dump();
  EXPECT_EQ(lines[2], "API requests: 42");
  EXPECT_EQ(lines[3], "");

  // The next period had no calls: the request line alone.
  prof.timeout();
  EXPECT_EQ(Dump(), "API requests: 42\n");
}

// The dump file has a fixed name in /tmp: a link planted there by another
// user is replaced, not followed.
TEST_F(ProfTest, DumpReplacesALinkAtItsName) {
  std::filesystem::create_directories(root_("/tmp"));
  root_.Write("/etc/victim", "keep\n");
  std::filesystem::create_symlink(root_("/etc/victim"), root_(kProfDumpFile));
  Prof prof;
  prof.enable(DumpPath());
  prof.dump();
  EXPECT_EQ(root_.Read("/etc/victim"), "keep\n");
  EXPECT_FALSE(std::filesystem::is_symlink(root_(kProfDumpFile)));
  EXPECT_EQ(Dump().rfind("API requests: ", 0), 0u) << Dump();
}

// Threads measure while the GUI thread dumps and resets: no call is lost or
// counted twice between two resets.
TEST_F(ProfTest, HooksOfManyThreadsAndTheDumpShareOneLock) {
  std::filesystem::create_directories(root_("/tmp"));
  Prof prof;
  prof.enable(DumpPath());
  constexpr int kThreads = 4;
  constexpr int kCalls = 2000;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&prof, t] {
      const QString own = QStringLiteral("own%1").arg(t);
      for (int i = 0; i < kCalls; ++i) {
        prof.requestStarted(own);
        prof.requestFinished(own);
        prof.requestStarted(QStringLiteral("shared"));
        prof.requestFinished(QStringLiteral("shared"));
      }
    });
  }
  for (int i = 0; i < 20; ++i) prof.dump();
  for (std::thread& t : threads) t.join();
  prof.dump();
  const std::string dump = Dump();
  for (int t = 0; t < kThreads; ++t)
    EXPECT_NE(dump.find("own" + std::to_string(t) + "[" + std::to_string(kCalls) + "]: "), std::string::npos) << dump;
  EXPECT_NE(dump.find("shared[" + std::to_string(kThreads * kCalls) + "]: "), std::string::npos) << dump;
}

}  // namespace
}  // namespace panel_test
