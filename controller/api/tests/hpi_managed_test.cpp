// Managed sensors of resource 0 and the sensor types through the API
// services object, over a real device subsystem and the real registries.
#include <array>
#include <fstream>
#include <future>
#include <nlohmann/json.hpp>
#include <sstream>
#include <thread>

#include "controller/api/tests/api_fixture.h"
#include "controller/core/resource0/managed_sensors.h"
#include "controller/core/resource0/sensor_user_types.h"
#include "controller/core/device/tests/local_test_subsystem.h"

namespace apitest {
namespace {

// The local event service as the API services see it: keeps the events.
class EventCatcher : public cAmbHpiEventPoster {
 public:
  // Keeps only the event part of the record. The lock lets events arrive from other threads.
  void PostEvent(const AmbHpiEventRecord& record) override {
    std::lock_guard<std::mutex> lock(mutex_);
    events.push_back(record.Event);
  }
  std::vector<std::string> SoftwareTexts() {
    std::lock_guard<std::mutex> lock(mutex_);
    std::vector<std::string> texts;
    for (const SaHpiEventT& e : events) {
      // Other kinds, such as resource events, are left out here but still count in Count().
      if (e.EventType != SAHPI_ET_HPI_SW) continue;
      texts.push_back(cAmbHpiGlobal::TextOf(e.EventDataUnion.HpiSwEvent.EventData));
    }
    return texts;
  }
  size_t Count() {
    std::lock_guard<std::mutex> lock(mutex_);
    return events.size();
  }
  // Open to the tests without the lock, so it should be read directly only when no call that posts
  // is under way.
  std::vector<SaHpiEventT> events;

 private:
  std::mutex mutex_;
};

// A missing or malformed file makes parse() throw, which fails the test that asked for it.
nlohmann::json ReadJson(const std::string& path) {
  std::ifstream in(path);
  std::stringstream ss;
  ss << in.rdbuf();
  return nlohmann::json::parse(ss.str());
}

class Managed : public ApiTest {
 protected:
  void SetUp() override {
    ApiTest::SetUp();
    services_.SetLocalEventService(&events_);
  }
  SaHpiSessionIdT OpenRoot() {
    SaHpiSessionIdT sid = 0;
    // An ASSERT would not compile in a function that returns a value. After a failure the session
    // stays 0, which the calls take as the controller itself, so later checks may pass for the
    // wrong reason.
    EXPECT_EQ(Open(services_, Peer(0, 0), "root", &sid), SA_OK);
    return sid;
  }
  cAmbHpiGlobal services_;
  EventCatcher events_;
};

TEST_F(Managed, UserTypeAddStoresTheTypeAndNamesTheActingUser) {
  cAmbSensorUserTypeList types;
  const SaHpiSessionIdT root = OpenRoot();
  SaHpiTextBufferT name = Text("Door");
  SaHpiTextBufferT states = Text("Closed\nOpen");
  SaHpiUint32T critical[] = {SAHPI_CRITICAL};
  // Only one severity for two states: the mask 0x0002 passed with it has bit 1 set, so the
  // severity belongs to the second state, "Open". "Closed" falls back to informational, hence the
  // stored [3,0].
  AmbHpiSensorStateSeveritiesT severities{1, critical};
  SaHpiUint32T id = 0;
  // Without the registry the type calls have nothing to work on.
  EXPECT_EQ(services_.ambHpiSensorUserTypeAdd(root, &name, &states, nullptr, 0x0002, &severities, &id),
            SA_ERR_HPI_INVALID_STATE);
  services_.SetSensorUserTypeList(&types);

  ASSERT_EQ(services_.ambHpiSensorUserTypeAdd(root, &name, &states, nullptr, 0x0002, &severities, &id), SA_OK);
  // The first user type gets 448, and the next one below 449.
  EXPECT_EQ(id, 448u);
  const nlohmann::json stored = ReadJson(dir_ + "/sensor_user_types.cfg");
  EXPECT_EQ(stored, nlohmann::json::parse(R"([{"Name":"Door","Severities":[3,0],"States":["Closed","Open"],
                                              "Type":448}])"));
  EXPECT_EQ(events_.SoftwareTexts(), std::vector<std::string>{"118: root: added user type Door as 448"});
  // A user event: an informational audit event of resource 0.
  ASSERT_EQ(events_.Count(), 1u);
  EXPECT_EQ(events_.events[0].Source, 0u);
  EXPECT_EQ(events_.events[0].Severity, SAHPI_INFORMATIONAL);
  EXPECT_EQ(events_.events[0].EventDataUnion.HpiSwEvent.Type, SAHPI_HPIE_AUDIT);

