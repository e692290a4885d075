// The links between the API services object, the managed-sensor registry,
// the local event service and the expression language: in process against a
// scripted device subsystem, and in the real ambc on the simulated board,
// called through amb_apicall.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "common/testsupport/test_env.h"
#include "common/expr_fields.h"
#include "controller/api/hpi_global.h"
#include "controller/ambc/ambc_wiring.h"
#include "controller/core/resource0/managed_sensors.h"
#include "common/testsupport/ambc_process.h"
#include "controller/core/device/tests/local_test_subsystem.h"
#include "sim/sim_board.h"

using namespace devfw;

namespace {

const std::string kSource = AMB_SOURCE_DIR;
// The session the tests pass when they call the subsystem directly. The first test also registers
// the subsystem under it; the second registers a different number on purpose, to tell the two
// apart.
constexpr SaHpiSessionIdT kLowSession = 1;

using amb::testsupport::ReadFile;

// Takes exactly DataLength bytes, so the buffer needs no terminator, and an empty text gives an
// empty string.
std::string Text(const SaHpiTextBufferT& t) {
  return std::string(reinterpret_cast<const char*>(t.Data), t.DataLength);
}

// Keeps a copy of each event and ignores the two record pointers, so nothing here depends on how
// long they stay valid. The mutex lets PostEvent and Count run on different threads.
struct RecordingSink : cAmbSensorListEventSink {
  void PostEvent(const SaHpiEventT& event, const SaHpiRdrT*, const SaHpiRptEntryT*) override {
    std::lock_guard<std::mutex> g(mutex);
    events.push_back(event);
  }
  size_t Count() {
    std::lock_guard<std::mutex> g(mutex);
    return events.size();
  }
  std::mutex mutex;
  std::vector<SaHpiEventT> events;
};

uint32_t AttachState(cAmbSensorList& list, uint32_t number) {
  // 99 is neither of the states the tests expect, so a call that returns SA_OK without writing the
  // state still fails the comparison. The tests see 1 while the sensor's resource cannot be found
  // and 2 once it is attached.
  uint32_t state = 99;
  EXPECT_EQ(list.ambHpiSensorAttachStateGet(number, &state, nullptr, nullptr, nullptr, nullptr), SA_OK);
  return state;
}

// Builds the event as the subsystem would name it, with the local id both as event source and in
// the resource entry. TranslateEvent takes the record and rewrites it in place, so the caller
// reads the global id from Event.Source afterwards.
AmbHpiEventRecord ResourceEvent(SaHpiResourceIdT localId, SaHpiResourceEventTypeT type) {
  AmbHpiEventRecord record{};
  record.Event.Source = localId;
  record.Event.EventType = SAHPI_ET_RESOURCE;
  record.Event.EventDataUnion.ResourceEvent.ResourceEventType = type;
  record.RptEntry.ResourceId = localId;
  return record;
}

// The expression language's managed_sensor field of a sensor event.
int32_t ManagedSensorField(SaHpiResourceIdT resource, SaHpiSensorNumT sensor) {
  // Finds the field by name in the expression language's own table and runs its accessor on a
  // made-up sensor event, so the test takes the same lookup as an expression. The -2 below stands
  // for a missing field and cannot be mistaken for the -1 of a sensor that is not managed.
  for (const cHpdlFieldEntry& e : HpdlEventFieldTable()) {
    if (std::string(e.Name) != "managed_sensor") continue;
    SaHpiEventT event{};
    event.Source = resource;
    event.EventType = SAHPI_ET_SENSOR;
    event.EventDataUnion.SensorEvent.SensorNum = sensor;
    return e.Accessor(&event);
  }
  ADD_FAILURE() << "no managed_sensor field";
  return -2;
}

class WiringTest : public DevfwTest {};

}  // namespace

