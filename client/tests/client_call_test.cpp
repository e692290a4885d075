// The call path against a recording fake controller: request bytes, reply
// checks, retry, client-side checks and the peer check.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "client/amb_client.h"
#include "client/client_call.h"
#include "client/tests/fake_controller.h"
#include "common/amb_platform.h"
#include "common/api_table.h"
#include "common/marshal.h"
#include "common/testsupport/test_env.h"

using amb_test::Bytes;
using amb_test::FakeController;
using amb_test::Reply;

namespace {

// Fixture for tests that run the client calls in this process against a fake controller, which
// each test starts itself on `amb::ClientSocketPath()` once `SetUp` has made the temporary root.
// The retry pause is a setting of the client library, not of a call, so `SetUp` shortens it to 20
// ms to keep failing calls quick and `TearDown` puts 2000 ms back. A test may therefore change the
// pause without restoring it, but must restore other client settings itself.
class ClientCallTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::filesystem::create_directories(m_root("/tmp"));
    amb::SetClientRetryPause(std::chrono::milliseconds(20));
    m_log.Start(1);
  }
  void TearDown() override {
    m_log.Stop();
    amb::SetClientRetryPause(std::chrono::milliseconds(2000));
  }
  static std::string Log() { return amb::testsupport::LogCapture::Text(); }
  // Drops the header and returns the bytes after it. The message must hold at least
  // `kAmbApiHeaderSize` bytes, or the iterator range is invalid.
  static Bytes Payload(const Bytes& m) { return Bytes(m.begin() + kAmbApiHeaderSize, m.end()); }

  amb::testsupport::TempRoot m_root{"amb_client"};
  amb::testsupport::LogCapture m_log;
};

// No fake is started, so the connect itself fails. The text "Attempt" belongs to a failed exchange
// on an open connection, and its absence shows that the call gave up before that stage.
TEST_F(ClientCallTest, NothingListeningFailsAtOnceWithTheMessages) {
  SaHpiEntryIdT next = 0;
  SaHpiRptEntryT entry{};
  // A long retry pause: the call must not wait it out when nobody listens.
  amb::SetClientRetryPause(std::chrono::milliseconds(30000));
  testing::internal::CaptureStderr();
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(saHpiRptEntryGet(5, 0, &next, &entry), SA_ERR_HPI_NO_RESPONSE);
  const auto took = std::chrono::steady_clock::now() - start;
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("cAmbApiClientSession: cannot open connection to Ambrel Controller!\n"),
            std::string::npos);
  EXPECT_EQ(err.find("Attempt"), std::string::npos);
  EXPECT_NE(Log().find("Failed to open a session to the Ambrel Controller!"), std::string::npos);
  // No retry pause when nobody listens (half the pause leaves a loaded
  // machine its slack).
  EXPECT_LT(took, std::chrono::milliseconds(15000));
}

// A caller that keeps trying while the controller is away (restarting) is
// told of it once, and once when the controller is back; every call still
// answers its error.
TEST_F(ClientCallTest, AnOutageIsToldOnceAndItsEnd) {
  // Both messages counted below have to be captured, so the capture starts again with the error
  // and the warning zones.
  m_log.Start(EAL_ZONE_ERROR | EAL_ZONE_WARNING);
  const std::string failed = "Failed to open a session to the Ambrel Controller!";
  const std::string back = "Connected to the Ambrel Controller again";
  const SaErrorT ok = SA_OK;
  const SaHpiEntryIdT nextSent = SAHPI_LAST_ENTRY;
  const SaHpiRptEntryT sent{};
  // Session 5 and entry 0 are arbitrary, as the fake answers any request alike. Fresh outputs on
  // every call keep one result from hiding another.
  auto call = [] {
    SaHpiEntryIdT next = 0;
    SaHpiRptEntryT entry{};
    return saHpiRptEntryGet(5, 0, &next, &entry);
  };
  // The fake lives on the heap so that `reset()` can end it in mid-test and a new one can take the
  // same path. Its handler refers to `ok`, `nextSent` and `sent`, which are declared earlier and
  // so outlive it.
  auto serving = [&] {
    return std::make_unique<FakeController>(amb::ClientSocketPath(),
                                            [&](const Bytes&) { return Reply(7, {&ok, &nextSent, &sent}); });
  };
  // One served call comes first, so the outage that follows starts from a working connection.
  auto controller = serving();
  ASSERT_TRUE(controller->ok());
  ASSERT_EQ(call(), SA_OK);
  controller.reset();

  testing::internal::CaptureStderr();
  for (int i = 0; i < 3; ++i) EXPECT_EQ(call(), SA_ERR_HPI_NO_RESPONSE);
  const std::string err = testing::internal::GetCapturedStderr();
  // Comparing the whole text, not searching in it, proves that three failed calls printed a single
  // line.
  EXPECT_EQ(err, "cAmbApiClientSession: cannot open connection to Ambrel Controller!\n");
  EXPECT_EQ(amb::testsupport::LogCapture::Count(failed), 1) << Log();
  EXPECT_EQ(amb::testsupport::LogCapture::Count(back), 0) << Log();

  controller = serving();
  ASSERT_TRUE(controller->ok());
  // The first success ends the outage and logs the message; the second must add nothing, so the
  // count stays at 1.
  EXPECT_EQ(call(), SA_OK);
  EXPECT_EQ(call(), SA_OK);
  EXPECT_EQ(amb::testsupport::LogCapture::Count(back), 1) << Log();
  // A new outage after a recovery is told again. The counts run over the whole capture, hence 2
  // here and not 1.
  controller.reset();
  EXPECT_EQ(call(), SA_ERR_HPI_NO_RESPONSE);
  EXPECT_EQ(amb::testsupport::LogCapture::Count(failed), 2) << Log();
}

