#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <random>
#include <thread>

#include "controller/config/tests/cfgstore_fixture.h"

namespace cfgstore {
namespace {

const char* const kDefaultGlobal = R"({
    "DebugLevel": 7,
    "ExternalSensorZCoordinate": 0,
    "FENNICKFlags": 0,
    "Language": 25,
    "Lua": {
        "ExecutionTimeout": 500,
        "LuaEnabled": true,
        "MemoryLimit": 4096
    },
    "MeasurementUnits": {
        "LengthUnits": "Metric",
        "PressureUnits": "Pascal",
        "TemperatureUnits": "Celsius"
    },
    "W1PollDelay": 1000,
    "Web": {
        "DelayBeforeDisconnect": 15,
        "EventLogQueryPollPeriod": 5,
        "IdleDetectionEnabled": true,
        "IdleTimeout": 600
    }
})";

TEST_F(StoreTest, EmptyDirectoryLoadsEveryDefault) {
  cAmbConfig cfg;
  EXPECT_TRUE(cfg.Load(dir_));
  EXPECT_EQ(cfg.Directory(), dir_);

  ASSERT_EQ(cfg.Users.size(), 3u);
  const char* names[] = {"admin", "user", "guest"};
  const char* fullNames[] = {"Administrator", "Regular User", "Guest User"};
  const char* roles[] = {"AdministratorRole", "UserRole", "ReadOnlyUserRole"};
  for (size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(cfg.Users[i].Name, names[i]);
    EXPECT_EQ(cfg.Users[i].FullName, fullNames[i]);
    EXPECT_TRUE(cfg.Users[i].Enabled);
    EXPECT_FALSE(cfg.Users[i].ExternalUser);
    EXPECT_TRUE(cfg.Users[i].Password.empty());
    EXPECT_EQ(cfg.Users[i].Roles, std::vector<std::string>{roles[i]});
    EXPECT_FALSE(cfg.Users[i].HasMeasurementUnits || cfg.Users[i].HasWeb || cfg.Users[i].HasLanguage);
  }
  ASSERT_EQ(cfg.Roles.size(), 4u);
  EXPECT_EQ(cfg.Roles[0].Name, "AdministratorRole");
  EXPECT_EQ(cfg.Roles[0].PrivilegeMask1, ~uint64_t{0});
  EXPECT_EQ(cfg.Roles[0].Description, "This is the adiministrator role");
  EXPECT_EQ(cfg.Roles[1].Name, "UserRole");
  EXPECT_EQ(cfg.Roles[1].PrivilegeMask1, 0x37ffe3f9u);
  EXPECT_EQ(cfg.Roles[2].Name, "ReadOnlyUserRole");
  EXPECT_EQ(cfg.Roles[2].PrivilegeMask1, 0x33fc0001u);
  EXPECT_EQ(cfg.Roles[3].Name, "ExternalUserRole");
  EXPECT_EQ(cfg.Roles[3].PrivilegeMask1, 0x33fe0001u);
  EXPECT_EQ(cfg.Roles[3].Description, "This is the role for an external user");
  for (const auto& r : cfg.Roles) EXPECT_EQ(r.PrivilegeMask2, 0u);

  EXPECT_EQ(cfg.Global.Language, 25u);
  EXPECT_EQ(cfg.Global.DebugLevel, 7);
  EXPECT_EQ(cfg.Global.W1PollDelay, 1000);
  EXPECT_TRUE(cfg.IsLuaEnabled());
  EXPECT_TRUE(cfg.HostName.HostName.empty());
  EXPECT_FALSE(cfg.Security.IPv4FirewallEnable);
  EXPECT_EQ(cfg.Security.LoginRestrictions.MinStrongPasswordLength, 0);
  EXPECT_TRUE(cfg.SerialNumber.SerialNumber.empty());

  EXPECT_EQ(Logged("Configuration file " + PathOf("global") + " does not exist"), 1);
  EXPECT_EQ(Logged("Configuration file " + PathOf("users") + " does not exist"), 1);
  EXPECT_EQ(Logged("Configuration file " + PathOf("security") + " does not exist"), 1);
  EXPECT_EQ(Logged("cAmbConfig::Load: assessing file .\n"), 1);
  EXPECT_TRUE(Files().empty()) << "Load writes no file";
}