TEST_F(WiringTest, SensorListLinkServesResourceZeroFollowsResourcesAndAnswersExpressions) {
  // The section must be on disk before Load reads the directory, or resource 0 would not get this
  // name.
  std::ofstream(dir_ + "/resources.cfg") << R"([{"ResourceId": 0, "ResourceName": "Rack 7 sensors"}])";
  g_AmbConfig.Load(dir_);

  cAmbHpiGlobal services;
  cTestSubsystem sub("WireSub");
  auto dev = std::make_shared<cTestDevice>(&sub, 2);
  // The sensor records get the entity of their device before AddDevice hands the device to the
  // subsystem.
  for (auto& s : dev->Sensors) s->Rdr.Entity = dev->RptEntry.ResourceEntity;
  ASSERT_TRUE(sub.AddDevice(dev, cAmbLocalSubsystem::kAnyIndex));
  sub.StartPolling();
  // Two ids name the same resource from here on: rid is local to the subsystem, while the API
  // services give out a global one. Mixing them up is one of the cases checked below.
  const SaHpiResourceIdT rid = dev->ResourceId;
  {
    // Locals die in reverse order, so the link goes before the sink and the list it was given, and
    // the block ends before the subsystem and the services are destroyed.
    cAmbSensorList list;
    RecordingSink sink;
    cAmbSensorListLink link(list, services, &sink);
    services.RegisterLowInterface(&sub, kLowSession);
    AmbAttachSensorList(services, list, link);

    // Resource 0 comes first, named from the "resources" section, and is
    // followed by the subsystem's resource under its global id.
    SaHpiEntryIdT next = 0;
    SaHpiRptEntryT rpt{};
    ASSERT_EQ(services.saHpiRptEntryGet(0, 0, &next, &rpt), SA_OK);
    EXPECT_EQ(rpt.ResourceId, 0u);
    EXPECT_EQ(Text(rpt.ResourceTag), "Rack 7 sensors");
    EXPECT_EQ(rpt.ResourceCapabilities, list.ResourceEntry().ResourceCapabilities);
    // The entry id that follows resource 0 is also the next resource's global id; the reverse
    // mapping from the local id confirms it.
    const SaHpiResourceIdT global = next;
    ASSERT_NE(global, 0xFFFFFFFFu);
    SaHpiResourceIdT mapped = 0;
    ASSERT_TRUE(services.ReverseMapResourceId(&sub, rid, &mapped));
    EXPECT_EQ(mapped, global);

    // An empty tag brings the registry's own name back; the severity sticks.
    SaHpiTextBufferT empty{};
    // Only the type is set: value initialisation leaves DataLength at 0, which is what makes the
    // tag empty.
    empty.DataType = SAHPI_TL_TYPE_TEXT;
    ASSERT_EQ(services.saHpiResourceTagSet(0, 0, &empty), SA_OK);
    ASSERT_EQ(services.saHpiResourceSeveritySet(0, 0, SAHPI_MAJOR), SA_OK);
    ASSERT_EQ(services.saHpiRptEntryGetByResourceId(0, 0, &rpt), SA_OK);
    EXPECT_EQ(Text(rpt.ResourceTag), "Managed Sensors");
    EXPECT_EQ(rpt.ResourceSeverity, SAHPI_MAJOR);

    // Expressions name sensors by global resource id.
    SaHpiRdrT rdr{};
    ASSERT_EQ(sub.saHpiRdrGetByInstrumentId(kLowSession, rid, SAHPI_SENSOR_RDR, 1, &rdr), SA_OK);
    uint32_t n = 0;
    // The sensor is managed by subsystem, low session and local id, and n receives its number in
    // the registry. The expression checks then ask with the global id and must arrive at the same
    // n.
    ASSERT_EQ(list.ambHpiSensorManage(&sub, kLowSession, rid, 1, rdr, true, &n, &sink), SA_OK);
    EXPECT_EQ(ManagedSensorField(global, 1), static_cast<int32_t>(n));
    EXPECT_EQ(ManagedSensorField(global, 0), -1);       // not managed
    EXPECT_EQ(ManagedSensorField(rid, 1), -1);          // a local id is no global one
    EXPECT_EQ(ManagedSensorField(0, n), -1);            // resource 0 holds no physical sensors
    EXPECT_EQ(ManagedSensorField(global + 77, 1), -1);  // unknown resource

    // The device goes away and comes back: the API services' translation of
    // the subsystem's events reaches the registry, whose resource-updated
    // events go to the sink.
    const size_t before = sink.Count();
    ASSERT_TRUE(sub.RemoveDevice(rid));
    // The test passes the removal to the API services by hand, so the checks after it need not
    // wait for a polling thread.
    AmbHpiEventRecord removed = ResourceEvent(rid, SAHPI_RESE_RESOURCE_REMOVED);
    ASSERT_TRUE(services.TranslateEvent(&sub, removed));
    EXPECT_EQ(AttachState(list, n), 1u);
    // Only growth is asserted, since the number of events posted for one removal is not what this
    // test fixes.
    EXPECT_GT(sink.Count(), before);
    EXPECT_EQ(ManagedSensorField(global, 1), -1);

    auto again = std::make_shared<cTestDevice>(&sub, 2);
    for (auto& s : again->Sensors) s->Rdr.Entity = again->RptEntry.ResourceEntity;
    // Passing rid instead of kAnyIndex puts the new device object at the old local id, the one the
    // managed sensor was stored with.
    ASSERT_TRUE(sub.AddDevice(again, rid));
    AmbHpiEventRecord added = ResourceEvent(rid, SAHPI_RESE_RESOURCE_ADDED);
    ASSERT_TRUE(services.TranslateEvent(&sub, added));
    EXPECT_EQ(AttachState(list, n), 2u);
    // The id is read from the translated event, not from the earlier variable, so the check holds
    // whether or not the returning resource gets its former global id.
    EXPECT_EQ(ManagedSensorField(added.Event.Source, 1), static_cast<int32_t>(n));

    // The lookup function is global to the process. It is cleared while the list still exists, so
    // no later expression can reach a list that has been destroyed.
    HpdlSetManagedSensorNumFn(nullptr);
    sub.Terminate();
  }
}

