// The cloud connection's configuration file (ConfigCommon).
#include <gtest/gtest.h>
#include <syslog.h>
#include <unistd.h>

#include <nlohmann/json.hpp>

#include "common/testsupport/test_env.h"
#include "controller/cloud/aws_config_common.h"
#include "controller/cloud/aws_logging.h"
#include "controller/cloud/tests/cloud_config_sample.h"

namespace {

using amb::testsupport::LogCapture;
using amb::testsupport::TempRoot;
using awsiotsdk::ConfigCommon;
using awsiotsdk::ResponseCode;
using C = ConfigCommon;

// Path inside the temporary root: every use goes through root_, so the real /var/nvdata is never
// touched.
const std::string kFile = "/var/nvdata/config/MQTT.cfg";

nlohmann::json FullConfig() { return amb::cloudtest::CloudConfigSample(); }

// Every setting back to its state before any reading.
void ClearSettings() {
  // The settings are static members of ConfigCommon and outlive a test, so the loop goes through
  // their addresses to empty the members themselves, not copies.
  for (std::string* text :
       {&C::endpoint_, &C::root_ca_path_, &C::client_cert_path_, &C::client_key_path_, &C::base_client_id_,
        &C::thing_name_, &C::aws_region_, &C::aws_access_key_id_, &C::aws_secret_access_key_, &C::aws_session_token_,
        &C::username_, &C::password_, &C::mqtt_prefix_})
    text->clear();
  // Zero differs from the ports and timeouts the tests expect, so a setting still at 0 after a
  // reading shows that its key was not reached.
  C::endpoint_mqtt_port_ = C::endpoint_https_port_ = C::endpoint_greengrass_discovery_port_ = 0;
  C::mqtt_command_timeout_ = C::tls_handshake_timeout_ = std::chrono::milliseconds(0);
  C::keep_alive_timeout_secs_ = std::chrono::seconds(0);
  C::is_clean_session_ = C::is_username_specified_ = C::is_password_specified_ = C::greengrass_ = false;
  C::extended_debug_enabled_ = false;
}

// Each test starts with cleared settings, a running AWS logger and a fresh log capture. Within one
// test nothing is reset between two readings unless the test does it itself.
class ConfigCommonTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ClearSettings();
    // The logger has to exist before the first reading, whose reports the tests look for. TearDown
    // shuts it down again, so each test sets up its own.
    awsiotsdk::util::Logging::InitializeAWSLogging(
        std::make_shared<awsiotsdk::util::Logging::ConsoleLogSystem>(awsiotsdk::util::Logging::LogLevel::Info));
    // Both zones are needed: failed readings are looked for at LOG_ERR, the extended debug state
    // at LOG_INFO.
    log_.Start(EAL_ZONE_ERROR | EAL_ZONE_INFO);
  }
  void TearDown() override { awsiotsdk::util::Logging::ShutdownAWSLogging(); }

  // Overwrites the file of an earlier call and reads it, without clearing the settings first.
  ResponseCode Read(const nlohmann::json& config) {
    root_.Write(kFile, config.dump());
    return C::InitializeCommon(root_(kFile));
  }
  // Reads `config` and returns what the reading printed on standard output.
  ResponseCode ReadCapturingOutput(const nlohmann::json& config, std::string& output) {
    testing::internal::CaptureStdout();
    // The result is held back so that the capture ends before the caller asserts on it; gtest
    // allows only one capture of standard output at a time.
    const ResponseCode rc = Read(config);
    output = testing::internal::GetCapturedStdout();
    return rc;
  }

  TempRoot root_;
  LogCapture log_;
};

