// Device information, time, firmware and maintenance calls, on an API
// services object under a private platform root with stand-ins for the
// board's tools in $AMB_ROOT/sim-bin.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <regex>
#include <set>

#include "controller/api/tests/api_fixture.h"
#include "controller/cloud/mqtt_connection_state.h"
#include "controller/config/config_archive_tgz.h"
#include "controller/config/config_archiver.h"
#include "controller/core/hw/system_clock.h"

namespace {

using apitest::LogCount;
using apitest::Peer;
using apitest::Text;
namespace fs = std::filesystem;

std::string Str(const SaHpiTextBufferT& t) { return cAmbHpiGlobal::TextOf(t); }

// Privileges are granted directly; the inventory and the host name are
// stand-ins (their own calls are tested with their families).
class DeviceServices : public cAmbHpiGlobal {
 public:
  // The mask is replaced, not added to: a later Grant takes away what an earlier one gave. A test
  // that needs several privileges at once must pass them joined in one mask.
  void Grant(SaHpiSessionIdT sid, uint64_t mask) {
    std::lock_guard<std::recursive_mutex> lock(m_Mutex);
    m_Sessions.Get(sid)->PrivilegeMask1 = mask;
  }
  // Resource 4000 has no product area; resource 0's product area is area 7
  // whose fields are named after their type.
  SaErrorT saHpiIdrAreaHeaderGet(SaHpiSessionIdT, SaHpiUint32T resource, SaHpiUint32T, SaHpiUint32T type,
                                 SaHpiUint32T, SaHpiUint32T* next, SaHpiIdrAreaHeaderT* header) override {
    // Every other resource or area type is answered as absent, so an identity call succeeds only
    // if it asks resource 0 for its product area.
    if (resource != 0 || type != SAHPI_IDR_AREATYPE_PRODUCT_INFO) return SA_ERR_HPI_NOT_PRESENT;
    *next = SAHPI_LAST_ENTRY;
    header->AreaId = 7;
    header->Type = type;
    return SA_OK;
  }
  SaErrorT saHpiIdrFieldGet(SaHpiSessionIdT, SaHpiUint32T resource, SaHpiUint32T, SaHpiUint32T area,
                            SaHpiUint32T type, SaHpiUint32T, SaHpiUint32T* next, SaHpiIdrFieldT* field) override {
    // The area number must be the 7 handed out by the header call above, so a caller that skips
    // that lookup or assumes another number fails.
    if (resource != 0 || area != 7) return SA_ERR_HPI_NOT_PRESENT;
    *next = SAHPI_LAST_ENTRY;
    field->AreaId = area;
    field->Type = type;
    // The text carries the requested type, for example "field-5" for type 5, so a test can tell
    // from the answer which field was read.
    SetText(&field->Field, "field-" + std::to_string(type));
    return SA_OK;
  }
  SaErrorT ambHpiHostNameGet(SaHpiSessionIdT, SaHpiTextBufferT* out) override {
    SetText(out, "pdu-7");
    return SA_OK;
  }
  SaErrorT ambHpiHostNameSet(SaHpiSessionIdT, const SaHpiTextBufferT* in) override {
    // Keeping the text lets a test see whether a device name call got as far as the host name or
    // was refused before it.
    hostName = TextOf(*in);
    return SA_OK;
  }
  std::string hostName;
};

// Fixture for the calls made directly on a services object. It adds a tool directory, two zone
// files and an open session to the base fixture; tests then put scripts in sim-bin to play the
// board's tools.
class DeviceCalls : public apitest::ApiTest {
 protected:
  void SetUp() override {
    ApiTest::SetUp();
    fs::create_directories(root_ + "/tmp");
    fs::create_directories(root_ + "/sim-bin");
    fs::create_directories(root_ + "/usr/share/zoneinfo/Europe");
    WriteFile("/usr/share/zoneinfo/Europe/Berlin", "TZif2 Berlin");
    WriteFile("/usr/share/zoneinfo/UTC", "TZif2 UTC");
    // The link target is the full path under the test root, the same form that LocaltimeTarget
    // returns and the tests compare with.
    fs::create_symlink(amb::SysPath("/usr/share/zoneinfo/UTC"), root_ + "/etc/localtime");
    // The peer's user 1234 and group 2345 come back later as the owner of the forced archive. The
    // session has none of the privileges the setters ask for until a test grants them.
    ASSERT_EQ(Open(services_, Peer(1234, 2345), "alice", &sid_), SA_OK);
    // The connection state is not part of the services object, so it is reset here and in TearDown
    // to keep one test's cloud state from leaking into the next.
    AmbMQTTConnectionState().SetPresent(false);
  }
  void TearDown() override {
    AmbMQTTConnectionState().SetPresent(false);
    ApiTest::TearDown();
  }
  // A stand-in tool: a shell script with `body`.
  void Stub(const std::string& name, const std::string& body) {
    const std::string path = root_ + "/sim-bin/" + name;
    std::ofstream(path) << "#!/bin/sh\n" << body << "\n";
    // ofstream creates the file without execute permission, and a script cannot be run without it.
    chmod(path.c_str(), 0755);
  }
  // A stand-in that appends its arguments, one per line, to <root>/<name>.args.
  void RecordingStub(const std::string& name, int status = 0) {
    // Arguments are appended, so repeated runs pile up in one file and a test can count runs by
    // what it holds. The script records first and exits with the given status afterwards, so a
    // failing tool still leaves its trace.
    Stub(name, "for a in \"$@\"; do echo \"$a\"; done >> '" + root_ + "/" + name + ".args'\nexit " +
                   std::to_string(status));
  }
  // Comes out empty when the tool has not run, which is how tests show that a clock was left
  // alone.
  std::string Args(const std::string& name) { return ReadFile("/" + name + ".args"); }
  // Reads the link itself and does not follow it, so the result is the target path and not the
  // zone file's content.
  std::string LocaltimeTarget() { return fs::read_symlink(root_ + "/etc/localtime").string(); }

