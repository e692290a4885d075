// The local event service: events accepted before a stop are dispatched,
// and a restart keeps what was queued while it was stopped.
#include <gtest/gtest.h>

#include <filesystem>

#include "common/testsupport/test_env.h"
#include "controller/config/config_store.h"
#include "controller/events/alarm_table.h"
#include "controller/events/event_dispatcher.h"
#include "controller/events/event_log.h"
#include "controller/events/event_services.h"
#include "controller/events/rule_list.h"
#include "controller/events/tests/event_test_support.h"

namespace {

TEST(EventServiceLocal, NoAcceptedEventIsLostAcrossStopAndStart) {
  amb::testsupport::TempRoot root{"evsvc"};
  std::filesystem::create_directories(amb::DefaultConfigDir());
  std::filesystem::create_directories(root("/var/nvdata"));
  g_AmbConfig.Load(amb::DefaultConfigDir());
  cAmbRuleList rules;
  cAmbEventLog log;
  cAmbAlarmTable table;
  cAmbEventDispatcher dispatcher(rules, log, table);
  cAmbEventServiceLocal service(dispatcher);
  auto entries = [&] {
    SaHpiEventLogInfoT info{};
    log.GetInfo(&info, nullptr);
    return info.Entries;
  };
  const SaHpiRdrT rdr{};
  const SaHpiRptEntryT rpt{};
  EXPECT_FALSE(service.Stop());
  // Queued while stopped: dispatched once started.
  for (int i = 0; i < 3; ++i) service.PostEvent(eventtest::SensorEvent(5, 3, SAHPI_MINOR, true, 0x20), rdr, rpt);
  EXPECT_TRUE(service.Start());
  EXPECT_FALSE(service.Start());
  // Queued before the stop: dispatched before Stop returns.
  for (int i = 0; i < 20; ++i) service.PostEvent(eventtest::SensorEvent(5, 3, SAHPI_MINOR, i % 2 == 0, 0x20), rdr, rpt);
  EXPECT_TRUE(service.Stop());
  EXPECT_EQ(entries(), 23u);
  table.Stop();
}

}  // namespace
