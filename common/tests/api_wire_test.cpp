// Framing, marshalling engine and function table of the API wire protocol.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstddef>
#include <cstring>
#include <string>
#include <vector>

#include "common/api_sock.h"
#include "common/api_table.h"
#include "common/marshal.h"

namespace {

// A connected pair of stream sockets for one test. The destructor closes only fds[1], because
// fds[0] is handed to a cAmbStreamSock, which owns it; a test that wraps fds[1] as well must put a
// duplicate in its place.
struct SockPair {
  int fds[2];
  SockPair() { EXPECT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, fds), 0); }
  ~SockPair() { close(fds[1]); }
};

// ASSERT_EQ needs a function returning void, and a failure leaves only this helper, not the test
// that called it.
void SendBytes(int fd, const std::vector<uint8_t>& b) {
  ASSERT_EQ(write(fd, b.data(), b.size()), static_cast<ssize_t>(b.size()));
}

TEST(ApiFraming, ReadsHeaderAndPayloadArrivingInPieces) {
  SockPair p;
  cAmbStreamSock reader(p.fds[0]);
  // The header is 12 bytes: type 1, then 0x11 with the version in the high four bits and the byte
  // order in the low four, two zero bytes, the id 36 and the payload length 3, both little-endian
  // here. The payload follows at once.
  std::vector<uint8_t> msg = {1, 0x11, 0, 0, 36, 0, 0, 0, 3, 0, 0, 0, 0xAA, 0xBB, 0xCC};
  // The first cut falls inside the id, after one of its four bytes; the second, at 13, leaves the
  // header complete with one payload byte behind it.
  SendBytes(p.fds[1], {msg.begin(), msg.begin() + 5});
  SendBytes(p.fds[1], {msg.begin() + 5, msg.begin() + 13});
  SendBytes(p.fds[1], {msg.begin() + 13, msg.end()});
  static uint8_t buf[kAmbApiMaxPayload];
  uint8_t type;
  uint32_t id, len;
  int token;
  ASSERT_TRUE(reader.ReadMsg(type, id, buf, len, token));
  EXPECT_EQ(type, 1);
  EXPECT_EQ(id, 36u);
  EXPECT_EQ(len, 3u);
  EXPECT_EQ(token, kAmbByteOrderLittle);
  EXPECT_EQ(buf[2], 0xCC);
}

TEST(ApiFraming, HeaderCases) {
  static uint8_t buf[kAmbApiMaxPayload];
  uint8_t type;
  uint32_t id, len;
  int token;
  {  // big-endian sender
    SockPair p;
    cAmbStreamSock r(p.fds[0]);
    // The low four bits of 0x10 are 0, so id and length are big-endian: 00 00 00 07 is 7, where a
    // little-endian reading would give 0x07000000.
    SendBytes(p.fds[1], {1, 0x10, 0, 0, 0, 0, 0, 7, 0, 0, 0, 0});
    ASSERT_TRUE(r.ReadMsg(type, id, buf, len, token));
    EXPECT_EQ(id, 7u);
    EXPECT_EQ(len, 0u);
    EXPECT_EQ(token, kAmbByteOrderBig);
  }
  {  // version 2
    SockPair p;
    cAmbStreamSock r(p.fds[0]);
    // Apart from the version bits this is a valid empty message, so nothing else can explain the
    // refusal.
    SendBytes(p.fds[1], {1, 0x21, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0});
    EXPECT_FALSE(r.ReadMsg(type, id, buf, len, token));
  }
  {  // payload announced above the limit: refused without reading it
    SockPair p;
    cAmbStreamSock r(p.fds[0]);
    // The length bytes F4 FF 00 00 are 65524 in little-endian order. A single payload byte, 9, is
    // sent behind the header as a marker.
    SendBytes(p.fds[1], {1, 0x11, 0, 0, 1, 0, 0, 0, 0xF4, 0xFF, 0, 0, 9});
    r.SetReadTimeout(1000);  // a reader that took the payload would wait for it: fail, not hang
    EXPECT_FALSE(r.ReadMsg(type, id, buf, len, token));
    uint8_t left = 0;
    // The marker is still queued, which shows that the reader stopped right after the header.
    // MSG_DONTWAIT makes a missing byte fail the check instead of blocking.
    EXPECT_EQ(recv(p.fds[0], &left, 1, MSG_DONTWAIT), 1);
    EXPECT_EQ(left, 9);
  }
  {  // peer closes mid-header
    SockPair p;
    cAmbStreamSock r(p.fds[0]);
    SendBytes(p.fds[1], {1, 0x11, 0});
    // Shutting down the write side gives the reader end-of-file after 3 of 12 header bytes, yet
    // keeps the descriptor open for SockPair's destructor to close.
    shutdown(p.fds[1], SHUT_WR);
    EXPECT_FALSE(r.ReadMsg(type, id, buf, len, token));
  }
}