  // The controller's own calls have no user name.
  SaHpiTextBufferT window = Text("Window");
  ASSERT_EQ(services_.ambHpiSensorUserTypeAdd(0, &window, &states, nullptr, 0, nullptr, &id), SA_OK);
  EXPECT_EQ(id, 449u);
  EXPECT_EQ(events_.SoftwareTexts().back(), "118: (unknown): added user type Window as 449");

  // The name is taken; 17 states are too many; nothing changes.
  EXPECT_EQ(services_.ambHpiSensorUserTypeAdd(root, &name, &states, nullptr, 0, nullptr, &id), SA_ERR_HPI_DUPLICATE);
  // One name more than the limit of 16.
  SaHpiTextBufferT many = Text("s1\ns2\ns3\ns4\ns5\ns6\ns7\ns8\ns9\ns10\ns11\ns12\ns13\ns14\ns15\ns16\ns17");
  // A name not yet taken, so the number of states is the only reason to refuse it. The same name
  // is accepted further down with two states.
  SaHpiTextBufferT lamp = Text("Lamp");
  EXPECT_EQ(services_.ambHpiSensorUserTypeAdd(root, &lamp, &many, nullptr, 0, nullptr, &id),
            SA_ERR_HPI_INVALID_PARAMS);
  EXPECT_EQ(LogCount("cAmbHpiGlobal::ambHpiSensorUserTypeAdd: states count shouldn't be more than 16",
                     EAL_ZONE_ERROR),
            1);
  // Still Door and Window in the file and two events: a refused addition neither saves nor
  // reports.
  EXPECT_EQ(ReadJson(dir_ + "/sensor_user_types.cfg").size(), 2u);
  EXPECT_EQ(events_.SoftwareTexts().size(), 2u);

  // Reading the type back: names one per line, one severity per state.
  SaHpiTextBufferT gotName{}, s1{}, s2{};
  SaHpiUint32T got = 0, next = 0;
  SaHpiUint32T sev[16] = {};
  // The 16 tells the call how many severities the array can take.
  AmbHpiSensorStateSeveritiesT sevOut{16, sev};
  ASSERT_EQ(services_.ambHpiSensorUserTypeInfoGet(root, 448, &gotName, &got, &s1, &s2, &sevOut, &next), SA_OK);
  EXPECT_EQ(cAmbHpiGlobal::TextOf(gotName), "Door");
  EXPECT_EQ(cAmbHpiGlobal::TextOf(s1), "Closed\nOpen");
  // The joined names fit into the first buffer, so the second comes back empty.
  EXPECT_EQ(cAmbHpiGlobal::TextOf(s2), "");
  EXPECT_EQ(sev[0], SAHPI_INFORMATIONAL);
  EXPECT_EQ(sev[1], SAHPI_CRITICAL);
  // The id of the type after this one, Window, for walking the list.
  EXPECT_EQ(next, 449u);

