// The redfish program with a real controller on the simulated board: the
// wait for the controller's enable, the stop by signal, the pid guard, the
// failures that end start-up, the wait for the controller and its restart,
// the served documents, the request log and the conformance walk against
// DMTF's schemas.
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>

#include <chrono>
#include <cstring>
#include <regex>
#include <sstream>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "client/amb_client.h"
#include "redfish/tests/redfish_fixture.h"

namespace {

using redfishtest::Answer;
using redfishtest::Curl;
using redfishtest::WaitFor;
using amb::testsupport::WaitChildExit;

// Counts matches of `what`, and callers use it to tell a message logged once from one logged
// again. The search resumes one character after each match, so overlapping matches count too: "aa"
// occurs twice in "aaa".
size_t Count(const std::string& text, const std::string& what) {
  size_t n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

// Uses the fixture unchanged; it exists so that these tests form a suite apart from the ones that
// start with Redfish switched off.
class RedfishProgram : public redfishtest::RedfishProcess {};

// Starts the controller with Redfish switched off. Its tests call WriteConfig and Spawn
// themselves, because they look at the program while it does not serve yet.
class RedfishDisabled : public redfishtest::RedfishProcess {
 protected:
  void BeforeController() override { enableRedfish_ = false; }
};

TEST_F(RedfishDisabled, WaitsForTheEnableThenServesAndStopsOnTerm) {
  WriteConfig();
  redfish_ = Spawn({"-a"});
  const std::string waiting = "Redfish is disabled in ambc, waiting until it gets enabled";
  // Two copies of the message are needed: one would only show that the program looked once, the
  // second shows that it keeps polling.
  ASSERT_TRUE(WaitFor([&] { return Count(Log(), waiting) >= 2; }, 30)) << Log();
  EXPECT_EQ(Curl(Url("/redfish")).status, 0);  // nothing listens yet
  // The enable reaches the controller after the program has already seen it disabled, so only a
  // later poll can pick it up.
  ASSERT_NE(Api("ambHpiRedFishEnableSet 1 4788").find("result=0"), std::string::npos);
  const std::string listening = "*** Listening for requests at: " + Url("/redfish");
  ASSERT_TRUE(WaitFor([&] { return Log().find(listening) != std::string::npos; }, 30)) << Log();
  // Both positions come from the same log, so a smaller one means logged earlier. Had the start
  // message been missing, find would give npos, the largest size_t, and the comparison would fail
  // as well.
  EXPECT_LT(Log().find("Started RedFish service"), Log().find(listening));
  const Answer a = Get("/redfish");
  EXPECT_EQ(a.status, 200);
  EXPECT_EQ(a.body, R"({"v1":"/redfish/v1"})");

  kill(redfish_, SIGTERM);
  // A stop by SIGTERM is an orderly end with status 0, unlike the 1 of a failed start.
  EXPECT_EQ(WaitChildExit(redfish_, 30), 0) << Log();
  EXPECT_LT(Log().find("Terminating due to stop signal 15..."), Log().find("Stopping RedFish service"));
}

TEST_F(RedfishDisabled, StopWhileWaitingEndsTheWaitAtOnce) {
  WriteConfig();
  redfish_ = Spawn({"-a"});
  const std::string waiting = "Redfish is disabled in ambc, waiting until it gets enabled";
  ASSERT_TRUE(WaitFor([&] { return Log().find(waiting) != std::string::npos; }, 30)) << Log();
  // The signal is sent only after the waiting message has appeared, so it meets the program in its
  // wait and not earlier in its start-up.
  kill(redfish_, SIGTERM);
  EXPECT_EQ(WaitChildExit(redfish_, 30), 0) << Log();
  // One copy of the log is taken after the exit, so the offset `stop` stays valid for both
  // searches below. They begin at that offset: polls logged before the signal are allowed, one
  // after it is not.
  const std::string log = Log();
  const size_t stop = log.find("Terminating due to stop signal 15...");
  ASSERT_NE(stop, std::string::npos) << log;
  EXPECT_EQ(log.find(waiting, stop), std::string::npos) << log;  // no further poll
  EXPECT_NE(log.find("Stopping RedFish service", stop), std::string::npos) << log;
}

// Takes the ways a start can fail one after the other: a running instance and a taken port end
// with 1, an unknown option with 2. The order matters, since the first instance must be gone
// before the port can be taken by the test.
TEST_F(RedfishProgram, ASecondInstanceExitsAndFailedStartsExitWithOne) {
  StartRedfish();
  const std::string pid = std::to_string(redfish_);
  // The pid file holds the decimal pid and one line feed, and the refusal of the second instance
  // quotes the same number.
  EXPECT_EQ(Read("/var/run/redfish.pid"), pid + "\n");
  pid_t second = Spawn({"-a"});
  EXPECT_EQ(WaitChildExit(second, 30), 1) << Log();
  EXPECT_NE(Log().find("Another odata server with pid=" + pid + " is running, exiting"), std::string::npos);
  EXPECT_EQ(Get("/redfish").status, 200);  // the first one goes on

  // A port that is taken: the listener cannot open.
  StopByPid(redfish_);
  // Takes the service's own port. The first instance had to be stopped before this: it held the
  // port, and its pid guard would have ended the next start before the listener was tried.
  const int blocker = socket(AF_INET, SOCK_STREAM, 0);
  const int reuse = 1;  // the killed service's connections may linger
  setsockopt(blocker, SOL_SOCKET, SO_REUSEADDR, &reuse, sizeof reuse);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(static_cast<uint16_t>(port_));
  ASSERT_EQ(bind(blocker, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  // Binding alone would not do. On Linux two sockets that both set SO_REUSEADDR can bind one port
  // as long as neither listens, so listening is what makes the port surely taken.
  ASSERT_EQ(listen(blocker, 1), 0);
  pid_t busy = Spawn({"-a"});
  EXPECT_EQ(WaitChildExit(busy, 30), 1) << Log();
  EXPECT_NE(Log().find("Caught exception at service start"), std::string::npos);
  close(blocker);

  // The log names '?' and not the 'x' that was given. Status 2 keeps a wrong command line apart
  // from a start that failed.
  pid_t bad = Spawn({"-x"});
  EXPECT_EQ(WaitChildExit(bad, 30), 2);
  EXPECT_NE(Log().find("Unknown option: '?'"), std::string::npos);
  EXPECT_NE(Log().find("Usage: redfish [-v <verbosity>] [-c <config_file>]"), std::string::npos);
}

// The controller is killed and started again while redfish serves, and is
// not there when redfish starts: redfish asks it again, logs the cause
// once, and serves once it can; after a restart it serves the resources
// read anew, their controller reads and events on the new session (another
// session number than before: the test held sessions at the first start).
TEST_F(RedfishProgram, FollowsARestartOfTheControllerAndWaitsForIt) {
  const std::string outlet = "/redfish/v1/PowerEquipment/RackPDUs/IPDU/Outlets/3";
  const std::string sensor = "/redfish/v1/Chassis/4002/Sensors/412";
  const std::string refused = "Failed to open a session, error=-1012, trying again";
  const std::string received = "HPI event received, event type=6 (HPI Software)";
  // A status of 200 is not enough here: the reading must be a number, so an answer whose Reading
  // is null counts as not yet restored.
  auto freshReading = [&] {
    const Answer a = Get(sensor);
    return a.status == 200 && Json::Parse(a.body).at("Reading").is_number();
  };
  // These sessions are open while redfish opens its own, which pushes its session number up. After
  // the restart nothing holds them, so a part of redfish that still used the old number would be
  // found out.
  std::vector<SaHpiSessionIdT> held(3);
  for (SaHpiSessionIdT& s : held) ASSERT_EQ(saHpiSessionOpen(SAHPI_UNSPECIFIED_DOMAIN_ID, &s, nullptr), SA_OK);
  StartRedfish();
  // Closed only after the start; closing them earlier could hand redfish a low number that the
  // restarted controller gives out again.
  for (SaHpiSessionIdT s : held) saHpiSessionClose(s);
  ASSERT_TRUE(freshReading()) << Log();

  StopByPid(ambc_);
  ASSERT_TRUE(WaitFor([&] { return Log().find(refused) != std::string::npos; }, 30)) << Log();
  // A few seconds without a controller: the retries are not logged again.
  std::this_thread::sleep_for(std::chrono::seconds(3));
  // The wait above proved at least one message; the count of exactly one after three more seconds
  // shows that the repeated attempts stay silent.
  EXPECT_EQ(Count(Log(), refused), 1u) << Log();
  ambc_ = amb::testsupport::SpawnAmbc(root_, root_ + "/ambc.log");
  ASSERT_TRUE(amb::testsupport::WaitServing(root_ + "/tmp/AmbrelController", "", "", 60)) << Read("/ambc.log");
  // The clock starts once the controller answers, so its own start-up time is not charged to
  // redfish. The wait below allows 30 seconds, but the recovery must take less than 10.
  const auto serving = std::chrono::steady_clock::now();
  ASSERT_TRUE(WaitFor(freshReading, 30)) << Log();
  EXPECT_LT(std::chrono::duration<double>(std::chrono::steady_clock::now() - serving).count(), 10) << Log();
  EXPECT_NE(Log().find("Controller connection restored"), std::string::npos) << Log();
  EXPECT_EQ(Get(outlet).status, 200);
  // With WNOHANG, waitpid gives 0 while the child still runs. The same process has therefore lived
  // through the restart; had it ended, the call would give its pid.
  EXPECT_EQ(waitpid(redfish_, nullptr, WNOHANG), 0) << Log();
  // The event thread follows the new session.
  SaHpiSessionIdT session = 0;
  ASSERT_EQ(saHpiSessionOpen(SAHPI_UNSPECIFIED_DOMAIN_ID, &session, nullptr), SA_OK);
  SaHpiTextBufferT text{};
  text.DataType = SAHPI_TL_TYPE_TEXT;
  text.Language = SAHPI_LANG_ENGLISH;
  // The length alone bounds the text: four bytes are copied, without a terminating null.
  text.DataLength = 4;
  std::memcpy(text.Data, "ping", 4);
  // Events of this type may already be in the log, so the test waits for the count to grow and not
  // merely for the message to be present.
  const size_t before = Count(Log(), received);
  EXPECT_EQ(ambHpiGenerateUserEvent(session, 999, SAHPI_INFORMATIONAL, &text), SA_OK);
  saHpiSessionClose(session);
  EXPECT_TRUE(WaitFor([&] { return Count(Log(), received) > before; }, 30)) << Log();

  // Started while no controller runs: it waits for one.
  StopByPid(redfish_);
  StopByPid(ambc_);
  WriteConfig();
  // The log still holds the refusal from the first half. Unless it is emptied, the wait below
  // would succeed at once and the final count of one would not speak of this start alone.
  Write("/redfish.log", "");
  redfish_ = Spawn({"-a"});
  ASSERT_TRUE(WaitFor([&] { return Log().find(refused) != std::string::npos; }, 30)) << Log();
  ambc_ = amb::testsupport::SpawnAmbc(root_, root_ + "/ambc.log");
  ASSERT_TRUE(amb::testsupport::WaitServing(root_ + "/tmp/AmbrelController", "", "", 60)) << Read("/ambc.log");
  EXPECT_TRUE(WaitFor([&] { return Get(outlet).status == 200; }, 30)) << Log();
  EXPECT_EQ(Count(Log(), refused), 1u) << Log();
}

TEST_F(RedfishProgram, ServesTheCollectionsAndTheSchemaDocument) {
  StartRedfish();
  const Answer first = Get("/redfish/v1/Chassis");
  EXPECT_EQ(first.status, 200);
  // Two reads with no change between them must carry the same ETag, or a client's cached copy
  // would never match.
  EXPECT_EQ(Get("/redfish/v1/Chassis").headers.Get("ETag"), first.headers.Get("ETag"));
  EXPECT_EQ(first.headers.Get("Link"), "<https://redfish.dmtf.org/schemas/v1/ChassisCollection.json>; rel=describedby");
  const Json managers = Json::Parse(Get("/redfish/v1/Managers").body);
  EXPECT_EQ(managers.at("Name").as_string(), "Manager Collection");
  EXPECT_EQ(managers.at("Members").Serialize(), R"([{"@odata.id":"/redfish/v1/Managers/AMBC"}])");
  EXPECT_EQ(managers.at("Members@odata.count").as_integer(), 1);
  const Answer root = Get("/redfish/v1");
  // This compares raw text, so the order of the members is fixed as well as their values. The
  // literals join into one string, and the closing braces show that Links ends the document.
  EXPECT_NE(root.body.find(R"("Vendor":"Quenda/Valtrop","AccountService":{"@odata.id":"/redfish/v1/AccountService"},)"
                           R"("SessionService":{"@odata.id":"/redfish/v1/SessionService"},)"
                           R"("Tasks":{"@odata.id":"/redfish/v1/TaskService"},)"
                           R"("UpdateService":{"@odata.id":"/redfish/v1/UpdateService"},)"
                           R"("EventService":{"@odata.id":"/redfish/v1/EventService"},)"
                           R"("Chassis":{"@odata.id":"/redfish/v1/Chassis"},)"
                           R"("Managers":{"@odata.id":"/redfish/v1/Managers"},)"
                           R"("PowerEquipment":{"@odata.id":"/redfish/v1/PowerEquipment"},)"
                           R"("Links":{"Sessions":{"@odata.id":"/redfish/v1/SessionService/Sessions"}}})"),
            std::string::npos)
      << root.body;
  const Answer metadata = Get("/redfish/v1/$metadata");
  EXPECT_EQ(metadata.body, Read("/etc/redfish_schema.xml"));
  EXPECT_EQ(metadata.headers.Get("Content-Type"), "application/xml;charset=utf-8");

  // The answer is dropped: the request is sent only to give the log a chance to show its
  // credentials.
  Curl(Url("/redfish/v1"), {"-u", "x:y"});
  EXPECT_EQ(Log().find("eDp5"), std::string::npos);  // Base64 of x:y
  // At the default level a request is one line: method, path, status, time
  // and client; its headers and stages are left to the trace level.
  EXPECT_TRUE(std::regex_search(Log(), std::regex(R"(\] GET /redfish/v1 [0-9]{3} [0-9]+\.[0-9]{3} ms 127\.0\.0\.1\r?\n)")))
      << Log();
  EXPECT_EQ(Log().find("handle_request:"), std::string::npos) << Log();
}

// The log that GETs write at the default level: one short line each.
TEST_F(RedfishProgram, AGetWritesOneShortLogLine) {
  StartRedfish();
  const std::string outlet = "/redfish/v1/PowerEquipment/RackPDUs/IPDU/Outlets/3";
  ASSERT_EQ(Get(outlet).status, 200);
  // Taken after a first GET, so that start-up and whatever the first read logs stay out of the
  // measured part.
  const size_t before = Log().size();
  for (int i = 0; i < 20; ++i) ASSERT_EQ(Get(outlet).status, 200);
  const std::string written = Log().substr(before);
  // Each request leaves one line (the controller's events may log between
  // them), and nothing of its stages.
  size_t lines = 0, bytes = 0;
  std::istringstream in(written);
  for (std::string line; std::getline(in, line);)
    if (line.find(outlet) != std::string::npos) {
      ++lines;
      // getline drops the line feed, so it is added back. The limit at the end multiplies the sum
      // by 10000 / 20 = 500, so the 20 lines must stay under 4,000 bytes, or 200 bytes each on
      // average.
      bytes += line.size() + 1;
      EXPECT_NE(line.find("GET " + outlet + " 200 "), std::string::npos) << line;
    }
  EXPECT_EQ(lines, 20u) << written;
  for (const char* stage : {"handle_request", "validate accept", "do_process_request"})
    EXPECT_EQ(written.find(stage), std::string::npos) << written;
  // 10,000 such GETs stay under 2 MB.
  EXPECT_LT(bytes * 10000 / 20, 2u * 1000 * 1000) << written;
}

// A value that is not recognised must not switch the login off, even if it reads like a plain yes:
// the default session mode stays, and the log says so.
TEST_F(RedfishProgram, InvalidSessionModelKeepsSessionMode) {
  StartRedfish({}, "USE_SESSION_MODEL True\n");
  EXPECT_NE(Log().find("*** Invalid USE_SESSION_MODEL value \"True\", session mode kept"), std::string::npos);
  EXPECT_NE(Log().find("*** Session mode activated (default)."), std::string::npos);
  // Over plain HTTP a resource that needs a login looks absent.
  EXPECT_EQ(Get("/redfish/v1/Chassis").status, 404);
}

TEST_F(RedfishProgram, ConformanceWalk) {
  StartRedfish();
  const std::string out = ConformanceWalk();
  // Status 77 marks a walk that could not be made, so the test is skipped with the walk's output
  // as the reason instead of failing.
  if (out.find("exit 77") != std::string::npos) GTEST_SKIP() << out;
  EXPECT_NE(out.find("exit 0"), std::string::npos) << out;
  // A clean exit does not show which resources were reached, so a sample from each branch is
  // named. The two spaces after a path belong to the match: "Sensors/8" followed by them cannot be
  // satisfied by the line of "Sensors/82".
  for (const char* line : {"ok   /redfish/v1/Chassis  ChassisCollection.json", "ok   /redfish/v1/Chassis/IPDU  Chassis.v1_9_0.json",
                           "ok   /redfish/v1/Chassis/4000/Sensors  SensorCollection.json",
                           "ok   /redfish/v1/Chassis/4000/Sensors/82  Sensor.v1_0_0.json",
                           "ok   /redfish/v1/Chassis/4002/Sensors/8  Sensor.v1_0_0.json",  // discrete
                           "ok   /redfish/v1/Chassis/1000/Sensors/2  Sensor.v1_0_0.json",
                           "ok   /redfish/v1/Chassis/4000/Power  Power.v1_2_0.json",
                           "ok   /redfish/v1/Chassis/1000/Thermal  Thermal.v1_1_0.json",
                           "unchecked OEM type: /redfish/v1/Chassis/4002/Oem/Quenda/Effecters/400",
                           "ok   /redfish/v1/PowerEquipment  PowerEquipment.v1_0_0.json",
                           "ok   /redfish/v1/PowerEquipment/RackPDUs  PowerDistributionCollection.json",
                           "ok   /redfish/v1/PowerEquipment/RackPDUs/IPDU  PowerDistribution.v1_0_1.json",
                           "ok   /redfish/v1/PowerEquipment/RackPDUs/IPDU/Mains  CircuitCollection.json",
                           "ok   /redfish/v1/PowerEquipment/RackPDUs/IPDU/Mains/A  Circuit.v1_0_0.json",
                           "ok   /redfish/v1/PowerEquipment/RackPDUs/IPDU/Branches/3  Circuit.v1_0_0.json",
                           "ok   /redfish/v1/PowerEquipment/RackPDUs/IPDU/Metrics  PowerDistributionMetrics.v1_0_0.json",
                           "ok   /redfish/v1/PowerEquipment/RackPDUs/IPDU/Sensors  SensorCollection.json",
                           "ok   /redfish/v1/PowerEquipment/RackPDUs/IPDU/Sensors/PduPowerWatts  Sensor.v1_0_0.json",
                           "ok   /redfish/v1/PowerEquipment/RackPDUs/IPDU/Sensors/4000_81  Sensor.v1_0_0.json",
                           "ok   /redfish/v1/AccountService  AccountService.v1_0_2.json",
                           "ok   /redfish/v1/AccountService/Accounts  ManagerAccountCollection.json",
                           "ok   /redfish/v1/AccountService/Accounts/guest  ManagerAccount.v1_0_2.json",
                           "ok   /redfish/v1/AccountService/Roles  RoleCollection.json",
                           "ok   /redfish/v1/AccountService/Roles/AdministratorRole  Role.v1_0_2.json",
                           "ok   /redfish/v1/SessionService  SessionService.v1_1_0.json",
                           "ok   /redfish/v1/SessionService/Sessions  SessionCollection.json"})
    EXPECT_NE(out.find(line), std::string::npos) << line << "\n" << out;
  // The comma ends the path, so this speaks of the service root alone; a gap reported for a
  // resource below it would continue with a slash and not match.
  EXPECT_EQ(out.find("gap: /redfish/v1,"), std::string::npos) << out;
}

}  // namespace
