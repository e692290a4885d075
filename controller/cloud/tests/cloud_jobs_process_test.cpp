// Cloud jobs and provisioning of a real controller on the simulated board
// (serial number 1234) against the private broker, with mosquitto_sub and
// mosquitto_pub as the jobs service and a Python HTTPS server (the broker's
// test CA, trusted through the root's certificate bundle) as the file and
// certificate services.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <link.h>

#include <chrono>
#include <filesystem>
#include <thread>
#include <tuple>

#include "controller/cloud/tests/cloud_config_sample.h"
#include "controller/cloud/tests/mqtt_test_support.h"
#include "sim/sim_board.h"

namespace {

using namespace amb::cloudtest;
using amb::testsupport::ApiCallOutput;
using amb::testsupport::TempRoot;

const std::string kJobs = "$aws/things/t1/jobs";

// The file the loader finds for a library's run-time name; empty when it
// finds none.
std::string LibraryFile(const char* name) {
  void* handle = dlopen(name, RTLD_LAZY | RTLD_LOCAL);
  if (handle == nullptr) return "";
  link_map* map = nullptr;
  std::string file;
  if (dlinfo(handle, RTLD_DI_LINKMAP, &map) == 0 && map != nullptr && map->l_name != nullptr)
    file = std::filesystem::canonical(map->l_name).string();
  dlclose(handle);
  return file;
}

// The controller as SpawnAmbc starts it, in a mount namespace of its own
// where `hidden` reads as an empty file: a board without that library.
pid_t SpawnAmbcWithout(const std::string& hidden, const std::string& root, const std::string& log) {
  const pid_t pid = fork();
  if (pid == 0) {
    setenv("AMB_ROOT", root.c_str(), 1);
    if (freopen(log.c_str(), "w", stdout) == nullptr || freopen((log + ".err").c_str(), "w", stderr) == nullptr)
      _exit(126);
    const std::string ambc = amb::testsupport::kAmbBinaryDir + "/controller/ambc";
    execlp("unshare", "unshare", "--mount", "sh", "-c", "mount --bind /dev/null \"$0\" && exec \"$1\"",
           hidden.c_str(), ambc.c_str(), nullptr);
    _exit(127);
  }
  return pid;
}

class CloudJobs : public ::testing::Test {
 protected:
  void SetUp() override {
    std::ifstream in(kSourceDir + "/sim/boards/pdu.json");
    nlohmann::json board = nlohmann::json::parse(in);
    for (auto& device : board["i2c"])
      if (device.contains("fru") && device["fru"].contains("product")) device["fru"]["product"]["serial_number"] = "1234";
    std::string error;
    ASSERT_TRUE(amb::sim::BuildBoard(root_.path(), board, &error)) << error;
    broker_ = std::make_unique<Broker>(root_);
    std::filesystem::create_directories(root_("/etc/ssl/certs"));
    std::filesystem::copy_file(broker_->Dir() + "/ca.crt", root_("/etc/ssl/certs/ca-certificates.crt"),
                               std::filesystem::copy_options::overwrite_existing);
    peer_ = std::make_unique<HttpsPeer>(broker_->Dir() + "/broker.crt", broker_->Dir() + "/broker.key",
                                        root_("/https-peer"));
    ASSERT_GT(peer_->port, 0);
    port_ = peer_->port;
    base_ = peer_->Base();
    peerDir_ = peer_->Dir();
  }
  void TearDown() override {
    if (pid_ > 0) {
      kill(pid_, SIGKILL);
      amb::testsupport::WaitChildExit(pid_, 10);
    }
  }

  std::vector<nlohmann::json> PeerRequests() const { return peer_->Requests(); }