TEST_F(ClientCallTest, RptEntryGetRequestBytesAndReply) {
  SaHpiRptEntryT sent{};
  sent.EntryId = 0;
  sent.ResourceId = 4001;
  sent.ResourceTag.DataType = SAHPI_TL_TYPE_TEXT;
  sent.ResourceTag.DataLength = 3;
  std::memcpy(sent.ResourceTag.Data, "PDU", 3);
  const SaErrorT ok = SA_OK;
  const SaHpiEntryIdT next_sent = 4001;
  // `Reply` takes the request id, then pointers to the values in the order they go into the
  // payload: the result code first, then the outputs of the call.
  FakeController fake(amb::ClientSocketPath(), [&](const Bytes&) {
    return Reply(7, {&ok, &next_sent, &sent});
  });
  ASSERT_TRUE(fake.ok());
  SaHpiEntryIdT next = 0;
  SaHpiRptEntryT entry{};
  ASSERT_EQ(saHpiRptEntryGet(5, 0, &next, &entry), SA_OK);
  EXPECT_EQ(next, 4001u);
  EXPECT_EQ(entry.ResourceId, 4001u);
  // The text is read by its length of 3, since the buffer carries `DataLength` and the test does
  // not count on a terminator.
  EXPECT_EQ(std::string(reinterpret_cast<char*>(entry.ResourceTag.Data), 3), "PDU");
  const std::vector<Bytes> requests = fake.Requests();
  ASSERT_EQ(requests.size(), 1u);
  // The id 7 stands at byte 4 and the payload length 8 at byte 8, both little-endian. The payload
  // starts at byte 12 with session 5, followed by entry id 0, four bytes each.
  const Bytes expected = {0x01, 0x11, 0x00, 0x00, 0x07, 0x00, 0x00, 0x00, 0x08, 0x00,
                          0x00, 0x00, 0x05, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00};
  EXPECT_EQ(requests[0], expected);
}

// A thread that must never wait for the controller keeps its calls from
// starting: the gate's exception leaves the call before it connects, and
// the calls after the scope go through again.
TEST_F(ClientCallTest, AGateStopsThisThreadsCallsBeforeTheyConnect) {
  // A type local to the test, so `EXPECT_THROW` can match nothing but the exception thrown by the
  // gate below.
  struct Refused {};
  const SaErrorT ok = SA_OK;
  const SaHpiEntryIdT next_sent = 1;
  SaHpiRptEntryT sent{};
  FakeController fake(amb::ClientSocketPath(), [&](const Bytes&) { return Reply(7, {&ok, &next_sent, &sent}); });
  ASSERT_TRUE(fake.ok());
  SaHpiEntryIdT next = 0;
  SaHpiRptEntryT entry{};
  {
    // The gate holds from here to the end of the block, and its function runs on the thread that
    // makes the call.
    const amb::ClientCallGate gate([] { throw Refused(); });
    EXPECT_THROW(saHpiRptEntryGet(5, 0, &next, &entry), Refused);
    // Another thread's calls are not gated.
    SaErrorT other = SA_ERR_HPI_ERROR;
    // The thread is joined in the same statement, so the outputs it shares with this thread are
    // never in use by both.
    std::thread([&] { other = saHpiRptEntryGet(5, 0, &next, &entry); }).join();
    EXPECT_EQ(other, SA_OK);
  }
  // The one request is the other thread's; the gated call left nothing at the fake.
  EXPECT_EQ(fake.Requests().size(), 1u);
  EXPECT_EQ(saHpiRptEntryGet(5, 0, &next, &entry), SA_OK);
  EXPECT_EQ(fake.Requests().size(), 2u);
}