TEST_F(ConfigCommonTest, RequiredKeysOnlyFillEverySetting) {
  ASSERT_EQ(Read(FullConfig()), ResponseCode::SUCCESS);
  EXPECT_EQ(C::endpoint_, "a1b2c3-ats.iot.us-east-1.amazonaws.com");
  EXPECT_EQ(C::endpoint_mqtt_port_, 8883);
  EXPECT_EQ(C::endpoint_https_port_, 443);
  EXPECT_EQ(C::root_ca_path_, root_("/var/nvdata/config/certs/root-CA.crt"));
  EXPECT_EQ(C::client_key_path_, root_("/var/nvdata/config/certs/device.key"));
  EXPECT_EQ(C::base_client_id_, "c1");
  EXPECT_EQ(C::aws_secret_access_key_, "secret-of-the-test");
  EXPECT_EQ(C::aws_session_token_, "");
  EXPECT_EQ(C::mqtt_command_timeout_, std::chrono::milliseconds(20000));
  EXPECT_EQ(C::tls_write_timeout_, std::chrono::milliseconds(3000));
  EXPECT_EQ(C::keep_alive_timeout_secs_, std::chrono::seconds(600));
  EXPECT_EQ(C::maximum_outgoing_action_queue_length_, 32u);
  EXPECT_EQ(C::discover_action_timeout_, std::chrono::milliseconds(300000));
  EXPECT_TRUE(C::is_clean_session_);
  // Optional keys absent: no user name or password, no prefix, no Greengrass.
  EXPECT_FALSE(C::is_username_specified_);
  EXPECT_FALSE(C::is_password_specified_);
  EXPECT_EQ(C::mqtt_prefix_, "");
  EXPECT_FALSE(C::greengrass_);
  EXPECT_FALSE(C::extended_debug_enabled_);
  EXPECT_EQ(LogCapture::Count("[AWS_LIB] Extended debug is DISABLED", LOG_INFO), 1);
  // The secret was stored in its setting above, but must not show up in the log.
  EXPECT_FALSE(LogCapture::Contains("secret-of-the-test"));

  auto config = FullConfig();
  config["extended_debug_enabled"] = true;
  config["greengrass"] = true;
  config["mqtt_prefix"] = "site7";
  config["username"] = "hub.azure-devices.net/t1";
  config["password"] = "pw";
  config["mqtt_port"] = 70000;  // the low 16 bits
  // Read on top of the first result, so the flags must change from false to true here.
  ASSERT_EQ(Read(config), ResponseCode::SUCCESS);
  EXPECT_TRUE(C::extended_debug_enabled_);
  EXPECT_TRUE(C::greengrass_);
  EXPECT_EQ(C::mqtt_prefix_, "site7");
  EXPECT_TRUE(C::is_username_specified_);
  EXPECT_EQ(C::username_, "hub.azure-devices.net/t1");
  EXPECT_TRUE(C::is_password_specified_);
  // 70000 is accepted because it fits 32 bits, and is then cut to 16: 70000 - 65536 = 4464.
  EXPECT_EQ(C::endpoint_mqtt_port_, 70000 & 0xFFFF);
  EXPECT_EQ(LogCapture::Count("[AWS_LIB] Extended debug is ENABLED"), 1);
}

TEST_F(ConfigCommonTest, MistypedNumberEndsTheReadingWithItsReport) {
  // A fraction, a negative number, 2^32 (one more than 32 bits hold), a string and a boolean: each
  // is valid JSON but no unsigned 32-bit number.
  for (const char* value : {"8883.0", "-1", "4294967296", "\"8883\"", "true"}) {
    // Settings and log are cleared in each round; otherwise the count of 1 and the zero ports
    // below could reflect an earlier value.
    ClearSettings();
    LogCapture::Clear();
    auto config = FullConfig();
    // Parsing the text keeps its JSON type; assigning it directly would make every case a string.
    config["mqtt_port"] = nlohmann::json::parse(value);
    std::string output;
    EXPECT_EQ(ReadCapturingOutput(config, output), ResponseCode::JSON_PARSE_KEY_UNEXPECTED_TYPE_ERROR) << value;
    const std::string report =
        "Error in Parsing Key: mqtt_port\n. The value for the JSON key was of an unexpected type\n parse error code : "
        "0, offset : 0";
    EXPECT_EQ(output, report) << value;
    // Standard output gets the whole report of 120 characters, the log only the first 99, which
    // end after "parse error", and then a line break.
    EXPECT_EQ(LogCapture::Count("[AWS_LIB] " + report.substr(0, 99) + "\n", LOG_ERR), 1) << value;
    // The endpoint before it was read; the keys after it were not.
    EXPECT_EQ(C::endpoint_, "a1b2c3-ats.iot.us-east-1.amazonaws.com");
    EXPECT_EQ(C::endpoint_mqtt_port_, 0);
    EXPECT_EQ(C::endpoint_https_port_, 0);
    EXPECT_EQ(C::thing_name_, "");
    EXPECT_FALSE(LogCapture::Contains("Extended debug"));
  }
  // A fitting 32-bit value with the largest number is still a number.
  auto config = FullConfig();
  // 2^32 - 1, one below the value refused above. The timeout must keep it whole: as a signed
  // 32-bit number it would turn into -1.
  config["mqtt_command_timeout_msecs"] = 4294967295u;
  EXPECT_EQ(Read(config), ResponseCode::SUCCESS);
  EXPECT_EQ(C::mqtt_command_timeout_, std::chrono::milliseconds(4294967295u));
}