  // The cloud watching `filters`, then the controller, connected (its log
  // showing `ready`).
  void Start(const std::vector<std::string>& filters,
             const std::string& ready = "cAmbMQTTDispatcher::Connect: subscribed") {
    nlohmann::json global = nlohmann::json::object();
    const std::string globalFile = root_("/var/nvdata/config/global.cfg");
    if (std::filesystem::exists(globalFile)) global = nlohmann::json::parse(ReadFile(globalFile));
    global["CloudCertificateServiceAws"] = base_;
    global["CloudRootCaRepository"] = base_;
    std::ofstream(globalFile) << global.dump(4);
    cloud_ = std::make_unique<CloudSubscriber>(*broker_, root_("/cloud.json"), filters);
    log_ = root_("/ambc.log");
    pid_ = hidden_.empty() ? amb::testsupport::SpawnAmbc(root_.path(), log_)
                           : SpawnAmbcWithout(hidden_, root_.path(), log_);
    ASSERT_GT(pid_, 0);
    ASSERT_TRUE(amb::testsupport::WaitLogLine(log_, ready, 60)) << ReadFile(log_);
  }
  // Ends the controller; the next Start writes a fresh log.
  void Kill() {
    kill(pid_, SIGKILL);
    amb::testsupport::WaitChildExit(pid_, 10);
    pid_ = -1;
    std::filesystem::rename(log_, log_ + "." + std::to_string(++starts_));
  }
  void Publish(const std::string& topic, const std::string& payload) { PublishFromOutside(*broker_, topic, payload); }
  // The answer to a request: the next document on `topic`.
  std::string Answer(const std::string& request, const std::string& payload, const std::string& topic) {
    const size_t before = cloud_->Payloads(topic).size();
    Publish(request, payload);
    const auto payloads = cloud_->WaitPayloads(topic, before + 1, 20s);
    return payloads.size() > before ? payloads[before] : "(no answer on " + topic + ")";
  }
  // The controller's log lines of the job worker and its transfers, shown
  // when a job does not get where a test expects.
  std::string JobLines() const {
    std::istringstream lines(ReadFile(log_));
    std::string shown;
    for (std::string line; std::getline(lines, line);)
      if (line.find("AwsJob") != std::string::npos || line.find("Http") != std::string::npos) shown += line + "\n";
    return shown;
  }
  std::string ApiCall(const std::string& args) { return ApiCallOutput(root_("/tmp/AmbrelController"), args); }
  // Hands the worker a job: a notify makes it ask for the next job, and
  // the answer to that request carries the job.
  void OfferJob(const std::string& execution) {
    const size_t asked = cloud_->Payloads(kJobs + "/start-next").size();
    Publish(kJobs + "/notify", "{}");
    ASSERT_GT(cloud_->WaitPayloads(kJobs + "/start-next", asked + 1, 40s).size(), asked);
    Publish(kJobs + "/start-next/accepted", R"({"execution": )" + execution + "}");
  }
  nlohmann::json Update(const std::string& job, size_t index = 0) {
    const auto payloads = cloud_->WaitPayloads(kJobs + "/" + job + "/update", index + 1, 40s);
    return payloads.size() > index ? nlohmann::json::parse(payloads[index]) : nlohmann::json();
  }

