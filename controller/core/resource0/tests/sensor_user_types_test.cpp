// Sensor user types: ids, predefined names, persistence and deletion checks.
#include "controller/config/config_store.h"
#include "controller/core/resource0/sensor_user_types.h"
#include "controller/core/device/tests/local_test_subsystem.h"

using namespace devfw;

namespace {

// Exercises the sensor user type list against a configuration loaded from the test's own
// directory. The list works on cfg_ through a pointer, so a test can plant records there before
// loading or deleting. Changes made through the list are saved as part of the call, and tests
// check this by loading a second configuration from the same directory. User type ids start at
// 448, slot 0; predefined types have lower ids.
class UserTypesTest : public DevfwTest {
 protected:
  void SetUp() override {
    DevfwTest::SetUp();
    cfg_.Load(dir_);
  }
  // A failed ASSERT returns from this helper only, so the calling test would carry on with some
  // types missing.
  void RegisterStandard(cAmbSensorUserTypeList& list) {
    ASSERT_EQ(list.AddPredefinedSensorType(320, "Normally Closed", {SAHPI_OK, SAHPI_CRITICAL}), SA_OK);
    ASSERT_EQ(list.AddPredefinedSensorType(321, "Normally Open", {SAHPI_CRITICAL, SAHPI_OK}), SA_OK);
    ASSERT_EQ(list.AddPredefinedSensorType(322, "QHV Errors 1", std::vector<SaHpiSeverityT>(15, SAHPI_MAJOR)), SA_OK);
    ASSERT_EQ(list.AddPredefinedSensorType(323, "QHV Errors 2", std::vector<SaHpiSeverityT>(11, SAHPI_MAJOR)), SA_OK);
  }
  cAmbConfig cfg_;
};

}  // namespace

TEST_F(UserTypesTest, IdsAreReusedAndPredefinedNamesAreTaken) {
  cAmbSensorUserTypeList list(&cfg_);
  uint32_t id = 0;
  // Two states but one severity: the missing one is filled with SAHPI_INFORMATIONAL, as the
  // comparison below shows.
  ASSERT_EQ(list.AddSensorUserType("Door", {"Closed", "Open"}, {SAHPI_CRITICAL}, &id), SA_OK);
  EXPECT_EQ(id, 448u);
  std::vector<SaHpiSeverityT> sev;
  ASSERT_EQ(list.GetSensorUserTypeSeverities(448, &sev), SA_OK);
  EXPECT_EQ(sev, (std::vector<SaHpiSeverityT>{SAHPI_CRITICAL, SAHPI_INFORMATIONAL}));

  ASSERT_EQ(list.DeleteSensorUserType(448), SA_OK);
  EXPECT_EQ(list.DeleteSensorUserType(448), SA_ERR_HPI_NOT_PRESENT);
  // Deleting freed slot 0, so this add gets 448 again and the next one gets 449.
  ASSERT_EQ(list.AddSensorUserType("Leak", {"Dry", "Wet"}, {}, &id), SA_OK);
  EXPECT_EQ(id, 448u);
  ASSERT_EQ(list.AddSensorUserType("Fan", {"Ok"}, {}, &id), SA_OK);
  EXPECT_EQ(id, 449u);
  EXPECT_EQ(list.AddSensorUserType("Fan", {}, {}, &id), SA_ERR_HPI_DUPLICATE);
  EXPECT_EQ(list.AddSensorUserType("Many", std::vector<std::string>(17, "s"), {}, &id), SA_ERR_HPI_INVALID_PARAMS);

  RegisterStandard(list);
  // Predefined and user types share one set of names, so a user type cannot take a predefined
  // name.
  EXPECT_EQ(list.AddSensorUserType("Normally Closed", {"a"}, {}, &id), SA_ERR_HPI_DUPLICATE);
  EXPECT_EQ(list.AddPredefinedSensorType("Outside", 448, {}), SA_ERR_HPI_INVALID_PARAMS);
  EXPECT_EQ(list.AddPredefinedSensorType("No names", 400, {}), SA_ERR_HPI_NOT_PRESENT);

  // Iteration from id 0: predefined first, then the user types.
  std::vector<uint32_t> visited;
  uint32_t cursor = 0;
  // 0xFFFFFFFF marks the end of the iteration. The size limit stops the loop if the next ids never
  // reach it.
  while (cursor != 0xFFFFFFFFu && visited.size() < 20) {
    uint32_t asked = cursor;
    std::string name;
    uint32_t next = 0;
    // The id is both input and output: asking for 0 changes it to the first type present, here
    // 320. That is why a copy is passed and the copy is recorded.
    ASSERT_EQ(list.GetSensorUserType(&asked, &name, nullptr, nullptr, &next), SA_OK);
    visited.push_back(asked);
    cursor = next;
  }
  EXPECT_EQ(visited, (std::vector<uint32_t>{320, 321, 322, 323, 448, 449}));
  std::vector<std::string> states;
  uint32_t q = 320;
  ASSERT_EQ(list.GetSensorUserType(&q, nullptr, &states, &sev, nullptr), SA_OK);
  // RegisterStandard passes no state names for type 320, so these were supplied by the list
  // itself.
  EXPECT_EQ(states, (std::vector<std::string>{"Closed", "Open"}));
  EXPECT_EQ(sev, (std::vector<SaHpiSeverityT>{SAHPI_OK, SAHPI_CRITICAL}));

  ASSERT_EQ(list.FindByName("Fan", &id), SA_OK);
  EXPECT_EQ(id, 449u);

  // Severities by mask: states 0 and 2 only.
  ASSERT_EQ(list.SetSensorUserTypeStates(449, {"a", "b", "c"}), SA_OK);
  // Severities are handed out in order to the set bits, not indexed by state: 0x5 has bits 0 and
  // 2, so the second value, SAHPI_MAJOR, goes to state 2. State 1 keeps its SAHPI_INFORMATIONAL.
  ASSERT_EQ(list.SetSensorUserTypeSeverities(449, 0x5, {SAHPI_MINOR, SAHPI_MAJOR}), SA_OK);
  ASSERT_EQ(list.GetSensorUserTypeSeverities(449, &sev), SA_OK);
  EXPECT_EQ(sev, (std::vector<SaHpiSeverityT>{SAHPI_MINOR, SAHPI_INFORMATIONAL, SAHPI_MAJOR}));
}