// One registry stores a managed sensor, then two fresh ones load it. The subsystem is alive with
// its device throughout; only the API services behind the link differ, so they alone decide
// whether the sensor attaches.
TEST_F(WiringTest, RegistryFindsSubsystemsOnlyThroughTheApiServicesThatRegisteredThem) {
  cAmbHpiGlobal services;
  cAmbHpiGlobal other;  // knows no subsystem
  cTestSubsystem sub("WireHost");
  auto dev = std::make_shared<cTestDevice>(&sub, 1);
  for (auto& s : dev->Sensors) s->Rdr.Entity = dev->RptEntry.ResourceEntity;
  ASSERT_TRUE(sub.AddDevice(dev, cAmbLocalSubsystem::kAnyIndex));
  sub.StartPolling();
  // 7 differs from kLowSession, which is used to manage the sensor below. A LowSession of 7 after
  // loading can therefore only come from this registration, not from the stored sensor.
  services.RegisterLowInterface(&sub, 7);  // the session the API services use for it
  const SaHpiResourceIdT rid = dev->ResourceId;
  {
    cAmbSensorList stored;
    SaHpiRdrT rdr{};
    ASSERT_EQ(sub.saHpiRdrGetByInstrumentId(kLowSession, rid, SAHPI_SENSOR_RDR, 0, &rdr), SA_OK);
    uint32_t n = 0;
    ASSERT_EQ(stored.ambHpiSensorManage(&sub, kLowSession, rid, 0, rdr, true, &n, nullptr), SA_OK);
    ASSERT_TRUE(stored.Save());
  }
  {
    cAmbSensorList list;
    cAmbSensorListLink link(list, other, nullptr);
    // The host is set before Load, because loading is when the stored sensor's subsystem is looked
    // up through the link.
    list.SetHost(&link);
    list.Load();
    EXPECT_EQ(AttachState(list, 1), 1u) << "found without the API services";
  }
  {
    cAmbSensorList list;
    cAmbSensorListLink link(list, services, nullptr);
    list.SetHost(&link);
    list.Load();
    EXPECT_EQ(AttachState(list, 1), 2u);
    std::shared_ptr<cAmbSensor> s = list.FindByNumber(1);
    ASSERT_TRUE(s);
    EXPECT_EQ(s->LowSession, 7u);
  }
  sub.Terminate();
}

// ---------------------------------------------------------------------------
// The real controller on the simulated board.