  TempRoot root_;
  std::unique_ptr<Broker> broker_;
  std::unique_ptr<CloudSubscriber> cloud_;
  std::string log_, peerDir_, base_;
  std::string hidden_;  // a library the controller's board does not have
  int port_ = 0, starts_ = 0;
  pid_t pid_ = -1;
  std::unique_ptr<HttpsPeer> peer_;
};

TEST_F(CloudJobs, FailedDownloadAndRefusedUploadsAreReported) {
  Start({kJobs + "/#"});
  const auto next = cloud_->WaitPayloads(kJobs + "/start-next", 1, 20s);
  ASSERT_FALSE(next.empty());
  EXPECT_EQ(next[0], "{\n\t\"clientToken\" : \"AMBC_CLIENT\"\n}");

  Publish(kJobs + "/start-next/accepted",
          R"({"execution": {"jobId": "j1", "status": "QUEUED", "versionNumber": 1, "jobDocument": )"
          R"({"operation": "install", "url": ")" + base_ + R"(/missing.img?X-Amz-Signature=secret"}}})");
  const auto j1 = cloud_->WaitPayloads(kJobs + "/j1/update", 1, 20s);
  ASSERT_EQ(j1.size(), 1u);
  EXPECT_EQ(j1[0], "{\n    \"clientToken\": \"AMBC_CLIENT\",\n    \"expectedVersion\": 1,\n    \"status\": \"FAILED\",\n"
                   "    \"statusDetails\": {\n        \"errorMessage\": \"File download failed:HTTP Error 404\"\n    }\n}");
  // A presigned URL's query never reaches the log.
  EXPECT_EQ(ReadFile(log_).find("X-Amz-Signature"), std::string::npos);

  // Uploads leave over TLS only; the archive made for them is removed.
  int version = 1;
  for (const std::string& url : {"file://" + root_("/tmp/stolen.tgz"), "http://localhost:" + std::to_string(port_) + "/up",
                                base_ + "/up"}) {
    const std::string id = "u" + std::to_string(version);
    OfferJob(R"({"jobId": ")" + id + R"(", "versionNumber": 1, "jobDocument": {"operation": "config-upload", "url": ")" +
             url + R"("}})");
    const auto update = Update(id);
    ASSERT_TRUE(update.is_object()) << url;
    if (url.starts_with("https")) {
      EXPECT_EQ(update.value("status", ""), "SUCCEEDED") << update;
    } else {
      EXPECT_EQ(update.value("status", ""), "FAILED") << update;
      EXPECT_EQ(update.value("/statusDetails/errorMessage"_json_pointer, ""), "File upload failed:Unsupported protocol");
    }
    ++version;
  }
  EXPECT_FALSE(std::filesystem::exists(root_("/tmp/stolen.tgz")));
  const auto requests = PeerRequests();
  ASSERT_FALSE(requests.empty());
  EXPECT_EQ(requests.back()["method"], "PUT");
  EXPECT_EQ(requests.back()["head"], "1f8b0800");  // a gzip stream
  for (const auto& entry : std::filesystem::directory_iterator(root_("/tmp")))
    EXPECT_FALSE(entry.path().filename().string().starts_with("config_saved_")) << entry.path();

  // A job id that cannot be a topic level is not taken.
  Publish(kJobs + "/start-next/accepted", R"({"execution": {"jobId": "a/b/#", "versionNumber": 1}})");
  EXPECT_TRUE(amb::testsupport::WaitLogLine(log_, "Exception caught in cAmbAwsJob::UpdateJobFromNotification", 20));

  // The API's finish: a fixed document, "FAILED" for an empty status.
  EXPECT_NE(ApiCall("ambHpiMQTTFinishJob t:j9 4 t:").find("result=0"), std::string::npos);
  const auto j9 = cloud_->WaitPayloads(kJobs + "/j9/update", 1, 20s);
  ASSERT_EQ(j9.size(), 1u);
  EXPECT_EQ(j9[0], "{\n    \"clientToken\": \"MQTTFinishJob\",\n    \"expectedVersion\": 4,\n    \"status\": \"FAILED\",\n"
                   "    \"statusDetails\": {\n        \"reason\": \"This is the reason to return this status\"\n    }\n}");
  EXPECT_NE(ApiCall("ambHpiMQTTFinishJob t:../x 4 t:").find("result=-1009"), std::string::npos);
}

// The board's tools: rupgrade and sync record their calls in tools.log;
// reset_cause prints the text of sim-bin/reset_cause.text.
void InstallBoardTools(const TempRoot& root) {
  for (const char* tool : {"rupgrade", "sync", "reset_cause"}) {
    const std::string path = root("/sim-bin/") + tool;
    std::ofstream(path) << "#!/bin/sh\n"
                        << (std::string(tool) == "reset_cause" ? "cat " + root("/sim-bin/reset_cause.text") + "\n"
                                                               : "echo \"" + std::string(tool) + " $*\" >> " +
                                                                     root("/tools.log") + "\n");
    chmod(path.c_str(), 0755);
  }
}

