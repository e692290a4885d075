// amb_mqtt_probe against the broker of sim/mqtt_broker.sh.
#include <gtest/gtest.h>

#include "controller/cloud/tests/mqtt_test_support.h"

namespace {

using namespace amb::cloudtest;
using amb::testsupport::TempRoot;

// Runs the amb_mqtt_probe program as a user would and judges it by its exit status and printed
// text. Signing is checked by a plain command; the other tests start a broker in a temporary
// directory and point the probe at that directory, where it finds its configuration. The broker's
// log then confirms what the probe reports about itself.
const std::string kProbe = amb::testsupport::kAmbBinaryDir + "/amb_mqtt_probe";

TEST(MqttProbe, PresignPrintsThePathAlone) {
  const std::string path =
      "/mqtt?X-Amz-Algorithm=AWS4-HMAC-SHA256&X-Amz-Credential=AKIDEXAMPLE%2F20261212%2Fus-east-1%2Fiotdata%2F"
      "aws4_request&X-Amz-Date=20261212T183359Z&X-Amz-Expires=86400&X-Amz-SignedHeaders=host&X-Amz-Signature="
      "1633f4ba0d978d8e853d6e0eed5ca66d6f5af176450417e34d835184de0a5346";
  // The secret is in single quotes because the command line passes through a shell.
  const std::string args = " presign us-east-1 AKIDEXAMPLE '" + kTestSecret + "' localhost 20261212T183359Z";
  EXPECT_EQ(CommandOutput(kProbe + args + " 2>&1"), path + "\n");
  // The session token is appended after the signature, which therefore stays the same as without
  // it. Its '+', '/' and '=' must be escaped as %2B, %2F and %3D.
  EXPECT_EQ(CommandOutput(kProbe + args + " 'FQo+ab/c=' 2>&1"), path + "&X-Amz-Security-Token=FQo%2Bab%2Fc%3D\n");
  // A time in another format must not pass: a bare "rc=0" would mean that the probe accepted it
  // without a word.
  EXPECT_NE(CommandOutput(kProbe + " presign us-east-1 AKIDEXAMPLE x localhost 2026-12-12; echo rc=$?"), "rc=0\n");
}

class MqttProbeTest : public ::testing::Test {
 protected:
  void SetUp() override { broker_ = std::make_unique<Broker>(root_); }

  // Runs the probe to its end: its exit status and output.
  int Run(const std::vector<std::string>& args, std::string& output) {
    // Each run uses the same output file, and the output is read after Wait() so that it is
    // complete.
    Probe probe(root_.path(), args, root_("/probe.out"));
    const int status = probe.Wait();
    output = probe.Output();
    return status;
  }

  TempRoot root_;
  std::unique_ptr<Broker> broker_;
};

TEST_F(MqttProbeTest, ConfigurationAndConnectionsOfTheScriptsBroker) {
  std::string out;
  EXPECT_EQ(Run({"connect"}, out), 0) << out;
  EXPECT_NE(out.find("[AWS_LIB] Extended debug is DISABLED"), std::string::npos) << out;
  EXPECT_NE(out.find("config: 0\n"), std::string::npos) << out;
  EXPECT_NE(out.find("connect: 100\n"), std::string::npos) << out;
  EXPECT_EQ(Run({"connect", "--wss"}, out), 0) << out;
  EXPECT_NE(out.find("connect: 100\n"), std::string::npos) << out;

  // A number for "username" counts as no user name.
  auto config = ReadConfig(root_);
  // Changes the configuration between runs; the broker keeps running, so its log covers them all.
  config["username"] = 0;
  WriteConfig(root_, config);
  EXPECT_EQ(Run({"connect"}, out), 0) << out;
  EXPECT_NE(out.find("config: 0\n"), std::string::npos) << out;
  EXPECT_EQ(broker_->Log().find(" u'"), std::string::npos);
  // Three connections so far: plain TLS, WSS, and the one with the numeric user name.
  EXPECT_EQ(Count(broker_->Log(), "as t1 (p2, c1, k30)."), 3);

  // A fraction as a port ends the reading there, reported in the log and
  // on standard output; the port stays 0.
  config["mqtt_port"] = 8883.0;
  // The double is written as 8883.0, so the file holds a fraction although the value is whole.
  WriteConfig(root_, config);
  EXPECT_EQ(Run({"connect"}, out), 1) << out;
  const std::string report =
      "Error in Parsing Key: mqtt_port\n. The value for the JSON key was of an unexpected type\n parse error code : 0, "
      "offset : 0";
  EXPECT_NE(
      out.find("[AWS_LIB] Error in Parsing Key: mqtt_port\n. The value for the JSON key was of an unexpected type"),
      std::string::npos)
      << out;
  EXPECT_NE(out.find(report + "\nconfig: -801\n"), std::string::npos) << out;
  // The probe still tries to connect after the failed reading, and that attempt fails as well.
  EXPECT_NE(out.find("connect: -1114\n"), std::string::npos) << out;
}

TEST_F(MqttProbeTest, MessagesReachTheFirstMatchingFilterOnly) {
  Probe probe(root_.path(),
              {"connect", "--sub", "a/+/c/#", "--sub", "devicebound/#", "--pub", "a/17/c/d/e", "hello", "--pub",
               "devicebound", "dropped", "--wait", "120"},
              root_("/probe.out"));
  // "a/17/c/d/e" matches the first filter tried; "devicebound" fails against both, which makes the
  // two misses. The probe's own wait of 120 s outlasts this one, so Stop() ends it.
  ASSERT_TRUE(WaitUntil([&] { return Count(probe.Output(), "AWS_LIB: Not matched") == 2; }, 30s)) << probe.Output();
  EXPECT_EQ(probe.Stop(), 0);
  const std::string out = probe.Output();
  EXPECT_NE(out.find("subscribe: 0\n"), std::string::npos) << out;
  EXPECT_NE(out.find("AWS_LIB: Matching wildcards: a/17/c/d/e to a/+/c/#: "), std::string::npos) << out;
  EXPECT_EQ(Count(out, "AWS_LIB: Matched"), 1) << out;
  EXPECT_NE(out.find("message: a/+/c/# a/17/c/d/e hello\n"), std::string::npos) << out;
  // The broker delivers "devicebound" for devicebound/#; the client's matcher does not.
  EXPECT_NE(out.find("AWS_LIB: Matching wildcards: devicebound to devicebound/#: "), std::string::npos) << out;
  // Shows that the broker did send the message, so its absence below is the client's doing.
  EXPECT_NE(broker_->Log().find("Sending PUBLISH to t1 (d0, q0, r0, m0, 'devicebound'"), std::string::npos);
  EXPECT_EQ(out.find("dropped"), std::string::npos) << out;
}

// The probe must report the refused certificate through its exit status as well as its text.
TEST(MqttProbeNames, BrokerCertificateForAnotherHostIsRefused) {
  TempRoot root;
  Broker broker(root, "wrong.example");
  Probe probe(root.path(), {"connect"}, root("/probe.out"));
  EXPECT_EQ(probe.Wait(), 1);
  EXPECT_NE(probe.Output().find("connect: -1110\n"), std::string::npos) << probe.Output();
}

}  // namespace
