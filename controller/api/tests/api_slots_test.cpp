// Connection slots of the API server: replies that the peer does not take,
// the share of the slots one user may hold, root always served. Clients are
// processes of other users speaking raw frames over the real socket, against
// the service in this process and against a real controller process.
#include <cerrno>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "common/testsupport/ambc_process.h"
#include "common/testsupport/test_env.h"
#include "controller/api/api_service.h"

namespace {

// Id 420 (debug flags get): no session, open to every user.
const uint8_t kFlagsGet[12] = {1, 0x11, 0, 0, 0xa4, 0x01, 0, 0, 0, 0, 0, 0};

// Plain system calls only below: they run in children forked from this
// multi-threaded program.
int ConnectTo(const char* path) {
  const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  strncpy(addr.sun_path, path, sizeof addr.sun_path - 1);
  if (connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
    close(fd);
    return -1;
  }
  return fd;
}

enum Outcome { kAnswered = 0, kClosed = 1, kNoAnswer = 2 };

// Sends one id-420 request and waits up to `ms` for its 20-byte reply.
Outcome FlagsGet(int fd, int ms) {
  if (send(fd, kFlagsGet, sizeof kFlagsGet, MSG_NOSIGNAL) != static_cast<ssize_t>(sizeof kFlagsGet)) return kClosed;
  uint8_t reply[20];
  size_t have = 0;
  while (have < sizeof reply) {
    pollfd p{fd, POLLIN, 0};
    if (poll(&p, 1, ms) <= 0) return kNoAnswer;
    const ssize_t n = recv(fd, reply + have, sizeof reply - have, 0);
    if (n <= 0) return kClosed;
    have += static_cast<size_t>(n);
  }
  return kAnswered;
}

// Writes id-420 requests without reading any reply, until the socket takes
// no more (or `most` are sent).
void Pipeline(int fd, int most) {
  fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
  uint8_t batch[64 * sizeof kFlagsGet];
  for (size_t i = 0; i < 64; ++i) memcpy(batch + i * sizeof kFlagsGet, kFlagsGet, sizeof kFlagsGet);
  for (int sent = 0; sent < most;) {
    const ssize_t n = send(fd, batch, sizeof batch, MSG_NOSIGNAL);
    if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK) return;  // the server closed it
    if (n <= 0) {
      pollfd p{fd, POLLOUT, 0};
      if (poll(&p, 1, 300) <= 0) return;  // the server reads no more
      continue;
    }
    sent += static_cast<int>(n / sizeof kFlagsGet);
  }
}

// A process of user `uid` that opens connections; `act` runs on each and
// gives its outcome. The outcomes come back through a pipe; the process
// keeps its connections until released.
struct Client {
  pid_t pid = -1;
  int release = -1;
  std::vector<Outcome> outcomes;
};

template <typename Act>
Client StartClient(const std::string& path, uid_t uid, int connections, Act act) {
  Client c;
  int report[2], release[2];
  if (pipe(report) != 0 || pipe(release) != 0) return c;
  c.pid = fork();
  if (c.pid == 0) {
    // Keep only this client's pipe ends: the release ends of earlier clients
    // must close when the test closes them.
    for (int fd = 3; fd < 1024; ++fd) {
      if (fd != report[1] && fd != release[0]) close(fd);
    }
    if (uid != 0 && (setgid(uid) != 0 || setuid(uid) != 0)) _exit(2);
    std::vector<int> fds;
    for (int i = 0; i < connections; ++i) {
      const int fd = ConnectTo(path.c_str());
      const uint8_t outcome = static_cast<uint8_t>(fd < 0 ? kClosed : act(fd));
      if (write(report[1], &outcome, 1) != 1) _exit(3);
      fds.push_back(fd);
    }
    close(report[1]);
    char ch;
    while (read(release[0], &ch, 1) > 0) {
    }
    _exit(0);
  }
  close(report[1]);
  close(release[0]);
  uint8_t outcome;
  while (static_cast<int>(c.outcomes.size()) < connections && read(report[0], &outcome, 1) == 1) {
    c.outcomes.push_back(static_cast<Outcome>(outcome));
  }
  close(report[0]);
  c.release = release[1];
  return c;
}

