// Sessions over the real API socket: the dispatcher with the real API
// services object, clients in their own processes.
#include <signal.h>
#include <sys/stat.h>
#include <sys/un.h>

#include <thread>

#include "common/api_sock.h"
#include "controller/api/tests/api_fixture.h"
#include "controller/api/api_service.h"
#include "common/testsupport/ambc_process.h"

namespace apitest {
namespace {

std::vector<uint8_t> Request(uint32_t id, std::initializer_list<uint32_t> values) {
  std::vector<uint8_t> msg = {1, 0x11, 0, 0};
  auto put = [&msg](uint32_t v) {
    for (int i = 0; i < 4; ++i) msg.push_back(static_cast<uint8_t>(v >> (8 * i)));
  };
  put(id);
  put(static_cast<uint32_t>(values.size() * 4));
  for (uint32_t v : values) put(v);
  return msg;
}

// One request/reply exchange with plain system calls only (safe in a child
// forked from this multi-threaded program). The reply payload, or empty.
std::vector<uint8_t> RawCall(const char* path, const std::vector<uint8_t>& request) {
  std::vector<uint8_t> reply;
  int fd = socket(AF_UNIX, SOCK_STREAM, 0);
  if (fd < 0) return reply;
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  strncpy(addr.sun_path, path, sizeof addr.sun_path - 1);
  if (connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0 &&
      write(fd, request.data(), request.size()) == static_cast<ssize_t>(request.size())) {
    uint8_t buf[4096];
    size_t have = 0;
    while (have < sizeof buf) {
      ssize_t n = read(fd, buf + have, sizeof buf - have);
      if (n <= 0) break;
      have += static_cast<size_t>(n);
      if (have >= 12) {
        uint32_t len = 0;
        std::memcpy(&len, buf + 8, 4);
        if (have >= 12 + len) {
          reply.assign(buf + 12, buf + 12 + len);
          break;
        }
      }
    }
  }
  close(fd);
  return reply;
}

int32_t I32(const std::vector<uint8_t>& p, size_t at) {
  int32_t v = -1;
  if (p.size() >= at + 4) std::memcpy(&v, p.data() + at, 4);
  return v;
}
uint64_t U64(const std::vector<uint8_t>& p, size_t at) {
  uint64_t v = 0;
  if (p.size() >= at + 8) std::memcpy(&v, p.data() + at, 8);
  return v;
}

// A process holding one session: it opens it, reports the result code and
// id through a pipe and lives until its release pipe closes.
struct Holder {
  pid_t pid = -1;
  int32_t result = -1;
  uint32_t session = 0;
  int release = -1;
};

Holder StartHolder(const std::string& path, uid_t uid = 0) {
  const std::vector<uint8_t> open = Request(1, {1});
  int report[2], release[2];
  Holder h;
  if (pipe(report) != 0 || pipe(release) != 0) return h;
  h.pid = fork();
  if (h.pid == 0) {
    // Keep only this holder's pipe ends: the release ends of earlier holders
    // must close when the test closes them.
    for (int fd = 3; fd < 1024; ++fd) {
      if (fd != report[1] && fd != release[0]) close(fd);
    }
    if (uid != 0 && (setgid(uid) != 0 || setuid(uid) != 0)) _exit(2);
    const std::vector<uint8_t> reply = RawCall(path.c_str(), open);
    int32_t out[2] = {I32(reply, 0), I32(reply, 4)};
    if (write(report[1], out, sizeof out) != sizeof out) _exit(3);
    char c;
    while (read(release[0], &c, 1) > 0) {
    }
    _exit(0);
  }
  close(report[1]);
  close(release[0]);
  int32_t in[2] = {-1, 0};
  if (read(report[0], in, sizeof in) == sizeof in) {
    h.result = in[0];
    h.session = static_cast<uint32_t>(in[1]);
  }
  close(report[0]);
  h.release = release[1];
  return h;
}

void StopHolder(Holder& h) {
  if (h.release >= 0) close(h.release);
  if (h.pid > 0) waitpid(h.pid, nullptr, 0);
  h.release = -1;
  h.pid = -1;
}

class Socket : public ApiTest {
 protected:
  void SetUp() override {
    if (geteuid() != 0) GTEST_SKIP() << "needs root to act as other users";
    ApiTest::SetUp();
    chmod(root_.c_str(), 0755);
    path_ = root_ + "/api.sock";
    // Server and services live for the whole program: connection threads
    // are detached.
    services_ = new cAmbHpiGlobal();
    server_ = new cAmbApiService();
    server_->SetServices(services_);
    std::thread([s = server_, p = path_] { s->Serve(p); }).detach();
    // The file is there from the bind on, before the server listens.
    ASSERT_TRUE(amb::testsupport::WaitServing(path_));
    chmod(path_.c_str(), 0777);
  }
  std::string path_;
  cAmbHpiGlobal* services_ = nullptr;
  cAmbApiService* server_ = nullptr;
};

TEST_F(Socket, SessionTableFillsAndReclaimsSessionsOfExitedHolders) {
  std::vector<Holder> holders;
  for (uint32_t expect = 1; expect <= 128; ++expect) {
    holders.push_back(StartHolder(path_));
    ASSERT_EQ(holders.back().result, 0) << expect;
    ASSERT_EQ(holders.back().session, expect);
  }
  const std::vector<uint8_t> open = Request(1, {1});
  std::vector<uint8_t> reply = RawCall(path_.c_str(), open);
  EXPECT_EQ(I32(reply, 0), SA_ERR_HPI_OUT_OF_SPACE);
  EXPECT_EQ(reply.size(), 4u);  // no id without success

  const pid_t gone = holders[40].pid;
  StopHolder(holders[40]);
  Holder next = StartHolder(path_);
  EXPECT_EQ(next.result, 0);
  EXPECT_EQ(next.session, 41u);
  EXPECT_EQ(LogCount("saHpiSessionOpen: auto-closing session 41 due to owner PID " + std::to_string(gone) +
                         " being dead\n",
                     EAL_ZONE_INFO),
            1);
  StopHolder(next);
  for (Holder& h : holders) StopHolder(h);
}

TEST_F(Socket, SessionsBelongToTheirUserAndSessionZeroIsNeverValid) {
  // The peer's name comes from the root's own account file, as the user
  // list's does, not from the machine's.
  WriteFile("/etc/passwd", "root:x:0:0::/root:/bin/sh\nalice:x:1000:1000::/home/alice:/bin/sh\n");
  Holder alice = StartHolder(path_, 1000);
  ASSERT_EQ(alice.result, 0);
  const uint32_t sid = alice.session;
  std::string name;
  EXPECT_TRUE(services_->GetSessionUserName(sid, name));
  EXPECT_EQ(name, "alice");
  // The same session from another user: -1014, the method is not reached.
  int report[2];
  ASSERT_EQ(pipe(report), 0);
  const std::vector<uint8_t> domain = Request(4, {sid});
  pid_t bob = fork();
  if (bob == 0) {
    close(report[0]);
    if (setgid(1001) != 0 || setuid(1001) != 0) _exit(2);
    int32_t r = I32(RawCall(path_.c_str(), domain), 0);
    if (write(report[1], &r, sizeof r) != sizeof r) _exit(3);
    _exit(0);
  }
  close(report[1]);
  int32_t fromBob = 0;
  ASSERT_EQ(read(report[0], &fromBob, sizeof fromBob), static_cast<ssize_t>(sizeof fromBob));
  close(report[0]);
  waitpid(bob, nullptr, 0);
  EXPECT_EQ(fromBob, SA_ERR_HPI_INVALID_SESSION);
  EXPECT_GE(LogCount("ValidateSession: session " + std::to_string(sid) + " credentials mismatch\n"), 1);

  // Session 0 over the socket, also for the firewall check that carries its
  // session in its first field.
  std::vector<uint8_t> verify = Request(315, {0});
  verify.push_back(0);                              // IPv6 flag
  for (int t = 0; t < 2; ++t) {                     // two empty text buffers
    for (int i = 0; i < 4 + 4 + 1 + 255; ++i) verify.push_back(i == 0 ? 3 : 0);
  }
  const uint32_t len = static_cast<uint32_t>(verify.size() - 12);
  std::memcpy(verify.data() + 8, &len, 4);
  EXPECT_EQ(I32(RawCall(path_.c_str(), verify), 0), SA_ERR_HPI_INVALID_SESSION);
  std::memcpy(verify.data() + 12, &sid, 4);  // another user's session
  EXPECT_EQ(I32(RawCall(path_.c_str(), verify), 0), SA_ERR_HPI_INVALID_SESSION);
  EXPECT_EQ(I32(RawCall(path_.c_str(), Request(4, {0})), 0), SA_ERR_HPI_INVALID_SESSION);
  EXPECT_EQ(I32(RawCall(path_.c_str(), Request(252, {0})), 0), SA_ERR_HPI_INVALID_SESSION);

  // A root session: administrator and every outlet.
  std::vector<uint8_t> opened = RawCall(path_.c_str(), Request(1, {1}));
  ASSERT_EQ(I32(opened, 0), 0);
  const uint32_t mine = static_cast<uint32_t>(I32(opened, 4));
  std::vector<uint8_t> masks = RawCall(path_.c_str(), Request(252, {mine}));
  ASSERT_EQ(I32(masks, 0), 0);
  EXPECT_EQ(U64(masks, 4), 0x2u);
  EXPECT_EQ(U64(masks, 12), ~uint64_t{0});
  std::vector<uint8_t> info = RawCall(path_.c_str(), Request(344, {sid}));
  ASSERT_EQ(I32(info, 0), 0);
  EXPECT_EQ(static_cast<uint32_t>(I32(info, 12)), 1000u);  // SessionId, Pid, Uid
  StopHolder(alice);
}

}  // namespace
}  // namespace apitest