TEST_F(CloudJobs, InstallRunsTheUpgradeToolAndTheRestartDecidesTheOutcome) {
  InstallBoardTools(root_);
  std::ofstream(root_("/sim-bin/reset_cause.text")) << "POR\n";
  // Entries planted at the fixed download names are replaced, never
  // followed.
  std::ofstream(root_("/victim")) << "keep";
  for (const char* name : {"/tmp/image.aws.new", "/tmp/config_new.tgz"})
    std::filesystem::create_symlink(root_("/victim"), root_(name));
  Start({kJobs + "/#"});
  const std::string tools = root_("/tools.log");

  OfferJob(R"({"jobId": "j2", "versionNumber": 1, "jobDocument": {"operation": "install", "forced": true, "url": ")" +
           base_ + R"(/image.img"}})");
  EXPECT_EQ(Update("j2").value("status", ""), "IN_PROGRESS");
  EXPECT_EQ(ReadFile(tools), "rupgrade -q -c -f " + root_("/tmp/image.aws.new") + " -k " +
                                 root_("/var/data/public.key") + "\n");
  EXPECT_EQ(ReadFile(root_("/tmp/image.aws.new")), "content of /image.img");
  // Until the service has taken the state the board does not restart.
  EXPECT_EQ(Update("j2", 1).value("status", ""), "IN_PROGRESS");
  EXPECT_EQ(ReadFile(tools).find("sync"), std::string::npos);
  Publish(kJobs + "/j2/update/accepted", "{}");
  ASSERT_TRUE(amb::testsupport::WaitLogLine(tools, "rupgrade -a", 60)) << ReadFile(tools) << JobLines();
  EXPECT_NE(ReadFile(tools).find("sync \nrupgrade -a\n"), std::string::npos) << ReadFile(tools);

  // Met again after the restart: only a restart after activation succeeds.
  for (const auto& [id, cause, status] : {std::tuple{"j3", "UPG", "SUCCEEDED"}, std::tuple{"j4", "POR", "FAILED"}}) {
    std::ofstream(root_("/sim-bin/reset_cause.text")) << cause << "\n";
    OfferJob(std::string(R"({"jobId": ")") + id + R"(", "versionNumber": 3, "jobDocument": {"operation": "install", )"
             R"("url": ")" + base_ + R"(/image.img"}})");
    const auto update = Update(id);
    EXPECT_EQ(update.value("status", ""), status) << cause;
    if (std::string(status) == "FAILED") {
      EXPECT_EQ(update.value("/statusDetails/errorMessage"_json_pointer, ""),
                "Could not upgrade, internal server error, reason unknown");
    }
  }

  OfferJob(R"({"jobId": "j5", "versionNumber": 1, "jobDocument": {"operation": "config-download", "url": ")" + base_ +
           R"(/config.tgz"}})");
  EXPECT_EQ(Update("j5").value("status", ""), "IN_PROGRESS");
  EXPECT_EQ(ReadFile(root_("/victim")), "keep");
  for (const char* name : {"/tmp/image.aws.new", "/tmp/config_new.tgz"}) {
    struct stat st {};
    ASSERT_EQ(lstat(root_(name).c_str(), &st), 0) << name;
    EXPECT_TRUE(S_ISREG(st.st_mode)) << name;
    EXPECT_EQ(st.st_mode & 0777, 0600u) << name;
  }
}

// Job ids are the cloud's choice: one that holds a word of the jobs topics
// is a topic level like any other. Each install sends one IN_PROGRESS,
// activates once the service took it, and is met again after the restart
// into the new image as SUCCEEDED. The job information shows the worker's
// state, with and without a job.
TEST_F(CloudJobs, JobIdsHoldingTopicWordsInstallOnceAndSucceedAfterTheRestart) {
  InstallBoardTools(root_);
  std::ofstream(root_("/sim-bin/reset_cause.text")) << "POR\n";
  const std::string info = "ambc/1234/response/job_information";
  const std::vector<std::string> filters{kJobs + "/#", info};
  Start(filters);
  const std::string tools = root_("/tools.log");
  const auto information = [&] {
    return nlohmann::json::parse(Answer("ambc/1234/request/job_information", "", info), nullptr, false);
  };
  EXPECT_EQ(information(), nlohmann::json::parse(R"({"Accepted": false, "CurrentStep": 0, "ExpectedVersion": 0,
      "JobName": null, "JobStatus": null, "Rejected": false, "StatusDetails": null})"));

  const std::vector<std::string> ids{"notify-fw", "start-next-1", "update"};
  for (size_t i = 0; i < ids.size(); ++i) {
    const std::string& id = ids[i];
    OfferJob(R"({"jobId": ")" + id + R"(", "versionNumber": 1, "jobDocument": {"operation": "install", )"
             R"("forced": true, "url": ")" + base_ + R"(/image.img"}})");
    ASSERT_EQ(Update(id).value("status", ""), "IN_PROGRESS") << id << JobLines();
    if (i == 0) {
      EXPECT_EQ(information(), nlohmann::json::parse(R"({"Accepted": false, "CurrentStep": 23, "ExpectedVersion": 1,
          "JobName": "notify-fw", "JobStatus": "IN_PROGRESS", "Rejected": false, "StatusDetails": null})"));
    }
    Publish(kJobs + "/" + id + "/update/accepted", "{}");
    ASSERT_TRUE(WaitUntil([&] { return Count(ReadFile(tools), "rupgrade -a\n") == static_cast<int>(i) + 1; }, 60s))
        << id << "\n" << ReadFile(tools) << JobLines();
    EXPECT_EQ(cloud_->Payloads(kJobs + "/" + id + "/update").size(), 1u) << id;
  }
  EXPECT_EQ(Count(ReadFile(tools), "sync \nrupgrade -a\n"), 3) << ReadFile(tools);

  // The restart into the new image.
  cloud_.reset();
  Kill();
  std::ofstream(root_("/sim-bin/reset_cause.text")) << "UPG\n";
  Start(filters);
  for (const std::string& id : ids) {
    OfferJob(R"({"jobId": ")" + id + R"(", "versionNumber": 3, "jobDocument": {"operation": "install", )"
             R"("forced": true, "url": ")" + base_ + R"(/image.img"}})");
    EXPECT_EQ(Update(id).value("status", ""), "SUCCEEDED") << id << JobLines();
  }
  EXPECT_EQ(Count(ReadFile(tools), "rupgrade -a\n"), 3) << ReadFile(tools);
}

