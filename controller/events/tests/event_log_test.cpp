// The event log on a private root: entry ids across overwrites, the
// overflow actions, the counters, and the two files with their restore.
#include "controller/events/event_log.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "common/testsupport/test_env.h"
#include "controller/config/config_store.h"
#include "controller/events/tests/event_test_support.h"

namespace {

using amb::testsupport::LogCapture;
using eventtest::UserEvent;
using eventtest::WriteSelFile;

class EventLog : public ::testing::Test {
 protected:
  void SetUp() override { std::filesystem::create_directories(root_("/var/nvdata")); }

  // Adds user events named by `names`.
  void Add(cAmbEventLog& log, const std::vector<std::string>& names) {
    for (const std::string& n : names) {
      ASSERT_EQ(log.AddEntry(UserEvent(n), SaHpiRdrT{}, SaHpiRptEntryT{}), SA_OK);
    }
  }
  struct Got {
    SaErrorT rv;
    std::string name;
    SaHpiEventLogEntryIdT id, prev, next;
  };
  Got Get(cAmbEventLog& log, SaHpiEventLogEntryIdT id) {
    Got g{};
    SaHpiEventLogEntryT entry{};
    g.rv = log.GetLogEntry(id, &g.prev, &g.next, &entry, nullptr, nullptr);
    if (g.rv == SA_OK) {
      g.name = HpiTextBufferString(entry.Event.EventDataUnion.UserEvent.UserEventData);
      g.id = entry.EntryId;
    }
    return g;
  }
  SaHpiEventLogInfoT Info(cAmbEventLog& log, uint32_t* total = nullptr) {
    SaHpiEventLogInfoT info{};
    EXPECT_EQ(log.GetInfo(&info, total), SA_OK);
    return info;
  }