TEST_F(StoreTest, LoadReadsFilesAndSaveRewritesExactlyThatSection) {
  Write("global", R"({"Language": 12, "DebugLevel": 31, "AssetTag": "rack-7", "Unknown": [1]})");
  Write("hostname", R"({"HostName": "pdu-a"})");
  Write("serial_number", R"({"SerialNumber": "SN0001"})");
  Write("users", R"([{"Name": "ops", "Roles": ["UserRole"]}])");
  cAmbConfig cfg;
  ASSERT_TRUE(cfg.Load(dir_));
  EXPECT_EQ(cfg.Global.Language, 12u);
  EXPECT_EQ(cfg.Global.DebugLevel, 31);
  EXPECT_EQ(cfg.Global.AssetTag, "rack-7");
  EXPECT_EQ(cfg.HostName.HostName, "pdu-a");
  EXPECT_EQ(cfg.SerialNumber.SerialNumber, "SN0001");
  ASSERT_EQ(cfg.Users.size(), 1u);
  EXPECT_EQ(cfg.Users[0].Name, "ops");
  EXPECT_TRUE(cfg.Users[0].Enabled);  // absent key

  const std::string globalBefore = Read("global");
  const std::string usersBefore = Read("users");
  const uint32_t before = cAmbConfig::UpdateCount();
  cfg.HostName.HostName = "pdu-b";
  EXPECT_TRUE(cfg.SaveHostName());
  EXPECT_EQ(cAmbConfig::UpdateCount(), before + 1);
  EXPECT_EQ(Read("hostname"), "{\n    \"HostName\": \"pdu-b\"\n}");
  EXPECT_EQ(Read("global"), globalBefore);
  EXPECT_EQ(Read("users"), usersBefore);
  EXPECT_EQ(Files(), (std::vector<std::string>{"global.cfg", "hostname.cfg", "serial_number.cfg", "users.cfg"}));
  EXPECT_EQ(Logged("Saving to " + PathOf("hostname")), 1);
  EXPECT_EQ(Logged("SaveConfItemToFile: Renaming " + PathOf("hostname") + "~"), 1);

  cfg.Global = cAmbGlobalConfig{};
  EXPECT_TRUE(cfg.SaveGlobal());
  EXPECT_EQ(cAmbConfig::UpdateCount(), before + 2);
  EXPECT_EQ(Read("global"), kDefaultGlobal);

  cAmbConfig again;
  again.Load(dir_);
  EXPECT_EQ(again.HostName.HostName, "pdu-b");
  EXPECT_EQ(again.Global.AssetTag, "");
}

TEST_F(StoreTest, EmptyListIsAZeroByteFileThatReadsBackSilently) {
  cAmbConfig cfg;
  cfg.Load(dir_);
  cfg.Roles.clear();
  const uint32_t before = cAmbConfig::UpdateCount();
  EXPECT_FALSE(cfg.SaveRoles());
  EXPECT_EQ(cAmbConfig::UpdateCount(), before + 1);
  EXPECT_EQ(Mode("roles") != 0, true);
  EXPECT_EQ(Read("roles"), "");
  EXPECT_EQ(Logged("Saving list to " + PathOf("roles") + ", 0 items"), 1);
  EXPECT_EQ(Logged("SaveConfItemListToFile: Renaming"), 1);

  std::vector<cAmbRoleConfig> roles;
  ClearLog();
  EXPECT_FALSE(LoadConfItemListFromFile(roles, dir_, "roles"));
  EXPECT_TRUE(roles.empty());
  EXPECT_EQ(Logged("Exception"), 0);
  EXPECT_EQ(Logged("does not exist"), 0);

  // An empty users file, or an empty array, gives the default users.
  for (const char* text : {"", "[]", "[{\"Enabled\": 1}]", "{\"Name\": \"x\"}"}) {
    Write("users", text);
    cAmbConfig c;
    c.Load(dir_);
    ASSERT_EQ(c.Users.size(), 3u) << text;
    EXPECT_EQ(c.Users[0].Name, "admin");
  }
}

