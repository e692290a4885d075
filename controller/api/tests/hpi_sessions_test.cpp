// Opening, validating and closing API sessions; privileges from the user's
// roles.
#include <arpa/inet.h>
#include <netinet/in.h>

#include "controller/api/tests/api_fixture.h"
#include "controller/system/user_role_list.h"

namespace apitest {
namespace {

class Sessions : public ApiTest {
 protected:
  cAmbHpiGlobal services_;
};

TEST_F(Sessions, OpenTakesLowestFreeIdAndReclaimsDeadOwners) {
  Peer live(0, 0);
  SaHpiSessionIdT sid = 0;
  const int32_t dead = DeadPid();
  for (SaHpiSessionIdT expect = 1; expect <= 128; ++expect) {
    ASSERT_EQ(Open(services_, expect == 77 ? Peer(0, 0, dead) : live, "root", &sid), SA_OK);
    ASSERT_EQ(sid, expect);
  }
  // Full: the session of the process that is gone is closed and reused.
  ASSERT_EQ(Open(services_, live, "root", &sid), SA_OK);
  EXPECT_EQ(sid, 77u);
  EXPECT_EQ(LogCount("saHpiSessionOpen: auto-closing session 77 due to owner PID " + std::to_string(dead) +
                     " being dead\n", EAL_ZONE_INFO), 1);
  EXPECT_EQ(Open(services_, live, "root", &sid), SA_ERR_HPI_OUT_OF_SPACE);
  EXPECT_EQ(LogCount("saHpiSessionOpen: no free session slots! (out of 128)\n", EAL_ZONE_ERROR), 1);

  EXPECT_EQ(services_.saHpiSessionClose(5, live.cred), SA_OK);
  EXPECT_EQ(services_.saHpiSessionClose(5, live.cred), SA_ERR_HPI_INVALID_PARAMS);
  EXPECT_EQ(services_.saHpiSessionClose(0, live.cred), SA_ERR_HPI_INVALID_PARAMS);
  EXPECT_EQ(services_.saHpiSessionClose(129, live.cred), SA_ERR_HPI_INVALID_PARAMS);
  ASSERT_EQ(Open(services_, live, "root", &sid), SA_OK);
  EXPECT_EQ(sid, 5u);
  EXPECT_EQ(services_.saHpiSessionOpen(0, live.address, live.cred, nullptr, nullptr), SA_ERR_HPI_INVALID_PARAMS);
}

// A user other than root holds at most its share of the sessions, and all
// of them together leave root its own; root then takes every slot left.
// The session of a user's process that is gone makes room for the user.
TEST_F(Sessions, UsersShareTheSessionsAndLeaveRootItsOwn) {
  SaHpiSessionIdT sid = 0;
  const int32_t dead = DeadPid();
  for (uint32_t uid : {1001u, 1002u, 1003u}) {
    for (int i = 0; i < kAmbHpiUserSessionShare; ++i) {
      ASSERT_EQ(Open(services_, Peer(uid, uid, uid == 1001 && i == 0 ? dead : getpid()), "u", &sid), SA_OK) << uid;
    }
    EXPECT_EQ(Open(services_, Peer(uid, uid), "u", &sid), uid == 1001 ? SA_OK : SA_ERR_HPI_OUT_OF_SPACE) << uid;
  }
  EXPECT_EQ(Open(services_, Peer(1001, 1001), "u", &sid), SA_ERR_HPI_OUT_OF_SPACE);
  // A fourth user: the users other than root hold all they may.
  EXPECT_EQ(Open(services_, Peer(1004, 1004), "u", &sid), SA_ERR_HPI_OUT_OF_SPACE);
  for (int i = 0; i < kAmbHpiRootSessions; ++i) ASSERT_EQ(Open(services_, Peer(0, 0), "root", &sid), SA_OK) << i;
  EXPECT_EQ(Open(services_, Peer(0, 0), "root", &sid), SA_ERR_HPI_OUT_OF_SPACE);
  // One line for each user and kind of refusal, however often refused.
  EXPECT_EQ(LogCount("saHpiSessionOpen: uid 1002 holds 32 sessions, session refused\n", EAL_ZONE_WARNING), 1);
  EXPECT_EQ(LogCount("saHpiSessionOpen: uid 1001 holds 32 sessions, session refused\n", EAL_ZONE_WARNING), 1);
  EXPECT_EQ(LogCount("saHpiSessionOpen: no free session slots! (out of 128)\n", EAL_ZONE_ERROR), 1);
}

TEST_F(Sessions, ValidationByUserAndGroupOfTheOpener) {
  Peer alice(1000, 100);
  SaHpiSessionIdT sid = 0;
  ASSERT_EQ(Open(services_, alice, "alice", &sid), SA_OK);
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
  SaHpiTextBufferT name = Text("bob");
  ASSERT_EQ(services_.saHpiSessionOpen(0, v4, AmbPeerCredentials{0, 0, 0}, &name, &net), SA_OK);
  in.sin_port = htons(999);
  std::memcpy(v4, &in, sizeof in);
  EXPECT_TRUE(services_.ValidateSession(net, v4, AmbPeerCredentials{1, 5, 5}));
  EXPECT_FALSE(services_.ValidateSession(net, Peer(0, 0).address, Peer(0, 0).cred));
  inet_pton(AF_INET, "127.0.0.6", &in.sin_addr);
  std::memcpy(v4, &in, sizeof in);
  EXPECT_FALSE(services_.ValidateSession(net, v4, AmbPeerCredentials{0, 0, 0}));
}

TEST_F(Sessions, ForeignCloseIsRefusedAndSessionInfoReportsTheOpener) {
  SaHpiSessionIdT sid = 0;
  const int32_t opener = getpid();
  ASSERT_EQ(Open(services_, Peer(0, 0, opener), "root", &sid), SA_OK);
  AmbHpiSessionInfoT info{};
  ASSERT_EQ(services_.ambHpiSessionInfoGet(sid, &info), SA_OK);
  EXPECT_EQ(info.SessionId, sid);
  EXPECT_EQ(info.Pid, static_cast<uint32_t>(opener));
  EXPECT_EQ(info.PrivilegeMask1, 0x2u);
  EXPECT_EQ(info.PrivilegeMask2, ~uint64_t{0});
  EXPECT_EQ(cAmbHpiGlobal::TextOf(info.UserName), "root");
  EXPECT_EQ(info.PeerAddress.DataType, SAHPI_TL_TYPE_BINARY);
  EXPECT_EQ(info.PeerAddress.DataLength, kAmbPeerAddressSize);
  EXPECT_EQ(services_.ambHpiSessionInfoGet(2, &info), SA_ERR_HPI_NOT_PRESENT);
  EXPECT_EQ(services_.ambHpiSessionInfoGet(129, &info), SA_ERR_HPI_INVALID_PARAMS);
  EXPECT_EQ(services_.ambHpiSessionInfoGet(sid, nullptr), SA_ERR_HPI_INVALID_PARAMS);

  // While the opener lives, another process of the same user (one that
  // kept the id of an earlier session) cannot close it; the opener can.
  // Repeated, it is recorded once a minute: the record is on the
  // configuration partition.
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(services_.saHpiSessionClose(sid, AmbPeerCredentials{opener + 1, 0, 0}), SA_ERR_HPI_INVALID_SESSION);
  }
  EXPECT_EQ(ReadFile("/var/nvdata/_DEBUG_SESSION_SNATCH_"),
            "!!!saHpiSessionClose: session 1: opened by pid " + std::to_string(opener) + ", close by different pid " +
                std::to_string(opener + 1) + " refused\n");
  EXPECT_EQ(services_.ambHpiSessionInfoGet(sid, &info), SA_OK);
  EXPECT_EQ(services_.saHpiSessionClose(sid, AmbPeerCredentials{opener, 0, 0}), SA_OK);
  EXPECT_EQ(services_.ambHpiSessionInfoGet(sid, &info), SA_ERR_HPI_NOT_PRESENT);
  // The session of a process that is gone: any process of the user.
  ASSERT_EQ(Open(services_, Peer(0, 0, DeadPid()), "root", &sid), SA_OK);
  EXPECT_EQ(services_.saHpiSessionClose(sid, AmbPeerCredentials{opener, 0, 0}), SA_OK);
}

// Users and roles as the user and role list holds them.
class Privileges : public Sessions {
 protected:
  void SetUp() override {
    Sessions::SetUp();
    {
      std::lock_guard<std::recursive_mutex> lock(cAmbConfig::Mutex());
      g_AmbConfig.Roles.push_back(Role("NoRights", 0, 0));
      g_AmbConfig.Roles.push_back(Role("OutletOps", 0x4000, 0x4));
      auto user = [](const char* name, std::vector<std::string> roles, bool enabled, bool external) {
        cAmbUserConfig u;
        u.Name = name;
        u.Roles = std::move(roles);
        u.Enabled = enabled;
        u.ExternalUser = external;
        u.Password = "$6$salt$secrethash";
        return u;
      };
      g_AmbConfig.Users.push_back(user("nobits", {"NoRights"}, true, false));
      g_AmbConfig.Users.push_back(user("ops", {"OutletOps", "DeletedRole", "UserRole"}, true, false));
      g_AmbConfig.Users.push_back(user("gone", {"ExternalUserRole"}, false, true));
      g_AmbConfig.Users.push_back(user("plain", {}, true, false));
    }
    WriteFile("/etc/passwd",
              "root:x:0:0:root:/root:/bin/sh\n"
              "user:x:1000:1000:Regular User,Lab,555,u@example.com:/home/user:/bin/ambcli\n"
              "carol:x:1003:1003:Carol C,,,:/home/carol:/bin/ambcli\n");
    WriteFile("/etc/shadow", "root:*:1::::::\nuser:$6$x$userhash:1::::::\ncarol:!$6$y$carolhash:1::::::\n");
    list_.LoadFromFiles();
    services_.SetUserRoleList(&list_);
  }
  cAmbUserRoleListFile list_;
};

TEST_F(Privileges, SessionMasksComeFromTheUsersRoles) {
  struct Case {
    uint32_t uid;
    const char* user;
    SaErrorT result;
    uint64_t mask1;
    uint64_t mask2;
  };
  const Case cases[] = {
      {1000, "user", SA_OK, 0x37ffe3f9, 0},             // UserRole
      {0, "root", SA_OK, 0x2, ~uint64_t{0}},            // superuser, no record needed
      {1005, "nobits", SA_OK, 0x80001, 0},              // roles without bits: defaults
      {1006, "plain", SA_OK, 0x80001, 0},               // no roles at all
      {1007, "ops", SA_OK, 0x37ffe3f9 | 0x4000, 0x4},   // union; a deleted role is skipped
      {1008, "gone", SA_ERR_HPI_INVALID_STATE, 0, 0},   // disabled external user
      {1009, "", SA_ERR_HPI_NOT_PRESENT, 0, 0},         // no name to look up
  };
  for (const Case& c : cases) {
    SaHpiSessionIdT sid = 0;
    ASSERT_EQ(Open(services_, Peer(c.uid, c.uid), c.user, &sid), c.result) << c.user;
    if (c.result != SA_OK) continue;
    SaHpiUint64T m1 = 0, m2 = 0;
    ASSERT_EQ(services_.ambHpiCurrentPrivilegeMaskGet(sid, &m1, &m2), SA_OK);
    EXPECT_EQ(m1, c.mask1) << c.user;
    EXPECT_EQ(m2, c.mask2) << c.user;
    EXPECT_EQ(services_.saHpiSessionClose(sid, Peer(c.uid, c.uid).cred), SA_OK);
  }
  EXPECT_EQ(LogCount("saHpiSessionOpen: rejecting disabled external user gone\n", EAL_ZONE_WARNING), 1);
  EXPECT_EQ(LogCount("Failed to obtain information for role DeletedRole, err=-1011\n", EAL_ZONE_ERROR), 1);
  // Failed opens freed their slots.
  SaHpiSessionIdT sid = 0;
  ASSERT_EQ(Open(services_, Peer(0, 0), "root", &sid), SA_OK);
  EXPECT_EQ(sid, 1u);
  // The stored hashes never reach the log.
  EXPECT_EQ(LogText().find("hash"), std::string::npos);
}

TEST_F(Privileges, UnknownUserBecomesAnExternalUserOnce) {
  SaHpiSessionIdT sid = 0;
  ASSERT_EQ(Open(services_, Peer(1010, 1010, 4321), "dave", &sid), SA_OK);
  EXPECT_EQ(LogCount("saHpiSessionOpen***: Create an EXTERNAL user dave (dave) (uid=1010, suid=1010, pid=4321)\n",
                     EAL_ZONE_INFO), 1);
  SaHpiUint64T m1 = 0;
  ASSERT_EQ(services_.ambHpiCurrentPrivilegeMaskGet(sid, &m1, nullptr), SA_OK);  // second mask not asked
  EXPECT_EQ(m1, 0x33fe0001u);
  AmbUserEntry dave;
  ASSERT_GE(list_.GetUserByName("dave", &dave), 0);
  EXPECT_EQ(dave.Enabled, 1);
  EXPECT_EQ(dave.ExternalUser, 1);

  // An ordinary account of the system is taken with its details, not external.
  ASSERT_EQ(Open(services_, Peer(1003, 1003), "carol", &sid), SA_OK);
  AmbUserEntry carol;
  ASSERT_GE(list_.GetUserByName("carol", &carol), 0);
  EXPECT_EQ(carol.ExternalUser, 0);
  EXPECT_EQ(carol.Enabled, 0);  // locked password
  EXPECT_EQ(carol.FullName, "Carol C");

  const size_t users = g_AmbConfig.Users.size();
  ASSERT_EQ(Open(services_, Peer(1010, 1010), "dave", &sid), SA_OK);
  EXPECT_EQ(g_AmbConfig.Users.size(), users);
  EXPECT_EQ(LogCount("Create an EXTERNAL user dave"), 1);
  std::vector<std::string> roles;
  ASSERT_EQ(list_.GetUserRoles("dave", &roles), SA_OK);
  EXPECT_EQ(roles, std::vector<std::string>{"ExternalUserRole"});
  // The new user is saved with its role.
  EXPECT_NE(ReadFile("/var/nvdata/config/users.cfg").find("\"dave\""), std::string::npos);
}

TEST_F(Privileges, PrivilegeTestsAndLookups) {
  SaHpiSessionIdT ops = 0, admin = 0, plain = 0;
  ASSERT_EQ(Open(services_, Peer(1007, 1007), "ops", &ops), SA_OK);
  ASSERT_EQ(Open(services_, Peer(0, 0), "root", &admin), SA_OK);
  ASSERT_EQ(Open(services_, Peer(1006, 1006), "plain", &plain), SA_OK);

  EXPECT_TRUE(services_.HasPrivilege(ops, 0x4000));
  EXPECT_FALSE(services_.HasPrivilege(plain, 0x4000));
  EXPECT_FALSE(services_.HasPrivilege(plain, 0x24000));
  EXPECT_TRUE(services_.HasPrivilege(admin, 0x24000));
  EXPECT_TRUE(services_.HasPrivilege(0, ~uint64_t{0}));
  EXPECT_FALSE(services_.HasPrivilege(129, 0x1));
  EXPECT_FALSE(services_.HasPrivilege(100, 0x1));  // a free slot holds nothing
  // Outlet bits: bit 2 admits outlet 3 only; no administrator bypass here.
  EXPECT_TRUE(services_.HasOutletPrivilege(ops, 1u << 2));
  EXPECT_FALSE(services_.HasOutletPrivilege(ops, 1u << 3));
  EXPECT_TRUE(services_.HasOutletPrivilege(0, 1u << 3));

  SaHpiTextBufferT desc{}, full{}, phone{}, mail{};
  SaHpiUint64T m1 = 0, m2 = 0;
  SaHpiUint32T index = 0;
  SaHpiUint8T enabled = 0, external = 0;
  SaHpiTextBufferT userRole = Text("UserRole");
  ASSERT_EQ(services_.ambHpiRoleInfoGetByName(0, &userRole, &desc, &m1, &m2, &index), SA_OK);
  EXPECT_EQ(m1, 0x37ffe3f9u);
  EXPECT_EQ(m2, 0u);
  SaHpiTextBufferT missing = Text("NoSuchRole");
  EXPECT_EQ(services_.ambHpiRoleInfoGetByName(0, &missing, &desc, &m1, &m2, &index), SA_ERR_HPI_NOT_PRESENT);

  SaHpiTextBufferT empty = Text("");
  EXPECT_EQ(services_.ambHpiUserInfoGetByName(0, &empty, &full, &phone, &mail, &enabled, &external, &index),
            SA_ERR_HPI_INVALID_PARAMS);  // session 0 has no user of its own
  // Own record with an empty name; another user's needs v_user.
  ASSERT_EQ(services_.ambHpiUserInfoGetByName(plain, &empty, &full, &phone, &mail, &enabled, &external, &index),
            SA_OK);
  SaHpiTextBufferT user = Text("user");
  EXPECT_EQ(services_.ambHpiUserInfoGetByName(plain, &user, &full, &phone, &mail, &enabled, &external, &index),
            SA_ERR_HPI_INSUFFICIENT_PRIVILEGES);
  ASSERT_EQ(services_.ambHpiUserInfoGetByName(ops, &user, &full, &phone, &mail, &enabled, &external, &index), SA_OK);
  EXPECT_EQ(cAmbHpiGlobal::TextOf(full), "Regular User");
  EXPECT_EQ(cAmbHpiGlobal::TextOf(phone), "555");
  EXPECT_EQ(services_.ambHpiUserPrivilegesGet(plain, &user, &m1, &m2), SA_ERR_HPI_INSUFFICIENT_PRIVILEGES);
  SaHpiTextBufferT plainName = Text("plain");
  ASSERT_EQ(services_.ambHpiUserPrivilegesGet(plain, &plainName, &m1, &m2), SA_OK);
  EXPECT_EQ(m1, 0u);
  EXPECT_EQ(m2, 0u);

  cAmbHpiGlobal detached;  // no user list attached
  EXPECT_EQ(detached.ambHpiUserPrivilegesGet(0, &user, &m1, &m2), SA_ERR_HPI_INVALID_STATE);
}

TEST(UserRoleFiles, RoleFileWinsAndIsRewrittenInNormalForm) {
  const amb::testsupport::TempRoot tempRoot("amb_urfiles");
  const std::string root = tempRoot.path();
  std::filesystem::create_directories(root + "/etc");
  std::ofstream(root + "/etc/ambc_roles") << "# comment\n\n  Ops : 4000 :0:Outlet operators # note\nbroken line\n"
                                          << "Half:1\nAdmins:FFFFFFFFFFFFFFFF:3:Everything\n";
  std::ofstream(root + "/etc/ambc_user_roles_map") << "ops: Ops ,Admins\nops:Extra\n";
  cAmbConfig cfg;  // no directory: nothing saved, sections in memory only
  cAmbUserRoleListFile list(&cfg);
  EXPECT_EQ(list.LoadRoleList(), 0);
  EXPECT_EQ(list.LoadUserRoleMap(), 0);
  AmbRoleEntry role;
  ASSERT_EQ(list.GetRoleByName("Ops", &role), 0);
  EXPECT_EQ(role.PrivilegeMask1, 0x4000u);
  EXPECT_EQ(role.Description, "Outlet operators ");
  ASSERT_EQ(list.GetRoleByName("Admins", &role), 1);
  EXPECT_EQ(role.PrivilegeMask1, ~uint64_t{0});
  EXPECT_EQ(list.GetRoleByName("Half", &role), SA_ERR_HPI_NOT_PRESENT);
  ASSERT_EQ(cfg.Roles.size(), 2u);
  std::ifstream f(root + "/etc/ambc_roles");
  const std::string text((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
  EXPECT_EQ(text, "Ops:4000:0:Outlet operators \nAdmins:ffffffffffffffff:3:Everything\n");
  std::vector<std::string> roles;
  ASSERT_EQ(list.GetUserRoles("ops", &roles), SA_OK);
  EXPECT_EQ(roles, (std::vector<std::string>{"Ops", "Admins", "Extra"}));
  EXPECT_EQ(list.GetUserRoles("nobody", &roles), SA_ERR_HPI_NOT_PRESENT);
}

}  // namespace
}  // namespace apitest
