// The Device object through the object table's dispatch, with recording
// callbacks in place of the controller, and the pause after refused
// passwords.
#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "bacnet/authorize.h"
#include "bacnet/device.h"
#include "bacnet/server_objects.h"
#include "bacnet/stack/bacdcode.h"
#include "bacnet/stack/device_iface.h"
#include "bacnet/stack/tests/bacnet_test.h"
#include "bacnet/tests/property_calls.h"
#include "common/eal_log.h"
#include "common/testsupport/ambc_process.h"
#include "common/testsupport/test_env.h"

namespace {

struct Recorded {
  std::vector<uint32_t> instances;
  std::vector<std::pair<uint32_t, std::string>> texts;
  bool accept = true;
  bool have_texts = true;
};
Recorded g_recorded;

const char* TextCallback(uint32_t property, void*) {
  if (!g_recorded.have_texts) return nullptr;
  static std::string text;
  text = "controller " + std::to_string(property);
  return text.c_str();
}

bool WriteCallback(BACNET_WRITE_PROPERTY_DATA*, uint32_t property, void*, const void* value) {
  if (property == PROP_OBJECT_IDENTIFIER) {
    g_recorded.instances.push_back(*static_cast<const uint32_t*>(value));
  } else {
    g_recorded.texts.emplace_back(property, static_cast<const char*>(value));
  }
  return g_recorded.accept;
}

bool AcceptAll(uint32_t, const char*, const BACNET_ADDRESS&, void*) { return true; }

// A structured view named "view 7": a second object for the name checks.
unsigned ViewCount() { return 1; }
uint32_t ViewInstance(unsigned) { return 7; }
bool ViewValid(uint32_t instance) { return instance == 7; }
bool ViewName(uint32_t instance, BACNET_CHARACTER_STRING* name) {
  return ViewValid(instance) && characterstring_init_ansi(name, "view 7");
}

class DeviceObject : public ::testing::Test {
 protected:
  void SetUp() override {
    g_recorded = Recorded{};
    table_.assign(ServerObjectTable(), ServerObjectTable() + 14);
    for (BACNET_OBJECT_FUNCTIONS& row : table_) {
      if (row.type == OBJECT_STRUCTURED_VIEW) {
        row.count = ViewCount;
        row.index_to_instance = ViewInstance;
        row.valid_instance = ViewValid;
        row.object_name = ViewName;
        row.iterator = nullptr;
      }
      // The notification classes, trend logs, calendars and schedules have
      // tests of their own: here the device and one view.
      if (row.type == OBJECT_NOTIFICATION_CLASS) row = BACNET_OBJECT_FUNCTIONS{.type = OBJECT_NOTIFICATION_CLASS};
      if (row.type == OBJECT_TRENDLOG) row = BACNET_OBJECT_FUNCTIONS{.type = OBJECT_TRENDLOG};
      if (row.type == OBJECT_CALENDAR) row = BACNET_OBJECT_FUNCTIONS{.type = OBJECT_CALENDAR};
      if (row.type == OBJECT_SCHEDULE) row = BACNET_OBJECT_FUNCTIONS{.type = OBJECT_SCHEDULE};
    }
    Device_Init(table_.data());
    Device_Set_Object_Instance_Number(1234);
    Device_Set_Property_Text_Callbacks(TextCallback, WriteCallback, nullptr);
    Device_Set_Reinitialize_Callback(AcceptAll, nullptr);
  }

  // Reads a property: its encoded value (hexadecimal), or "error C/N", or
  // "abort".
  std::string Read(uint32_t property, uint32_t index = BACNET_ARRAY_ALL) {
    static uint8_t buffer[BACNET_REPLY_BUFFER_SIZE];
    BACNET_READ_PROPERTY_DATA rp;
    rp.object_type = OBJECT_DEVICE;
    rp.object_instance = Device_Object_Instance_Number();
    rp.object_property = property;
    rp.array_index = index;
    rp.application_data = buffer;
    rp.application_data_len = sizeof buffer;
    const int len = Device_Read_Property(&rp);
    if (len == BACNET_STATUS_ABORT) return "abort";
    if (len < 0) return "error " + std::to_string(rp.error_class) + "/" + std::to_string(rp.error_code);
    return Hex(buffer, static_cast<size_t>(len));
  }