TEST_F(StoreTest, ListKeepsElementsThatLoadInOrder) {
  Write("roles", R"([{"Name": "A", "PrivilegeMask1": 1}, {"Name": 7}, {"Name": "C", "PrivilegeMask2": 3}])");
  std::vector<cAmbRoleConfig> roles;
  EXPECT_TRUE(LoadConfItemListFromFile(roles, dir_, "roles"));
  ASSERT_EQ(roles.size(), 2u);
  EXPECT_EQ(roles[0].Name, "A");
  EXPECT_EQ(roles[1].Name, "C");
  EXPECT_EQ(roles[1].PrivilegeMask2, 3u);
  EXPECT_EQ(Logged("Failed to load roles item data from " + PathOf("roles")), 1);
  EXPECT_EQ(Logged("Exception caught in cAmbRoleConfig::Load"), 1);

  for (const char* text : {"{\"Name\": \"A\"}", "not json", "[1,"}) {
    ClearLog();
    Write("roles", text);
    EXPECT_FALSE(LoadConfItemListFromFile(roles, dir_, "roles"));
    EXPECT_TRUE(roles.empty());
    EXPECT_EQ(Logged("Syntax error for roles loading from") + Logged("Exception reading roles data from"), 1)
        << text;
  }
}

TEST_F(StoreTest, BadSingleFileKeepsDefaultsAndLogs) {
  Write("hostname", "{\"HostName\": ");
  Write("serial_number", "");
  Write("global", R"({"Language": 3, "DebugLevel": "high", "W1PollDelay": 5})");
  cAmbConfig cfg;
  cfg.HostName.HostName = "stale";
  cfg.Load(dir_);
  EXPECT_EQ(cfg.HostName.HostName, "");
  EXPECT_EQ(Logged("Exception reading hostname data from " + PathOf("hostname")), 1);
  EXPECT_EQ(Logged("Exception reading serial_number"), 0);  // an empty file is silent
  EXPECT_EQ(cfg.Global.Language, 3u);
  EXPECT_EQ(cfg.Global.W1PollDelay, 1000);
  EXPECT_EQ(Logged("Exception caught in cAmbGlobalConfig::Load"), 1);
  EXPECT_EQ(Logged("Failed to load global data from " + PathOf("global")), 1);
}

// A save that cannot create its temporary file keeps the old file and the
// counter; the key is long enough that "<key>.cfg~XXXXXX" exceeds NAME_MAX
// while "<key>.cfg" does not (works as root too).
TEST_F(StoreTest, TemporaryFileNotCreatedKeepsOldFileAndCounter) {
  const std::string key(250, 'k');
  Write(key, "old");
  cAmbHostNameConfig rec;
  rec.HostName = "new";
  std::vector<cAmbRoleConfig> list(1);
  const uint32_t before = cAmbConfig::UpdateCount();
  EXPECT_FALSE(SaveConfItemToFile(rec, dir_, key));
  EXPECT_FALSE(SaveConfItemListToFile(list, dir_, key));
  EXPECT_EQ(cAmbConfig::UpdateCount(), before);
  EXPECT_EQ(Read(key), "old");
  EXPECT_EQ(Logged("Cannot open configuration file " + dir_), 2);
  EXPECT_EQ(Logged("SaveConfItemListToFile: Cannot open configuration file"), 1);

  cAmbConfig cfg;  // directory missing altogether
  cfg.Load(root_ + "/nowhere");
  EXPECT_FALSE(cfg.SaveGlobal());
  EXPECT_EQ(cAmbConfig::UpdateCount(), before);
}

