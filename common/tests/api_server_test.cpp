// The API server's worker pool and the account names it keeps: connections
// over a real socket to a server whose requests answer the peer's user id.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "common/api_server.h"
#include "common/api_sock.h"
#include "common/api_table.h"
#include "common/testsupport/test_env.h"

namespace {

// Answers every request with the result 0 and the peer's user id; id 27
// (an event wait, which blocks by design) first waits `block_ms`, or until
// `release` is set, counted in `inside` meanwhile.
class TestServer : public cAmbApiServer {
 public:
  std::atomic<bool> stop{false};
  std::atomic<int> block_ms{0};
  std::atomic<bool> release{false};
  std::atomic<int> inside{0};

 protected:
  bool StopRequested() const override { return stop.load(); }
  int32_t HandleMessage(cAmbStreamSock*, const AmbConnPeer& peer, const ApiDescriptor* d, int, uint8_t* buffer,
                        uint32_t& length) override {
    if (d->id == 27) {
      ++inside;
      const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(block_ms.load());
      while (!release && std::chrono::steady_clock::now() < end) std::this_thread::sleep_for(std::chrono::milliseconds(5));
      --inside;
    }
    const int32_t result = 0;
    std::memcpy(buffer, &result, 4);
    std::memcpy(buffer + 4, &peer.credentials.uid, 4);
    length = 8;
    return 0;
  }
};

class ApiServer : public ::testing::Test {
 protected:
  void SetUp() override {
    path_ = root_.path() + "/api.sock";
    serve_ = std::thread([this] { server_->Serve(path_); });
    ASSERT_TRUE(WaitFor([this] { return Connected(); }));
  }
  void TearDown() override {
    if (server_) server_->release = true;
    StopServer();
  }
  bool Connected() {
    cAmbApiClientStreamSock probe;
    return probe.ConnectLocal(path_);
  }
  // Sets the stop flag, wakes the accept wait and waits for Serve to end.
  void StopServer() {
    if (!serve_.joinable()) return;
    server_->stop = true;
    Connected();
    serve_.join();
  }
  // Sends a request of `id` on `s`; true when its reply arrives within `ms`.
  static bool Call(cAmbStreamSock& s, uint32_t id, int ms) {
    if (!s.WriteMsg(kAmbApiMsgRequest, id, nullptr, 0)) return false;
    return Answered(s, id, ms);
  }
  static bool Answered(cAmbStreamSock& s, uint32_t id, int ms) {
    static thread_local uint8_t buffer[kAmbApiMaxPayload];
    uint8_t type;
    uint32_t reply_id, length;
    int token;
    s.SetReadTimeout(ms);
    return s.ReadMsg(type, reply_id, buffer, length, token) && reply_id == id && length == 8;
  }
  // Polls `done` for up to 30 s; whether it held.
  template <typename Done>
  static bool WaitFor(Done done) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!done() && std::chrono::steady_clock::now() < deadline) usleep(10000);
    return done();
  }

  amb::testsupport::TempRoot root_{"amb_apiserver"};
  std::string path_;
  std::unique_ptr<TestServer> server_ = std::make_unique<TestServer>();
  std::thread serve_;
};

TEST_F(ApiServer, SlowClientsDoNotHoldOtherCallers) {
  // More connections than pre-started workers stay silent or sit inside a
  // long call; another caller is still answered, on a worker of its own,
  // while all of them are still held.
  server_->block_ms = 120000;
  std::vector<std::unique_ptr<cAmbApiClientStreamSock>> slow;
  int calls = 0;
  for (int i = 0; i < kAmbApiPreStartedWorkers + 2; ++i) {
    slow.push_back(std::make_unique<cAmbApiClientStreamSock>());
    ASSERT_TRUE(slow.back()->ConnectLocal(path_));
    if (i % 2 == 1) {
      ASSERT_TRUE(slow.back()->WriteMsg(kAmbApiMsgRequest, 27, nullptr, 0));
      ++calls;
    }
  }
  ASSERT_TRUE(WaitFor([&] { return server_->ActiveConnections() == static_cast<int>(slow.size()); }));
  ASSERT_TRUE(WaitFor([&] { return server_->inside == calls; }));
  for (int i = 0; i < 3; ++i) {
    cAmbApiClientStreamSock caller;
    ASSERT_TRUE(caller.ConnectLocal(path_));
    EXPECT_TRUE(Call(caller, 420, 20000)) << i;
  }
  EXPECT_EQ(server_->inside, calls);
  EXPECT_GT(server_->Workers(), static_cast<int>(slow.size()));
  server_->release = true;
}