  // Writes an encoded value; "ok" or "error C/N".
  template <typename Encode>
  std::string Write(uint32_t property, Encode encode, uint32_t index = BACNET_ARRAY_ALL) {
    return bacnet_test::CallWrite(Device_Write_Property, OBJECT_DEVICE, Device_Object_Instance_Number(), property,
                                  encode, index);
  }
  std::string WriteId(uint16_t type, uint32_t instance) {
    return Write(PROP_OBJECT_IDENTIFIER, [&](BacnetWriter& w) { encode_application_object_id(w, type, instance); });
  }
  std::string WriteText(uint32_t property, const std::string& text) {
    return Write(property, [&](BacnetWriter& w) {
      BACNET_CHARACTER_STRING cs;
      characterstring_init_ansi(&cs, text);
      encode_application_character_string(w, cs);
    });
  }

  static std::string Hex(const uint8_t* data, size_t len) { return bacnet_test::Hex(data, len); }

  std::vector<BACNET_OBJECT_FUNCTIONS> table_;
};

const std::string kValueOutOfRange = "error 2/37";

TEST_F(DeviceObject, RefusedIdentifiersNeverReachTheController) {
  const struct {
    uint16_t type;
    uint32_t instance;
  } refused[] = {{OBJECT_DEVICE, 4194304}, {OBJECT_DEVICE, 4194303}, {OBJECT_ANALOG_INPUT, 777}};
  for (const auto& id : refused) EXPECT_EQ(WriteId(id.type, id.instance), kValueOutOfRange) << id.instance;
  EXPECT_TRUE(g_recorded.instances.empty());
  EXPECT_EQ(Device_Object_Instance_Number(), 1234u);

  const uint32_t revision = Device_Database_Revision();
  EXPECT_EQ(WriteId(OBJECT_DEVICE, 4194302), "ok");
  EXPECT_EQ(g_recorded.instances, std::vector<uint32_t>{4194302});
  EXPECT_EQ(Device_Object_Instance_Number(), 4194302u);
  EXPECT_EQ(Device_Database_Revision(), revision + 1);

  // A controller that does not take it: nothing changes here either.
  g_recorded.accept = false;
  EXPECT_EQ(WriteId(OBJECT_DEVICE, 777), kValueOutOfRange);
  EXPECT_EQ(Device_Object_Instance_Number(), 4194302u);
}

TEST_F(DeviceObject, ArraysAnswerTheirCountElementsAndBounds) {
  // Object_List: the device, the view and the event log; the
  // Structured_Object_List the device and the view in table order (device
  // first, then the structured views).
  EXPECT_EQ(Read(PROP_OBJECT_LIST, 0), "21 03");
  EXPECT_EQ(Read(PROP_OBJECT_LIST, 1), "C4 02 00 04 D2");
  EXPECT_EQ(Read(PROP_OBJECT_LIST, 3), "C4 06 40 00 00");
  EXPECT_EQ(Read(PROP_OBJECT_LIST, 4), "error 2/42");
  EXPECT_EQ(Read(PROP_OBJECT_LIST), "C4 02 00 04 D2 C4 07 40 00 07 C4 06 40 00 00");
  EXPECT_EQ(Read(PROP_STRUCTURED_OBJECT_LIST, 0), "21 02");
  EXPECT_EQ(Read(PROP_STRUCTURED_OBJECT_LIST, 1), "C4 02 00 04 D2");
  EXPECT_EQ(Read(PROP_STRUCTURED_OBJECT_LIST, 2), "C4 07 40 00 07");
  EXPECT_EQ(Read(PROP_STRUCTURED_OBJECT_LIST, 3), "error 2/42");
  // No other property is an array; an unknown one stays unknown.
  EXPECT_EQ(Read(PROP_DESCRIPTION, 1), "error 2/50");
  EXPECT_EQ(Read(PROP_PRESENT_VALUE, 1), "error 2/32");
}

TEST_F(DeviceObject, TextsComeFromTheControllerElseTheDefaults) {
  EXPECT_EQ(Read(PROP_LOCATION), Read(PROP_LOCATION));
  EXPECT_NE(Read(PROP_LOCATION).find("63 6F 6E 74"), std::string::npos);  // "cont..."
  g_recorded.have_texts = false;
  const struct {
    uint32_t property;
    const char* text;
  } defaults[] = {{PROP_OBJECT_NAME, "SimpleServer"}, {PROP_MODEL_NAME, "GNU"},   {PROP_LOCATION, "RUSSIA"},
                  {PROP_DESCRIPTION, "server"},       {PROP_SERIAL_NUMBER, "Serial"}, {PROP_FIRMWARE_REVISION, "0.8.6"}};
  for (const auto& d : defaults) {
    uint8_t buffer[80];
    BacnetWriter w(buffer, sizeof buffer);
    BACNET_CHARACTER_STRING cs;
    characterstring_init_ansi(&cs, d.text);
    encode_application_character_string(w, cs);
    EXPECT_EQ(Read(d.property), Hex(buffer, w.length())) << d.text;
  }
}

TEST_F(DeviceObject, WritesGoToTheProgramOrAreRefused) {
  EXPECT_EQ(WriteText(PROP_DESCRIPTION, "rack A"), "ok");
  EXPECT_EQ(WriteText(PROP_DESCRIPTION, ""), "ok");
  EXPECT_EQ(WriteText(PROP_DESCRIPTION, std::string(65, 'x')), "error 3/20");  // resources / no-space
  // The own stored name succeeds without asking; another object's is a
  // duplicate; a new one goes to the program.
  EXPECT_EQ(WriteText(PROP_OBJECT_NAME, "SimpleServer"), "ok");
  EXPECT_EQ(WriteText(PROP_OBJECT_NAME, "view 7"), "error 2/48");
  EXPECT_EQ(WriteText(PROP_OBJECT_NAME, "pdu 1"), "ok");
  EXPECT_EQ(WriteText(PROP_OBJECT_NAME, ""), kValueOutOfRange);
  const std::vector<std::pair<uint32_t, std::string>> expected = {
      {PROP_DESCRIPTION, "rack A"}, {PROP_DESCRIPTION, ""}, {PROP_OBJECT_NAME, "pdu 1"}};
  EXPECT_EQ(g_recorded.texts, expected);
  g_recorded.accept = false;
  EXPECT_EQ(WriteText(PROP_LOCATION, "hall"), "error 2/0");

  EXPECT_EQ(WriteText(PROP_SERIAL_NUMBER, "x"), "error 2/32");
  EXPECT_EQ(WriteText(PROP_MAX_SEGMENTS_ACCEPTED, "x"), "error 2/32");
  EXPECT_EQ(WriteText(PROP_OBJECT_LIST, "x"), "error 2/40");
  EXPECT_EQ(WriteText(PROP_MODEL_NAME, "x"), "error 2/40");
  EXPECT_EQ(WriteText(PROP_DESCRIPTION, "x").rfind("error", 0), 0u);
  EXPECT_EQ(Write(PROP_DESCRIPTION, [](BacnetWriter& w) { encode_application_unsigned(w, 1); }), "error 2/9");
  EXPECT_EQ(Write(PROP_DESCRIPTION, [](BacnetWriter& w) { encode_application_unsigned(w, 1); }, 1), "error 2/50");
}

TEST_F(DeviceObject, ReinitializeStatesAfterTheCallback) {
  const struct {
    uint32_t state;
    bool accepted;
    const char* error;
  } cases[] = {{BACNET_REINIT_COLDSTART, true, ""},
               {BACNET_REINIT_WARMSTART, true, ""},
               {BACNET_REINIT_STARTBACKUP, false, "5/45"},
               {BACNET_REINIT_ABORTRESTORE, false, "5/45"},
               {7, false, "5/80"}};
  for (const auto& c : cases) {
    BACNET_REINITIALIZE_DEVICE_DATA data;
    data.state = c.state;
    EXPECT_EQ(Device_Reinitialize(&data), c.accepted) << c.state;
    if (!c.accepted) {
      EXPECT_EQ(std::to_string(data.error_class) + "/" + std::to_string(data.error_code), c.error);
    }
  }
  Device_Set_Reinitialize_Callback(nullptr, nullptr);
  BACNET_REINITIALIZE_DEVICE_DATA data;
  EXPECT_FALSE(Device_Reinitialize(&data));
  EXPECT_EQ(data.error_code, ERROR_CODE_PASSWORD_FAILURE);
}

// The pause after refused passwords, on a test clock: under a platform
// root without the PAM stand-in every check is refused, which is enough
// to count refusals.
std::chrono::steady_clock::time_point g_now{};
std::chrono::steady_clock::time_point TestClock() { return g_now; }

TEST(AuthorizeUser, RefusalsPauseFurtherChecks) {
  amb::testsupport::TempRoot root;
  amb::testsupport::LogCapture log(EAL_ZONE_ERROR | EAL_ZONE_WARNING | EAL_ZONE_INFO);
  AuthorizeSetClock(TestClock);
  const BACNET_ADDRESS guesser = bacnet_test::PeerAddress("192.0.2.2", 47900);
  const auto check = [&](const char* password, const BACNET_ADDRESS& from) {
    amb::testsupport::LogCapture::Clear();
    const int result = AuthorizeUser(password, from);
    EXPECT_FALSE(amb::testsupport::LogCapture::Contains(password));
    return std::make_pair(result, amb::testsupport::LogCapture::Count("AuthorizeUser: refused, retry later"));
  };
  using std::chrono::seconds;
  g_now = std::chrono::steady_clock::time_point{} + seconds(1000);
  EXPECT_EQ(check("secret-1", guesser), std::make_pair(0, 0));
  // Not the machine's own PAM: no stand-in, no check.
  EXPECT_EQ(amb::testsupport::LogCapture::Count("AuthorizeUser: no PAM stand-in under the platform root, refused"), 1);
  EXPECT_EQ(amb::testsupport::LogCapture::Count("pam_"), 0);
  g_now += seconds(4);
  EXPECT_EQ(check("secret-2", guesser), std::make_pair(0, 1));
  // The same host from another port waits too; another host is checked.
  EXPECT_EQ(check("secret-2", bacnet_test::PeerAddress("192.0.2.2", 47808)), std::make_pair(0, 1));
  EXPECT_EQ(check("secret-2", bacnet_test::PeerAddress("192.0.2.3", 47900)), std::make_pair(0, 0));
  for (int refusal = 2; refusal <= 5; ++refusal) {
    g_now += seconds(5);
    EXPECT_EQ(check("secret-3", guesser), std::make_pair(0, 0)) << refusal;
  }
  // Five refusals in a row: 300 s, for that host only.
  g_now += seconds(299);
  EXPECT_EQ(check("secret-4", guesser), std::make_pair(0, 1));
  EXPECT_EQ(check("secret-4", bacnet_test::PeerAddress("192.0.2.4", 47808)), std::make_pair(0, 0));
  g_now += seconds(1);
  EXPECT_EQ(check("secret-5", guesser), std::make_pair(0, 0));

  // Many guessing hosts: the table keeps its bound, and they take the
  // places of each other (their pauses end first), not the long pause of
  // the host that guessed five times.
  for (unsigned i = 0; i < 2 * kAuthorizeHosts; ++i) {
    BACNET_ADDRESS host = guesser;
    host.mac[2] = static_cast<uint8_t>(10 + i / 200);
    host.mac[3] = static_cast<uint8_t>(i % 200);
    check("secret-6", host);
  }
  g_now += seconds(1);
  EXPECT_EQ(check("secret-7", guesser), std::make_pair(0, 1));
  AuthorizeSetClock(nullptr);
}

// The pauses with the real checks: PAM through its stand-in
// (sim/pam_webambc.sh: pam_wrapper, preloaded, so in a run of this test
// program of its own). The right password is refused while its host
// waits, and accepted as soon as the pause is over, the short one and the
// long one alike.
constexpr const char* kPamChild = "BN_AUTHORIZE_PAM_CHILD";

TEST(AuthorizeUser, TheRightPasswordIsAcceptedOnceThePauseIsOver) {
  if (getenv(kPamChild) == nullptr) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "a sanitizer's runtime refuses pam_wrapper";
#else
    amb::testsupport::TempRoot root("bnpam");
    std::vector<std::string> env;
    std::istringstream lines(amb::testsupport::CommandOutput(bacnet_test::kSourceDir + "/sim/pam_webambc.sh " +
                                                             root.path() + " 2>&1"));
    for (std::string line; std::getline(lines, line);) {
      if (line.find('=') != std::string::npos) env.push_back(line);
    }
    if (env.size() != 3) {
      if (bacnet_test::NodePeerRequired()) FAIL() << "no PAM stand-in (libpam-wrapper)";
      GTEST_SKIP() << "no PAM stand-in (libpam-wrapper)";
    }
    env.push_back(std::string("AMB_ROOT=") + root.path());
    env.push_back(std::string(kPamChild) + "=1");
    const std::string out = root.path() + "/child.out";
    pid_t child = fork();
    if (child == 0) {
      for (const std::string& e : env) putenv(strdup(e.c_str()));
      if (freopen(out.c_str(), "w", stdout) == nullptr || dup2(STDOUT_FILENO, STDERR_FILENO) < 0) _exit(126);
      execl("/proc/self/exe", "device_test", "--gtest_filter=AuthorizeUser.TheRightPasswordIsAcceptedOnceThePauseIsOver",
            static_cast<char*>(nullptr));
      _exit(127);
    }
    ASSERT_GT(child, 0);
    const int status = amb::testsupport::WaitChildExit(child, 120);
    if (child > 0) kill(child, SIGKILL);
    EXPECT_EQ(status, 0) << root.Read("/child.out");
    EXPECT_NE(root.Read("/child.out").find("[  PASSED  ] 1 test"), std::string::npos) << root.Read("/child.out");
    return;
#endif
  }
  AuthorizeSetClock(TestClock);
  using std::chrono::seconds;
  const BACNET_ADDRESS host = bacnet_test::PeerAddress("192.0.2.2", 47900);
  g_now = std::chrono::steady_clock::time_point{} + seconds(1000);
  EXPECT_EQ(AuthorizeUser("adminpw", host), 1);
  EXPECT_EQ(AuthorizeUser("wrong", host), 0);
  g_now += seconds(4);
  EXPECT_EQ(AuthorizeUser("adminpw", host), 0) << "within the 5 s pause";
  g_now += seconds(1);
  EXPECT_EQ(AuthorizeUser("adminpw", host), 1) << "the pause is over";
  for (int refusal = 1; refusal <= 5; ++refusal) {
    EXPECT_EQ(AuthorizeUser("wrong", host), 0) << refusal;
    g_now += seconds(refusal < 5 ? 5 : 0);
  }
  g_now += seconds(299);
  EXPECT_EQ(AuthorizeUser("adminpw", host), 0) << "within the 300 s pause";
  g_now += seconds(1);
  EXPECT_EQ(AuthorizeUser("adminpw", host), 1) << "the long pause is over";
  AuthorizeSetClock(nullptr);
}

}  // namespace