TEST(ApiFraming, WriteLimitsAndEmptyPayload) {
  SockPair p;
  // One thread both writes and reads, so the largest message has to fit into the socket buffers;
  // otherwise WriteMsg could block before ReadMsg gets its turn.
  int sz = 1 << 20;
  setsockopt(p.fds[0], SOL_SOCKET, SO_SNDBUF, &sz, sizeof sz);
  setsockopt(p.fds[1], SOL_SOCKET, SO_RCVBUF, &sz, sizeof sz);
  cAmbStreamSock w(p.fds[0]);
  cAmbStreamSock r(p.fds[1]);
  p.fds[1] = dup(p.fds[1]);  // the reader object owns the original
  static uint8_t payload[kAmbApiMaxPayload + 1];
  static uint8_t buf[kAmbApiMaxPayload];
  uint8_t type;
  uint32_t id, len;
  int token;
  // A null payload with a non-zero length is refused, and so is one byte over the limit. Neither
  // may put anything on the stream, or the next ReadMsg would find it ahead of the valid message.
  EXPECT_FALSE(w.WriteMsg(1, 5, nullptr, 4));
  EXPECT_FALSE(w.WriteMsg(1, 5, payload, kAmbApiMaxPayload + 1));
  ASSERT_TRUE(w.WriteMsg(1, 5, nullptr, 0));
  ASSERT_TRUE(r.ReadMsg(type, id, buf, len, token));
  EXPECT_EQ(len, 0u);
  // Marking the last byte shows that the payload arrives up to its very end at the exact limit.
  payload[kAmbApiMaxPayload - 1] = 0x5A;
  ASSERT_TRUE(w.WriteMsg(1, 6, payload, kAmbApiMaxPayload));
  ASSERT_TRUE(r.ReadMsg(type, id, buf, len, token));
  EXPECT_EQ(len, kAmbApiMaxPayload);
  EXPECT_EQ(buf[kAmbApiMaxPayload - 1], 0x5A);
  EXPECT_TRUE(w.Close());
  // Closing twice is allowed: the second call also reports success, and the descriptor reads as -1
  // afterwards.
  EXPECT_TRUE(w.Close());
  EXPECT_EQ(w.GetFd(), -1);
}

