// The job worker's confirmation before it activates a firmware image, in
// this process against a private broker: mosquitto_pub and mosquitto_sub as
// the jobs service, an HTTPS peer for the image, recording stand-ins of the
// upgrade tool, and short confirmation times.
#include <gtest/gtest.h>

#include <mutex>

#include "controller/api/hpi_global.h"
#include "controller/cloud/aws_job.h"
#include "controller/cloud/mqtt_dispatcher.h"
#include "controller/cloud/tests/mqtt_test_support.h"

namespace {

using namespace amb::cloudtest;
using amb::testsupport::LogCapture;
using amb::testsupport::TempRoot;

const std::string kJobs = "$aws/things/t1/jobs";
const std::string kInformation = "ambc/1234/response/job_information";

// API services that record the firmware progress the worker reports.
class JobServices : public cAmbHpiGlobal {
 public:
  SaErrorT ambHpiUpgradeReportProgress(SaHpiSessionIdT, SaHpiUint32T severity, SaHpiUint32T status, SaHpiUint8T,
                                       SaHpiUint8T clear) override {
    std::lock_guard<std::mutex> lock(mutex_);
    progress_.push_back(std::to_string(severity) + "/" + std::to_string(status) + (clear != 0 ? " done" : ""));
    return SA_OK;
  }
  SaErrorT MQTTPublishGeneralInformation() override { return SA_OK; }
  SaErrorT MQTTPublishIPDUInformation() override { return SA_OK; }
  std::vector<std::string> Progress() {
    std::lock_guard<std::mutex> lock(mutex_);
    return progress_;
  }

 private:
  std::mutex mutex_;
  std::vector<std::string> progress_;
};

class JobConfirmation : public ::testing::Test {
 protected:
  void SetUp() override {
    std::filesystem::create_directories(root_("/etc/ssl/certs"));
    std::filesystem::create_directories(root_("/tmp"));
    std::filesystem::copy_file(broker_.Dir() + "/ca.crt", root_("/etc/ssl/certs/ca-certificates.crt"));
    for (const char* tool : {"rupgrade", "sync"}) {
      root_.Write(std::string("/sim-bin/") + tool,
                  "#!/bin/sh\necho \"" + std::string(tool) + " $*\" >> " + root_("/tools.log") + "\n");
      chmod(root_(std::string("/sim-bin/") + tool).c_str(), 0755);
    }
    cloud_ = std::make_unique<CloudSubscriber>(broker_, root_("/cloud.json"),
                                               std::vector<std::string>{kJobs + "/#", kInformation});
    ASSERT_TRUE(dispatcher_.Init(root_("/var/nvdata/config"), "1234", false));
    ASSERT_TRUE(WaitUntil([&] { return log_.Contains("cAmbMQTTDispatcher::Connect: subscribed"); }));
    services_.SetMQTTDispatcher(&dispatcher_);
    services_.SetAwsJob(&job_);
  }
  void TearDown() override {
    job_.Stop();
    services_.SetAwsJob(nullptr);
    services_.SetMQTTDispatcher(nullptr);
    dispatcher_.Terminate();
    if (HasFailure()) printf("%s", log_.Text().c_str());
  }

  // The worker with `timing` takes an install job with id `id`.
  void StartInstall(const cAmbAwsJob::ConfirmationTiming& timing, const std::string& id) {
    job_.SetConfirmationTiming(timing);
    job_.Start();
    ASSERT_FALSE(cloud_->WaitPayloads(kJobs + "/start-next").empty());
    PublishFromOutside(broker_, kJobs + "/start-next/accepted",
                       R"({"execution": {"jobId": ")" + id + R"(", "versionNumber": 1, "jobDocument": )"
                       R"({"operation": "install", "url": ")" + peer_.Base() + R"(/image.img"}}})");
  }
  // The statuses of the job's updates so far.
  std::vector<std::string> Statuses(const std::string& id) {
    std::vector<std::string> statuses;
    for (const auto& text : cloud_->Payloads(kJobs + "/" + id + "/update"))
      statuses.push_back(nlohmann::json::parse(text).value("status", ""));
    return statuses;
  }
  nlohmann::json Information() {
    const size_t before = cloud_->Payloads(kInformation).size();
    PublishFromOutside(broker_, "ambc/1234/request/job_information", "");
    const auto payloads = cloud_->WaitPayloads(kInformation, before + 1);
    return payloads.size() > before ? nlohmann::json::parse(payloads[before]) : nlohmann::json();
  }

