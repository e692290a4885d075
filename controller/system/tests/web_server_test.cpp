// The web server's ports in the board's lighttpd.conf.
#include "controller/system/service_config.h"
#include "controller/system/tests/service_fixture.h"

namespace systemtest {
namespace {

class WebServer : public ServiceTest {
 protected:
  // The three port lines, in file order.
  std::string PortLines() { return Lines("/etc/lighttpd.conf", "server.port") + Lines("/etc/lighttpd.conf", "$SERVER"); }
};

TEST_F(WebServer, HttpsTakesTheFirstSocketLineHttpTheRest) {
  SaHpiUint16T port = 0;
  ASSERT_EQ(services_.ambHpiHTTPSPortGet(0, &port), SA_OK);
  EXPECT_EQ(port, 443);
  ASSERT_EQ(services_.ambHpiHTTPPortGet(0, &port), SA_OK);
  EXPECT_EQ(port, 80);

  EXPECT_EQ(services_.ambHpiHTTPSPortSet(0, 8443), SA_OK);
  EXPECT_EQ(PortLines(),
            "server.port = 80\n$SERVER[\"socket\"] == \":8443\" {\n$SERVER[\"socket\"] == \":80\" {\n");
  EXPECT_EQ(Recorded(), "/etc/init.d/lighttpd restart\n");
  EXPECT_EQ(services_.ambHpiHTTPPortSet(0, 8080), SA_OK);
  EXPECT_EQ(PortLines(),
            "server.port = 8080\n$SERVER[\"socket\"] == \":8443\" {\n$SERVER[\"socket\"] == \":8080\" {\n");
  EXPECT_EQ(StoredServices()["HTTPPort"], 8080);
  EXPECT_EQ(StoredServices()["HTTPSPort"], 8443);

  // The same port again: no rewrite, no restart.
  ClearRecorded();
  const ino_t inode = Inode("/etc/lighttpd.conf");
  EXPECT_EQ(services_.ambHpiHTTPSPortSet(0, 8443), SA_OK);
  EXPECT_EQ(services_.ambHpiHTTPPortSet(0, 8080), SA_OK);
  EXPECT_EQ(Inode("/etc/lighttpd.conf"), inode);
  EXPECT_EQ(Recorded(), "");

  // A port of 0 would leave the server without a listener.
  EXPECT_EQ(services_.ambHpiHTTPPortSet(0, 0), SA_ERR_HPI_INVALID_PARAMS);
  EXPECT_EQ(services_.ambHpiHTTPSPortSet(0, 0), SA_ERR_HPI_INVALID_PARAMS);
  EXPECT_EQ(Inode("/etc/lighttpd.conf"), inode);
}

TEST_F(WebServer, ACommentedServerPortIsEnabledByTheFirstRealChange) {
  WriteFile("/etc/lighttpd.conf", "# server.port = 80\n");
  unsigned port = 0;
  // The commented line is not read: the default, and no edit for it.
  EXPECT_TRUE(cAmbServiceConfig::GetHttpPort(port));
  EXPECT_EQ(port, 80u);
  EXPECT_TRUE(cAmbServiceConfig::SetHttpPort(80, true));
  EXPECT_EQ(ReadFile("/etc/lighttpd.conf"), "# server.port = 80\n");
  EXPECT_TRUE(cAmbServiceConfig::SetHttpPort(8080, false));
  EXPECT_EQ(ReadFile("/etc/lighttpd.conf"), " server.port = 8080\n");
  EXPECT_EQ(Recorded(), "");
  // Without a socket line there is no HTTPS port to report or change.
  EXPECT_FALSE(cAmbServiceConfig::GetHttpsPort(port));
  SaHpiUint16T out = 0;
  EXPECT_EQ(services_.ambHpiHTTPSPortGet(0, &out), SA_ERR_HPI_INTERNAL_ERROR);
  EXPECT_EQ(services_.ambHpiHTTPSPortSet(0, 8443), SA_ERR_HPI_INTERNAL_ERROR);
  EXPECT_EQ(StoredServices().is_discarded() || !StoredServices().contains("HTTPSPort"), true);
}

TEST_F(WebServer, ASupervisedServerIsStoppedThenStarted) {
  Supervise("lighttpd\n");
  EXPECT_EQ(services_.ambHpiHTTPPortSet(0, 8080), SA_OK);
  const std::string service = root_ + "/service/lighttpd";
  EXPECT_EQ(Recorded(), "svc -d " + service + "\nsvc -u " + service + "\n");
}

}  // namespace
}  // namespace systemtest