TEST(ApiFraming, LocalListenerReplacesLeftoverFileAndConnects) {
  char dir[] = "/tmp/amb_wire_XXXXXX";
  ASSERT_NE(mkdtemp(dir), nullptr);
  const std::string path = std::string(dir) + "/sock";
  {
    cAmbApiServerStreamSock first;
    int chmod_failed = 1;
    ASSERT_TRUE(first.CreateLocal(path, 0700, &chmod_failed));
  }  // the file stays behind
  struct stat st;
  ASSERT_EQ(stat(path.c_str(), &st), 0);
  cAmbApiServerStreamSock server;
  // Preset to 1, so that the 0 expected below can only have been written by CreateLocal.
  int chmod_failed = 1;
  ASSERT_TRUE(server.CreateLocal(path, 0777, &chmod_failed));
  // The mode is set before the socket listens: no client can meet the
  // socket with the mode it was bound with.
  EXPECT_EQ(chmod_failed, 0);
  ASSERT_EQ(stat(path.c_str(), &st), 0);
  // bind applies the process umask, which would typically leave 0755; the full 0777 needs the
  // explicit mode change.
  EXPECT_EQ(st.st_mode & 0777, 0777u);
  cAmbApiClientStreamSock client;
  // The kernel queues the connection on the listening socket, so connecting succeeds before Accept
  // is called and one thread can play both sides.
  ASSERT_TRUE(client.ConnectLocal(path));
  cAmbStreamSock* conn = server.Accept();
  ASSERT_NE(conn, nullptr);
  uint8_t peer[128];
  EXPECT_TRUE(conn->GetPeerAddress(peer));
  EXPECT_TRUE(client.WriteMsg(1, 2, "x", 1));
  // The message was written before this call, so data is already waiting and the result is 0.
  EXPECT_EQ(conn->WaitForData(), 0);
  // The caller owns the socket object that Accept returns.
  delete conn;
  unlink(path.c_str());
  rmdir(dir);
  cAmbApiClientStreamSock none;
  // The socket file has been removed, so there is nothing to connect to. The next path, at 200
  // characters, is longer than the 108 bytes that a Linux local socket address has for it.
  EXPECT_FALSE(none.ConnectLocal(path));
  EXPECT_FALSE(none.ConnectLocal(std::string(200, 'a')));
}

// A burst of connections (an SNMP walk makes one per call) waits in the
// listening socket's queue while the server is busy: none is refused.
TEST(ApiFraming, LocalListenerQueuesABurstOfConnections) {
  char dir[] = "/tmp/amb_wire_XXXXXX";
  ASSERT_NE(mkdtemp(dir), nullptr);
  const std::string path = std::string(dir) + "/sock";
  cAmbApiServerStreamSock server;
  int chmod_failed = 1;
  ASSERT_TRUE(server.CreateLocal(path, 0777, &chmod_failed));
  AmbStreamAddress address;
  ASSERT_TRUE(MakeLocalStreamAddress(path, address));
  // Accept is never called in this test, so all 100 connections have to fit in the queue together.
  constexpr int kBurst = 100;
  std::vector<int> fds;
  for (int i = 0; i < kBurst; ++i) {
    // On a non-blocking socket, connect reports a full queue at once with an error; a blocking one
    // would wait and hang the test.
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    ASSERT_GE(fd, 0);
    fds.push_back(fd);
    EXPECT_EQ(connect(fd, reinterpret_cast<const sockaddr*>(&address.addr), address.addrlen), 0)
        << "connection " << i << ": " << strerror(errno);
  }
  for (int fd : fds) close(fd);
  unlink(path.c_str());
  rmdir(dir);
}

// ---- engine, with a record of our own ----
struct TestRec {
  // Element 0 of kElems; it gives the number of entries in list.
  uint8_t count;
  // Element 1 of kElems; it selects the union member that travels.
  uint32_t kind;
  union {
    int16_t small;
    uint64_t big;
    uint8_t bytes[3];
  } u;
  // Demarshal allocates this block, and MarshalRelease frees it and sets the pointer back to null.
  uint16_t* list;
  double f;
};
const MarshalType kBytes3 = MarshalArrayType(3, 1, &kMarshalUint8);
// The case values are compared with the discriminator and may have gaps: 0, 1 and 7 exist here, so
// 5 has no case. The list end entry is required, as no length is passed along.
const MarshalType kCases[] = {MarshalCase(0, &kMarshalInt16), MarshalCase(1, &kMarshalUint64),
                              MarshalCase(7, &kBytes3), MarshalListEnd()};
