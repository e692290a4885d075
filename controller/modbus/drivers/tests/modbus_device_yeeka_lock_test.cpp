// The Yeeka 15xx door lock over the in-memory bus, on a clock the test
// moves: the named-only probe, the clock written at construction, the
// write-only controls, the drained event log with its ids, and the 45 s
// grace of a silent lock. Card numbers never reach the system log whole.
#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <ctime>
#include <memory>
#include <string>

#include "common/hpi_text.h"
#include "controller/events/event_log.h"
#include "controller/modbus/drivers/modbus_device_yeeka_lock.h"
#include "controller/modbus/modbus_signal.h"
#include "controller/modbus/tests/modbus_fake_bus.h"
#include "controller/modbus/tests/modbus_fixture.h"

namespace {

using modbustest::FakeBus;
using modbustest::LogCount;
using modbustest::Request;

// Nanoseconds since 1970, the unit of SaHpiTimeT. It is shared by the whole file, so SetUp sets it
// again before each test. Being atomic, it can also be read from another thread.
std::atomic<SaHpiTimeT> g_now{0};
SaHpiTimeT FakeNow() { return g_now.load(); }
constexpr SaHpiTimeT kSecond = 1000000000;

// Local time as seconds since 1970.
time_t Local(int year, int month, int day, int hour, int minute, int second) {
  // struct tm counts years from 1900 and months from 0, so March 2026 is stored as 126 and 2. The
  // -1 for tm_isdst leaves it to mktime to decide whether summer time applies, which keeps the
  // result right in any time zone.
  struct tm t {};
  t.tm_year = year - 1900;
  t.tm_mon = month - 1;
  t.tm_mday = day;
  t.tm_hour = hour;
  t.tm_min = minute;
  t.tm_sec = second;
  t.tm_isdst = -1;
  return mktime(&t);
}

// Runs the lock driver on a clock that moves only when a test sets g_now, so the 45 s grace can be
// checked without waiting.
class Yeeka : public ::testing::Test {
 protected:
  void SetUp() override {
    g_now = static_cast<SaHpiTimeT>(Local(2026, 3, 5, 7, 8, 9)) * kSecond;
    // Must be in place before a lock is probed, because its construction already reads the time
    // and writes it to the device. The pointer is static and outlives the fixture, which is why
    // TearDown puts the real clock back.
    cAmbModbusDeviceYeekaLock15xx::Clock = &FakeNow;
    bus_.Registers[1] = 0x0203;  // software revision 2.3
    bus_.Registers[0x1800] = 0;
  }
  void TearDown() override { cAmbModbusDeviceYeekaLock15xx::Clock = &GetTimeNs; }
  // Returns null both when the probe refuses and when the device is of another type. The timeout
  // result is dropped here; a test that needs it calls the driver's Probe directly.
  std::shared_ptr<cAmbModbusDeviceYeekaLock15xx> Probe(bool explicitRequest = true, uint32_t interfaceIndex = 1) {
    bool timedOut = true;
    auto device = cAmbModbusDeviceYeekaLock15xx::Probe(&bus_, interfaceIndex, 9, explicitRequest, timedOut);
    return std::dynamic_pointer_cast<cAmbModbusDeviceYeekaLock15xx>(device);
  }
  static std::shared_ptr<cAmbLocalSignal> Control(cAmbModbusDevice& d, uint32_t number) {
    for (const auto& s : d.Signals) {
      if (s->IsControl() && s->Number == number) return s;
    }
    return nullptr;
  }
  // One event record as the lock offers it at 0xC000.
  void Offer(uint16_t r0, uint16_t r1, uint16_t r2, uint16_t r3, uint16_t r4, uint16_t r5) {
    const uint16_t record[6] = {r0, r1, r2, r3, r4, r5};
    for (uint32_t i = 0; i < 6; ++i) bus_.Registers[0xC000 + i] = record[i];
  }
  static std::string Text(const SaHpiEventLogEntryT& entry) {
    return HpiTextBufferString(entry.Event.EventDataUnion.OemEvent.OemEventData);
  }

