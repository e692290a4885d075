// Telnet (services and xinetd files) and SSH (sshd_config and its marker
// file) on the board's files.
#include <filesystem>

#include "controller/system/service_config.h"
#include "controller/system/tests/service_fixture.h"

namespace systemtest {
namespace {

class TelnetSsh : public ServiceTest {
 protected:
  bool SshMarker() { return std::filesystem::exists(amb::SysPath("/etc/ssh/sshd_not_to_be_run")); }
};

TEST_F(TelnetSsh, TelnetPortAndSwitch) {
  SaHpiUint8T enabled = 1;
  SaHpiUint16T port = 0;
  ASSERT_EQ(services_.ambHpiTelnetEnableAndPortGet(0, &enabled, &port), SA_OK);
  EXPECT_EQ(enabled, 0);
  EXPECT_EQ(port, 23);

  EXPECT_EQ(services_.ambHpiTelnetEnableAndPortSet(0, 1, 2323), SA_OK);
  // Only the lines of the service itself, tcp and udp.
  EXPECT_EQ(Lines("/etc/services", "telnet"), "telnet\t\t2323/tcp\ntelnet\t\t2323/udp\nrtelnet\t\t107/tcp\ntelnets\t\t992/tcp\n");
  EXPECT_EQ(Lines("/etc/xinetd.d/telnet", "disable"), "\tdisable\t\t= no\n");
  EXPECT_EQ(Recorded(), "/etc/init.d/xinetd restart\n");
  ASSERT_EQ(services_.ambHpiTelnetEnableAndPortGet(0, &enabled, &port), SA_OK);
  EXPECT_EQ(enabled, 1);
  EXPECT_EQ(port, 2323);

  // Off: the port stays; (0, 0) is the usual way to say off.
  const std::string services = ReadFile("/etc/services");
  EXPECT_EQ(services_.ambHpiTelnetEnableAndPortSet(0, 0, 0), SA_OK);
  EXPECT_EQ(ReadFile("/etc/services"), services);
  EXPECT_EQ(Lines("/etc/xinetd.d/telnet", "disable"), "\tdisable\t\t= yes\n");
  EXPECT_EQ(StoredServices()["TelnetEnable"], false);
  EXPECT_EQ(StoredServices()["TelnetPort"], 0);
  // On with port 0 would leave it without a port.
  EXPECT_EQ(services_.ambHpiTelnetEnableAndPortSet(0, 1, 0), SA_ERR_HPI_INVALID_PARAMS);
  EXPECT_EQ(ReadFile("/etc/services"), services);
}

TEST_F(TelnetSsh, SshPortFromTheCommentedDefaultAndTheMarker) {
  SaHpiUint8T enabled = 0;
  SaHpiUint16T port = 0;
  ASSERT_EQ(services_.ambHpiSSHEnableAndPortGet(0, &enabled, &port), SA_OK);
  EXPECT_EQ(enabled, 1);
  EXPECT_EQ(port, 22);
  EXPECT_EQ(apitest::LogCount("cAmbServiceConfig::GetSshPort: port not found, reporting the default", EAL_ZONE_INFO), 1);

  EXPECT_EQ(services_.ambHpiSSHEnableAndPortSet(0, 1, 2222), SA_OK);
  EXPECT_EQ(Lines("/etc/ssh/sshd_config", "Port"), "Port 2222\n#GatewayPorts no\n");
  EXPECT_EQ(Recorded(), "/etc/init.d/sshd restart\n");
  EXPECT_EQ(services_.ambHpiSSHEnableAndPortSet(0, 0, 2222), SA_OK);
  EXPECT_TRUE(SshMarker());
  ASSERT_EQ(services_.ambHpiSSHEnableAndPortGet(0, &enabled, &port), SA_OK);
  EXPECT_EQ(enabled, 0);
  EXPECT_EQ(port, 2222);
  EXPECT_EQ(StoredServices()["SSHEnable"], false);

  // Without a port line at the first column enabling fails and SSH stays off.
  WriteFile("/etc/ssh/sshd_config", " Port 22\n# Port 22\n");
  EXPECT_EQ(services_.ambHpiSSHEnableAndPortSet(0, 1, 22), SA_ERR_HPI_INTERNAL_ERROR);
  EXPECT_TRUE(SshMarker());
  EXPECT_EQ(services_.ambHpiSSHEnableAndPortSet(0, 1, 0), SA_ERR_HPI_INVALID_PARAMS);
}

TEST_F(TelnetSsh, SshMethodsKeepTheOptionsTheCallDoesNotName) {
  // The board's file: public keys off, challenge-response on, password
  // commented (the default, on), UsePAM on.
  unsigned methods = 0;
  EXPECT_TRUE(cAmbServiceConfig::GetSshAuthMethods(methods));
  EXPECT_EQ(methods, 28u);
  SaHpiUint8T method = 0;
  ASSERT_EQ(services_.ambHpiSSHAuthMethodGet(0, &method), SA_OK);
  EXPECT_EQ(method, 1);  // password only

  EXPECT_EQ(services_.ambHpiSSHAuthMethodSet(0, 2), SA_OK);
  EXPECT_EQ(Lines("/etc/ssh/sshd_config", "Authentication") + Lines("/etc/ssh/sshd_config", "UsePAM"),
            "PubkeyAuthentication yes\nPasswordAuthentication yes\nChallengeResponseAuthentication no\nUsePAM yes\n");
  EXPECT_EQ(StoredServices()["SSHAuthMethod"], "PublicKeyOnly");
  EXPECT_EQ(Recorded(), "/etc/init.d/sshd restart\n");
  EXPECT_EQ(services_.ambHpiSSHAuthMethodSet(0, 3), SA_OK);
  EXPECT_TRUE(cAmbServiceConfig::GetSshAuthMethods(methods));
  EXPECT_EQ(methods, 29u);
  for (SaHpiUint8T bad : {0, 4}) EXPECT_EQ(services_.ambHpiSSHAuthMethodSet(0, bad), SA_ERR_HPI_INVALID_PARAMS);

  // A value other than yes or no is logged and leaves the bit alone.
  WriteFile("/etc/ssh/sshd_config", "UsePAM maybe\nHostbasedAuthentication yes\nPubkeyAuthentication\n");
  EXPECT_TRUE(cAmbServiceConfig::GetSshAuthMethods(methods));
  EXPECT_EQ(methods, 31u);
  EXPECT_EQ(apitest::LogCount("Expected yes/no value in UsePAM maybe, got maybe", EAL_ZONE_ERROR), 1);
  // No option line with a value to write: the call fails.
  WriteFile("/etc/ssh/sshd_config", "Port 22\n");
  EXPECT_EQ(services_.ambHpiSSHAuthMethodSet(0, 1), SA_ERR_HPI_INTERNAL_ERROR);
}

}  // namespace
}  // namespace systemtest