TEST_F(CloudJobs, AzureUpgradeRunsOnceAndTheRestartDecidesItsStatus) {
  InstallBoardTools(root_);
  std::ofstream(root_("/sim-bin/reset_cause.text")) << "POR\n";
  nlohmann::json config = ReadConfig(root_);
  config["username"] = "hub1.azure-devices.net/1234/?api-version=2021-04-12";
  WriteConfig(root_, config);
  const std::vector<std::string> filters{"$iothub/methods/res/#"};
  Start(filters);
  const std::string methods = "$iothub/methods/POST/firmware_upgrade.", answers = "$iothub/methods/res/";
  const std::string tools = root_("/tools.log");

  EXPECT_EQ(Answer(methods + "start/?$rid=7", "{}", answers + "400/?$rid=7"),
            "{\n    \"ErrorMessage\": \"No URL specified\"\n}");
  EXPECT_EQ(Answer(methods + "start/?$rid=8", R"({"url": ")" + base_ + R"(/image.img"})", answers + "204/?$rid=8"), "");
  ASSERT_TRUE(amb::testsupport::WaitLogLine(tools, "rupgrade -a", 60)) << ReadFile(tools) << JobLines();
  EXPECT_EQ(ReadFile(tools), "rupgrade -q -c " + root_("/tmp/image.aws.new") + " -k " + root_("/var/data/public.key") +
                                 "\nsync \nrupgrade -a\n");
  EXPECT_EQ(nlohmann::json::parse(Answer(methods + "start/?$rid=9", R"({"url": ")" + base_ + R"(/image.img"})",
                                         answers + "429/?$rid=9"))
                .value("ErrorMessage", ""),
            "Active upgrade in progress, cannot start a new one");

  // The record outlives the restart; the reboot reason decides its end.
  const std::string record = root_("/var/nvdata/config/upgrade_info.cfg");
  Kill();
  const std::string active = ReadFile(record);
  int rid = 10;
  for (const auto& [cause, status] : {std::pair{"UPG", "SUCCEEDED"}, std::pair{"POR", "FAILED"}}) {
    if (pid_ > 0) Kill();
    std::ofstream(record) << active;
    std::ofstream(root_("/sim-bin/reset_cause.text")) << cause << "\n";
    Start(filters);
    nlohmann::json state;
    const auto deadline = std::chrono::steady_clock::now() + 20s;
    do {
      const std::string id = std::to_string(rid++);
      state = nlohmann::json::parse(Answer(methods + "status/?$rid=" + id, "", answers + "200/?$rid=" + id), nullptr,
                                    false);
    } while (state.value("Active", true) && std::chrono::steady_clock::now() < deadline);
    EXPECT_EQ(state.value("Active", true), false) << cause << state;
    EXPECT_EQ(state.value("Status", ""), status) << cause << state;
    if (std::string(status) == "SUCCEEDED") {
      EXPECT_EQ(state.value("CurrentPhase", ""), "ACTIVATE_DONE") << state;
    }
  }
}