TEST_F(StoreTest, FailedWriteOrRenameKeepsOldFileAndReportsFailure) {
  Write("hostname", "{\"HostName\": \"old\"}");
  cAmbHostNameConfig rec;
  rec.HostName = "bad \xff utf-8";  // the JSON writer refuses it
  uint32_t before = cAmbConfig::UpdateCount();
  EXPECT_FALSE(SaveConfItemToFile(rec, dir_, "hostname"));
  EXPECT_EQ(cAmbConfig::UpdateCount(), before + 1);
  EXPECT_EQ(Read("hostname"), "{\"HostName\": \"old\"}");
  EXPECT_EQ(Logged("Exception writing hostname data to " + PathOf("hostname")), 1);

  std::vector<cAmbHostNameConfig> list{rec};
  EXPECT_FALSE(SaveConfItemListToFile(list, dir_, "hostname"));
  EXPECT_EQ(Logged("SaveConfItemListToFile: Exception writing hostname data to"), 1);
  EXPECT_EQ(Read("hostname"), "{\"HostName\": \"old\"}");

  // The target is a directory: rename fails, the save reports it.
  std::filesystem::create_directories(PathOf("blocked") + "/x");
  rec.HostName = "fine";
  before = cAmbConfig::UpdateCount();
  EXPECT_FALSE(SaveConfItemToFile(rec, dir_, "blocked"));
  EXPECT_EQ(cAmbConfig::UpdateCount(), before + 1);
  EXPECT_EQ(Logged("rc=-1"), 1);
  // No temporary file is left behind by any of these.
  EXPECT_EQ(Files(), (std::vector<std::string>{"blocked.cfg", "hostname.cfg"}));
}

TEST_F(StoreTest, ConcurrentSavesLeaveOneWholeDocument) {
  cAmbHostNameConfig a, b;
  a.HostName = std::string(20000, 'a');
  b.HostName = std::string(30000, 'b');
  const uint32_t before = cAmbConfig::UpdateCount();
  constexpr int kRounds = 50;
  auto saver = [this](const cAmbHostNameConfig& rec) {
    for (int i = 0; i < kRounds; ++i) EXPECT_TRUE(SaveConfItemToFile(rec, dir_, "hostname"));
  };
  std::thread t1(saver, std::cref(a)), t2(saver, std::cref(b));
  t1.join();
  t2.join();
  EXPECT_EQ(cAmbConfig::UpdateCount(), before + 2 * kRounds);
  AmbJson ja, jb;
  to_json(ja, a);
  to_json(jb, b);
  const std::string text = Read("hostname");
  EXPECT_TRUE(text == ja.dump(4) || text == jb.dump(4));
  EXPECT_EQ(Files(), std::vector<std::string>{"hostname.cfg"});
}

// A save killed at any moment leaves the section either as it was or as the
// save wrote it: never a cut document (the text goes to a temporary file
// that is renamed over the section). The leftover temporary files are what
// start-up removes.
TEST_F(StoreTest, KilledSaveLeavesTheWholePreviousDocument) {
  cAmbHostNameConfig a, b;
  a.HostName = std::string(1 << 21, 'a');
  b.HostName = std::string(1 << 21, 'b');
  AmbJson ja, jb;
  to_json(ja, a);
  to_json(jb, b);
  const std::string ta = ja.dump(4), tb = jb.dump(4);
  ASSERT_TRUE(SaveConfItemToFile(a, dir_, "hostname"));
  std::mt19937 random(12345);
  for (int round = 0; round < 12; ++round) {
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      for (int i = 0;; ++i) SaveConfItemToFile(i % 2 ? a : b, dir_, "hostname");
    }
    usleep(2000 + random() % 6000);
    kill(child, SIGKILL);
    waitpid(child, nullptr, 0);
    const std::string text = Read("hostname");
    ASSERT_TRUE(text == ta || text == tb) << "round " << round << ": " << text.size() << " bytes";
  }
  amb::CfgRemoveTemporaryFiles(dir_);
  EXPECT_EQ(Files(), std::vector<std::string>{"hostname.cfg"});
}