// The 1 is the position of the discriminator, kind, in the enclosing element list, not a byte
// offset.
const MarshalType kUnion = MarshalUnionType(1, kCases);
// The 0 is likewise the position of the count element; the second argument is the size of one
// entry in memory.
const MarshalType kList = MarshalVarArrayType(0, sizeof(uint16_t), &kMarshalUint16);
// The order here is the order on the wire, and kUnion and kList refer to elements by position.
// Moving or inserting an element before them means adapting their indexes too.
const MarshalType kElems[] = {MarshalElement(offsetof(TestRec, count), &kMarshalUint8),
                              MarshalElement(offsetof(TestRec, kind), &kMarshalUint32),
                              MarshalElement(offsetof(TestRec, u), &kUnion),
                              MarshalElement(offsetof(TestRec, list), &kList),
                              MarshalElement(offsetof(TestRec, f), &kMarshalFloat64),
                              MarshalListEnd()};
const MarshalType kTestRec = MarshalStructType(kElems, sizeof(TestRec));

TEST(MarshalEngine, RoundTripsUnionAndVariableArray) {
  uint16_t items[2] = {0x0102, 0xBEEF};
  TestRec in{};
  in.count = 2;
  in.kind = 1;
  in.u.big = 0x1122334455667788ull;
  in.list = items;
  in.f = 2.5;
  uint8_t buf[64];
  const int n = Marshal(&kTestRec, &in, buf, sizeof buf);
  // Count 1, kind 4, the selected 8-byte member, two list entries of 2 bytes and the double 8 make
  // 25; padding in the struct is not sent.
  ASSERT_EQ(n, 1 + 4 + 8 + 2 * 2 + 8);
  EXPECT_EQ(buf[1], 1);     // little-endian kind
  EXPECT_EQ(buf[5], 0x88);  // low byte of the union value first
  // The buffer is one byte short, 24 for 25, and the result is -1 rather than a partial length.
  EXPECT_EQ(Marshal(&kTestRec, &in, buf, n - 1), -1);  // no room

  TestRec out{};
  ASSERT_EQ(Demarshal(kAmbByteOrderLittle, &kTestRec, &out, buf, n), n);
  EXPECT_EQ(out.u.big, in.u.big);
  ASSERT_NE(out.list, nullptr);
  EXPECT_EQ(out.list[1], 0xBEEF);
  EXPECT_EQ(out.f, 2.5);
  MarshalRelease(&kTestRec, &out);
  EXPECT_EQ(out.list, nullptr);

  // Cut short by one byte, or with extra bytes behind.
  TestRec cut{};
  EXPECT_EQ(Demarshal(kAmbByteOrderLittle, &kTestRec, &cut, buf, n - 1), -1);
  uint8_t longer[64] = {};
  std::memcpy(longer, buf, n);
  // The result is the number of bytes consumed, 25 of the 30 offered; bytes behind the record are
  // no error, and a caller can see them from the difference.
  EXPECT_EQ(Demarshal(kAmbByteOrderLittle, &kTestRec, &cut, longer, n + 5), n);
  MarshalRelease(&kTestRec, &cut);

  // A discriminator without a case fails both ways.
  in.kind = 5;
  EXPECT_EQ(Marshal(&kTestRec, &in, buf, sizeof buf), -1);
  // Count 0 and kind 5 in little-endian order, followed by two bytes that no case can claim.
  uint8_t bad[] = {0, 5, 0, 0, 0, 1, 2};
  EXPECT_EQ(Demarshal(kAmbByteOrderLittle, &kTestRec, &cut, bad, sizeof bad), -1);

  // Count 0 with a null list encodes the count only... and decodes to an empty block.
  TestRec empty{};
  // Kind 7 selects the 3-byte array, so the record takes 1 + 4 + 3 + 0 + 8 = 16 bytes.
  empty.kind = 7;
  const int m = Marshal(&kTestRec, &empty, buf, sizeof buf);
  EXPECT_EQ(m, 1 + 4 + 3 + 8);
  TestRec back{};
  ASSERT_EQ(Demarshal(kAmbByteOrderLittle, &kTestRec, &back, buf, m), m);
  EXPECT_EQ(back.count, 0);
  // Even an empty list decodes to a block of its own, so MarshalRelease is needed for count 0 as
  // well.
  EXPECT_NE(back.list, nullptr);
  MarshalRelease(&kTestRec, &back);
  // A count far beyond what the payload holds fails without a huge block.
  uint8_t huge[] = {255, 0, 0, 0, 0, 1, 0};
  // Count 255 asks for 510 bytes of list entries, but kind 0 and its 2-byte member have already
  // used up the 7-byte payload.
  EXPECT_EQ(Demarshal(kAmbByteOrderLittle, &kTestRec, &back, huge, sizeof huge), -1);
}