void StopClient(Client& c) {
  if (c.release >= 0) close(c.release);
  if (c.pid > 0) waitpid(c.pid, nullptr, 0);
  c.release = c.pid = -1;
}

int Count(const std::vector<Outcome>& outcomes, Outcome which) {
  int n = 0;
  for (Outcome o : outcomes) n += o == which;
  return n;
}

Outcome RootFlagsGet(const std::string& path, int ms = 2000) {
  const int fd = ConnectTo(path.c_str());
  if (fd < 0) return kClosed;
  const Outcome o = FlagsGet(fd, ms);
  close(fd);
  return o;
}

// Waits up to `seconds` for `done`.
template <typename Done>
bool WaitFor(Done done, int seconds) {
  for (int i = 0; i < seconds * 50; ++i) {
    if (done()) return true;
    usleep(20000);
  }
  return done();
}

class ApiSlots : public ::testing::Test {
 protected:
  void SetUp() override {
    if (geteuid() != 0) GTEST_SKIP() << "needs root to act as other users";
  }
  // A service on its own socket; it and its services live for the whole
  // program (connection threads are detached).
  void Serve(int max_connections, int read_timeout_ms, int send_timeout_ms) {
    chmod(root_.path().c_str(), 0755);
    path_ = root_.path() + "/api.sock";
    auto* services = new cAmbHpiGlobal();
    server_ = new cAmbApiService();
    server_->SetServices(services);
    server_->SetLimits(max_connections, read_timeout_ms, send_timeout_ms);
    std::thread([s = server_, p = path_] { s->Serve(p); }).detach();
    // The file is there from the bind on, before the server listens; the
    // probe's connection is gone before the test counts any.
    ASSERT_TRUE(amb::testsupport::WaitServing(path_));
    ASSERT_TRUE(WaitFor([this] { return server_->ActiveConnections() == 0; }, 3));
    chmod(path_.c_str(), 0777);
  }
  amb::testsupport::TempRoot root_{"amb_apislots"};
  amb::testsupport::LogCapture log_{EAL_ZONE_ERROR | EAL_ZONE_WARNING};
  std::string path_;
  cAmbApiService* server_ = nullptr;
};

TEST_F(ApiSlots, PeerThatTakesNoRepliesLosesItsConnection) {
  Serve(kAmbApiMaxConnections, kAmbApiRequestReadTimeoutMs, 300);
  const int fd = ConnectTo(path_.c_str());
  ASSERT_GE(fd, 0);
  Pipeline(fd, 20000);
  // The reply that does not fit waits 300 ms, then the connection ends
  // (the server may not have taken the connection yet when the requests
  // are written: its end is looked for after the time-out).
  EXPECT_TRUE(WaitFor([this] { return log_.Count("HPI transport: timed out while sending message.") >= 1; }, 30));
  EXPECT_TRUE(WaitFor([this] { return server_->ActiveConnections() == 0; }, 5));
  close(fd);
  EXPECT_EQ(RootFlagsGet(path_), kAnswered);
}

TEST_F(ApiSlots, EachUserHoldsAQuarterAndRootIsAlwaysServed) {
  Serve(8, 30000, 300);  // a share of 2
  auto keep = [](int fd) { return FlagsGet(fd, 1000); };
  // A user's third connection is refused at once (closed, no answer).
  Client first = StartClient(path_, 65534, 3, keep);
  EXPECT_EQ(first.outcomes, (std::vector<Outcome>{kAnswered, kAnswered, kClosed}));
  EXPECT_EQ(log_.Count("AMB API: uid 65534 holds 2 connections, connection refused"), 1);
  // Three more users fill the slots.
  std::vector<Client> others;
  for (uid_t uid : {65533u, 65532u, 65531u}) {
    others.push_back(StartClient(path_, uid, 2, keep));
    EXPECT_EQ(Count(others.back().outcomes, kAnswered), 2) << uid;
  }
  // Root is served beyond them; a fifth user waits for a slot.
  EXPECT_EQ(RootFlagsGet(path_), kAnswered);
  Client waiting = StartClient(path_, 65530, 1, [](int fd) { return FlagsGet(fd, 300); });
  EXPECT_EQ(waiting.outcomes, std::vector<Outcome>{kNoAnswer});
  EXPECT_EQ(log_.Count("AMB API: 8 connections open, waiting for one to end"), 1);
  EXPECT_EQ(RootFlagsGet(path_), kAnswered);
  // A slot is freed: the waiting connection is served (its request was sent).
  StopClient(others[0]);
  Client after = StartClient(path_, 65529, 1, [](int fd) { return FlagsGet(fd, 2000); });
  EXPECT_EQ(after.outcomes, std::vector<Outcome>{kAnswered});
  StopClient(first);
  StopClient(waiting);
  StopClient(after);
  for (Client& c : others) StopClient(c);
}

