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

  // The clearing's own event becomes the new log's first entry.
  const SaHpiEventT head = UserEvent("cleared");
  Add(log, {"C"});
  EXPECT_EQ(log.Clear(&head), SA_OK);
  EXPECT_EQ(Info(log).Entries, 1u);
  EXPECT_EQ(Get(log, 1).name, "cleared");
  cAmbEventLog restored;
  EXPECT_TRUE(restored.RestoreFromPersistent());
  EXPECT_EQ(Get(restored, SAHPI_OLDEST_ENTRY).name, "cleared");

  // A log file that cannot be removed is reported.
  std::filesystem::remove(root_("/var/nvdata/sel.log"));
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
  // Temporary files of writes that a crash cut short.
  root_.Write("/var/nvdata/sel.log~", "part");
  root_.Write("/var/nvdata/sel_cntr~", "-");
  cAmbEventLog log;
  log.SetCapacityForTest(10);
  EXPECT_TRUE(log.RestoreFromPersistent());
  EXPECT_FALSE(std::filesystem::exists(root_("/var/nvdata/sel.log~")));
  EXPECT_FALSE(std::filesystem::exists(root_("/var/nvdata/sel_cntr~")));
  EXPECT_EQ(Info(log).Entries, 10u);
  EXPECT_TRUE(Info(log).OverflowFlag);
  EXPECT_EQ(log.RecordsInFile(), 12u);
  EXPECT_EQ(Get(log, SAHPI_OLDEST_ENTRY).name, "R3");
  EXPECT_EQ(Get(log, SAHPI_OLDEST_ENTRY).id, 1u);
  EXPECT_TRUE(LogCapture::Contains("cAmbEventLog::RestoreFromPersistent: size=12, capacity=10"));
  EXPECT_TRUE(LogCapture::Contains("cAmbEventLog::RestoreFromPersistent: counter file "));
  EXPECT_TRUE(LogCapture::Contains("end-of-file reached on item #13"));
  // The clean end of the file is no error.
  EXPECT_FALSE(LogCapture::Contains("failed to read the header"));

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

// A whole rewrite that fails (here its temporary file cannot be made; on the
// board, a full partition) is not tried again at every add: the adds
// meanwhile are appended, and the rewrite is tried again after its pause.
TEST_F(EventLog, FailedRewriteWaitsItsPauseWhileAddsAreAppended) {
  const std::string sel = root_("/var/nvdata/sel.log");
  const char* failed = "cAmbEventLog::SaveWholeToPersistent: cannot open SEL file ";
  cAmbEventLog log;
  log.SetCapacityForTest(3);
  Add(log, {"1", "2", "3", "4", "5", "6"});
  std::filesystem::create_directory(sel + "~");
  Add(log, {"7", "8", "9"});
  EXPECT_EQ(LogCapture::Count(failed), 1);
  EXPECT_EQ(log.RecordsInFile(), 9u);
  auto restored = [&](const std::vector<std::string>& names) {
    cAmbEventLog again;
    again.SetCapacityForTest(3);
    EXPECT_TRUE(again.RestoreFromPersistent());
    std::vector<std::string> got;
    for (SaHpiEventLogEntryIdT id = SAHPI_OLDEST_ENTRY; id != SAHPI_NO_MORE_ENTRIES; id = Get(again, id).next) {
      const Got g = Get(again, id);
      if (g.rv != SA_OK) break;
      EXPECT_EQ(Get(log, g.id).name, g.name) << g.id;
      got.push_back(g.name);
    }
    EXPECT_EQ(got, names);
  };
  restored({"7", "8", "9"});

  log.SetRewriteRetryForTest(0);
  Add(log, {"10"});
  EXPECT_EQ(LogCapture::Count(failed), 2);
  std::filesystem::remove(sel + "~");
  Add(log, {"11"});
  EXPECT_EQ(log.RecordsInFile(), 3u);
  restored({"9", "10", "11"});
}

