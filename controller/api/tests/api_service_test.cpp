// The controller's API service and dispatcher over real sockets.
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "common/api_sock.h"
#include "common/api_table.h"
#include "controller/api/api_dispatch.h"
#include "controller/api/api_service.h"

namespace {

// Stands in for the session and sensor families: session 7 belongs to root.
class TestServices : public cAmbHpiGlobal {
 public:
  bool ValidateSession(SaHpiSessionIdT sid, const uint8_t*, const AmbPeerCredentials& c) override {
    return sid == 7 && c.uid == 0 && c.gid == 0;
  }
  SaErrorT saHpiSensorReadingGet(SaHpiSessionIdT, SaHpiUint32T, SaHpiUint32T,
                                 SaHpiSensorReadingT* r, SaHpiEventStateT* es) override {
    r->IsSupported = 1;
    r->Type = 2;
    r->Value.SensorFloat64 = 1.5;
    *es = 0x0004;
    return SA_OK;
  }
  SaErrorT ambHpiSensorStateSeveritySet(SaHpiSessionIdT, SaHpiUint32T, SaHpiUint32T, SaHpiUint16T,
                                        const AmbHpiSensorStateSeveritiesT* s) override {
    last_count = s->NumberOfSeverities;
    return SA_OK;
  }
  SaErrorT ambHpiSensorStateSeverityGet(SaHpiSessionIdT, SaHpiUint32T, SaHpiUint32T, SaHpiUint16T,
                                        AmbHpiSensorStateSeveritiesT* s) override {
    for (int i = 0; i < 16; ++i) s->Severities[i] = 100 + i;
    return SA_OK;
  }
  // Blocks longer than the server's read time-out, as an event wait does.
  SaErrorT saHpiEventGet(SaHpiSessionIdT, SaHpiInt64T, SaHpiEventT*, SaHpiRdrT*, SaHpiRptEntryT*,
                         SaHpiUint32T* queue_status) override {
    usleep(block_us);
    *queue_status = 1;
    return SA_OK;
  }
  int last_count = -1;
  useconds_t block_us = 0;
};

std::string MakeTempDir() {
  char dir[] = "/tmp/amb_apisvc_XXXXXX";
  EXPECT_NE(mkdtemp(dir), nullptr);
  return dir;
}

// One server per test on its own socket; the server and its services live
// for the whole test program (connection threads are detached).
struct Server {
  std::string dir;
  std::string path;
  TestServices* services = new TestServices();
  cAmbApiService* svc = new cAmbApiService();
  explicit Server(int max_connections = kAmbApiMaxConnections,
                  int read_timeout_ms = kAmbApiRequestReadTimeoutMs) {
    dir = MakeTempDir();
    chmod(dir.c_str(), 0755);  // other users' processes connect too
    path = dir + "/AmbrelController";
    svc->SetServices(services);
    svc->SetLimits(max_connections, read_timeout_ms);
    std::thread([s = svc, p = path] { s->Serve(p); }).detach();
    // Serving once a connect succeeds (the file exists from the bind on).
    for (int i = 0; i < 500; ++i) {
      cAmbApiClientStreamSock probe;
      if (probe.ConnectLocal(path)) break;
      usleep(10000);
    }
  }
  // The socket file goes; the detached server keeps waiting harmlessly.
  ~Server() { std::filesystem::remove_all(dir); }
};

struct Reply {
  bool ok = false;
  uint8_t type = 0;
  uint32_t id = 0;
  std::vector<uint8_t> payload;
  int32_t Result() const {
    int32_t r = 0;
    if (payload.size() >= 4) std::memcpy(&r, payload.data(), 4);
    return r;
  }
};

Reply Exchange(cAmbStreamSock& s, uint32_t id, const std::vector<uint8_t>& payload, uint8_t type = 1) {
  Reply r;
  if (!s.WriteMsg(type, id, payload.data(), payload.size())) return r;
  static thread_local uint8_t buf[kAmbApiMaxPayload];
  uint32_t len;
  int token;
  r.ok = s.ReadMsg(r.type, r.id, buf, len, token);
  if (r.ok) r.payload.assign(buf, buf + len);
  return r;
}

Reply Call(const std::string& path, uint32_t id, const std::vector<uint8_t>& payload) {
  cAmbApiClientStreamSock s;
  if (!s.ConnectLocal(path)) return Reply{};
  return Exchange(s, id, payload);
}

std::vector<uint8_t> U32s(std::initializer_list<uint32_t> values) {
  std::vector<uint8_t> out;
  for (uint32_t v : values)
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
  return out;
}

TEST(ApiDispatcher, SessionChecksAndUnsupportedIds) {
  Server s;
  struct Case { uint32_t id; std::vector<uint8_t> payload; int32_t result; size_t size; };
  std::vector<uint8_t> short9 = U32s({7, 1, 2});
  short9.pop_back();
  const Case cases[] = {
      {36, U32s({0, 1, 2}), -1014, 4},     // session 0 never valid over the socket
      {36, U32s({9, 1, 2}), -1014, 4},
      {36, U32s({7, 1, 2}), 0, 19},        // result, float reading, event state
      {5, U32s({7, 0}), -1002, 4},
      {5, U32s({9, 0}), -1014, 4},
      {110, {}, -1002, 4},                 // no case: not even decoded
      {9, short9, -1009, 4},
      {0, {}, -1002, 4},
      {496, {}, -1002, 4},
  };
  for (const Case& c : cases) {
    Reply r = Call(s.path, c.id, c.payload);
    ASSERT_TRUE(r.ok) << c.id;
    EXPECT_EQ(r.type, 1);
    EXPECT_EQ(r.id, c.id);
    EXPECT_EQ(r.Result(), c.result) << c.id;
    EXPECT_EQ(r.payload.size(), c.size) << c.id;
  }
  struct stat st;
  ASSERT_EQ(stat(s.path.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0777u);
}

TEST(ApiDispatcher, SeverityListsAndDispatcherCells) {
  Server s;
  auto sev_set = [&](uint16_t mask, uint8_t n) {
    std::vector<uint8_t> p = U32s({7, 1, 2});
    p.push_back(static_cast<uint8_t>(mask));
    p.push_back(static_cast<uint8_t>(mask >> 8));
    p.push_back(n);
    for (uint8_t i = 0; i < n; ++i) {
      auto v = U32s({i});
      p.insert(p.end(), v.begin(), v.end());
    }
    return Call(s.path, 139, p);
  };
  EXPECT_EQ(sev_set(0x0005, 2).Result(), 0);
  EXPECT_EQ(s.services->last_count, 2);
  EXPECT_EQ(sev_set(0x0005, 3).Result(), -1009);
  EXPECT_EQ(sev_set(0x0005, 40).Result(), -1009);  // count beyond the payload

  std::vector<uint8_t> get = U32s({7, 1, 2});
  get.push_back(0x07);
  get.push_back(0x00);
  Reply r = Call(s.path, 138, get);
  ASSERT_EQ(r.Result(), 0);
  ASSERT_EQ(r.payload.size(), 4u + 1 + 3 * 4);
  EXPECT_EQ(r.payload[4], 3);
  EXPECT_EQ(r.payload[13], 102);

  // Test cells: the carried session must be the peer's own.
  EXPECT_EQ(Call(s.path, 381, U32s({0})).Result(), -1014);
  EXPECT_EQ(Call(s.path, 381, U32s({9})).Result(), -1014);
  // Test text cell: all zero before any set, then what was set.
  Reply before = Call(s.path, 381, U32s({7}));
  ASSERT_EQ(before.Result(), 0);
  ASSERT_EQ(before.payload.size(), 4u + 264);
  std::vector<uint8_t> text = U32s({7, 3, 25});
  text.push_back(2);
  text.push_back('h');
  text.push_back('i');
  text.resize(4 + 264, 0);
  EXPECT_EQ(Call(s.path, 380, text).Result(), 0);
  Reply after = Call(s.path, 381, U32s({7}));
  EXPECT_EQ(after.payload[4 + 8], 2);
  EXPECT_EQ(after.payload[4 + 9], 'h');

  EXPECT_EQ(Call(s.path, 421, U32s({0x12})).Result(), 0);
  Reply flags = Call(s.path, 420, {});
  ASSERT_EQ(flags.payload.size(), 8u);
  EXPECT_EQ(flags.payload[4], 0x12);
}

TEST(ApiService, ConnectionsAreIndependent) {
  Server s;
  cAmbApiClientStreamSock silent;
  ASSERT_TRUE(silent.ConnectLocal(s.path));  // never sends anything
  cAmbApiClientStreamSock a;
  ASSERT_TRUE(a.ConnectLocal(s.path));
  // Two requests back to back on one connection, then an unknown type.
  std::vector<uint8_t> two;
  for (uint32_t id : {5u, 36u}) {
    auto body = U32s({7, 1, 2});
    const uint8_t hdr[] = {1, 0x11, 0, 0, static_cast<uint8_t>(id), 0, 0, 0, 12, 0, 0, 0};
    two.insert(two.end(), hdr, hdr + 12);
    two.insert(two.end(), body.begin(), body.end());
  }
  ASSERT_EQ(write(a.GetFd(), two.data(), two.size()), static_cast<ssize_t>(two.size()));
  static uint8_t buf[kAmbApiMaxPayload];
  uint8_t type;
  uint32_t id, len;
  int token;
  ASSERT_TRUE(a.ReadMsg(type, id, buf, len, token));
  EXPECT_EQ(id, 5u);
  ASSERT_TRUE(a.ReadMsg(type, id, buf, len, token));
  EXPECT_EQ(id, 36u);
  EXPECT_EQ(len, 19u);
  Reply odd = Exchange(a, 36, {}, 5);
  ASSERT_TRUE(odd.ok);
  EXPECT_EQ(odd.type, 2);
  EXPECT_EQ(odd.payload.size(), 0u);
  EXPECT_EQ(Exchange(a, 36, U32s({7, 1, 2})).Result(), 0);  // still open
  // Over-long announced payload: the connection ends without a reply.
  // The server closes at once; a server that waited for the payload would
  // be seen here as no close within the deadline, not as a hang.
  const uint8_t big[] = {1, 0x11, 0, 0, 36, 0, 0, 0, 0xF4, 0xFF, 0, 0};
  ASSERT_EQ(write(a.GetFd(), big, sizeof big), 12);
  pollfd p{a.GetFd(), POLLIN, 0};
  ASSERT_EQ(poll(&p, 1, 2000), 1);
  uint8_t byte;
  EXPECT_EQ(recv(a.GetFd(), &byte, 1, 0), 0);
}

TEST(ApiDispatcher, NonRootPeerIsRefusedSessionlessRequests) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to act as another user";
  Server s;
  ASSERT_EQ(Call(s.path, 421, U32s({0x12})).Result(), 0);
  // A child process running as another user makes the requests.
  int pipefd[2];
  ASSERT_EQ(pipe(pipefd), 0);
  pid_t child = fork();
  if (child == 0) {
    close(pipefd[0]);
    int32_t results[9] = {};
    if (setgid(65534) != 0 || setuid(65534) != 0) _exit(2);
    results[0] = Call(s.path, 130, {}).Result();                // exit
    results[1] = Call(s.path, 129, U32s({7})).Result();         // debug level
    results[2] = Call(s.path, 36, U32s({7, 1, 2})).Result();    // root's session
    results[3] = Call(s.path, 344, U32s({1})).Result();         // session info
    results[4] = Call(s.path, 421, U32s({0x34})).Result();      // debug flags set
    Reply flags = Call(s.path, 420, {});                        // debug flags get
    results[5] = flags.Result();
    results[6] = flags.payload.size() == 8 ? flags.payload[4] : -1;
    results[7] = Call(s.path, 379, U32s({7})).Result();         // root's session again
    std::vector<uint8_t> verify = U32s({0});                      // session 0 in its place,
    verify.resize(4 + 1 + 2 * 264, 0);                            // flag and two texts
    results[8] = Call(s.path, 315, verify).Result();
    _exit(write(pipefd[1], results, sizeof results) == sizeof results ? 0 : 3);
  }
  close(pipefd[1]);
  int32_t results[9] = {};
  ASSERT_EQ(read(pipefd[0], results, sizeof results), static_cast<ssize_t>(sizeof results));
  int status = 0;
  waitpid(child, &status, 0);
  EXPECT_EQ(results[0], -1014);
  EXPECT_EQ(results[1], -1014);
  EXPECT_EQ(results[2], -1014);
  EXPECT_EQ(results[3], -1014);
  EXPECT_EQ(results[4], -1014);
  EXPECT_EQ(results[5], 0);
  EXPECT_EQ(results[6], 0x12);  // unchanged by the refused set
  EXPECT_EQ(results[7], -1014);
  EXPECT_EQ(results[8], -1014);
  EXPECT_EQ(cAmbApiService::DebugFlags(), 0x12u);
}

TEST(ApiDispatcher, PeerWithoutCredentialsIsRefused) {
  // A descriptor that is no socket has no peer credentials (and no address).
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  auto* conn = new cAmbStreamSock(fds[0]);
  cAmbApiService svc;
  TestServices services;  // outlives every call below: nothing runs detached here
  svc.SetServices(&services);
  static uint8_t buffer[kAmbApiConnBufferSize];
  AmbConnPeer peer;
  AmbReadConnPeer(conn->GetFd(), peer);
  for (uint32_t id : {1u, 36u, 420u}) {
    uint32_t length = 0;
    EXPECT_EQ(svc.HandleMessage(conn, peer, FindApiDescriptor(id), kAmbByteOrderLittle, buffer, length),
              -1014)
        << id;
  }
  delete conn;
  close(fds[1]);
}

TEST(ApiService, IdleReadersTimeOutAndTheConnectionCapHolds) {
  Server s(/*max_connections=*/2, /*read_timeout_ms=*/1000);
  s.services->block_us = 1500 * 1000;
  // A call that blocks by design longer than the read time-out is answered.
  cAmbApiClientStreamSock waiter;
  ASSERT_TRUE(waiter.ConnectLocal(s.path));
  Reply event = Exchange(waiter, 27, U32s({7, 1000, 0}));
  ASSERT_TRUE(event.ok);
  EXPECT_EQ(event.Result(), 0);
  waiter.Close();
  for (int i = 0; i < 200 && s.svc->ActiveConnections() != 0; ++i) usleep(10000);

  // Two silent clients fill the cap; root (this process) is still served,
  // and the silent ones are dropped for not sending a request. (The shares
  // of other users: api_slots_test.cpp.)
  cAmbApiClientStreamSock silent1, silent2, third;
  ASSERT_TRUE(silent1.ConnectLocal(s.path));
  ASSERT_TRUE(silent2.ConnectLocal(s.path));
  for (int i = 0; i < 200 && s.svc->ActiveConnections() != 2; ++i) usleep(10000);
  ASSERT_EQ(s.svc->ActiveConnections(), 2);
  ASSERT_TRUE(third.ConnectLocal(s.path));
  auto req = U32s({7, 1, 2});
  ASSERT_TRUE(third.WriteMsg(1, 36, req.data(), req.size()));
  static uint8_t buf[kAmbApiMaxPayload];
  uint8_t type;
  uint32_t id, len;
  int token;
  ASSERT_TRUE(third.ReadMsg(type, id, buf, len, token));
  EXPECT_EQ(id, 36u);
  EXPECT_FALSE(silent1.ReadMsg(type, id, buf, len, token));  // closed by the server
  EXPECT_FALSE(silent2.ReadMsg(type, id, buf, len, token));
}

TEST(ApiDispatcher, EveryMethodMatchesItsTableEntry) {
  for (uint32_t id = 1; id <= kApiLastId; ++id) {
    const ApiDescriptor* d = FindApiDescriptor(id);
    const AmbApiMethod& m = FindApiMethod(id);
    if (m.invoke == nullptr) continue;
    // Expected arguments: session, inputs (input-output ones excepted), outputs.
    std::vector<const MarshalType*> in, out;
    std::vector<bool> inout(32, false);
    const size_t first = d->has_session ? 1 : 0;
    for (uint16_t pair : d->inout)
      if (pair != 0xFFFF) inout[(pair & 0xFF) + first] = true;
    size_t k = 0;
    for (size_t i = 0; d->request[i]; ++i)
      if (!inout[i]) in.push_back(d->request[i]);
    for (size_t j = 1; d->reply[j]; ++j) out.push_back(d->reply[j]);
    ASSERT_EQ(m.arg_count, in.size() + out.size()) << d->name;
    for (const MarshalType* t : in) {
      const bool scalar = IsSimpleType(t->kind);
      EXPECT_EQ(m.args[k].pointer, !scalar) << d->name << " argument " << k;
      const size_t size = t->kind == eMarshalArray ? t->size : MarshalMemorySize(t);
      EXPECT_EQ(m.args[k].size, size) << d->name << " argument " << k;
      ++k;
    }
    for (const MarshalType* t : out) {
      EXPECT_TRUE(m.args[k].pointer) << d->name << " argument " << k;
      const size_t size = t->kind == eMarshalArray ? t->size : MarshalMemorySize(t);
      EXPECT_EQ(m.args[k].size, size) << d->name << " argument " << k;
      ++k;
    }
    // The dispatcher's parameter storage holds every parameter of the id.
    size_t total = 64 * 3 + 64;  // alignment and the 16-slot severity list
    for (size_t i = 0; d->request[i]; ++i) total += MarshalMemorySize(d->request[i]) + 16;
    for (size_t j = 0; d->reply[j]; ++j) total += MarshalMemorySize(d->reply[j]) + 16;
    EXPECT_LT(total, 16384u) << d->name;
  }
}

}  // namespace