namespace {

// Each test gets its own simulated board, root directory and controller process, so no
// configuration, socket or log carries over from one to the next.
class AmbcWiring : public ::testing::Test {
 protected:
  void SetUp() override {
    char dir[] = "/tmp/amb_wiring_XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    root_ = dir;
    std::string error;
    ASSERT_TRUE(amb::sim::BuildBoardFromFile(root_, kSource + "/sim/boards/pdu.json", &error)) << error;
    for (const char* d : {"/var/nvdata/config", "/var/run", "/tmp", "/etc", "/sim-bin"}) {
      // Accepts directories that exist already, so it does not matter which of them the board
      // builder has made.
      std::filesystem::create_directories(root_ + d);
    }
    for (const char* tool : {"reboot", "svc", "reset_cause", "fw_setenv", "kestrun", "rupgrade"}) {
      const std::string path = root_ + "/sim-bin/" + tool;
      // The tool name and root are fixed when the script is written, while $* is expanded when it
      // runs. A call of svc with "-d x" thus appends the line "svc -d x" to tools.log.
      std::ofstream(path) << "#!/bin/sh\necho \"" << tool << " $*\" >> " << root_ << "/tools.log\n";
      chmod(path.c_str(), 0755);
    }
    config_ = root_ + "/var/nvdata/config";
    sock_ = root_ + "/tmp/AmbrelController";
    log_ = root_ + "/ambc.log";
  }
  void TearDown() override {
    // The guard matters: pid_ is -1 until a start succeeds, and kill with -1 would signal every
    // process the user may signal. Waiting for the child before the removal keeps it from writing
    // into a tree that is being deleted.
    if (pid_ > 0) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    std::filesystem::remove_all(root_);
  }

  void Start() {
    pid_ = amb::testsupport::SpawnAmbc(root_, log_, {"-v", "7"});
    ASSERT_GT(pid_, 0);
    if (!amb::testsupport::WaitServing(sock_, log_, "Starting API service thread")) {
      FAIL() << "ambc does not serve\n" << ReadFile(log_);
    }
  }
  // Exit status within `seconds`, else -1.
  int WaitExit(int seconds) { return amb::testsupport::WaitChildExit(pid_, seconds); }
  std::string ApiCall(const std::string& args) { return amb::testsupport::ApiCallOutput(sock_, args); }
  // The newlines on both sides make this match the whole line, so "result=-1011" or a longer
  // number beginning with 0 does not count as success.
  static bool Succeeded(const std::string& reply) { return reply.find("\nresult=0\n") != std::string::npos; }
  // The decimal value of reply field `k`.
  static uint64_t ReplyNumber(const std::string& reply, int k) {
    const std::string key = "reply[" + std::to_string(k) + "]=";
    const size_t at = reply.find(key);
    // A missing field gives the 64-bit maximum, which differs from the 32-bit end mark 0xFFFFFFFF,
    // so the table walk cannot take it for a regular end. With "reply[1]=48" and k = 1 the result
    // is 48.
    if (at == std::string::npos) return ~0ull;
    return std::strtoull(reply.c_str() + at + key.size(), nullptr, 10);
  }

  std::string root_, config_, sock_, log_;
  pid_t pid_ = -1;
};

}  // namespace

