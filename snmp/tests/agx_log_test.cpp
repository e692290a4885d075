// The agent's log while it answers requests: the handlers' tracing reaches
// it only with debugging on, and a request burst's error lines are bounded.
#include <gtest/gtest.h>

#include <net-snmp/net-snmp-config.h>
#include <net-snmp/net-snmp-includes.h>

#include <string>
#include <thread>

#include "common/testsupport/test_env.h"
#include "snmp/agx_log.h"
#include "snmp/agx_workers.h"

namespace {

size_t Count(const std::string& text, const std::string& what) {
  size_t n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

class AgxLog : public ::testing::Test {
 protected:
  void SetUp() override {
    snmp_disable_log();
    snmp_enable_filelog(root_("/agent.log").c_str(), 0);
    AgxFilterLogs();
  }
  void TearDown() override {
    AgxLogRequestEnd();
    snmp_set_do_debugging(0);
    snmp_disable_log();
  }
  // The log as written so far (the file handler is closed to flush it).
  std::string Log() {
    snmp_disable_log();
    std::string text = root_.Read("/agent.log");
    snmp_enable_filelog(root_("/agent.log").c_str(), 1);
    AgxFilterLogs();
    return text;
  }
  amb::testsupport::TempRoot root_{"agxlog"};
};

TEST_F(AgxLog, RequestTracingOnlyWithDebugging) {
  snmp_log(LOG_INFO, "start-up line\n");
  AgxLogRequestBegin();
  snmp_log(LOG_INFO, "AGX : HndTableCommon : entering with MODE=160\n");
  snmp_log(LOG_DEBUG, "AGX : debug trace\n");
  AgxTrace("AGX : built trace %d\n", 1);
  // A worker a request started traces as the request does.
  std::thread worker([] {
    AgxWorkSubmit(kAgxAnyOrder, [](SaHpiSessionIdT) {
      snmp_log(LOG_INFO, "AGX : worker trace\n");
      return SA_OK;
    });
  });
  worker.join();
  ASSERT_TRUE(AgxWorkersIdle(std::chrono::steady_clock::now() + std::chrono::seconds(30)));
  AgxLogRequestEnd();
  snmp_log(LOG_INFO, "between requests\n");
  AgxTrace("built between requests %d\n", 2);

  std::string log = Log();
  EXPECT_EQ(Count(log, "start-up line"), 1u) << log;
  EXPECT_EQ(Count(log, "between requests"), 2u) << log;
  EXPECT_EQ(Count(log, "trace"), 0u) << log;
  EXPECT_EQ(Count(log, "entering with MODE"), 0u) << log;

  snmp_set_do_debugging(1);
  AgxLogRequestBegin();
  snmp_log(LOG_INFO, "AGX : HndTableCommon : entering with MODE=161\n");
  AgxTrace("AGX : HndTableCommon : entering with MODE=%d\n", 162);
  AgxLogRequestEnd();
  log = Log();
  EXPECT_EQ(Count(log, "entering with MODE=161"), 1u) << log;
  EXPECT_EQ(Count(log, "entering with MODE=162"), 1u) << log;
}

TEST_F(AgxLog, ErrorsOfARequestBurstAreBounded) {
  AgxLogRequestBegin();
  for (int i = 0; i < 500; ++i) snmp_log(LOG_ERR, "AGX : HndTableCommon : Cannot open HPI session\n");
  AgxLogRequestEnd();
  // Outside requests nothing is held back.
  for (int i = 0; i < 30; ++i) snmp_log(LOG_ERR, "outside %d\n", i);
  const std::string log = Log();
  EXPECT_EQ(Count(log, "Cannot open HPI session"), kAgxLogBurstLines) << log;
  EXPECT_EQ(Count(log, "outside "), 30u);
}

}  // namespace