// Each case is served by its own fake, destroyed at the end of the loop body so that the next can
// listen on the same path. Malformed replies must end as no response, while a well-formed reply
// with an error code must hand that code to the caller. In both kinds the outputs stay as they
// were.
TEST_F(ClientCallTest, RefusedRepliesGiveNoResponseAndKeepTheCallersVariables) {
  const SaErrorT ok = SA_OK;
  const SaHpiEntryIdT next_sent = 9;
  SaHpiRptEntryT sent{};
  struct Case {
    const char* what;
    Bytes reply;
    SaErrorT expected;
  };
  const Bytes good = Reply(7, {&ok, &next_sent, &sent});
  Bytes truncated = good;
  // Keeps 10 payload bytes: the 4-byte result, the 4-byte next id and the first 2 bytes of the
  // entry. The length at bytes 8 and 9 is set to 10 as well, so the frame is complete in itself
  // and the refusal comes from decoding the payload, not from waiting for missing bytes.
  truncated.resize(kAmbApiHeaderSize + 10);
  truncated[8] = 10;
  truncated[9] = 0;
  const SaErrorT not_present = SA_ERR_HPI_NOT_PRESENT;
  const SaErrorT invalid_session = SA_ERR_HPI_INVALID_SESSION;
  // The last two arguments of `Reply` override the frame type and the id: the first case keeps
  // type 1 but answers with id 8, the second sends type 2. The two controller errors carry the
  // result code alone, with no outputs behind it.
  const Case cases[] = {
      {"other id", Reply(7, {&ok, &next_sent, &sent}, 1, 8), SA_ERR_HPI_NO_RESPONSE},
      {"type 2", Reply(7, {&ok, &next_sent, &sent}, 2), SA_ERR_HPI_NO_RESPONSE},
      {"payload cut short", truncated, SA_ERR_HPI_NO_RESPONSE},
      {"empty payload", amb_test::Frame(1, 7, {}), SA_ERR_HPI_NO_RESPONSE},
      {"controller error", Reply(7, {&not_present}), SA_ERR_HPI_NOT_PRESENT},
      {"invalid session", Reply(7, {&invalid_session}), SA_ERR_HPI_INVALID_SESSION},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    FakeController fake(amb::ClientSocketPath(), [&](const Bytes&) { return c.reply; });
    ASSERT_TRUE(fake.ok());
    // 77 and 55 differ from the 9 and the 0 that the replies carry, so an output written before
    // the reply was fully checked would show.
    SaHpiEntryIdT next = 77;
    SaHpiRptEntryT entry{};
    entry.ResourceId = 55;
    EXPECT_EQ(saHpiRptEntryGet(5, 0, &next, &entry), c.expected);
    EXPECT_EQ(next, 77u);
    EXPECT_EQ(entry.ResourceId, 55u);
  }
}

// Returning `std::nullopt` makes the fake end the connection without a reply, so the request is
// written but the read fails. The fixture's 20 ms pause keeps the retry short.
TEST_F(ClientCallTest, FailedReadIsRetriedOnceThenNoResponse) {
  FakeController fake(amb::ClientSocketPath(), [](const Bytes&) { return std::nullopt; });
  ASSERT_TRUE(fake.ok());
  SaHpiEntryIdT next = 0;
  SaHpiRptEntryT entry{};
  testing::internal::CaptureStderr();
  EXPECT_EQ(saHpiRptEntryGet(5, 0, &next, &entry), SA_ERR_HPI_NO_RESPONSE);
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("Session: RPC request 7, Attempt 1\n"), std::string::npos);
  EXPECT_EQ(err.find("Attempt 2"), std::string::npos);
  // The second attempt writes on the same, now closed, connection: the
  // process survives the broken pipe and no second connection is made.
  EXPECT_EQ(fake.Connections(), 1);
}