TEST_F(ApiServer, WorkersEndWithTheAcceptLoop) {
  server_->block_ms = 400;
  cAmbApiClientStreamSock silent, inside;
  ASSERT_TRUE(silent.ConnectLocal(path_));
  ASSERT_TRUE(inside.ConnectLocal(path_));
  ASSERT_TRUE(inside.WriteMsg(kAmbApiMsgRequest, 27, nullptr, 0));
  ASSERT_TRUE(WaitFor([&] { return server_->ActiveConnections() == 2; }));
  ASSERT_TRUE(WaitFor([&] { return server_->inside == 1; }));  // the call has begun
  StopServer();
  // Serve has returned: no worker is left, no connection open.
  EXPECT_EQ(server_->Workers(), 0);
  EXPECT_EQ(server_->ActiveConnections(), 0);
  // The call that was inside got its answer; the silent connection was
  // ended rather than left to its read time-out.
  EXPECT_TRUE(Answered(inside, 27, 1000));
  pollfd p{silent.GetFd(), POLLIN, 0};
  ASSERT_EQ(poll(&p, 1, 1000), 1);
  uint8_t byte;
  EXPECT_EQ(recv(silent.GetFd(), &byte, 1, 0), 0);
  // Nothing runs on the server any more (the sanitizers see to that).
  server_.reset();
}

TEST_F(ApiServer, IdleWorkersEndWhileConnectionsKeepArriving) {
  // A burst leaves many workers; then one short connection after another
  // (a walk of the SNMP agent) is served by the worker idle for the
  // shortest time, so the others reach their lifetime and end.
  StopServer();
  server_ = std::make_unique<TestServer>();
  server_->stop = false;
  serve_ = std::thread([this] { server_->Serve(path_); });
  ASSERT_TRUE(WaitFor([this] { return Connected(); }));
  constexpr int kBurst = 3 * kAmbApiIdleWorkersKept;
  server_->block_ms = 60000;
  std::vector<std::unique_ptr<cAmbApiClientStreamSock>> burst;
  for (int i = 0; i < kBurst; ++i) {
    burst.push_back(std::make_unique<cAmbApiClientStreamSock>());
    ASSERT_TRUE(burst.back()->ConnectLocal(path_));
    ASSERT_TRUE(burst.back()->WriteMsg(kAmbApiMsgRequest, 27, nullptr, 0));
  }
  ASSERT_TRUE(WaitFor([&] { return server_->inside == kBurst; }));
  server_->release = true;
  for (auto& c : burst) ASSERT_TRUE(Answered(*c, 27, 20000));
  burst.clear();
  ASSERT_GE(server_->Workers(), kBurst);
  // Connections keep arriving, far more often than the lifetime; the
  // burst's workers are gone within seconds.
  bool few = false;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(15);
  while (!few && std::chrono::steady_clock::now() < deadline) {
    cAmbApiClientStreamSock caller;
    ASSERT_TRUE(caller.ConnectLocal(path_));
    ASSERT_TRUE(Call(caller, 420, 20000));
    few = server_->Workers() <= kAmbApiIdleWorkersKept + 1;
    usleep(20000);
  }
  EXPECT_TRUE(few) << server_->Workers() << " workers";
}