  modbustest::ModbusRoot root_;
  FakeBus bus_;
};

TEST_F(Yeeka, OnlyANamedRequestCreatesItAndTheLocksClockIsSet) {
  EXPECT_EQ(Probe(false), nullptr);
  EXPECT_EQ(Probe(true, 8), nullptr) << "not on Modbus-TCP";
  EXPECT_TRUE(bus_.Take().empty());

  auto lock = Probe();
  ASSERT_NE(lock, nullptr);
  const std::vector<Request> requests = bus_.Take();
  // The reads between the first and the last request are left open. What matters is that the probe
  // comes first and the clock write last.
  ASSERT_GE(requests.size(), 5u);
  EXPECT_EQ(requests[0], (Request{3, 0, 5, {}})) << "the probe";
  const Request& clock = requests.back();
  // Request's comparison passes with an empty value list although six values were written, so it
  // doesn't cover the values; they need the check of their own that follows.
  EXPECT_EQ(clock, (Request{16, 60, 6, {}}));
  // The fake time, one field per register: 2026-03-05 07:08:09 with the year cut to two digits.
  EXPECT_EQ(clock.values, (std::vector<uint16_t>{26, 3, 5, 7, 8, 9}));
  EXPECT_EQ(HpiTextBufferString(lock->RptEntry.ResourceTag), "Yeeka Lock 15xx/1:9");
  EXPECT_EQ(lock->RptEntry.ResourceCapabilities, 0x4000020Fu);
  EXPECT_EQ(lock->RptEntry.ResourceInfo.FirmwareMajorRev, 2);
  EXPECT_EQ(lock->RptEntry.ResourceInfo.FirmwareMinorRev, 3);
  EXPECT_EQ(lock->RptEntry.ResourceEntity.Entry[0].EntityType, SAHPI_ENT_OTHER);
  EXPECT_EQ(lock->RptEntry.ResourceEntity.Entry[0].EntityLocation, 256u + 9);
  const char* names[] = {"Open Lock", "Add card ID", "Remove card ID", "Add card by scan", "Remove card by scan",
                         "Lock Open Time"};
  for (uint32_t n = 1; n <= 6; ++n) {
    ASSERT_NE(Control(*lock, n), nullptr) << n;
    EXPECT_EQ(Control(*lock, n)->Name(), names[n - 1]);
    EXPECT_TRUE(Control(*lock, n)->CtrlRec().WriteOnly) << n;
  }
  EXPECT_EQ(Control(*lock, 6)->CtrlRec().OutputType, 0x160Au);

  // A probe whose read fails for silence says so.
  bus_.AlwaysFail = ETIMEDOUT;
  bool timedOut = false;
  EXPECT_EQ(cAmbModbusDeviceYeekaLock15xx::Probe(&bus_, 1, 9, true, timedOut), nullptr);
  EXPECT_TRUE(timedOut);
}

TEST_F(Yeeka, ControlsWriteTheirRegistersAndTheLogMasksCardNumbers) {
  auto lock = Probe();
  ASSERT_NE(lock, nullptr);
  SaHpiCtrlStateT card{};
  card.Type = SAHPI_CTRL_TYPE_DISCRETE;
  // The bytes go out in reverse order: 0x78563412 becomes 12 34 56 78, that is the registers
  // 0x1234 and 0x5678. The log lines of the write show the ID in this register order, hence
  // ****5678.
  card.StateUnion.Discrete = 0x78563412;
  bus_.Take();
  ASSERT_EQ(Control(*lock, 2)->SetControlValue(SAHPI_CTRL_MODE_MANUAL, card), SA_OK);
  std::vector<Request> writes = bus_.Take();
  ASSERT_EQ(writes, (std::vector<Request>{{16, 0x43, 2, {}}}));
  EXPECT_EQ(writes[0].values, (std::vector<uint16_t>{0x1234, 0x5678}));
  EXPECT_EQ(LogCount("cAmbModbusControlYeekaICCardID::SetControlValue: WriteRegisters reg=0x0043, ID: ****5678"), 1);
  // Fails the next write. The remove control, at register 0x47, must report the error and still
  // mask the ID on the failure path.
  bus_.WriteErrors = {EIO};
  EXPECT_EQ(Control(*lock, 3)->SetControlValue(SAHPI_CTRL_MODE_MANUAL, card), SA_ERR_HPI_INTERNAL_ERROR);
  EXPECT_EQ(LogCount("failed to WriteRegisters reg=0x0047, len=2, ret_count=-1, ID: ****5678"), 1);
  // Checks the whole log after both a successful and a failed write, so no other message may carry
  // the complete ID.
  EXPECT_EQ(LogCount("12345678"), 0);
  bus_.Take();

  // One digital state for one control. For a refused state reg and value are unused, since the
  // check is then that nothing was written.
  struct Case {
    uint32_t control;
    SaHpiCtrlStateDigitalT state;
    SaErrorT want;
    uint32_t reg;
    uint16_t value;
  };
  // ON and PULSE_ON are accepted, while OFF and PULSE_OFF are refused before the bus is touched.
  // Controls 4 and 5 share register 0x53 and differ just in the value, 0x33 to add by scan and
  // 0x55 to remove.
  const Case cases[] = {
      {1, SAHPI_CTRL_STATE_ON, SA_OK, 0x4002, 0x33},
      {1, SAHPI_CTRL_STATE_OFF, SA_ERR_HPI_INVALID_DATA, 0, 0},
      {1, SAHPI_CTRL_STATE_PULSE_OFF, SA_ERR_HPI_INVALID_DATA, 0, 0},
      {4, SAHPI_CTRL_STATE_PULSE_ON, SA_OK, 0x53, 0x33},
      {5, SAHPI_CTRL_STATE_ON, SA_OK, 0x53, 0x55},
  };
  for (const Case& c : cases) {
    SaHpiCtrlStateT s{};
    s.Type = SAHPI_CTRL_TYPE_DIGITAL;
    s.StateUnion.Digital = c.state;
    EXPECT_EQ(Control(*lock, c.control)->SetControlValue(SAHPI_CTRL_MODE_MANUAL, s), c.want) << c.control;
    writes = bus_.Take();
    if (c.want != SA_OK) {
      EXPECT_TRUE(writes.empty()) << c.control;
      continue;
    }
    // These go out as function 6, a single-register write, whereas the card IDs use function 16
    // for their two registers.
    ASSERT_EQ(writes, (std::vector<Request>{{6, c.reg, 1, {}}})) << c.control;
    EXPECT_EQ(writes[0].values, std::vector<uint16_t>{c.value});
  }
  // Reading a write-only control gives its default without a bus exchange.
  SaHpiCtrlStateT read{};
  ASSERT_EQ(Control(*lock, 2)->GetControlValue(nullptr, &read), SA_OK);
  EXPECT_EQ(read.Type, SAHPI_CTRL_TYPE_DISCRETE);
  EXPECT_EQ(read.StateUnion.Discrete, 0u);
  EXPECT_EQ(Control(*lock, 2)->SetControlValue(SAHPI_CTRL_MODE_MANUAL, SaHpiCtrlStateT{}), SA_ERR_HPI_INTERNAL_ERROR)
      << "a digital state for a card number";
  EXPECT_TRUE(bus_.Take().empty());
}

TEST_F(Yeeka, EventRecordsBecomeEntriesWithTheirLocalTime) {
  auto lock = Probe();
  ASSERT_NE(lock, nullptr);
  SaHpiEventLogEntryIdT prev = 0, next = 0;
  SaHpiEventLogEntryT entry{};
  // An empty log has no oldest entry, so even this request fails.
  EXPECT_EQ(lock->EventLogEntryGet(SAHPI_OLDEST_ENTRY, &prev, &next, &entry, nullptr, nullptr),
            SA_ERR_HPI_NOT_PRESENT);

  // The high byte of the first word is 0, so nothing is pending; the low byte 1 is the unlock
  // method. Bytes 12 34 56 78 read back as card 0x78563412. 0x1807 is year 24 and month 7, 0x0E0A
  // day 14 and hour 10, 0x1E00 minute 30 and second 0.
  Offer(0x0001, 0x1234, 0x5678, 0x1807, 0x0E0A, 0x1E00);  // the last record
  bus_.Take();
  lock->UpdateResourceEventLog();
  // With nothing pending, the drain stops after one read of six registers.
  EXPECT_EQ(bus_.Take(), (std::vector<Request>{{3, 0xC000, 6, {}}}));
  // Method 6 has no card, so its text ends without a card_id part.
  Offer(0x0006, 0, 0, 0x1807, 0x0E0A, 0x1E05);
  lock->UpdateResourceEventLog();

  SaHpiRptEntryT rpt{};
  ASSERT_EQ(lock->EventLogEntryGet(SAHPI_OLDEST_ENTRY, &prev, &next, &entry, nullptr, &rpt), SA_OK);
  EXPECT_EQ(Text(entry), "Unlock method:IC_Card (1), card_id:0x78563412");
  EXPECT_EQ(entry.EntryId, 1u);
  EXPECT_EQ(prev, SAHPI_NO_MORE_ENTRIES);
  EXPECT_EQ(next, 2u);
  EXPECT_EQ(entry.Event.EventType, SAHPI_ET_OEM);
  EXPECT_EQ(entry.Event.Severity, SAHPI_INFORMATIONAL);
  // The event carries the time the lock recorded, taken as local time, while the entry carries the
  // time at which it was added to the log.
  EXPECT_EQ(entry.Event.Timestamp, static_cast<SaHpiTimeT>(Local(2024, 7, 14, 10, 30, 0)) * kSecond);
  EXPECT_EQ(entry.Timestamp, g_now.load());
  EXPECT_EQ(HpiTextBufferString(rpt.ResourceTag), "Yeeka Lock 15xx/1:9");
  ASSERT_EQ(lock->EventLogEntryGet(next, &prev, &next, &entry, nullptr, nullptr), SA_OK);
  EXPECT_EQ(Text(entry), "Unlock method:DO (6)");
  EXPECT_EQ(next, SAHPI_NO_MORE_ENTRIES);
  // The event log entry holds the full card number, but the system log line written for it must
  // show just the last four digits.
  EXPECT_EQ(LogCount("str=Unlock method:IC_Card (1), card_id:0x****3412"), 1);
  EXPECT_EQ(LogCount("78563412"), 0);
  EXPECT_EQ(lock->EventLogEntryGet(3, &prev, &next, &entry, nullptr, nullptr), SA_ERR_HPI_NOT_PRESENT)
      << "no entry has id 3";

  // Records still pending: at most 52 per cycle.
  Offer(0x0701, 0x1234, 0x5678, 0x1807, 0x0E0A, 0x1E00);
  bus_.Take();
  lock->UpdateResourceEventLog();
  EXPECT_EQ(bus_.Take().size(), 52u);
  EXPECT_EQ(LogCount("cAmbModbusDeviceYeekaLock15xx::UpdateResourceEventLog: Too many records, read later.."), 1);
  SaHpiEventLogInfoT info{};
  ASSERT_EQ(lock->EventLogInfoGet(&info), SA_OK);
  // The 2 entries from before plus the 52 of this cycle.
  EXPECT_EQ(info.Entries, 54u);
  EXPECT_EQ(info.Size, 250u);
  EXPECT_FALSE(info.OverflowFlag);

  SaHpiEventLogCapabilitiesT caps = 0;
  ASSERT_EQ(lock->EventLogCapabilitiesGet(&caps), SA_OK);
  EXPECT_EQ(caps, 0x12u);
  ASSERT_EQ(lock->EventLogClear(), SA_OK);
  ASSERT_EQ(lock->EventLogInfoGet(&info), SA_OK);
  EXPECT_EQ(info.Entries, 0u);
}

TEST_F(Yeeka, TheTwoHundredFiftyFirstRecordTakesTheDroppedEntrysId) {
  auto lock = Probe();
  ASSERT_NE(lock, nullptr);
  // Record k carries k as its card number.
  auto add = [&](uint16_t k) {
    // Swaps the two bytes of k, because the card number is assembled from the low byte up. For k =
    // 251 the word is 0xFB00, which reads back as 0x000000FB.
    const uint16_t record[6] = {0x0001, static_cast<uint16_t>((k & 0xFF) << 8 | (k >> 8)), 0, 0x1807, 0x0E0A, 0x1E00};
    // Goes straight to the log, without the bus and its limit of 52 records per cycle.
    lock->AddEventToEventLog(record, 6);
  };
  // Fills the log to its exact capacity, which must not yet count as an overflow.
  for (uint16_t k = 1; k <= 250; ++k) add(k);
  SaHpiEventLogInfoT info{};
  ASSERT_EQ(lock->EventLogInfoGet(&info), SA_OK);
  EXPECT_FALSE(info.OverflowFlag);
  // The first record too many: the oldest entry, id 1, is dropped, and the new one takes over its
  // id.
  add(251);
  ASSERT_EQ(lock->EventLogInfoGet(&info), SA_OK);
  EXPECT_TRUE(info.OverflowFlag);
  EXPECT_EQ(info.Entries, 250u);

  SaHpiEventLogEntryIdT prev = 0, next = 0;
  SaHpiEventLogEntryT entry{};
  ASSERT_EQ(lock->EventLogEntryGet(SAHPI_NEWEST_ENTRY, &prev, &next, &entry, nullptr, nullptr), SA_OK);
  EXPECT_EQ(entry.EntryId, 1u) << "the id of the dropped entry";
  EXPECT_EQ(Text(entry), "Unlock method:IC_Card (1), card_id:0x000000FB");
  // Neighbours follow age, not number: the entry before the newest, id 1, is id 250, and the
  // oldest is now id 2.
  EXPECT_EQ(prev, 250u);
  ASSERT_EQ(lock->EventLogEntryGet(SAHPI_OLDEST_ENTRY, &prev, &next, &entry, nullptr, nullptr), SA_OK);
  EXPECT_EQ(entry.EntryId, 2u);
  EXPECT_EQ(Text(entry), "Unlock method:IC_Card (1), card_id:0x00000002");
  // Every remaining entry kept its id.
  ASSERT_EQ(lock->EventLogEntryGet(100, &prev, &next, &entry, nullptr, nullptr), SA_OK);
  EXPECT_EQ(Text(entry), "Unlock method:IC_Card (1), card_id:0x00000064");
  EXPECT_EQ(next, 101u);
  // Asking for id 1 gives record 251, so an id that a client remembers can come to mean another
  // event after an overflow.
  ASSERT_EQ(lock->EventLogEntryGet(1, &prev, &next, &entry, nullptr, nullptr), SA_OK);
  EXPECT_EQ(Text(entry), "Unlock method:IC_Card (1), card_id:0x000000FB");
  EXPECT_EQ(next, SAHPI_NO_MORE_ENTRIES);
  // The reuse goes on in order: record 252 pushes out id 2 and takes that number.
  add(252);
  ASSERT_EQ(lock->EventLogEntryGet(SAHPI_NEWEST_ENTRY, &prev, &next, &entry, nullptr, nullptr), SA_OK);
  EXPECT_EQ(entry.EntryId, 2u);
  ASSERT_EQ(lock->EventLogOverflowReset(), SA_OK);
  ASSERT_EQ(lock->EventLogInfoGet(&info), SA_OK);
  EXPECT_FALSE(info.OverflowFlag);
  // A record of any length other than six registers is refused. Length 5 returns 0 and leaves a
  // log line.
  EXPECT_EQ(lock->AddEventToEventLog(nullptr, 5), 0);
  EXPECT_EQ(LogCount("cAmbModbusDeviceYeekaLock15xx::AddEventToEventLog: wrong length 5"), 1);
}

TEST_F(Yeeka, SilentLockIsKeptFortyFiveSecondsAfterItsLastAnswer) {
  auto lock = Probe();
  ASSERT_NE(lock, nullptr);
  // Set by hand because this lock isn't added to a subsystem; the number appears in the log lines
  // checked below.
  lock->ResourceId = 3;
  ASSERT_TRUE(lock->UpdateSignals(bus_.Lock()));
  // The successful cycle just above ran at this time, and all later times are counted from it.
  const SaHpiTimeT answered = g_now.load();
  bus_.AlwaysFail = ETIMEDOUT;
  // 10 s of silence leave 45 - 10 = 35 s. True tells the caller to keep the device.
  g_now = answered + 10 * kSecond;
  EXPECT_TRUE(lock->UpdateSignals(bus_.Lock()));
  EXPECT_EQ(LogCount("cAmbModbusDeviceYeekaLock15xx::UpdateSignals: no response from device (1:9), deleting postponed, "
                     "wait.. 35 seconds left"),
            1);
  // An answer in between cancels the deletion and restarts the 45 s.
  bus_.AlwaysFail = 0;
  // The answer at 20 s moves the end of the grace from 45 s to 20 + 45 = 65 s.
  g_now = answered + 20 * kSecond;
  EXPECT_TRUE(lock->UpdateSignals(bus_.Lock()));
  EXPECT_EQ(LogCount("cAmbModbusDeviceYeekaLock15xx::UpdateSignals: resource 3 (1:9) device deleting has been canceled"),
            1);
  bus_.AlwaysFail = ETIMEDOUT;
  // 44 s after the last answer one second is left. Counted from the first answer, the lock would
  // already be gone.
  g_now = answered + 64 * kSecond;
  EXPECT_TRUE(lock->UpdateSignals(bus_.Lock()));
  EXPECT_EQ(LogCount("deleting postponed, wait.. 1 seconds left"), 1);
  // Exactly 45 s after the last answer the grace is over, so the limit itself counts as expired.
  // False tells the caller to delete the device.
  g_now = answered + 65 * kSecond;
  EXPECT_FALSE(lock->UpdateSignals(bus_.Lock()));
  EXPECT_EQ(LogCount("cAmbModbusDeviceYeekaLock15xx::UpdateSignals: resource 3 (1:9), no response from device, delete "
                     "device"),
            1);
}

// Masks everything before the last four characters, so a string of just four comes back unchanged.
TEST(YeekaCardNumbers, MaskKeepsTheLastFourDigits) {
  EXPECT_EQ(AmbMaskCardNumber("78563412"), "****3412");
  EXPECT_EQ(AmbMaskCardNumber("3412"), "3412");
  EXPECT_EQ(AmbMaskCardNumber(""), "");
}

}  // namespace