// A thread's call deadline bounds the wait for a silent controller and the
// retry pause (both far longer here), ends a call at once once it has
// passed, and holds for that thread only.
TEST_F(ClientCallTest, ThreadDeadlineBoundsEveryCallOfItsThread) {
  // `kSilent` holds a request without answering, `kClosing` ends its connection at once and
  // `kAnswering` replies. The mode is atomic because the test changes it while the fake's handler
  // is polling it.
  enum Mode { kSilent, kClosing, kAnswering };
  std::atomic<int> mode{kSilent};
  FakeController fake(amb::ClientSocketPath(), [&](const Bytes& m) -> std::optional<Bytes> {
    // This is tested once per request. A request caught in the silent loop ends unanswered even if
    // the mode turns to `kAnswering` meanwhile, so the reply goes only to requests that arrive
    // after the change.
    if (mode == kAnswering) {
      const SaErrorT ok = SA_OK;
      const SaHpiUint32T next = SAHPI_LAST_ENTRY;
      static const std::vector<uint8_t> zeros(sizeof(SaHpiRptEntryT));
      return Reply(amb_test::HeaderId(m), {&ok, &next, zeros.data()});
    }
    // Silent until the test changes the mode (a minute at most); the
    // connection then ends unanswered.
    for (int i = 0; i < 6000 && mode == kSilent; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    return std::nullopt;
  });
  ASSERT_TRUE(fake.ok());
  amb::SetClientRetryPause(std::chrono::milliseconds(30000));
  SaHpiEntryIdT next = 0;
  SaHpiRptEntryT entry{};
  using Clock = std::chrono::steady_clock;
  // A call bounded 300 ms from now ends at the deadline, well before the
  // silence or the pause would end (with a loaded machine's slack).
  const auto endsAtTheDeadline = [&](Clock::time_point start) {
    // The time is measured from the same `start` the deadline was built on. The lower limit of 250
    // ms shows that the call did wait, with 50 ms of tolerance; the upper limit is half of the 30
    // s pause.
    EXPECT_EQ(saHpiRptEntryGet(5, 0, &next, &entry), SA_ERR_HPI_NO_RESPONSE);
    const auto took = Clock::now() - start;
    EXPECT_GE(took, std::chrono::milliseconds(250));
    EXPECT_LT(took, std::chrono::milliseconds(15000));
  };
  testing::internal::CaptureStderr();
  {
    // The wait for a silent controller.
    const auto start = Clock::now();
    // The deadline belongs to this thread and ends with the block. The first call uses it up, so
    // the next call on this thread starts with it already passed.
    amb::ClientCallDeadline bound(start + std::chrono::milliseconds(300));
    endsAtTheDeadline(start);
    // Past the deadline: no connection at all.
    const int connections = fake.Connections();
    // The connection count taken just before is compared only after the other thread's call, since
    // a count read at once could miss a connection the fake has not yet accepted.
    EXPECT_EQ(saHpiRptEntryGet(5, 0, &next, &entry), SA_ERR_HPI_NO_RESPONSE);
    // Another thread is not bound by it.
    mode = kAnswering;
    // Starts as a value other than `SA_OK`, so the check below fails if the thread never stores a
    // result.
    SaErrorT other = SA_OK - 1;
    std::thread([&] { other = saHpiRptEntryGet(5, 0, &next, &entry); }).join();
    EXPECT_EQ(other, SA_OK);
    // The fake takes connections in turn: by the time the other thread's
    // is answered, one made by the call past the deadline would be counted.
    EXPECT_EQ(fake.Connections(), connections + 1);
  }
  {
    // The pause after a first attempt whose connection ended at once.
    mode = kClosing;
    // A fresh start time is needed because the first deadline is already over. Here the first
    // attempt fails at once, so nearly the whole 300 ms is spent in the retry pause, which would
    // otherwise last 30 s.
    const auto start = Clock::now();
    amb::ClientCallDeadline bound(start + std::chrono::milliseconds(300));
    endsAtTheDeadline(start);
  }
  // Out of the scope the call goes through again.
  mode = kAnswering;
  EXPECT_EQ(saHpiRptEntryGet(5, 0, &next, &entry), SA_OK);
  // Ends the capture begun above; the text itself is not examined.
  testing::internal::GetCapturedStderr();
}

// Every call here must be answered from its arguments alone, so session 1 need not exist. The fake
// is there to count connections: the check at the end fails if even one of the calls got as far as
// connecting. The exact error code matters too, since similar mistakes give different codes.
TEST_F(ClientCallTest, ClientChecksSendNothing) {
  FakeController fake(amb::ClientSocketPath(), [](const Bytes&) { return std::nullopt; });
  ASSERT_TRUE(fake.ok());
  // One entry more than the 64 a request has room for. A count of 0 and a null array are refused
  // as well.
  AmbHpiOutletStartupEntryT entries[65] = {};
  EXPECT_EQ(ambHpiOutletStartupSequenceSet(1, 65, entries), SA_ERR_HPI_INVALID_PARAMS);
  EXPECT_EQ(ambHpiOutletStartupSequenceSet(1, 0, entries), SA_ERR_HPI_INVALID_PARAMS);
  EXPECT_EQ(ambHpiOutletStartupSequenceSet(1, 1, nullptr), SA_ERR_HPI_INVALID_PARAMS);

  SaHpiSensorThresholdsT thresholds{};
  // The bad type 9 is set on a threshold marked as supported, so the check has to look at it.
  thresholds.UpMajor.IsSupported = SAHPI_TRUE;
  thresholds.UpMajor.Type = 9;
  EXPECT_EQ(saHpiSensorThresholdsSet(1, 2, 3, &thresholds), SA_ERR_HPI_INVALID_DATA);
  EXPECT_EQ(saHpiVersionGet(), 0x020302u);

  SaHpiEntryIdT next;
  SaHpiRptEntryT entry;
  // `SAHPI_LAST_ENTRY` marks the end of a walk and is not an entry to read, so a loop that passes
  // it back in gets an error instead of a request.
  EXPECT_EQ(saHpiRptEntryGet(1, SAHPI_LAST_ENTRY, &next, &entry), SA_ERR_HPI_INVALID_PARAMS);
  SaHpiSessionIdT sid;
  int security = 0;
  EXPECT_EQ(saHpiSessionOpen(SAHPI_UNSPECIFIED_DOMAIN_ID, &sid, &security), SA_ERR_HPI_INVALID_PARAMS);
  SaHpiAlarmT alarm{};
  // The same end marker gives another code here: asking for the alarm after the last one means
  // that none is present, not that the parameter is bad.
  alarm.AlarmId = SAHPI_LAST_ENTRY;
  EXPECT_EQ(saHpiAlarmGetNext(1, SAHPI_CRITICAL, SAHPI_FALSE, &alarm), SA_ERR_HPI_NOT_PRESENT);
  SaHpiCtrlStateT state{};
  state.Type = 7;
  EXPECT_EQ(saHpiControlSet(1, 2, 3, SAHPI_CTRL_MODE_MANUAL, &state), SA_ERR_HPI_INVALID_DATA);
  // An unknown control type is invalid data, but a known type with a digital state out of range is
  // an invalid parameter, and this holds in automatic mode too.
  state.Type = SAHPI_CTRL_TYPE_DIGITAL;
  state.StateUnion.Digital = 5;
  EXPECT_EQ(saHpiControlSet(1, 2, 3, SAHPI_CTRL_MODE_AUTO, &state), SA_ERR_HPI_INVALID_PARAMS);
  // The two refused area types get different codes, so they cannot be folded into one check. `sid`
  // serves merely as the output variable.
  EXPECT_EQ(saHpiIdrAreaAdd(1, 2, 3, 0xFF, &sid), SA_ERR_HPI_INVALID_DATA);
  EXPECT_EQ(saHpiIdrAreaAdd(1, 2, 3, 0xB4, &sid), SA_ERR_HPI_INVALID_PARAMS);
  EXPECT_EQ(saHpiEventGet(1, -2, nullptr, nullptr, nullptr, nullptr), SA_ERR_HPI_INVALID_PARAMS);
  SaHpiWatchdogT watchdog{};
  // A pre-timeout of 10 would fall before the start of a countdown from 5.
  watchdog.PreTimeoutInterval = 10;
  watchdog.InitialCount = 5;
  EXPECT_EQ(saHpiWatchdogTimerSet(1, 2, 3, &watchdog), SA_ERR_HPI_INVALID_DATA);
  SaHpiUint8T enabled;
  EXPECT_EQ(ambHpiSNMPEnablesGet(1, nullptr, &enabled), SA_ERR_HPI_INVALID_PARAMS);
  // Leaving out some of these outputs is allowed, as `OptionalAndCopiedOutputs` does, but leaving
  // out all three is refused.
  EXPECT_EQ(ambHpiInterfaceModeAndSpeedGet(1, 0, nullptr, nullptr, nullptr), SA_ERR_HPI_INVALID_PARAMS);
  SaHpiTextBufferT text{};
  text.DataType = SAHPI_TL_TYPE_TEXT;
  // With DHCP off the address is required. With DHCP on it may be null, but the gateway may not.
  EXPECT_EQ(ambHpiIPv4AddressSet(1, 0, 0, nullptr, &text), SA_ERR_HPI_INVALID_PARAMS);
  EXPECT_EQ(ambHpiIPv4AddressSet(1, 0, 1, &text, nullptr), SA_ERR_HPI_INVALID_PARAMS);
  // Left zeroed, so its `DataType` is not `SAHPI_TL_TYPE_TEXT`; a gateway in any such form is
  // refused.
  SaHpiTextBufferT binary{};
  EXPECT_EQ(ambHpiIPv4AddressSet(1, 0, 1, &text, &binary), SA_ERR_HPI_INVALID_PARAMS);
  // Mask 0x0005 announces two severities, so the null array is refused. With mask 0 the same null
  // is accepted, as `RequestLengthsAndLayouts` shows.
  EXPECT_EQ(ambHpiSensorTypeSet(1, 2, 3, 4, 1, 0x0005, nullptr), SA_ERR_HPI_INVALID_PARAMS);
  EXPECT_EQ(ambHpiSensorStateSeveritySet(1, 2, 3, 0, nullptr), SA_ERR_HPI_INVALID_PARAMS);
  EXPECT_EQ(ambHpiSensorCoordinatesGet(1, 2, &text, &text, &text, nullptr), SA_ERR_HPI_INVALID_PARAMS);
  // A null record that the call must send is refused rather than read.
  EXPECT_EQ(ambHpiLoginRestrictionsSet(1, nullptr), SA_ERR_HPI_INVALID_PARAMS);
  EXPECT_EQ(fake.Connections(), 0);
}

// The fake echoes the id of each request with a bare success code, so one handler serves these
// calls, none of which has outputs. The requests are kept in order of the calls, `r[0]` to `r[5]`,
// and their lengths and bytes are checked afterwards.
TEST_F(ClientCallTest, RequestLengthsAndLayouts) {
  const SaErrorT ok = SA_OK;
  FakeController fake(amb::ClientSocketPath(), [&](const Bytes& m) {
    return Reply(amb_test::HeaderId(m), {&ok});
  });
  ASSERT_TRUE(fake.ok());
  AmbHpiLoginRestrictionsT restrictions{};
  // Four different bytes make the byte order visible: little-endian gives 04 03 02 01, so the
  // payload ends in 01.
  restrictions.PasswordHistoryDepth = 0x01020304;
  ASSERT_EQ(ambHpiLoginRestrictionsSet(3, &restrictions), SA_OK);
  AmbHpiWebParametersT web{};
  ASSERT_EQ(ambHpiCurrentWebParametersSet(3, &web), SA_OK);
  AmbHpiOutletStartupEntryT one = {7, 1500};
  ASSERT_EQ(ambHpiOutletStartupSequenceSet(3, 1, &one), SA_OK);
  SaHpiTextBufferT gateway{};
  gateway.DataType = SAHPI_TL_TYPE_TEXT;
  // The null address still takes its full place in the request. The payload is 4 + 4 + 1 bytes and
  // two text buffers of 264, 537 in all.
  ASSERT_EQ(ambHpiIPv4AddressSet(3, 1, 1, nullptr, &gateway), SA_OK);
  // The severities are read in sequence, not by the bit's position. Mask 0x0005 has bits 0 and 2
  // set, and the request carries the first two elements, 1 and 2, not the elements 0 and 2, which
  // would be 1 and 3.
  const SaHpiSeverityT severities[16] = {1, 2, 3};
  ASSERT_EQ(ambHpiSensorTypeSet(3, 10, 20, 30, 1, 0x0005, severities), SA_OK);
  ASSERT_EQ(ambHpiSensorTypeSet(3, 10, 20, 30, 1, 0, nullptr), SA_OK);

  const std::vector<Bytes> r = fake.Requests();
  ASSERT_EQ(r.size(), 6u);
  EXPECT_EQ(amb_test::HeaderId(r[0]), 305u);
  EXPECT_EQ(amb_test::HeaderLength(r[0]), 39u);
  EXPECT_EQ(Payload(r[0]).back(), 0x01);  // last field, little-endian
  EXPECT_EQ(amb_test::HeaderLength(r[1]), 17u);
  // The table has a fixed size whatever the count: 4 bytes of session, 4 of count and 64 entries
  // of 8 bytes make 520.
  EXPECT_EQ(amb_test::HeaderLength(r[2]), 520u);
  const Bytes p334 = Payload(r[2]);
  // Session 3, count 1, outlet 7 and then 1500, which is 0x05DC and so travels as DC 05 00 00.
  const Bytes first = {3, 0, 0, 0, 1, 0, 0, 0, 7, 0, 0, 0, 0xDC, 0x05, 0, 0};
  EXPECT_EQ(Bytes(p334.begin(), p334.begin() + 16), first);
  EXPECT_EQ(p334[16], 0);  // entries past the count are zeros
  // DHCP on without an address: an empty text goes in its place.
  EXPECT_EQ(amb_test::HeaderLength(r[3]), 4u + 4 + 1 + 2 * 264);
  // Mask 0x0005: two severities after the count; mask 0: count 0 alone.
  const Bytes p411 = Payload(r[4]);
  // Four 4-byte ids, a 1-byte flag and the 2-byte mask put the count at byte 19. The severities
  // follow without padding at bytes 20 and 24, for 28 bytes in total.
  EXPECT_EQ(p411.size(), 4u * 4 + 1 + 2 + 1 + 8);
  EXPECT_EQ(p411[19], 2);
  EXPECT_EQ(p411[20], 1);
  EXPECT_EQ(p411[24], 2);
  EXPECT_EQ(Payload(r[5]).size(), 4u * 4 + 1 + 2 + 1);
}

// The fake always sends complete replies; what is tested is how much of them reaches the caller.
// Null outputs are skipped, an array is filled no further than its capacity or the number of
// severities received, and the elements behind that keep their old values.
TEST_F(ClientCallTest, OptionalAndCopiedOutputs) {
  const SaErrorT ok = SA_OK;
  const SaHpiUint8T autoneg = 1, duplex = 2;
  const SaHpiInt16T speed = 100;
  const SaHpiUint32T count = 3;
  AmbHpiOutletStartupEntryT sequence[64] = {};
  // Outlet numbers run from 1, so element 1 holds outlet 2. The reply carries all 64 entries
  // although its count says 3.
  for (int i = 0; i < 64; ++i) sequence[i] = {static_cast<SaHpiUint32T>(i + 1), 10u * i};
  SaHpiSeverityT three[3] = {SAHPI_CRITICAL, SAHPI_MAJOR, SAHPI_MINOR};
  const AmbHpiSensorStateSeveritiesT severities{3, three};
  FakeController fake(amb::ClientSocketPath(), [&](const Bytes& m) -> std::optional<Bytes> {
    switch (amb_test::HeaderId(m)) {
      case 180: return Reply(180, {&ok, &autoneg, &duplex, &speed});
      case 333: return Reply(333, {&ok, &count, sequence});
      case 138: return Reply(138, {&ok, &severities});
      default: return std::nullopt;
    }
  });
  ASSERT_TRUE(fake.ok());
  SaHpiInt16T got_speed = 0;
  // The two null outputs come before the speed in the reply, so they must still be decoded to find
  // the speed in its place.
  ASSERT_EQ(ambHpiInterfaceModeAndSpeedGet(1, 0, nullptr, nullptr, &got_speed), SA_OK);
  EXPECT_EQ(got_speed, 100);

  AmbHpiOutletStartupEntryT got[5] = {};
  got[2].OutletNumber = 99;
  SaHpiUint32T got_count = 0;
  // The capacity is 2 and the controller reports 3. The caller gets the full count of 3, which
  // tells it that entries are left out, but only two entries are copied.
  ASSERT_EQ(ambHpiOutletStartupSequenceGet(1, 2, &got_count, got), SA_OK);
  EXPECT_EQ(got_count, 3u);
  EXPECT_EQ(got[1].OutletNumber, 2u);
  EXPECT_EQ(got[2].OutletNumber, 99u);  // beyond the capacity: untouched

  SaHpiSeverityT array[16];
  // Mask 0x0007 names three states, so three severities are written and the 77 in `array[3]` must
  // survive.
  for (auto& s : array) s = 77;
  ASSERT_EQ(ambHpiSensorStateSeverityGet(1, 2, 3, 0x0007, array), SA_OK);
  EXPECT_EQ(array[0], SAHPI_CRITICAL);
  EXPECT_EQ(array[2], SAHPI_MINOR);
  EXPECT_EQ(array[3], 77u);
}

// A wait longer than the reply time-out, or one without limit, is made of
// exchanges that the controller ends itself within the time-out; a short
// one is sent as it is. The fake waits as long as each request asks.
TEST_F(ClientCallTest, LongEventWaitsAreMadeOfShortExchanges) {
  // Half the reply time-out is the slice; the other half is the margin a
  // loaded machine gets for each exchange.
  amb::SetClientReplyTimeout(std::chrono::milliseconds(1000));
  const std::chrono::nanoseconds slice = amb::ClientEventWaitSlice();
  // The time-out set above is 1000 ms, so the expected slice is 500 ms; the counts further down
  // are worked out from it.
  ASSERT_EQ(slice, std::chrono::milliseconds(500));
  // The handler runs on another thread than the test, so the recorded waits are touched under this
  // lock.
  std::mutex mutex;
  std::vector<SaHpiTimeoutT> waits;
  int timeoutsBeforeEvent = 3;
  FakeController fake(amb::ClientSocketPath(), [&](const Bytes& m) -> std::optional<Bytes> {
    SaHpiSessionIdT sid = 0;
    SaHpiTimeoutT wait = 0;
    // Decodes the session and the wait with the marshalling code itself, so the test does not
    // depend on byte offsets. 27 is the id of the event request.
    DemarshalRequestArgs(kAmbByteOrderLittle, FindApiDescriptor(27), m.data() + kAmbApiHeaderSize,
                         m.size() - kAmbApiHeaderSize, &sid, &wait);
    bool event = false;
    {
      std::lock_guard<std::mutex> lock(mutex);
      waits.push_back(wait);
      // The value before the decrement is compared: 3, 2 and 1 give time-outs and 0 gives the
      // event, so the fourth request is answered with it.
      event = timeoutsBeforeEvent-- == 0;
    }
    const SaErrorT timeout = SA_ERR_HPI_TIMEOUT;
    if (!event) {
      // The lock is already released here, so the sleep does not hold up `taken`.
      std::this_thread::sleep_for(std::chrono::nanoseconds(wait));
      return Reply(27, {&timeout});
    }
    const SaErrorT ok = SA_OK;
    SaHpiEventT sent{};
    sent.Source = 1000;
    const SaHpiRdrT rdr{};
    const SaHpiRptEntryT rpt{};
    const SaHpiUint32T status = 0;
    // The reply carries every output, although the caller below passes null for all but the event.
    return Reply(27, {&ok, &sent, &rdr, &rpt, &status});
  });
  ASSERT_TRUE(fake.ok());
  // Hands over the recorded waits and leaves the list empty, so each part of the test sees its own
  // requests alone.
  const auto taken = [&] {
    std::lock_guard<std::mutex> lock(mutex);
    std::vector<SaHpiTimeoutT> all;
    all.swap(waits);
    return all;
  };

  SaHpiEventT event{};
  EXPECT_EQ(saHpiEventGet(5, SAHPI_TIMEOUT_BLOCK, &event, nullptr, nullptr, nullptr), SA_OK);
  EXPECT_EQ(event.Source, 1000u);
  // Three time-outs and the event make four requests, each asking for a full slice, since a wait
  // without limit has no shorter rest.
  EXPECT_EQ(taken(), std::vector<SaHpiTimeoutT>(4, slice.count()));

  // High enough that no event arrives in the rest of the test.
  timeoutsBeforeEvent = 100;
  const auto start = std::chrono::steady_clock::now();
  // 1250 ms needs at least three exchanges, two of 500 ms and the remaining 250 ms. The count is a
  // lower limit because small timing differences may leave another short rest.
  EXPECT_EQ(saHpiEventGet(5, 1250000000, &event, nullptr, nullptr, nullptr), SA_ERR_HPI_TIMEOUT);
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(1250));
  const std::vector<SaHpiTimeoutT> parts = taken();
  ASSERT_GE(parts.size(), 3u);
  for (SaHpiTimeoutT part : parts) EXPECT_LE(part, slice.count());

  // 150 ms is below the slice, so one request carries the value unchanged.
  EXPECT_EQ(saHpiEventGet(5, 150000000, &event, nullptr, nullptr, nullptr), SA_ERR_HPI_TIMEOUT);
  EXPECT_EQ(taken(), std::vector<SaHpiTimeoutT>{150000000});
  // `TearDown` restores the retry pause but not the reply time-out, so it is set back here for
  // later tests.
  amb::SetClientReplyTimeout(std::chrono::milliseconds(35000));
}

