// Login restrictions in the files of the login stack under the platform
// root (the board's files of sim/etc): how each file's lines read, what a
// change writes, and the password expiry from the shadow file.
#include <ctime>

#include "controller/system/security_config.h"
#include "controller/system/tests/service_fixture.h"

namespace systemtest {
namespace {

using Security = cAmbSecurityRuntimeConfig;

constexpr const char* kLimits = "/etc/security/limits.conf";
constexpr const char* kLoginDefs = "/etc/login.defs";
constexpr const char* kCommonAuth = "/etc/pam.d/common-auth";
constexpr const char* kCommonPassword = "/etc/pam.d/common-password";

// Tests built on this fixture change settings by read, edit and set, so a field that a test does
// not name goes back with the value its file gave.
class LoginRestrictions : public ServiceTest {
 protected:
  AmbHpiLoginRestrictionsT Read() {
    AmbHpiLoginRestrictionsT r{};
    // EXPECT rather than ASSERT, because gtest's ASSERT macros need a function that returns void.
    // If the read fails, the test is marked failed and goes on with what r holds, zeros unless the
    // call wrote to it.
    EXPECT_TRUE(Security::GetLoginRestrictions(r));
    return r;
  }
  // The restrictions as read, changed by `change`, then set (not saved).
  template <class Change>
  int Set(Change change) {
    AmbHpiLoginRestrictionsT r = Read();
    change(r);
    return Security::SetLoginRestrictions(r, false);
  }
};

TEST_F(LoginRestrictions, TheBoardsFilesReadAsTheSectionsDefaults) {
  const AmbHpiLoginRestrictionsT r = Read();
  // Flags and numbers are widened to unsigned so that one comparison covers them. The order must
  // match the expected list below: several logins allowed (1), a lock after 3 failures, a lock
  // time of 60, the rest 0.
  const unsigned values[] = {r.AllowMultipleLogons, r.PasswordAgingEnabled, r.PasswordAgingInterval, r.IdleTimeout,
                             r.LockAfterFailedAttempts, r.LockTime, r.StrongPasswords, r.MinStrongPasswordLength,
                             r.AtLeastOneLcChar, r.AtLeastOneUcChar, r.AtLeastOneNumChar, r.AtLeastOneSpecChar,
                             r.PasswordHistoryDepth};
  EXPECT_EQ(std::vector<unsigned>(std::begin(values), std::end(values)),
            (std::vector<unsigned>{1, 0, 0, 0, 3, 60, 0, 0, 0, 0, 0, 0, 0}));
  // Start-up applies the defaults: nothing to change there.
  ClearRecorded();
  // Comparing the text would miss a rewrite with the same bytes. A new file renamed into place
  // shows up as a different inode.
  const ino_t inode = Inode(kCommonPassword);
  EXPECT_EQ(Security::SetLoginRestrictions(r, false), SA_OK);
  EXPECT_EQ(Inode(kCommonPassword), inode);
  EXPECT_EQ(Recorded(), "");
}

TEST_F(LoginRestrictions, LinesReadAsTheyStand) {
  // The quality line is commented out, so StrongPasswords reads 0, yet its options still count:
  // minlen=8 gives the length and ucredit=-1 the upper-case flag.
  WriteFile(kCommonPassword, "#password requisite pam_cracklib.so minlen=8 ucredit=-1\n"
                             "password required pam_pwhistory.so enforce_for_root\n");
  // Neither line limits everybody: the first is a comment and the second names the group ops, so
  // several logins stay allowed.
  WriteFile(kLimits, "#*\t-\tmaxlogins\t1\n@ops\t-\tmaxlogins\t1\n");
  WriteFile(kLoginDefs, "#PASS_MAX_DAYS 5\nPASS_MAX_DAYS\t90\n");
  AmbHpiLoginRestrictionsT r = Read();
  EXPECT_EQ(r.StrongPasswords, 0);
  EXPECT_EQ(r.MinStrongPasswordLength, 8u);
  EXPECT_EQ(r.AtLeastOneUcChar, 1);
  EXPECT_EQ(r.AtLeastOneLcChar, 0);
  EXPECT_EQ(r.PasswordHistoryDepth, 10u);  // no remember=
  EXPECT_EQ(r.AllowMultipleLogons, 1);     // no active line of every user
  EXPECT_EQ(r.PasswordAgingEnabled, 1);
  EXPECT_EQ(r.PasswordAgingInterval, 90u);

  WriteFile(kCommonPassword, "password requisite pam_cracklib.so minclass=3\n");
  r = Read();
  EXPECT_EQ(r.StrongPasswords, 1);
  // minclass=3 names no particular classes. It reads as lower case, digit and upper case required,
  // with the special character left out.
  EXPECT_EQ(std::vector<int>({r.AtLeastOneLcChar, r.AtLeastOneNumChar, r.AtLeastOneUcChar, r.AtLeastOneSpecChar}),
            std::vector<int>({1, 1, 1, 0}));
  // Any change of the quality line writes the credits instead.
  ASSERT_EQ(Set([](AmbHpiLoginRestrictionsT& x) { x.MinStrongPasswordLength = 9; }), SA_OK);
  // The three flags that minclass=3 gave were read and set again with the new length, so they come
  // back as lcredit, ucredit and dcredit. minclass itself is gone, and the special character,
  // being 0, gets no credit.
  EXPECT_EQ(Lines(kCommonPassword, "cracklib"),
            "password requisite pam_cracklib.so minlen=9 lcredit=-1 ucredit=-1 dcredit=-1\n");
}

TEST_F(LoginRestrictions, ChangesWriteTheirLines) {
  // One login: the line of every user appended; a commented one stays a comment.
  WriteFile(kLimits, "# *\t-\tmaxlogins\t4\n");
  ASSERT_EQ(Set([](AmbHpiLoginRestrictionsT& x) { x.AllowMultipleLogons = 0; }), SA_OK);
  EXPECT_EQ(ReadFile(kLimits), "# *\t-\tmaxlogins\t4\n*\t-\tmaxlogins\t1\n");
  EXPECT_EQ(Read().AllowMultipleLogons, 0);
  ASSERT_EQ(Set([](AmbHpiLoginRestrictionsT& x) { x.AllowMultipleLogons = 1; }), SA_OK);
  // Allowing several logins again does not remove the line; its limit is raised from 1 to 20,
  // which reads back as allowed.
  EXPECT_EQ(ReadFile(kLimits), "# *\t-\tmaxlogins\t4\n*\t-\tmaxlogins\t20\n");
  EXPECT_EQ(Read().AllowMultipleLogons, 1);

  ASSERT_EQ(Set([](AmbHpiLoginRestrictionsT& x) { x.PasswordAgingEnabled = 1, x.PasswordAgingInterval = 45; }),
            SA_OK);
  EXPECT_EQ(Lines(kLoginDefs, "PASS_MAX_DAYS\t"), "PASS_MAX_DAYS\t45\n");
  ASSERT_EQ(Set([](AmbHpiLoginRestrictionsT& x) { x.PasswordAgingEnabled = 0; }), SA_OK);
  // Switching aging off keeps the line with -1 as its value, and that reads back as an interval of
  // 0, not as a negative number.
  EXPECT_EQ(Lines(kLoginDefs, "PASS_MAX_DAYS\t"), "PASS_MAX_DAYS\t-1\n");
  EXPECT_EQ(Read().PasswordAgingInterval, 0u);

  ASSERT_EQ(Set([](AmbHpiLoginRestrictionsT& x) { x.LockAfterFailedAttempts = 0, x.LockTime = 300; }), SA_OK);
  // Zero attempts means no deny= option at all, while the lock time is still written.
  EXPECT_EQ(Lines(kCommonAuth, "pam_tally2.so"), "auth\trequired\tpam_tally2.so unlock_time=300\n");
  ASSERT_EQ(Set([](AmbHpiLoginRestrictionsT& x) { x.LockAfterFailedAttempts = 5, x.LockTime = 0; }), SA_OK);
  // A lock time of 0 is written out, unlike zero attempts. deny= now follows unlock_time= because
  // it was dropped by the change before and is added at the end of the existing line.
  EXPECT_EQ(Lines(kCommonAuth, "pam_tally2.so"), "auth\trequired\tpam_tally2.so unlock_time=0 deny=5\n");

  // A file without the line gets it appended; one that cannot be written
  // ends the change with nothing stored.
  WriteFile(kCommonAuth, "auth\tsufficient\tpam_unix.so\n");
  ASSERT_EQ(Set([](AmbHpiLoginRestrictionsT& x) { x.LockAfterFailedAttempts = 4, x.LockTime = 30; }), SA_OK);
  EXPECT_EQ(Lines(kCommonAuth, "pam_tally2.so"), "auth\trequired\t\tpam_tally2.so deny=4 unlock_time=30\n");
  // With its directory gone, limits.conf cannot be created, even by root, whom file permissions
  // would not stop. The Read that follows must still succeed without the file.
  std::filesystem::remove_all(amb::SysPath("/etc/security"));
  AmbHpiLoginRestrictionsT r = Read();
  r.AllowMultipleLogons = 0;
  // This call asks for saving, so the check of the stored flag below shows that the failed write
  // came before anything was stored.
  EXPECT_EQ(Security::SetLoginRestrictions(r, true), SA_ERR_HPI_INTERNAL_ERROR);
  EXPECT_EQ(apitest::LogCount("cAmbSecurityRuntimeConfig::SetLoginRestrictions failed to append lines to"), 1);
  std::lock_guard<std::recursive_mutex> lock(cAmbConfig::Mutex());
  EXPECT_TRUE(g_AmbConfig.Security.LoginRestrictions.AllowMultipleLogons);
}

// use_authtok makes a PAM module take the new password from the module stacked before it instead
// of asking again. A line therefore needs it once an earlier active line does the asking, be it
// the quality check or the history.
TEST_F(LoginRestrictions, StrongPasswordsAndHistoryShareUseAuthtok) {
  // Kept to compare byte for byte at the end, so switching off has to undo each option that
  // switching on added.
  const std::string board = ReadFile(kCommonPassword);
  ASSERT_EQ(Set([](AmbHpiLoginRestrictionsT& x) {
              x.StrongPasswords = 1, x.MinStrongPasswordLength = 8, x.AtLeastOneUcChar = 1;
            }),
            SA_OK);
  EXPECT_EQ(Lines(kCommonPassword, ".so"),
            "password\trequisite\tpam_cracklib.so try_first_pass retry=3 enforce_for_root minlen=8 ucredit=-1\n"
            "password\trequired\tpam_pwhistory.so remember=0 enforce_for_root use_authtok\n"
            "password\tsufficient\tpam_unix.so obscure yescrypt use_authtok\n"
            "#password\tsufficient\tpam_ldap.so use_authtok\n"
            "password\trequisite\tpam_deny.so\n"
            "password\trequired\tpam_permit.so\n");
  const AmbHpiLoginRestrictionsT r = Read();
  EXPECT_EQ(std::vector<unsigned>({r.StrongPasswords, r.MinStrongPasswordLength, r.AtLeastOneUcChar}),
            std::vector<unsigned>({1, 8, 1}));

  // Both off again: the board's file as it was.
  ASSERT_EQ(Set([](AmbHpiLoginRestrictionsT& x) {
              x.StrongPasswords = 0, x.MinStrongPasswordLength = 0, x.AtLeastOneUcChar = 0;
            }),
            SA_OK);
  EXPECT_EQ(ReadFile(kCommonPassword), board);

  // A file without the lines gets them appended.
  WriteFile(kCommonPassword, "");
  ASSERT_EQ(Set([](AmbHpiLoginRestrictionsT& x) { x.PasswordHistoryDepth = 5; }), SA_OK);
  // The history line comes first and gets no use_authtok, as no quality line stands before it; the
  // pam_unix line after it does. Strong passwords are off, so no pam_cracklib line is added.
  EXPECT_EQ(ReadFile(kCommonPassword),
            "password\trequired\tpam_pwhistory.so remember=5 enforce_for_root\n"
            "password\tsufficient\tpam_unix.so try_first_pass nullok md5 shadow use_authtok\n");
  EXPECT_EQ(Read().PasswordHistoryDepth, 5u);
}

TEST_F(LoginRestrictions, PasswordExpiryFromTheShadowFile) {
  // The shadow file counts dates in whole days since 1970, hence the division by the 86400 seconds
  // of a day.
  const long today = static_cast<long>(time(nullptr) / 86400);
  // After name and hash come the day of the last change, the minimum age, the maximum age and the
  // warning days. "never" leaves the maximum empty. The unnamed stream closes at the end of the
  // statement, so both entries are in the file before the first call reads it.
  std::ofstream(amb::SysPath("/etc/shadow"), std::ios::app)
      << "never:$6$x:" << today - 400 << ":0::7:::\n"
      << "soon:$6$x:" << today - 85 << ":0:90:7:::\n";
  int32_t days = 0;
  // Starts as true so that the false expected for "never" must come from the call.
  bool warn = true;
  ASSERT_EQ(Security::GetUserPasswordExpirationParams("never", days, warn), SA_OK);
  // Without a maximum age the expiry day is taken as the largest int32_t, and the result is the
  // distance to it from today; the change 400 days ago plays no part.
  EXPECT_EQ(days, 2147483647 - today);
  EXPECT_FALSE(warn);
  ASSERT_EQ(Security::GetUserPasswordExpirationParams("soon", days, warn), SA_OK);
  // Changed 85 days ago with a maximum of 90 leaves 90 - 85 = 5 days, which lies within the 7
  // warning days, so warn is set.
  EXPECT_EQ(days, 5);
  EXPECT_TRUE(warn);
  EXPECT_EQ(Security::GetUserPasswordExpirationParams("nosuch", days, warn), SA_ERR_HPI_NOT_PRESENT);
}

}  // namespace
}  // namespace systemtest