TEST_F(ConfigCommonTest, MissingKeyLeavesTheRestUnread) {
  auto config = FullConfig();
  // Keys are read in a fixed order, with thing_name after the client id and before the region.
  // Hence the client id is set below while the region and the timeouts keep their cleared values.
  config.erase("thing_name");
  std::string output;
  EXPECT_EQ(ReadCapturingOutput(config, output), ResponseCode::JSON_PARSE_KEY_NOT_FOUND_ERROR);
  EXPECT_EQ(output,
            "Error in Parsing Key: thing_name\n. Unable to find the requested key in the JSON\n parse error code : 0, "
            "offset : 0");
  EXPECT_EQ(C::base_client_id_, "c1");
  EXPECT_EQ(C::aws_region_, "");
  EXPECT_EQ(C::mqtt_command_timeout_, std::chrono::milliseconds(0));

  // Optional keys of the wrong type never end the reading.
  config = FullConfig();
  // A mistyped optional key counts as absent, unlike mqtt_port, where a wrong type ends the
  // reading.
  config["username"] = 42;
  config["password"] = nullptr;
  config["mqtt_prefix"] = 7;
  config["greengrass"] = "yes";
  EXPECT_EQ(Read(config), ResponseCode::SUCCESS);
  EXPECT_FALSE(C::is_username_specified_);
  EXPECT_FALSE(C::is_password_specified_);
  EXPECT_EQ(C::mqtt_prefix_, "");
  EXPECT_FALSE(C::greengrass_);
  EXPECT_EQ(C::discover_action_timeout_, std::chrono::milliseconds(300000));
}

TEST_F(ConfigCommonTest, UnreadableOrInvalidFileNamesCodeAndOffsetOnly) {
  EXPECT_EQ(C::InitializeCommon(root_("/var/nvdata/config/none.cfg")), ResponseCode::FILE_OPEN_ERROR);
  EXPECT_EQ(
      LogCapture::Count(
          "[AWS_LIB] Error in Parsing. Unable to open the requested file\n parse error code : 0, offset : 0", LOG_ERR),
      1);

  // The parser's own message would quote the secret of the broken file.
  root_.Write(kFile, "{\"aws_secret_access_key\": \"topsecret");
  // Code 101 is the JSON library's syntax error. The text has 36 characters and its string is
  // never closed, so the error lies at offset 37, just past the end.
  EXPECT_EQ(C::InitializeCommon(root_(kFile)), ResponseCode::JSON_PARSING_ERROR);
  EXPECT_EQ(LogCapture::Count("[AWS_LIB] Error in Parsing. Error occurred while parsing the JSON\n parse error code : "
                              "101, offset : 37",
                              LOG_ERR),
            1);
  EXPECT_FALSE(LogCapture::Contains("topsecret"));

  // A document that is not an object lacks the first key.
  root_.Write(kFile, "[1, 2]");
  // The array is valid JSON, so the result is a key not found rather than a parsing error.
  EXPECT_EQ(C::InitializeCommon(root_(kFile)), ResponseCode::JSON_PARSE_KEY_NOT_FOUND_ERROR);
}

TEST_F(ConfigCommonTest, RelativeFileAndPathsUnderTheWorkingDirectory) {
  root_.Write("/work/conf/MQTT.cfg", FullConfig().dump());
  char saved[4096];
  // The working directory belongs to the whole process, so it is saved here and restored before
  // the result is checked; a failed check cannot leave later tests in /work.
  ASSERT_NE(getcwd(saved, sizeof saved), nullptr);
  ASSERT_EQ(chdir(root_("/work").c_str()), 0);
  const ResponseCode rc = C::InitializeCommon("conf/MQTT.cfg");
  ASSERT_EQ(chdir(saved), 0);
  EXPECT_EQ(rc, ResponseCode::SUCCESS);
  // With a relative file name the certificates are looked up from the working directory /work, not
  // from /work/conf where the file lies.
  EXPECT_EQ(C::root_ca_path_, root_("/work/certs/root-CA.crt"));
}

}  // namespace