TEST(MarshalEngine, BigEndianSenderAndBadDescriptors) {
  const uint8_t wire[] = {1, 2, 3, 4, 5, 6, 7, 8};
  uint64_t v = 0;
  // The byte order passed in is that of the sender: the same eight bytes give two different
  // values.
  ASSERT_EQ(Demarshal(kAmbByteOrderBig, &kMarshalUint64, &v, wire, 8), 8);
  EXPECT_EQ(v, 0x0102030405060708ull);
  ASSERT_EQ(Demarshal(kAmbByteOrderLittle, &kMarshalUint64, &v, wire, 8), 8);
  EXPECT_EQ(v, 0x0807060504030201ull);

  uint8_t buf[16];
  uint32_t x = 1;
  // Each of these descriptors is invalid for one reason: an array of no elements, a struct without
  // an element list, a union with no enclosing struct to supply its discriminator, and an unknown
  // type code. Both directions must return -1.
  const MarshalType zero_array = MarshalArrayType(0, 4, &kMarshalUint32);
  const MarshalType no_list = MarshalStructType(nullptr, 4);
  const MarshalType loose_union = MarshalUnionType(0, kCases);
  const MarshalType unknown{99};
  for (const MarshalType* t : {&zero_array, &no_list, &loose_union, &unknown}) {
    EXPECT_EQ(Marshal(t, &x, buf, sizeof buf), -1);
    EXPECT_EQ(Demarshal(kAmbByteOrderLittle, t, &x, buf, sizeof buf), -1);
  }
  // A count element that comes after the variable array.
  struct Late { uint16_t* list; uint8_t count; };
  // Index 1 names count, which follows the list. A decoder would reach the list before knowing its
  // length, so a count has to come first.
  const MarshalType late_list = MarshalVarArrayType(1, 2, &kMarshalUint16);
  const MarshalType late_elems[] = {MarshalElement(offsetof(Late, list), &late_list),
                                    MarshalElement(offsetof(Late, count), &kMarshalUint8),
                                    MarshalListEnd()};
  const MarshalType late = MarshalStructType(late_elems, sizeof(Late));
  // A null list with count 0 is valid in itself, as shown above, so only the element order can
  // cause the failure.
  Late l{nullptr, 0};
  EXPECT_EQ(Marshal(&late, &l, buf, sizeof buf), -1);
  EXPECT_TRUE(IsSimpleType(eMarshalFloat64));
  EXPECT_FALSE(IsSimpleType(eMarshalStruct));
}