TEST_F(CloudJobs, AwsProvisioningWritesTheConfigurationPrivately) {
  Start({kJobs + "/#"});
  const std::string config = root_("/var/nvdata/config");
  const std::string certificate = ReadFile(broker_->Certs() + "/device.crt");
  const std::string key = ReadFile(broker_->Certs() + "/device.key");
  const std::string rootCa = ReadFile(broker_->Dir() + "/ca.crt");
  nlohmann::json reply = amb::cloudtest::CertificateServiceReply("c1", certificate, key);
  reply["certificateArn"] = "arn:aws:iot:x";
  reply["endpoint"] = "localhost";
  peer_->SetPostReply(reply.dump());
  peer_->Serve("/repository/AmazonRootCA1.pem", rootCa);
  const std::string out = ApiCall("ambHpiPopulateAwsConfigs t:/var/nvdata/config/ t:t1 t:");
  EXPECT_NE(out.find("result=0\nreply[1]=1 (0x1)"), std::string::npos) << out;
  const auto requests = PeerRequests();
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[0]["path"], "/beta/ambcGetCertificate");
  EXPECT_EQ(requests[0]["headers"]["content-type"], "application/json");
  const nlohmann::json body = nlohmann::json::parse(requests[0]["body"].get<std::string>());
  EXPECT_EQ(requests[0]["body"].get<std::string>().find(' '), std::string::npos);
  EXPECT_EQ(body["serialNumber"], "t1");
  EXPECT_EQ(body["function"], "getCertificate");
  EXPECT_EQ(requests[1]["path"], "/repository/AmazonRootCA1.pem");
  const std::string stored = ReadFile(config + "/MQTT.cfg");
  for (const char* gone : {"certificateId", "certificateArn", "rootCertificate"})
    EXPECT_EQ(stored.find(gone), std::string::npos) << stored;
  const auto storedJson = nlohmann::json::parse(stored);
  EXPECT_EQ(storedJson["device_certificate_relative_path"], "certs/c1.pem");
  EXPECT_EQ(storedJson["device_private_key_relative_path"], "certs/c1.key");
  EXPECT_EQ(ReadFile(config + "/certs/c1.pem"), certificate);
  EXPECT_EQ(ReadFile(config + "/certs/c1.key"), key);
  EXPECT_EQ(ReadFile(config + "/certs/root-CA.crt"), rootCa);
  for (const char* file : {"/MQTT.cfg", "/certs/c1.key", "/certs/c1.pem"}) {
    struct stat st {};
    ASSERT_EQ(stat((config + file).c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u) << file;
  }

  // A failure at any step leaves the working files as they were, byte for
  // byte, and none of the new ones: the error is told in the text.
  const std::string workingConfig = ReadFile(config + "/MQTT.cfg");
  const auto unchanged = [&](const std::string& what) {
    EXPECT_EQ(ReadFile(config + "/MQTT.cfg"), workingConfig) << what;
    EXPECT_EQ(ReadFile(config + "/certs/root-CA.crt"), rootCa) << what;
    EXPECT_FALSE(std::filesystem::exists(config + "/certs/c2.pem")) << what;
    EXPECT_FALSE(std::filesystem::exists(config + "/certs/c2.key")) << what;
    // No temporary file of the provisioning's is left (the controller may
    // be saving a file of its own, such as the alarm table, meanwhile).
    for (const std::string& dir : {config, config + "/certs"})
      for (const auto& entry : std::filesystem::directory_iterator(dir)) {
        const std::string name = entry.path().filename().string();
        const std::string saved = name.substr(0, name.find('~'));
        if (saved == "MQTT.cfg" || saved == "root-CA.crt" || saved == "c2.pem" || saved == "c2.key")
          EXPECT_EQ(name.find('~'), std::string::npos) << what << " " << entry.path();
      }
  };
  nlohmann::json second = reply;
  second["certificateId"] = "c2";
  second["thing_name"] = "t2";
  const auto refused = [&](const nlohmann::json& answer, const std::string& error) {
    peer_->SetPostReply(answer.dump());
    const std::string result = ApiCall("ambHpiPopulateAwsConfigs t:/var/nvdata/config t:t2 t:");
    EXPECT_NE(result.find("result=0\nreply[1]=0 (0x0)"), std::string::npos) << error << result;
    EXPECT_NE(result.find(error), std::string::npos) << result;
    unchanged(error);
  };
  // A reply without a member the connection needs, as a failed download.
  nlohmann::json portless = second;
  portless.erase("mqtt_port");
  refused(portless, "The certificate service's reply holds no usable mqtt_port");
  EXPECT_EQ(PeerRequests().size(), 3u);  // no root CA was asked for
  peer_->SetGetStatus(500);
  refused(second, "HTTP Error 500");
  peer_->SetGetStatus(0);
  peer_->Serve("/repository/AmazonRootCA1.pem", "<html>maintenance</html>");
  refused(second, "Failed to obtain root certificate: not a PEM certificate");
  peer_->Serve("/repository/AmazonRootCA1.pem", rootCa);
  nlohmann::json broken = second;
  broken["device_certificate_relative_path"] = "CERT TEXT";
  refused(broken, "holds no PEM certificate for certs/c2.pem");
  broken = second;
  broken["device_private_key_relative_path"] = certificate;
  refused(broken, "holds no PEM private key for certs/c2.key");
  // A root CA past its size is refused and leaves nothing behind in /tmp.
  peer_->Serve("/repository/AmazonRootCA1.pem", std::string(3 << 20, 'x'));
  refused(second, "Failed to obtain root certificate: larger than 1048576 bytes");
  for (const auto& entry : std::filesystem::directory_iterator(root_("/tmp")))
    EXPECT_EQ(entry.path().filename().string().find("root-CA"), std::string::npos) << entry.path();
  // The configuration file cannot be put in place after the certificate,
  // the key and another root CA were: they give way to the working ones.
  peer_->Serve("/repository/AmazonRootCA1.pem", ReadFile(broker_->Dir() + "/broker.crt"));
  std::filesystem::rename(config + "/MQTT.cfg", config + "/MQTT.cfg.kept");
  std::filesystem::create_directories(config + "/MQTT.cfg/in-the-way");
  peer_->SetPostReply(second.dump());
  const std::string placing = ApiCall("ambHpiPopulateAwsConfigs t:/var/nvdata/config t:t2 t:");
  EXPECT_NE(placing.find("result=0\nreply[1]=0 (0x0)"), std::string::npos) << placing;
  const size_t told = placing.find("Failed to open file ");
  EXPECT_TRUE(told != std::string::npos && placing.find("/MQTT.cfg", told) != std::string::npos) << placing;
  std::filesystem::remove_all(config + "/MQTT.cfg");
  std::filesystem::rename(config + "/MQTT.cfg.kept", config + "/MQTT.cfg");
  unchanged("a configuration file that cannot be placed");
  peer_->Serve("/repository/AmazonRootCA1.pem", rootCa);

  // Failures: a 500 is told in the text, a 404 by the code; an id that
  // names another place writes nothing.
  peer_->SetPostStatus(500);
  EXPECT_NE(ApiCall("ambHpiPopulateAwsConfigs t:/var/nvdata/config t:t1 t:").find("HTTP Error 500"), std::string::npos);
  peer_->SetPostStatus(404);
  EXPECT_NE(ApiCall("ambHpiPopulateAwsConfigs t:/var/nvdata/config t:t1 t:").find("result=-1011"), std::string::npos);
  peer_->SetPostStatus(0);
  nlohmann::json escaping = reply;
  escaping["certificateId"] = "../c1";
  peer_->SetPostReply(escaping.dump());
  EXPECT_NE(ApiCall("ambHpiPopulateAwsConfigs t:/var/nvdata/config t:t2 t:").find("result=-1011"), std::string::npos);
  EXPECT_FALSE(std::filesystem::exists(config + "/c1.pem"));
  escaping = reply;
  escaping["rootCertificate"] = rootCa;
  escaping["root_ca_relative_path"] = "../../../root.crt";
  peer_->SetPostReply(escaping.dump());
  EXPECT_NE(ApiCall("ambHpiPopulateAwsConfigs t:/var/nvdata/config t:t2 t:").find("result=-1011"), std::string::npos);
  EXPECT_FALSE(std::filesystem::exists(root_("/var/root.crt")));
  unchanged("escaping paths");
  // Only the configuration's own places.
  EXPECT_NE(ApiCall("ambHpiPopulateAwsConfigs t:/tmp t:t1 t:").find("result=-1009"), std::string::npos);
  EXPECT_NE(ApiCall("ambHpiUnconfigureIot t:/var/nvdata/config/../../../tmp").find("result=-1009"), std::string::npos);
}