TEST_F(AmbcWiring, ServesResourceZeroDomainGroupsAndSensorLogThenShutsDownInOrder) {
  // The three sections are written before Start, since the controller reads its configuration
  // while starting.
  std::ofstream(config_ + "/resources.cfg") << R"([{"ResourceId": 0, "ResourceName": "Rack 7 sensors"}])";
  std::ofstream(config_ + "/groups.cfg") << R"([{"Name": "Cooling", "Description": "fans"}])";
  std::ofstream(config_ + "/sensor_data_log.cfg") << R"({"Size": 48, "Interval": 60})";
  Start();

  // The RPT table from 0: resource 0 under its configured name, then every
  // resource the board presents, each answered, up to the end mark.
  std::string reply = ApiCall("saHpiRptEntryGet 0");
  ASSERT_TRUE(Succeeded(reply)) << reply;
  EXPECT_NE(reply.find("Data=\"Rack 7 sensors\""), std::string::npos) << reply;
  uint64_t next = ReplyNumber(reply, 1);
  for (int walked = 0; next != 0xFFFFFFFFu; ++walked) {
    // Bounds the walk, so a table whose entries lead back to each other fails here instead of
    // looping forever.
    ASSERT_LT(walked, 200) << "the walk does not end";
    reply = ApiCall("saHpiRptEntryGet " + std::to_string(next));
    ASSERT_TRUE(Succeeded(reply)) << next << "\n" << reply;
    next = ReplyNumber(reply, 1);
  }
  const std::string log = ReadFile(log_);
  // The device subsystems were registered in their order, the PDU's last.
  std::vector<std::string> registered;
  std::istringstream lines(log);
  for (std::string line; std::getline(lines, line);) {
    const size_t at = line.find("RegisterLowInterface: Interface 0x");
    if (at == std::string::npos) continue;
    const size_t open = line.find('(', at);
    const size_t close = line.find(')', open);
    if (open == std::string::npos || close == std::string::npos) continue;
    // Keeps the part from the opening to the closing bracket, both included, such as "(GPIO,3)".
    // The interface address in front of it changes from run to run and could not be compared.
    registered.push_back(line.substr(open, close - open + 1));
  }
  EXPECT_EQ(registered, (std::vector<std::string>{"(1Wire,1)", "(Modbus,2)", "(GPIO,3)", "(InletOutlet,4)"})) << log;

  reply = ApiCall("saHpiDomainInfoGet");
  EXPECT_TRUE(Succeeded(reply)) << reply;
  EXPECT_NE(reply.find("\"Ambrel Controller\""), std::string::npos) << reply;

  // Groups loaded at start; the sensor data log attached with its capacity.
  reply = ApiCall("ambHpiGroupGet 0");
  EXPECT_TRUE(Succeeded(reply)) << reply;
  EXPECT_NE(reply.find("Data=\"Cooling\""), std::string::npos) << reply;
  reply = ApiCall("ambHpiSensorLogSizeGet");
  EXPECT_TRUE(Succeeded(reply)) << reply;
  // 48 is the Size written to sensor_data_log.cfg above, so the configured value has reached the
  // running log.
  EXPECT_EQ(ReplyNumber(reply, 1), 48u) << reply;

  if (geteuid() == 0) {
    // A session opened by root holds the administrator bit.
    reply = ApiCall("ambHpiCurrentPrivilegeMaskGet");
    ASSERT_TRUE(Succeeded(reply)) << reply;
    EXPECT_EQ(ReplyNumber(reply, 1) & 0x2, 0x2u) << reply;
  }

  ASSERT_EQ(kill(pid_, SIGINT), 0);
  // Waits up to 15 seconds. A controller still running then yields -1, which fails just like a
  // nonzero exit status.
  EXPECT_EQ(WaitExit(3 + 12), 0) << ReadFile(log_);
  // The log is read again because the earlier copy was taken before the shutdown lines were
  // written.
  const std::string done = ReadFile(log_);
  size_t at = 0;
  for (const char* line : {"Starting API service thread", "Completed API service thread", "Before GPIO",
                           "Before InletOutlet", "Before W1", "Before Modbus", "After Modbus", "After alarm table"}) {
    // Each search starts at the previous match, so a line that occurs only earlier in the log
    // counts as missing. The assertion stops the loop before npos could become a start position.
    at = done.find(line, at);
    ASSERT_NE(at, std::string::npos) << "missing or out of order: " << line << "\n" << done;
  }
}

// A managed sensor's direct reading is its board sensor's reading; a number
// that names no managed sensor is not present.
TEST_F(AmbcWiring, ManagedSensorReadingIsTheBoardSensorsReading) {
  Start();
  std::string reply = ApiCall("ambHpiSensorManage 3000 2 1");  // the board's supply rail
  ASSERT_TRUE(Succeeded(reply)) << reply;
  const uint64_t number = ReplyNumber(reply, 1);
  // Reads the same sensor by resource and sensor number, bypassing the registry, as the reference
  // for the managed reading.
  const std::string board = ApiCall("saHpiSensorReadingGet 3000 2");
  ASSERT_TRUE(Succeeded(board)) << board;
  reply = ApiCall("ambSensorReadingGet " + std::to_string(number));
  ASSERT_TRUE(Succeeded(reply)) << reply;
  // Drops everything before the first compared field, so the two replies are matched on their
  // reading and not on the lines ahead of it.
  const auto fields = [](const std::string& text) { return text.substr(text.find("reply[1]=")); };
  EXPECT_EQ(fields(reply), fields(board));
  // Two replies that both lack a value would also be equal, so the text must contain the expected
  // digits as well.
  EXPECT_NE(fields(reply).find("12"), std::string::npos) << reply;

  // A number 40 past the one just given out is one this test never managed.
  reply = ApiCall("ambSensorReadingGet " + std::to_string(number + 40));
  EXPECT_NE(reply.find("\nresult=-1011\n"), std::string::npos) << reply;
}