// A server that does not run as root gets nothing: the call fails as a lost
// connection before any request is written.
TEST_F(ClientCallTest, ServerNotRunningAsRootIsRefused) {
  ASSERT_EQ(getuid(), 0u) << "needs root to start a server as another user";
  // The child gives up root before it binds, so its new user must be able to enter the root
  // directory and create the socket in its /tmp.
  ASSERT_EQ(chmod(m_root.path().c_str(), 0755), 0);
  ASSERT_EQ(chmod(m_root("/tmp").c_str(), 0777), 0);
  const std::string path = amb::ClientSocketPath();
  // The child writes one byte once it is listening. Without that signal the call could run too
  // early and fail for want of a server, not because of the server's user.
  int ready[2];
  ASSERT_EQ(pipe(ready), 0);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // The group goes first: after `setuid` the process would no longer have the right to change
    // it.
    if (setgid(65534) != 0 || setuid(65534) != 0) _exit(2);
    const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un a{};
    a.sun_family = AF_UNIX;
    std::strncpy(a.sun_path, path.c_str(), sizeof a.sun_path - 1);
    if (bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || listen(fd, 4) != 0) _exit(3);
    (void)!write(ready[1], "x", 1);
    const int c = accept(fd, nullptr, nullptr);
    char buf[64];
    const ssize_t n = c < 0 ? -1 : read(c, buf, sizeof buf);  // 0: closed unread
    // The exit code carries the verdict to the parent. A read of 0 means the client closed without
    // sending a byte; data or a failed accept or read gives 4.
    _exit(n == 0 ? 0 : 4);
  }
  char x;
  ASSERT_EQ(read(ready[0], &x, 1), 1);
  SaHpiEntryIdT next = 0;
  SaHpiRptEntryT entry{};
  testing::internal::CaptureStderr();
  EXPECT_EQ(saHpiRptEntryGet(5, 0, &next, &entry), SA_ERR_HPI_NO_RESPONSE);
  testing::internal::GetCapturedStderr();
  // The same error code is returned when nobody listens, so the log text is what proves that the
  // peer check refused this server.
  EXPECT_NE(Log().find("does not run as root"), std::string::npos);
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  close(ready[0]);
  close(ready[1]);
}