// A change whose save fails (here a state name the section cannot hold) is
// answered -1004 and taken back, so the next change is saved; deleting the
// last type (an empty section file) is a saved change.
TEST_F(UserTypesTest, UnsavedChangesAreRefusedAndTakenBack) {
  cAmbSensorUserTypeList list(&cfg_);
  uint32_t id = 0;
  // The byte 0xd7 on its own is an incomplete UTF-8 sequence, which is what makes the save fail.
  EXPECT_EQ(list.AddSensorUserType("Bad", {"\xd7"}, {}, &id), SA_ERR_HPI_INTERNAL_ERROR);
  EXPECT_EQ(list.FindByName("Bad", &id), SA_ERR_HPI_NOT_PRESENT);
  ASSERT_EQ(list.AddSensorUserType("Door", {"Closed", "Open"}, {}, &id), SA_OK);
  // Getting 448 shows that the refused add left no slot occupied.
  EXPECT_EQ(id, 448u);
  EXPECT_EQ(list.SetSensorUserTypeStates(id, {"\xd7"}), SA_ERR_HPI_INTERNAL_ERROR);
  // The valid name "Shut" must not survive either: a refused change is undone as a whole, and the
  // old states are read back below.
  EXPECT_EQ(list.SetSensorUserTypeStatesAndSeverities(id, {"Shut", "\xd7"}, {SAHPI_MAJOR}), SA_ERR_HPI_INTERNAL_ERROR);
  std::vector<std::string> states;
  uint32_t q = id;
  ASSERT_EQ(list.GetSensorUserType(&q, nullptr, &states, nullptr, nullptr), SA_OK);
  EXPECT_EQ(states, (std::vector<std::string>{"Closed", "Open"}));
  ASSERT_EQ(list.SetSensorUserTypeStates(id, {"Shut", "Ajar"}), SA_OK);
  // A fresh configuration sees what was written to disk, not what the list holds in memory.
  cAmbConfig reloaded;
  reloaded.Load(dir_);
  ASSERT_EQ(reloaded.SensorUserTypes.size(), 1u);
  EXPECT_EQ(reloaded.SensorUserTypes[0].States, (std::vector<std::string>{"Shut", "Ajar"}));
  EXPECT_EQ(list.DeleteSensorUserType(id), SA_OK);
}

