// The user and role list: who may use the device and with which rights.
//
// cAmbUserRoleList is the interface the API services reach it through;
// cAmbUserRoleListFile keeps the lists in memory and in step with the role
// file "/etc/ambc_roles", the user-role map file "/etc/ambc_user_roles_map",
// the account files "/etc/passwd" and "/etc/shadow", the PAM access file
// "/etc/security/access.conf" and the configuration's "roles" and "users"
// sections. Every path goes through the platform root. Accounts are made,
// locked and removed by the system's account tools (user_account_ops.cpp),
// run by argv through the board-tool gate: under a platform root only inside
// the sandbox.
//
// Locking: one mutex of the object serialises every operation; under it the
// configuration mutex is taken for the section copies and saves. Callers may
// hold the API services lock (taken before this one).
//
// Password hashes are carried in the records but never logged.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

class cAmbConfig;

struct AmbRoleEntry {
  std::string Name;
  std::string Description;
  uint64_t PrivilegeMask1 = 0;
  uint64_t PrivilegeMask2 = 0;
};

struct AmbUserEntry {
  std::string Name;
  std::string FullName;
  std::string Location;
  std::string PhoneNumber;
  std::string EmailAddress;
  std::string PasswordHash;  // shadow password field without a leading "!"
  uint8_t Enabled = 0;
  uint8_t ExternalUser = 0;
};

// The role every user found in the system or added by name gets.
inline constexpr const char* kAmbExternalUserRole = "ExternalUserRole";

// Results: an index or 0 on success, else an SA_ERR_HPI_* code (-1009 bad
// name or text, -1011 not present, -1013 duplicate, -1001 a list file not
// written, -1003 the system refused to delete an account, -1010 the system
// refused the password, -1004 a section not saved or another failure of an
// account tool). A change whose save failed is undone: the list, the
// sections, the list files and, where the tools allow it, the account.
class cAmbUserRoleList {
 public:
  virtual ~cAmbUserRoleList() = default;

  // ---- roles ----
  // Index of the new role.
  virtual int AddRole(const AmbRoleEntry& role) = 0;
  // "ExternalUserRole" is never deleted (-1009). Users keep the name.
  virtual int DeleteRole(const std::string& name) = 0;
  virtual int DeleteRoleByIndex(uint32_t index) = 0;
  // Index of the role; -1011 when there is none of that name.
  virtual int GetRoleByName(const std::string& name, AmbRoleEntry* role) = 0;
  // index + 1, or 0 when the index was the last; -1011 past the end.
  virtual int GetRoleByIndex(uint32_t index, AmbRoleEntry* role) = 0;
  // Description and both masks of the role of that name.
  virtual int SetRole(const AmbRoleEntry& role) = 0;
  virtual int SetRoleDescription(const std::string& name, const std::string& description) = 0;
  virtual int SetRolePrivileges(const std::string& name, uint64_t mask1, uint64_t mask2) = 0;

  // ---- users ----
  // A local user: a system account made with `password` (and, with
  // `force`, a password that must be changed at the next login). Index of
  // the new user.
  virtual int CreateUser(const std::string& name, const AmbUserEntry& user, const std::string& password, bool force,
                         const std::vector<std::string>& roles) = 0;
  // An external user's deny line goes; a local user's account goes too
  // (with its home directory when `removeHome`).
  virtual int DeleteUser(const std::string& name, bool removeHome) = 0;
  virtual int DeleteUserByIndex(uint32_t index) = 0;
  // Index of the user; -1011 when there is none of that name.
  virtual int GetUserByName(const std::string& name, AmbUserEntry* user) = 0;
  // 0 with the enabled flag; -1011 when there is no such user.
  virtual int GetUserEnabled(const std::string& name, uint8_t* enabled) = 0;
  // index + 1, or 0 when the index was the last; -1011 past the end.
  virtual int GetUserByIndex(uint32_t index, AmbUserEntry* user) = 0;
  // The setters change the list and the configuration (saved first); what
  // the system's files or tools then refuse is logged only.
  virtual int SetUserInfo(const AmbUserEntry& user) = 0;
  virtual int SetUserFullName(const std::string& name, const std::string& text) = 0;
  virtual int SetUserPhoneNumber(const std::string& name, const std::string& text) = 0;
  virtual int SetUserEmailAddress(const std::string& name, const std::string& text) = 0;
  virtual int SetUserEnabled(const std::string& name, bool enabled) = 0;
  virtual int ChangeUserPassword(const std::string& name, const std::string& password, bool force) = 0;
  // 0 with the user's role names (empty when the user has no map entry);
  // -1011 when the name is neither a user nor in the map.
  virtual int GetUserRoles(const std::string& name, std::vector<std::string>* roles) = 0;
  virtual int SetUserRoles(const std::string& name, const std::vector<std::string>& roles) = 0;
  // Adds a user of that name with the role "ExternalUserRole": filled from
  // the system's account when it is an ordinary one, else an enabled
  // external user. The new index; -1013 when the name exists.
  virtual int AddExternalUserByName(const std::string& name) = 0;
  // An external user with these texts and roles; no account is made.
  virtual int AddExternalUser(const std::string& name, const AmbUserEntry& user,
                              const std::vector<std::string>& roles) = 0;
};