// Anonymous memory of this process (the server runs in it), in kB.
long RssAnonKb() {
  std::ifstream f("/proc/self/status");
  std::string line;
  while (std::getline(f, line)) {
    if (line.rfind("RssAnon:", 0) == 0) return std::atol(line.c_str() + 8);
  }
  return -1;
}

TEST_F(ApiServer, IdleWorkersGiveTheirBuffersBack) {
  // Eight connections open at once, each with a request of the largest
  // payload: eight workers each fill their whole buffer. Idle, they give
  // the pages back.
  constexpr int kConnections = 8;
  const std::vector<uint8_t> payload(kAmbApiMaxPayload, 0x5A);
  std::vector<std::unique_ptr<cAmbApiClientStreamSock>> conns;
  for (int i = 0; i < kConnections; ++i) {
    conns.push_back(std::make_unique<cAmbApiClientStreamSock>());
    ASSERT_TRUE(conns.back()->ConnectLocal(path_));
    ASSERT_TRUE(conns.back()->WriteMsg(kAmbApiMsgRequest, 420, payload.data(), kAmbApiMaxPayload));
  }
  for (auto& c : conns) ASSERT_TRUE(Answered(*c, 420, 5000));
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  GTEST_SKIP() << "the sanitizers' own memory follows the buffers' pages";
#endif
  const long touched = RssAnonKb();
  conns.clear();
  const long given_back = kConnections * (kAmbApiConnBufferSize / 1024) * 3 / 4;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (RssAnonKb() > touched - given_back && std::chrono::steady_clock::now() < deadline) usleep(20000);
  EXPECT_LE(RssAnonKb(), touched - given_back) << "before: " << touched << " kB";
}

TEST_F(ApiServer, WhatAPeerSendsWrongIsLoggedOnceAMinute) {
  // A peer can repeat a message the server refuses as fast as it is
  // answered: unknown calls, other message types and a wrong version, each
  // many times, make one line for the peer's user id, not one a message.
  amb::testsupport::LogCapture log(EAL_ZONE_ERROR | EAL_ZONE_WARNING | EAL_ZONE_INFO);
  cAmbApiClientStreamSock caller;
  ASSERT_TRUE(caller.ConnectLocal(path_));
  for (int i = 0; i < 20; ++i) {
    ASSERT_TRUE(caller.WriteMsg(kAmbApiMsgRequest, 0xFFFF, nullptr, 0));
    ASSERT_TRUE(caller.WriteMsg(kAmbApiMsgUnsupported, 420, nullptr, 0));
  }
  // The ones before are handled once the call after them is answered.
  ASSERT_TRUE(caller.WriteMsg(kAmbApiMsgRequest, 420, nullptr, 0));
  bool answered = false;
  for (int i = 0; i < 41 && !answered; ++i) answered = Answered(caller, 420, 20000);
  ASSERT_TRUE(answered);
  for (int i = 0; i < 20; ++i) {
    cAmbApiClientStreamSock wrong;
    ASSERT_TRUE(wrong.ConnectLocal(path_));
    const uint8_t header[kAmbApiHeaderSize] = {kAmbApiMsgRequest, 0x21};  // version 2
    ASSERT_EQ(send(wrong.GetFd(), header, sizeof header, MSG_NOSIGNAL), static_cast<ssize_t>(sizeof header));
    pollfd p{wrong.GetFd(), POLLIN, 0};
    ASSERT_EQ(poll(&p, 1, 20000), 1);  // closed by the server
  }
  const int lines = log.Count("Unsupported API called") + log.Count("Unsupported message type") +
                    log.Count("unsupported version");
  EXPECT_EQ(lines, 1) << log.Text();
}

