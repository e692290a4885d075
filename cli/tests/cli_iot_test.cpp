// The system family's IoT words against a controller without a cloud
// configuration: the state, the missing words, the names "iotconfig" takes,
// and the removal that finds nothing. The fetches against a certificate
// service are driven in controller/cloud/tests.
#include "cli/tests/cli_fixture.h"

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

}  // namespace
}  // namespace ambcli::test
