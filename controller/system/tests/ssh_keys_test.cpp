// The SSH authorized keys of device users: "/home/NAME/.ssh/authorized_keys"
// under the platform root, written by the controller as root in folders its
// users own, and the key file a caller names.
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "controller/system/service_config.h"
#include "controller/system/tests/service_fixture.h"
#include "controller/system/user_role_list.h"

namespace systemtest {
namespace {

namespace fs = std::filesystem;

constexpr uid_t kBob = 1000;
constexpr const char* kBobKey = "ssh-ed25519 AAAAC3NzaC1lZDI1NTE5AAAAIA bob@laptop";

class SshKeys : public ServiceTest {
 protected:
  void SetUp() override {
    ServiceTest::SetUp();
    fs::create_directories(root_ + "/tmp");
    std::ofstream(amb::SysPath("/etc/passwd"), std::ios::app)
        << "bob:x:1000:1000:Bob:/home/bob:/bin/sh\ncarol:x:1001:1001::/home/carol:/bin/sh\n"
           "dave:x:1002:1002::/home/dave:/bin/sh\n";
    MakeHome("bob", kBob);
    {
      std::lock_guard<std::recursive_mutex> lock(cAmbConfig::Mutex());
      cAmbUserConfig bob;
      bob.Name = "bob";
      bob.Roles = {"UserRole"};
      g_AmbConfig.Users.push_back(bob);
    }
  }
  void MakeHome(const std::string& user, uid_t uid) {
    const std::string home = root_ + "/home/" + user;
    fs::create_directories(home);
    ASSERT_EQ(chown(home.c_str(), uid, uid), 0);
  }
  // A file of the root with `text`, owned by `uid`, mode `mode`.
  std::string Owned(const std::string& path, const std::string& text, uid_t uid, mode_t mode = 0644) {
    WriteFile(path, text);
    const std::string file = amb::SysPath(path);
    EXPECT_EQ(chown(file.c_str(), uid, uid), 0);
    EXPECT_EQ(chmod(file.c_str(), mode), 0);
    return path;
  }
  SaErrorT SetKey(SaHpiSessionIdT session, const std::string& user, const std::string& path) {
    const SaHpiTextBufferT name = apitest::Text(user), file = apitest::Text(path);
    return services_.ambHpiUserSSHPublicKeySet(session, &name, &file);
  }
  // The count, or the error.
  int Count(const std::string& user, SaHpiSessionIdT session = 0) {
    const SaHpiTextBufferT name = apitest::Text(user);
    SaHpiUint32T count = 0;
    const SaErrorT rv = services_.ambHpiUserSSHPublicKeyCountGet(session, &name, &count);
    return rv == SA_OK ? static_cast<int>(count) : rv;
  }
  std::string Source(const std::string& user, SaHpiUint32T index) {
    const SaHpiTextBufferT name = apitest::Text(user);
    SaHpiTextBufferT source{};
    EXPECT_EQ(services_.ambHpiUserSSHPublicKeySourceGet(0, &name, index, &source), SA_OK);
    return cAmbHpiGlobal::TextOf(source);
  }
  struct stat Stat(const std::string& path) {
    struct stat st {};
    lstat(amb::SysPath(path).c_str(), &st);
    return st;
  }
  // The user's stored keys; null when the users section was never saved.
  AmbJson StoredKeys(const std::string& user) {
    std::ifstream in(dir_ + "/users.cfg");
    const AmbJson users = AmbJson::parse(in, nullptr, false);
    for (const AmbJson& u : users.is_array() ? users : AmbJson::array()) {
      if (u["Name"] == user) return u.value("SSHPublicKeys", AmbJson::array());
    }
    return AmbJson();
  }
  // A session of bob's (peer user id 1000, the role "UserRole").
  SaHpiSessionIdT BobSession() {
    users_.LoadFromFiles();
    services_.SetUserRoleList(&users_);
    SaHpiSessionIdT sid = 0;
    EXPECT_EQ(Open(services_, apitest::Peer(kBob, kBob), "bob", &sid), SA_OK);
    return sid;
  }