class cAmbUserRoleListFile : public cAmbUserRoleList {
 public:
  // The system user files, in this order: roles, passwd, shadow, user-role
  // map, access rules (absolute system paths).
  static const char* const kSystemFiles[5];

  // `config`: the configuration whose "roles" and "users" sections the list
  // follows (the controller's g_AmbConfig when null).
  explicit cAmbUserRoleListFile(cAmbConfig* config = nullptr);

  int AddRole(const AmbRoleEntry& role) override;
  int DeleteRole(const std::string& name) override;
  int DeleteRoleByIndex(uint32_t index) override;
  int GetRoleByName(const std::string& name, AmbRoleEntry* role) override;
  int GetRoleByIndex(uint32_t index, AmbRoleEntry* role) override;
  int SetRole(const AmbRoleEntry& role) override;
  int SetRoleDescription(const std::string& name, const std::string& description) override;
  int SetRolePrivileges(const std::string& name, uint64_t mask1, uint64_t mask2) override;
  int CreateUser(const std::string& name, const AmbUserEntry& user, const std::string& password, bool force,
                 const std::vector<std::string>& roles) override;
  int DeleteUser(const std::string& name, bool removeHome) override;
  int DeleteUserByIndex(uint32_t index) override;
  int GetUserByName(const std::string& name, AmbUserEntry* user) override;
  int GetUserEnabled(const std::string& name, uint8_t* enabled) override;
  int GetUserByIndex(uint32_t index, AmbUserEntry* user) override;
  int SetUserInfo(const AmbUserEntry& user) override;
  int SetUserFullName(const std::string& name, const std::string& text) override;
  int SetUserPhoneNumber(const std::string& name, const std::string& text) override;
  int SetUserEmailAddress(const std::string& name, const std::string& text) override;
  int SetUserEnabled(const std::string& name, bool enabled) override;
  int ChangeUserPassword(const std::string& name, const std::string& password, bool force) override;
  int GetUserRoles(const std::string& name, std::vector<std::string>* roles) override;
  int SetUserRoles(const std::string& name, const std::vector<std::string>& roles) override;
  int AddExternalUserByName(const std::string& name) override;
  int AddExternalUser(const std::string& name, const AmbUserEntry& user,
                      const std::vector<std::string>& roles) override;

  // ---- the system's account files (user_account_files.cpp) ----
  // A (name, user id) of each readable line of "/etc/passwd", in file order.
  using PasswdList = std::vector<std::pair<std::string, int>>;
  // True when "/etc/passwd" has a line of that name (or cannot be read).
  static bool UserExistsInPasswd(const std::string& name);
  static PasswdList GetUserListFromPasswdFile();
  // These rewrite the file under the password-file lock, keeping its mode
  // and owner; true when the file was rewritten.
  static bool UpdateGecosForUserInPasswd(const std::string& name, const std::string& gecos);
  static bool UpdatePasswordInShadow(const std::string& name, const std::string& password);
  // The names of the deny lines ("-:NAME:ALL") of the PAM access file.
  static std::vector<std::string> GetUserListFromAccessFile();
  // Adds (deny) or removes the user's deny line; true when the file is as
  // asked.
  static bool UpdateAccessFile(const std::string& name, bool deny);
  // The account's GECOS field and lock follow the entry.
  static bool UpdateUserInfoInPasswd(const AmbUserEntry& user);

  // ---- the users update (user_update.cpp) ----
  // Makes the system's accounts, the access file's deny lines and the SSH
  // keys those of the configuration's "users" section; true when every
  // step succeeded.
  static bool UpdatePasswdFromConfig();

  // Start-up: roles, user-role map and users, always all three; true when
  // each of them found something. Then a local user of the list whose
  // account is missing (a deletion cut short) gets it back from the list.
  bool LoadFromFiles();
  // That last step alone: the accounts made again, where the account tools
  // may run. The number of accounts made.
  int RestoreMissingAccounts();
  // 0, or -2 when the resulting list or map is empty.
  int LoadRoleList();
  int LoadUserRoleMap();
  int LoadUserList();
  // 0; -1004 when the section could not be saved (it stays as it was, in
  // memory too, and the list file is not written); -1001 when the list file
  // could not be written.
  int SaveRoleList();
  int SaveUserRoleMap();
  int SaveUserList();
  // 1 when `name` is an ordinary account (user id 1000 to 65000) and `user`
  // was filled from the account files; else 0.
  int FillUserInformationFromPasswd(const std::string& name, AmbUserEntry* user);
  int FindRoleIndex(const std::string& name) const;
  int FindUserIndex(const std::string& name) const;
  // The lists to the log (info zone); never a password hash.
  void DumpUsers();
  void DumpRoles();
  void DumpUserRoleMap();