// The same against a controller process: 260 connections of five users that
// pipeline requests without reading; then one user holding its quarter.
class ApiSlotsAmbc : public ::testing::Test {
 protected:
  void SetUp() override {
    if (geteuid() != 0) GTEST_SKIP() << "needs root to act as other users";
    chmod(root_.path().c_str(), 0755);
    std::filesystem::create_directories(root_("/tmp"));
    sock_ = root_("/tmp/AmbrelController");
    log_ = root_("/ambc.log");
    pid_ = amb::testsupport::SpawnAmbc(root_.path(), log_, {}, false);
    ASSERT_GT(pid_, 0);
    ASSERT_TRUE(amb::testsupport::WaitServing(sock_)) << amb::testsupport::ReadFile(log_);
  }
  void TearDown() override {
    if (pid_ > 0) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
  }
  int LogCount(const std::string& text) {
    const std::string log = amb::testsupport::ReadFile(log_);
    int n = 0;
    for (size_t at = log.find(text); at != std::string::npos; at = log.find(text, at + 1)) ++n;
    return n;
  }
  amb::testsupport::TempRoot root_{"amb_apislots_ambc"};
  std::string sock_, log_;
  pid_t pid_ = -1;
};

TEST_F(ApiSlotsAmbc, StuckReadersAreDroppedAndSharesHold) {
  std::vector<Client> pipelines;
  for (uid_t uid = 65529; uid <= 65533; ++uid) {
    pipelines.push_back(StartClient(sock_, uid, 52, [](int fd) {
      Pipeline(fd, 3000);
      return kNoAnswer;
    }));
    ASSERT_EQ(pipelines.back().outcomes.size(), 52u);
  }
  const auto stuck = std::chrono::steady_clock::now();
  // Every slot is taken, yet root is served at once.
  EXPECT_EQ(RootFlagsGet(sock_), kAnswered);
  // Within 10 s of the send time-out every stuck connection is closed, and
  // another user is served again.
  const auto bound = std::chrono::seconds(kAmbApiReplySendTimeoutMs / 1000 + 10);
  while (LogCount("HPI transport: timed out while sending message.") < 256 &&
         std::chrono::steady_clock::now() - stuck < bound) {
    usleep(100 * 1000);
  }
  EXPECT_GE(LogCount("HPI transport: timed out while sending message."), 256);
  Client probe = StartClient(sock_, 65528, 1, [](int fd) { return FlagsGet(fd, 2000); });
  EXPECT_EQ(probe.outcomes, std::vector<Outcome>{kAnswered});
  EXPECT_LT(std::chrono::steady_clock::now() - stuck, bound);
  StopClient(probe);
  EXPECT_EQ(RootFlagsGet(sock_), kAnswered);
  for (Client& c : pipelines) StopClient(c);

  // One user (none of the above) holds a quarter of the slots and gets no
  // more; root still connects.
  const int share = kAmbApiMaxConnections / 4;
  // (A loaded machine may take a while to reach the refused connection:
  // answered connections return at once, so the long wait costs nothing.)
  Client holder = StartClient(sock_, 65534, share + 1, [](int fd) { return FlagsGet(fd, 15000); });
  EXPECT_EQ(Count(holder.outcomes, kAnswered), share);
  EXPECT_EQ(holder.outcomes.back(), kClosed);
  EXPECT_EQ(RootFlagsGet(sock_), kAnswered);
  StopClient(holder);
}

}  // namespace