  DeviceServices services_;
  SaHpiSessionIdT sid_ = 0;
};

// ---- identity ----

TEST_F(DeviceCalls, InventoryCallsReadTheirProductFields) {
  // Pointers to members let one loop run all six calls. Five read a product field by its type
  // number; the device name comes from the host name call instead.
  struct Case {
    SaErrorT (cAmbHpiGlobal::*call)(SaHpiSessionIdT, SaHpiTextBufferT*);
    const char* text;
  } cases[] = {
      {&cAmbHpiGlobal::ambHpiGetDeviceModel, "field-6"},     {&cAmbHpiGlobal::ambHpiGetHardwareVersion, "field-4"},
      {&cAmbHpiGlobal::ambHpiGetSerialNumber, "field-5"},    {&cAmbHpiGlobal::ambHpiGetManufacturer, "field-2"},
      {&cAmbHpiGlobal::ambHpiGetProductName, "field-3"},     {&cAmbHpiGlobal::ambHpiGetDeviceName, "pdu-7"},
  };
  for (const Case& c : cases) {
    SaHpiTextBufferT t{};
    ASSERT_EQ((services_.*c.call)(sid_, &t), SA_OK) << c.text;
    EXPECT_EQ(Str(t), c.text);
  }
  EXPECT_EQ(services_.ambHpiGetSerialNumber(sid_, nullptr), SA_ERR_HPI_INVALID_PARAMS);

  SaHpiTextBufferT name = Text("rack-12");
  // The refusal must come before the host name is touched, which the still empty hostName shows.
  // With 0x100 granted the same call passes the text on.
  EXPECT_EQ(services_.ambHpiSetDeviceName(sid_, &name), SA_ERR_HPI_INSUFFICIENT_PRIVILEGES);
  EXPECT_EQ(services_.hostName, "");
  services_.Grant(sid_, 0x100);
  EXPECT_EQ(services_.ambHpiSetDeviceName(sid_, &name), SA_OK);
  EXPECT_EQ(services_.hostName, "rack-12");
}

TEST_F(DeviceCalls, FirmwareVersionWithAndWithoutPartNumber) {
  // Matches a date and a time on two lines at the very end of the text, such as "Apr 28 2023" and
  // then "06:05:25". The day may be padded with a space when it has one digit.
  const std::regex buildStamp("\n[A-Z][a-z]{2} [ 0-9][0-9] [0-9]{4}\n[0-9]{2}:[0-9]{2}:[0-9]{2}$");
  SaHpiTextBufferT t{};
  ASSERT_EQ(services_.ambHpiGetFirmwareVersion(sid_, &t), SA_OK);
  std::string text = Str(t);
  // rfind with position 0 can only match at the start, so this checks a prefix.
  EXPECT_EQ(text.rfind("1.0.17 IoT\n", 0), 0u) << text;
  EXPECT_TRUE(std::regex_search(text, buildStamp)) << text;
  // A missing part number file is logged but is no error: the call succeeds and leaves the part
  // out of the first line.
  EXPECT_EQ(LogCount("cAmbHpiGlobal::ambHpiGetFirmwareVersion: Cannot read file " +
                         amb::SysPath("/valtrop_part_number"),
                     EAL_ZONE_INFO),
            1);

  // Only the first line of the file goes into the version text; the second must not show up
  // between the part number and "IoT".
  WriteFile("/valtrop_part_number", "VT-PDU-3216\nsecond line\n");
  ASSERT_EQ(services_.ambHpiGetFirmwareVersion(sid_, &t), SA_OK);
  text = Str(t);
  EXPECT_EQ(text.rfind("1.0.17 VT-PDU-3216 IoT\n", 0), 0u) << text;
  EXPECT_TRUE(std::regex_search(text, buildStamp)) << text;
  EXPECT_EQ(services_.ambHpiGetFirmwareVersion(sid_, nullptr), SA_ERR_HPI_INVALID_PARAMS);
}

TEST_F(DeviceCalls, FirmwareImageVersionJoinsThreeVersionLines) {
  SaHpiTextBufferT t{};
  // No upgrade tool at all.
  EXPECT_EQ(services_.ambHpiGetFirmwareImageVersion(sid_, &t), SA_ERR_HPI_INVALID_DATA);

  Stub("rupgrade",
       "[ \"$1\" = -V ] || exit 2\n"
       "echo 'rupgrade 2.4 (c) board tools'\n"
       "echo '-----------------------------'\n"
       "echo 'Kernel 4.19.94-rt39'\n"
       "echo 'RootFS 2023.04.1'\n"
       "printf 'Applic 1.0.17'\n");  // last line without line end
  // The two heading lines are skipped and each version line gives its second word. The script
  // accepts only -V, and its last line lacks a line end but still has to count.
  ASSERT_EQ(services_.ambHpiGetFirmwareImageVersion(sid_, &t), SA_OK);
  EXPECT_EQ(Str(t), "4.19.94-rt39; 2023.04.1; 1.0.17");

  // Short version lines give empty parts; too few lines are an error.
  Stub("rupgrade", "printf 'h1\\nh2\\nKernel\\nRootFS 1\\nApplic 2\\n'");
  // "Kernel" has no second word, so the first part is empty while the separators stay: "; 1; 2".
  ASSERT_EQ(services_.ambHpiGetFirmwareImageVersion(sid_, &t), SA_OK);
  EXPECT_EQ(Str(t), "; 1; 2");
  // Two headings and two version lines make four lines, one short of the five needed, so the call
  // fails and gives no partial answer.
  Stub("rupgrade", "printf 'h1\\nh2\\nKernel 1\\nRootFS 2\\n'");
  EXPECT_EQ(services_.ambHpiGetFirmwareImageVersion(sid_, &t), SA_ERR_HPI_INVALID_DATA);
  Stub("rupgrade", "echo only-one-line");
  EXPECT_EQ(services_.ambHpiGetFirmwareImageVersion(sid_, &t), SA_ERR_HPI_INVALID_DATA);
}

// ---- global section members ----

TEST_F(DeviceCalls, DeviceTextsStoreSaveAndAskForCloudUpdate) {
  // The dispatcher has to be marked present here, as this test goes on to count the update
  // requests made to it.
  AmbMQTTConnectionState().SetPresent(true);
  SaHpiTextBufferT where = Text("Room 4, rack 2");
  // A missing text is refused before the privilege.
  EXPECT_EQ(services_.ambHpiLocationSet(sid_, nullptr), SA_ERR_HPI_INVALID_PARAMS);
  EXPECT_EQ(services_.ambHpiLocationSet(sid_, &where), SA_ERR_HPI_INSUFFICIENT_PRIVILEGES);
  EXPECT_EQ(g_AmbConfig.Global.Location, "");

  services_.Grant(sid_, 0x100);
  // Tests in one process share this count, so only the difference is checked: three accepted
  // setters raise it by 3.
  const uint32_t before = cAmbConfig::UpdateCount();
  SaHpiTextBufferT empty = Text("");
  SaHpiTextBufferT desc = Text("Spare PDU");
  EXPECT_EQ(services_.ambHpiLocationSet(sid_, &where), SA_OK);
  // An empty text is a valid value for a stored member, unlike a null pointer, which is refused.
  EXPECT_EQ(services_.ambHpiAssetTagSet(sid_, &empty), SA_OK);
  EXPECT_EQ(services_.ambHpiDeviceDescriptionSet(sid_, &desc), SA_OK);
  // Location and asset tag ask for a new general-information document, the
  // description does not.
  EXPECT_EQ(AmbMQTTConnectionState().TakeGeneralInformationRequests(), 2u);
  EXPECT_EQ(LogCount("cAmbMQTTDispatcher::RequestGeneralInformationUpdate: lock taken", EAL_ZONE_INFO), 2);
  uint32_t count = 0;
  ASSERT_EQ(services_.ambHpiConfigUpdateCountGet(sid_, &count), SA_OK);
  EXPECT_EQ(count, before + 3);

  // What was saved comes back after a reload.
  g_AmbConfig.Global.Location = "changed in memory";
  // Loading overwrites the text just put into memory, so "Room 4, rack 2" can only come from the
  // saved file.
  g_AmbConfig.Load(dir_);
  SaHpiTextBufferT t{};
  ASSERT_EQ(services_.ambHpiLocationGet(sid_, &t), SA_OK);
  EXPECT_EQ(Str(t), "Room 4, rack 2");
  ASSERT_EQ(services_.ambHpiAssetTagGet(sid_, &t), SA_OK);
  EXPECT_EQ(Str(t), "");
  ASSERT_EQ(services_.ambHpiDeviceDescriptionGet(sid_, &t), SA_OK);
  EXPECT_EQ(Str(t), "Spare PDU");
  EXPECT_EQ(services_.ambHpiDeviceDescriptionGet(sid_, nullptr), SA_ERR_HPI_INVALID_PARAMS);
  EXPECT_EQ(LogCount("cAmbHpiGlobal::ambHpiAssetTagGet: entry", EAL_ZONE_INFO), 1);
  EXPECT_EQ(LogCount("cAmbHpiGlobal::ambHpiAssetTagGet: exit", EAL_ZONE_INFO), 1);
  EXPECT_EQ(LogCount("cAmbHpiGlobal::ambHpiLocationSet: exit", EAL_ZONE_INFO), 1);
}

// A setter answers what its save gave: when "global.cfg" cannot be replaced
// (a directory stands in its place) the call fails and memory keeps the old
// value, so what the clients read is what the file will hold.
TEST_F(DeviceCalls, GlobalSettersAnswerTheirSave) {
  // All privileges are given at once, 0x100 for the texts, 0x1000 for the flags and 0x40 for the
  // web socket switch, so the failures below come from the save and not from a refusal.
  services_.Grant(sid_, 0x100 | 0x1000 | 0x40);
  SaHpiTextBufferT where = Text("Room 4");
  ASSERT_EQ(services_.ambHpiLocationSet(sid_, &where), SA_OK);
  fs::remove(dir_ + "/global.cfg");
  // A file cannot be renamed over a directory, and the entry inside keeps the directory from being
  // removed as an empty one. This blocks the save even for root, whom permission bits would not
  // stop.
  fs::create_directories(dir_ + "/global.cfg/blocked");
  SaHpiTextBufferT other = Text("Room 5");
  EXPECT_EQ(services_.ambHpiLocationSet(sid_, &other), SA_ERR_HPI_INTERNAL_ERROR);
  EXPECT_EQ(services_.ambHpiAssetTagSet(sid_, &other), SA_ERR_HPI_INTERNAL_ERROR);
  EXPECT_EQ(services_.ambHpiCurrentFENNICKFlagsSet(sid_, 5), SA_ERR_HPI_INTERNAL_ERROR);
  EXPECT_EQ(services_.ambHpiIotUseWebSocketsSet(sid_, 1), SA_ERR_HPI_INTERNAL_ERROR);
  // Each failed setter has to leave its member at the value from before the call: "Room 4" from
  // the earlier save, and the untouched defaults for the other two.
  EXPECT_EQ(g_AmbConfig.Global.Location, "Room 4");
  EXPECT_EQ(g_AmbConfig.Global.AssetTag, "");
  EXPECT_EQ(g_AmbConfig.Global.FENNICKFlags, 0u);
  // Bytes that are no UTF-8: refused before anything changes.
  fs::remove_all(dir_ + "/global.cfg");
  // The bytes 0xFF and 0xFE occur nowhere in valid UTF-8. The final 0 ends the string.
  const char bad[] = {'A', '\xFF', '\xFE', 0};
  SaHpiTextBufferT text = Text(bad);
  EXPECT_EQ(services_.ambHpiLocationSet(sid_, &text), SA_ERR_HPI_INVALID_PARAMS);
  EXPECT_EQ(g_AmbConfig.Global.Location, "Room 4");
  // With the directory gone, the very text that failed before is accepted, so a failed save does
  // not block later ones.
  EXPECT_EQ(services_.ambHpiLocationSet(sid_, &other), SA_OK);
}

TEST_F(DeviceCalls, ClientValuesAreStoredAsGivenBehindTheirPrivileges) {
  // Each row ties a setter to its getter and to the privilege it needs. The values show that
  // nothing is clamped or checked: 0xdeadbeef also needs all 32 bits, so a trip through a signed
  // or shorter type would show.
  struct Case {
    SaErrorT (cAmbHpiGlobal::*set)(SaHpiSessionIdT, SaHpiUint32T);
    SaErrorT (cAmbHpiGlobal::*get)(SaHpiSessionIdT, SaHpiUint32T*);
    uint64_t privilege;
    uint32_t value;
  } cases[] = {
      {&cAmbHpiGlobal::ambHpiCurrentFENNICKFlagsSet, &cAmbHpiGlobal::ambHpiCurrentFENNICKFlagsGet, 0x1000, 0xdeadbeef},
      {&cAmbHpiGlobal::ambHpiTransientAlarmSeveritySet, &cAmbHpiGlobal::ambHpiTransientAlarmSeverityGet, 0x40, 977},
      {&cAmbHpiGlobal::ambHpiExternalSensorZCoordSet, &cAmbHpiGlobal::ambHpiExternalSensorZCoordGet, 0x40, 42},
  };
  for (const Case& c : cases) {
    // Grant replaces the mask, so this also takes away the privilege left by the previous row. The
    // bit 0x1 opens none of these setters.
    services_.Grant(sid_, 0x1);
    EXPECT_EQ((services_.*c.set)(sid_, c.value), SA_ERR_HPI_INSUFFICIENT_PRIVILEGES);
    services_.Grant(sid_, c.privilege);
    EXPECT_EQ((services_.*c.set)(sid_, c.value), SA_OK);
    // Reloading before the read shows that the value went through the file and did not just stay
    // in memory.
    g_AmbConfig.Load(dir_);
    SaHpiUint32T v = 0;
    ASSERT_EQ((services_.*c.get)(sid_, &v), SA_OK);
    EXPECT_EQ(v, c.value);
    EXPECT_EQ((services_.*c.get)(sid_, nullptr), SA_ERR_HPI_INVALID_PARAMS);
  }
  services_.Grant(sid_, 0x40);
  // This switch, unlike the values above, is reduced to a truth value: 7 goes in and 1 comes out.
  EXPECT_EQ(services_.ambHpiIotUseWebSocketsSet(sid_, 7), SA_OK);
  SaHpiUint8T on = 0;
  ASSERT_EQ(services_.ambHpiIotUseWebSocketsGet(sid_, &on), SA_OK);
  EXPECT_EQ(on, 1);
  EXPECT_EQ(services_.ambHpiIotUseWebSocketsSet(sid_, 0), SA_OK);
  ASSERT_EQ(services_.ambHpiIotUseWebSocketsGet(sid_, &on), SA_OK);
  EXPECT_EQ(on, 0);
}

// ---- forced configuration archive ----

std::vector<std::string> ArchiveNames(const std::string& path) {
  // A vector keeps the archive's order and any repeated entry, which a set would hide.
  std::vector<std::string> names;
  const int in = open(path.c_str(), O_RDONLY);
  const int out = open("/dev/null", O_WRONLY);
  std::string error;
  // EXPECT_TRUE is used because the fatal ASSERT macros return without a value and so do not
  // compile in a function that returns one.
  EXPECT_TRUE(amb::FilterTarGz(in, out, [&names](const std::string& n) {
    names.push_back(n);
    return false;
  }, &error)) << error;
  close(in);
  close(out);
  return names;
}

TEST_F(DeviceCalls, ForcedArchiveHoldsTheComponentAndOnlyItsRequesterMayReadIt) {
  // Five configuration files exist but only two belong to component 0x400, so an archive that took
  // in the whole directory would fail the comparison below.
  for (const char* f : {"rules.cfg", "action_lists.cfg", "users.cfg", "global.cfg", "alarm_table.cfg"})
    WriteFile(std::string("/var/nvdata/config/") + f, "[]");
  SaHpiInt32T n = 0;
  EXPECT_EQ(services_.ambHpiForcedConfigWriteStart(sid_, 0x400, &n), SA_ERR_HPI_INSUFFICIENT_PRIVILEGES);
  services_.Grant(sid_, 0x20000000);
  // With the privilege granted, an unknown component and a missing output pointer are still
  // refused as bad parameters.
  EXPECT_EQ(services_.ambHpiForcedConfigWriteStart(sid_, 0x1000000, &n), SA_ERR_HPI_INVALID_PARAMS);
  EXPECT_EQ(services_.ambHpiForcedConfigWriteStart(sid_, 0x400, nullptr), SA_ERR_HPI_INVALID_PARAMS);

  ASSERT_EQ(services_.ambHpiForcedConfigWriteStart(sid_, 0x400, &n), SA_OK);
  EXPECT_GT(n, 0);
  EXPECT_EQ(LogCount("cAmbHpiGlobal::ambHpiForcedConfigWriteStart: ok=1, reservation=" + std::to_string(n),
                     EAL_ZONE_INFO),
            1);
  const std::string path = amb::SysPath("/tmp/config_saved_" + std::to_string(n) + ".tgz");
  const std::vector<std::string> names = ArchiveNames(path);
  // Compared as a set because the order of entries does not matter. The size check after it rules
  // out a file stored twice.
  EXPECT_EQ(std::set<std::string>(names.begin(), names.end()),
            (std::set<std::string>{"rules.cfg", "action_lists.cfg"}));
  EXPECT_EQ(names.size(), 2u);

  // The archive goes to the session's user and group, readable by them only.
  struct stat st {};
  // lstat does not follow links, so the regular file test would fail if a symbolic link stood at
  // this path.
  ASSERT_EQ(lstat(path.c_str(), &st), 0);
  EXPECT_TRUE(S_ISREG(st.st_mode));
  EXPECT_EQ(st.st_mode & 07777, 0600u);
  // Only root can give a file to another user, so the owner is checked only when the test runs as
  // root.
  if (geteuid() == 0) {
    EXPECT_EQ(st.st_uid, 1234u);
    EXPECT_EQ(st.st_gid, 2345u);
  }

  SaHpiUint8T done = 0;
  ASSERT_EQ(services_.ambHpiForcedConfigWriteCompleted(sid_, n, &done), SA_OK);
  EXPECT_EQ(done, 1);
  EXPECT_EQ(LogCount("cAmbHpiGlobal::ambHpiForcedConfigWriteCompleted: reservation=" + std::to_string(n) +
                         ", complete=1, access=1",
                     EAL_ZONE_INFO),
            1);
  EXPECT_EQ(services_.ambHpiForcedConfigWriteCompleted(sid_, n, nullptr), SA_ERR_HPI_INVALID_PARAMS);

  // A second request gets the next number; the older one counts as done.
  SaHpiInt32T m = 0;
  ASSERT_EQ(services_.ambHpiForcedConfigWriteStart(sid_, 0x10, &m), SA_OK);
  EXPECT_EQ(m, n + 1);
  // Component 0x10 holds just the users file, so the second archive shares no entry with the
  // first.
  EXPECT_EQ(ArchiveNames(amb::SysPath("/tmp/config_saved_" + std::to_string(m) + ".tgz")),
            std::vector<std::string>{"users.cfg"});
  ASSERT_EQ(services_.ambHpiForcedConfigWriteCompleted(sid_, n, &done), SA_OK);
  EXPECT_EQ(done, 1);
}

// ---- date, time and time zone ----

TEST_F(DeviceCalls, DateTimeSetRefusesBadZonesAndDatesWithoutChangingAnything) {
  // Both tools are replaced by recorders, so a refused call that still reached a clock would leave
  // arguments behind for the checks after the loop.
  RecordingStub("date");
  RecordingStub("hwclock");
  services_.Grant(sid_, 0x8);
  fs::create_directories(root_ + "/outside");
  WriteFile("/outside/secret", "x");
  // The name "Escape" looks harmless as text and the file behind it exists. Only resolving the
  // link shows that it leaves the zone directory.
  fs::create_symlink(root_ + "/outside/secret", root_ + "/usr/share/zoneinfo/Escape");
  // Every refused call has to leave the link at this target.
  const std::string utc = LocaltimeTarget();

  // The climbing names end at real places: from zoneinfo/Europe, four steps up reach the test
  // root, where outside/secret exists. That one is therefore refused for its path and not for a
  // missing file. The bad dates cover a day that does not exist, text after the time, missing
  // leading zeros and hour 24.
  struct Case {
    const char* date;
    const char* zone;
    SaErrorT result;
  } cases[] = {
      {"2023-05-01 10:00:00", "Mars/Olympus", SA_ERR_HPI_NOT_PRESENT},
      {"", "Europe", SA_ERR_HPI_NOT_PRESENT},  // a directory is no zone
      {"", "../../../etc/passwd", SA_ERR_HPI_INVALID_PARAMS},
      {"", "Europe/../../../../outside/secret", SA_ERR_HPI_INVALID_PARAMS},
      {"", "/etc/passwd", SA_ERR_HPI_INVALID_PARAMS},
      {"", "Escape", SA_ERR_HPI_INVALID_PARAMS},  // a link leading out
      {"", "Europe/Berlin\nforged log line", SA_ERR_HPI_INVALID_PARAMS},
      // The zone is only changed once the date is known to be good.
      {"2023-02-30 10:00:00", "Europe/Berlin", SA_ERR_HPI_INVALID_PARAMS},
      {"2023-05-01 10:00:00\" ; reboot ; \"", "Europe/Berlin", SA_ERR_HPI_INVALID_PARAMS},
      {"tomorrow", "", SA_ERR_HPI_INVALID_PARAMS},
      {"2023-5-1 10:00:00", "", SA_ERR_HPI_INVALID_PARAMS},
      {"2023-05-01 24:00:00", "", SA_ERR_HPI_INVALID_PARAMS},
  };
  for (const Case& c : cases) {
    // An empty text stands for "leave this part alone", so a row with one empty member tests the
    // other member by itself.
    SaHpiTextBufferT date = Text(c.date), zone = Text(c.zone);
    EXPECT_EQ(services_.ambHpiDateTimeSet(sid_, &date, &zone), c.result) << c.date << " / " << c.zone;
    EXPECT_EQ(LocaltimeTarget(), utc) << c.zone;
  }
  EXPECT_EQ(g_AmbConfig.Global.TimeZone, "");
  EXPECT_EQ(Args("date"), "");
  EXPECT_EQ(Args("hwclock"), "");
  // A well-formed name without a file is logged with its full path, exactly once over all the
  // rows.
  EXPECT_EQ(LogCount("cAmbHpiGlobal::ambHpiDateTimeSet: Timezone file does not exist: " +
                         amb::SysPath("/usr/share/zoneinfo/Mars/Olympus"),
                     EAL_ZONE_ERROR),
            1);
  // Control characters of a name never reach the log as such.
  EXPECT_EQ(LogCount("\nforged log line"), 0);
  // The line feed in the name is written as "?", so a name from a client cannot start a log line
  // of its own.
  EXPECT_GE(LogCount("Europe/Berlin?forged log line"), 1);
}

TEST_F(DeviceCalls, DateTimeSetChangesZoneThenClock) {
  RecordingStub("date");
  RecordingStub("hwclock");
  SaHpiTextBufferT date = Text("2024-02-29 23:59:59"), zone = Text("Europe/Berlin"), none = Text("");
  EXPECT_EQ(services_.ambHpiDateTimeSet(sid_, &date, &zone), SA_ERR_HPI_INSUFFICIENT_PRIVILEGES);
  services_.Grant(sid_, 0x8);
  // With neither a date nor a zone there is nothing to set, which counts as a bad request and not
  // as a success.
  EXPECT_EQ(services_.ambHpiDateTimeSet(sid_, nullptr, nullptr), SA_ERR_HPI_INVALID_PARAMS);

  // Only the zone: the link and the stored name change, the clock does not.
  ASSERT_EQ(services_.ambHpiDateTimeSet(sid_, &none, &zone), SA_OK);
  EXPECT_EQ(LocaltimeTarget(), amb::SysPath("/usr/share/zoneinfo/Europe/Berlin"));
  EXPECT_EQ(ReadFile("/etc/localtime"), "TZif2 Berlin");
  // Loading the saved file shows that the zone name was stored along with the change of the link.
  g_AmbConfig.Load(dir_);
  EXPECT_EQ(g_AmbConfig.Global.TimeZone, "Europe/Berlin");
  EXPECT_EQ(Args("date"), "");

  // Only the date: set by argv, then the hardware clock.
  ASSERT_EQ(services_.ambHpiDateTimeSet(sid_, &date, nullptr), SA_OK);
  // The recorder writes one argument per line. The time with its space stands on a single line, so
  // it reached the tool as one argument and was not split by a shell.
  EXPECT_EQ(Args("date"), "+%Y-%m-%d %H:%M:%S\n-s\n2024-02-29 23:59:59\n");
  // The system time is written to the hardware clock in UTC, whatever local zone is set.
  EXPECT_EQ(Args("hwclock"), "-u\n-w\n");

  // Both: the clock is set once the new zone is in place (the time is read
  // in that zone).
  fs::remove(root_ + "/etc/localtime");
  // Back to UTC, so that the link changes again during the next call and the script can tell the
  // old zone from the new one.
  fs::create_symlink(amb::SysPath("/usr/share/zoneinfo/UTC"), root_ + "/etc/localtime");
  // This script notes where the link points at the moment the clock is set, which is the only way
  // to see the order of the two steps from outside.
  Stub("date", "readlink '" + root_ + "/etc/localtime' > '" + root_ + "/zone-at-date'");
  ASSERT_EQ(services_.ambHpiDateTimeSet(sid_, &date, &zone), SA_OK);
  EXPECT_EQ(ReadFile("/zone-at-date"), amb::SysPath("/usr/share/zoneinfo/Europe/Berlin") + "\n");

  // A date the clock tool refuses: with a new zone too, the zone link and
  // the stored zone stay as they were.
  RecordingStub("date", 1);
  EXPECT_EQ(services_.ambHpiDateTimeSet(sid_, &date, nullptr), SA_ERR_HPI_INVALID_PARAMS);
  // Two rounds are recorded from the two successful settings above. The refused date adds none, so
  // the hardware clock is written only after the system clock took the time.
  EXPECT_EQ(Args("hwclock"), "-u\n-w\n-u\n-w\n");
  SaHpiTextBufferT utc = Text("UTC");
  EXPECT_EQ(services_.ambHpiDateTimeSet(sid_, &date, &utc), SA_ERR_HPI_INVALID_PARAMS);
  // The failed call asked for UTC, so a link still naming Berlin shows that the zone did not
  // change although its name was good. Memory and the saved file are checked for the same.
  EXPECT_EQ(LocaltimeTarget(), amb::SysPath("/usr/share/zoneinfo/Europe/Berlin"));
  EXPECT_EQ(g_AmbConfig.Global.TimeZone, "Europe/Berlin");
  g_AmbConfig.Load(dir_);
  EXPECT_EQ(g_AmbConfig.Global.TimeZone, "Europe/Berlin");
  // No side file whose name contains "localtime." may stay behind in /etc, on success or after a
  // failure.
  for (const auto& e : fs::directory_iterator(root_ + "/etc"))
    EXPECT_EQ(e.path().filename().string().find("localtime."), std::string::npos) << e.path();
}

// The check needs no fixture, as it works on the text alone. 2000 is a leap year but 2100 is not,
// because full centuries must be divisible by 400.
TEST(LocalDateTime, OnlyRealCalendarDaysAndTimes) {
  for (const char* good : {"1970-01-01 00:00:00", "2000-02-29 12:30:45", "2024-12-31 23:59:59"})
    EXPECT_TRUE(amb::IsValidLocalDateTime(good)) << good;
  // The earliest year is 1970 and second 60 is refused. The form has to match to the character: no
  // "T", no space before or after, digits only in the number places.
  for (const char* bad : {"1969-12-31 23:59:59", "2100-02-29 00:00:00", "2023-04-31 00:00:00",
                          "2023-00-10 00:00:00", "2023-01-01 00:60:00", "2023-01-01 00:00:60",
                          "2023-01-01T00:00:00", "2023-01-01 00:00:00 ", " 2023-01-01 00:00:00",
                          "2023-01-01 0a:00:00", ""})
    EXPECT_FALSE(amb::IsValidLocalDateTime(bad)) << bad;
}

// No date script is installed here. The call then succeeds by writing the time and a line end to a
// file under the root, which lets it be checked without touching the real clock.
TEST_F(DeviceCalls, DateTimeSetWithoutClockToolOnlyRecordsTheTime) {
  services_.Grant(sid_, 0x8);
  SaHpiTextBufferT date = Text("2030-01-02 03:04:05");
  ASSERT_EQ(services_.ambHpiDateTimeSet(sid_, &date, nullptr), SA_OK);
  EXPECT_EQ(ReadFile("/var/run/ambc_clock"), "2030-01-02 03:04:05\n");
}

TEST_F(DeviceCalls, DateTimeGetSplitsDateAndZone) {
  SaHpiTextBufferT dt{}, abbr{}, name{};
  // At least one output is needed. Each may be null by itself, as the later calls in this test
  // show.
  EXPECT_EQ(services_.ambHpiDateTimeGet(sid_, nullptr, nullptr, nullptr), SA_ERR_HPI_INVALID_PARAMS);
  // The script fails unless it gets exactly this format, so the expected texts also prove which
  // argument the call passes.
  Stub("date", "[ \"$1\" = '+%Y-%m-%d %H:%M:%S %Z' ] || exit 1\necho '2023-04-28 06:05:25 CEST'");
  fs::remove(root_ + "/etc/localtime");
  fs::create_symlink(amb::SysPath("/usr/share/zoneinfo/Europe/Berlin"), root_ + "/etc/localtime");
  // The tool's line is cut after date and time, and the rest is the abbreviation. The zone name
  // does not come from the tool but from the link target, with the path of the zone directory
  // removed.
  ASSERT_EQ(services_.ambHpiDateTimeGet(sid_, &dt, &abbr, &name), SA_OK);
  EXPECT_EQ(Str(dt), "2023-04-28 06:05:25");
  EXPECT_EQ(Str(abbr), "CEST");
  EXPECT_EQ(Str(name), "Europe/Berlin");

  // A regular file /etc/localtime names no zone.
  fs::remove(root_ + "/etc/localtime");
  // Reading a regular file as a link fails with EINVAL. The call logs that and answers with an
  // empty name, but still succeeds.
  WriteFile("/etc/localtime", "TZif2");
  ASSERT_EQ(services_.ambHpiDateTimeGet(sid_, nullptr, nullptr, &name), SA_OK);
  EXPECT_EQ(Str(name), "");
  EXPECT_EQ(LogCount("Failed to resolve /etc/locatime, errno=" + std::to_string(EINVAL), EAL_ZONE_ERROR), 1);

  Stub("date", "echo 2023-04-28T06:05:25");
  // Without a space there is nothing to split off: the whole line becomes the date and the
  // abbreviation is empty.
  ASSERT_EQ(services_.ambHpiDateTimeGet(sid_, &dt, &abbr, nullptr), SA_OK);
  EXPECT_EQ(Str(dt), "2023-04-28T06:05:25");
  EXPECT_EQ(Str(abbr), "");
  // A tool that ends with status 0 but prints nothing gives no time, so the answer is an error and
  // not an empty text.
  Stub("date", "exit 0");
  EXPECT_EQ(services_.ambHpiDateTimeGet(sid_, &dt, nullptr, nullptr), SA_ERR_HPI_INVALID_DATA);
}

// ---- cloud ----

TEST_F(DeviceCalls, CloudStateTexts) {
  // Starts at 9, which is neither 0 nor 1, so an output that was not written can be told from an
  // answer.
  SaHpiUint8T connected = 9;
  SaHpiTextBufferT provider{}, endpoint{};
  SaHpiInt32T last = 0;
  EXPECT_EQ(services_.ambHpiIotIsConnected(sid_, &connected, &provider, &endpoint, &last), SA_ERR_HPI_INVALID_STATE);
  EXPECT_EQ(LogCount("cAmbHpiGlobal::ambHpiIotIsConnected: no MQTT dispatcher!", EAL_ZONE_ERROR), 1);
  EXPECT_EQ(services_.ambHpiAwsIsConnected(sid_, &connected, &endpoint, &last), SA_ERR_HPI_INVALID_STATE);

  AmbMQTTConnectionState().SetPresent(true);
  EXPECT_EQ(services_.ambHpiIotIsConnected(sid_, nullptr, &provider, &endpoint, &last), SA_ERR_HPI_INVALID_PARAMS);

  // In the first row the status has an endpoint but no connection, so all texts come out empty
  // while the last result -3 is still passed on. The later rows show the parts of the provider
  // text: "@" with the local address, then the web socket note. The AWS call has no provider
  // output, so it puts "Azure:" before the endpoint instead.
  struct Case {
    AmbMQTTConnectionStatus status;
    uint8_t connected;
    const char* provider;
    const char* endpoint;
    const char* awsText;
  } cases[] = {
      {{false, false, false, "", false, "a1.iot.aws", -3}, 0, "", "", ""},
      {{true, false, false, "", false, "a1.iot.aws", 0}, 1, "AWS", "a1.iot.aws", "a1.iot.aws"},
      {{true, false, true, "10.0.0.5", true, "gg.local", 0}, 1, "AWS Greengrass@10.0.0.5 (using WebSockets)",
       "gg.local", "gg.local"},
      {{true, true, false, "", false, "hub.azure", 0}, 1, "Azure", "hub.azure", "Azure:hub.azure"},
  };
  for (const Case& c : cases) {
    // One status is read through both calls, so their answers for the same state can be compared.
    AmbMQTTConnectionState().Update(c.status);
    ASSERT_EQ(services_.ambHpiIotIsConnected(sid_, &connected, &provider, &endpoint, &last), SA_OK);
    EXPECT_EQ(connected, c.connected);
    EXPECT_EQ(Str(provider), c.provider);
    EXPECT_EQ(Str(endpoint), c.endpoint);
    EXPECT_EQ(last, c.status.LastConnectResult);
    ASSERT_EQ(services_.ambHpiAwsIsConnected(sid_, &connected, &endpoint, &last), SA_OK);
    EXPECT_EQ(Str(endpoint), c.awsText);
  }
}

TEST_F(DeviceCalls, UnconfigureIotDeletesTheCloudConfiguration) {
  fs::create_directories(root_ + "/etc/config");
  fs::create_directories(root_ + "/data");
  WriteFile("/etc/config/MQTT.cfg", "{}");
  WriteFile("/data/MQTT.cfg", "{}");
  // Three kinds of directory argument: empty for the default place, an absolute path that exists
  // but is not allowed, and a relative path.
  SaHpiTextBufferT empty = Text(""), data = Text("/data"), relative = Text("data");
  EXPECT_EQ(services_.ambHpiUnconfigureIot(sid_, &empty), SA_ERR_HPI_INSUFFICIENT_PRIVILEGES);
  services_.Grant(sid_, 0x100);
  // The empty text selects /etc/config, and the check after it confirms that the file there is
  // gone.
  EXPECT_EQ(services_.ambHpiUnconfigureIot(sid_, &empty), SA_OK);
  EXPECT_FALSE(fs::exists(root_ + "/etc/config/MQTT.cfg"));
  // A null pointer means the default place too. The file was deleted a moment ago, so the answer
  // is "not present" and not "invalid parameters".
  EXPECT_EQ(services_.ambHpiUnconfigureIot(sid_, nullptr), SA_ERR_HPI_NOT_PRESENT);
  EXPECT_EQ(services_.ambHpiUnconfigureIot(sid_, &relative), SA_ERR_HPI_INVALID_PARAMS);
  // Only the cloud configuration's own places.
  EXPECT_EQ(services_.ambHpiUnconfigureIot(sid_, &data), SA_ERR_HPI_INVALID_PARAMS);
  // The file in /data was there all along, so that refusal was about the place and not about a
  // missing file.
  EXPECT_TRUE(fs::exists(root_ + "/data/MQTT.cfg"));
}

}  // namespace