// A board without the transfer library starts and stays connected; a job
// that needs a transfer fails with the reason, and so does a provisioning.
TEST_F(CloudJobs, ABoardWithoutTheTransferLibraryFailsTransfersAndRunsOn) {
  if (system("unshare --mount true 2>/dev/null") != 0) GTEST_SKIP() << "no private mount namespace here";
  hidden_ = LibraryFile(AMB_CURL_LIBRARY);
  ASSERT_FALSE(hidden_.empty()) << "the transfer library is not installed here";
  Start({kJobs + "/#"});
  // Nothing of it is mapped until a transfer asks for it.
  EXPECT_EQ(ReadFile("/proc/" + std::to_string(pid_) + "/maps").find("libcurl"), std::string::npos);

  const std::string unavailable = "HTTPS transfers unavailable: ";
  for (const std::string id : {"j1", "j2"}) {
    OfferJob(R"({"jobId": ")" + id + R"(", "versionNumber": 1, "jobDocument": {"operation": "install", "url": ")" +
             base_ + R"(/image.img"}})");
    const nlohmann::json update = Update(id);
    EXPECT_EQ(update.value("status", ""), "FAILED") << update;
    const std::string message = update.value("/statusDetails/errorMessage"_json_pointer, "");
    EXPECT_TRUE(message.starts_with("File download failed:" + unavailable)) << message;
    EXPECT_NE(message.find(AMB_CURL_LIBRARY), std::string::npos) << message;
  }
  EXPECT_FALSE(std::filesystem::exists(root_("/tmp/image.aws.new")));

  const std::string out = ApiCall("ambHpiPopulateAwsConfigs t:/var/nvdata/config t:t1 t:");
  EXPECT_NE(out.find("result=0\nreply[1]=0 (0x0)"), std::string::npos) << out;
  EXPECT_NE(out.find("Failed to obtain a certificate from the cloud: " + unavailable), std::string::npos) << out;
  EXPECT_TRUE(PeerRequests().empty());
  EXPECT_EQ(kill(pid_, 0), 0);
  EXPECT_NE(ApiCall("saHpiDomainInfoGet").find("result=0"), std::string::npos);
}