// ---- the function table ----
TEST(ApiTable, RecordWireSizesMatchTheDocumentedSizes) {
  // The sizes are the sums of the encoded fields, without padding. An entity path, for example,
  // has 16 entries of 4 + 4 bytes, which gives 128.
  struct { const MarshalType* t; const char* name; long size; } records[] = {
      {&kMarshal_SaHpiTextBufferT, "SaHpiTextBufferT", 264},
      {&kMarshal_SaHpiEntityPathT, "SaHpiEntityPathT", 128},
      {&kMarshal_SaHpiResourceInfoT, "SaHpiResourceInfoT", 28},
      {&kMarshal_SaHpiRptEntryT, "SaHpiRptEntryT", 441},
      {&kMarshal_SaHpiDomainInfoT, "SaHpiDomainInfoT", 346},
      {&kMarshal_SaHpiDrtEntryT, "SaHpiDrtEntryT", 9},
      {&kMarshal_SaHpiEventLogInfoT, "SaHpiEventLogInfoT", 35},
      {&kMarshal_SaHpiSensorEnableChangeEventT, "SaHpiSensorEnableChangeEventT", 18},
      {&kMarshal_SaHpiHpiSwEventT, "SaHpiHpiSwEventT", 272},
      {&kMarshal_SaHpiOemEventT, "SaHpiOemEventT", 268},
      {&kMarshal_SaHpiFumiEventT, "SaHpiFumiEventT", 9},
      {&kMarshal_SaHpiCtrlRecTextT, "SaHpiCtrlRecTextT", 275},
      {&kMarshal_SaHpiCtrlRecOemT, "SaHpiCtrlRecOemT", 274},
      {&kMarshal_SaHpiCtrlStateStreamT, "SaHpiCtrlStateStreamT", 9},
      {&kMarshal_SaHpiIdrFieldT, "SaHpiIdrFieldT", 277},
      {&kMarshal_SaHpiWatchdogT, "SaHpiWatchdogT", 27},
      {&kMarshal_SaHpiAlarmT, "SaHpiAlarmT", 689},
      {&kMarshal_SaHpiConditionT, "SaHpiConditionT", 672},
      {&kMarshal_SaHpiNameT, "SaHpiNameT", 258},
      {&kMarshal_SaHpiAnnouncementT, "SaHpiAnnouncementT", 690},
      {&kMarshal_SaHpiDimiTestResultsT, "SaHpiDimiTestResultsT", 289},
      {&kMarshal_SaHpiFumiSourceInfoT, "SaHpiFumiSourceInfoT", 1072},
      {&kMarshal_SaHpiFumiBankInfoT, "SaHpiFumiBankInfoT", 817},
      {&kMarshal_SaHpiFumiServiceImpactDataT, "SaHpiFumiServiceImpactDataT", 664},
      {&kMarshal_SaHpiFumiComponentInfoT, "SaHpiFumiComponentInfoT", 817},
      {&kMarshal_SaHpiFumiLogicalBankInfoT, "SaHpiFumiLogicalBankInfoT", 1615},
      {&kMarshal_SaHpiFumiLogicalComponentInfoT, "SaHpiFumiLogicalComponentInfoT", 1622},
      {&kMarshal_SaHpiLoadIdT, "SaHpiLoadIdT", 268},
      {&kMarshal_AmbHpiLoginRestrictionsT, "AmbHpiLoginRestrictionsT", 35},
      {&kMarshal_AmbHpiWebParametersT, "AmbHpiWebParametersT", 13},
      {&kMarshal_AmbHpiMeasurementUnitsT, "AmbHpiMeasurementUnitsT", 3},
      {&kMarshal_AmbHpiIpduInstrumentsT, "AmbHpiIpduInstrumentsT", 20},
      {&kMarshal_AmbHpiOutletStartupEntryT, "AmbHpiOutletStartupEntryT", 8},
      {&kMarshal_AmbHpiSessionInfoT, "AmbHpiSessionInfoT", 560},
      {&kMarshal_AmbHpiSensorLogEntryT, "AmbHpiSensorLogEntryT", 50},
      {&kMarshal_AmbHpiExtendedSensorRdrT, "AmbHpiExtendedSensorRdrT", 586},
      {&kMarshal_AmbHpiHandlerConfigParamT, "AmbHpiHandlerConfigParamT", 510},
      {&kMarshal_AmbHpiHandlerInfoT, "AmbHpiHandlerInfoT", 168},
  };
  for (const auto& r : records) EXPECT_EQ(MarshalFixedWireSize(r.t), r.size) << r.name;
  // In memory the record takes 592 bytes against 586 on the wire, so it cannot be sent as a plain
  // copy of the struct.
  EXPECT_EQ(sizeof(AmbHpiExtendedSensorRdrT), 592u);

  // Records whose size depends on the selected case.
  SaHpiSensorReadingT reading{};
  reading.IsSupported = 1;
  reading.Type = 2;
  reading.Value.SensorFloat64 = 230.5;
  uint8_t buf[2048];
  // One byte for IsSupported, 4 for Type and 8 for the float64 make 13. Type 3 below selects a
  // 32-byte buffer instead, hence 37.
  EXPECT_EQ(Marshal(&kMarshal_SaHpiSensorReadingT, &reading, buf, sizeof buf), 13);
  reading.Type = 3;
  EXPECT_EQ(Marshal(&kMarshal_SaHpiSensorReadingT, &reading, buf, sizeof buf), 37);
  SaHpiCtrlStateT state{};
  state.Type = 5;
  // Type 5 selects no case of the control state union, so the record cannot be encoded.
  EXPECT_EQ(Marshal(&kMarshal_SaHpiCtrlStateT, &state, buf, sizeof buf), -1);
}