// Unknown ids are tried before any fake is listening. They give the unsupported code and not no
// response, so they are turned away without a connection, and the null argument arrays are never
// needed.
TEST_F(ClientCallTest, UnknownIdsAndComposedResourceIdGet) {
  cAmbApiClientSession session;
  const void* request[16] = {};
  void* reply[16] = {};
  EXPECT_EQ(session.DoRpc(0, request, reply), SA_ERR_HPI_UNSUPPORTED_API);
  EXPECT_EQ(session.DoRpc(496, request, reply), SA_ERR_HPI_UNSUPPORTED_API);

  const SaErrorT unsupported = SA_ERR_HPI_UNSUPPORTED_API;
  FakeController fake(amb::ClientSocketPath(), [&](const Bytes& m) {
    return Reply(amb_test::HeaderId(m), {&unsupported});
  });
  ASSERT_TRUE(fake.ok());
  SaHpiResourceIdT id = 5;
  // The null pointer is refused in the client, which is why just one request is counted at the
  // end.
  EXPECT_EQ(saHpiResourceIdGet(1, nullptr), SA_ERR_HPI_INVALID_PARAMS);
  // This call has no request of its own but is built on request 116. The unsupported code from
  // that inner request reaches the caller as `SA_ERR_HPI_UNKNOWN`, and `id` keeps its 5.
  EXPECT_EQ(saHpiResourceIdGet(1, &id), SA_ERR_HPI_UNKNOWN);
  EXPECT_EQ(id, 5u);
  const std::vector<Bytes> r = fake.Requests();
  ASSERT_EQ(r.size(), 1u);
  EXPECT_EQ(amb_test::HeaderId(r[0]), 116u);
}