// A board without the MQTT client library starts and answers calls; its
// cloud connection logs why it cannot connect.
TEST_F(CloudJobs, ABoardWithoutTheMqttLibraryRunsAndSaysWhy) {
  if (system("unshare --mount true 2>/dev/null") != 0) GTEST_SKIP() << "no private mount namespace here";
  hidden_ = LibraryFile(AMB_PAHO_LIBRARY);
  ASSERT_FALSE(hidden_.empty()) << "the MQTT library is not installed here";
  Start({kJobs + "/#"}, "cloud libraries unavailable: ");
  EXPECT_NE(ReadFile(log_).find(AMB_PAHO_LIBRARY), std::string::npos) << ReadFile(log_);
  // The connection is tried early in the start; the API follows.
  std::string out;
  for (auto until = std::chrono::steady_clock::now() + 60s; std::chrono::steady_clock::now() < until;) {
    out = ApiCall("saHpiDomainInfoGet");
    if (out.find("result=0") != std::string::npos || kill(pid_, 0) != 0) break;
    std::this_thread::sleep_for(200ms);
  }
  EXPECT_NE(out.find("result=0"), std::string::npos) << out << ReadFile(log_);
  const std::string maps = ReadFile("/proc/" + std::to_string(pid_) + "/maps");
  EXPECT_EQ(maps.find("libssl"), std::string::npos);
  EXPECT_EQ(maps.find("libcrypto"), std::string::npos);
}

}  // namespace