// An append with no room for its whole record takes its part back out, so
// the file keeps only whole records; the next add rewrites the file with
// every entry.
TEST_F(EventLog, AppendCutShortLeavesOnlyWholeRecords) {
  const std::string sel = root_("/var/nvdata/sel.log");
  cAmbEventLog log;
  Add(log, {"A", "B"});
  const uintmax_t size = std::filesystem::file_size(sel);
  {
    amb::testsupport::FileSizeLimit limit(size + 20);
    Add(log, {"C"});
  }
  EXPECT_TRUE(LogCapture::Contains("failed to append an event log entry to the persistent file"));
  EXPECT_EQ(std::filesystem::file_size(sel), size);
  cAmbEventLog before;
  EXPECT_TRUE(before.RestoreFromPersistent());
  EXPECT_EQ(Info(before).Entries, 2u);

  Add(log, {"D"});
  EXPECT_EQ(log.RecordsInFile(), 4u);
  cAmbEventLog after;
  EXPECT_TRUE(after.RestoreFromPersistent());
  EXPECT_EQ(Get(after, 3).name, "C");
  EXPECT_EQ(Get(after, 4).name, "D");
}

// An append that fails before anything reached the file (/dev/full as the
// file) makes the next add rewrite it whole.
TEST_F(EventLog, FailedAppendMakesTheNextAddRewriteTheFile) {
  const std::string sel = root_("/var/nvdata/sel.log");
  std::filesystem::create_symlink("/dev/full", sel);
  cAmbEventLog log;
  log.SetCapacityForTest(3);
  Add(log, {"A"});
  EXPECT_TRUE(LogCapture::Contains("failed to append an event log entry to the persistent file"));
  EXPECT_EQ(log.RecordsInFile(), 0u);
  Add(log, {"B"});
  EXPECT_FALSE(std::filesystem::is_symlink(sel));
  EXPECT_EQ(log.RecordsInFile(), 2u);
  cAmbEventLog again;
  EXPECT_TRUE(again.RestoreFromPersistent());
  EXPECT_EQ(Get(again, SAHPI_OLDEST_ENTRY).name, "A");
  EXPECT_EQ(Get(again, SAHPI_NEWEST_ENTRY).name, "B");
}

// The counter file is synced, the appends are not, and either can be lost
// or damaged alone: whatever the log file still holds is listed, every
// entry under an id that finds it, and new entries follow the newest.
TEST_F(EventLog, RestoredIdsReachEveryEntryWhateverTheCounterFileSays) {
  struct Case {
    const char* what;
    int records;
    uint32_t capacity;
    const char* counters;
    SaHpiEventLogEntryIdT oldestId;
  };
  const Case cases[] = {
      {"emptied log beside a wrapped log's counters", 0, 500, "-300\n1800\n", 0},
      {"short log beside a wrapped log's counters", 5, 500, "-300\n1800\n", 1},
      {"wrapped log under a larger size", 500, 1000, "-200\n1700\n", 1},
      {"offset no log of this size can have", 12, 12, "-12\n40\n", 1},
      {"positive offset", 12, 12, "7\n40\n", 1},
      {"wrapped full log keeps its ids", 12, 12, "-3\n40\n", 10},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string sel = root_("/var/nvdata/sel.log");
    std::filesystem::remove(sel);
    if (c.records > 0) {
      WriteSelFile(sel, 1, c.records);
    } else {
      root_.Write("/var/nvdata/sel.log", "");
    }
    root_.Write("/var/nvdata/sel_cntr", c.counters);
    cAmbEventLog log;
    log.SetCapacityForTest(c.capacity);
    EXPECT_TRUE(log.RestoreFromPersistent());
    // Newest first, as the command-line listing walks it.
    int listed = 0;
    if (c.records == 0) {
      EXPECT_EQ(Get(log, SAHPI_NEWEST_ENTRY).rv, SA_ERR_HPI_NOT_PRESENT);
    }
    SaHpiEventLogEntryIdT id = SAHPI_NEWEST_ENTRY;
    while (c.records > 0 && id != SAHPI_NO_MORE_ENTRIES && listed <= c.records) {
      const Got g = Get(log, id);
      ASSERT_EQ(g.rv, SA_OK) << "id " << id << " after " << listed;
      EXPECT_EQ(g.name, "R" + std::to_string(c.records - listed));
      EXPECT_EQ(Get(log, g.id).name, g.name) << g.id;
      ++listed;
      id = g.prev;
    }
    EXPECT_EQ(listed, c.records);
    if (c.records > 0) {
      EXPECT_EQ(Get(log, SAHPI_OLDEST_ENTRY).id, c.oldestId);
    }
    Add(log, {"new"});
    const Got added = Get(log, SAHPI_NEWEST_ENTRY);
    EXPECT_EQ(Get(log, added.id).name, "new");
    if (static_cast<uint32_t>(c.records) < c.capacity) {
      EXPECT_EQ(added.id, static_cast<uint32_t>(c.records + 1));
    }
  }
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