TEST_F(UserTypesTest, LoadKeepsSlotsAndSkipsOutOfRangeTypes) {
  // Two states with one severity, so loading has to fill in the second.
  auto rec = [](const char* name, uint32_t type) {
    cAmbSensorUserTypeConfig r;
    r.Name = name;
    r.Type = type;
    r.States = {"x", "y"};
    r.Severities = {1};
    return r;
  };
  // Leaves a gap at 449 and surrounds the valid ids with bad ones: 447 is just below the range and
  // 448 + 1024 = 1472 is above it.
  cfg_.SensorUserTypes = {rec("A", 448), rec("C", 450), rec("Low", 447), rec("Huge", 448 + 1024),
                          rec("Huger", 0xFFFFFFFFu)};
  cAmbSensorUserTypeList list(&cfg_);
  list.LoadFromConfig();
  uint32_t q = 449;
  // A gap is reported as not present; the call does not move on to 450 as it does when asked for
  // id 0.
  EXPECT_EQ(list.GetSensorUserType(&q, nullptr, nullptr, nullptr, nullptr), SA_ERR_HPI_NOT_PRESENT);
  q = 450;
  std::string name;
  uint32_t next = 0;
  ASSERT_EQ(list.GetSensorUserType(&q, &name, nullptr, nullptr, &next), SA_OK);
  EXPECT_EQ(name, "C");
  EXPECT_EQ(next, 0xFFFFFFFFu) << "the skipped records made no slots";
  EXPECT_TRUE(LogContains("stored type 1472 (Huge) is outside the user type range, skipped"));
  EXPECT_TRUE(LogContains("stored type 447 (Low)"));

  // The next add takes the free slot 449; saving writes all three.
  uint32_t id = 0;
  ASSERT_EQ(list.AddSensorUserType("B", {}, {}, &id), SA_OK);
  EXPECT_EQ(id, 449u);
  cAmbConfig reloaded;
  reloaded.Load(dir_);
  // The three saved records are A, B and C in id order, so B sits at index 1 although it was added
  // last. The skipped records are not written back.
  ASSERT_EQ(reloaded.SensorUserTypes.size(), 3u);
  EXPECT_EQ(reloaded.SensorUserTypes[1].Type, 449u);
  // The stored severity 1 is kept and the missing one is filled with 3, the value of
  // SAHPI_INFORMATIONAL.
  EXPECT_EQ(reloaded.SensorUserTypes[0].Severities, (std::vector<int32_t>{1, 3}));
}

TEST_F(UserTypesTest, TypeUsedByAStoredSensorIsNotDeleted) {
  cAmbSensorUserTypeList list(&cfg_);
  uint32_t id = 0;
  ASSERT_EQ(list.AddSensorUserType("Door", {"Closed", "Open"}, {}, &id), SA_OK);
  cAmbSensorConfig used;
  used.Interface = "GPIO";
  used.ResourceId = 2;
  used.SensorNumber = 3;
  used.SensorType = id;
  // Put straight into the configuration, with no sensor list involved: a stored sensor record is
  // enough to block the delete.
  cfg_.SensorMaps["GPIO"].Records[cAmbInstrumentKey{"GPIO", 2, 3}] = used;
  EXPECT_EQ(list.DeleteSensorUserType(0), SA_ERR_HPI_BUSY) << "id 0 addresses slot 0";
  // The message gives the type in hexadecimal: 448 is 0x1c0.
  EXPECT_TRUE(LogContains("Cannot delete sensor type 1c0, used in the sensor GPIO:2:3"));
  uint32_t q = id;
  EXPECT_EQ(list.GetSensorUserType(&q, nullptr, nullptr, nullptr, nullptr), SA_OK);
  cfg_.SensorMaps.clear();
  // The same call now succeeds, so the stored sensor was the sole obstacle.
  EXPECT_EQ(list.DeleteSensorUserType(0), SA_OK);
}
