// Opening, validating and closing API sessions.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "common/amb_platform.h"
#include "controller/api/hpi_global.h"

namespace {

struct Peer {
  uint8_t address[kAmbPeerAddressSize] = {};
  AmbPeerCredentials cred;
  Peer(uint32_t uid, uint32_t gid, int32_t pid = getpid()) {
    const sa_family_t family = AF_UNIX;
    std::memcpy(address, &family, sizeof family);
    cred = {pid, uid, gid};
  }
};

SaHpiTextBufferT Name(const char* name) {
  SaHpiTextBufferT t{};
  t.DataType = SAHPI_TL_TYPE_TEXT;
  t.Language = SAHPI_LANG_ENGLISH;
  t.DataLength = static_cast<SaHpiUint8T>(strlen(name));
  std::memcpy(t.Data, name, t.DataLength);
  return t;
}

// A process id that no longer exists.
int32_t DeadPid() {
  pid_t child = fork();
  if (child == 0) _exit(0);
  waitpid(child, nullptr, 0);
  return child;
}

class Sessions : public ::testing::Test {
 protected:
  void SetUp() override {
    char dir[] = "/tmp/amb_sessions_XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    root_ = dir;
    ASSERT_EQ(mkdir((root_ + "/var").c_str(), 0755), 0);
    ASSERT_EQ(mkdir((root_ + "/var/nvdata").c_str(), 0755), 0);
    amb::SetPlatformRoot(root_);
  }
  void TearDown() override { std::filesystem::remove_all(root_); }
  SaErrorT Open(const Peer& p, const char* user, SaHpiSessionIdT* sid) {
    SaHpiTextBufferT name = Name(user);
    return services_.saHpiSessionOpen(0, p.address, p.cred, &name, sid);
  }
  std::string root_;
  cAmbHpiGlobal services_;
};

TEST_F(Sessions, OpenTakesLowestFreeIdAndReclaimsDeadOwners) {
  Peer live(1000, 1000);
  SaHpiSessionIdT sid = 0;
  for (SaHpiSessionIdT expect = 1; expect <= 128; ++expect) {
    ASSERT_EQ(Open(expect == 77 ? Peer(1000, 1000, DeadPid()) : live, "alice", &sid), SA_OK);
    ASSERT_EQ(sid, expect);
  }
  // Full: the session of the process that is gone is closed and reused.
  ASSERT_EQ(Open(live, "alice", &sid), SA_OK);
  EXPECT_EQ(sid, 77u);
  EXPECT_EQ(Open(live, "alice", &sid), SA_ERR_HPI_OUT_OF_SPACE);

  EXPECT_EQ(services_.saHpiSessionClose(5, live.cred), SA_OK);
  EXPECT_EQ(services_.saHpiSessionClose(5, live.cred), SA_ERR_HPI_INVALID_PARAMS);
  EXPECT_EQ(services_.saHpiSessionClose(0, live.cred), SA_ERR_HPI_INVALID_PARAMS);
  EXPECT_EQ(services_.saHpiSessionClose(129, live.cred), SA_ERR_HPI_INVALID_PARAMS);
  ASSERT_EQ(Open(live, "alice", &sid), SA_OK);
  EXPECT_EQ(sid, 5u);
  EXPECT_EQ(services_.saHpiSessionOpen(0, live.address, live.cred, nullptr, nullptr),
            SA_ERR_HPI_INVALID_PARAMS);
}

TEST_F(Sessions, ValidationByUserAndGroupOfTheOpener) {
  Peer alice(1000, 100);
  SaHpiSessionIdT sid = 0;
  ASSERT_EQ(Open(alice, "alice", &sid), SA_OK);
  struct Case { SaHpiSessionIdT sid; Peer peer; bool valid; };
  const Case cases[] = {
      {sid, Peer(1000, 100, 4242), true},  // another process of the same user
      {sid, Peer(1001, 100), false},
      {sid, Peer(1000, 101), false},
      {sid, Peer(0, 0), false},            // not even root uses another's session
      {0, Peer(1000, 100), false},         // the controller's own session
      {2, Peer(1000, 100), false},         // not in use
      {129, Peer(1000, 100), false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(services_.ValidateSession(c.sid, c.peer.address, c.peer.cred), c.valid)
        << c.sid << " uid " << c.peer.cred.uid << " gid " << c.peer.cred.gid;
  }
  // A local peer never matches a session opened over IPv4, and IPv4 peers
  // match by address alone.
  uint8_t v4[kAmbPeerAddressSize] = {};
  sockaddr_in in{};
  in.sin_family = AF_INET;
  in.sin_port = htons(1234);
  inet_pton(AF_INET, "127.0.0.5", &in.sin_addr);
  std::memcpy(v4, &in, sizeof in);
  SaHpiSessionIdT net = 0;
  SaHpiTextBufferT name = Name("bob");
  ASSERT_EQ(services_.saHpiSessionOpen(0, v4, AmbPeerCredentials{0, 0, 0}, &name, &net), SA_OK);
  in.sin_port = htons(999);
  std::memcpy(v4, &in, sizeof in);
  EXPECT_TRUE(services_.ValidateSession(net, v4, AmbPeerCredentials{1, 5, 5}));
  EXPECT_FALSE(services_.ValidateSession(net, Peer(0, 0).address, Peer(0, 0).cred));
  inet_pton(AF_INET, "127.0.0.6", &in.sin_addr);
  std::memcpy(v4, &in, sizeof in);
  EXPECT_FALSE(services_.ValidateSession(net, v4, AmbPeerCredentials{0, 0, 0}));
}

TEST_F(Sessions, EmptyNameOfNonRootFailsAndForeignCloseIsRecorded) {
  SaHpiSessionIdT sid = 0;
  EXPECT_EQ(Open(Peer(1000, 1000), "", &sid), SA_ERR_HPI_NOT_PRESENT);
  ASSERT_EQ(Open(Peer(0, 0), "", &sid), SA_OK);  // root needs no name
  EXPECT_EQ(sid, 1u);                            // the failed open freed its id

  ASSERT_EQ(Open(Peer(1000, 1000, 100), "alice", &sid), SA_OK);
  EXPECT_EQ(services_.saHpiSessionClose(sid, AmbPeerCredentials{200, 1000, 1000}), SA_OK);
  std::ifstream f(root_ + "/var/nvdata/_DEBUG_SESSION_SNATCH_");
  std::stringstream text;
  text << f.rdbuf();
  EXPECT_EQ(text.str(),
            "!!!saHpiSessionClose: session 2: opened by pid 100, closed by different pid 200\n");
}

}  // namespace