 private:
  // Finds the role (-1011), changes it and saves the role list.
  int ChangeRole(const std::string& name, const std::function<void(AmbRoleEntry&)>& change);
  // Finds the user (-1011), changes the entry, brings the account (local)
  // or the deny line (external) in line and saves the user list.
  int ChangeUser(const std::string& name, const std::function<void(AmbUserEntry&)>& change);
  // Removes a local account and, when asked, its home directory (the one
  // the account database names, only below /home/, never through a link).
  // The account tool's status, or a negative run failure.
  static int DeleteAccount(const std::string& name, bool removeHome);
  // Makes the account of a local user of the list again (after its removal
  // could not be saved, or was cut short): its texts, its password field
  // and its lock. True when the account exists afterwards.
  static bool RestoreAccount(const AmbUserEntry& user);

  // The users and the user-role map before a change.
  struct UserSnapshot {
    std::vector<AmbUserEntry> users;
    std::map<std::string, std::vector<std::string>> roles;
  };
  UserSnapshot TakeUsers() const;
  // Saves the users (and with `roleMap` the user-role map); when that fails
  // the lists are put back from `before` with what was already written.
  // 0 or the failing save's code.
  int CommitUsers(const UserSnapshot& before, bool roleMap);
  // Saves the roles; when that fails they are put back from `before`.
  int CommitRoles(const std::vector<AmbRoleEntry>& before);

  cAmbConfig& m_config;
  std::recursive_mutex m_mutex;
  std::vector<AmbUserEntry> m_users;
  std::vector<AmbRoleEntry> m_roles;
  std::map<std::string, std::vector<std::string>> m_userRoles;
};

// The controller's one user and role list.
cAmbUserRoleListFile& AmbUserRoleList();

// Appends the names of `text` to `list`; names are separated by ',', ';',
// blank, tab or newline, and any run of them ends one name ("a,,b" and
// "a ,b": a and b; no empty name).
void SplitNameList(std::vector<std::string>& list, const std::string& text);

// True with the user id of `name` when the system has an account of that
// name (the account database on the real root, <root>/etc/passwd under a
// platform root).
bool AmbAccountUid(const std::string& name, uint32_t* uid);

// A shadow entry: the password field and its ageing, in days since the
// epoch or days (-1: the field is empty).
struct AmbShadowEntry {
  std::string Hash;  // never logged
  long LastChange = -1;
  long MaxDays = -1;
  long WarnDays = -1;
  long ExpireDay = -1;
};
// The shadow entry of `name`: getspnam_r on the real root, <root>/etc/shadow
// under a platform root. False when there is none.
bool AmbLookupShadow(const std::string& name, AmbShadowEntry* entry);

// The account of `name` (user id, GECOS field, home directory, shell):
// from the system's account database on the real root, from
// <root>/etc/passwd under a platform root. False when there is none.
struct AmbAccount {
  std::string Name;
  uint32_t Uid = 0;
  std::string Gecos;
  std::string Home;
  std::string Shell;
};
bool AmbLookupAccount(const std::string& name, AmbAccount* account);
// True for a user id from 1000 to 65000 (an account of a person, not of the
// system).
bool AmbOrdinaryUid(uint32_t uid);

// Texts of users and roles that become fields of the system's files and of
// the "users" and "roles" sections: each is a text the configuration can
// store (UTF-8); a user's texts (full name, location, phone, e-mail) hold
// no control character, ":" or ","; a new local user's name is a lower-case
// letter followed by lower-case letters, digits, "_" or "-"; an external
// user's name is not empty and holds no control character, blank, ":", ","
// or "/"; a role's name is not empty and holds no control character, blank,
// ":", "," or ";"; a role's description holds no control character.
bool AmbUserTextValid(const std::string& text);
bool AmbNewUserNameValid(const std::string& name);
bool AmbExternalUserNameValid(const std::string& name);
bool AmbRoleNameValid(const std::string& name);
bool AmbRoleDescriptionValid(const std::string& text);
// A text with a control character (below 0x20, or 0x7F).
bool AmbHasControlCharacter(const std::string& text);

// True with the user id of `name` when it is an ordinary account (user id
// 1000 to 65000): from the system's account database on the real root,
// from <root>/etc/passwd under a platform root.
bool AmbOrdinaryAccountUid(const std::string& name, uint32_t* uid);