  TempRoot root_;
  Broker broker_{root_};
  HttpsPeer peer_{broker_.Dir() + "/broker.crt", broker_.Dir() + "/broker.key", root_("/https-peer")};
  LogCapture log_{EAL_ZONE_ERROR | EAL_ZONE_INFO};
  JobServices services_;
  cAmbMQTTDispatcher dispatcher_{services_};
  cAmbAwsJob job_{dispatcher_, services_};
  std::unique_ptr<CloudSubscriber> cloud_;
};

// A service that never answers the IN_PROGRESS gets it a few times; then
// the install is reported FAILED and the image is neither activated nor
// kept.
TEST_F(JobConfirmation, UnansweredInProgressEndsTheInstallAsFailed) {
  StartInstall({std::chrono::milliseconds(300), std::chrono::milliseconds(100), 3}, "j1");
  ASSERT_TRUE(WaitUntil([&] { return Statuses("j1").size() == 4; })) << ReadFile(root_("/tools.log"));
  EXPECT_EQ(Statuses("j1"), (std::vector<std::string>{"IN_PROGRESS", "IN_PROGRESS", "IN_PROGRESS", "FAILED"}));
  const auto failed = nlohmann::json::parse(cloud_->Payloads(kJobs + "/j1/update").back());
  EXPECT_EQ(failed.value("/statusDetails/errorMessage"_json_pointer, ""),
            "The job service did not answer the IN_PROGRESS update before the restart");
  EXPECT_EQ(ReadFile(root_("/tools.log")),
            "rupgrade -q -c " + root_("/tmp/image.aws.new") + " -k " + root_("/var/data/public.key") + "\n");
  EXPECT_FALSE(std::filesystem::exists(root_("/tmp/image.aws.new")));
  ASSERT_TRUE(WaitUntil([&] { return !services_.Progress().empty() && services_.Progress().back() == "2/32 done"; }))
      << ::testing::PrintToString(services_.Progress());
  EXPECT_EQ(Information().value("CurrentStep", 0), 32);
}

// While the worker waits for the answer to its IN_PROGRESS, other jobs
// messages (a notify, another job's answer) neither send it again nor count
// as the answer; the job's own answer activates the image at once.
TEST_F(JobConfirmation, OnlyTheJobsOwnAnswerEndsTheWait) {
  StartInstall({std::chrono::seconds(120), std::chrono::seconds(5), 10}, "j2");
  ASSERT_TRUE(WaitUntil([&] { return Statuses("j2").size() == 1; }));
  EXPECT_EQ(Information(), nlohmann::json::parse(R"({"Accepted": false, "CurrentStep": 23, "ExpectedVersion": 1,
      "JobName": "j2", "JobStatus": "IN_PROGRESS", "Rejected": false, "StatusDetails": null})"));
  for (int i = 0; i < 3; ++i) PublishFromOutside(broker_, kJobs + "/notify", "{}");
  PublishFromOutside(broker_, kJobs + "/j9/update/accepted", "{}");
  ASSERT_TRUE(WaitUntil([&] {
    return log_.Count("Notify received") == 3 && log_.Count("Update Job accepted") == 1;
  }));
  // Nothing may follow (the worker takes hand-overs at once).
  EXPECT_FALSE(WaitUntil([&] { return Statuses("j2").size() > 1 || log_.Contains("sending IN_PROGRESS before restart: accepted"); },
                         std::chrono::seconds(3)))
      << ::testing::PrintToString(Statuses("j2"));

  PublishFromOutside(broker_, kJobs + "/j2/update/accepted", "{}");
  ASSERT_TRUE(WaitUntil([&] { return ReadFile(root_("/tools.log")).find("rupgrade -a") != std::string::npos; }));
  EXPECT_EQ(Statuses("j2"), std::vector<std::string>{"IN_PROGRESS"});
  const auto after = Information();
  EXPECT_EQ(after.value("Accepted", false), true) << after;
  EXPECT_EQ(after.value("CurrentStep", 0), 27) << after;
}

}  // namespace