TEST_F(StoreTest, SecretSectionsAreCreatedOwnerOnlyAndNotQuoted) {
  for (const char* key : {"users", "security", "ssl_certificate", "global"}) {
    Write(key, "");
    chmod(PathOf(key).c_str(), 0644);
  }
  cAmbConfig cfg;
  cfg.Load(dir_);
  cfg.SSLCertificate.SSLCertificateContent = "-----BEGIN PRIVATE KEY-----";
  EXPECT_TRUE(cfg.SaveUsers());
  EXPECT_TRUE(cfg.SaveSecurity());
  EXPECT_TRUE(cfg.SaveSSLCertificate());
  EXPECT_TRUE(cfg.SaveGlobal());
  EXPECT_TRUE(cfg.SaveRoles());
  EXPECT_EQ(Mode("users"), 0600u);
  EXPECT_EQ(Mode("security"), 0600u);
  EXPECT_EQ(Mode("ssl_certificate"), 0600u);
  EXPECT_EQ(Mode("global"), 0644u);
  EXPECT_EQ(Mode("roles"), 0644u);
  EXPECT_EQ(Logged("PRIVATE KEY"), 0);

  // A damaged users file: the parser's message would quote the hash.
  Write("users", "[{\"Name\": \"admin\", \"Password\": \"$6$s3cr3tHash");
  ClearLog();
  cAmbConfig other;
  other.Load(dir_);
  EXPECT_EQ(Logged("Exception reading users data from " + PathOf("users") + ": syntax error at byte"), 1);
  EXPECT_EQ(AllLog().find("s3cr3t"), std::string::npos);
  EXPECT_EQ(other.Users.size(), 3u);
}

TEST_F(StoreTest, EraseAllRemovesSectionFilesWithoutAShell) {
  cAmbConfig fresh;
  EXPECT_FALSE(fresh.EraseAll());

  const std::string odd = root_ + "/odd dir;touch pwned;'$(touch pwned2)";
  std::filesystem::create_directories(odd + "/sub.cfg");
  for (const char* name : {"global.cfg", "users.cfg", "sensors-GPIO.cfg", "keep.txt", "x.cfg~"})
    std::ofstream(odd + "/" + name) << "{}";
  cAmbConfig cfg;
  cfg.Load(odd);
  cfg.Global.Location = "kept in memory";
  const uint32_t before = cAmbConfig::UpdateCount();
  EXPECT_TRUE(cfg.EraseAll());
  EXPECT_EQ(cAmbConfig::UpdateCount(), before);
  EXPECT_EQ(cfg.Global.Location, "kept in memory");
  std::vector<std::string> left;
  for (const auto& e : std::filesystem::directory_iterator(odd)) left.push_back(e.path().filename());
  std::sort(left.begin(), left.end());
  EXPECT_EQ(left, (std::vector<std::string>{"keep.txt", "sub.cfg", "x.cfg~"}));
  EXPECT_FALSE(std::filesystem::exists("pwned"));
  EXPECT_FALSE(std::filesystem::exists(root_ + "/pwned"));
}

TEST_F(StoreTest, DirectoryScanAssessesEveryEntry) {
  for (const char* name : {"sensors-.cfg", "sensors-GPIO.cfg~", "controls-Modbus.cfg", "notes.txt"})
    std::ofstream(dir_ + "/" + name) << "{}";
  cAmbConfig cfg;
  cfg.Load(dir_);
  for (const char* name : {".", "..", "sensors-.cfg", "sensors-GPIO.cfg~", "controls-Modbus.cfg", "notes.txt"})
    EXPECT_EQ(Logged(std::string("cAmbConfig::Load: assessing file ") + name + "\n"), 1) << name;
  EXPECT_EQ(Logged("loading sensor info from file sensors-GPIO.cfg~"), 0);
}

}  // namespace
}  // namespace cfgstore
