// The resource map over registered device subsystems, event translation and
// the per-session event queues.
#include <atomic>
#include <thread>

#include "controller/api/tests/api_fixture.h"
#include "controller/core/device/local_device.h"
#include "controller/core/device/local_subsystem.h"

namespace apitest {
namespace {

// A device subsystem with plain devices at chosen local ids, below the root
// path {SYSTEM_CHASSIS, location}.
class TestSubsystem : public cAmbLocalSubsystem {
 public:
  // Each id becomes a device with a two-entry path, {EXTERNAL_ENVIRONMENT, id} closed by ROOT, and
  // a tag such as "First-2". The devices are added here, before a test registers the subsystem, so
  // registration already finds them. The location goes only into the subsystem's root path, which
  // lets a test tell from a joined path which subsystem a resource came from.
  TestSubsystem(const char* name, SaHpiEntityLocationT location, std::vector<uint32_t> ids)
      : cAmbLocalSubsystem(name) {
    m_rootEntityPath.Entry[0] = {SAHPI_ENT_SYSTEM_CHASSIS, location};
    m_rootEntityPath.Entry[1] = {SAHPI_ENT_ROOT, 0};
    for (uint32_t id : ids) {
      auto device = std::make_shared<cAmbLocalDevice>(this);
      device->RptEntry.ResourceCapabilities = SAHPI_CAPABILITY_RESOURCE;
      // The removal test depends on this value: it sends an event with severity OK and expects
      // MAJOR back, taken from the resource's entry.
      device->RptEntry.ResourceSeverity = SAHPI_MAJOR;
      device->RptEntry.ResourceEntity.Entry[0] = {SAHPI_ENT_EXTERNAL_ENVIRONMENT, id};
      device->RptEntry.ResourceEntity.Entry[1] = {SAHPI_ENT_ROOT, 0};
      SetText(device, std::string(name) + "-" + std::to_string(id));
      // EXPECT rather than ASSERT, because googletest's fatal assertions return from the function
      // and do not compile in a constructor.
      EXPECT_TRUE(AddDevice(device, id));
    }
  }
  static void SetText(const std::shared_ptr<cAmbLocalDevice>& d, const std::string& tag) {
    cAmbHpiGlobal::SetText(&d->RptEntry.ResourceTag, tag);
  }
};

class Resources : public ApiTest {
 protected:
  // Follows the next ids from entry 0 until the end marker 0xFFFFFFFF. A failed read appends
  // 0xDEAD and stops, so a broken table shows up as a list mismatch instead of an endless loop.
  std::vector<SaHpiResourceIdT> Walk() {
    std::vector<SaHpiResourceIdT> ids;
    SaHpiUint32T entry = 0;
    while (entry != 0xFFFFFFFFu) {
      SaHpiUint32T next = 0;
      SaHpiRptEntryT rpt{};
      if (services_.saHpiRptEntryGet(0, entry, &next, &rpt) != SA_OK) {
        ids.push_back(0xDEAD);
        break;
      }
      ids.push_back(rpt.ResourceId);
      entry = next;
    }
    return ids;
  }
  cAmbHpiGlobal services_;
  // Attached by address through SetSensorList. With it the walk begins with resource 0, without it
  // with the first mapped resource. Its added and deleted vectors show which local ids
  // TranslateEvent passed on.
  SensorList list_;
};

// A global id is the subsystem's number times 1000 plus the local id. Second has no devices but
// still takes number 2, so device 1 of Third becomes 3 * 1000 + 1 = 3001.
TEST_F(Resources, SubsystemsJoinIntoOneTableOfGlobalIds) {
  TestSubsystem first("First", 1, {1, 2}), second("Second", 2, {}), third("Third", 3, {1});
  services_.SetSensorList(&list_);
  services_.RegisterLowInterface(&first, 1);
  services_.RegisterLowInterface(&second, 1);
  services_.RegisterLowInterface(&third, 1);
  EXPECT_EQ(Walk(), (std::vector<SaHpiResourceIdT>{0, 1001, 1002, 3001}));

  SaHpiUint32T next = 0;
  SaHpiRptEntryT rpt{};
  // 1500 falls in the gap between 1002 and 3001 and is reported as absent, not moved on to the
  // next entry. The end marker is no entry id at all, hence the different error.
  EXPECT_EQ(services_.saHpiRptEntryGet(0, 1500, &next, &rpt), SA_ERR_HPI_NOT_PRESENT);
  EXPECT_EQ(services_.saHpiRptEntryGet(0, 0xFFFFFFFFu, &next, &rpt), SA_ERR_HPI_INVALID_PARAMS);
  ASSERT_EQ(services_.saHpiRptEntryGetByResourceId(0, 3001, &rpt), SA_OK);
  EXPECT_EQ(rpt.EntryId, 3001u);
  EXPECT_EQ(cAmbHpiGlobal::TextOf(rpt.ResourceTag), "Third-1");
  // The subsystem's path with its root path appended.
  EXPECT_EQ(rpt.ResourceEntity.Entry[0].EntityType, SAHPI_ENT_EXTERNAL_ENVIRONMENT);
  // The device's path was {EXTERNAL_ENVIRONMENT, 1}, ROOT. The subsystem's root path takes the
  // place of that closing ROOT, so the chassis with Third's location 3 follows the device
  // directly.
  EXPECT_EQ(rpt.ResourceEntity.Entry[1].EntityType, SAHPI_ENT_SYSTEM_CHASSIS);
  EXPECT_EQ(rpt.ResourceEntity.Entry[1].EntityLocation, 3u);

  cAmbLowInterface* iface = nullptr;
  SaHpiResourceIdT local = 0;
  // Outputs the caller does not need may be null. 1002 splits into the first subsystem and its
  // local id 2.
  ASSERT_EQ(services_.MapResourceId(1002, &iface, nullptr, nullptr, &local), SA_OK);
  EXPECT_EQ(iface, &first);
  EXPECT_EQ(local, 2u);
  SaHpiResourceIdT global = 0;
  EXPECT_TRUE(services_.ReverseMapResourceId(&third, 1, &global));
  EXPECT_EQ(global, 3001u);
  // This subsystem is never registered, so its local id 1 has no global id, although other
  // subsystems have a device 1.
  TestSubsystem stranger("Stranger", 9, {});
  EXPECT_FALSE(services_.ReverseMapResourceId(&stranger, 1, &global));

  SaHpiDomainInfoT info{};
  ASSERT_EQ(services_.saHpiDomainInfoGet(0, &info), SA_OK);
  EXPECT_EQ(info.RptUpdateCount, 2u);  // two registrations added resources
  EXPECT_EQ(cAmbHpiGlobal::TextOf(info.DomainTag), "Ambrel Controller");

  // Resource settings: power state of resource 0, removal of 0, severities.
  SaHpiUint32T state = 0;
  ASSERT_EQ(services_.saHpiResourcePowerStateGet(0, 0, &state), SA_OK);
  EXPECT_EQ(state, SAHPI_POWER_ON);
  // Resource 0 exists but cannot be removed, which is a state error; 4242 is not mapped at all,
  // which is a lookup error.
  EXPECT_EQ(services_.ambHpiResourceRemove(0, 0), SA_ERR_HPI_INVALID_STATE);
  EXPECT_EQ(services_.ambHpiResourceRemove(0, 4242), SA_ERR_HPI_NOT_PRESENT);
  EXPECT_EQ(services_.saHpiResourceSeveritySet(0, 1001, 5), SA_ERR_HPI_INVALID_PARAMS);
  EXPECT_EQ(services_.saHpiResourceSeveritySet(0, 1001, 240), SA_OK);
  ASSERT_EQ(services_.saHpiRptEntryGetByResourceId(0, 1001, &rpt), SA_OK);
  EXPECT_EQ(rpt.ResourceSeverity, 240u);

  // A tag set stores the name; an empty one restores the subsystem's own.
  SaHpiTextBufferT tag = Text("Rack door");
  ASSERT_EQ(services_.saHpiResourceTagSet(0, 1002, &tag), SA_OK);
  SaHpiResourceIdT found = 0;
  EXPECT_TRUE(services_.FindResourceByTag(&found, "Rack door"));
  EXPECT_EQ(found, 1002u);
  cAmbResourceConfig cfg;
  // The name is stored in the global configuration under the global id 1002, not under the
  // device's local id 2.
  ASSERT_TRUE(g_AmbConfig.GetResourceConfig(1002, cfg));
  EXPECT_EQ(cfg.ResourceName, "Rack door");
  SaHpiTextBufferT empty = Text("");
  ASSERT_EQ(services_.saHpiResourceTagSet(0, 1002, &empty), SA_OK);
  ASSERT_EQ(services_.saHpiRptEntryGetByResourceId(0, 1002, &rpt), SA_OK);
  EXPECT_EQ(cAmbHpiGlobal::TextOf(rpt.ResourceTag), "First-2");

  // The name differs in case from the registered "Third". The expected code comes from a direct
  // DiscoverAt call on another object of the same class, so the test does not fix its value.
  SaHpiTextBufferT sub = Text("tHIRD"), address = Text("x");
  EXPECT_EQ(services_.ambHpiDiscoverAt(0, &sub, &address), first.DiscoverAt(1, &sub, &address));
  SaHpiTextBufferT unknown = Text("Nowhere");
  EXPECT_EQ(services_.ambHpiDiscoverAt(0, &unknown, &address), SA_ERR_HPI_NOT_PRESENT);
}

TEST_F(Resources, ConfiguredNamesAndRelocation) {
  // These settings must be in place before registration, which applies them over the tag "A-1" and
  // the severity MAJOR from the constructor. They are keyed by the global id 1001, that is device
  // 1 of the first subsystem.
  g_AmbConfig.SetResourceTag(1001, "Front door");
  g_AmbConfig.SetResourceSeverity(1001, SAHPI_CRITICAL);
  // The ids are chosen to collide. Local id 1001 of subsystem 1 becomes 1000 + 1001 = 2001, and
  // local id 1 of subsystem 2 becomes 2000 + 1 = 2001 as well. The one registered first keeps the
  // id, and the later one moves to 65536.
  TestSubsystem a("A", 1, {1, 1001}), b("B", 2, {1});
  services_.RegisterLowInterface(&a, 1);
  services_.RegisterLowInterface(&b, 1);
  // Without a managed-sensor list the walk starts at the first resource.
  EXPECT_EQ(Walk(), (std::vector<SaHpiResourceIdT>{1001, 2001, 65536}));
  EXPECT_EQ(LogCount("Resource 1 from subsystem 2 is already mapped, relocated as 65536\n", EAL_ZONE_ERROR), 1);
  SaHpiRptEntryT rpt{};
  ASSERT_EQ(services_.saHpiRptEntryGetByResourceId(0, 1001, &rpt), SA_OK);
  EXPECT_EQ(cAmbHpiGlobal::TextOf(rpt.ResourceTag), "Front door");
  EXPECT_EQ(rpt.ResourceSeverity, SAHPI_CRITICAL);
  services_.RegisterLowInterface(&a, 1);
  EXPECT_GE(LogCount("is already registered!"), 1);
}

// TranslateEvent rewrites the record in place: the source goes in as the subsystem's local id and
// comes out as the global one. Resource events also change the map, so the steps below build on
// one another.
TEST_F(Resources, EventsAreTranslatedToGlobalIds) {
  TestSubsystem a("A", 1, {1}), b("B", 2, {4});
  services_.SetSensorList(&list_);
  services_.RegisterLowInterface(&a, 1);
  services_.RegisterLowInterface(&b, 1);

  AmbHpiEventRecord sensor{};
  sensor.Event.Source = 4;
  sensor.Event.EventType = SAHPI_ET_SENSOR;
  sensor.Rdr.Entity.Entry[0] = {SAHPI_ENT_ROOT, 0};
  sensor.RptEntry.ResourceEntity.Entry[0] = {SAHPI_ENT_EXTERNAL_ENVIRONMENT, 4};
  sensor.RptEntry.ResourceEntity.Entry[1] = {SAHPI_ENT_ROOT, 0};
  ASSERT_TRUE(services_.TranslateEvent(&b, sensor));
  EXPECT_EQ(sensor.Event.Source, 2004u);
  EXPECT_EQ(sensor.RptEntry.ResourceId, 2004u);
  EXPECT_EQ(sensor.RptEntry.ResourceEntity.Entry[1].EntityType, SAHPI_ENT_SYSTEM_CHASSIS);
  // The copy already carries the global source 2004, so a local id is put back. Subsystem b has no
  // device 9, and translation reports failure.
  AmbHpiEventRecord unmapped = sensor;
  unmapped.Event.Source = 9;
  EXPECT_FALSE(services_.TranslateEvent(&b, unmapped));

  // A resource that appears gets its id; one already mapped is ignored.
  auto device = std::make_shared<cAmbLocalDevice>(&a);
  device->RptEntry.ResourceEntity.Entry[0] = {SAHPI_ENT_ROOT, 0};
  // Adding a device to a registered subsystem does not map it yet. The id 1007 is assigned when
  // the added event is translated, which is why that first translation succeeds and the repeated
  // one is refused.
  ASSERT_TRUE(a.AddDevice(device, 7));
  AmbHpiEventRecord added{};
  added.Event.Source = 7;
  added.Event.EventType = SAHPI_ET_RESOURCE;
  added.Event.EventDataUnion.ResourceEvent.ResourceEventType = SAHPI_RESE_RESOURCE_ADDED;
  ASSERT_TRUE(services_.TranslateEvent(&a, added));
  EXPECT_EQ(added.Event.Source, 1007u);
  // The sensor list is told the local id 7, not the global 1007.
  EXPECT_EQ(list_.added, std::vector<SaHpiResourceIdT>{7});
  AmbHpiEventRecord again = added;
  again.Event.Source = 7;
  EXPECT_FALSE(services_.TranslateEvent(&a, again));
  SaHpiDomainInfoT info{};
  services_.saHpiDomainInfoGet(0, &info);
  // Two registrations and one added resource make 3. Neither the sensor event nor the repeated
  // added event counts as a change of the table.
  EXPECT_EQ(info.RptUpdateCount, 3u);

  // Removal reports the resource's severity and unmaps it.
  AmbHpiEventRecord removed{};
  removed.Event.Source = 1;
  removed.Event.EventType = SAHPI_ET_RESOURCE;
  removed.Event.Severity = SAHPI_OK;
  removed.Event.EventDataUnion.ResourceEvent.ResourceEventType = SAHPI_RESE_RESOURCE_REMOVED;
  ASSERT_TRUE(services_.TranslateEvent(&a, removed));
  // The event still gets its global id although the same call drops the mapping; the lookup of
  // 1001 further down finds nothing.
  EXPECT_EQ(removed.Event.Source, 1001u);
  EXPECT_EQ(removed.Event.Severity, SAHPI_MAJOR);
  EXPECT_EQ(list_.deleted, std::vector<SaHpiResourceIdT>{1});
  SaHpiRptEntryT rpt{};
  EXPECT_EQ(services_.saHpiRptEntryGetByResourceId(0, 1001, &rpt), SA_ERR_HPI_NOT_PRESENT);
}

// Two open sessions, neither subscribed yet, so each test decides when its queues begin. The
// second session shows that every subscriber gets its own copy of an event.
class EventQueues : public ApiTest {
 protected:
  void SetUp() override {
    ApiTest::SetUp();
    ASSERT_EQ(Open(services_, Peer(0, 0), "root", &sid_), SA_OK);
    ASSERT_EQ(Open(services_, Peer(0, 0), "root", &other_), SA_OK);
  }
  // The timestamp serves as a sequence number, which makes order and loss visible in what is read
  // back.
  static AmbHpiEventRecord Numbered(int n) {
    AmbHpiEventRecord r{};
    r.Event.Timestamp = n;
    return r;
  }
  cAmbHpiGlobal services_;
  SaHpiSessionIdT sid_ = 0;
  SaHpiSessionIdT other_ = 0;
};

TEST_F(EventQueues, OverflowDropsTheOldestAndFlagsTheNextRead) {
  // The missing event buffer is refused before the subscription is looked at: the same
  // unsubscribed session gives INVALID_REQUEST once a buffer is passed.
  EXPECT_EQ(services_.saHpiEventGet(sid_, 0, nullptr, nullptr, nullptr, nullptr), SA_ERR_HPI_INVALID_PARAMS);
  SaHpiEventT event{};
  EXPECT_EQ(services_.saHpiEventGet(sid_, 0, &event, nullptr, nullptr, nullptr), SA_ERR_HPI_INVALID_REQUEST);
  services_.DistributeEvent(Numbered(-1));  // before the subscription: not delivered
  ASSERT_EQ(services_.saHpiSubscribe(sid_), SA_OK);
  EXPECT_EQ(services_.saHpiSubscribe(sid_), SA_ERR_HPI_DUPLICATE);
  EXPECT_EQ(services_.saHpiSubscribe(0), SA_ERR_HPI_INVALID_PARAMS);
  // A time-out of 0 polls. The other negative value used in these tests, -1, waits without limit,
  // while -2 is refused.
  EXPECT_EQ(services_.saHpiEventGet(sid_, 0, &event, nullptr, nullptr, nullptr), SA_ERR_HPI_TIMEOUT);
  EXPECT_EQ(services_.saHpiEventGet(sid_, -2, &event, nullptr, nullptr, nullptr), SA_ERR_HPI_INVALID_PARAMS);

  // A queue holds 300 events. Posting 0 to 300 is one too many, so event 0 is dropped and the
  // first read returns 1 with the overflow status. That read clears the status, and the second
  // returns 2 with status 0.
  for (int n = 0; n < 301; ++n) services_.DistributeEvent(Numbered(n));
  SaHpiUint32T status = 9;
  SaHpiRptEntryT rpt{};
  ASSERT_EQ(services_.saHpiEventGet(sid_, 0, &event, nullptr, &rpt, &status), SA_OK);
  EXPECT_EQ(event.Timestamp, 1);  // the oldest made room for the 301st
  EXPECT_EQ(status, 1u);
  ASSERT_EQ(services_.saHpiEventGet(sid_, 0, &event, nullptr, nullptr, &status), SA_OK);
  EXPECT_EQ(event.Timestamp, 2);
  EXPECT_EQ(status, 0u);
  int left = 0;
  while (services_.saHpiEventGet(sid_, 0, &event, nullptr, nullptr, &status) == SA_OK) ++left;
  // Of the 300 queued events two are already read, which leaves 298. The read that ends the loop
  // does not touch the buffer, so it still holds event 300.
  EXPECT_EQ(left, 298);
  EXPECT_EQ(event.Timestamp, 300);

  // A short timed wait with nothing posted times out.
  EXPECT_EQ(services_.saHpiEventGet(sid_, 20 * 1000 * 1000, &event, nullptr, nullptr, nullptr), SA_ERR_HPI_TIMEOUT);
  EXPECT_EQ(services_.saHpiUnsubscribe(sid_), SA_OK);
  EXPECT_EQ(services_.saHpiUnsubscribe(sid_), SA_ERR_HPI_INVALID_REQUEST);
}

TEST_F(EventQueues, BlockedReadersWakeOnEventsCloseAndUnsubscribe) {
  ASSERT_EQ(services_.saHpiSubscribe(sid_), SA_OK);
  ASSERT_EQ(services_.saHpiSubscribe(other_), SA_OK);

  struct Waiter {
    // SA_OK is 0 and the HPI errors are negative, so 1 can only mean that the call has not
    // returned. It is atomic because the test reads it while the thread runs; the event is read
    // only after the join.
    std::atomic<SaErrorT> result{1};
    SaHpiEventT event{};
    std::thread thread;
  };
  // The thread refers to the waiter, so each waiter must be joined before it goes out of scope.
  auto start = [this](Waiter& w, SaHpiSessionIdT sid) {
    w.thread = std::thread([&w, this, sid] { w.result = services_.saHpiEventGet(sid, -1, &w.event, nullptr, nullptr, nullptr); });
  };
  // An event wakes a reader blocked without limit.
  Waiter reader;
  start(reader, sid_);
  usleep(50 * 1000);
  services_.DistributeEvent(Numbered(42));
  reader.thread.join();
  EXPECT_EQ(reader.result.load(), SA_OK);
  EXPECT_EQ(reader.event.Timestamp, 42);
  SaHpiEventT e{};
  // The other session is subscribed too and received event 42. Its copy is taken out here because
  // the last step needs an empty queue: with an event left in it, the read would return at once
  // instead of blocking.
  ASSERT_EQ(services_.saHpiEventGet(other_, 0, &e, nullptr, nullptr, nullptr), SA_OK);

  // The longest time-outs wait like any other, until an event comes.
  for (SaHpiInt64T timeout : {INT64_MAX, INT64_MAX - 1000}) {
    // Time-outs are in nanoseconds, so adding one of these to the current time would overflow 64
    // bits. A deadline wrapped into the past would end the wait at once, and the check for 1 would
    // catch it.
    Waiter longest;
    longest.thread = std::thread(
        [&longest, this, timeout] { longest.result = services_.saHpiEventGet(sid_, timeout, &longest.event, nullptr, nullptr, nullptr); });
    usleep(50 * 1000);
    EXPECT_EQ(longest.result.load(), 1) << timeout;  // still waiting
    services_.DistributeEvent(Numbered(43));
    longest.thread.join();
    EXPECT_EQ(longest.result.load(), SA_OK);
    EXPECT_EQ(longest.event.Timestamp, 43);
    ASSERT_EQ(services_.saHpiEventGet(other_, 0, &e, nullptr, nullptr, nullptr), SA_OK);
  }

  // Closing the session from another thread ends the wait with -1014.
  Waiter closed;
  start(closed, sid_);
  usleep(50 * 1000);
  EXPECT_EQ(closed.result.load(), 1);  // still waiting
  // From here on sid_ is gone, so the unsubscribe step uses the other session.
  ASSERT_EQ(services_.CloseSession(sid_), SA_OK);
  closed.thread.join();
  EXPECT_EQ(closed.result.load(), SA_ERR_HPI_INVALID_SESSION);

  // Unsubscribing ends it with -1017.
  Waiter unsubscribed;
  start(unsubscribed, other_);
  usleep(50 * 1000);
  ASSERT_EQ(services_.saHpiUnsubscribe(other_), SA_OK);
  unsubscribed.thread.join();
  EXPECT_EQ(unsubscribed.result.load(), SA_ERR_HPI_INVALID_REQUEST);
}

}  // namespace
}  // namespace apitest