TEST_F(ApiServer, EachConnectionCarriesItsOwnPeer) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to act as another user";
  chmod(root_.path().c_str(), 0755);
  chmod(path_.c_str(), 0777);
  // Connections of two users, one after the other on the same workers:
  // each request is answered with its own connection's user.
  for (uid_t uid : {65534u, 0u, 65533u, 0u}) {
    int pipefd[2];
    ASSERT_EQ(pipe(pipefd), 0);
    const pid_t child = fork();
    if (child == 0) {
      close(pipefd[0]);
      if (uid != 0 && (setgid(uid) != 0 || setuid(uid) != 0)) _exit(2);
      cAmbApiClientStreamSock s;
      uint32_t seen = 0xFFFFFFFF;
      uint8_t buffer[64];
      uint8_t type;
      uint32_t id, length;
      int token;
      if (s.ConnectLocal(path_) && s.WriteMsg(kAmbApiMsgRequest, 420, nullptr, 0) &&
          s.ReadMsg(type, id, buffer, length, token) && length == 8) {
        std::memcpy(&seen, buffer + 4, 4);
      }
      _exit(write(pipefd[1], &seen, 4) == 4 ? 0 : 3);
    }
    close(pipefd[1]);
    uint32_t seen = 0;
    EXPECT_EQ(read(pipefd[0], &seen, 4), 4);
    close(pipefd[0]);
    waitpid(child, nullptr, 0);
    EXPECT_EQ(seen, uid);
  }
}

// Account names: a changed password file is always seen, whether rewritten
// within the same tick of the file clock, rewritten in place with its old
// modification time put back, or replaced by another file of the same size
// and time.
TEST(ApiPeerNames, ChangedAccountsAreNeverAnsweredFromMemory) {
  amb::testsupport::TempRoot root("amb_peernames");
  const std::string file = root("/etc/passwd");
  const timespec old_time{time(nullptr) - 10, 0};
  auto write = [&](const std::string& path, const std::string& name, bool in_place) {
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | (in_place ? 0 : O_TRUNC), 0644);
    ASSERT_GE(fd, 0);
    const std::string text = "root:x:0:0::/root:/bin/sh\n" + name + ":x:1000:1000::/home/u:/bin/sh\n";
    ASSERT_EQ(pwrite(fd, text.data(), text.size(), 0), static_cast<ssize_t>(text.size()));
    const timespec times[2] = {old_time, old_time};
    if (!in_place) {
      ASSERT_EQ(futimens(fd, times), 0);
    }
    close(fd);
  };
  auto restore_time = [&] {
    const timespec times[2] = {old_time, old_time};
    ASSERT_EQ(utimensat(AT_FDCWD, file.c_str(), times, 0), 0);
  };
  // Every rewrite below keeps the size (names of five letters).
  root.Write("/etc/passwd", "");
  write(file, "alice", true);
  EXPECT_EQ(AmbPeerUserName(1000), "alice");
  EXPECT_EQ(AmbPeerUserName(0), "root");
  EXPECT_EQ(AmbPeerUserName(4242), "");
  write(file, "bobby", true);  // within the same tick, most likely
  EXPECT_EQ(AmbPeerUserName(1000), "bobby") << "rewritten at once";

  // Once the file is old enough to be kept in memory:
  restore_time();
  usleep(300 * 1000);
  EXPECT_EQ(AmbPeerUserName(1000), "bobby") << "settled";
  write(file, "carol", true);
  restore_time();
  EXPECT_EQ(AmbPeerUserName(1000), "carol") << "rewritten in place, time put back";
  usleep(300 * 1000);
  EXPECT_EQ(AmbPeerUserName(1000), "carol") << "settled";
  const std::string fresh = root("/etc/passwd.new");
  write(fresh, "dave_", false);
  restore_time();
  ASSERT_EQ(rename(fresh.c_str(), file.c_str()), 0);
  EXPECT_EQ(AmbPeerUserName(1000), "dave_") << "replaced";
  // An account file removed: no name.
  usleep(300 * 1000);
  EXPECT_EQ(AmbPeerUserName(1000), "dave_") << "settled";
  ASSERT_EQ(unlink(file.c_str()), 0);
  EXPECT_EQ(AmbPeerUserName(1000), "") << "removed";
}

}  // namespace