// Normalizing gives a reading one defined form. An unsupported reading becomes an INT64 of 0
// whatever its type and value were, so the 3.5 here is dropped. A supported one must have a known
// type, and its value is carried over.
TEST(NormalizeSensorReadingTest, Cases) {
  SaHpiSensorReadingT in{}, out{};
  in.IsSupported = SAHPI_FALSE;
  in.Type = SAHPI_SENSOR_READING_TYPE_FLOAT64;
  in.Value.SensorFloat64 = 3.5;
  ASSERT_EQ(NormalizeSensorReading(&in, &out), SA_OK);
  EXPECT_EQ(out.Type, SAHPI_SENSOR_READING_TYPE_INT64);
  EXPECT_EQ(out.Value.SensorInt64, 0);
  in.IsSupported = SAHPI_TRUE;
  // The type counts only now that the reading is marked as supported; 7 is none of the known
  // types.
  in.Type = 7;
  EXPECT_EQ(NormalizeSensorReading(&in, &out), SA_ERR_HPI_INVALID_DATA);
  in.Type = SAHPI_SENSOR_READING_TYPE_BUFFER;
  // Distinct bytes starting at 1 make a short or shifted copy visible against the zeros of `out`.
  for (unsigned i = 0; i < SAHPI_SENSOR_BUFFER_LENGTH; ++i) in.Value.SensorBuffer[i] = static_cast<uint8_t>(i + 1);
  ASSERT_EQ(NormalizeSensorReading(&in, &out), SA_OK);
  EXPECT_EQ(std::memcmp(out.Value.SensorBuffer, in.Value.SensorBuffer, SAHPI_SENSOR_BUFFER_LENGTH), 0);
  EXPECT_EQ(NormalizeSensorReading(nullptr, &out), SA_ERR_HPI_INVALID_PARAMS);
}

}  // namespace