  // Deleting frees the id for the next addition.
  ASSERT_EQ(services_.ambHpiSensorUserTypeDeleteByName(root, &name), SA_OK);
  EXPECT_EQ(events_.SoftwareTexts().back(), "118: root: deleted user type Door (448)");
  // The name went with the type, so a second delete finds nothing.
  EXPECT_EQ(services_.ambHpiSensorUserTypeDeleteByName(root, &name), SA_ERR_HPI_NOT_PRESENT);
  ASSERT_EQ(services_.ambHpiSensorUserTypeAdd(root, &lamp, &states, nullptr, 0, nullptr, &id), SA_OK);
  // Window still holds 449; the freed lower id is used again instead of going on to 450.
  EXPECT_EQ(id, 448u);
}

TEST_F(Managed, LongStateTextsTravelInTwoBuffers) {
  cAmbSensorUserTypeList types;
  services_.SetSensorUserTypeList(&types);
  // 12 names of 24 characters and one more character: 300 bytes joined.
  std::string joined;
  // Twelve names of 24 bytes make 288, the 11 line breaks between them 299, and the final "z" 300.
  for (int i = 0; i < 12; ++i) {
    if (i != 0) joined += '\n';
    joined += std::string(23, static_cast<char>('a' + i)) + std::to_string(i % 10);
  }
  joined += "z";
  ASSERT_EQ(joined.size(), 300u);
  // 255 bytes is the most that one text buffer holds. The cut falls five bytes into the eleventh
  // name, so the parts must be joined before they are split into names.
  SaHpiTextBufferT first = Text(joined.substr(0, 255));
  SaHpiTextBufferT second = Text(joined.substr(255));
  SaHpiTextBufferT name = Text("Long");
  SaHpiUint32T id = 0;
  ASSERT_EQ(services_.ambHpiSensorUserTypeAdd(0, &name, &first, &second, 0, nullptr, &id), SA_OK);

  SaHpiTextBufferT s1{}, s2{};
  SaHpiUint32T got = 0;
  ASSERT_EQ(services_.ambHpiSensorUserTypeInfoGetByName(0, &name, &got, &s1, &s2, nullptr), SA_OK);
  EXPECT_EQ(got, id);
  // The text is cut at the same place on the way out: 255 + 45 = 300.
  EXPECT_EQ(s1.DataLength, 255);
  EXPECT_EQ(s2.DataLength, 45);
  EXPECT_EQ(cAmbHpiGlobal::TextOf(s1) + cAmbHpiGlobal::TextOf(s2), joined);
  // The text does not fit into the first buffer alone.
  EXPECT_EQ(services_.ambHpiSensorUserTypeInfoGet(0, id, nullptr, nullptr, &s1, nullptr, nullptr, nullptr),
            SA_ERR_HPI_INVALID_PARAMS);

  // A text that is not UTF-8 is refused before anything changes, also when
  // only the second part makes it so.
  SaHpiTextBufferT bad = Text("a\xd7");
  SaHpiTextBufferT fine = Text("b");
  EXPECT_EQ(services_.ambHpiSensorUserTypeUpdate(0, id, &bad, nullptr, 0, nullptr), SA_ERR_HPI_INVALID_PARAMS);
  EXPECT_EQ(services_.ambHpiSensorUserTypeUpdate(0, id, &fine, &bad, 0, nullptr), SA_ERR_HPI_INVALID_PARAMS);
  EXPECT_EQ(services_.ambHpiSensorUserTypeUpdateByName(0, &name, &bad, nullptr, 0, nullptr), SA_ERR_HPI_INVALID_PARAMS);
  // Read back after the three refused updates, by id and by name, to show that the old names are
  // all still there.
  ASSERT_EQ(services_.ambHpiSensorUserTypeInfoGetByName(0, &name, &got, &s1, &s2, nullptr), SA_OK);
  EXPECT_EQ(cAmbHpiGlobal::TextOf(s1) + cAmbHpiGlobal::TextOf(s2), joined);

  // An update with an empty text leaves the type without state names.
  SaHpiTextBufferT empty = Text("");
  ASSERT_EQ(services_.ambHpiSensorUserTypeUpdate(0, id, &empty, nullptr, 0, nullptr), SA_OK);
  ASSERT_EQ(services_.ambHpiSensorUserTypeInfoGet(0, id, nullptr, nullptr, &s1, &s2, nullptr, nullptr), SA_OK);
  // s1 held 255 bytes from the read before, so the zero was written by this call.
  EXPECT_EQ(s1.DataLength, 0);
}

TEST_F(Managed, AttachCreatesDetachedPlaceholdersAndDetachTwiceIsRefused) {
  devfw::cTestSubsystem sub("ApiAttach");
  auto dev = std::make_shared<devfw::cTestDevice>(&sub, 3);
  ASSERT_TRUE(sub.AddDevice(dev, cAmbLocalSubsystem::kAnyIndex));
  services_.RegisterLowInterface(&sub, 1);
  // The services show a resource of the subsystem registered as 1 under its own id plus 1000.
  const SaHpiResourceIdT rid = 1000 + dev->ResourceId;
  const SaHpiSessionIdT root = OpenRoot();

  // Without the list there are no managed sensors.
  EXPECT_EQ(services_.ambHpiSensorAttach(root, 1, rid, 0), SA_ERR_HPI_NOT_PRESENT);
  {
    // The list lives in a block of its own so that it is destroyed while the subsystem and the
    // device still exist.
    cAmbSensorList list;
    services_.SetManagedSensorList(&list);
    SaHpiUint32T n = 0;
    EXPECT_EQ(services_.ambHpiSensorManage(root, rid, 0, 0, &n), SA_ERR_HPI_INVALID_STATE);
    // The call picks the managed number itself and returns it: 1 here, 2 for the next low sensor.
    ASSERT_EQ(services_.ambHpiSensorManage(root, rid, 0, 1, &n), SA_OK);
    EXPECT_EQ(n, 1u);
    ASSERT_EQ(services_.ambHpiSensorManage(root, rid, 1, 1, &n), SA_OK);
    EXPECT_EQ(n, 2u);

    // 1001 and 0 lie outside the managed sensor numbers, so both are refused before the low sensor
    // matters.
    EXPECT_EQ(services_.ambHpiSensorAttach(root, 1001, rid, 2), SA_ERR_HPI_INVALID_PARAMS);
    EXPECT_EQ(services_.ambHpiSensorAttach(root, 0, rid, 2), SA_ERR_HPI_INVALID_PARAMS);
    // Sensors 1 and 2 exist, so attaching at 5 has to fill the gap with 3 and 4. The file then has
    // five records, the two in between with state 0 and the others with state 2.
    ASSERT_EQ(services_.ambHpiSensorAttach(root, 5, rid, 2), SA_OK);
    // That low sensor has its managed sensor now.
    EXPECT_EQ(services_.ambHpiSensorAttach(root, 3, rid, 2), SA_ERR_HPI_INVALID_STATE);
    const nlohmann::json stored = ReadJson(dir_ + "/managed_sensors.cfg");
    ASSERT_EQ(stored.size(), 5u);
    for (const auto& record : stored) {
      const uint32_t number = record.at("Number");
      EXPECT_EQ(record.at("AttachmentState"), (number == 3 || number == 4) ? 0 : 2) << number;
    }
    // The way back, from the low sensor to its managed number.
    ASSERT_EQ(services_.ambHpiSensorManagedNumGet(root, rid, 2, &n), SA_OK);
    EXPECT_EQ(n, 5u);

    // Mapping and RDR errors come back unchanged.
    EXPECT_EQ(services_.ambHpiSensorAttach(root, 3, 7777, 2), SA_ERR_HPI_NOT_PRESENT);
    EXPECT_EQ(services_.ambHpiSensorAttach(root, 3, rid, 9), SA_ERR_HPI_NOT_PRESENT);

    // Compared as a difference because the calls above may have posted events of their own.
    const size_t before = events_.Count();
    EXPECT_EQ(services_.ambHpiSensorDetach(root, 5), SA_OK);
    EXPECT_EQ(services_.ambHpiSensorDetach(root, 5), SA_ERR_HPI_INVALID_STATE);
    // Number 6 was never created, which is a different error from 5, which exists but is already
    // detached.
    EXPECT_EQ(services_.ambHpiSensorDetach(root, 6), SA_ERR_HPI_NOT_PRESENT);
    EXPECT_EQ(events_.Count(), before + 1);  // the registry posted "resource updated" once
    // Detaching also removes the way back from the low sensor.
    EXPECT_EQ(services_.ambHpiSensorManagedNumGet(root, rid, 2, &n), SA_ERR_HPI_NOT_PRESENT);

    // Texts: a non-text name is refused; coordinates change only where given.
    SaHpiTextBufferT unicode = Text("x");
    // The text itself is unchanged; only its type is one that names may not have.
    unicode.DataType = SAHPI_TL_TYPE_UNICODE;
    EXPECT_EQ(services_.ambHpiSensorNameSet(root, 1, &unicode), SA_ERR_HPI_INVALID_PARAMS);
    SaHpiTextBufferT inlet = Text("Inlet air");
    ASSERT_EQ(services_.ambHpiSensorNameSet(root, 1, &inlet), SA_OK);
    SaHpiTextBufferT got{};
    ASSERT_EQ(services_.ambHpiSensorNameGet(root, 1, &got), SA_OK);
    EXPECT_EQ(cAmbHpiGlobal::TextOf(got), "Inlet air");
    SaHpiTextBufferT x = Text("1"), y = Text("2"), z = Text("3"), y2 = Text("B");
    ASSERT_EQ(services_.ambHpiSensorCoordinatesSet(root, 1, &x, &y, &z, 0), SA_OK);
    // A null pointer leaves that coordinate alone, so "1", "2", "3" becomes "1", "B", "3". With
    // all three null there is nothing to set, and the call is refused.
    ASSERT_EQ(services_.ambHpiSensorCoordinatesSet(root, 1, nullptr, &y2, nullptr, 0), SA_OK);
    EXPECT_EQ(services_.ambHpiSensorCoordinatesSet(root, 1, nullptr, nullptr, nullptr, 0),
              SA_ERR_HPI_INVALID_PARAMS);
    SaHpiTextBufferT gx{}, gy{}, gz{};
    ASSERT_EQ(services_.ambHpiSensorCoordinatesGet(root, 1, &gx, &gy, &gz), SA_OK);
    EXPECT_EQ(cAmbHpiGlobal::TextOf(gx) + cAmbHpiGlobal::TextOf(gy) + cAmbHpiGlobal::TextOf(gz), "1B3");
    // The list ends with this block, so its callbacks and the services' pointer to it are taken
    // away first.
    list.UnregisterCallbacks();
    services_.SetManagedSensorList(nullptr);
  }
}

// The total of a type sums every resource of the RPT, resource 0's managed
// sensors included; the external sensor count leaves resource 0 out.
TEST_F(Managed, TotalAndExternalSensorCounts) {
  devfw::cTestSubsystem sub("ApiTotals");
  auto first = std::make_shared<devfw::cTestDevice>(&sub, 3);
  auto second = std::make_shared<devfw::cTestDevice>(&sub, 4);
  ASSERT_TRUE(sub.AddDevice(first, cAmbLocalSubsystem::kAnyIndex));
  ASSERT_TRUE(sub.AddDevice(second, cAmbLocalSubsystem::kAnyIndex));
  services_.RegisterLowInterface(&sub, 1);
  const SaHpiSessionIdT root = OpenRoot();
  SaHpiUint32T a = 0, b = 0, total = 0, external = 0;
  // The expected sums are built from what the services report for each device, not from fixed
  // numbers.
  ASSERT_EQ(services_.ambHpiInstrumentCountGet(root, 1000 + first->ResourceId, SAHPI_SENSOR_RDR, &a), SA_OK);
  ASSERT_EQ(services_.ambHpiInstrumentCountGet(root, 1000 + second->ResourceId, SAHPI_SENSOR_RDR, &b), SA_OK);
  // With no sensors at all the sums below would hold trivially.
  ASSERT_GT(a + b, 0u);
  cAmbSensorList list;
  SensorList rpt0;  // resource 0 in the RPT walk
  services_.SetSensorList(&rpt0);
  services_.SetManagedSensorList(&list);
  SaHpiUint32T n = 0;
  // Managing a low sensor adds one to resource 0 while the device still counts its own. If a + b
  // is 7, the total is 8 and the external count stays 7.
  ASSERT_EQ(services_.ambHpiSensorManage(root, 1000 + first->ResourceId, 0, 1, &n), SA_OK);
  ASSERT_EQ(services_.ambHpiTotalInstrumentCountGet(root, SAHPI_SENSOR_RDR, &total), SA_OK);
  EXPECT_EQ(total, a + b + 1);
  ASSERT_EQ(services_.ambHpiExternalSensorCountGet(root, &external), SA_OK);
  EXPECT_EQ(external, a + b);
  ASSERT_EQ(services_.ambHpiTotalInstrumentCountGet(root, SAHPI_INVENTORY_RDR, &total), SA_OK);
  EXPECT_EQ(total, 1u);  // resource 0's inventory; the test devices have none
  EXPECT_EQ(services_.ambHpiExternalSensorCountGet(root, nullptr), SA_ERR_HPI_INVALID_PARAMS);
  EXPECT_EQ(services_.ambHpiTotalInstrumentCountGet(root, SAHPI_SENSOR_RDR, nullptr), SA_ERR_HPI_INVALID_PARAMS);
  // Both lists are locals and are destroyed before services_, so they are unlinked here.
  list.UnregisterCallbacks();
  services_.SetManagedSensorList(nullptr);
  services_.SetSensorList(nullptr);
}

// A Modbus probe holds its subsystem's lock while it waits on the line (for
// seconds on a busy bus): the counts answer from what the resource map
// counted, without that lock.
TEST_F(Managed, CountsAnswerWhileTheSubsystemIsHeld) {
  devfw::cTestSubsystem sub("ApiHeldCounts");
  auto device = std::make_shared<devfw::cTestDevice>(&sub, 3);
  ASSERT_TRUE(sub.AddDevice(device, cAmbLocalSubsystem::kAnyIndex));
  services_.RegisterLowInterface(&sub, 1);
  const SaHpiSessionIdT root = OpenRoot();
  SaHpiUint32T expected = 0;
  // Read while the lock is still free, to have a value to compare with later.
  ASSERT_EQ(services_.ambHpiInstrumentCountGet(root, 1000 + device->ResourceId, SAHPI_SENSOR_RDR, &expected), SA_OK);
  ASSERT_GT(expected, 0u);

  // The first promise reports that the lock is taken, the second lets the holder give it back.
  std::promise<void> held, release;
  std::thread holder([&] {
    // The lock is recursive, so it has to be held by another thread than the one asking for the
    // counts; the same thread would pass straight through it.
    std::lock_guard<amb::cAmbRecursiveLock> lock(sub.Lock());
    held.set_value();
    release.get_future().wait();
  });
  // Without this wait the counts might run before the lock is taken and prove nothing.
  held.get_future().wait();
  // Forced onto a thread of its own so that this one can stop waiting after a time limit. All
  // three calls run there, so one that blocks is enough to fail the test.
  auto counts = std::async(std::launch::async, [&] {
    std::array<SaHpiUint32T, 3> n{};
    std::array<SaErrorT, 3> rv{};
    rv[0] = services_.ambHpiExternalSensorCountGet(root, &n[0]);
    rv[1] = services_.ambHpiTotalInstrumentCountGet(root, SAHPI_SENSOR_RDR, &n[1]);
    rv[2] = services_.ambHpiInstrumentCountGet(root, 1000 + device->ResourceId, SAHPI_SENSOR_RDR, &n[2]);
    return std::make_pair(rv, n);
  });
  // Generous for a busy machine; waiting for the lock would never end.
  const bool answered = counts.wait_for(std::chrono::seconds(10)) == std::future_status::ready;
  // Released and joined before the ASSERT, which leaves the function: a thread still joinable when
  // destroyed ends the program, and the future's destructor would wait for calls that the lock
  // still blocks.
  release.set_value();
  holder.join();
  ASSERT_TRUE(answered);
  const auto [rv, n] = counts.get();
  for (SaErrorT r : rv) EXPECT_EQ(r, SA_OK);
  // There is one device and no managed sensor list, so the external, the total and the device's
  // own count are the same number.
  for (SaHpiUint32T count : n) EXPECT_EQ(count, expected);
}

// Devices that appear or go after the start are counted from their events.
TEST_F(Managed, CountsFollowResourcesAddedAndRemovedByEvents) {
  devfw::cTestSubsystem sub("ApiEventCounts");
  // Registered while the subsystem is still empty, so the device added below can only be counted
  // through its event.
  services_.RegisterLowInterface(&sub, 1);
  const SaHpiSessionIdT root = OpenRoot();
  SaHpiUint32T before = 0;
  ASSERT_EQ(services_.ambHpiTotalInstrumentCountGet(root, SAHPI_SENSOR_RDR, &before), SA_OK);

  auto device = std::make_shared<devfw::cTestDevice>(&sub, 3);
  ASSERT_TRUE(sub.AddDevice(device, cAmbLocalSubsystem::kAnyIndex));
  AmbHpiEventRecord added{};
  // The event starts with the id the device has inside its subsystem; TranslateEvent replaces it
  // in place with the id the services use, which is read from the record afterwards.
  added.Event.Source = device->ResourceId;
  added.Event.EventType = SAHPI_ET_RESOURCE;
  added.Event.EventDataUnion.ResourceEvent.ResourceEventType = SAHPI_RESE_RESOURCE_ADDED;
  ASSERT_TRUE(services_.TranslateEvent(&sub, added));
  const SaHpiResourceIdT id = added.Event.Source;
  SaHpiUint32T own = 0, total = 0;
  ASSERT_EQ(services_.ambHpiInstrumentCountGet(root, id, SAHPI_SENSOR_RDR, &own), SA_OK);
  // The device was made with 3 sensors.
  EXPECT_EQ(own, 3u);
  ASSERT_EQ(services_.ambHpiTotalInstrumentCountGet(root, SAHPI_SENSOR_RDR, &total), SA_OK);
  EXPECT_EQ(total, before + 3);

  AmbHpiEventRecord removed{};
  // Again the subsystem's own id, not the translated one, since this record has yet to go through
  // the translation.
  removed.Event.Source = device->ResourceId;
  removed.Event.EventType = SAHPI_ET_RESOURCE;
  removed.Event.EventDataUnion.ResourceEvent.ResourceEventType = SAHPI_RESE_RESOURCE_REMOVED;
  // The device is still in the subsystem at this point, so it is the event alone that takes its
  // sensors out of the count.
  ASSERT_TRUE(services_.TranslateEvent(&sub, removed));
  EXPECT_EQ(services_.ambHpiInstrumentCountGet(root, id, SAHPI_SENSOR_RDR, &own), SA_ERR_HPI_NOT_PRESENT);
  ASSERT_EQ(services_.ambHpiTotalInstrumentCountGet(root, SAHPI_SENSOR_RDR, &total), SA_OK);
  // Back at the start value, so the removal took away exactly what the addition had brought.
  EXPECT_EQ(total, before);
}

TEST_F(Managed, ChangesNeedTheSensorPrivilege) {
  cAmbSensorUserTypeList types;
  cAmbSensorList list;
  // Both registries are in place, so a refusal below cannot come from a missing one.
  services_.SetSensorUserTypeList(&types);
  services_.SetManagedSensorList(&list);
  // A user unknown to the configuration keeps the default masks.
  SaHpiSessionIdT sid = 0;
  ASSERT_EQ(Open(services_, Peer(1234, 1234), "guest", &sid), SA_OK);
  SaHpiUint64T mask = 0;
  ASSERT_EQ(services_.ambHpiCurrentPrivilegeMaskGet(sid, &mask, nullptr), SA_OK);
  // Makes sure of the starting point: if the default masks carried one of these bits, the refusals
  // below would say nothing about the check.
  ASSERT_EQ(mask & (kAmbPrivExtSensors | 0x2), 0u);
  SaHpiTextBufferT name = Text("Door");
  SaHpiTextBufferT states = Text("Closed\nOpen");
  SaHpiUint32T id = 0;
  EXPECT_EQ(services_.ambHpiSensorUserTypeAdd(sid, &name, &states, nullptr, 0, nullptr, &id),
            SA_ERR_HPI_INSUFFICIENT_PRIVILEGES);
  EXPECT_EQ(services_.ambHpiSensorAttach(sid, 1, 1001, 0), SA_ERR_HPI_INSUFFICIENT_PRIVILEGES);
  EXPECT_EQ(services_.ambHpiSensorNameSet(sid, 1, &name), SA_ERR_HPI_INSUFFICIENT_PRIVILEGES);
  // Reads need none.
  SaHpiTextBufferT got{};
  // The list has no sensor 1. NOT_PRESENT instead of a privilege error shows that the call got as
  // far as looking for it.
  EXPECT_EQ(services_.ambHpiSensorNameGet(sid, 1, &got), SA_ERR_HPI_NOT_PRESENT);
  // The list is a local and is destroyed before the services.
  services_.SetManagedSensorList(nullptr);
}

}  // namespace
}  // namespace apitest