  cAmbUserRoleListFile users_;
};

TEST_F(SshKeys, AKeyReplacesOnlyTheKeyOfTheSameSource) {
  EXPECT_EQ(Count("bob"), SA_ERR_HPI_NOT_PRESENT);
  EXPECT_EQ(SetKey(0, "bob", Owned("/tmp/k1.pub", std::string(kBobKey) + "\nsecond line\n", 0)), SA_OK);
  EXPECT_EQ(Stat("/home/bob/.ssh").st_mode & 07777, 0755u);
  EXPECT_EQ(Stat("/home/bob/.ssh").st_uid, kBob);
  EXPECT_EQ(Stat("/home/bob/.ssh/authorized_keys").st_mode & 07777, 0600u);
  EXPECT_EQ(Stat("/home/bob/.ssh/authorized_keys").st_uid, kBob);
  EXPECT_EQ(ReadFile("/home/bob/.ssh/authorized_keys"), std::string(kBobKey) + "\n");  // the first line only
  EXPECT_EQ(StoredKeys("bob"), AmbJson::array({kBobKey}));
  EXPECT_EQ(Count("bob"), 1);
  EXPECT_EQ(Source("bob", 0), "bob@laptop");

  // The comment "a" occurs in the first key's text, but that key's source
  // is another: a second key.
  EXPECT_EQ(SetKey(0, "bob", Owned("/tmp/k2.pub", "ssh-ed25519 AAAAC3NzaC1lZDI1NTE5AAAAIB a", 0)), SA_OK);
  EXPECT_EQ(Count("bob"), 2);
  EXPECT_EQ(Source("bob", 1), "a");
  // A new key of the same source replaces the old one.
  EXPECT_EQ(SetKey(0, "bob", Owned("/tmp/k3.pub", "ssh-rsa AAAAB3NzaC1yc2E\tbob@laptop", 0)), SA_OK);
  EXPECT_EQ(ReadFile("/home/bob/.ssh/authorized_keys"),
            "ssh-rsa AAAAB3NzaC1yc2E\tbob@laptop\nssh-ed25519 AAAAC3NzaC1lZDI1NTE5AAAAIB a\n");
  EXPECT_EQ(StoredKeys("bob").size(), 2u);

  // A key without a source would match every line.
  const std::string keys = ReadFile("/home/bob/.ssh/authorized_keys");
  EXPECT_EQ(SetKey(0, "bob", Owned("/tmp/k4.pub", "ssh-ed25519AAAA", 0)), SA_ERR_HPI_INVALID_PARAMS);
  EXPECT_EQ(SetKey(0, "bob", Owned("/tmp/k5.pub", "ssh-ed25519 AAAA ", 0)), SA_ERR_HPI_INVALID_PARAMS);
  EXPECT_EQ(ReadFile("/home/bob/.ssh/authorized_keys"), keys);

  // A file whose last line has no line feed: that line counts.
  WriteFile("/home/bob/.ssh/authorized_keys", "k1 one\nk2 two\nk3 three");
  EXPECT_EQ(Count("bob"), 3);
  EXPECT_EQ(Source("bob", 2), "three");
  EXPECT_EQ(Source("bob", 7), "");  // past the end: the count only

  // An empty path removes the keys.
  EXPECT_EQ(SetKey(0, "bob", ""), SA_OK);
  EXPECT_FALSE(fs::exists(amb::SysPath("/home/bob/.ssh/authorized_keys")));
  EXPECT_EQ(StoredKeys("bob"), AmbJson::array());
  EXPECT_EQ(Count("bob"), SA_ERR_HPI_NOT_PRESENT);
  EXPECT_EQ(SetKey(0, "bob", ""), SA_OK);
}

// "/home/" + name must be the home of an ordinary account, a real folder
// of that account's.
TEST_F(SshKeys, OnlyTheHomeOfAnOrdinaryAccountIsUsed) {
  fs::create_directories(root_ + "/root");
  fs::create_directories(root_ + "/home/nobody");
  fs::create_directory_symlink(root_ + "/home/bob", root_ + "/home/carol");  // carol's home is bob's
  fs::create_directories(root_ + "/home/dave");                            // dave's belongs to root
  const std::string key = Owned("/tmp/k.pub", kBobKey, 0);
  for (const char* user : {"../root", "..", ".", "bob/.ssh", "bob/", "root", "nobody", "ghost", "carol", "dave"}) {
    EXPECT_EQ(SetKey(0, user, key), SA_ERR_HPI_NOT_PRESENT) << user;
    EXPECT_EQ(Count(user), SA_ERR_HPI_NOT_PRESENT) << user;
    EXPECT_EQ(cAmbServiceConfig::DeleteUserSSHPublicKeys(user, false), SA_ERR_HPI_NOT_PRESENT) << user;
  }
  EXPECT_FALSE(fs::exists(root_ + "/root/.ssh"));
  EXPECT_FALSE(fs::exists(root_ + "/home/bob/.ssh"));
  EXPECT_FALSE(fs::exists(root_ + "/home/dave/.ssh"));
}

// The controller writes as root into a folder the user owns: a link there
// never makes it write, read or chown another file.
TEST_F(SshKeys, LinksInTheUsersFolderAreNeverFollowed) {
  const std::string key = Owned("/tmp/k.pub", kBobKey, 0);
  const std::string secret = Owned("/etc/secret", "root's own\n", 0, 0600);
  fs::create_directories(root_ + "/etc/elsewhere");

  // ".ssh" a link to a folder of root's.
  fs::create_directory_symlink(root_ + "/etc/elsewhere", root_ + "/home/bob/.ssh");
  EXPECT_EQ(SetKey(0, "bob", key), SA_ERR_HPI_INTERNAL_ERROR);
  EXPECT_TRUE(fs::is_empty(root_ + "/etc/elsewhere"));
  EXPECT_EQ(Count("bob"), SA_ERR_HPI_INTERNAL_ERROR);
  fs::remove(root_ + "/home/bob/.ssh");

  // "authorized_keys" a symbolic or a hard link to root's file.
  fs::create_directories(root_ + "/home/bob/.ssh");
  for (bool hard : {false, true}) {
    const std::string link = root_ + "/home/bob/.ssh/authorized_keys";
    fs::remove(link);
    if (hard) {
      fs::create_hard_link(amb::SysPath(secret), link);
    } else {
      fs::create_symlink(amb::SysPath(secret), link);
    }
    EXPECT_EQ(SetKey(0, "bob", key), SA_ERR_HPI_INTERNAL_ERROR) << hard;
    EXPECT_EQ(Count("bob"), SA_ERR_HPI_INTERNAL_ERROR) << hard;
    EXPECT_EQ(ReadFile(secret), "root's own\n");
    EXPECT_EQ(Stat(secret).st_uid, 0u);
    EXPECT_EQ(Stat(secret).st_mode & 07777, 0600u);
  }
  EXPECT_TRUE(StoredKeys("bob").empty());
}

// The key file a caller names is read as root: only a regular file of the
// caller's own, never through a link.
TEST_F(SshKeys, TheCallerReadsOnlyItsOwnKeyFile) {
  const SaHpiSessionIdT bob = BobSession();
  EXPECT_EQ(SetKey(bob, "", Owned("/home/bob/key.pub", kBobKey, kBob)), SA_OK);
  EXPECT_EQ(Count("", bob), 1);

  struct Case {
    const char* path;
    const char* why;
  } refused[] = {
      {"/etc/shadow", "root's file"},
      {"/home/bob/link.pub", "a link to bob's own key"},
      {"/home/bob/fifo", "no regular file"},
      {"/home/bob/empty.pub", "no line"},
      {"/home/bob/missing.pub", "missing"},
  };
  fs::create_symlink(amb::SysPath("/home/bob/key.pub"), amb::SysPath("/home/bob/link.pub"));
  ASSERT_EQ(mkfifo(amb::SysPath("/home/bob/fifo").c_str(), 0644), 0);
  ASSERT_EQ(chown(amb::SysPath("/home/bob/fifo").c_str(), kBob, kBob), 0);
  Owned("/home/bob/empty.pub", "", kBob);
  for (const Case& c : refused) {
    EXPECT_EQ(SetKey(bob, "", c.path), SA_ERR_HPI_NOT_PRESENT) << c.why;
    EXPECT_EQ(apitest::LogCount(std::string("cAmbHpiGlobal::ambHpiUserSSHPublicKeySet: failed to read the key from "
                                            "the file: \"") + c.path + "\"", EAL_ZONE_ERROR), 1) << c.why;
  }
  EXPECT_EQ(Count("", bob), 1);
  // Another user's keys take the right to change users.
  EXPECT_EQ(SetKey(bob, "carol", "/home/bob/key.pub"), SA_ERR_HPI_INSUFFICIENT_PRIVILEGES);
  // The controller's own caller reads any file.
  EXPECT_EQ(SetKey(0, "bob", Owned("/tmp/root.pub", "ssh-ed25519 AAAA root@host", 0, 0600)), SA_OK);
  EXPECT_EQ(Count("", bob), 2);
}

}  // namespace
}  // namespace systemtest
