// The system family's IoT words against a controller without a cloud
// configuration: the state, the missing words, the names "iotconfig" takes,
// the removal that finds nothing, and the fetches against a stand-in of the
// maker's certificate service (more of the provisioning is driven in
// controller/cloud/tests).
#include <nlohmann/json.hpp>

#include "cli/tests/cli_fixture.h"
#include "controller/cloud/tests/cloud_config_sample.h"
#include "controller/cloud/tests/https_peer.h"

namespace ambcli::test {
namespace {

class IotCommand : public BoardFixture {};

TEST_F(IotCommand, StateMissingWordsAndNames) {
  RunCases({
      {{"system", "iot"}, "Not connected to IoT: no MQTT dispatcher!\n", 2},
      {{"system", "aws", "extra"}, "Not connected to IoT: no MQTT dispatcher!\n", 2},
      {{"system", "awsconfig"}, "client -- missing thing name\n", 255},
      {{"system", "azureconfig"}, "client -- missing thing name\n", 255},
      {{"system", "greengrass"}, "client -- missing endpoint\n", 255},
      {{"system", "awsgreengrassconfig", "192.0.2.7"}, "client -- missing thing name\n", 255},
      {{"system", "iotconfig"}, "client -- missing infrastructure name\n", 255},
      {{"system", "iotconfig", "AWS"}, "client -- missing thing name\n", 255},
      {{"system", "iotconfig", "greengrass", "t1"},
       "Incorrect infrastructure name: use \"aws\", \"azure\" or \"none\"\n", 255},
      {{"system", "iotconfig", "none"}, "IoT configuration does not exist for this system!\n", 255},
      // Only the configuration's places may be named.
      {{"system", "iotconfig", "none", "/tmp"},
       "client -- DoRpc on ambHpiUnconfigureIot returned INVALID_PARAMS (-1009)\n", 255},
  });
}

// The certificate service and the root CA's repository: an HTTPS peer
// whose certificate the root trusts.
class IotProvisioning : public BoardFixture {
 protected:
  void BeforeStart() override {
    peer_ = std::make_unique<amb::cloudtest::HttpsPeer>(root_ + "/peer/peer.crt", root_ + "/peer/peer.key",
                                                        root_ + "/peer");
    ASSERT_GT(peer_->port, 0);
    std::filesystem::create_directories(root_ + "/etc/ssl/certs");
    std::filesystem::copy_file(root_ + "/peer/peer.crt", root_ + "/etc/ssl/certs/ca-certificates.crt",
                               std::filesystem::copy_options::overwrite_existing);
    const std::string globalFile = root_ + "/var/nvdata/config/global.cfg";
    nlohmann::json global = nlohmann::json::object();
    if (std::filesystem::exists(globalFile)) global = nlohmann::json::parse(Read("/var/nvdata/config/global.cfg"));
    global["CloudCertificateServiceAws"] = peer_->Base();
    global["CloudRootCaRepository"] = peer_->Base();
    std::ofstream(globalFile) << global.dump(4);
  }
  std::unique_ptr<amb::cloudtest::HttpsPeer> peer_;
};

TEST_F(IotProvisioning, FetchesReportTheOutcomeAndAFailureKeepsTheWorkingFiles) {
  const std::string pem = Read("/peer/peer.crt");
  nlohmann::json reply = amb::cloudtest::CertificateServiceReply("c1", pem, Read("/peer/peer.key"));
  peer_->SetPostReply(reply.dump());
  peer_->Serve("/repository/AmazonRootCA1.pem", pem);
  RunCases({
      {{"system", "greengrass", "192.0.2.7", "t1"},
       "KTR firmware restart is needed to activate new AWS Greengrass configuration.\n"
       "Operation completed successfully\n"},
      {{"system", "awsconfig", "t1"},
       "KTR firmware restart is needed to activate new AWS configuration.\nOperation completed successfully\n"},
  });
  const std::string config = "/var/nvdata/config";
  const std::string working = Read(config + "/MQTT.cfg");
  EXPECT_EQ(nlohmann::json::parse(working).value("device_certificate_relative_path", ""), "certs/c1.pem") << working;
  EXPECT_EQ(Read(config + "/certs/root-CA.crt"), pem);

  // The root CA's download fails: the shell tells why, and the working
  // configuration stays as it was, byte for byte.
  reply["certificateId"] = "c2";
  reply["thing_name"] = "t2";
  peer_->SetPostReply(reply.dump());
  peer_->SetGetStatus(500);
  RunCases({{{"system", "awsconfig", "t2"}, "Download error: HTTP Error 500\n"}});
  EXPECT_EQ(Read(config + "/MQTT.cfg"), working);
  EXPECT_EQ(Read(config + "/certs/root-CA.crt"), pem);
  EXPECT_FALSE(std::filesystem::exists(root_ + config + "/certs/c2.pem"));
}

}  // namespace
}  // namespace ambcli::test