  amb::testsupport::TempRoot root_{"evlog"};
  LogCapture capture_{EAL_ZONE_ERROR | EAL_ZONE_WARNING | EAL_ZONE_INFO};
};

TEST_F(EventLog, IdsStayWithTheirEntriesAcrossOverwrites) {
  cAmbEventLog log;
  log.SetCapacityForTest(3);
  Add(log, {"A", "B", "C"});
  EXPECT_EQ(Get(log, 1).name, "A");
  EXPECT_EQ(Get(log, 3).name, "C");

  Add(log, {"D"});
  EXPECT_TRUE(Info(log).OverflowFlag);
  Got oldest = Get(log, SAHPI_OLDEST_ENTRY);
  EXPECT_EQ(oldest.name, "B");
  EXPECT_EQ(oldest.id, 2u);
  EXPECT_EQ(oldest.prev, SAHPI_NO_MORE_ENTRIES);
  EXPECT_EQ(oldest.next, 3u);
  Got newest = Get(log, SAHPI_NEWEST_ENTRY);
  EXPECT_EQ(newest.name, "D");
  EXPECT_EQ(newest.id, 1u);
  EXPECT_EQ(newest.prev, 3u);
  EXPECT_EQ(newest.next, SAHPI_NO_MORE_ENTRIES);
  EXPECT_EQ(Get(log, 1).name, "D");
  EXPECT_EQ(Get(log, 2).name, "B");

  Add(log, {"E", "F"});
  EXPECT_EQ(Get(log, 1).name, "D");
  EXPECT_EQ(Get(log, 2).name, "E");
  EXPECT_EQ(Get(log, 3).name, "F");
  // Ids beyond the capacity name no entry, though they fold onto positions.
  EXPECT_EQ(Get(log, 4).rv, SA_ERR_HPI_NOT_PRESENT);
  Add(log, {"G"});
  EXPECT_EQ(Get(log, 4).rv, SA_ERR_HPI_NOT_PRESENT);
  EXPECT_EQ(Get(log, 1).name, "G");

  cAmbEventLog partial;
  Add(partial, {"A"});
  EXPECT_EQ(Get(partial, 2).rv, SA_ERR_HPI_NOT_PRESENT);
}

TEST_F(EventLog, DropRefusesWhenFullAndDisabledLogRecordsNothing) {
  cAmbEventLog log;
  log.SetCapacityForTest(3);
  log.SetOverflowActionForTest(SAHPI_EL_OVERFLOW_DROP);
  Add(log, {"A", "B", "C"});
  EXPECT_EQ(log.AddEntry(UserEvent("D"), SaHpiRdrT{}, SaHpiRptEntryT{}), SA_ERR_HPI_OUT_OF_SPACE);
  EXPECT_EQ(Info(log).Entries, 3u);
  EXPECT_TRUE(Info(log).OverflowFlag);
  EXPECT_EQ(log.ResetOverflow(), SA_OK);
  EXPECT_FALSE(Info(log).OverflowFlag);
  log.SetOverflowActionForTest(7);
  EXPECT_EQ(log.AddEntry(UserEvent("D"), SaHpiRdrT{}, SaHpiRptEntryT{}), SA_ERR_HPI_INVALID_STATE);

  cAmbEventLog off;
  off.SetState(false);
  EXPECT_EQ(off.AddEntry(UserEvent("X"), SaHpiRdrT{}, SaHpiRptEntryT{}), SA_OK);
  EXPECT_EQ(Info(off).Entries, 0u);
  for (SaHpiEventLogEntryIdT id : {SAHPI_OLDEST_ENTRY, SAHPI_NEWEST_ENTRY, 1u}) {
    EXPECT_EQ(Get(off, id).rv, SA_ERR_HPI_NOT_PRESENT) << id;
  }
}

TEST_F(EventLog, TotalCounterSkipsZeroAndSurvivesClear) {
  cAmbEventLog log;
  log.SetTotalCounterForTest(0xFFFFFFFEu);
  uint32_t total = 0;
  Add(log, {"A"});
  Info(log, &total);
  EXPECT_EQ(total, 0xFFFFFFFFu);
  Add(log, {"B"});
  Info(log, &total);
  EXPECT_EQ(total, 1u);
  EXPECT_EQ(log.Clear(), SA_OK);
  Info(log, &total);
  EXPECT_EQ(total, 1u);
  EXPECT_EQ(Info(log).Entries, 0u);
  EXPECT_FALSE(std::filesystem::exists(root_("/var/nvdata/sel.log")));
  EXPECT_FALSE(std::filesystem::exists(root_("/var/nvdata/sel_cntr")));

  // A log file that cannot be removed is reported.
  std::filesystem::create_directories(root_("/var/nvdata/sel.log/x"));
  EXPECT_EQ(log.Clear(), SA_ERR_HPI_INTERNAL_ERROR);
}

TEST_F(EventLog, SetTimeShiftsTheLogClockAndLaterEntries) {
  cAmbEventLog log;
  Add(log, {"before"});
  const SaHpiTimeT hour = 3600LL * 1000000000LL;
  EXPECT_EQ(log.SetTime(GetTimeNs() - hour), SA_OK);
  Add(log, {"after"});
  const SaHpiTimeT behind = GetTimeNs() - log.GetTime();
  EXPECT_GT(behind, hour - 1000000000LL);
  EXPECT_LT(behind, hour + 1000000000LL);
  SaHpiEventLogEntryT first{}, second{};
  SaHpiEventLogEntryIdT p, n;
  ASSERT_EQ(log.GetLogEntry(1, &p, &n, &first, nullptr, nullptr), SA_OK);
  ASSERT_EQ(log.GetLogEntry(2, &p, &n, &second, nullptr, nullptr), SA_OK);
  EXPECT_LT(second.Timestamp, first.Timestamp);
}

TEST_F(EventLog, FileGrowsByAppendsToTwiceTheCapacityThenIsRewritten) {
  cAmbEventLog log;
  log.SetCapacityForTest(3);
  Add(log, {"1", "2", "3", "4", "5", "6"});
  EXPECT_EQ(log.RecordsInFile(), 6u);
  Add(log, {"7"});
  EXPECT_EQ(log.RecordsInFile(), 3u);
  EXPECT_EQ(root_.Read("/var/nvdata/sel_cntr"), "-2\n7\n");

  cAmbEventLog restored;
  restored.SetCapacityForTest(3);
  EXPECT_TRUE(restored.RestoreFromPersistent());
  EXPECT_EQ(Get(restored, SAHPI_OLDEST_ENTRY).name, "5");
  EXPECT_EQ(Get(restored, SAHPI_NEWEST_ENTRY).name, "7");
  EXPECT_EQ(Get(restored, SAHPI_NEWEST_ENTRY).id, Get(log, SAHPI_NEWEST_ENTRY).id);
}

TEST_F(EventLog, RestoreKeepsTheNewestEntriesUpToTheCapacity) {
  WriteSelFile(root_("/var/nvdata/sel.log"), 1, 12);
  cAmbEventLog log;
  log.SetCapacityForTest(10);
  EXPECT_TRUE(log.RestoreFromPersistent());
  EXPECT_EQ(Info(log).Entries, 10u);
  EXPECT_TRUE(Info(log).OverflowFlag);
  EXPECT_EQ(log.RecordsInFile(), 12u);
  EXPECT_EQ(Get(log, SAHPI_OLDEST_ENTRY).name, "R3");
  EXPECT_EQ(Get(log, SAHPI_OLDEST_ENTRY).id, 1u);
  EXPECT_TRUE(LogCapture::Contains("cAmbEventLog::RestoreFromPersistent: size=12, capacity=10"));
  EXPECT_TRUE(LogCapture::Contains("cAmbEventLog::RestoreFromPersistent: counter file "));
  EXPECT_TRUE(LogCapture::Contains("end-of-file reached on item #13"));

  std::filesystem::remove(root_("/var/nvdata/sel.log"));
  EXPECT_FALSE(log.RestoreFromPersistent());
  EXPECT_TRUE(LogCapture::Contains("cAmbEventLog::RestoreFromPersistent: SEL file "));
}

// A cut-short last record is the end of the file; the file is made whole
// again so that later appends follow complete records.
TEST_F(EventLog, CutShortRecordIsDroppedFromTheFileAtRestore) {
  const std::string sel = root_("/var/nvdata/sel.log");
  WriteSelFile(sel, 1, 10);
  const std::string whole = root_.Read("/var/nvdata/sel.log");
  eventtest::AppendCutShortRecord(sel, 200, 20);

  cAmbEventLog log;
  EXPECT_TRUE(log.RestoreFromPersistent());
  EXPECT_EQ(Info(log).Entries, 10u);
  EXPECT_TRUE(LogCapture::Contains("cAmbEventLogEntry::Restore: failed to read compressed data, result=8 (expected 200)"));
  EXPECT_TRUE(LogCapture::Contains("end-of-file reached on item #11"));
  EXPECT_EQ(root_.Read("/var/nvdata/sel.log"), whole);
  EXPECT_EQ(log.RecordsInFile(), 10u);

  Add(log, {"new"});
  cAmbEventLog again;
  EXPECT_TRUE(again.RestoreFromPersistent());
  EXPECT_EQ(Info(again).Entries, 11u);
  EXPECT_EQ(Get(again, SAHPI_NEWEST_ENTRY).name, "new");
}

// A damaged record in the middle ends the restore with failure; what
// followed it is gone from the file too, so new records are readable.
TEST_F(EventLog, DamagedRecordInTheMiddleFailsTheRestoreAndIsCutOff) {
  const std::string sel = root_("/var/nvdata/sel.log");
  WriteSelFile(sel, 1, 3);
  eventtest::AppendCutShortRecord(sel, 5000, 20);  // length out of range
  WriteSelFile(sel, 4, 5, /*append=*/true);

  cAmbEventLog log;
  EXPECT_FALSE(log.RestoreFromPersistent());
  EXPECT_TRUE(LogCapture::Contains("incorrect compressed data length: 5000"));
  EXPECT_TRUE(LogCapture::Contains("cannot restore item #4 from the SEL file"));
  EXPECT_EQ(Info(log).Entries, 3u);
  Add(log, {"new"});
  cAmbEventLog again;
  EXPECT_TRUE(again.RestoreFromPersistent());
  EXPECT_EQ(Info(again).Entries, 4u);
  EXPECT_EQ(Get(again, SAHPI_NEWEST_ENTRY).name, "new");
}

// The whole rewrite goes through "sel.log~": when that cannot be made the
// old file stays as it was and the next add tries the rewrite again.
TEST_F(EventLog, FailedRewriteLeavesTheFileAndRetriesAtTheNextAdd) {
  const std::string sel = root_("/var/nvdata/sel.log");
  WriteSelFile(sel, 1, 4);
  eventtest::AppendCutShortRecord(sel, 200, 20);
  const std::string before = root_.Read("/var/nvdata/sel.log");
  std::filesystem::create_directory(sel + "~");

  cAmbEventLog log;
  log.SetCapacityForTest(5);
  EXPECT_TRUE(log.RestoreFromPersistent());
  EXPECT_TRUE(LogCapture::Contains("cAmbEventLog::SaveWholeToPersistent: cannot open SEL file "));
  EXPECT_EQ(root_.Read("/var/nvdata/sel.log"), before);
  EXPECT_FALSE(std::filesystem::exists(root_("/var/nvdata/sel_cntr")));
  EXPECT_EQ(log.RecordsInFile(), 10u);
  EXPECT_FALSE(log.SaveWholeToPersistent());
  EXPECT_EQ(log.RecordsInFile(), 10u);

  std::filesystem::remove(sel + "~");
  Add(log, {"new"});
  EXPECT_EQ(log.RecordsInFile(), 5u);
  cAmbEventLog again;
  again.SetCapacityForTest(5);
  EXPECT_TRUE(again.RestoreFromPersistent());
  EXPECT_EQ(Info(again).Entries, 5u);
  EXPECT_EQ(Get(again, SAHPI_NEWEST_ENTRY).name, "new");
}

// An append that fails after opening may leave part of a record behind:
// the next add rewrites the file whole instead of appending after it.
TEST_F(EventLog, FailedAppendMakesTheNextAddRewriteTheFile) {
  const std::string sel = root_("/var/nvdata/sel.log");
  std::filesystem::create_symlink("/dev/full", sel);
  cAmbEventLog log;
  log.SetCapacityForTest(3);
  Add(log, {"A"});
  EXPECT_TRUE(LogCapture::Contains("failed to append an event log entry to the persistent file"));
  EXPECT_EQ(log.RecordsInFile(), 6u);
  Add(log, {"B"});
  EXPECT_FALSE(std::filesystem::is_symlink(sel));
  EXPECT_EQ(log.RecordsInFile(), 2u);
  cAmbEventLog again;
  EXPECT_TRUE(again.RestoreFromPersistent());
  EXPECT_EQ(Get(again, SAHPI_OLDEST_ENTRY).name, "A");
  EXPECT_EQ(Get(again, SAHPI_NEWEST_ENTRY).name, "B");
}

TEST_F(EventLog, CapacityFollowsTheConfigurationOnlyUpwards) {
  cAmbEventLog log;
  g_AmbConfig.EventLog.Size = 100;
  log.UpdateCapacityFromConfig();
  EXPECT_EQ(log.Capacity(), 500u);
  g_AmbConfig.EventLog.Size = 1000;
  log.UpdateCapacityFromConfig();
  EXPECT_EQ(log.Capacity(), 1000u);
  g_AmbConfig.EventLog.Size = 10000;
}

}  // namespace