TEST(ApiTable, ParameterListsOfSampleFunctions) {
  EXPECT_EQ(FindApiDescriptor(0), nullptr);
  EXPECT_EQ(FindApiDescriptor(496), nullptr);
  // The ids run from 1 to 495 without a gap, and the ids on either side yield null.
  for (uint32_t id = 1; id <= 495; ++id) {
    const ApiDescriptor* d = FindApiDescriptor(id);
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->id, id);
    EXPECT_NE(d->reply[0], nullptr) << id;  // the result is always there
    const bool sessionless = id == 1 || id == 129 || id == 130 || id == 344 || id == 420 || id == 421;
    EXPECT_EQ(d->has_session, !sessionless) << id;
  }
  EXPECT_STREQ(FindApiDescriptor(36)->name, "saHpiSensorReadingGet");
  EXPECT_STREQ(FindApiDescriptor(495)->name, "ambHpiAlarmGetName");

  uint8_t buf[kAmbApiMaxPayload];
  uint32_t sid = 3, rid = 4, num = 5;
  // The arguments are passed by address in parameter order; three 32-bit ids make 12 bytes.
  EXPECT_EQ(MarshalRequestArgs(FindApiDescriptor(36), buf, &sid, &rid, &num), 12);
  SaErrorT rv = 0;
  SaHpiSensorReadingT reading{};
  reading.Type = 2;
  SaHpiEventStateT es = 0;
  // The result takes 4 bytes, the float64 reading 13 and the event state 2, together 19.
  EXPECT_EQ(MarshalReplyArgs(FindApiDescriptor(36), buf, &rv, &reading, &es), 19);
  // A function without request parameters encodes to 0 bytes, so no argument array is needed.
  EXPECT_EQ(MarshalRequest(FindApiDescriptor(130), buf, nullptr), 0);
  EXPECT_EQ(MarshalRequest(FindApiDescriptor(420), buf, nullptr), 0);

  // A failing result travels alone, whatever the reply list holds.
  rv = -1009;
  EXPECT_EQ(MarshalReplyArgs(FindApiDescriptor(17), buf, &rv), 4);
  // -1009 is 0xFFFFFC0F in two's complement, sent low byte first.
  EXPECT_EQ(std::memcmp(buf, "\x0F\xFC\xFF\xFF", 4), 0);
  SaErrorT got = 0;
  uint32_t untouched = 77;
  // Decoding stops after the failing result. The output behind it keeps its old value, so a caller
  // must check the result before using any other output.
  EXPECT_EQ(DemarshalReplyArgs(kAmbByteOrderLittle, FindApiDescriptor(16), buf, 4, &got, &untouched), 4);
  EXPECT_EQ(got, -1009);
  EXPECT_EQ(untouched, 77u);

  rv = 0;
  uint32_t count = 64;
  static AmbHpiOutletStartupEntryT seq[64];
  // The count precedes the array and sets its length: 64 entries of 8 bytes are 512.
  EXPECT_EQ(MarshalReplyArgs(FindApiDescriptor(333), buf, &rv, &count, seq), 4 + 4 + 512);
  // Input-output parameters: the control state of id 47.
  const ApiDescriptor* d47 = FindApiDescriptor(47);
  // The slot packs two small numbers, 1 in the high byte and 2 in the low byte, so its value is
  // 0x0102.
  EXPECT_EQ(d47->inout[0], (1 << 8) | 2);
  EXPECT_EQ(d47->inout[1], 0xFFFF);
}

}  // namespace
